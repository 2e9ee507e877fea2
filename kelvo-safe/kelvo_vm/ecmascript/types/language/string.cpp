#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

[[noreturn]] void fatal_too_long() { engine_fatal("String is too long."); }

Value small_or_none(std::string_view bytes) {
  auto s = SmallString::from_text(bytes);
  return s ? Value::small_string(*s) : Value();
}

// The length of the ASCII run that starts the text, eight bytes at a time.
std::size_t ascii_prefix_length(std::string_view t) {
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < t.size() && static_cast<std::uint8_t>(t[i]) < 0x80) ++i;
  return i;
}

bool is_ascii(std::string_view t) { return ascii_prefix_length(t) == t.size(); }

// Eight bytes with no high bit set are eight ASCII characters.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t count_utf16(std::string_view t) {
  std::uint64_t n = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: every byte but a continuation byte starts a
  // unit, and a four-byte lead starts a second one.
  const __m128i continuation_end = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i below_four_byte_leads = _mm_set1_epi8(static_cast<char>(0xEF));
  for (; k + 16 <= t.size(); k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + k));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(x));
    if (high == 0) {
      n += 16;
      continue;
    }
    const unsigned continuation = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(x, continuation_end)));
    const unsigned four_byte = high & static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(x, below_four_byte_leads)));
    n += 16 - static_cast<unsigned>(std::popcount(continuation)) + static_cast<unsigned>(std::popcount(four_byte));
  }
#endif
  for (; k + 8 <= t.size(); k += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + k, 8);
    if ((w & kHighBits) == 0) {
      n += 8;
      continue;
    }
    for (std::size_t j = k; j < k + 8; ++j) {
      auto b = static_cast<std::uint8_t>(t[j]);
      if (!wtf8_is_continuation(b)) ++n;
      if (b >= 0xF0) ++n;
    }
  }
  for (; k < t.size(); ++k) {
    auto b = static_cast<std::uint8_t>(t[k]);
    if (!wtf8_is_continuation(b)) ++n;
    if (b >= 0xF0) ++n;
  }
  return n;
}

}  // namespace

// --- Creation -----------------------------------------------------------------

Value string_from_text(Heap& heap, std::string_view bytes) {
  if (Value s = small_or_none(bytes); !s.is_empty()) return s;
  if (bytes.size() > kMaxStringBytes) fatal_too_long();
  return heap.intern_copy(bytes);
}

Value string_from_owned(Heap& heap, std::string buffer) {
  if (Value s = small_or_none(buffer); !s.is_empty()) return s;
  if (buffer.size() > kMaxStringBytes) fatal_too_long();
  std::uint64_t raw;
  if (auto h = heap.find_string(buffer, raw)) return Value::heap(Tag::String, *h);
  return heap.create_string(StringRecord::owned(std::move(buffer), raw));
}

Value string_from_built(Heap& heap, std::string buffer) {
  if (buffer.size() <= kInternedBuiltBytes) return string_from_owned(heap, std::move(buffer));
  if (buffer.size() > kMaxStringBytes) fatal_too_long();
  heap.count_made_steps(buffer.size());
  return heap.create_unlisted(std::move(buffer));
}

Value string_from_concat_buffer(Heap& heap, std::string buffer) {
  if (buffer.size() > kMaxStringBytes) fatal_too_long();
  std::uint64_t raw;
  if (auto h = heap.find_string(buffer, raw)) return Value::heap(Tag::String, *h);
  return heap.create_string(StringRecord::concatenated(std::move(buffer), raw));
}

Value string_from_wtf8_bytes(Heap& heap, std::string_view bytes) {
  std::uint64_t raw;
  if (auto h = heap.find_string(bytes, raw)) return Value::heap(Tag::String, *h);
  std::string copy;
  copy.reserve(bytes.size());
  wtf8_push_wtf8(copy, bytes);
  if (copy.size() > kMaxStringBytes) fatal_too_long();
  return heap.create_string(StringRecord::owned(std::move(copy), raw));
}

Value string_from_text_parts(Heap& heap, std::string_view bytes) {
  if (Value s = small_or_none(bytes); !s.is_empty()) return s;
  if (bytes.size() > kMaxStringBytes) fatal_too_long();
  std::uint64_t raw;
  if (auto h = heap.find_string(bytes, raw)) return Value::heap(Tag::String, *h);
  std::uint32_t handle = heap.push_string_record(StringRecord::owned_copy(bytes, raw));
  heap.charge(4);
  return Value::heap(Tag::String, handle);
}

Value string_from_static(Heap& heap, std::string_view text) {
  if (Value s = small_or_none(text); !s.is_empty()) return s;
  std::uint64_t raw;
  if (auto h = heap.find_string(text, raw)) return Value::heap(Tag::String, *h);
  return heap.create_string(StringRecord::static_text(text, raw));
}

// --- Access -------------------------------------------------------------------

std::string_view string_bytes(Heap& heap, const Value& value) {
  if (value.tag() == Tag::SmallString) {
    return std::string_view(reinterpret_cast<const char*>(&value) + 1, SmallString::len_of_payload(value.payload()));
  }
  if (value.tag() != Tag::String) fatal_unreachable("not a string value");
  return heap.string_record(value.handle()).bytes();
}

int string_compare_code_units(Heap& heap, const Value& x, const Value& y) {
  if (x.tag() == Tag::SmallString && y.tag() == Tag::SmallString) {
    // Both texts sit in the words, padded with 0xFF (never a WTF-8 byte):
    // the first differing byte decides unless it may start a surrogate pair
    // or a code point from U+D000 on, where byte and code-unit order part.
    std::uint64_t diff = x.bits() ^ y.bits();
    if (diff == 0) return 0;
    int shift = std::countr_zero(diff) & ~7;
    unsigned a = (x.bits() >> shift) & 0xFF, b = (y.bits() >> shift) & 0xFF;
    if (a == 0xFF) return -1;  // x ends where y goes on
    if (b == 0xFF) return 1;
    if (a < 0xED && b < 0xED) return a < b ? -1 : 1;
  }
  return wtf8_compare_utf16(string_bytes(heap, x), string_bytes(heap, y));
}

std::uint64_t string_byte_len(Heap& heap, Value value) {
  if (value.tag() == Tag::SmallString) return value.small_string_value().len();
  return heap.string_record(value.handle()).byte_len();
}

namespace {

// The value word of the inline string holding the unit's one to three
// WTF-8 bytes: tag 5 in byte 0, the bytes from byte 1 on, 0xFF after them.
Value one_unit_string(std::uint16_t u) {
  const std::uint64_t c = u;
  if (c < 0x80) return Value::from_bits(0xFFFFFFFFFFFF0005ull | (c << 8));
  if (c < 0x800) {
    return Value::from_bits(0xFFFFFFFFFF000005ull | ((0xC0 | (c >> 6)) << 8) | ((0x80 | (c & 0x3F)) << 16));
  }
  return Value::from_bits(0xFFFFFFFF00000005ull | ((0xE0 | (c >> 12)) << 8) | ((0x80 | ((c >> 6) & 0x3F)) << 16) |
                          ((0x80 | (c & 0x3F)) << 24));
}

}  // namespace

