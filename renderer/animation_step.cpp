// The animation work of a frame: the step's host over the renderer, the
// animated values applied to the laid-out document through style patches.
#include "renderer/animation_step.h"

#include <set>

#include "folia/widget/declared_values.h"
#include "renderer/animated_styles.h"

namespace renderer {

// Runs a frame's animation work between the animation store, the layers and the document.
// animation_frame samples the store, queues events, then hands the values to
// apply_animated_values, which compares them with core_.previous_values and lays out only on a
// difference. StepHost offers the same operations to the step as a host. The document's frozen,
// stopped and paint_limited flags gate both paths.
bool Renderer::StepHost::stopped() const { return r_.doc_.frozen || r_.doc_.stopped || r_.doc_.paint_limited; }
// Leaves paint_limited out: a document that is only paint-limited is stopped() but not fatal().
bool Renderer::StepHost::fatal() const { return r_.doc_.frozen || r_.doc_.stopped; }

bool Renderer::StepHost::node_live(std::int64_t node) const {
  return shadow::shadow_lookup_slot(r_.doc_, node).has_value();
}

animations::DeclaredValues Renderer::StepHost::collect_declared_values(std::span<const std::string> names,
                                                                       std::span<const std::string> triggers,
                                                                       std::span<const std::int64_t> nodes) {
  document::WidgetDocument& wd = *r_.wd_;
  const folia::DeclaredValues found = folia::collect_declared_values(
      wd.document ? &*wd.document : nullptr, *wd.names, wd.declared_cache,
      std::vector<std::string>(names.begin(), names.end()), std::vector<std::string>(triggers.begin(), triggers.end()),
      std::vector<std::int64_t>(nodes.begin(), nodes.end()));
  animations::DeclaredValues out;
  out.serial = found.serial;
  for (const auto& [node, values] : found.by_node) out.by_node[node] = animations::ValueMap(values.begin(), values.end());
  return out;
}

animations::AnimatedValues Renderer::StepHost::compute_animated_styles(double seconds) {
  return renderer::compute_animated_styles(r_.store_, r_.core_.layer_map, seconds);
}

void Renderer::StepHost::emit_animation_events(bool stopped) {
  renderer::emit_animation_events(r_.store_, r_.core_.listened_types, stopped, r_.core_.queued);
}

bool Renderer::animation_needs_frame(double now_s) const {
  if (doc_.frozen || doc_.paint_limited || doc_.stopped) return false;
  const std::set<std::uint64_t> layered(core_.layer_nodes.begin(), core_.layer_nodes.end());
  return animations::animations_need_frame(store_, layered, now_s);
}

bool Renderer::animation_frame_wanted(double now_s) const {
  // An owed frame counts even when no animation asks for one, but each of the three flags vetoes
  // it too.
  return animation_needs_frame(now_s) || (animation_frame_owed_ && !doc_.frozen && !doc_.paint_limited && !doc_.stopped);
}

void Renderer::animation_frame(double now_s) {
  // Animations past the paint limit stop the widget before the frame is sampled.
  run_paint_check();
  if (doc_.paint_limited) {
    // The events are still taken here, though sampling and layout are skipped. The stopped
    // argument ignores paint_limited, so a widget that is only paint-limited still gets its
    // records.
    renderer::emit_animation_events(store_, core_.listened_types, doc_.frozen || doc_.stopped, core_.queued);
    return;
  }
  // Layers come before sampling, because sampling reads layer_map to leave out what a node's layer
  // plays.
  run_build_layers(now_s);
  animations::AnimatedValues values = renderer::compute_animated_styles(store_, core_.layer_map, now_s);
  // Must follow the sampling, which queues this frame's events in the store.
  renderer::emit_animation_events(store_, core_.listened_types, doc_.frozen || doc_.stopped, core_.queued);
  apply_animated_values(std::move(values));
  run_paint_check();
}

// The style of each node whose values changed goes to the document as a
// patch of its style attribute; anything the patch cannot do rebuilds it.
void Renderer::apply_animated_values(animations::AnimatedValues values) {
  AnimatedValues next;
  for (auto& [node, list] : values) {
    auto& pairs = next[static_cast<std::int64_t>(node)];
    for (animations::AnimatedValue& v : list) pairs.emplace_back(std::move(v.property), std::move(v.value));
  }
  if (next == core_.previous_values) return;
  std::vector<std::int64_t> changed;
  for (const auto& [node, list] : next) {
    const auto before = core_.previous_values.find(node);
    // With previous {5: a, 7: b} and next {5: c, 8: d}, this loop lists 5 and 8, and the next one
    // adds 7.
    if (before == core_.previous_values.end() || before->second != list) changed.push_back(node);
  }
  // Nodes that lost their animated values need a restyle too, or they would keep the last ones.
  for (const auto& [node, list] : core_.previous_values)
    if (!next.contains(node)) changed.push_back(node);
  // Replaced only once both loops have read the old map.
  core_.previous_values = std::move(next);
  bool patchable = true;
  for (const std::int64_t node : changed) {
    const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc_, node);
    if (!slot || !wd_->node_map.contains(node)) {
      // One such node makes the whole layout unpatchable, yet the loop goes on recording the
      // others.
      patchable = false;
      continue;
    }
    shadow::AttributeChange& change = doc_.attribute_changes[node];
    change.slot = *slot;
    change.names.insert("style");
  }
  layout_with_limits(patchable);
}

}  // namespace renderer
