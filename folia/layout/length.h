// Lengths for layout: a computed length against a containing size.
#pragma once

#include <cstdint>

#include "folia/css/length.h"
#include "folia/element/element.h"

namespace folia {

class DocumentContainer;

enum class SizeKind : std::uint8_t { kAbsolute = 0, kPercent = 1, kAuto = 2, kNone = 3 };
struct SizeValue {
  float value = 0;
  SizeKind kind = SizeKind::kAuto;
  friend bool operator==(const SizeValue&, const SizeValue&) = default;
};

// The units context of layout: the container, the document's viewport and
// the root element's font size (0 without a root).
UnitsContext layout_units_context(const Document& doc, const DocumentContainer& container);

// Fills `out` from a computed length of `element` against `base`: keywords
// leave it unchanged; percentages and calc trees give percent sizes; other
// units absolute pixels in the element's font.
void size_value_from_length(const Document& doc, const DocumentContainer& container, ElementId element,
                            const CssLength& length, float base, SizeValue& out);

}  // namespace folia
