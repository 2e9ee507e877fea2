/*
 * Turns boxes and colours into container calls: rounded fills become a paint record for
 * draw_solid_fill, while outlines and open lines become an SvgShape path for draw_shape. The
 * frame, button and arrow routines are built on those primitives, taking their colours from one of
 * two constant tables or, for the arrows, from the caller. resolve_control_accent draws nothing;
 * it works out the accent, writes it to the element and returns it.
 */
#include "folia/element/control_palette.h"

#include <algorithm>

#include "folia/element/replaced_geometry.h"

namespace folia {

namespace {

// The casts keep only the low byte of each shift, so 0x3b3b3c splits into 0x3b, 0x3b and 0x3c.
constexpr WebColor rgb(std::uint32_t v, std::uint8_t a = 255) {
  return WebColor{0, static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                  static_cast<std::uint8_t>(v), a};
}

// Position is the only link between a colour and its role, so both tables must keep the same
// order. Entry 13, the last of the second row, is the one translucent colour in each.
constexpr ControlPalette kLight{{
    rgb(0xffffff), rgb(0xc5c5c5), rgb(0x808080), rgb(0xbfbfbf), rgb(0xf3f3f3), rgb(0xf8f8f8), rgb(0x252525),
    rgb(0x8f8f8f), rgb(0xaaaaaa), rgb(0xe6e6e6), rgb(0xdcdcdc), rgb(0xf5f5f5), rgb(0xffffff), rgb(0x000000, 0x38),
    rgb(0xf3f3f3), rgb(0xebebeb), rgb(0xf7f7f7), rgb(0xf3f3f3), rgb(0xe4e4e4), rgb(0x7a7a7a),
}};
constexpr ControlPalette kDark{{
    rgb(0x1e1e1e), rgb(0x545456), rgb(0x9a9a9a), rgb(0x5c5c5c), rgb(0x282828), rgb(0x232323), rgb(0xdedede),
    rgb(0x808080), rgb(0x666666), rgb(0x343434), rgb(0x3b3b3c), rgb(0x262627), rgb(0xffffff), rgb(0x000000, 0x6e),
    rgb(0x272729), rgb(0x2f2f2f), rgb(0x242425), rgb(0x292929), rgb(0x363636), rgb(0x9e9e9e),
}};

// The record of a rounded fill over `box`.
LayerPaintRecord rounded_fill_record(const RenderRect& box, float radius) {
  LayerPaintRecord r;
  r.border_box = r.clip_box = r.image_box = box;
  r.radii.fill(radius);
  r.repeat = 3;
  return r;
}

}  // namespace

const ControlPalette& control_palette(bool dark) { return dark ? kDark : kLight; }

void fill_rounded_rect(void* target, DocumentContainer& c, const RenderRect& box, WebColor colour, float radius) {
  if (box_is_empty(box) || colour.a == 0) return;
  // A corner cannot exceed half the shorter side: a 40 by 10 box asked for radius 8 gets 5.
  const float r = tolerant_min(radius, std::min(box.width, box.height) / 2);
  c.draw_solid_fill(target, rounded_fill_record(box, r), colour);
}

void stroke_rounded_rect(void* target, DocumentContainer& c, const RenderRect& box, WebColor colour, float radius,
                         float line_width) {
  if (box_is_empty(box) || colour.a == 0) return;
  // A stroke spreads half its width to each side of the path, so the path is inset by that half to
  // keep the line inside the box. With x 10, width 100 and line width 2, the path runs from 11 to
  // 109 and the ink from 10 to 110.
  const float half = line_width / 2;
  const float x0 = box.x + half, y0 = box.y + half;
  const float w = box.width - line_width, h = box.height - line_width;
  const float x1 = x0 + w, y1 = y0 + h;
  // The path's radius is half a line smaller than the outer one, which keeps the outer corner at
  // the requested radius. The outer max matters when the box is thinner than the line: w or h is
  // then negative and would make the radius negative too.
  const float r = std::max(0.0f, std::min(std::min(w, h) / 2, std::max(radius - half, 0.0f)));
  // Control points at 0.5523 of the radius from each end make a cubic curve follow a quarter
  // circle closely.
  const float k = r * 0.5523f;
  SvgShape shape;
  SvgPath& p = shape.path;
  path_move_to(p, x0 + r, y0);
  path_line_to(p, x1 - r, y0);
  path_cubic_to(p, x1 - r + k, y0, x1, y0 + r - k, x1, y0 + r);
  path_line_to(p, x1, y1 - r);
  path_cubic_to(p, x1, y1 - r + k, x1 - r + k, y1, x1 - r, y1);
  path_line_to(p, x0 + r, y1);
  path_cubic_to(p, x0 + r - k, y1, x0, y1 - r + k, x0, y1 - r);
  path_line_to(p, x0, y0 + r);
  path_cubic_to(p, x0, y0 + r - k, x0 + r - k, y0, x0 + r, y0);
  path_close(p);
  shape.has_stroke = true;
  shape.stroke_color = colour;
  shape.stroke_width = line_width;
  c.draw_shape(target, shape);
}

void stroke_polyline(void* target, DocumentContainer& c, std::span<const float> points, std::size_t count,
                     WebColor colour, float line_width) {
  // The mask yields 0, 2, 4 or 6: a count of 5 uses 4 coordinates, and 8 uses none. Rounding the
  // span's size down to even keeps every x paired with a y inside the span.
  const std::size_t used = std::min(count & 6, points.size() & ~std::size_t{1});
  if (used < 2) return;
  SvgShape shape;
  path_move_to(shape.path, points[0], points[1]);
  for (std::size_t i = 2; i + 1 < used; i += 2) path_line_to(shape.path, points[i], points[i + 1]);
  shape.has_stroke = true;
  shape.stroke_color = colour;
  shape.stroke_width = line_width;
  shape.line_cap = 1;
  shape.line_join = 1;
  c.draw_shape(target, shape);
}

void draw_control_frame(void* target, DocumentContainer& c, const RenderRect& box, bool dark, float radius) {
  const ControlPalette& p = control_palette(dark);
  // The fill goes first so that the border is painted over its edge.
  fill_rounded_rect(target, c, box, p[0], radius);
  stroke_rounded_rect(target, c, box, p[1], radius, 0.5f);
}

void draw_button_face(void* target, DocumentContainer& c, const RenderRect& box, bool dark, bool disabled) {
  // The insets apply on both sides, so a 20 by 20 box gives a 16 by 17 face, whose radius of 8 is
  // then cut to 5.
  const RenderRect face{box.x + 2, box.y + 1.5f, box.width - 4, box.height - 3};
  if (box_is_empty(face)) return;
  const float r = tolerant_min(std::min(face.width, face.height) / 2, 5);
  fill_rounded_rect(target, c, face, control_palette(dark)[disabled ? 16 : 15], r);
}

void draw_spin_arrows(void* target, DocumentContainer& c, WebColor colour, float cx, float cy, float height,
                      float gap) {
  // Smaller y is higher. With centre (10, 10), gap 2 and height 3, the upper chevron goes (7.5,
  // 8), (10, 5), (12.5, 8) and the lower one mirrors it with its tip at y 15.
  const float up[6] = {cx - 2.5f, cy - gap, cx, cy - gap - height, cx + 2.5f, cy - gap};
  const float down[6] = {cx - 2.5f, cy + gap, cx, cy + gap + height, cx + 2.5f, cy + gap};
  stroke_polyline(target, c, up, 6, colour, 1);
  stroke_polyline(target, c, down, 6, colour, 1);
}

std::pair<bool, WebColor> resolve_control_accent(Document& doc, DocumentContainer& c, ElementId element) {
  const bool accented = c.form_controls_alternate_style();
  const WebColor own = document_element(doc, element).computed.read().accent_color;
  // Alpha 0 counts as no accent of its own, matching the transparent initial value, so an
  // explicitly transparent accent also falls back to the container's.
  const WebColor accent = own.a != 0 ? own : c.accent_color();
  Element& e = document_element(doc, element);
  e.side.write().control_accented = accented;
  e.side.write().control_accent = accent;
  return {accented, accent};
}

}  // namespace folia
