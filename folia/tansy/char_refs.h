// Numeric and named character references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "folia/tansy/input.h"

namespace folia::tansy {

struct CharRefResult {
  std::int32_t first = -1;   // -1: no reference
  std::int32_t second = -1;  // -1: one code point
  bool ok = true;            // false when an error was recorded
};

// The reader stands on "&". On a reference it is left after it; otherwise it
// is rewound to the "&". `additional` is the extra character that ends a
// reference attempt (the quote of the attribute value, ">" or a space).
CharRefResult char_ref_consume(InputReader& r, std::int32_t additional, bool in_attribute);

struct NamedReference {
  std::string_view name;  // with its ";" where it has one
  std::int32_t first;
  std::int32_t second;
};
// The sorted table of named references.
const NamedReference* named_references(std::size_t& count);
// The longest listed name that prefixes the bytes; its length, 0 for none.
std::size_t named_reference_longest(const char* bytes, std::size_t length, const NamedReference** found);

}  // namespace folia::tansy
