// Readable text forms of parsed style data, for the development tools and
// golden tests.
#pragma once

#include <string>

#include "folia/css/stylesheet.h"

namespace folia {

std::string css_dump_length(const CssLength& length);
std::string css_dump_color(const WebColor& color);
std::string css_dump_value(const PropertyValue& value);
// One line per property, in id order: "name: value".
std::string css_dump_style(const Style& style, StringIdTable& names);
std::string css_dump_media_query_list(const MediaQueryList& list, StringIdTable& names);
std::string css_dump_selector(const CssSelector& selector, StringIdTable& names);
// Every entry: selector chain, specificity, order, origin, layer flag, media
// lists and declarations.
std::string css_dump_sheet(const StyleSheet& sheet, StringIdTable& names);

}  // namespace folia
