// The global number functions isNaN, isFinite, parseFloat and parseInt
// (their behaviours are declared with the behaviour list); the text parsers
// below are their conversion cores, without argument conversions.
#pragma once

#include <cstdint>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Heap;

// parseFloat of WTF-8 text: leading string white space skipped, then the
// longest decimal prefix (or an Infinity); NaN when there is none.
Value parse_float_text(Heap& heap, std::string_view text);
// parseInt of WTF-8 text with an already converted radix (0 picks 10 or 16).
Value parse_int_text(Heap& heap, std::string_view text, std::int32_t radix);

}  // namespace kelvo
