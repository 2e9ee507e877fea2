// The style oracle's lines: one per element, keyed by its path from the
// root, with the computed values spelled as getComputedStyle spells them.
#pragma once

#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia::testing {

// Reads "<!-- viewport: WxH -->" from the page's first line; leaves the
// values alone without one.
void page_viewport(std::string_view html, float& width, float& height);

// A pixel length: up to 4 decimals, trailing zeros cut, then "px".
std::string css_px_text(float px);

// "# viewport WxH", then a line per element in document order.
std::string style_lines(const Document& doc, const StringIdTable& names, float width, float height);

}  // namespace folia::testing
