#include "events/details_toggle.h"

#include <algorithm>

#include "events/event_queue.h"
#include "events/event_records.h"
#include "events/pointer_input.h"

namespace events {

void click_default_action(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                          std::int64_t target, std::vector<JsonValue>& out) {
  std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, target);
  while (slot) {
    const shadow::ShadowNode& node = shadow::shadow_node_at(doc, *slot);
    if (input.events.prevented_keys.contains(std::to_string(node.id) + ":click")) return;
    if (node.tag != "summary") {
      slot = node.parent;
      continue;
    }
    if (!node.parent) return;
    const shadow::Slot details_slot = *node.parent;
    shadow::ShadowNode& details = shadow::shadow_node_at_mut(doc, details_slot);
    if (details.tag != "details") return;
    // The first element child that is a summary.
    const auto first = std::find_if(details.children.begin(), details.children.end(), [&](shadow::Slot c) {
      const shadow::ShadowNode& child = shadow::shadow_node_at(doc, c);
      return child.kind == shadow::NodeKind::kElement && child.tag == "summary";
    });
    if (first == details.children.end() || *first != *slot) return;
    const auto open = std::find_if(details.attributes.begin(), details.attributes.end(),
                                   [](const auto& a) { return a.first == "open"; });
    const bool now_open = open == details.attributes.end();
    if (now_open) {
      details.attributes.emplace_back("open", "");
    } else {
      details.attributes.erase(open);
    }
    if (shadow::shadow_node_is_attached(doc, details_slot)) doc.patchable = false;
    doc.render_pending = true;
    PointerEventInput in;
    in.is_primary = true;
    JsonValue r = build_pointer_event_record(doc, "toggle", details.id, in, node_event_origin(services, details.id));
    sandbox::json_set_bool(r, "open", now_open);
    queue_event_record(input.events, doc.frozen, std::move(r), out, true);
    return;
  }
}

}  // namespace events
