// The horizontal offset a background-position value gives a background
// drawn in a layer of its own: the layer plays the background's movement
// as a translation of its recorded picture.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "animations/node_sample.h"
#include "renderer/layers/layer.h"

namespace renderer {

// Where an element's background lies: the positioning area, the image
// rectangle it is drawn in now (x, y, width, height) and the element's
// position text without animations.
struct BackgroundPlace {
  std::array<float, 4> area{};
  std::array<float, 4> image{};
  std::string base;
};

// One position token against the free room `avail`: left/top 0, right/bottom
// avail, center half of it, a percentage of it, px, or a plain 0.
std::optional<float> background_position_component(std::string_view token, float avail);
// The image's left edge for a position text of one or two tokens; none when
// the text does not parse or would move the image vertically by more than
// half a pixel from where it is drawn.
std::optional<float> background_position_x(std::string_view text, const BackgroundPlace& place);
// The layer's sample for the animated values of one moment: a translation
// by the image's horizontal movement.
std::optional<LayerSample> background_offset_sample(const BackgroundPlace& place,
                                                    const std::vector<animations::AnimatedValue>& values);

}  // namespace renderer
