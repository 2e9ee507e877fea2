// Source texts: the String handed to a compile entry made into the UTF-8
// text the parser reads and the heap string a source-code record keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

enum class SourceBytes : std::uint8_t;
struct SourceText;
SourceText source_text_to_utf8(Agent& agent, Value value, SourceBytes bytes);

struct SourceText {
  // The heap string remembered as the code's source.
  Value source;
  // Valid UTF-8: the text that is parsed.
  std::string_view text() const { return borrowed_ ? *borrowed_ : std::string_view(owned_); }

 private:
  friend SourceText source_text_to_utf8(Agent&, Value, SourceBytes);
  std::string owned_;
  std::optional<std::string_view> borrowed_;
};

// Whether the parsed text may be the source string's own bytes.
enum class SourceBytes : std::uint8_t {
  Copied,
  // When they are already UTF-8 and stay put while the record moves as its
  // table grows (a block of their own, a static text, a part's window of its
  // parent): the caller holds a no-collection region over the whole compile,
  // as a collection may move or drop them.
  BorrowedWithoutCollection,
};

// Whether the string's bytes stay where they are while nothing collects
// (a block of its own, a static text or a window of a parent text, which a
// record moved as its table grows keeps; not a short text held in its record
// nor a shared buffer that may grow).
bool source_bytes_stay(Heap& heap, Value value);

// `value` must be a String. Lone surrogates become U+FFFD (same length);
// an inline string is remembered with ten spaces appended, so that the
// source is always a heap string, while the parsed text has none.
SourceText source_text_to_utf8(Agent& agent, Value value, SourceBytes bytes = SourceBytes::Copied);

// Appends a record; its handle is the new length.
BaseIndex<SourceCodeRecord> heap_create_source_code(Heap& heap, Value source, bool global_code);
// The source's bytes; they are UTF-8 by construction.
std::string_view source_code_text(Agent& agent, BaseIndex<SourceCodeRecord> code);
// Undoes the creation of the newest source-code record.
void source_code_pop_newest(Heap& heap, BaseIndex<SourceCodeRecord> handle);

}  // namespace kelvo