std::optional<Value> string_get_own_value(Heap& heap, Value s, PropertyKey key) {
  if (key.is_integer()) {
    std::int64_t i = key.integer_value();
    if (i < 0) return std::nullopt;
    if (static_cast<std::uint64_t>(i) >= string_utf16_len(heap, s)) return std::nullopt;
    return one_unit_string(string_code_unit_at(heap, s, static_cast<std::uint64_t>(i)));
  }
  if (key.bits() == Value::small_string(*SmallString::from_text("length")).bits()) {
    std::uint64_t n = string_utf16_len(heap, s);
    if (n >= (1ull << 53)) engine_fatal("String length is over MAX_SAFE_INTEGER");
    return Value::integer(static_cast<std::int64_t>(n));
  }
  return std::nullopt;
}

std::optional<StringOwnProperty> string_get_own_property(Heap& heap, Value s, PropertyKey key) {
  auto v = string_get_own_value(heap, s, key);
  if (!v) return std::nullopt;
  return StringOwnProperty{*v, false, key.is_integer(), false};
}

// --- UTF-16 view --------------------------------------------------------------

const Utf16Cell& string_utf16_index_table(StringRecord& record) {
  if (record.cell.set) return record.cell;
  if (record.cell.building) engine_fatal("reentrant init");
  record.cell.building = true;
  std::string_view t = record.bytes();
  std::size_t i = ascii_prefix_length(t);
  if (i == t.size()) {
    record.cell.building = false;
    record.cell.set = true;
    record.cell.table.reset();
    record.cell.entries = nullptr;
    record.cell.utf16_len = t.size();
    return record.cell;
  }
  if (wtf8_is_continuation(static_cast<std::uint8_t>(t[i]))) engine_fatal("a code point must start at the first non-ASCII byte");
  // Counted first so that the blocks are reserved; a block of 64 ASCII bytes
  // is taken eight bytes at a time, any other unit by unit. The second unit
  // of a pair is marked as such, and a block that starts with one is based at
  // its pair's start.
  const std::uint64_t units = count_utf16(t);
  if (units > (1ull << 53) - 1) fatal_too_long();
  if (units <= i) engine_fatal("the UTF-16 count of a text disagrees with its decoding");
  auto table = std::make_unique<Utf16Table>(units);
  constexpr std::uint64_t kBlock = Utf16Table::kBlockUnits;
  const std::size_t size = t.size();
  std::uint8_t steps[kBlock];
  std::uint64_t at = 0;  // units indexed
  std::size_t off = 0;   // the byte where unit `at` starts (or its pair did)
  bool pending_second = false;  // unit `at` is the second of a pair
  std::size_t pair_start = 0;
  while (at < units) {
    if (!pending_second && off + kBlock <= size && at + kBlock <= units) {
      bool ascii = true;
      for (std::size_t j = 0; j < kBlock && ascii; j += 8) {
        std::uint64_t w;
        std::memcpy(&w, t.data() + off + j, 8);
        ascii = (w & kHighBits) == 0;
      }
      if (ascii) {
        table->push_ascii_block(off);
        at += kBlock;
        off += kBlock;
        continue;
      }
    }
    const std::uint64_t n = std::min<std::uint64_t>(kBlock, units - at);
    const std::size_t base = pending_second ? pair_start : off;
    for (std::uint64_t j = 0; j < n; ++j) {
      if (pending_second) {
        steps[j] = Utf16Table::kPairSecond;
        pending_second = false;
        continue;
      }
      if (off >= size) engine_fatal("the UTF-16 count of a text disagrees with its decoding");
      steps[j] = static_cast<std::uint8_t>(off - base);
      if (static_cast<std::uint8_t>(t[off]) < 0x80) {
        ++off;
        continue;
      }
      const Wtf8CodePoint cp = wtf8_decode_at(t, off);
      if (cp.code_point >= 0x10000) {
        pending_second = true;
        pair_start = off;
      }
      off += cp.length;
    }
    table->push_block(base, steps, n);
    at += n;
  }
  if (off != size || pending_second) engine_fatal("the UTF-16 count of a text disagrees with its decoding");
  table->finish();
  if (record.cell.set) engine_fatal("reentrant init");
  record.cell.utf16_len = units;
  record.cell.entries = table.get();
  record.cell.entry_unit = 0;
  record.cell.entry_base = 0;
  record.cell.table = std::move(table);
  record.cell.building = false;
  record.cell.set = true;
  return record.cell;
}

std::uint64_t heap_string_utf16_len(StringRecord& record) {
  if (record.kind() == StringRecord::Text::Shared) return record.slice()->utf16_length;
  if (record.cell.set) return record.cell.entries ? record.cell.utf16_len : record.byte_len();
  if (record.byte_len() <= 64) {
    std::string_view t = record.plain_bytes();
    if (is_ascii(t)) {
      record.cell.set = true;
      record.cell.utf16_len = t.size();
      return t.size();
    }
    return count_utf16(t);
  }
  return string_utf16_index_table(record).utf16_len;
}

namespace {

std::uint16_t unit_of(std::string_view t, std::uint64_t offset, bool trail) {
  Wtf8CodePoint cp = wtf8_decode_at(t, offset);
  if (cp.code_point < 0x10000) return static_cast<std::uint16_t>(cp.code_point);
  std::uint32_t c = cp.code_point - 0x10000;
  return static_cast<std::uint16_t>(trail ? 0xDC00 + (c & 0x3FF) : 0xD800 + (c >> 10));
}

}  // namespace

std::uint16_t heap_string_code_unit_at(StringRecord& record, std::uint64_t i) {
  // Text known to be ASCII: the byte is the unit.
  if (record.cell.set && !record.cell.entries && record.kind() != StringRecord::Text::Shared && i < record.byte_len()) {
    return static_cast<std::uint8_t>(record.plain_bytes()[i]);
  }
  if (i == 0) return unit_of(record.bytes(), 0, false);
  const Utf16Cell& cell = string_utf16_index_table(record);
  std::string_view t = record.bytes();
  if (!cell.entries) return static_cast<std::uint8_t>(t[i]);
  if (i >= cell.utf16_len) engine_fatal("index out of bounds: the len is " + std::to_string(cell.utf16_len) + " but the index is " + std::to_string(i));
  if (const std::uint64_t at = cell.entry(i); at != 0) return unit_of(t, at, false);
  return unit_of(t, i == 1 ? 0 : cell.entry(i - 1), true);
}

std::optional<std::uint64_t> heap_string_utf8_index(StringRecord& record, std::uint64_t i) {
  if (i == 0) return 0;
  const Utf16Cell& cell = string_utf16_index_table(record);
  if (cell.entries) {
    const std::uint64_t n = cell.utf16_len;
    if (i == n) return record.byte_len();
    if (i > n) engine_fatal("index out of bounds: the len is " + std::to_string(n) + " but the index is " + std::to_string(i));
    const std::uint64_t at = cell.entry(i);
    if (at == 0) return std::nullopt;
    return at;
  }
  fatal_assert(i <= record.byte_len(), "utf16_index <= self.utf16_len()");
  return i;
}

namespace {

// The unit whose code point starts at byte b, searched among units lo..hi-1
// of a text with an index table: entries are nondecreasing once a 0 (second
// unit of a pair) reads as its predecessor.
std::uint64_t utf16_index_within(const Utf16Cell& cell, std::uint64_t b, std::uint64_t lo, std::uint64_t hi) {
  const std::uint64_t n = cell.utf16_len;
  auto eff = [&](std::uint64_t k) {
    const std::uint64_t e = cell.entry(k);
    return e == 0 && k > 0 ? cell.entry(k - 1) : e;
  };
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (eff(mid) < b) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= n || cell.entry(lo) != b) fatal_unreachable("byte index is not on a code point boundary");
  return lo;
}

}  // namespace

