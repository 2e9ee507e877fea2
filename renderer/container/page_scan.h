// What the page text tells about the layout before it is laid out.
#pragma once

#include <string_view>

namespace renderer::container {

// True when an "@media" rule's text up to its "{" names "height", "aspect"
// or "orientation": such a page lays out again when its height changes.
bool page_has_height_media_rule(std::string_view page);

}  // namespace renderer::container
