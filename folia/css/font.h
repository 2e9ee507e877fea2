// Fonts as the container creates them: what an element asks for, the
// metrics the container answers, and the record an element keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "folia/css/color.h"
#include "folia/css/font_metrics.h"
#include "folia/css/length.h"

namespace folia {


struct FontShadow {
  float offset_x = 0;
  float offset_y = 0;
  float blur = 0;
  WebColor color;
};

struct FontDescription {
  std::string family;
  std::string emphasis_style;
  std::string features;
  std::vector<FontShadow> extra_shadows;
  CssLength decoration_thickness;
  float size = 0;
  std::int32_t style = 0;
  std::int32_t weight = 400;
  std::uint32_t decoration_line = 0;
  std::uint32_t decoration_style = 0;
  std::uint32_t emphasis_position = 0;
  float letter_spacing = 0;
  float word_spacing = 0;
  std::uint32_t font_smoothing = 0;
  float shadow_x = 0;
  float shadow_y = 0;
  float shadow_blur = 0;
  WebColor decoration_color;
  WebColor emphasis_color;
  WebColor shadow_color = WebColor::transparent();
};

struct FontRecord {
  std::uint64_t handle = 0;  // 0: no font
  FontMetrics metrics;
  friend bool operator==(const FontRecord&, const FontRecord&) = default;
};

}  // namespace folia
