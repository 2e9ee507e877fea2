// The widget_css_tool's stand-in for the layout side's snapshot builder: a
// style snapshot read from JSON whose keys are the snapshot's field names.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "computed_style/style_snapshot.h"
#include "widget-sandbox/json/json.h"

namespace css_tool {

// Lengths are texts ("10px", "1.5em", "50%", "3", "kw", "kw:N", "calc:V"),
// colours "#rrggbbaa", keywords their indices; a key left out keeps the
// default. The "overrides" member, a list of [name, value] pairs, goes to
// `overrides`.
computed_style::StyleSnapshot snapshot_from_json(const sandbox::JsonValue& json,
                                                 std::vector<std::pair<std::string, std::string>>* overrides);

}  // namespace css_tool
