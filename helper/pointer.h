// The glue's pointer bookkeeping around the widget document's pointer and
// hover handlers: press records, the click report, held context-menu events
// and the cursor the client is told to show.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "helper/glue.h"
#include "wire/decoders.h"

namespace helper {

inline constexpr double kClickSlop = 10;

// Before the handler of a pointer event; answers the click candidate (0: none).
std::uint64_t pointer_pre_pass(GlueState& glue, const wire::PointerEvent& event);
// After the pointer or hover handler: the flush with the pointer state.
void send_pointer_state(GlueState& glue, const std::vector<JsonValue>& events);
// The completion steps for a pointer event or a hover message (exactly one given).
void pointer_completion(GlueContext& context, GlueState& glue, const wire::PointerEvent* pointer,
                        const wire::Hover* hover, std::vector<JsonValue>& events);
void send_click_report(GlueContext& context, std::uint64_t candidate, const std::vector<JsonValue>& events);
void evaluate_hover(GlueContext& context, GlueState& glue, std::vector<JsonValue>& events);
void rehover_if_changed(GlueContext& context, GlueState& glue);
// Takes the context-menu events of the pointer type out of the list, in order.
std::vector<JsonValue> take_context_menu_events(std::vector<JsonValue>& events, std::string_view pointer_type);
// Drops both press records with their held events.
void clear_press_records(GlueState& glue);

}  // namespace helper
