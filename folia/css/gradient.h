// Gradients, background positions and layer sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "folia/css/color.h"
#include "folia/css/component.h"
#include "folia/names/string_id.h"

namespace folia {

struct ColorStop {
  std::uint32_t position_kind = 0;  // 0 `position`, 1 `angle`
  float angle = 0;
  CssLength position = CssLength::absent();
  std::uint8_t is_hint = 0;
  WebColor color;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

namespace side {
inline constexpr std::uint32_t kLeft = 1, kRight = 2, kTop = 4, kBottom = 8, kCenterX = 16, kCenterY = 32,
                               kLengthX = 64, kLengthY = 128;
}

struct Gradient {
  std::vector<ColorStop> stops;
  CssLength position_x = CssLength::absent(), position_y = CssLength::absent();
  CssLength radius_x = CssLength::absent(), radius_y = CssLength::absent();
  std::uint32_t size = 3;        // 0 explicit radii, 1 closest-corner .. 4 farthest-side
  std::uint32_t hue_method = 1;  // 1 shorter .. 4 decreasing
  std::uint32_t color_space = 8; // 1-based in the interpolation space list; 8 oklab
  StringId kind = 0;
  std::uint32_t side_flags = 0;
  float angle = 180;
  std::uint32_t shape = 2;  // 1 circle, 2 ellipse
  float from_angle = 0;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// Keyword indexes of positions: left, right, top, bottom, center.
inline constexpr std::string_view kPositionKeywords[] = {"left", "right", "top", "bottom", "center"};
// Keyword indexes of layer sizes: auto, cover, contain.
inline constexpr std::string_view kLayerSizeKeywords[] = {"auto", "cover", "contain"};

std::optional<Gradient> css_parse_gradient(StringIdTable& names, const CssToken& token,
                                           const DocumentContainer* container);
bool css_parse_position(const CssTokens& tokens, std::size_t& index, CssLength& x, CssLength& y, bool convert);
struct LayerSize {
  CssLength width, height;
  friend bool operator==(const LayerSize&, const LayerSize&) = default;
};
bool css_parse_layer_size(const CssTokens& tokens, std::size_t& index, LayerSize& size);

}  // namespace folia
