// The layout queries' reader over the renderer's animation store.
#pragma once

#include <functional>

#include "animations/store.h"
#include "shadow/queries/query_services.h"

namespace animations {

class StoreAnimationReader final : public shadow::queries::AnimationReader {
 public:
  // `seconds` is the renderer clock the value texts are sampled at.
  StoreAnimationReader(AnimationStore& store, std::function<double()> seconds)
      : store_(store), seconds_(std::move(seconds)) {}

  void transitions(std::int64_t id,
                   const std::function<void(std::string_view, const shadow::queries::TransitionTiming&)>& visit)
      const override;
  void animations(std::int64_t id,
                  const std::function<void(const shadow::queries::AnimationTiming&)>& visit) const override;
  bool keyframes_empty() const override;
  bool has_keyframes(std::string_view name) const override;
  std::optional<shadow::queries::AnimationControl> control(std::int64_t id, std::string_view key) const override;
  std::vector<std::pair<std::string, std::string>> current_values(std::int64_t id, double seconds) const override;
  // The property's animated value now, when an animation of the element gives one.
  std::optional<std::string> value_text(std::int64_t id, std::string_view property) const override;

 private:
  AnimationStore& store_;
  std::function<double()> seconds_;
};

}  // namespace animations