std::uint64_t heap_string_utf16_index(StringRecord& record, std::uint64_t b) {
  if (b == 0) return 0;
  fatal_assert(b <= record.byte_len(), "utf8_index <= self.len()");
  const Utf16Cell& cell = string_utf16_index_table(record);
  if (!cell.entries) return b;
  if (b == record.byte_len()) return cell.utf16_len;
  return utf16_index_within(cell, b, 0, std::min<std::uint64_t>(cell.utf16_len, b + 1));
}

std::uint64_t heap_string_utf16_index_after(StringRecord& record, std::uint64_t b, std::uint64_t unit_lo,
                                            std::uint64_t byte_lo) {
  fatal_assert(byte_lo <= b && b <= record.byte_len(), "byte_lo <= utf8_index <= self.len()");
  const Utf16Cell& cell = string_utf16_index_table(record);
  if (!cell.entries) return b;
  if (b == record.byte_len()) return cell.utf16_len;
  // A near byte: its units are counted in the bytes just read, not looked
  // up in the table.
  if (b - byte_lo <= 512) return unit_lo + count_utf16(record.bytes().substr(byte_lo, b - byte_lo));
  // Every unit from unit_lo on takes at least one byte.
  const std::uint64_t hi = std::min<std::uint64_t>(cell.utf16_len, unit_lo + (b - byte_lo) + 1);
  return utf16_index_within(cell, b, std::min(unit_lo, hi), hi);
}

Utf16Home string_utf16_home(Heap& heap, Value s) {
  if (s.tag() == Tag::String) {
    if (const SubstringText* w = heap.string_record(s.handle()).substring_text()) {
      return {Value::heap(Tag::String, w->parent), w->unit_start};
    }
  }
  return {s, 0};
}

std::uint64_t string_utf16_len(Heap& heap, Value s) {
  if (s.tag() == Tag::SmallString) return s.small_string_value().utf16_len();
  return heap_string_utf16_len(heap.string_record(s.handle()));
}

std::uint16_t string_code_unit_at(Heap& heap, Value s, std::uint64_t i) {
  if (s.tag() == Tag::SmallString) return s.small_string_value().code_unit_at(i);
  return heap_string_code_unit_at(heap.string_record(s.handle()), i);
}

std::int32_t string_first_unit_or_end(Heap& heap, Value s) {
  const std::string_view t = string_bytes(heap, s);
  if (t.empty()) return -1;
  if (static_cast<std::uint8_t>(t[0]) < 0x80) return static_cast<std::uint8_t>(t[0]);
  return unit_of(t, 0, false);
}

std::int32_t string_code_unit_or_end(Heap& heap, Value s, std::uint64_t i) {
  if (s.tag() == Tag::SmallString) {
    const SmallString small = s.small_string_value();
    const std::size_t n = small.len();
    const std::uint64_t p = small.payload();
    // ASCII text: the byte is the unit (n is at most 7, so the shift stays below 64).
    const std::uint64_t text_mask = ~(~0ull << (8 * n));
    if ((p & text_mask & 0x8080808080808080ull) == 0) {
      return i < n ? static_cast<std::int32_t>((p >> (8 * i)) & 0xFF) : -1;
    }
    // Other text, at most 7 bytes of WTF-8, walked once a code point at a
    // time (a code point past U+FFFF is two units); a cut-off sequence
    // takes the general reads.
    std::uint64_t left = i;
    for (std::size_t b = 0; b < n;) {
      const std::uint32_t c0 = static_cast<std::uint32_t>((p >> (8 * b)) & 0xFF);
      const std::size_t len = c0 < 0x80 ? 1 : c0 < 0xE0 ? 2 : c0 < 0xF0 ? 3 : 4;
      if (b + len > n) return i < small.utf16_len() ? small.code_unit_at(i) : -1;
      std::uint32_t cp = len == 1 ? c0 : len == 2 ? (c0 & 0x1F) : len == 3 ? (c0 & 0x0F) : (c0 & 0x07);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<std::uint32_t>(p >> (8 * (b + k))) & 0x3F);
      if (cp >= 0x10000) {
        if (left < 2) return static_cast<std::int32_t>(left == 0 ? 0xD800 + ((cp - 0x10000) >> 10) : 0xDC00 + ((cp - 0x10000) & 0x3FF));
        left -= 2;
      } else {
        if (left == 0) return static_cast<std::int32_t>(cp);
        left -= 1;
      }
      b += len;
    }
    return -1;
  }
  StringRecord& r = heap.string_record(s.handle());
  if (r.cell.set) {
    // A shared record's text is read from its buffer, frozen by the read
    // that built the cell (a text built by appends reads as fast as a flat
    // one once its index is made).
    const std::string_view t = r.kind() == StringRecord::Text::Shared ? shared_string_bytes(*r.slice()) : r.plain_bytes();
    if (!r.cell.entries) return i < t.size() ? static_cast<std::uint8_t>(t[i]) : -1;
    if (i >= r.cell.utf16_len) return -1;
    // A zero entry past the first is the second unit of a pair: the general
    // path below answers it. Other entries start a code point of one to
    // three bytes, decoded here, or of four.
    const std::uint64_t off = r.cell.entry(i);
    if (off != 0 || i == 0) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(t.data()) + off;
      if (b[0] < 0x80) return b[0];
      if (b[0] < 0xE0) return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
      if (b[0] < 0xF0) return ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
    }
  }
  if (i >= heap_string_utf16_len(r)) return -1;
  return heap_string_code_unit_at(r, i);
}

std::optional<std::uint64_t> string_utf8_index(Heap& heap, Value s, std::uint64_t i) {
  if (s.tag() == Tag::SmallString) {
    SmallString ss = s.small_string_value();
    if (i == ss.utf16_len()) return ss.len();
    return ss.utf8_index(i);
  }
  return heap_string_utf8_index(heap.string_record(s.handle()), i);
}

std::uint64_t string_utf16_index(Heap& heap, Value s, std::uint64_t b) {
  if (s.tag() == Tag::SmallString) return s.small_string_value().utf16_index(b);
  return heap_string_utf16_index(heap.string_record(s.handle()), b);
}

std::uint64_t string_utf16_index_after(Heap& heap, Value s, std::uint64_t b, std::uint64_t unit_lo, std::uint64_t byte_lo) {
  if (s.tag() == Tag::SmallString) return s.small_string_value().utf16_index(b);
  return heap_string_utf16_index_after(heap.string_record(s.handle()), b, unit_lo, byte_lo);
}

Utf16RangeBytes string_utf16_range_bytes(Heap& heap, Value s, std::uint64_t from, std::uint64_t to, std::uint64_t length) {
  Utf16RangeBytes r;
  auto start = string_utf8_index(heap, s, from);
  if (start) {
    r.start_byte = *start;
  } else {
    auto before = string_utf8_index(heap, s, from - 1);
    if (!before) engine_fatal("a trail surrogate follows its lead");
    r.start_byte = *before + 4;
    r.start_partial = true;
    r.start_unit = string_code_unit_at(heap, s, from);
  }
  if (to == length) {
    r.end_byte = string_byte_len(heap, s);
  } else if (auto end = string_utf8_index(heap, s, to)) {
    r.end_byte = *end;
  } else {
    auto before = string_utf8_index(heap, s, to - 1);
    if (!before) engine_fatal("a trail surrogate follows its lead");
    r.end_byte = *before;
    r.end_partial = true;
    r.end_unit = string_code_unit_at(heap, s, to - 1);
  }
  return r;
}

