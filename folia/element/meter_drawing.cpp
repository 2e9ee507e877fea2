/*
 * Draws a meter or progress element: first its ordinary box, then, for natively drawn controls, a
 * rounded track with a value bar on top. The attributes are reduced to a fraction of the track
 * width, and for a meter also to a distance from the optimum that picks the colour. A progress bar
 * without a value gets the track alone.
 */
#include "folia/element/meter_drawing.h"

#include <algorithm>
#include <cmath>

#include "folia/background/list_markers.h"
#include "folia/element/control_palette.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/element/replaced_geometry.h"
#include "folia/layout/layout.h"
#include "folia/render_item/paint_geometry.h"

namespace folia {

namespace {

// The meter's value colour by how far its value's region lies from its
// optimum's (0 same, 1 next, 2 opposite).
constexpr WebColor kMeterLight[3] = {{0, 0x34, 0xc7, 0x59, 255}, {0, 0xff, 0xcc, 0x00, 255}, {0, 0xff, 0x3b, 0x30, 255}};
constexpr WebColor kMeterDark[3] = {{0, 0x30, 0xd1, 0x58, 255}, {0, 0xff, 0xd6, 0x0a, 255}, {0, 0xff, 0x45, 0x3a, 255}};

struct MeterValue {
  float fraction = 0;
  int distance = 0;
};

MeterValue meter_value(const Document& doc, ElementId e) {
  const float min = element_attribute_number(doc, e, "min", 0);
  const float max = element_attribute_number(doc, e, "max", 1);
  // If max is not above min, the range shrinks to min alone and the fraction becomes 0 without a
  // division by zero.
  const float top = min < max ? max : min;
  const auto clamp = [&](float v, float lo) { return std::max(lo, std::min(v, top)); };
  const float value = clamp(element_attribute_number(doc, e, "value", 0), min);
  const float low = clamp(element_attribute_number(doc, e, "low", min), min);
  // Clamped against low, so low <= high holds and the three regions cannot overlap.
  const float high = clamp(element_attribute_number(doc, e, "high", top), low);
  const float optimum = clamp(element_attribute_number(doc, e, "optimum", (min + top) / 2), min);
  const auto region = [&](float q) { return q < low ? 0 : q > high ? 2 : 1; };
  MeterValue m;
  m.fraction = min < max ? (value - min) / (max - min) : 0;
  // With range 0 to 100, low 30, high 70 and value 80, the value lies in region 2. The default
  // optimum 50 is in region 1, giving distance 1; an optimum of 10 is in region 0, giving 2.
  m.distance = std::abs(region(value) - region(optimum));
  return m;
}

// The fraction of a progress bar; none while it is indeterminate.
std::optional<float> progress_fraction(const Document& doc, ElementId e) {
  if (document_element(doc, e).attributes.count("value") == 0) return std::nullopt;
  const float max = element_attribute_number(doc, e, "max", 1);
  // A max of 0 or below is replaced by 1, which keeps the divisor positive.
  const float divisor = max > 0 ? max : 1;
  const float q = element_attribute_number(doc, e, "value", 0) / divisor;
  // Capped at a full bar but not from below; the caller draws no value bar for a negative
  // fraction.
  return std::isnan(q) ? 1.0f : std::min(q, 1.0f);
}

}  // namespace

void draw_meter_or_progress(Document& doc, DocumentContainerHandle& handle, ElementId element, void* target,
                            const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y) {
  DocumentContainer& c = handle.container;
  draw_element_box(doc, c, element, target, clip, item, x, y);
  const RenderItem& it = layout_item(doc, item);
  const Element& e = document_element(doc, element);
  if (!e.side.read().control_native) return;
  const RenderRect b = render_item_border_box(it, x, y);
  if (length_is_empty(b.width - 2) || length_is_empty(b.height)) return;
  const bool dark = e.side.read().control_dark;
  const ControlPalette& palette = control_palette(dark);
  const std::optional<StringId> meter_tag = handle.names.find("meter");
  const bool meter = meter_tag && e.tag_name == *meter_tag;
  const float barh = std::min(b.height, meter ? 12.0f : 8.0f);
  // Centres the bar: a meter in a box 20 high gets a bar of 12 that starts 4 below the top.
  const float bar_top = b.y + (b.height - barh) / 2;
  const float track_w = b.width - 2;
  fill_rounded_rect(target, c, {b.x + 1, bar_top, track_w, barh}, palette[9], tolerant_min(barh, track_w) / 2);
  const auto [accented, accent] = resolve_control_accent(doc, c, element);
  WebColor colour = accented ? accent : palette[8];
  float fraction = 0;
  if (meter) {
    const MeterValue m = meter_value(doc, element);
    fraction = m.fraction;
    // Replaces the accent colour, which is thus used for progress bars only.
    colour = (dark ? kMeterDark : kMeterLight)[m.distance];
  } else {
    const std::optional<float> f = progress_fraction(doc, element);
    if (!f) return;
    fraction = *f;
  }
  // Written as a negation so that a NaN fraction stops here too.
  if (!(fraction > 0)) return;
  const float w = track_w * fraction;
  if (length_is_empty(w) || colour.a == 0) return;
  fill_rounded_rect(target, c, {b.x + 1, bar_top, w, barh}, colour, tolerant_min(w, barh) / 2);
}

}  // namespace folia
