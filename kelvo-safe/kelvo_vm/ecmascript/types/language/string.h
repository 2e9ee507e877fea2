// String values: SmallString (tag 5, 0-7 bytes inline) and heap strings
// (tag 4, interned StringRecords of 8 bytes or more).
//
// Every creation path applies the split (0-7 bytes inline, else heap) and
// looks the text up in the intern table before it makes a record. Lengths for
// storage and limits count WTF-8 bytes; script semantics count UTF-16 units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

static_assert(std::endian::native == std::endian::little, "SmallString bytes are read from the value word in place");

// --- Creation ---------------------------------------------------------------
Value string_from_text(Heap& heap, std::string_view bytes);
// Adopts an owned buffer (no copy when a record is made).
Value string_from_owned(Heap& heap, std::string buffer);
// A built text of at most this many bytes is interned when made: its record
// outweighs its text, and equal short texts are often kept many times over,
// so that sharing one record pays for the lookup.
inline constexpr std::size_t kInternedBuiltBytes = 64;
// The same for a text a built-in built (a join, a replacement, a padding):
// past kInternedBuiltBytes, a new record outside the intern table, which it
// enters when used as a key.
Value string_from_built(Heap& heap, std::string buffer);
// 256 bytes or more: a Concatenated record.
Value string_from_concat_buffer(Heap& heap, std::string buffer);
// Borrowed WTF-8 of 8 bytes or more, copied with surrogate joining.
Value string_from_wtf8_bytes(Heap& heap, std::string_view bytes);
// The compiler's variant of string_from_text: a new record is charged only
// its 4-byte intern slot.
Value string_from_text_parts(Heap& heap, std::string_view bytes);
// Text that lives as long as the program (no copy).
Value string_from_static(Heap& heap, std::string_view text);

// --- Access -----------------------------------------------------------------
// The WTF-8 bytes of a string value. For a SmallString the view points into
// `value` itself, which must outlive it.
std::string_view string_bytes(Heap& heap, const Value& value);
std::uint64_t string_byte_len(Heap& heap, Value value);
// The UTF-16 code-unit order of two strings: -1, 0 or 1.
int string_compare_code_units(Heap& heap, const Value& x, const Value& y);

// The own property of a string primitive for an integer index or "length".
std::optional<Value> string_get_own_value(Heap& heap, Value string, PropertyKey key);
struct StringOwnProperty {
  Value value;
  bool writable = false;
  bool enumerable = false;
  bool configurable = false;
};
std::optional<StringOwnProperty> string_get_own_property(Heap& heap, Value string, PropertyKey key);

// --- UTF-16 view --------------------------------------------------------------
// Fills the record's UTF-16 cell once (no table for ASCII text).
const Utf16Cell& string_utf16_index_table(StringRecord& record);
std::uint64_t heap_string_utf16_len(StringRecord& record);
std::uint16_t heap_string_code_unit_at(StringRecord& record, std::uint64_t index);
std::optional<std::uint64_t> heap_string_utf8_index(StringRecord& record, std::uint64_t index);
std::uint64_t heap_string_utf16_index(StringRecord& record, std::uint64_t byte_index);
// The same for a byte index known to lie at or after byte `byte_lo`, where
// unit `unit_lo` starts: searched among the units that bytes between can hold.
std::uint64_t heap_string_utf16_index_after(StringRecord& record, std::uint64_t byte_index, std::uint64_t unit_lo,
                                            std::uint64_t byte_lo);

std::uint64_t string_utf16_len(Heap& heap, Value s);
// The string whose UTF-16 units hold those of `s`, and where they start
// there: a substring's parent text, else `s` itself at 0.
struct Utf16Home {
  Value text;
  std::uint64_t unit_start = 0;
};
Utf16Home string_utf16_home(Heap& heap, Value s);
std::uint16_t string_code_unit_at(Heap& heap, Value s, std::uint64_t index);
// The code unit at `index`, or -1 at or past the length: one record read,
// answered in place for ASCII text and text whose index table is built.
std::int32_t string_code_unit_or_end(Heap& heap, Value s, std::uint64_t index);
// The first code unit, or -1 for the empty string: decoded from the first
// bytes, with no UTF-16 index made for the text.
std::int32_t string_first_unit_or_end(Heap& heap, Value s);
// Byte index of a UTF-16 index, none on the second unit of a pair; an index
// equal to the length gives the byte length.
std::optional<std::uint64_t> string_utf8_index(Heap& heap, Value s, std::uint64_t index);
std::uint64_t string_utf16_index(Heap& heap, Value s, std::uint64_t byte_index);
std::uint64_t string_utf16_index_after(Heap& heap, Value s, std::uint64_t byte_index, std::uint64_t unit_lo,
                                       std::uint64_t byte_lo);

