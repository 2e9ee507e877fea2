// A font's metrics as the container answers them; length units read the em
// size, the x-height and the ch width.
#pragma once

#include <cstdint>

namespace folia {

struct FontMetrics {
  float size = 16;  // the em size the font was created for
  float height = 0;
  float ascent = 0;
  float descent = 0;
  float x_height = 8;
  float ch_width = 8;
  float sub_shift = 0;
  float super_shift = 0;
  // The container's flag; kFontNotRequested marks a record for which no font
  // was asked (size 0).
  std::uint8_t status = 0;
  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};
inline constexpr std::uint8_t kFontNotRequested = 2;

}  // namespace folia
