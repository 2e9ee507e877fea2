#include "folia/background/borders.h"

#include <algorithm>
#include <cmath>

#include "folia/css/length.h"
#include "folia/paint/snap.h"
#include "folia/layout/layout.h"

namespace folia {

PaintRadii border_radii_for_box(const CornerRadii& radii, float w, float h) {
  PaintRadii out{};
  for (std::size_t i = 0; i < 8; ++i) out[i] = css_length_against_base(radii.r[i], i % 2 == 0 ? w : h);
  clamp_border_radii(out, w, h);
  return out;
}

// Radii whose curves would overlap are all scaled down together, by the
// smallest ratio of a side's length to the sum of the two radii along it; a
// corner's radius alone may reach the whole side.
void clamp_border_radii(PaintRadii& radii, float w, float h) {
  for (float& r : radii) {
    if (r < 0 && -r >= kPaintEpsilon) r = 0;
  }
  // Sides top, right, bottom, left: their length and the two radii along it.
  const float sums[4][3] = {{w, radii[0], radii[2]},
                            {h, radii[3], radii[5]},
                            {w, radii[4], radii[6]},
                            {h, radii[7], radii[1]}};
  float f = 1;
  for (const auto& [length, a, b] : sums) {
    const float sum = std::max(a, 0.0f) + std::max(b, 0.0f);
    if (sum - length >= kPaintEpsilon) f = std::min(f, std::max(length, 0.0f) / sum);
  }
  if (f < 1) {
    for (float& r : radii) r *= f;
  }
}

PaintRadii radii_inside(PaintRadii r, float l, float t, float rt, float b) {
  const float sub[8] = {l, t, rt, t, rt, b, l, b};
  for (std::size_t i = 0; i < 8; ++i) {
    r[i] -= sub[i];
    if (r[i] <= -kPaintEpsilon) r[i] = 0;
  }
  return r;
}

bool has_border_width(const std::array<BorderSide, 4>& sides) {
  // left, right, top, bottom
  for (std::size_t i : {0u, 2u, 1u, 3u}) {
    if (css_length_plain_px(sides[i].width) != 0) return true;
  }
  return false;
}

std::array<BorderSide, 4> style_border_sides(const ComputedStyle& s) {
  std::array<BorderSide, 4> sides{s.border_left, s.border_top, s.border_right, s.border_bottom};
  // A side's colour keeps its currentcolor flag in the computed style; it
  // paints in the element's own colour.
  for (BorderSide& side : sides) {
    if (side.color.is_current_color) side.color = s.color;
  }
  return sides;
}

BordersRecord make_borders_record(const std::array<BorderSide, 4>& sides, float pixel_ratio) {
  BordersRecord r;
  const float device_pixel = pixel_ratio > 0 ? 1 / pixel_ratio : 1;
  for (std::size_t i = 0; i < 4; ++i) {
    float width = css_length_plain_px(sides[i].width);
    if (width >= kPaintEpsilon && width < device_pixel) width = device_pixel;
    r.sides[i] = PaintBorderSide{width, sides[i].style, sides[i].color};
  }
  return r;
}

void paint_borders(Document& doc, DocumentContainer& container, RenderItemRef ref, void* target, RenderRect& box) {
  const RenderItem& item = layout_item(doc, ref);
  const Element& e = document_element(doc, item.element);
  const ComputedStyle& s = e.computed.read();
  BordersRecord record = make_borders_record(style_border_sides(s), doc.pixel_ratio);
  // Border flag bits 0 to 3 (left, top, right, bottom) mark sides another
  // box draws.
  for (std::size_t i = 0; i < 4; ++i) {
    if (item.border_flags & (1u << i)) record.sides[i].style = BorderStyle::kNone;
  }
  bool any = false;
  for (const PaintBorderSide& side : record.sides) any = any || std::fabs(side.width) >= kPaintEpsilon;
  if (!any) return;
  box = snap_box(box, doc.pixel_ratio);
  record.radii = border_radii_for_box(s.border_radius, box.width, box.height);
  container.draw_borders(target, record, box, !e.parent.has_value());
}

void paint_collapsed_borders(Document& doc, DocumentContainer& container, RenderItemRef ref, void* target,
                             RenderRect& box) {
  const RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = document_element(doc, item.element).computed.read();
  const BordersRecord all = make_borders_record(style_border_sides(s), doc.pixel_ratio);
  std::array<float, 4> w{};  // left, top, right, bottom; 0 where another box draws the side
  bool any = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const PaintBorderSide& side = all.sides[i];
    const bool shown = !(item.border_flags & (1u << i)) && side.style != BorderStyle::kNone &&
                       side.style != BorderStyle::kHidden && std::fabs(side.width) >= kPaintEpsilon;
    w[i] = shown ? side.width : 0;
    any = any || shown;
  }
  if (!any) return;
  box = snap_box(box, doc.pixel_ratio);
  // Each side is a rectangle of its own, without mitred joins: a corner goes
  // to the horizontal side unless the vertical one is wider.
  const auto horizontal_owns = [&](std::size_t h, std::size_t v) { return w[h] > 0 && w[h] >= w[v]; };
  for (std::size_t i = 0; i < 4; ++i) {
    if (w[i] <= 0) continue;
    RenderRect part = box;
    if (i == 1 || i == 3) {
      const float from = horizontal_owns(i, 0) ? 0 : w[0], to = horizontal_owns(i, 2) ? 0 : w[2];
      part = {box.x + from, i == 1 ? box.y : box.y + box.height - w[3], box.width - from - to, w[i]};
    } else {
      const float from = horizontal_owns(1, i) ? w[1] : 0, to = horizontal_owns(3, i) ? w[3] : 0;
      part = {i == 0 ? box.x : box.x + box.width - w[2], box.y + from, w[i], box.height - from - to};
    }
    if (part.width <= 0 || part.height <= 0) continue;
    BordersRecord one;
    one.sides[i] = all.sides[i];
    for (std::size_t k = 0; k < 4; ++k) {
      if (k != i) one.sides[k] = PaintBorderSide{0, BorderStyle::kNone, all.sides[k].color};
    }
    container.draw_borders(target, one, part, false);
  }
}

}  // namespace folia
