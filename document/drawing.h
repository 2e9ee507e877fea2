// The container's drawing of text, list markers, images, background colours
// and gradients as display-list records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/widget_container.h"

namespace document {

// Lower- or upper-case Roman numerals for 1 to 3,999, else the decimal form.
std::string roman_numeral(std::int32_t number, bool upper);
// The text of a counter marker (with its full stop) for a list-style type
// code 6 to 22.
std::string marker_text(std::uint32_t type, std::int32_t number);

// The line-through of a text on `baseline` from x over `length`, at the
// device pixel ratio: x, y, width and height in CSS pixels.
std::array<float, 4> line_through_rect(const FontHandle& h, float baseline, double pixel_ratio, float x, float length);

void container_draw_text(WidgetContainer& c, std::string_view text, std::uint64_t handle, folia::WebColor color,
                         const std::array<float, 4>& box);
void container_draw_list_marker(WidgetContainer& c, const folia::MarkerRecord& marker);
void container_draw_image(WidgetContainer& c, const folia::LayerPaintRecord& layer, std::string_view source);
void container_draw_background_color(WidgetContainer& c, const folia::LayerPaintRecord& layer,
                                     folia::WebColor color);
// kind is PaintKind::kLinearGradient, kRadialGradient or kConicGradient.
void container_draw_gradient(WidgetContainer& c, PaintKind kind, const folia::LayerPaintRecord& layer,
                             const folia::GradientRecord& gradient);

}  // namespace document
