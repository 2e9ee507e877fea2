// The style oracle's lines: one per element, keyed by its path from the
// root, with the computed values spelled as getComputedStyle spells them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folia/document/document.h"
#include "folia/testing/oracle_container.h"

namespace folia::testing {

// Reads "<!-- viewport: WxH -->" from the page's first line; leaves the
// values alone without one.
void page_viewport(std::string_view html, float& width, float& height);

// Sets the container up for a page file: its folder for images, and the
// viewport given or else the page's own.
void open_page(OracleContainer& container, const std::string& path, std::string_view html,
               const std::optional<std::pair<float, float>>& viewport);

// A number with up to 4 decimals, trailing zeros cut, "-0" as "0".
std::string number_text(float v);

// A pixel length: up to 4 decimals, trailing zeros cut, then "px".
std::string css_px_text(float px);

// The key of every element that gets a line.
std::map<ElementId, std::string> element_keys(const Document& doc, const StringIdTable& names);

// "# viewport WxH", then a line per element in document order.
std::string style_lines(const Document& doc, const StringIdTable& names, float width, float height);

}  // namespace folia::testing

namespace folia::testing {

// The named record fields of every element, "field=value" in the order
// asked; false with `unknown` set for a name the record does not have.
bool style_field_lines(const Document& doc, const StringIdTable& names, const std::vector<std::string>& fields,
                       std::string& out, std::string& unknown);

// A colour as the computed dumps print it: "#RRGGBBAA", or "currentcolor".
std::string hex_color(const WebColor& c);

// Every field of a computed record as "field: value" lines, in the record's
// field order, with the texts of style_field_lines.
std::string computed_style_dump(const ComputedStyle& style, const StringIdTable& names);

}  // namespace folia::testing
