// Name checks for the tags, attributes and properties of node operations.
#pragma once

#include <string_view>

namespace css {

// 1 to 64 bytes: an ASCII letter, then letters, digits and '-'.
bool css_is_valid_tag_name(std::string_view text);
// 1 to 64 bytes: a letter, '_' or ':', then letters, digits, '.', '-', '_', ':'.
bool css_is_valid_name(std::string_view text);
// After a leading "--" (custom) or '-', 1 to 128 letters, digits, '_' or '-'.
bool css_is_valid_property_name(std::string_view text);

}  // namespace css
