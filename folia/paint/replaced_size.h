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

}  // namespace folia
