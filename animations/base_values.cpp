/*
 * Finds the value a property falls back to when nothing animates it. The node version picks up to
 * two maps from the store and hands them to animation_base_value, which ends at the built-in
 * table.
 */
#include "animations/base_values.h"

#include <utility>

#include "animations/store.h"

namespace animations {

// The returned view refers to a string literal, so it outlives the call.
std::optional<std::string_view> animatable_initial_value(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kInitial[] = {
      {"opacity", "1"},         {"scale", "1"},          {"rotate", "0deg"}, {"translate", "0px"},
      {"letter-spacing", "0px"}, {"transform", "none"}, {"filter", "none"},
  };
  for (const auto& [property, value] : kInitial) {
    if (property == name) return value;
  }
  return std::nullopt;
}

std::string animation_base_value(const ValueMap* primary, const ValueMap* secondary, std::string_view name) {
  for (const ValueMap* map : {primary, secondary}) {
    if (!map) continue;
    // A map that has the name wins even if its value is empty; null maps are skipped.
    if (auto found = map->find(name); found != map->end()) return found->second;
  }
  return std::string(animatable_initial_value(name).value_or(std::string_view()));
}

std::string animation_node_base_value(const AnimationStore& store, std::int64_t node, std::string_view name) {
  const ValueMap* primary = nullptr;
  const ValueMap* secondary = nullptr;
  if (auto found = store.previous_values.find(node); found != store.previous_values.end()) primary = &found->second;
  if (!store.base_values.empty()) {
    // This table is keyed by the unsigned node id, previous_values by the signed one.
    if (auto found = store.base_values.find(static_cast<std::uint64_t>(node)); found != store.base_values.end()) {
      secondary = &found->second;
    }
  }
  return animation_base_value(primary, secondary, name);
}

}  // namespace animations
