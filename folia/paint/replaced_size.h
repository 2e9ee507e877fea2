// The intrinsic size of the content a replaced box shows.
#pragma once

#include <array>

#include "folia/document/document.h"

namespace folia {

// (width, height) of the element's content at the available width `w`:
// a text's measured width and its font height,
// an image's loaded size, an svg root's size from its width, height and
// viewBox attributes (300 x 150 without them), the
// available width for other block-level tag elements; 0 x 0 otherwise.
std::array<float, 2> replaced_intrinsic_size(Document& doc, DocumentContainer& container,
                                             ElementId element, float w);

// Whether the element's content has a natural aspect ratio: a picture of
// nonzero size, an svg root with a viewBox or both a width and a height
// (its default 300 x 150 is no ratio of its own).
bool replaced_has_natural_ratio(const Document& doc, ElementId element, const std::array<float, 2>& size);

}  // namespace folia
