// Whether a box-shadow value text holds a blurred shadow, read from the text
// alone: the blur is a shadow's third length, and it counts when it is a
// number above 0 in any unit or a length function (not evaluated).
#pragma once

#include <string_view>

namespace paint {

// A comma-separated list of shadows; "none" and an empty text have no blur.
bool shadow_list_has_blur(std::string_view text);
// One shadow of such a list.
bool shadow_has_blur(std::string_view text);

}  // namespace paint
