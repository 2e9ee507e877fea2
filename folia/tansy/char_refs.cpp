/*
 * Decodes the character reference at the reader's ampersand into one or two code points.
 * char_ref_consume marks the ampersand, then either reads digits or asks named_reference_longest
 * for the longest listed name that starts the remaining input. When nothing usable is found it
 * rewinds to the mark, leaving the ampersand to be read as text. Errors are placed at that same
 * mark, so it has to be set before any is recorded.
 */
#include "folia/tansy/char_refs.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace folia::tansy {
namespace {

const NamedReference kNamed[] = {
#include "folia/tansy/named_refs_table.inc"
};

// An entry that maps a number to itself, such as 0x81, leaves the character as it is but still
// makes the reference an error.
struct Replacement {
  std::uint32_t number;
  std::uint32_t code_point;
};
// Numbers that a numeric reference may not stand for as they are.
constexpr Replacement kReplacements[] = {
    {0x00, 0xFFFD}, {0x0D, 0x000D}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192},
    {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030},
    {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F},
    {0x90, 0x0090}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
    {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
    {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9E, 0x017E}, {0x9F, 0x0178},
};
static_assert(sizeof(kReplacements) / sizeof(kReplacements[0]) == 34);

bool is_alnum(std::int32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Answers -1 for anything that is not a digit of the base, negative input included; that value
// ends the digit loop.
int hex_value(std::int32_t c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Without an error list nothing is recorded, so callers clear the result's ok themselves.
void ref_error(InputReader& r, std::uint32_t kind, decltype(HtmlParseError::detail) detail) {
  if (!r.errors) return;
  HtmlParseError e;
  e.source_offset = r.mark;
  e.detail = std::move(detail);
  e.kind = kind;
  e.position = r.mark_position;
  parse_error_append(*r.errors, std::move(e));
}

}  // namespace

const NamedReference* named_references(std::size_t& count) {
  count = sizeof(kNamed) / sizeof(kNamed[0]);
  return kNamed;
}

// Keeps the last complete match while narrowing towards longer names. With "not" and "notin;"
// listed, the input "notit" sets best to 3, goes on through "noti", empties the range at the final
// "t" and answers 3.
std::size_t named_reference_longest(const char* bytes, std::size_t length, const NamedReference** found) {
  // Narrow the sorted range one byte at a time; the name equal to the prefix
  // read so far (if listed) sorts first in the range.
  // The names of each first byte, found once: the first narrowing step.
  static const std::array<std::uint16_t, 257> kFirst = [] {
    std::array<std::uint16_t, 257> first{};
    std::size_t i = 0;
    for (unsigned b = 0; b < 256; ++b) {
      first[b] = static_cast<std::uint16_t>(i);
      while (i < std::size(kNamed) && static_cast<unsigned char>(kNamed[i].name[0]) == b) ++i;
    }
    // The extra entry closes the range of byte 255, so looking up b0 + 1 stays in bounds.
    first[256] = static_cast<std::uint16_t>(i);
    return first;
  }();
  std::size_t best = 0;
  *found = nullptr;
  if (length == 0) return 0;
  unsigned char b0 = static_cast<unsigned char>(bytes[0]);
  const NamedReference* lo = std::begin(kNamed) + kFirst[b0];
  const NamedReference* hi = std::begin(kNamed) + kFirst[b0 + 1];
  if (lo < hi && lo->name.size() == 1) {
    best = 1;
    *found = lo;
  }
  for (std::size_t k = 1; k < length && lo < hi; ++k) {
    unsigned char c = static_cast<unsigned char>(bytes[k]);
    // A name that ends before position k counts as -1, below every byte, matching its place ahead
    // of longer names and dropping it from the range.
    auto byte_at = [k](const NamedReference& n) { return n.name.size() > k ? static_cast<int>(static_cast<unsigned char>(n.name[k])) : -1; };
    if (hi - lo <= 8) {
      // A short range (most steps after the first few) is walked instead.
      while (lo < hi && byte_at(*lo) < c) ++lo;
      const NamedReference* past = lo;
      while (past < hi && byte_at(*past) == c) ++past;
      hi = past;
    } else {
      // All names left in the range share their first k bytes, so they are ordered by byte k and
      // can be searched on it alone.
      lo = std::lower_bound(lo, hi, static_cast<int>(c), [&](const NamedReference& n, int v) { return byte_at(n) < v; });
      hi = std::upper_bound(lo, hi, static_cast<int>(c), [&](int v, const NamedReference& n) { return v < byte_at(n); });
    }
    if (lo < hi && lo->name.size() == k + 1) {
      best = k + 1;
      *found = lo;
    }
  }
  return best;
}

CharRefResult char_ref_consume(InputReader& r, std::int32_t additional, bool in_attribute) {
  CharRefResult res;
  input_set_mark(r);
  input_next(r);
  std::int32_t c = r.current;
  // Before any of these the ampersand stands for itself: the result stays empty, with ok true and
  // no error.
  if (c == additional || c == 9 || c == 10 || c == 12 || c == ' ' || c == '<' || c == '&' || c < 0) {
    input_rewind(r);
    return res;
  }
  if (c == '#') {
    input_next(r);
    bool hex = false;
    if (r.current == 'x' || r.current == 'X') {
      hex = true;
      input_next(r);
    }
    std::uint64_t number = 0;
    bool any = false;
    for (;;) {
      int d = hex_value(r.current, hex);
      if (d < 0) break;
      any = true;
      // Growth stops once the number passes 0x10FFFF, so it peaks at 0x10FFFF * 16 + 15 and cannot
      // overflow, while the remaining digits are still consumed.
      if (number <= 0x10FFFF) number = number * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
      input_next(r);
    }
    if (!any) {
      ref_error(r, 3, NoDetail{});
      input_rewind(r);
      res.ok = false;
      return res;
    }
    if (r.current == ';') {
      input_next(r);
    } else {
      // A missing semicolon is an error, yet the number is still used.
      ref_error(r, 4, CodePointDetail{number});
      res.ok = false;
    }
    std::uint32_t cp = static_cast<std::uint32_t>(std::min<std::uint64_t>(number, 0x110000));
    const Replacement* rep = nullptr;
    for (const auto& e : kReplacements)
      if (e.number == number) rep = &e;
    if (rep) {
      cp = rep->code_point;
      ref_error(r, 5, CodePointDetail{number});
      res.ok = false;
    } else if (number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) {
      cp = 0xFFFD;
      ref_error(r, 5, CodePointDetail{number});
      res.ok = false;
    } else if ((cp >= 1 && cp <= 8) || cp == 11 || (cp >= 14 && cp <= 31) || (cp >= 127 && cp <= 159) ||
               (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) {
      // Control codes and noncharacters are reported but kept. The mask looks at the low 16 bits,
      // so 0x1FFFE matches as 0xFFFE does.
      ref_error(r, 5, CodePointDetail{number});
      res.ok = false;
    }
    res.first = static_cast<std::int32_t>(cp);
    return res;
  }
  const std::size_t start = r.offset;
  const NamedReference* found = nullptr;
  std::size_t len = named_reference_longest(r.text + start, r.end - start, &found);
  if (len > 0) {
    bool semicolon = found->name.back() == ';';
    if (!semicolon) {
      std::size_t after = start + len;
      if (in_attribute && after < r.end) {
        std::int32_t next = static_cast<unsigned char>(r.text[after]);
        // Keeps query strings whole: in "?a=1&copy=2" the name "copy" matches without a semicolon,
        // but the "=" after it makes the ampersand plain text, with no error.
        if (next == '=' || is_alnum(next)) {
          input_rewind(r);
          return res;
        }
      }
      ref_error(r, 6, make_span(start, len));
      res.ok = false;
    }
    // Names are ASCII, one byte per character.
    for (std::size_t i = 0; i < len; ++i) input_next(r);
    res.first = found->first;
    res.second = found->second;
    return res;
  }
  while (is_alnum(r.current)) input_next(r);
  // An unlisted name is an error only when a semicolon ends it. The span includes that semicolon,
  // and the text is rewound either way.
  if (r.current == ';') {
    ref_error(r, 7, make_span(start, r.offset + 1 - start));
    res.ok = false;
  }
  input_rewind(r);
  return res;
}

}  // namespace folia::tansy
