// The value a property has without animation: the declared value, else a
// short table of initial values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "animations/records.h"

namespace animations {

struct AnimationStore;

// Exact, case-sensitive names; other names have none.
std::optional<std::string_view> animatable_initial_value(std::string_view name);
// The primary map's value, else the secondary's, else the initial value, else "".
std::string animation_base_value(const ValueMap* primary, const ValueMap* secondary, std::string_view name);
// Over the store's previous declared values and its base-values table.
std::string animation_node_base_value(const AnimationStore& store, std::int64_t node, std::string_view name);

}  // namespace animations
