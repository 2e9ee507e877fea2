// The query kinds answered outside the layout: text measurement, pixel
// read-back, canvas calls and the animation listing. Internal to the queries.
#pragma once

#include <cstdint>
#include <optional>

#include "shadow/queries/query_services.h"
#include "shadow/queries/query_state.h"
#include "shadow/shadow_tree.h"
#include "widget-sandbox/json/json.h"

namespace shadow::queries {

// The resolved element of a query: its id and shadow slot.
struct QueryElement {
  std::int64_t id = 0;
  Slot slot = 0;
};

sandbox::JsonValue answer_measure_text(QueryState& state, QueryServices& services, const sandbox::JsonValue& query);
sandbox::JsonValue answer_image_data(QueryState& state, const ShadowDocument& doc, QueryServices& services,
                                     const sandbox::JsonValue& query, const std::optional<QueryElement>& element);
sandbox::JsonValue answer_canvas_call(const ShadowDocument& doc, const sandbox::JsonValue& query,
                                      const std::optional<QueryElement>& element);
sandbox::JsonValue answer_animation_listing(const ShadowDocument& doc, QueryServices& services,
                                            const sandbox::JsonValue& query,
                                            const std::optional<QueryElement>& element);

// A query id or target id: truncated toward zero strictly inside
// (-2147483649, 2147483648), else (and for a non-number or NaN) 0.
std::int64_t query_id_number(const sandbox::JsonValue* value);
// The text under a string key; empty for any other type.
std::string_view query_text(const sandbox::JsonValue& query, std::string_view key);

}  // namespace shadow::queries
