/*
 * Turns a background-position text into a translation of an already recorded background: the last
 * animated value, or else the base text, is parsed into a left edge, and the sample moves the
 * picture there from where it was drawn. Text that cannot be followed this way yields no sample,
 * which makes the caller give up the layer.
 */
#include "renderer/layers/background_samples.h"

#include <algorithm>
#include <cmath>

#include "cstd/cstd.h"

namespace renderer {

std::optional<float> background_position_component(std::string_view token, float avail) {
  if (token == "left" || token == "top") return 0.0f;
  if (token == "right" || token == "bottom") return avail;
  if (token == "center") return avail * 0.5f;
  token = token.substr(0, token.find('\0'));
  const cstd::FloatRead number = cstd::cstd_strtod(token.data(), token.size());
  if (number.used == 0) return std::nullopt;
  const std::string_view rest = token.substr(number.used);
  // A number without a unit is accepted only when it is zero.
  if (rest.empty()) return number.value == 0 ? std::optional<float>(0.0f) : std::nullopt;
  // When the image is larger than its area, avail is negative: 25% of -100 gives -25.
  if (rest == "%") return avail * number.value / 100;
  if (rest == "px") return number.value;
  return std::nullopt;
}

std::optional<float> background_position_x(std::string_view text, const BackgroundPlace& place) {
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', i), text.size());
    tokens.push_back(text.substr(i, end - i));
    if (tokens.size() > 2) return std::nullopt;
    i = end;
  }
  if (tokens.empty()) return std::nullopt;
  const auto& a = place.area;
  const auto& r = place.image;
  const std::optional<float> ox = background_position_component(tokens[0], a[2] - r[2]);
  if (!ox) return std::nullopt;
  if (tokens.size() == 2) {
    const std::optional<float> oy = background_position_component(tokens[1], a[3] - r[3]);
    // The sample has no vertical part, so a position that needs one is refused.
    if (!oy || std::abs(a[1] + *oy - r[1]) > 0.5f) return std::nullopt;
  }
  return a[0] + *ox;
}

std::optional<LayerSample> background_offset_sample(const BackgroundPlace& place,
                                                    const std::vector<animations::AnimatedValue>& values) {
  std::string_view text;
  bool found = false;
  for (auto it = values.rbegin(); it != values.rend() && !found; ++it) {
    if (it->property == "background-position-x" || it->property == "background-position") {
      text = it->value;
      found = true;
    }
  }
  if (!found) text = place.base.empty() ? std::string_view("0% 0%") : std::string_view(place.base);
  const std::optional<float> x = background_position_x(text, place);
  if (!x) return std::nullopt;
  // Only the distance from the recorded place counts: drawn at 30 and now wanted at 50, the sample
  // shifts by 20.
  return LayerSample{1, 0, 0, 1, *x - place.image[0], 0, 0, 1};
}

}  // namespace renderer