namespace {

// Parts of a heap string at least this long share its text (a Substring
// record); shorter ones are copied.
constexpr std::uint64_t kSubstringMinBytes = 128;

// H(0, t[b1, b2)) from h = H(0, t), hashing the shorter of the part and what
// is cut away: with `before` the b1 bytes ahead of the part, `after` the m
// bytes behind it and c its length,
// H(t) = H(before) K^(c+m) + H(part) K^m + H(after) (mod p).
std::uint64_t part_raw_hash(const StringHasher& hasher, std::uint64_t h, std::string_view t, std::uint64_t b1,
                            std::uint64_t b2) {
  const std::uint64_t c = b2 - b1, m = t.size() - b2;
  if (c <= b1 + m) return hasher.hash_bytes(0, t.substr(b1, c));
  std::uint64_t x = sub_mod_p(h, hasher.hash_bytes(0, t.substr(b2)));
  x = sub_mod_p(x, mul_mod_p(hasher.hash_bytes(0, t.substr(0, b1)), hasher.power(c + m)));
  return m == 0 ? x : mul_mod_p(x, hasher.inverse_power(m));
}

// The string of bytes b1..b2 of a long heap string: the interned one, else
// a Substring record over the text that holds the bytes, with its UTF-16
// length and entries read from that text's index table (built once).
// `from_unit` is the unit of the record's own text where b1 starts, when the
// caller knows it (else kUnitUnknown).
constexpr std::uint64_t kUnitUnknown = ~0ull;

Value substring_of_record(Heap& heap, std::uint32_t handle, std::uint64_t b1, std::uint64_t b2, std::uint64_t from_unit) {
  StringRecord& source = heap.string_record(handle);
  if (source.hash == kHashUnknown) source.hash = heap.record_raw_hash(source);
  const std::string_view t = source.bytes();
  const std::string_view part = t.substr(b1, b2 - b1);
  const std::uint64_t raw = part_raw_hash(heap.hasher, source.hash, t, b1, b2);
  auto found = heap.find_string_hashed(raw, [&](const StringRecord& c) {
    if (c.byte_len() != part.size()) return false;
    // The same window cut again: the same bytes, unread.
    if (const SubstringText* w = c.substring_text(); w != nullptr && w->data == part.data()) return true;
    if (c.kind() == StringRecord::Text::Shared) return shared_slice_eq_bytes(*c.slice(), part);
    return c.plain_bytes() == part;
  });
  if (found) return Value::heap(Tag::String, *found);
  std::uint32_t parent = handle;
  std::uint64_t base = 0, unit_base = 0;
  if (const SubstringText* w = source.substring_text()) {
    parent = w->parent;
    base = w->byte_start;
    unit_base = w->unit_start;
  }
  StringRecord& root = heap.string_record(parent);
  const Utf16Cell& cell = string_utf16_index_table(root);
  SubstringText text{part.data(), part.size(), base + b1, base + b1, parent};
  std::uint64_t units = part.size();
  if (cell.entries) {
    text.unit_start = from_unit != kUnitUnknown ? unit_base + from_unit : heap_string_utf16_index(root, base + b1);
    units = heap_string_utf16_index_after(root, base + b2, text.unit_start, base + b1) - text.unit_start;
  }
  StringRecord r = StringRecord::substring(text, raw);
  r.cell.set = true;
  r.cell.utf16_len = units;
  if (cell.entries) {
    r.cell.entries = cell.entries;
    r.cell.entry_unit = text.unit_start;
    r.cell.entry_base = text.byte_start;
  }
  ++heap.substring_records;
  return heap.create_string(std::move(r));
}

}  // namespace

namespace {

Value byte_substring(Heap& heap, std::uint32_t handle, std::uint64_t b1, std::uint64_t b2, std::uint64_t from_unit) {
  std::string_view t = heap.string_record(handle).bytes();
  auto boundary = [&](std::uint64_t b) { return b == t.size() || (b < t.size() && !wtf8_is_continuation(static_cast<std::uint8_t>(t[b]))); };
  if (b1 > b2 || !boundary(b1) || !boundary(b2)) wtf8_slice_fail(t, b1, b2);
  std::string_view part = t.substr(b1, b2 - b1);
  if (Value s = small_or_none(part); !s.is_empty()) return s;
  if (part.size() >= kSubstringMinBytes) return substring_of_record(heap, handle, b1, b2, from_unit);
  // A slice between code point boundaries is whole WTF-8 as it stands.
  return heap.intern_copy(part);
}

}  // namespace

Value heap_string_byte_substring(Heap& heap, std::uint32_t handle, std::uint64_t b1, std::uint64_t b2) {
  return byte_substring(heap, handle, b1, b2, kUnitUnknown);
}

Value string_utf16_substring(Heap& heap, Value s, std::uint64_t from, std::uint64_t to) {
  if (from >= to) return kEmptyString;
  std::uint64_t length = string_utf16_len(heap, s);
  fatal_assert(to <= length, "end <= self.utf16_len()");
  if (from == 0 && to == length) return s;
  // An ASCII text's code units are its bytes.
  if (s.tag() == Tag::String && string_byte_len(heap, s) == length) {
    return byte_substring(heap, s.handle(), from, to, from);
  }
  if (s.tag() == Tag::String) {
    // Both ends read from the text's index table when they start code points
    // (a shared text's table was made from its frozen bytes).
    StringRecord& record = heap.string_record(s.handle());
    const Utf16Cell& cell = record.cell;
    if (cell.set && cell.entries) {
      const std::uint64_t b1 = from == 0 ? 0 : cell.entry(from);
      const std::uint64_t b2 = to == length ? record.byte_len() : cell.entry(to);
      if ((from == 0 || b1 != 0) && b2 != 0) return byte_substring(heap, s.handle(), b1, b2, from);
    }
  }
  Utf16RangeBytes r = string_utf16_range_bytes(heap, s, from, to, length);
  if (!r.start_partial && !r.end_partial) {
    if (s.tag() == Tag::String) return byte_substring(heap, s.handle(), r.start_byte, r.end_byte, from);
    std::string_view t = string_bytes(heap, s);
    return Value::small_string(*SmallString::from_text(t.substr(r.start_byte, r.end_byte - r.start_byte)));
  }
  std::string_view t = string_bytes(heap, s);
  std::string buf;
  std::string_view middle;
  if (r.start_byte < r.end_byte) middle = t.substr(r.start_byte, r.end_byte - r.start_byte);
  buf.reserve(middle.size() + 6);
  if (r.start_partial) wtf8_push_code_point(buf, r.start_unit);
  wtf8_push_wtf8(buf, middle);
  if (r.end_partial) {
    std::string unit;
    wtf8_push_code_point(unit, r.end_unit);
    wtf8_push_wtf8(buf, unit);
  }
  return string_from_owned(heap, std::move(buf));
}

std::uint64_t wtf8_utf16_length(std::string_view t) { return count_utf16(t); }

void wtf8_write_utf16(std::string_view t, std::uint16_t* out) {
  const std::size_t size = t.size();
  for (std::size_t at = 0; at < size;) {
    // A run of ASCII sixteen or eight bytes at a time, then code point by
    // code point.
#if defined(__SSE2__)
    if (at + 16 <= size) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + at));
      if (_mm_movemask_epi8(x) == 0) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(x, zero));
        out += 16;
        at += 16;
        continue;
      }
    }
