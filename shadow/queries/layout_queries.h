// The answers to a widget's layout queries, and the small text and number
// routines the renderer's other query paths share with them.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "folia/render_item/render_item.h"
#include "shadow/queries/query_services.h"
#include "shadow/queries/query_state.h"
#include "shadow/shadow_tree.h"
#include "widget-sandbox/json/json.h"

namespace shadow::queries {

// Total: every failure is an ordinary {"error":...} answer. "imageData"
// leaves its Base64 text in the state's pending image text.
sandbox::JsonValue answer_layout_query(QueryState& state, const ShadowDocument& doc, QueryServices& services,
                                       const sandbox::JsonValue& query);

// {"x","y","width","height","top","left","right","bottom"}; right and bottom
// are summed in 32-bit floats.
sandbox::JsonValue rect_to_json(float x, float y, float width, float height);
inline sandbox::JsonValue rect_to_json(const folia::RenderRect& r) { return rect_to_json(r.x, r.y, r.width, r.height); }
// Whether the needle occurs in the text (bytes).
bool text_contains(std::string_view text, std::string_view needle);
// The number after the first "min-width" of a lower-cased media text, past
// any ':' and ' ' bytes and up to a zero byte; NaN when absent or unreadable.
double media_min_width(std::string_view text);

}  // namespace shadow::queries
