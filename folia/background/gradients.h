// Gradient layers of a background turned into gradient records: the geometry
// in absolute coordinates and a resolved stop list of at most 4,096 stops.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "folia/css/gradient.h"
#include "folia/css/style.h"
#include "folia/paint/paint_records.h"

namespace folia {

inline constexpr std::size_t kMaxGradientStops = 4096;

// The stops one layer's gradient resolved last, kept over its tiles: a tile
// whose gradient line has the same length, bit for bit, takes them as they
// are instead of resolving the list again.
struct GradientStopMemo {
  bool valid = false;
  bool resolved = false;  // what resolve_color_stops answered
  std::uint32_t line_bits = 0;
  std::vector<ResolvedStop> stops;
};

// Each answers nothing for an index out of range, a layer that is not a
// gradient of its kind, or a stop list without a colour stop. The layer's
// image box is the gradient box. A memo is only ever given one layer's
// gradient.
std::optional<GradientRecord> make_linear_gradient(std::span<const BackgroundImage> layers, std::size_t index,
                                                   const LayerPaintRecord& layer, GradientStopMemo* memo = nullptr);
std::optional<GradientRecord> make_radial_gradient(std::span<const BackgroundImage> layers, std::size_t index,
                                                   const LayerPaintRecord& layer, GradientStopMemo* memo = nullptr);
std::optional<GradientRecord> make_conic_gradient(std::span<const BackgroundImage> layers, std::size_t index,
                                                  const LayerPaintRecord& layer, GradientStopMemo* memo = nullptr);

// The centre of a radial or conic gradient in its box.
std::array<float, 2> gradient_center(const Gradient& gradient, const RenderRect& box);
// Resolves authored stops against a gradient line of `line_length` pixels;
// false when there is no colour stop.
bool resolve_color_stops(std::vector<ResolvedStop>& out, StringId type, const std::vector<ColorStop>& stops,
                         float line_length);
// Fully transparent stops take their neighbours' colours (alpha stays 0).
void split_transparent_stops(std::vector<ResolvedStop>& stops);
// The average colour of a stop list, by segment length or with equal weights.
WebColor average_stop_color(const std::vector<ResolvedStop>& stops, bool equal_weights);

}  // namespace folia
