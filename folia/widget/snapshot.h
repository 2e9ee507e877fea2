// The two style questions of hit testing and layering that need no full
// snapshot: the effective pointer-events text of an element and the packed
// paint traits of the layer and paint-limit passes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// The text without CSS white space (space, tab, LF, FF, CR) at either end.
std::string_view css_trim(std::string_view text);

// The nearest declared pointer-events text up the ancestors, trimmed;
// "unset", "inherit" and empty texts move on, "initial" answers "auto", and
// "auto" when no node declares one.
std::string element_pointer_events(const Document& doc, StringIdTable& names, ElementId element);

// Bits 0-31 the opacity's float bits; 32 a backdrop filter; 40 a filter; 48 a
// box shadow with a blur above 0; 56 a disabled (or, without the attribute,
// active) button.
std::uint64_t element_layer_flags(const Document& doc, ElementId element);

// The number of a length: 0 for a keyword, calc() evaluated over a base of 0
// without a font context (0 when missing or not finite), else the value.
float length_number(const CssLength& length);

}  // namespace folia