#endif
    if (at + 8 <= size) {
      std::uint64_t w;
      std::memcpy(&w, t.data() + at, 8);
      if ((w & kHighBits) == 0) {
        for (std::size_t j = 0; j < 8; ++j) *out++ = static_cast<std::uint8_t>(t[at + j]);
        at += 8;
        continue;
      }
    }
    const auto b = static_cast<std::uint8_t>(t[at]);
    if (b < 0x80) {
      *out++ = b;
      ++at;
      continue;
    }
    const Wtf8CodePoint cp = wtf8_decode_at(t, at);
    at += cp.length;
    if (cp.code_point < 0x10000) {
      *out++ = static_cast<std::uint16_t>(cp.code_point);
    } else {
      const std::uint32_t c = cp.code_point - 0x10000;
      *out++ = static_cast<std::uint16_t>(0xD800 + (c >> 10));
      *out++ = static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF));
    }
  }
}

std::vector<std::uint16_t> string_to_utf16_units(Heap& heap, Value s) {
  std::string_view t = string_bytes(heap, s);
  std::vector<std::uint16_t> out(count_utf16(t));
  wtf8_write_utf16(t, out.data());
  return out;
}

bool string_is_ascii(Heap& heap, const Value& s) {
  if (s.tag() == Tag::SmallString) {
    // The text's bytes in the value word, tested at once (at most 7 bytes:
    // the shift stays below 64).
    const SmallString small = s.small_string_value();
    const std::uint64_t text_mask = ~(~0ull << (8 * small.len()));
    return (small.payload() & text_mask & kHighBits) == 0;
  }
  StringRecord& r = heap.string_record(s.handle());
  if (r.kind() == StringRecord::Text::Shared) return r.slice()->utf16_length == r.byte_len();
  if (r.cell.set) return !r.cell.entries;
  if (!is_ascii(r.bytes())) return false;
  // The cell an index table of ASCII text would fill: no table, the bytes' count.
  r.cell.set = true;
  r.cell.utf16_len = r.byte_len();
  return true;
}

namespace {

template <class T>
std::optional<std::size_t> find_from(const std::vector<T>& hay, const std::vector<T>& needle, std::size_t from) {
  if (from > hay.size()) return std::nullopt;
  auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(),
                        std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  if (it == hay.end() && !needle.empty()) return std::nullopt;
  return static_cast<std::size_t>(it - hay.begin());
}

}  // namespace

bool string_needs_unit_search(std::string_view n) {
  return n.size() > 2 && (wtf8_starts_with_trail(n) || wtf8_ends_with_lead(n));
}

namespace {

// Up to this many bytes a needle is found by its first byte (memchr) and a
// compare, and a search over at most kShortHay bytes the same way: filling
// the skip table costs more than either search.
constexpr std::size_t kShortNeedle = 4;
constexpr std::size_t kShortHay = 1024;

std::optional<std::size_t> plain_find(std::string_view hay, std::string_view needle, std::size_t from) {
  const std::size_t p = hay.find(needle, from);
  if (p == std::string_view::npos) return std::nullopt;
  return p;
}

}  // namespace

ByteSearcher byte_searcher_new(std::string_view needle) {
  ByteSearcher s;
  s.needle = std::string(needle);
  const std::size_t m = needle.size();
  if (m <= kShortNeedle) return s;
  for (std::uint32_t& k : s.skip) k = static_cast<std::uint32_t>(m);
  for (std::size_t i = 0; i + 1 < m; ++i) s.skip[static_cast<std::uint8_t>(needle[i])] = static_cast<std::uint32_t>(m - 1 - i);
  return s;
}

std::optional<std::size_t> byte_searcher_next(const ByteSearcher& s, std::string_view hay, std::size_t from) {
  const std::size_t m = s.needle.size();
  if (from > hay.size() || hay.size() - from < m) return std::nullopt;
  if (m <= kShortNeedle) return plain_find(hay, s.needle, from);
  const char* h = hay.data();
  const char* n = s.needle.data();
  const char last = n[m - 1];
  for (std::size_t j = from; j + m <= hay.size();) {
    const char c = h[j + m - 1];
    if (c == last && std::memcmp(h + j, n, m - 1) == 0) return j;
    j += s.skip[static_cast<std::uint8_t>(c)];
  }
  return std::nullopt;
}

std::uint32_t heap_string_code_point_at(StringRecord& record, std::uint64_t index) {
  std::uint16_t first = heap_string_code_unit_at(record, index);
  if (first < 0xD800 || first > 0xDBFF || index + 1 >= heap_string_utf16_len(record)) return first;
  std::uint16_t second = heap_string_code_unit_at(record, index + 1);
  if (second < 0xDC00 || second > 0xDFFF) return first;
  return 0x10000 + ((static_cast<std::uint32_t>(first) - 0xD800) << 10) + (second - 0xDC00);
}

std::uint32_t small_string_code_point_at(SmallString s, std::uint64_t index) {
  std::uint16_t first = s.code_unit_at(index);
  if (first < 0xD800 || first > 0xDBFF || index + 1 >= s.utf16_len()) return first;
  std::uint16_t second = s.code_unit_at(index + 1);
  if (second < 0xDC00 || second > 0xDFFF) return first;
  return 0x10000 + ((static_cast<std::uint32_t>(first) - 0xD800) << 10) + (second - 0xDC00);
}

std::uint32_t string_code_point_at(Heap& heap, Value s, std::uint64_t index) {
  if (s.tag() == Tag::SmallString) return small_string_code_point_at(s.small_string_value(), index);
  return heap_string_code_point_at(heap.string_record(s.handle()), index);
}

Value string_from_code_unit(std::uint16_t unit) { return one_unit_string(unit); }

void wtf8_push_utf16_units(std::string& buffer, std::span<const std::uint16_t> units) {
  std::size_t i = 0;
  if (!units.empty() && units[0] >= 0xDC00 && units[0] <= 0xDFFF) {
    std::string unit;
    wtf8_push_code_point(unit, units[0]);
    wtf8_push_wtf8(buffer, unit);
    i = 1;
  }
  buffer.reserve(buffer.size() + units.size() - i);
  for (; i < units.size(); ++i) {
    std::uint32_t u = units[i];
    if (u < 0x80) {
      buffer.push_back(static_cast<char>(u));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    }
    wtf8_push_code_point(buffer, u);
  }
}

void wtf8_push_utf16_slice(Heap& heap, Value s, std::string& buffer, std::uint64_t start, std::uint64_t end) {
  const std::uint64_t length = string_utf16_len(heap, s);
  end = std::min(end, length);
  if (end <= start) return;
  // An ASCII text's units are its bytes, and ASCII never completes a pair
  // with what the buffer ends with.
  if (std::string_view t = string_bytes(heap, s); t.size() == length) {
    buffer.append(t.substr(start, end - start));
    return;
  }
  Utf16RangeBytes r = string_utf16_range_bytes(heap, s, start, end, length);
  std::string unit;
  if (r.start_partial) {
    wtf8_push_code_point(unit, r.start_unit);
    wtf8_push_wtf8(buffer, unit);
  }
  if (r.start_byte < r.end_byte) {
    std::string_view t = string_bytes(heap, s);
    wtf8_push_wtf8(buffer, t.substr(r.start_byte, r.end_byte - r.start_byte));
  }
  if (r.end_partial) {
    unit.clear();
    wtf8_push_code_point(unit, r.end_unit);
    wtf8_push_wtf8(buffer, unit);
  }
}

