// Source spans of the check: a base offset plus offsets into the checked text.
#pragma once

#include <cstdint>

#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu::regexp {

inline Span regexp_make_span(std::uint32_t base, std::uint32_t start, std::uint32_t end) {
  return Span{base + start, base + end};
}

}  // namespace kelvo::azu::regexp
