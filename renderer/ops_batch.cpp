/*
 * Takes an operations message from its size check to the layout or deferral it leads to. The batch
 * is weighed, applied through apply_ops_batch, and then laid out at once or left pending,
 * depending on its size, recent input and the frame schedule. Batches that miss the compositor
 * path feed the churn table, which promotes nodes whose compositor properties keep changing. A
 * zero layer signature links the steps: whoever changes the promoted set clears it, and the
 * message handler rebuilds the layers.
 */
#include "renderer/ops_batch.h"

#include <algorithm>

#include "events/image_events.h"
#include "helper/host_side.h"
#include "renderer/input_services.h"
#include "renderer/renderer.h"
#include "shadow/node_ops.h"

namespace renderer {

bool is_compositor_property(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "opacity" || lower == "transform" || lower == "translate" || lower == "rotate" || lower == "scale";
}

// Three operations, one of them with a list of 10 commands, weigh 1 + 1 + 10 = 12. If another
// member holds a list of 500 items, the result is 500. An empty command list still weighs 1.
std::size_t ops_batch_weight(const JsonValue& ops) {
  std::size_t total = 0, longest = 0;
  for (const JsonValue& op : ops.as_array()) {
    std::size_t weight = 1;
    if (op.is_object()) {
      for (const auto& member : op.as_object())
        longest = std::max(longest, sandbox::json_list_size(member.value).value_or(0));
      const JsonValue* list = sandbox::json_object_get(op, helper::kCommandListMember);
      if (list) weight = std::max<std::size_t>(1, sandbox::json_list_size(*list).value_or(1));
    }
    total += weight;
  }
  return std::max(total, longest);
}

bool Renderer::frame_wanted() const {
  return remote::frame_want(frame_inputs(), flush_.animations_need_frame, now_ms()).wanted;
}

bool Renderer::throttled_without_input() const {
  const double now_s = now_ms() / 1000;
  return now_s < core_.next_allowed_frame_s && now_s - last_input_s_ > 0.25;
}

// On an early exit `finished` is set and the name frame is already closed; otherwise both are left
// as they were.
void Renderer::handle_ops_message(const JsonValue& message, std::vector<JsonValue>& list, NameSnapshot names,
                                  bool was_stopped,
                                  bool was_paint_limited, bool& finished) {
  auto leave = [&] {
    finished = true;
    close_name_frame(names);
    drop_newly_stopped(was_stopped, was_paint_limited);
  };
  // A batch the host side refused unread comes as its length alone.
  const std::size_t refused = std::exchange(fields_.refused_ops, 0);
  // The refused count was taken above even when the message is dropped here, so it cannot be
  // charged to a later batch.
  if (was_paint_limited || doc_.stopped) return leave();
  static const JsonValue kEmpty = JsonValue::array();
  const JsonValue* member = sandbox::json_object_get(message, "ops");
  const JsonValue& ops = member && member->is_array() ? *member : kEmpty;
  const std::size_t n = refused ? refused : ops_batch_weight(ops);
  if (n > kOpsLimit) {
    JsonValue r = JsonValue::object();
    sandbox::json_set_text(r, "type", "violation");
    sandbox::json_set_text(r, "detail", helper::ops_limit_detail(n));
    list.push_back(std::move(r));
    return leave();
  }
  const double now_s = now_ms() / 1000;
  // From 1000 up a batch is always deferred. A smaller one waits only when a frame is wanted or
  // throttled and the last input is over 0.25 s old, so 400 operations 0.1 s after a click are
  // laid out at once.
  const bool defer = n > kSmallBatch || ((frame_wanted() || throttled_without_input()) && now_s - last_input_s_ > 0.25);
  if (!apply_ops_batch(ops, list, now_s)) {
    if (defer && doc_.markup_dirty) {
      // A small batch that changed no markup itself still settles an update that is pending.
      doc_.render_pending = true;
    } else if (doc_.markup_dirty || (n <= kSmallBatch && doc_.render_pending)) {
      measured_update(true);
      emit_size_events_into(list);
    }
  }
  // With a render pending the rebuild waits, since the layers would be built from an outdated
  // layout.
  if (core_.layer_signature == 0 && core_.layers_enabled && !doc_.render_pending) run_build_layers(now_s);
}

void Renderer::track_style_churn(const std::vector<JsonValue>& ops, double now_s) {
  const std::uint64_t seq = ++core_.batch_sequence;
  std::vector<std::int64_t> ids;
  for (const JsonValue& op : ops) {
    const JsonValue* kind = sandbox::json_object_get(op, "op");
    if (!kind || !kind->is_string() || kind->as_string() != "style") continue;
    const JsonValue* name = sandbox::json_object_get(op, "name");
    if (!name || !name->is_string() || !is_compositor_property(name->as_string())) continue;
    ids.push_back(shadow::node_id_from_json(sandbox::json_object_get(op, "id")));
  }
  bool changed = false;
  // More than 256 such changes in one batch, repeats included, demote their nodes instead of
  // promoting them.
  if (ids.size() > 256) {
    for (std::int64_t id : ids) changed |= core_.promoted_nodes.erase(id) > 0;
  } else {
    for (std::int64_t id : ids) {
      ChurnEntry& e = core_.churn[id];
      // Several changes to one node in the same batch count once.
      if (e.sequence == seq) continue;
      // Batches 10, 12 and 16 give gaps of 2 and 4, so the streak reaches 3 and the node is
      // promoted. Batch 17 instead of 16 is a gap of 5 and restarts at 1, unless it came within
      // 0.12 s.
      if (seq - e.sequence < 5 || now_s - e.time_s <= 0.12) {
        ++e.streak;
        e.sequence = seq;
        e.time_s = now_s;
        if (e.streak >= 3 && core_.promoted_nodes.size() <= 255) changed |= core_.promoted_nodes.insert(id).second;
      } else {
        e = {seq, now_s, 1};
      }
    }
  }
  // Entries this old fail both streak tests above, so dropping them loses no running streak.
  if (core_.churn.size() > 4096) {
    std::erase_if(core_.churn, [&](const auto& kv) {
      return seq - kv.second.sequence >= 8 && now_s - kv.second.time_s >= 1.0;
    });
  }
  if (changed) core_.layer_signature = 0;
}

}  // namespace renderer
