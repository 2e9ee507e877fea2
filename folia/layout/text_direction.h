// The first strongly directional character of a text.
#pragma once

#include <cstdint>
#include <string_view>

namespace folia {

// -1 when the first strong character is left-to-right, 1 when it is
// right-to-left, 0 when the text has none.
std::int32_t text_direction(std::string_view text);
// The same of the text up to its first NUL, as text_direction(cut_at_nul(text))
// gives it, without a search for the NUL first.
std::int32_t text_direction_before_nul(std::string_view text);

}  // namespace folia