namespace {

// The sequence read from its end: index 0 is the last unit.
template <class T>
struct Reversed {
  const T* base;
  std::int64_t n;
  T operator[](std::int64_t i) const { return base[n - 1 - i]; }
};

// The maximal suffix of x under the natural order (or the reversed one),
// with its period.
template <class T>
std::pair<std::int64_t, std::int64_t> maximal_suffix(const Reversed<T>& x, std::int64_t m, bool reversed_order) {
  std::int64_t ms = -1, j = 0, k = 1, p = 1;
  while (j + k < m) {
    T a = x[j + k];
    T b = x[ms + k];
    if (reversed_order ? a > b : a < b) {
      j += k;
      k = 1;
      p = j - ms;
    } else if (a == b) {
      if (k != p) {
        ++k;
      } else {
        j += p;
        k = 1;
      }
    } else {
      ms = j;
      j = ms + 1;
      k = p = 1;
    }
  }
  return {ms, p};
}

// Two-Way over the reversed needle and haystack: the offset from the end
// of the first match in reversed order, that is the last match. A 64-bit
// filter of the needle's units skips windows whose front unit it lacks.
template <class T>
std::optional<std::int64_t> two_way_backward(const T* hay, std::int64_t n, const T* needle, std::int64_t m) {
  if (m == 0) return n;
  if (m > n) return std::nullopt;
  Reversed<T> x{needle, m};
  Reversed<T> y{hay, n};
  std::uint64_t filter = 0;
  for (std::int64_t i = 0; i < m; ++i) filter |= std::uint64_t{1} << (static_cast<std::uint32_t>(x[i]) & 63);
  auto natural = maximal_suffix(x, m, false);
  auto reversed = maximal_suffix(x, m, true);
  auto [ell, p] = natural.first > reversed.first ? natural : reversed;
  bool periodic = ell + 1 + p <= m;
  for (std::int64_t i = 0; periodic && i <= ell; ++i) periodic = x[i] == x[i + p];
  auto in_filter = [&](T u) { return (filter >> (static_cast<std::uint32_t>(u) & 63)) & 1; };
  std::int64_t j = 0;
  if (periodic) {
    std::int64_t memory = -1;
    while (j <= n - m) {
      if (!in_filter(y[j + m - 1])) {
        j += m;
        memory = -1;
        continue;
      }
      std::int64_t i = std::max(ell, memory) + 1;
      while (i < m && x[i] == y[i + j]) ++i;
      if (i >= m) {
        i = ell;
        while (i > memory && x[i] == y[i + j]) --i;
        if (i <= memory) return j;
        j += p;
        memory = m - p - 1;
      } else {
        j += i - ell;
        memory = -1;
      }
    }
  } else {
    p = std::max(ell + 1, m - ell - 1) + 1;
    while (j <= n - m) {
      if (!in_filter(y[j + m - 1])) {
        j += m;
        continue;
      }
      std::int64_t i = ell + 1;
      while (i < m && x[i] == y[i + j]) ++i;
      if (i >= m) {
        i = ell;
        while (i >= 0 && x[i] == y[i + j]) --i;
        if (i < 0) return j;
        j += p;
      } else {
        j += i - ell;
      }
    }
  }
  return std::nullopt;
}

// The start of the last occurrence of needle in hay, or none.
template <class T>
std::optional<std::uint64_t> last_occurrence(const T* hay, std::size_t n, const T* needle, std::size_t m) {
  auto j = two_way_backward(hay, static_cast<std::int64_t>(n), needle, static_cast<std::int64_t>(m));
  if (!j) return std::nullopt;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(n) - *j - static_cast<std::int64_t>(m));
}

}  // namespace

std::optional<std::uint64_t> string_last_index_of(Heap& heap, Value hay, Value needle, std::uint64_t max_start) {
  const std::uint64_t h = string_utf16_len(heap, hay);
  const std::uint64_t m = string_utf16_len(heap, needle);
  if (m > h) return std::nullopt;
  max_start = std::min(max_start, h - m);
  if (m == 0) return max_start;
  std::string needle_bytes(string_bytes(heap, needle));
  if (string_needs_unit_search(needle_bytes)) {
    auto hu = string_to_utf16_units(heap, hay);
    auto nu = string_to_utf16_units(heap, needle);
    return last_occurrence(hu.data(), static_cast<std::size_t>(max_start + m), nu.data(), nu.size());
  }
  std::uint64_t offset;
  if (auto b = string_utf8_index(heap, hay, max_start)) {
    offset = *b;
  } else {
    offset = *string_utf8_index(heap, hay, max_start - 1);
  }
  std::string_view t = string_bytes(heap, hay);
  std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(t.size(), offset + needle_bytes.size()));
  auto at = last_occurrence(reinterpret_cast<const std::uint8_t*>(t.data()), limit,
                            reinterpret_cast<const std::uint8_t*>(needle_bytes.data()), needle_bytes.size());
  if (!at) return std::nullopt;
  return string_utf16_index(heap, hay, *at);
}

std::optional<std::uint64_t> string_index_of(Heap& heap, Value hay, Value needle, std::uint64_t c) {
  std::uint64_t h = string_utf16_len(heap, hay);
  std::uint64_t n = string_utf16_len(heap, needle);
  if (n == 0) return c <= h ? std::optional<std::uint64_t>(c) : std::nullopt;
  if (c >= h || h - c < n) return std::nullopt;
  std::string needle_bytes(string_bytes(heap, needle));
  if (!string_needs_unit_search(needle_bytes)) {
    // The search starts at unit c, or past the pair whose second unit c is.
    std::uint64_t start = 0, start_unit = c;
    if (c == 0) {
      // Unit 0 starts at byte 0 of any text.
    } else if (auto b = string_utf8_index(heap, hay, c)) {
      start = *b;
    } else {
      start = *string_utf8_index(heap, hay, c - 1) + 4;
      start_unit = c + 1;
    }
    std::string_view t = string_bytes(heap, hay);
    if (start > t.size()) return std::nullopt;
    auto at = needle_bytes.size() <= kShortNeedle || t.size() - start <= kShortHay
                  ? plain_find(t, needle_bytes, start)
                  : byte_searcher_next(byte_searcher_new(needle_bytes), t, start);
    if (!at) return std::nullopt;
    return string_utf16_index_after(heap, hay, *at, start_unit, start);
  }
  auto hu = string_to_utf16_units(heap, hay);
  auto nu = string_to_utf16_units(heap, needle);
  auto pos = find_from(hu, nu, c);
  if (!pos) return std::nullopt;
  return *pos;
}

bool string_matches_at(Heap& heap, Value hay, Value needle, std::uint64_t i) {
  std::uint64_t h = string_utf16_len(heap, hay);
  std::uint64_t n = string_utf16_len(heap, needle);
  if (n == 0) return i <= h;
  if (i >= h || h - i < n) return false;
  std::string needle_bytes(string_bytes(heap, needle));
  if (string_needs_unit_search(needle_bytes)) {
    auto hu = string_to_utf16_units(heap, hay);
    auto nu = string_to_utf16_units(heap, needle);
    return std::equal(nu.begin(), nu.end(), hu.begin() + static_cast<std::ptrdiff_t>(i));
  }
  auto b = string_utf8_index(heap, hay, i);
  if (!b) return false;
  std::string_view t = string_bytes(heap, hay);
  return t.substr(*b, needle_bytes.size()) == needle_bytes;
}

