/*
 * Samples the running animations of a store into property values per node, and turns the store's
 * finished animation events into queued records. Sampling makes three passes, CSS animations,
 * transitions and script animations, and a later pass overrides an earlier one for the same
 * property. Values that the node's layer plays itself are named to the samplers by a predicate.
 */
#include "renderer/animated_styles.h"

#include <mutex>

#include "animations/node_sample.h"
#include "animations/store.h"
#include "cstd/keyed_hash.h"

namespace renderer {

// The store's cache lock is held for the whole call, as the samplers named _locked run under it.
// The order of the passes sets which value wins, so it must not change.
animations::AnimatedValues compute_animated_styles(animations::AnimationStore& store, const LayerMap& layers,
                                                   double seconds) {
  animations::AnimatedValues result;
  std::lock_guard<std::mutex> hold(store.caches->lock);
  // What the node's layer plays stays out of the document.
  const auto played_by = [&](std::int64_t node) -> animations::PlayedProperty {
    // The sign is tested before the cast, since a negative id would become a huge unsigned one.
    const Layer* l = node > 0 ? find_layer(layers, static_cast<std::uint64_t>(node)) : nullptr;
    if (!l) return {};
    if (l->background_position) {
      return [](std::string_view p) { return p == "background-position" || p == "background-position-x"; };
    }
    return [](std::string_view p) {
      return p == "scale" || p == "rotate" || p == "opacity" || p == "translate" || p == "transform";
    };
  };
  // Each value replaces the property's earlier one and goes last; each
  // property is found at once.
  const auto merge = [&](std::int64_t node, std::vector<animations::AnimatedValue>& values) {
    if (values.empty()) return;
    std::vector<animations::AnimatedValue>& list = result[static_cast<std::uint64_t>(node)];
    cstd::KeyedMap<std::string, std::size_t> at;
    for (std::size_t i = 0; i < list.size(); ++i) at.insert_or_assign(list[i].property, i);
    std::vector<bool> replaced(list.size(), false);
    for (animations::AnimatedValue& v : values) {
      // With opacity, color in the list and a new opacity, the old index 0 is marked, the map
      // moves to index 2 and the result is color, opacity. A property repeated within values is
      // handled the same way. The key is copied here, before v is moved from.
      const auto [it, added] = at.try_emplace(v.property, list.size());
      if (!added) {
        replaced[it->second] = true;
        it->second = list.size();
      }
      list.push_back(std::move(v));
      replaced.push_back(false);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (replaced[i]) continue;
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
    list.resize(kept);
    values.clear();
  };
  std::vector<animations::AnimatedValue> values;
  for (auto& [node, list] : store.animations) {
    animations::sample_css_animations_locked(store, node, seconds, values, true, played_by(node));
    merge(node, values);
  }
  // The ids are copied out first, so no iterator into transitions is held while the sampler works
  // on the store.
  std::vector<std::int64_t> nodes;
  for (const auto& [node, by_property] : store.transitions) nodes.push_back(node);
  for (const std::int64_t node : nodes) {
    animations::sample_transitions_locked(store, node, seconds, values, true, played_by(node));
    merge(node, values);
  }
  // A set, so a node targeted by several script animations is sampled once.
  std::set<std::int64_t> targets;
  for (const auto& [id, a] : store.script_animations) targets.insert(a.target);
  for (const std::int64_t node : targets) {
    auto it = result.find(static_cast<std::uint64_t>(node));
    std::vector<animations::AnimatedValue> so_far = it == result.end() ? std::vector<animations::AnimatedValue>{}
                                                                       : it->second;
    // The sampler is given the values so far and adds its own behind them; only the part from this
    // index on is merged.
    const std::size_t before = so_far.size();
    animations::sample_script_animations_locked(store, node, seconds, so_far, played_by(node));
    values.assign(std::make_move_iterator(so_far.begin() + static_cast<std::ptrdiff_t>(before)),
                  std::make_move_iterator(so_far.end()));
    merge(node, values);
  }
  std::erase_if(result, [](const auto& kv) { return kv.second.empty(); });
  return result;
}

// The events are taken out of the store before stopped is tested, so a stopped renderer loses them
// instead of sending them later. Iteration events are queued only when listened for, the other
// three kinds regardless.
void emit_animation_events(animations::AnimationStore& store, const std::set<std::string>& listened, bool stopped,
                           std::vector<sandbox::JsonValue>& queued) {
  std::vector<animations::AnimationEvent> events = std::exchange(store.events, {});
  if (stopped) return;
  static const char* const kTypes[] = {"animationstart", "animationiteration", "animationend", "transitionend"};
  for (const animations::AnimationEvent& e : events) {
    // Kinds index kTypes, so anything past its four entries is skipped.
    if (e.kind > 3) continue;
    const std::string type = kTypes[e.kind];
    if (type == "animationiteration" && !listened.contains(type)) continue;
    sandbox::JsonValue ev = sandbox::JsonValue::object();
    sandbox::json_set_text(ev, "type", type);
    sandbox::json_set_number(ev, "targetId", static_cast<double>(e.node));
    sandbox::json_set_text(ev, type == "transitionend" ? "propertyName" : "animationName", e.name);
    sandbox::json_set_number(ev, "elapsedTime", e.elapsed);
    sandbox::JsonValue record = sandbox::JsonValue::object();
    sandbox::json_set_text(record, "type", "event");
    sandbox::json_set_value(record, "ev", std::move(ev));
    sandbox::json_set_bool(record, "trusted", true);
    queued.push_back(std::move(record));
  }
}

}  // namespace renderer