struct Utf16RangeBytes {
  bool start_partial = false;
  std::uint16_t start_unit = 0;
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;
  bool end_partial = false;
  std::uint16_t end_unit = 0;
};
Utf16RangeBytes string_utf16_range_bytes(Heap& heap, Value s, std::uint64_t from, std::uint64_t to, std::uint64_t length);
Value string_utf16_substring(Heap& heap, Value s, std::uint64_t from, std::uint64_t to);
Value heap_string_byte_substring(Heap& heap, std::uint32_t handle, std::uint64_t start, std::uint64_t end);
std::vector<std::uint16_t> string_to_utf16_units(Heap& heap, Value s);
// The UTF-16 unit count of WTF-8 text, and its units written to `out`,
// which has room for that many.
std::uint64_t wtf8_utf16_length(std::string_view text);
void wtf8_write_utf16(std::string_view text, std::uint16_t* out);
// Whether a string's text is ASCII (its units are its bytes), answered
// without building an index table; the answer is kept in the record.
bool string_is_ascii(Heap& heap, const Value& s);
// The code point at a UTF-16 index: a lead surrogate followed by a trail
// gives the supplementary code point, any other unit itself.
std::uint32_t heap_string_code_point_at(StringRecord& record, std::uint64_t index);
std::uint32_t small_string_code_point_at(SmallString s, std::uint64_t index);
std::uint32_t string_code_point_at(Heap& heap, Value s, std::uint64_t index);
// A one-unit string (1 to 3 bytes inline; a surrogate in its three-byte form).
Value string_from_code_unit(std::uint16_t unit);
// Appends the code units start..end of `s` (end clamped to the length) to a
// WTF-8 buffer, joining a trail surrogate with a lead at the buffer's end.
void wtf8_push_utf16_slice(Heap& heap, Value s, std::string& buffer, std::uint64_t start, std::uint64_t end);
// Appends UTF-16 code units to a WTF-8 buffer: pairs joined, lone
// surrogates in their three-byte form, a leading trail joined with a lead
// at the buffer's end.
void wtf8_push_utf16_units(std::string& buffer, std::span<const std::uint16_t> units);

// Forward search of a byte needle over stored bytes (Horspool; the skip
// table is filled only for a needle of more than four bytes).
struct ByteSearcher {
  std::string needle;
  std::uint32_t skip[256];
};
ByteSearcher byte_searcher_new(std::string_view needle);
// The offset of the first occurrence at or after `from`, or none.
std::optional<std::size_t> byte_searcher_next(const ByteSearcher& searcher, std::string_view hay, std::size_t from);
// A needle that starts with a trail or ends with a lead surrogate can match
// half of a pair: such a needle is searched over code units.
bool string_needs_unit_search(std::string_view needle_bytes);

// The last occurrence of `needle` that starts at or before UTF-16 index
// `max_start` (backward Two-Way search over bytes, or over code units when
// the needle needs it).
std::optional<std::uint64_t> string_last_index_of(Heap& heap, Value haystack, Value needle, std::uint64_t max_start);
// First occurrence of `needle` at or after UTF-16 index `from`.
std::optional<std::uint64_t> string_index_of(Heap& heap, Value haystack, Value needle, std::uint64_t from);
bool string_matches_at(Heap& heap, Value haystack, Value needle, std::uint64_t at);

// --- Concatenation ------------------------------------------------------------
// Concatenation of two string values (limits are checked by the caller).
Value string_concat(Heap& heap, Value left, Value right);
// Both parts more than 7 bytes together and no seam join; a joined text
// past kInternedBuiltBytes is a new record outside the intern table.
Value string_concat_flat(Heap& heap, Value left, Value right);
// left is a heap string whose record is Concatenated or Shared.
Value heap_string_append(Heap& heap, std::uint32_t left, Value right);
// right is a heap string whose record is Concatenated or Shared.
Value heap_string_prepend(Heap& heap, Value left, std::uint32_t right);
// A piece joined to a shared record: its bytes and their UTF-16 length, and
// where they start when they are a window of the base's own buffer (then
// they are read from the buffer after it grows, not through `bytes`).
struct ConcatPiece {
  std::string_view bytes;
  std::uint64_t utf16 = 0;
  std::optional<std::int64_t> own_start;
};
// The Shared record of `base` joined with `piece` (not yet interned).
StringRecord shared_concat_record(const StringRecord& base, const ConcatPiece& piece, bool append,
                                  std::uint64_t joined_hash, std::uint64_t joined_power,
                                  const std::shared_ptr<SharedStringMemory>& memory);
// Whether `bytes` already sit right after (append) or before the slice's
// window, and the new start.
std::optional<std::int64_t> shared_buffer_match_adjacent(const SharedStringSlice& slice, std::string_view bytes, bool append);
// Bytes a shared concatenation of `piece` to `base` would allocate.
std::uint64_t shared_concat_estimate(Heap& heap, const StringRecord& base, Value piece, bool append);
// Whether a string's text starts with a trail surrogate, read without
// freezing a shared buffer.
bool string_starts_with_trail(Heap& heap, const Value& s);
// `l + r` where no limit check could refuse it: two strings, or a string
// and a number (converted by ToString), whose bytes come to 4096 or fewer
// together. The empty word for every other pair, which the general
// operator then answers.
Value string_add_hot(Heap& heap, Value l, Value r);
// Joins N parts with the builder (surrogate joining at every seam).
Value string_build(Heap& heap, std::span<const Value> parts);

}  // namespace kelvo
