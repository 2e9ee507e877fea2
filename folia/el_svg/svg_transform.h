// The SVG transform attribute read as one affine matrix.
#pragma once

#include <optional>
#include <string_view>

#include "folia/el_svg/svg_walk_state.h"

namespace folia {

// The product of the attribute's functions in text order (the last applies
// first); the identity without a text. A text that stops being well formed
// ends the parse, and so does a function of unknown name or whose arguments
// are not plain numbers of the count it takes; the functions before that
// point count.
SvgMatrix svg_parse_transform_attribute(std::optional<std::string_view> text);

}  // namespace folia
