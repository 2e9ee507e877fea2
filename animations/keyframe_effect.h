// The value of one property of a script animation at an eased progress:
// its keyframes with the implicit ends that stand for the underlying value,
// composition with that value and with earlier iterations, and
// interpolation. Composition works on the numbers inside the value texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "animations/interpolate.h"
#include "animations/script_animations.h"

namespace animations {

using UnderlyingValue = std::function<std::string(std::string_view property)>;

// None when no keyframe names the property.
std::optional<std::string> keyframe_effect_value(InterpolationPlanCache& cache, const ScriptAnimation& a,
                                                 std::string_view property, const UnderlyingValue& underlying,
                                                 double progress, double iteration);
// The interval that every track naming its property in each keyframe of one
// animation finds at one progress: a caller sampling many properties of the
// animation at that progress keeps one, and the search runs once.
struct SharedInterval {
  bool known = false;
  std::size_t index = 0;
};

// The same for the animation's property at `property_index` of its
// `properties`, through the track listed with it.
std::optional<std::string> keyframe_effect_value(InterpolationPlanCache& cache, const ScriptAnimation& a,
                                                 std::size_t property_index, const UnderlyingValue& underlying,
                                                 double progress, double iteration, SharedInterval* shared = nullptr);

// u composed with v: transform lists concatenate (or add pairwise when
// accumulating); other values add number by number, else v.
std::string compose_values(std::string_view u, std::string_view v, std::string_view property, bool accumulate);
// Number-by-number sum of two texts of the same shape; none when the shapes
// differ. With the scale rule, scale factors add as a + b - 1.
std::optional<std::string> add_values(std::string_view a, std::string_view b, bool scale_rule);

std::vector<ValueToken> tokenize_composite_value(std::string_view text);
std::string join_value_tokens(const std::vector<ValueToken>& tokens);

}  // namespace animations