// --- Concatenation --------------------------------------------------------------

namespace {

bool is_concat_or_shared(Heap& heap, Value s) {
  return s.tag() == Tag::String && heap.string_record(s.handle()).is_concat_or_shared();
}

// The last three bytes of a string (fewer when shorter), read without freezing.
std::string tail3(Heap& heap, Value s) {
  if (s.tag() == Tag::SmallString) {
    SmallString small = s.small_string_value();
    std::string_view t = small.text();
    return std::string(t.substr(t.size() > 3 ? t.size() - 3 : 0));
  }
  std::string_view t = record_bytes_unfrozen(heap.string_record(s.handle()));
  return std::string(t.substr(t.size() - 3));
}

std::uint64_t counted_utf16(StringRecord& r) {
  if (r.kind() == StringRecord::Text::Shared) return r.slice()->utf16_length;
  if (r.cell.set) return r.cell.entries ? r.cell.utf16_len : r.byte_len();
  return count_utf16(r.plain_bytes());
}

// A quarter more than the text (64 bytes for a short one); a join past that
// (s + s) gets its quarter over the joined length, so that the small piece
// that usually follows it (s + s + "c") fits without a second move.
std::uint64_t grown_capacity(std::uint64_t current_len, std::uint64_t required, std::uint64_t heap_limit) {
  std::uint64_t cap = heap_limit >= 1 && heap_limit <= kMaxStringBytes - 1 ? heap_limit : kMaxStringBytes;
  auto grown = [](std::uint64_t n) {
    std::uint64_t g = n <= 259 ? n + 64 : n + n / 4;
    return g < n ? ~0ull : g;
  };
  std::uint64_t l = grown(current_len);
  if (l < required) l = grown(required);
  return std::max(required, std::min(cap, l));
}

// A piece's bytes and UTF-16 length, read without freezing a shared buffer:
// the view holds until that buffer next changes. A SmallString's view points
// into `s`, which must outlive it.
struct PieceText {
  std::string_view bytes;
  std::uint64_t utf16 = 0;
};
PieceText piece_text(Heap& heap, const Value& s) {
  if (s.tag() != Tag::String) {
    // The inline text's units counted in its word.
    return {string_bytes(heap, s), s.small_string_value().utf16_len()};
  }
  StringRecord& r = heap.string_record(s.handle());
  return {record_bytes_unfrozen(r), counted_utf16(r)};
}

// Rule 1 of a shared concatenation: the slice covers the whole live queue.
bool extends_in_place(const StringRecord& base) {
  if (base.kind() != StringRecord::Text::Shared) return false;
  const SharedStringSlice& s = *base.slice();
  SharedStringBuffer& b = *s.buffer.get();
  if (b.is_frozen()) return false;
  return s.start == b.live()->front && s.length == b.live()->queue.size();
}

}  // namespace

bool string_starts_with_trail(Heap& heap, const Value& s) {
  if (s.tag() != Tag::String) return wtf8_starts_with_trail(string_bytes(heap, s));
  StringRecord& r = heap.string_record(s.handle());
  if (r.kind() != StringRecord::Text::Shared) return wtf8_starts_with_trail(r.plain_bytes());
  // The window's first bytes, read where the ring holds them.
  const SharedStringSlice& slice = *r.slice();
  SharedStringBuffer& b = *slice.buffer.get();
  char head[3];
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(3, slice.length));
  auto read = [&](const SharedStore& store) {
    for (std::size_t i = 0; i < n; ++i) head[i] = static_cast<char>(store.queue.at(slice.start - store.front + i));
  };
  if (b.is_frozen()) {
    read(*b.frozen());
  } else {
    SharedStringBuffer::Guard guard(b);
    read(*b.live());
  }
  return wtf8_starts_with_trail(std::string_view(head, n));
}

std::optional<std::int64_t> shared_buffer_match_adjacent(const SharedStringSlice& slice, std::string_view bytes, bool append) {
  SharedStringBuffer& b = *slice.buffer.get();
  std::int64_t n = static_cast<std::int64_t>(bytes.size());
  std::int64_t wanted = append ? slice.start + static_cast<std::int64_t>(slice.length) : slice.start - n;
  auto check = [&](std::string_view all, std::int64_t front) -> std::optional<std::int64_t> {
    if (wanted < front || wanted + n > front + static_cast<std::int64_t>(all.size())) return std::nullopt;
    if (all.substr(static_cast<std::size_t>(wanted - front), bytes.size()) != bytes) return std::nullopt;
    return append ? slice.start : slice.start - n;
  };
  if (b.is_frozen()) return check(b.bytes_unfrozen(), b.front());
  SharedStringBuffer::Guard guard(b);
  return check(b.bytes_unfrozen(), b.front());
}

std::uint64_t shared_concat_estimate(Heap& heap, const StringRecord& base, Value piece, bool append) {
  std::uint64_t n = string_byte_len(heap, piece);
  if (extends_in_place(base)) {
    SharedStringBuffer& b = *base.slice()->buffer.get();
    std::uint64_t len = b.live()->queue.size();
    std::uint64_t u = len + n;
    if (b.live()->queue.capacity() >= u) return 0;
    return grown_capacity(len, u, b.memory().heap_limit);
  }
  if (base.kind() == StringRecord::Text::Shared &&
      shared_buffer_match_adjacent(*base.slice(), piece_text(heap, piece).bytes, append)) {
    return 0;
  }
  std::uint64_t total = base.byte_len() + n;
  return total + 120 < total ? ~0ull : total + 120;
}

StringRecord shared_concat_record(const StringRecord& base_c, const ConcatPiece& piece, bool append,
                                  std::uint64_t joined_hash, std::uint64_t joined_power,
                                  const std::shared_ptr<SharedStringMemory>& memory) {
  StringRecord& base = const_cast<StringRecord&>(base_c);
  std::string_view d = piece.bytes;
  std::uint64_t n = d.size();
  std::uint64_t u = base.byte_len() + n;
  if (u > kMaxStringBytes) fatal_too_long();
  SharedStringSlice slice;
  slice.length = u;
  slice.utf16_length = counted_utf16(base) + piece.utf16;
  slice.power = joined_power;
  if (extends_in_place(base)) {
    SharedStringSlice& s = *base.slice();
    SharedStringBuffer& b = *s.buffer.get();
    SharedStringBuffer::Guard guard(b);
    if (!b.live()) engine_fatal("the shared string buffer has no live store");
    SharedStore& store = *b.live();
    std::uint64_t old_cap = store.queue.capacity();
    if (old_cap < u) store.queue.grow_to(grown_capacity(store.queue.size(), u, b.memory().heap_limit));
    if (piece.own_start) {
      // The piece's view went stale if the queue moved: it is read from the
      // queue itself.
      if (!append || *piece.own_start < store.front) engine_fatal("a joined window lies outside its buffer");
      store.queue.push_back_own(static_cast<std::size_t>(*piece.own_start - store.front), n);
    } else if (append) {
      store.queue.push_back(d);
    } else {
      store.front -= static_cast<std::int64_t>(n);
      store.queue.push_front(d);
    }
    std::uint64_t delta = store.queue.capacity() - old_cap;
    if (delta != 0) {
      b.memory().add_live(static_cast<std::int64_t>(delta));
      b.memory().add_since_collection(delta);
    }
    slice.buffer = s.buffer;
    slice.start = append ? s.start : s.start - static_cast<std::int64_t>(n);
    return StringRecord::shared(std::move(slice), joined_hash);
  }
  if (base.kind() == StringRecord::Text::Shared) {
    if (auto start = shared_buffer_match_adjacent(*base.slice(), d, append)) {
      slice.buffer = base.slice()->buffer;
      slice.start = *start;
      return StringRecord::shared(std::move(slice), joined_hash);
    }
  }
  // A new buffer: neither the base's buffer nor the piece's changes, so both
  // views hold while they are copied.
  SharedStore store;
  store.queue = ByteDeque(u);
  std::string_view base_text = record_bytes_unfrozen(base);
  if (append) {
    store.queue.push_back(base_text);
    store.queue.push_back(d);
  } else {
    store.queue.push_back(d);
    store.queue.push_back(base_text);
  }
  memory->add_live(static_cast<std::int64_t>(u + 120));
  memory->add_since_collection(u + 120);
  slice.buffer = SharedBufferRef(new SharedStringBuffer(memory, std::move(store)));
  slice.start = 0;
  return StringRecord::shared(std::move(slice), joined_hash);
}

