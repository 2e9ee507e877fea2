/*
 * Settles each noted image as loaded, waiting or failed by asking the image store about its
 * source. Ids whose node is gone, is not an img or has no source are passed over without an event.
 */
#include "events/image_events.h"

#include <algorithm>

#include "events/event_queue.h"
#include "events/event_records.h"
#include "events/pointer_input.h"

namespace events {

void process_pending_images(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                            std::vector<JsonValue>& out) {
  // Takes the list and leaves it empty, so ids noted while the loop runs wait for the next call.
  const std::vector<std::int64_t> pending = std::exchange(doc.pending_images, {});
  for (std::int64_t id : pending) {
    const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, id);
    if (!slot) continue;
    std::string source;
    {
      const shadow::ShadowNode& node = shadow::shadow_node_at(doc, *slot);
      if (node.tag != "img") continue;
      // There is no early exit, so the last src would win if several were listed.
      for (const auto& [name, value] : node.attributes)
        if (name == "src") source = value;
    }
    // Cuts at the first NUL; without one, find returns npos and the whole string stays.
    source = source.substr(0, source.find('\0'));
    if (source.empty()) continue;
    const shadow::ImageSourceState state = services.image_state(source);
    move_container_diagnostics(doc, services);
    // One positive dimension is enough to count as loaded.
    if (state.known && (state.width > 0 || state.height > 0)) {
      queue_image_load_event(input.events, doc.frozen, id, out, state.width, state.height);
    } else if (state.known) {
      // Each element waits once under its image key.
      std::vector<std::int64_t>& waiting = input.events.waiting[static_cast<std::int32_t>(state.key)];
      if (std::find(waiting.begin(), waiting.end(), id) == waiting.end()) waiting.push_back(id);
    } else {
      JsonValue r = JsonValue::object();
      sandbox::json_set_text(r, "type", "error");
      sandbox::json_set_number(r, "targetId", static_cast<double>(id));
      queue_event_record(input.events, doc.frozen, std::move(r), out, true);
    }
  }
}

}  // namespace events
