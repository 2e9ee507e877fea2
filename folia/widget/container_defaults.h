// The default answers both widget containers share, and the media features
// of the measuring-only container.
#pragma once

#include <cstdint>
#include <string>

#include "folia/css/document_container.h"

namespace folia {

inline std::string container_empty_text() { return {}; }
inline float container_points_to_pixels(float points) { return points * 96.0f / 72.0f; }
inline float container_default_font_size() { return 16.0f; }
// A screen of the given size, 8-bit colour, resolution dpr x 96.
inline MediaFeatures measuring_media_features(double device_pixel_ratio, double width, std::int32_t height) {
  return viewport_media_features(width, height, device_pixel_ratio);
}

}  // namespace folia