Value heap_string_append(Heap& heap, std::uint32_t left, Value right) {
  PieceText right_text = piece_text(heap, right);
  ConcatPiece piece{right_text.bytes, right_text.utf16, std::nullopt};
  StringRecord& l = heap.string_record(left);
  // A window of the buffer that this append may grow (s + s) is read from
  // the buffer after it grows.
  if (right.tag() == Tag::String && l.kind() == StringRecord::Text::Shared) {
    const StringRecord& r = heap.string_record(right.handle());
    if (r.kind() == StringRecord::Text::Shared && r.slice()->buffer.get() == l.slice()->buffer.get()) {
      piece.own_start = r.slice()->start;
    }
  }
  heap.count_made_steps(piece.bytes.size());
  // The built text is neither hashed nor interned: it is when first used as
  // a key (Heap::interned_string).
  StringRecord r = shared_concat_record(l, piece, true, kHashUnknown, 0, heap.string_memory);
  return heap.create_unlisted_string(std::move(r));
}

Value heap_string_prepend(Heap& heap, Value left, std::uint32_t right) {
  // The left is no shared string (string_concat appends to one), so its
  // bytes hold while the right's buffer grows.
  PieceText left_text = piece_text(heap, left);
  StringRecord& r = heap.string_record(right);
  heap.count_made_steps(left_text.bytes.size());
  StringRecord rec = shared_concat_record(r, ConcatPiece{left_text.bytes, left_text.utf16, std::nullopt}, false,
                                          kHashUnknown, 0, heap.string_memory);
  return heap.create_unlisted_string(std::move(rec));
}

Value string_concat_flat(Heap& heap, Value left, Value right) {
  std::string_view lb = string_bytes(heap, left);
  std::string_view rb = string_bytes(heap, right);
  std::uint64_t total = lb.size() + rb.size();
  if (total > kMaxStringBytes) fatal_too_long();
  heap.count_made_steps(total);
  if (total <= kInternedBuiltBytes) {
    // Joined on the stack, so that a text found interned allocates nothing.
    char local[kInternedBuiltBytes];
    std::memcpy(local, lb.data(), lb.size());
    std::memcpy(local + lb.size(), rb.data(), rb.size());
    return heap.intern_copy(std::string_view(local, total));
  }
  std::string text;
  text.reserve(total);
  text.append(lb);
  text.append(rb);
  // A long text is a Concatenated record, which later appends build on.
  if (text.size() > 255) return heap.create_unlisted_string(StringRecord::concatenated(std::move(text)));
  return heap.create_unlisted(std::move(text));
}

Value string_build(Heap& heap, std::span<const Value> parts) {
  Value single;
  std::size_t non_empty = 0;
  std::uint64_t total = 0;
  for (Value p : parts) {
    std::uint64_t n = string_byte_len(heap, p);
    if (n == 0) continue;
    ++non_empty;
    single = p;
    total += n;
  }
  if (non_empty == 0) return kEmptyString;
  if (non_empty == 1) return single;
  std::string buf;
  buf.reserve(total);
  for (Value p : parts) wtf8_push_wtf8(buf, string_bytes(heap, p));
  if (buf.size() <= kInternedBuiltBytes) return string_from_owned(heap, std::move(buf));
  if (buf.size() > kMaxStringBytes) fatal_too_long();
  heap.count_made_steps(buf.size());
  // The built text enters the intern table only when used as a key.
  if (buf.size() < 256) return heap.create_unlisted(std::move(buf));
  return heap.create_unlisted_string(StringRecord::concatenated(std::move(buf)));
}

Value string_concat(Heap& heap, Value left, Value right) {
  if (left == kEmptyString) return right;
  if (right == kEmptyString) return left;
  if (left.tag() == Tag::SmallString && right.tag() == Tag::SmallString) {
    // Two inline strings that fit one without a surrogate seam: their bytes
    // side by side, as the built text below would be.
    // The right payload shifted past the left text keeps its 0xFF fill
    // after the joined text. A seam needs three bytes on each side.
    const SmallString a = left.small_string_value(), b = right.small_string_value();
    const std::size_t an = a.len(), bn = b.len();
    if (an + bn <= SmallString::kCapacity && (an < 3 || bn < 3 || !wtf8_seam_joins(a.text(), b.text()))) {
      const std::uint64_t low = a.payload() & ~(~0ull << (8 * an));
      const std::uint64_t payload = (low | (b.payload() << (8 * an))) & 0x00FFFFFFFFFFFFFFull;
      return Value::from_bits((payload << 8) | 5);
    }
  }
  // A seam needs a trail surrogate at the right's start and a lead at the
  // left's end. The right's start is tested first when it can be read
  // without freezing (the usual short piece appended to a long left), so
  // that the left's tail is only read for the rare trail.
  const bool seam = string_starts_with_trail(heap, right) && wtf8_ends_with_lead(tail3(heap, left));
  if (!seam) {
    if (is_concat_or_shared(heap, left)) return heap_string_append(heap, left.handle(), right);
    if (is_concat_or_shared(heap, right)) return heap_string_prepend(heap, left, right.handle());
    if (string_byte_len(heap, left) + string_byte_len(heap, right) > 7) return string_concat_flat(heap, left, right);
  }
  Value parts[2] = {left, right};
  return string_build(heap, parts);
}

// At most this many bytes together, a concatenation passes the length and
// allocation checks without asking them (string_concat_check_length).
constexpr std::uint64_t kUncheckedConcatBytes = 4096;

Value string_add_hot(Heap& heap, Value l, Value r) {
  // A number turns into at most 25 bytes of text.
  if (!l.is_string()) {
    if (!l.is_number() || !r.is_string() || string_byte_len(heap, r) > kUncheckedConcatBytes - 25) return Value();
    l = number_to_string_value(heap, l);
  } else if (!r.is_string()) {
    if (!r.is_number() || string_byte_len(heap, l) > kUncheckedConcatBytes - 25) return Value();
    r = number_to_string_value(heap, r);
  } else if (l != kEmptyString && r != kEmptyString &&
             string_byte_len(heap, l) + string_byte_len(heap, r) > kUncheckedConcatBytes) {
    return Value();
  }
  return string_concat(heap, l, r);
}

}  // namespace kelvo
