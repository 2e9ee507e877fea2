// The "anims" query: the transitions and CSS animations of an element or
// its subtree, with their timing in milliseconds.
#include <cmath>
#include <string>

#include "shadow/queries/query_kinds.h"
#include "shadow/tree_walks.h"

namespace shadow::queries {

using sandbox::JsonValue;

namespace {

// Stands in where nothing is animated. The callbacks are never called, and keyframes_empty
// answering true makes the listing skip its animation pass.
class NoAnimations final : public AnimationReader {
 public:
  void transitions(std::int64_t, const std::function<void(std::string_view, const TransitionTiming&)>&) const override {}
  void animations(std::int64_t, const std::function<void(const AnimationTiming&)>&) const override {}
  bool keyframes_empty() const override { return true; }
  bool has_keyframes(std::string_view) const override { return false; }
  std::optional<AnimationControl> control(std::int64_t, std::string_view) const override { return std::nullopt; }
  std::vector<std::pair<std::string, std::string>> current_values(std::int64_t, double) const override { return {}; }
  std::optional<std::string> value_text(std::int64_t, std::string_view) const override { return std::nullopt; }
};

// The common head of both record kinds.
JsonValue record_head(std::string_view kind, std::int64_t id, std::string_view name, std::int32_t index,
                      double start_time, double current, const std::optional<AnimationControl>& control,
                      bool paused_flag, double duration, double delay) {
  // Times come in as seconds and leave as milliseconds, so a duration of 0.25 is written as 250.
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "kind", kind);
  sandbox::json_set_number(r, "id", static_cast<double>(id));
  sandbox::json_set_text(r, "name", name);
  sandbox::json_set_number(r, "index", index);
  sandbox::json_set_number(r, "origin", start_time * 1000);
  sandbox::json_set_number(r, "currentTime", current * 1000);
  sandbox::json_set_number(r, "playbackRate", control ? control->playback_rate : 1);
  // Once a control exists, its hold time alone decides whether the record is paused, and
  // paused_flag is ignored.
  sandbox::json_set_bool(r, "paused", control ? control->hold_time.has_value() : paused_flag);
  sandbox::json_set_number(r, "duration", duration * 1000);
  sandbox::json_set_number(r, "delay", delay * 1000);
  return r;
}

double controlled_time(const AnimationControl& c, double now) {
  // A held time wins over the clock. Otherwise the elapsed time is scaled by the rate: start 2,
  // now 5 and rate 2 give 6. Without a start time the difference is now minus now, so the result
  // is 0.
  if (c.hold_time) return *c.hold_time;
  return c.playback_rate * (now - c.start_time.value_or(now));
}

}  // namespace

const AnimationReader& no_animations() {
  // One stateless instance, built on the first call, serves all callers.
  static const NoAnimations reader;
  return reader;
}

// Collects the ids, then lets the reader call back for each transition and animation, and pushes
// one record per entry that is kept. Without an element the answer still has a list, which is
// empty.
JsonValue answer_animation_listing(const ShadowDocument& doc, QueryServices& services, const JsonValue& query,
                                   const std::optional<QueryElement>& element) {
  JsonValue list = JsonValue::array();
  if (element) {
    const JsonValue& subtree = sandbox::json_object_get_or_null(query, "subtree");
    std::vector<std::int64_t> ids;
    // The subtree is taken only for a boolean true; a missing member or a number such as 1 counts
    // as false.
    collect_subtree_ids(doc, element->slot, subtree.is_bool() && subtree.as_bool(), ids);
    const AnimationReader& reader = services.animations();
    // Read once, so that all records of one answer describe the same instant. The clock gives
    // milliseconds, while the timings are in seconds.
    const double now = services.now_ms() / 1000;
    const bool with_animations = !reader.keyframes_empty();
    std::string key;
    for (std::int64_t id : ids) {
      reader.transitions(id, [&](std::string_view property, const TransitionTiming& t) {
        // The prefix keeps a transition and an animation of the same name apart when the control
        // is looked up. The string is reused to spare allocations.
        key.assign("transition:").append(property);
        const std::optional<AnimationControl> c = reader.control(id, key);
        // This leaves the callback for one transition; the listing itself goes on.
        if (c && c->cancelled) return;
        const double current = c ? controlled_time(*c, now) : now - t.start_time;
        JsonValue r = record_head("transition", id, property, 0, t.start_time, current, c, false, t.duration, t.delay);
        sandbox::json_set_number(r, "iterations", 1);
        sandbox::json_set_text(r, "direction", "normal");
        sandbox::json_set_text(r, "fill", "backwards");
        sandbox::json_set_text(r, "easing", t.easing);
        sandbox::json_array_push(list, std::move(r));
      });
      if (!with_animations) continue;
      std::int32_t index = -1;
      reader.animations(id, [&](const AnimationTiming& a) {
        // Counted before the filters below, so an index is the position among the element's
        // animations, not among the records. If the second of three has no keyframes, the records
        // carry 0 and 2.
        ++index;
        if (!reader.has_keyframes(a.name)) return;
        key.assign("animation:").append(a.name);
        const std::optional<AnimationControl> c = reader.control(id, key);
        if (c && c->cancelled) return;
        // Without a control, a pause freezes the time: paused at 3, start 1 and shift 0.5 give
        // 1.5. The origin in the record is the start time without the shift.
        const double current =
            c ? controlled_time(*c, now) : a.paused_at.value_or(now) - (a.start_time + a.start_shift);
        JsonValue r =
            record_head("animation", id, a.name, index, a.start_time, current, c, a.paused, a.duration, a.delay);
        sandbox::json_set_text(r, "direction", a.direction);
        sandbox::json_set_text(r, "fill", a.fill);
        sandbox::json_set_text(r, "easing", a.easing);
        // JSON has no number for infinity, so an endless animation gets a default JsonValue
        // instead.
        sandbox::json_set_value(r, "iterations", std::isfinite(a.iterations) ? JsonValue(a.iterations) : JsonValue());
        sandbox::json_array_push(list, std::move(r));
      });
    }
  }
  JsonValue r = JsonValue::object();
  sandbox::json_set_value(r, "list", std::move(list));
  return r;
}

}  // namespace shadow::queries
