#include "tools/paint_png/paint_png.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "folia/paint/paint_records.h"

namespace paint_png {
namespace {

using folia::PaintKind;
using wire::PaintUnit;

float F(std::uint32_t bits) { return std::bit_cast<float>(bits); }

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return !(w > 0 && h > 0); }
};
Rect rect_of(const wire::Rect16& r) { return {F(r[0]), F(r[1]), F(r[2]), F(r[3])}; }
bool all_zero(const wire::Rect16& r) { return r == wire::Rect16{}; }

std::array<double, 8> radii_of(const std::array<std::uint32_t, 8>& r) {
  std::array<double, 8> out{};
  for (int i = 0; i < 8; ++i) out[i] = std::max(0.0f, F(r[i]));
  return out;
}

// The unit colour's bytes R, G, B, A as a little-endian word.
struct Colour {
  double r, g, b, a;
};
Colour colour_of(std::uint32_t c) {
  return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0};
}
void set_colour(cairo_t* cr, std::uint32_t c) {
  const Colour k = colour_of(c);
  cairo_set_source_rgba(cr, k.r, k.g, k.b, k.a);
}

// A rounded rectangle; corner radii that do not fit are scaled down together,
// as CSS does.
void rounded_rect(cairo_t* cr, const Rect& r, std::array<double, 8> k) {
  double f = 1;
  auto fit = [&](double side, double a, double b) {
    if (a + b > side && a + b > 0) f = std::min(f, side / (a + b));
  };
  fit(r.w, k[0], k[2]);
  fit(r.w, k[6], k[4]);
  fit(r.h, k[1], k[7]);
  fit(r.h, k[3], k[5]);
  for (double& v : k) v *= f;
  if (k == std::array<double, 8>{}) {
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    return;
  }
  const double c = 0.5523;  // cubic control distance of a quarter ellipse
  const double x = r.x, y = r.y, w = r.w, h = r.h;
  cairo_new_sub_path(cr);
  cairo_move_to(cr, x + k[0], y);
  cairo_line_to(cr, x + w - k[2], y);
  cairo_curve_to(cr, x + w - k[2] + k[2] * c, y, x + w, y + k[3] - k[3] * c, x + w, y + k[3]);
  cairo_line_to(cr, x + w, y + h - k[5]);
  cairo_curve_to(cr, x + w, y + h - k[5] + k[5] * c, x + w - k[4] + k[4] * c, y + h, x + w - k[4], y + h);
  cairo_line_to(cr, x + k[6], y + h);
  cairo_curve_to(cr, x + k[6] - k[6] * c, y + h, x, y + h - k[7] + k[7] * c, x, y + h - k[7]);
  cairo_line_to(cr, x, y + k[1]);
  cairo_curve_to(cr, x, y + k[1] - k[1] * c, x + k[0] - k[0] * c, y, x + k[0], y);
  cairo_close_path(cr);
}

// The rounded rectangle that bounds a background-like unit (a box's background
// colour, gradient or image tile, or an image's tile): two such units of one
// box share it, and its curve's coverage is applied to them once, as to one
// fill. None for other units and for square corners.
struct Curve {
  wire::Rect16 rect{};
  std::array<std::uint32_t, 8> radii{};
  bool operator==(const Curve&) const = default;
};
std::optional<Curve> background_curve(const PaintUnit& u) {
  if (!u.flag_a) return std::nullopt;
  Curve c{u.rect_a, u.rects_b};
  switch (static_cast<PaintKind>(u.kind)) {
    case PaintKind::kFillRect:
    case PaintKind::kLinearGradient:
    case PaintKind::kRadialGradient:
    case PaintKind::kConicGradient: break;
    case PaintKind::kImage:
      if (all_zero(u.rect_c)) return std::nullopt;
      c.rect = u.rect_c;
      break;
    default: return std::nullopt;
  }
  if (radii_of(u.rects_b) == std::array<double, 8>{}) return std::nullopt;
  return c;
}

// Clips to the whole device pixels the rectangle touches, so that the clip
// itself covers no pixel in part.
void clip_to_device_pixels(cairo_t* cr, const Rect& r) {
  double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
  for (const auto& [px, py] : {std::pair{r.x, r.y}, std::pair{r.x + r.w, r.y}, std::pair{r.x, r.y + r.h},
                               std::pair{r.x + r.w, r.y + r.h}}) {
    double x = px, y = py;
    cairo_user_to_device(cr, &x, &y);
    lo_x = std::min(lo_x, x), lo_y = std::min(lo_y, y), hi_x = std::max(hi_x, x), hi_y = std::max(hi_y, y);
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, std::floor(lo_x), std::floor(lo_y), std::ceil(hi_x) - std::floor(lo_x),
                  std::ceil(hi_y) - std::floor(lo_y));
  cairo_clip(cr);
  cairo_set_matrix(cr, &m);
}

// What can be seen in user space: the current clip's extents (the surface's
// where nothing clips), grown by `margin` on every side.
Rect seen(cairo_t* cr, double margin) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  return {x1 - margin, y1 - margin, x2 - x1 + 2 * margin, y2 - y1 + 2 * margin};
}

// The part of a rectangle inside `view`, an empty one where none is; a
// rectangle of no finite or of negative size stays as it is.
wire::Rect16 cut_to(const wire::Rect16& bits, const Rect& view) {
  const Rect r = rect_of(bits);
  if (!(std::isfinite(r.x) && std::isfinite(r.y) && r.w >= 0 && r.h >= 0 && std::isfinite(r.w) &&
        std::isfinite(r.h))) {
    return bits;
  }
  const double x0 = std::max(r.x, view.x), y0 = std::max(r.y, view.y);
  const double x1 = std::min(r.x + r.w, view.x + view.w), y1 = std::min(r.y + r.h, view.y + view.h);
  const auto b = [](double v) { return std::bit_cast<std::uint32_t>(static_cast<float>(v)); };
  return {b(x0), b(y0), b(std::max(0.0, x1 - x0)), b(std::max(0.0, y1 - y0))};
}

// How far a filter list reaches past its content: blurs and moved shadows;
// none when a value is not finite.
std::optional<double> filter_reach(const wire::RunList* list) {
  double reach = 0;
  for (const wire::RunListEntry& f : list ? list->entries : std::vector<wire::RunListEntry>{}) {
    const double a = std::abs(F(f.values[0])), b = std::abs(F(f.values[1])), c = std::abs(F(f.values[2]));
    if (f.kind == 0) reach += 3 * a;
    else if (f.kind == 9) reach += 3 * a + b + c;
    if (!std::isfinite(reach)) return std::nullopt;
  }
  return reach;
}

struct Stop {
  double offset;
  Colour colour;
};
std::vector<Stop> stops_of(const std::vector<wire::U32Pair>& pairs) {
  std::vector<Stop> out;
  for (const auto& [offset, colour] : pairs) out.push_back({F(offset), colour_of(colour)});
  return out;
}
void add_stops(cairo_pattern_t* p, const std::vector<Stop>& stops) {
  for (const Stop& s : stops)
    cairo_pattern_add_color_stop_rgba(p, std::clamp(s.offset, 0.0, 1.0), s.colour.r, s.colour.g, s.colour.b,
                                      s.colour.a);
}
// The colour at t along the stops, interpolated with premultiplied alpha.
Colour colour_at(const std::vector<Stop>& stops, double t) {
  if (stops.empty()) return {0, 0, 0, 0};
  if (t <= stops.front().offset) return stops.front().colour;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const Stop& a = stops[i - 1];
    const Stop& b = stops[i];
    if (t > b.offset) continue;
    const double span = b.offset - a.offset;
    const double f = span > 0 ? (t - a.offset) / span : 1;
    const double alpha = a.colour.a + (b.colour.a - a.colour.a) * f;
    auto mix = [&](double x, double y) {
      const double v = x * a.colour.a + (y * b.colour.a - x * a.colour.a) * f;
      return alpha > 0 ? v / alpha : 0;
    };
    return {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b), alpha};
  }
  return stops.back().colour;
}

// Three box blur passes each way over premultiplied ARGB pixels: close to a
// Gaussian of the given standard deviation in device pixels.
void blur_surface(cairo_surface_t* s, double sigma) {
  if (!(sigma > 0.2) || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return;
  sigma = std::min(sigma, 1000.0);  // past this every pixel is the mean anyway
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  if (!data || w <= 0 || h <= 0) return;
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  const int n = std::max(w, h);
  std::vector<std::uint32_t> line(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
  auto pass = [&](int count) {
    for (int c = 0; c < 4; ++c) {
      long sum = 0;
      auto at = [&](int i) -> long { return i < 0 || i >= count ? 0 : (line[static_cast<std::size_t>(i)] >> (8 * c)) & 0xFF; };
      for (int i = -r; i <= r; ++i) sum += at(i);
      for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint32_t>((sum + r) / (2 * r + 1));
        std::uint32_t& o = out[static_cast<std::size_t>(i)];
        o = (o & ~(0xFFu << (8 * c))) | (std::min(v, 255u) << (8 * c));
        sum += at(i + r + 1) - at(i - r);
      }
    }
    std::swap(line, out);
  };
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::copy(row, row + w, line.begin());
    for (int k = 0; k < 3; ++k) pass(w);
    std::copy(line.begin(), line.begin() + w, row);
  }
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y)
      line[static_cast<std::size_t>(y)] = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
    for (int k = 0; k < 3; ++k) pass(h);
    for (int y = 0; y < h; ++y)
      reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x] = line[static_cast<std::size_t>(y)];
  }
  cairo_surface_mark_dirty(s);
}

// The pattern blurred: drawn into a group over the current clip, whose pixels
// are then blurred. The caller destroys the result.
cairo_pattern_t* blurred(cairo_t* cr, cairo_pattern_t* pattern, double sigma) {
  push_group_under_clip(cr);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_t* group = cairo_pop_group(cr);
  cairo_surface_t* s = nullptr;
  if (cairo_pattern_get_surface(group, &s) == CAIRO_STATUS_SUCCESS) blur_surface(s, sigma);
  return group;
}

double device_scale(cairo_t* cr) {
  double x = 1, y = 0;
  cairo_user_to_device_distance(cr, &x, &y);
  return std::hypot(x, y);
}

// The test font's boxes of a text as a path. Each glyph is a box 0.05 em in
// from the pen, 0.5 em wide and 0.7 em high on the baseline; as the browser
// draws it, its left, top and bottom edges are rounded to whole device pixels
// (the width is not rounded).
void text_boxes(cairo_t* cr, double size, double pen, double baseline, const std::string& t) {
  const double advance = std::floor(0.6 * size + 0.5);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const bool upright = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
  const auto snap = [&](double v, double scale, double offset) {
    return upright ? (std::round(v * scale + offset) - offset) / scale : v;
  };
  const double bottom = snap(baseline, m.yy, m.y0);
  const double top = snap(baseline - 0.7 * size, m.yy, m.y0);
  for (std::size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = c;
    if (len > 1 && i + len <= t.size()) {
      cp = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    }
    i += len;
    // The zero-width space, the word joiner and the byte order mark: no
    // glyph and no advance, as in a browser.
    if (cp == 0x200B || cp == 0x2060 || cp == 0xFEFF) continue;
    if (cp != 0x20 && cp != 0xA0 && cp != 0x3000)
      cairo_rectangle(cr, snap(pen + 0.05 * size, m.xx, m.x0), top, 0.5 * size, bottom - top);
    pen += advance;
  }
}

void build_path(cairo_t* cr, const wire::StyleRecord& s) { trace_path(cr, s.bytes, s.values_a); }

// An SVG paint server of a shape: 1 linear (x1, y1, x2, y2), 2 radial (cx, cy, r, fx, fy).
cairo_pattern_t* server(std::uint32_t kind, const std::array<std::uint32_t, 7>& g,
                        const std::vector<wire::U32Pair>& stops) {
  cairo_pattern_t* p = nullptr;
  if (kind == 1) p = cairo_pattern_create_linear(F(g[0]), F(g[1]), F(g[2]), F(g[3]));
  else if (kind == 2) p = cairo_pattern_create_radial(F(g[5]), F(g[6]), 0, F(g[0]), F(g[1]), F(g[4]));
  if (p) add_stops(p, stops_of(stops));
  return p;
}

class Drawer {
 public:
  Drawer(cairo_surface_t* surface, const DrawOptions& options) : cr_(cairo_create(surface)), options_(options) {
    cairo_scale(cr_, options.scale, options.scale);
  }
  ~Drawer() {
    close_background();
    while (!stack_.empty()) close_top();
    cairo_destroy(cr_);
  }
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  void draw(const PaintUnit& u, std::size_t index);
  DrawReport report;

 private:
  enum class Open { kClip, kLayer, kHiddenLayer, kFilter };
  struct Entry {
    Open open;
    float opacity = 1;
    std::shared_ptr<const wire::RunList> filters;
  };

  void undrawn(const PaintUnit& u, const std::string& name) {
    ++report.undrawn[name];
    cairo_save(cr_);
    const Rect r = rect_of(u.rect_a);
    cairo_rectangle(cr_, r.x + 0.5, r.y + 0.5, std::max(0.0, r.w - 1), std::max(0.0, r.h - 1));
    cairo_set_source_rgb(cr_, 1, 0, 1);
    cairo_set_line_width(cr_, 1);
    cairo_stroke(cr_);
    cairo_restore(cr_);
  }
  void close_top();
  void end(Open kind, std::size_t index);
  void draw_background(const PaintUnit& u, std::size_t index);
  void draw_checked(const PaintUnit& u, std::size_t index);
  std::optional<PaintUnit> within_view(const PaintUnit& u);
  void area_clip(const PaintUnit& u);
  void open_background(const Curve& c);
  void close_background();
  void gradient(const PaintUnit& u);
  void conic(const PaintUnit& u);
  void box_shadow(const PaintUnit& u);
  void shape(const PaintUnit& u);
  void image(const PaintUnit& u);
  void end_filter(const Entry& e);

  cairo_t* cr_;
  const DrawOptions& options_;
  std::vector<Entry> stack_;
  // The curve of the background being drawn into a group of its own.
  std::optional<Curve> curve_;
};

// The area a background-like unit paints: its rounded rect, cut to rect2 when
// set. Inside a background group the group's curve is applied when it closes.
void Drawer::area_clip(const PaintUnit& u) {
  if (!all_zero(u.rect_c)) {
    const Rect a = rect_of(u.rect_c);
    cairo_rectangle(cr_, a.x, a.y, a.w, a.h);
    cairo_clip(cr_);
  }
  if (curve_) return;
  rounded_rect(cr_, rect_of(u.rect_a), radii_of(u.rects_b));
  cairo_clip(cr_);
}

// The layers of a box's background (its colour, gradients and image tiles)
// are drawn together and the curve's coverage is applied to them once, so
// that their edge pixels are covered as one rounded fill's are: each layer
// clipped on its own would cover an edge pixel again over the one below.
void Drawer::open_background(const Curve& c) {
  cairo_save(cr_);
  clip_to_device_pixels(cr_, rect_of(c.rect));
  cairo_push_group(cr_);
  cairo_reset_clip(cr_);
  curve_ = c;
}

void Drawer::close_background() {
  if (!curve_) return;
  cairo_pop_group_to_source(cr_);
  rounded_rect(cr_, rect_of(curve_->rect), radii_of(curve_->radii));
  cairo_fill(cr_);
  cairo_restore(cr_);
  curve_.reset();
}

void Drawer::close_top() {
  const Entry e = stack_.back();
  stack_.pop_back();
  switch (e.open) {
    case Open::kClip: cairo_restore(cr_); break;
    case Open::kLayer: {
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, std::isfinite(e.opacity) ? std::clamp(e.opacity, 0.0f, 1.0f) : 1.0);
      cairo_restore(cr_);
      break;
    }
    case Open::kHiddenLayer:
      cairo_pattern_destroy(cairo_pop_group(cr_));
      cairo_restore(cr_);
      break;
    case Open::kFilter: end_filter(e); break;
  }
}

// An end unit closes the innermost open unit of its sort, and whatever is open
// inside that; an end with nothing of its sort open is left alone.
void Drawer::end(Open kind, std::size_t index) {
  auto matches = [kind](const Entry& e) {
    return kind == Open::kLayer ? e.open == Open::kLayer || e.open == Open::kHiddenLayer : e.open == kind;
  };
  const auto it = std::find_if(stack_.rbegin(), stack_.rend(), matches);
  if (it == stack_.rend()) return;
  const std::size_t keep = static_cast<std::size_t>(stack_.rend() - it) - 1;
  if (stack_.size() - keep > 1) report.errors.push_back("unit " + std::to_string(index) + ": an end across open units");
  while (stack_.size() > keep) close_top();
}

void Drawer::end_filter(const Entry& e) {
  cairo_pattern_t* group = cairo_pop_group(cr_);
  cairo_surface_t* s = nullptr;
  const bool image = cairo_pattern_get_surface(group, &s) == CAIRO_STATUS_SUCCESS &&
                     cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE;
  const double scale = device_scale(cr_);
  for (const wire::RunListEntry& f : e.filters ? e.filters->entries : std::vector<wire::RunListEntry>{}) {
    const float value = F(f.values[0]);
    if (f.kind == 0 && image) {
      blur_surface(s, value * scale);
    } else if (f.kind == 6 && image) {  // opacity
      push_group_under_clip(cr_);
      cairo_set_source(cr_, group);
      cairo_paint_with_alpha(cr_, std::clamp(value, 0.0f, 1.0f));
      cairo_pattern_destroy(group);
      group = cairo_pop_group(cr_);
      cairo_pattern_get_surface(group, &s);
    } else if (f.kind == 9 && image) {  // drop-shadow: the content's alpha in the colour, moved and blurred
      push_group_under_clip(cr_);
      push_group_under_clip(cr_);
      cairo_save(cr_);
      cairo_translate(cr_, F(f.values[1]), F(f.values[2]));
      set_colour(cr_, f.values[3]);
      cairo_mask(cr_, group);
      cairo_restore(cr_);
      cairo_pattern_t* shadow = cairo_pop_group(cr_);
      cairo_surface_t* ss = nullptr;
      if (cairo_pattern_get_surface(shadow, &ss) == CAIRO_STATUS_SUCCESS) blur_surface(ss, value * scale);
      cairo_set_source(cr_, shadow);
      cairo_paint(cr_);
      cairo_pattern_destroy(shadow);
      cairo_set_source(cr_, group);
      cairo_paint(cr_);
      cairo_pattern_destroy(group);
      group = cairo_pop_group(cr_);
      cairo_pattern_get_surface(group, &s);
    } else {
      ++report.undrawn["filter function " + std::to_string(f.kind)];
    }
  }
  cairo_set_source(cr_, group);
  cairo_paint(cr_);
  cairo_pattern_destroy(group);
}

void Drawer::gradient(const PaintUnit& u) {
  const double a = F(u.values[4]), b = F(u.values[5]), c = F(u.values[6]), d = F(u.values[7]);
  cairo_pattern_t* p = nullptr;
  if (u.kind == static_cast<std::uint8_t>(PaintKind::kLinearGradient)) {
    p = cairo_pattern_create_linear(a, b, c, d);
  } else if (c > 0 && d > 0) {
    p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, 1 / c, 1 / d);
    cairo_matrix_translate(&m, -a, -b);
    cairo_pattern_set_matrix(p, &m);
  }
  const std::vector<Stop> stops = stops_of(u.pairs);
  cairo_save(cr_);
  area_clip(u);
  if (p) {
    add_stops(p, stops);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, p);
  } else if (!stops.empty()) {  // a radial gradient without size shows its last colour
    const Colour k = stops.back().colour;
    cairo_set_source_rgba(cr_, k.r, k.g, k.b, k.a);
  }
  if (p || !stops.empty()) cairo_paint(cr_);
  cairo_restore(cr_);
  if (p) cairo_pattern_destroy(p);
}

// A conic gradient has no cairo pattern: every device pixel of the area gets
// the colour at its angle, clockwise from the top, less the start angle.
void Drawer::conic(const PaintUnit& u) {
  const double cx = F(u.values[4]), cy = F(u.values[5]), from = F(u.values[6]);
  const std::vector<Stop> stops = stops_of(u.pairs);
  cairo_save(cr_);
  area_clip(u);
  // The clip's extents in device pixels: under a rotation or a skew the
  // user-space box maps to a parallelogram, so all four corners count.
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
  for (const auto& [px, py] : {std::pair{x1, y1}, std::pair{x2, y1}, std::pair{x1, y2}, std::pair{x2, y2}}) {
    double ux = px, uy = py;
    cairo_user_to_device(cr_, &ux, &uy);
    lo_x = std::min(lo_x, ux), lo_y = std::min(lo_y, uy), hi_x = std::max(hi_x, ux), hi_y = std::max(hi_y, uy);
  }
  const int dx = static_cast<int>(std::floor(lo_x)), dy = static_cast<int>(std::floor(lo_y));
  const int w = static_cast<int>(std::ceil(hi_x)) - dx, h = static_cast<int>(std::ceil(hi_y)) - dy;
  if (w > 0 && h > 0 && w <= 8192 && h <= 8192) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    cairo_matrix_t inverse;
    cairo_get_matrix(cr_, &inverse);
    cairo_matrix_invert(&inverse);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < w; ++x) {
        double ux = dx + x + 0.5, uy = dy + y + 0.5;
        cairo_matrix_transform_point(&inverse, &ux, &uy);
        double deg = std::atan2(ux - cx, cy - uy) * 180 / std::numbers::pi - from;
        deg = std::fmod(deg, 360.0);
        if (deg < 0) deg += 360;
        const Colour k = colour_at(stops, deg / 360);
        auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        row[x] = byte(k.a) << 24 | byte(k.r * k.a) << 16 | byte(k.g * k.a) << 8 | byte(k.b * k.a);
      }
    }
    cairo_surface_mark_dirty(img);
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, img, dx, dy);
    cairo_paint(cr_);
    cairo_surface_destroy(img);
  }
  cairo_restore(cr_);
}

void Drawer::box_shadow(const PaintUnit& u) {
  const Rect box = rect_of(u.rect_a);
  const std::array<double, 8> radii = radii_of(u.rects_b);
  const double ox = F(u.values[4]), oy = F(u.values[5]), blur = std::max(0.0f, F(u.values[6])), spread = F(u.values[7]);
  auto grown = [&](double by) {
    std::array<double, 8> k = radii;
    for (double& v : k) {
      if (!(v > 0)) {
        v = 0;
      } else if (by > 0 && v < by) {
        // A corner rounder than the spread grows less than the spread, so a
        // small radius stays nearly sharp: (r + s) (1 + (r / s - 1)^3).
        const double t = v / by - 1;
        v = (v + by) * (1 + t * t * t);
      } else {
        v = std::max(0.0, v + by);
      }
    }
    return std::pair{Rect{box.x + ox - by, box.y + oy - by, box.w + 2 * by, box.h + 2 * by}, k};
  };
  cairo_save(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  const double margin = 3 * blur + std::abs(spread) + std::abs(ox) + std::abs(oy) + 1;
  cairo_pattern_t* solid = nullptr;
  push_group_under_clip(cr_);
  set_colour(cr_, u.colour);
  if (u.flag_c) {  // inset: everything in the box but the moved, shrunk box
    const auto [inner, k] = grown(-spread);
    cairo_rectangle(cr_, box.x - margin, box.y - margin, box.w + 2 * margin, box.h + 2 * margin);
    if (!inner.empty()) rounded_rect(cr_, inner, k);
  } else {
    const auto [outer, k] = grown(spread);
    if (!outer.empty()) rounded_rect(cr_, outer, k);
  }
  cairo_fill(cr_);
  solid = cairo_pop_group(cr_);
  cairo_pattern_t* shadow = blurred(cr_, solid, blur / 2 * device_scale(cr_));
  cairo_pattern_destroy(solid);
  // An outer shadow shows only outside the box, an inset one only inside it.
  if (u.flag_c) {
    rounded_rect(cr_, box, radii);
  } else {
    cairo_rectangle(cr_, x1 - margin, y1 - margin, x2 - x1 + 2 * margin, y2 - y1 + 2 * margin);
    rounded_rect(cr_, box, radii);
  }
  cairo_clip(cr_);
  cairo_set_source(cr_, shadow);
  cairo_paint(cr_);
  cairo_pattern_destroy(shadow);
  cairo_restore(cr_);
}

void Drawer::shape(const PaintUnit& u) {
  if (!u.style) return;
  const wire::StyleRecord& s = *u.style;
  cairo_save(cr_);
  build_path(cr_, s);
  if (s.flag2) {
    cairo_set_fill_rule(cr_, s.flag3 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    std::array<std::uint32_t, 7> g{};
    std::copy(s.values.begin() + 1, s.values.end(), g.begin());
    cairo_pattern_t* p = server(s.values[0], g, s.pairs_a);
    if (p) cairo_set_source(cr_, p);
    else set_colour(cr_, s.colour_a);
    cairo_fill_preserve(cr_);
    if (p) cairo_pattern_destroy(p);
  }
  if (s.flag14 && s.float16 > 0) {
    cairo_pattern_t* p = server(s.value18, s.seven, s.pairs_b);
    if (p) cairo_set_source(cr_, p);
    else set_colour(cr_, s.colour_b);
    cairo_set_line_width(cr_, s.float16);
    cairo_set_miter_limit(cr_, s.float19);
    cairo_set_line_cap(cr_, s.value21 == 1 ? CAIRO_LINE_CAP_ROUND : s.value21 == 2 ? CAIRO_LINE_CAP_SQUARE
                                                                                  : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, s.value22 == 1 ? CAIRO_LINE_JOIN_ROUND : s.value22 == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                                                    : CAIRO_LINE_JOIN_MITER);
    std::vector<double> dashes;
    double total = 0;
    for (std::uint32_t d : s.values_b) {
      const double v = F(d);
      dashes.push_back(std::isfinite(v) && v > 0 ? v : 0);
      total += dashes.back();
    }
    // A pattern shorter than a tenth of a pixel would cut a path into millions
    // of pieces; it draws as a solid line.
    const double offset = F(s.value17);
    if (std::isfinite(total) && total * device_scale(cr_) >= 0.1)
      cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), std::isfinite(offset) ? offset : 0);
    cairo_stroke_preserve(cr_);
    if (p) cairo_pattern_destroy(p);
  }
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

void Drawer::image(const PaintUnit& u) {
  const auto id = u.values[2], canvas = u.values[3];
  cairo_surface_t* picture = id && options_.image ? options_.image(id) : nullptr;
  if (!picture && canvas && options_.canvas) picture = options_.canvas(canvas);
  if (!picture) {
    undrawn(u, canvas ? "canvas picture" : "image " + std::to_string(id));
    return;
  }
  const Rect tile = rect_of(u.rect_a);
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  if (tile.empty() || w <= 0 || h <= 0) return;
  cairo_save(cr_);
  if (!all_zero(u.rect_c) && !curve_) {
    rounded_rect(cr_, rect_of(u.rect_c), radii_of(u.rects_b));
    cairo_clip(cr_);
  }
  cairo_translate(cr_, tile.x, tile.y);
  cairo_scale(cr_, tile.w / w, tile.h / h);
  cairo_set_source_surface(cr_, picture, 0, 0);
  // Edge pixels are repeated outwards so that a scaled picture keeps its edges.
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, w, h);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// Geometry a widget can mean: finite and within a million pixels. Integer
// fields read as floats are tiny and pass.
bool sane(float v) { return std::isfinite(v) && std::abs(v) <= 1e6f; }
template <std::size_t N>
bool sane(const std::array<std::uint32_t, N>& bits) {
  return std::all_of(bits.begin(), bits.end(), [](std::uint32_t b) { return sane(F(b)); });
}
bool sane(const PaintUnit& u) {
  if (!sane(u.rect_a) || !sane(u.rects_b) || !sane(u.rect_c) || !sane(u.values) || !sane(F(u.value5))) return false;
  if (!std::all_of(u.transform.begin(), u.transform.end(), [](float v) { return sane(v); })) return false;
  if (u.style) {
    const wire::StyleRecord& s = *u.style;
    if (!sane(s.float16) || !sane(s.float19) || !sane(F(s.value17))) return false;
    for (const auto* list : {&s.values_a, &s.values_b})
      if (!std::all_of(list->begin(), list->end(), [](std::uint32_t b) { return sane(F(b)); })) return false;
    if (!sane(s.values) || !sane(s.seven)) return false;
  }
  if (u.run_list)
    for (const wire::RunListEntry& e : u.run_list->entries)
      if (!sane(F(e.values[0])) || !sane(F(e.values[1])) || !sane(F(e.values[2]))) return false;
  return true;
}

// A unit out of range only for what lies far off the surface, cut to what can
// be seen where that keeps its look: the bounds of a layer or a filter group
// (this drawer draws a group over the whole surface, so they only bound its
// content), and the rectangles of fills, borders and clips, whose sides move
// to just past the visible area with room for the corners and the border
// width. None for any other unit, which keeps the range check as it is.
std::optional<PaintUnit> Drawer::within_view(const PaintUnit& u) {
  const std::array<double, 8> radii = radii_of(u.rects_b);
  const double corner = 2 * *std::max_element(radii.begin(), radii.end()) + 1;
  PaintUnit cut = u;
  switch (static_cast<PaintKind>(u.kind)) {
    case PaintKind::kLayerBegin: {
      cairo_matrix_t m;
      cairo_matrix_init(&m, u.transform[0], u.transform[1], u.transform[2], u.transform[3], u.transform[4],
                        u.transform[5]);
      cairo_save(cr_);
      if (std::abs(m.xx * m.yy - m.xy * m.yx) > 1e-12) cairo_transform(cr_, &m);
      const Rect view = seen(cr_, 1);
      cairo_restore(cr_);
      cut.rect_a = cut_to(u.rect_a, view);
      return cut;
    }
    case PaintKind::kFilterBegin: {
      const std::optional<double> reach = filter_reach(u.run_list.get());
      if (!reach) return std::nullopt;
      cut.rect_a = cut_to(u.rect_a, seen(cr_, *reach + 1));
      return cut;
    }
    case PaintKind::kClipBegin:
      if (u.style) return std::nullopt;
      cut.rect_a = cut_to(u.rect_a, seen(cr_, corner));
      return cut;
    case PaintKind::kFillRect:
      cut.rect_a = cut_to(u.rect_a, seen(cr_, corner));
      if (u.flag_a && !all_zero(u.rect_c)) cut.rect_c = cut_to(u.rect_c, seen(cr_, corner));
      return cut;
    case PaintKind::kBorder: {
      const double width = std::abs(F(u.value5));
      if (!std::isfinite(width)) return std::nullopt;
      cut.rect_a = cut_to(u.rect_a, seen(cr_, corner + width));
      return cut;
    }
    default: return std::nullopt;
  }
}

void Drawer::draw(const PaintUnit& u, std::size_t index) {
  const auto kind = static_cast<PaintKind>(u.kind);
  const bool ends = kind == PaintKind::kClipEnd || kind == PaintKind::kLayerEnd || kind == PaintKind::kFilterEnd;
  if (!ends && u.kind <= static_cast<std::uint8_t>(PaintKind::kBackdropFilter) && !sane(u)) {
    close_background();  // what can be seen is read outside the background's group
    if (const std::optional<PaintUnit> cut = within_view(u); cut && sane(*cut)) {
      draw_background(*cut, index);
      return;
    }
    report.errors.push_back("unit " + std::to_string(index) + ": geometry out of range");
    // A begin still opens its group, so that its end finds it.
    if (kind == PaintKind::kClipBegin) {
      cairo_save(cr_);
      cairo_rectangle(cr_, 0, 0, 0, 0);
      cairo_clip(cr_);
      stack_.push_back({Open::kClip, 1, nullptr});
    } else if (kind == PaintKind::kLayerBegin) {
      cairo_save(cr_);
      push_group_under_clip(cr_);
      stack_.push_back({Open::kHiddenLayer, 1, nullptr});
    } else if (kind == PaintKind::kFilterBegin) {
      push_group_under_clip(cr_);
      stack_.push_back({Open::kFilter, 1, nullptr});
    }
    return;
  }
  draw_background(u, index);
}

// A unit of the background being drawn joins its group; any other unit ends
// it first, and a background-like unit of a rounded box starts one.
void Drawer::draw_background(const PaintUnit& u, std::size_t index) {
  const std::optional<Curve> curve = background_curve(u);
  if (curve_ && curve != curve_) close_background();
  if (curve && !curve_) open_background(*curve);
  draw_checked(u, index);
}

void Drawer::draw_checked(const PaintUnit& u, std::size_t index) {
  const Rect r = rect_of(u.rect_a);
  switch (static_cast<PaintKind>(u.kind)) {
    case PaintKind::kFillRect:
      cairo_save(cr_);
      if (u.flag_a) {
        area_clip(u);
        set_colour(cr_, u.colour);
        cairo_paint(cr_);
      } else {
        rounded_rect(cr_, r, radii_of(u.rects_b));
        set_colour(cr_, u.colour);
        cairo_fill(cr_);
      }
      cairo_restore(cr_);
      return;
    case PaintKind::kBorder: {
      const float width = F(u.value5);
      if (!(width > 0)) return;
      cairo_save(cr_);
      rounded_rect(cr_, r, radii_of(u.rects_b));
      set_colour(cr_, u.colour);
      cairo_set_line_width(cr_, width);
      cairo_stroke(cr_);
      cairo_restore(cr_);
      return;
    }
    case PaintKind::kFillEllipse:
    case PaintKind::kStrokeEllipse: {
      if (r.empty()) return;
      cairo_save(cr_);
      cairo_translate(cr_, r.x + r.w / 2, r.y + r.h / 2);
      cairo_scale(cr_, r.w / 2, r.h / 2);
      cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
      cairo_restore(cr_);
      cairo_save(cr_);
      set_colour(cr_, u.colour);
      if (u.kind == static_cast<std::uint8_t>(PaintKind::kFillEllipse)) {
        cairo_fill(cr_);
      } else {
        cairo_set_line_width(cr_, F(u.value5) > 0 ? F(u.value5) : 1.0);
        cairo_stroke(cr_);
      }
      cairo_restore(cr_);
      return;
    }
    case PaintKind::kText: {
      const std::optional<float> size = options_.font_size ? options_.font_size(u.value6) : std::nullopt;
      if (!size) {
        undrawn(u, "text in font " + std::to_string(u.value6));
        return;
      }
      cairo_save(cr_);
      set_colour(cr_, u.colour);
      // Lines are laid out with the test font's ascent rounded (as this
      // client's metrics give it), but the browser draws its glyphs on the
      // baseline of the unrounded ascent.
      double baseline = F(u.values[1]);
      const TextFont* face = options_.text_face ? options_.text_face(u.value6) : options_.text_font;
      if (!face) baseline += 0.8 * *size - std::floor(0.8 * *size + 0.5);
      draw_text(cr_, face, *size, F(u.values[0]), baseline, u.bytes, false,
                options_.text_style ? options_.text_style(u.value6) : TextStyle{});
      cairo_restore(cr_);
      return;
    }
    case PaintKind::kImage: image(u); return;
    case PaintKind::kLinearGradient:
    case PaintKind::kRadialGradient: gradient(u); return;
    case PaintKind::kConicGradient: conic(u); return;
    case PaintKind::kClipBegin:
      cairo_save(cr_);
      if (u.style) {
        build_path(cr_, *u.style);
        cairo_set_fill_rule(cr_, u.style->flag3 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      } else {
        rounded_rect(cr_, r, radii_of(u.rects_b));
      }
      cairo_clip(cr_);
      stack_.push_back({Open::kClip, 1, nullptr});
      return;
    case PaintKind::kClipEnd: end(Open::kClip, index); return;
    case PaintKind::kVectorShape: shape(u); return;
    case PaintKind::kLayerBegin: {
      cairo_save(cr_);
      cairo_matrix_t m;
      cairo_matrix_init(&m, u.transform[0], u.transform[1], u.transform[2], u.transform[3], u.transform[4],
                        u.transform[5]);
      if (std::abs(m.xx * m.yy - m.xy * m.yx) > 1e-12) cairo_transform(cr_, &m);
      else report.errors.push_back("unit " + std::to_string(index) + ": a layer transform without an inverse");
      push_group_under_clip(cr_);
      stack_.push_back({u.flag_b ? Open::kHiddenLayer : Open::kLayer, u.scale, nullptr});
      return;
    }
    case PaintKind::kLayerEnd: end(Open::kLayer, index); return;
    case PaintKind::kBoxShadow: box_shadow(u); return;
    case PaintKind::kFilterBegin:
      push_group_under_clip(cr_);
      stack_.push_back({Open::kFilter, 1, u.run_list});
      return;
    case PaintKind::kFilterEnd: end(Open::kFilter, index); return;
    case PaintKind::kBackdropFilter: undrawn(u, "backdrop filter"); return;
  }
  undrawn(u, "kind " + std::to_string(u.kind));
}

// The file fontconfig matches for a name at a CSS weight and style; empty
// with a reason when it matches none or only a face of another family.
std::string fontconfig_file(const std::string& name, int weight, bool italic, std::string& error) {
  // A configuration of its own, destroyed after the match, so that nothing of
  // fontconfig's stays behind.
  std::string file;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) {
    error = "fontconfig did not start";
    return file;
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern) {
    FcChar8* asked = nullptr;
    std::string family;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &asked) == FcResultMatch && asked)
      family = reinterpret_cast<char*>(asked);
    // The name's own style stands for upright 400; any other request sets both.
    if (weight != 400 || italic) {
      FcPatternDel(pattern, FC_WEIGHT);
      FcPatternDel(pattern, FC_SLANT);
      FcPatternDel(pattern, FC_STYLE);
      FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
      FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    auto lower = [](std::string t) {
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    static const char* const kGeneric[] = {"sans-serif", "serif", "monospace", "sans", "mono",
                                           "system-ui",  "cursive", "fantasy"};
    const auto generic = [&](const std::string& f) {
      return std::find(std::begin(kGeneric), std::end(kGeneric), f) != std::end(kGeneric);
    };
    // The family asked for and the families the configuration puts in its
    // place for that name alone (a metric alias such as Liberation Sans for
    // Arial): those it would also put in place of a name it does not know
    // are only the fallbacks.
    const auto substituted = [&](FcPattern* p) {
      std::vector<std::string> families;
      FcChar8* f = nullptr;
      for (int i = 1; FcPatternGetString(p, FC_FAMILY, i, &f) == FcResultMatch && f; ++i)
        families.push_back(lower(reinterpret_cast<char*>(f)));
      return families;
    };
    std::vector<std::string> fallbacks;
    if (FcPattern* unknown = FcNameParse(reinterpret_cast<const FcChar8*>("qm-no-such-family"))) {
      FcConfigSubstitute(config, unknown, FcMatchPattern);
      fallbacks = substituted(unknown);
      FcPatternDestroy(unknown);
    }
    std::vector<std::string> wanted{lower(family)};
    for (std::string& f : substituted(pattern))
      if (!generic(f) && std::find(fallbacks.begin(), fallbacks.end(), f) == fallbacks.end()) wanted.push_back(std::move(f));
    FcChar8* value = nullptr;
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      // Fontconfig falls back to some face for any name: only one of the family
      // asked for, its aliases (or a generic family) is taken.
      bool same = generic(wanted.front());
      std::string got;
      for (int i = 0; !same && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch && value; ++i) {
        if (got.empty()) got = reinterpret_cast<char*>(value);
        same = std::find(wanted.begin(), wanted.end(), lower(reinterpret_cast<char*>(value))) != wanted.end();
      }
      FcChar8* path = nullptr;
      if (!same)
        error = "\"" + name + "\" is neither a font file nor a font family fontconfig knows (it would give \"" + got +
                "\")";
      else if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<char*>(path);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  if (file.empty() && error.empty()) error = "\"" + name + "\" is neither a font file nor a font fontconfig knows";
  FcConfigDestroy(config);
  return file;
}

}  // namespace

std::unique_ptr<TextFont> TextFont::open(const std::string& file_or_name, std::string& error, int weight,
                                         bool italic) {
  std::unique_ptr<TextFont> font(new TextFont);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error = "FreeType did not start";
    return nullptr;
  }
  font->library_ = library;
  FT_Face face = nullptr;
  font->file_ = file_or_name;
  // A path names a file only; anything else is a file or else a fontconfig name.
  const bool path = file_or_name.find('/') != std::string::npos;
  if (file_or_name.empty() || FT_New_Face(library, file_or_name.c_str(), 0, &face) != 0) {
    if (path || file_or_name.empty()) {
      error = "\"" + file_or_name + "\" is not a font file FreeType reads";
      return nullptr;
    }
    font->file_ = fontconfig_file(file_or_name, weight, italic, error);
    if (font->file_.empty()) return nullptr;
    if (FT_New_Face(library, font->file_.c_str(), 0, &face) != 0) {
      error = "\"" + font->file_ + "\" (fontconfig's face for \"" + file_or_name + "\") is not a font file FreeType reads";
      return nullptr;
    }
  } else if ((weight != 400 || italic) && face->family_name) {
    // Another face of the file's family, when fontconfig has one.
    std::string other_error;
    const std::string other = fontconfig_file(face->family_name, weight, italic, other_error);
    FT_Face other_face = nullptr;
    if (!other.empty() && other != file_or_name && FT_New_Face(library, other.c_str(), 0, &other_face) == 0) {
      FT_Done_Face(face);
      face = other_face;
      font->file_ = other;
    }
  }
  font->face_ = face;
  font->cairo_face_ = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(font->cairo_face_) != CAIRO_STATUS_SUCCESS) {
    error = "cairo could not use " + font->file_;
    return nullptr;
  }
  return font;
}

TextFont::~TextFont() {
  for (auto& [size, font] : sizes_) cairo_scaled_font_destroy(font);
  if (cairo_face_) cairo_font_face_destroy(cairo_face_);
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

cairo_scaled_font_t* TextFont::scaled(double size) const {
  auto it = sizes_.find(size);
  if (it != sizes_.end()) return it->second;
  cairo_matrix_t font_matrix, identity;
  cairo_matrix_init_scale(&font_matrix, size, size);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_scaled_font_t* font = cairo_scaled_font_create(cairo_face_, &font_matrix, &identity, options);
  cairo_font_options_destroy(options);
  return sizes_.emplace(size, font).first->second;
}

TextFont::Metrics TextFont::metrics(double size) const {
  cairo_font_extents_t e{};
  cairo_scaled_font_extents(scaled(size), &e);
  cairo_text_extents_t x{};
  cairo_scaled_font_text_extents(scaled(size), "x", &x);
  return {e.ascent, e.descent, -x.y_bearing, x.x_advance};
}

double TextFont::advance(double size, const std::string& text) const {
  cairo_text_extents_t e{};
  cairo_scaled_font_text_extents(scaled(size), text.c_str(), &e);
  return e.x_advance;
}

void draw_text(cairo_t* cr, const TextFont* font, double size, double x, double baseline, const std::string& text,
               bool stroke, TextStyle style) {
  const bool embolden = style.weight >= 600 && !(font && font->bold());
  const bool slant = style.italic && !(font && font->italic());
  cairo_save(cr);
  if (slant) {
    cairo_matrix_t shear;
    cairo_matrix_init(&shear, 1, 0, -0.2, 1, 0.2 * baseline, 0);
    cairo_transform(cr, &shear);
  }
  const double widen = embolden && !stroke ? size / 24 : 0;
  if (font) {
    font->draw(cr, size, x, baseline, text, stroke, widen);
  } else {
    cairo_new_path(cr);
    text_boxes(cr, size, x, baseline, text);
    if (stroke) {
      cairo_stroke(cr);
    } else if (widen > 0) {
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, widen);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

bool TextFont::bold() const { return (static_cast<FT_Face>(face_)->style_flags & FT_STYLE_FLAG_BOLD) != 0; }
bool TextFont::italic() const { return (static_cast<FT_Face>(face_)->style_flags & FT_STYLE_FLAG_ITALIC) != 0; }

void TextFont::draw(cairo_t* cr, double size, double x, double baseline, const std::string& text, bool stroke,
                    double embolden) const {
  // The glyphs of the same unhinted font the advances came from, placed by cairo at those advances.
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(scaled(size), x, baseline, text.data(), static_cast<int>(text.size()), &glyphs,
                                       &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    return;
  cairo_save(cr);
  cairo_set_font_face(cr, cairo_face_);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_get_font_options(scaled(size), options);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  if (stroke) {
    cairo_new_path(cr);
    cairo_glyph_path(cr, glyphs, count);
    cairo_stroke(cr);
  } else {
    cairo_show_glyphs(cr, glyphs, count);
    if (embolden > 0) {
      cairo_new_path(cr);
      cairo_glyph_path(cr, glyphs, count);
      cairo_set_line_width(cr, embolden);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
  cairo_glyph_free(glyphs);
}

void push_group_under_clip(cairo_t* cr) {
  cairo_push_group(cr);
  cairo_reset_clip(cr);
}

bool trace_path(cairo_t* cr, std::string_view verbs, const std::vector<std::uint32_t>& coordinates) {
  std::size_t at = 0;
  auto next = [&]() -> double { return at < coordinates.size() ? F(coordinates[at++]) : 0.0; };
  bool known = true;
  cairo_new_path(cr);
  for (char v : verbs) {
    switch (static_cast<folia::PathVerb>(v)) {
      case folia::PathVerb::kMove: {
        const double x = next(), y = next();
        cairo_move_to(cr, x, y);
        break;
      }
      case folia::PathVerb::kLine: {
        const double x = next(), y = next();
        if (cairo_has_current_point(cr)) cairo_line_to(cr, x, y);
        else cairo_move_to(cr, x, y);
        break;
      }
      case folia::PathVerb::kQuad: {
        const double x1 = next(), y1 = next(), x2 = next(), y2 = next();
        double x0 = x1, y0 = y1;
        if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
        else cairo_move_to(cr, x0, y0);
        cairo_curve_to(cr, x0 + 2.0 / 3 * (x1 - x0), y0 + 2.0 / 3 * (y1 - y0), x2 + 2.0 / 3 * (x1 - x2),
                       y2 + 2.0 / 3 * (y1 - y2), x2, y2);
        break;
      }
      case folia::PathVerb::kCubic: {
        const double x1 = next(), y1 = next(), x2 = next(), y2 = next(), x3 = next(), y3 = next();
        if (!cairo_has_current_point(cr)) cairo_move_to(cr, x1, y1);
        cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
        break;
      }
      case folia::PathVerb::kClose: cairo_close_path(cr); break;
      default: known = false;
    }
  }
  return known;
}

std::string DrawReport::text() const {
  std::string out;
  for (const auto& [name, n] : undrawn) out += (out.empty() ? "undrawn: " : ", ") + name + " x" + std::to_string(n);
  for (const std::string& e : errors) out += (out.empty() ? "" : "; ") + e;
  return out.empty() ? "all drawn" : out;
}

Surface make_surface(int width, int height, double scale, std::uint32_t backdrop) {
  const int w = std::max(1, static_cast<int>(std::ceil(width * scale))), h = std::max(1, static_cast<int>(std::ceil(height * scale)));
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  cairo_t* cr = cairo_create(s.get());
  cairo_set_source_rgb(cr, (backdrop >> 16 & 0xff) / 255.0, (backdrop >> 8 & 0xff) / 255.0, (backdrop & 0xff) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

DrawReport draw_units(cairo_surface_t* surface, const std::vector<wire::PaintUnit>& units, const DrawOptions& options) {
  DrawReport report;
  {
    Drawer d(surface, options);
    for (std::size_t i = 0; i < units.size(); ++i) d.draw(units[i], i);
    report = std::move(d.report);
  }
  cairo_surface_flush(surface);
  return report;
}

Surface png_from_bytes(const std::string& bytes) {
  struct Source {
    const std::string& bytes;
    std::size_t at = 0;
  } source{bytes};
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* s = static_cast<Source*>(closure);
    if (s->bytes.size() - s->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, s->bytes.data() + s->at, length);
    s->at += length;
    return CAIRO_STATUS_SUCCESS;
  };
  Surface s(cairo_image_surface_create_from_png_stream(read, &source));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

namespace {

// The first frame of a GIF over a transparent canvas of its screen's size;
// null when the bytes are not a GIF or its first frame does not decode.
Surface gif_from_bytes(const std::string& b) {
  std::size_t at = 0;
  auto need = [&](std::size_t n) { return at <= b.size() && b.size() - at >= n; };
  auto byte = [&]() -> unsigned { return static_cast<unsigned char>(b[at++]); };
  auto le16 = [&]() {
    const unsigned lo = byte();
    return lo | byte() << 8;
  };
  if (!need(13) || (b.compare(0, 6, "GIF87a") != 0 && b.compare(0, 6, "GIF89a") != 0)) return nullptr;
  at = 6;
  const unsigned width = le16(), height = le16(), screen = byte();
  at += 2;
  if (width == 0 || height == 0) return nullptr;
  auto read_table = [&](unsigned flags, std::vector<std::uint32_t>& table) {
    if (!(flags & 0x80)) return true;
    const std::size_t n = std::size_t{2} << (flags & 7);
    if (!need(3 * n)) return false;
    table.resize(n);
    for (std::uint32_t& c : table) {
      const unsigned r = byte(), g = byte(), bl = byte();
      c = 0xff000000u | r << 16 | g << 8 | bl;
    }
    return true;
  };
  std::vector<std::uint32_t> global, local;
  if (!read_table(screen, global)) return nullptr;
  auto skip_sub_blocks = [&]() {
    while (need(1)) {
      const unsigned n = byte();
      if (n == 0) return true;
      if (!need(n)) return false;
      at += n;
    }
    return false;
  };
  int transparent = -1;
  while (need(1)) {
    const unsigned kind = byte();
    if (kind == 0x21) {
      if (!need(1)) return nullptr;
      const unsigned label = byte();
      if (label == 0xf9 && need(6) && static_cast<unsigned char>(b[at]) == 4) {
        const unsigned flags = static_cast<unsigned char>(b[at + 1]);
        transparent = flags & 1 ? static_cast<unsigned char>(b[at + 4]) : -1;
      }
      if (!skip_sub_blocks()) return nullptr;
      continue;
    }
    if (kind != 0x2c || !need(9)) return nullptr;
    const unsigned left = le16(), top = le16(), w = le16(), h = le16(), flags = byte();
    if (!read_table(flags, local)) return nullptr;
    const std::vector<std::uint32_t>& colours = local.empty() ? global : local;
    if (!need(1)) return nullptr;
    const unsigned min_bits = byte();
    if (min_bits < 2 || min_bits > 11) return nullptr;
    std::string data;
    while (true) {
      if (!need(1)) return nullptr;
      const unsigned n = byte();
      if (n == 0) break;
      if (!need(n)) return nullptr;
      data.append(b, at, n);
      at += n;
    }
    // Variable-width codes, least significant bit first, into indices.
    const unsigned clear = 1u << min_bits, end = clear + 1;
    std::vector<std::uint16_t> prefix(4096);
    std::vector<std::uint8_t> suffix(4096), stack;
    std::vector<std::uint8_t> indices;
    const std::size_t total = std::size_t{w} * h;
    // A frame of no pixels, or more than a picture the client would draw.
    if (total == 0 || total > std::size_t{1} << 26) return nullptr;
    unsigned bits = min_bits + 1, next = clear + 2;
    int previous = -1;
    std::uint8_t first = 0;
    std::uint32_t acc = 0;
    unsigned have = 0;
    for (std::size_t i = 0; i < data.size() && indices.size() < total;) {
      while (have < bits && i < data.size()) {
        acc |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i++])) << have;
        have += 8;
      }
      if (have < bits) break;
      const unsigned code = acc & ((1u << bits) - 1);
      acc >>= bits;
      have -= bits;
      if (code == clear) {
        bits = min_bits + 1;
        next = clear + 2;
        previous = -1;
        continue;
      }
      if (code == end) break;
      unsigned c = code;
      if (previous < 0) {
        if (code >= clear) return nullptr;
        indices.push_back(first = static_cast<std::uint8_t>(code));
        previous = static_cast<int>(code);
        continue;
      }
      stack.clear();
      if (code >= next) {
        if (code > next) return nullptr;
        stack.push_back(first);
        c = static_cast<unsigned>(previous);
      }
      while (c >= clear) {
        stack.push_back(suffix[c]);
        c = prefix[c];
      }
      stack.push_back(first = static_cast<std::uint8_t>(c));
      indices.insert(indices.end(), stack.rbegin(), stack.rend());
      if (next < 4096) {
        prefix[next] = static_cast<std::uint16_t>(previous);
        suffix[next] = first;
        if (++next == 1u << bits && bits < 12) ++bits;
      }
      previous = static_cast<int>(code);
    }
    Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(out.get());
    unsigned char* pixels = cairo_image_surface_get_data(out.get());
    const int stride = cairo_image_surface_get_stride(out.get());
    // Interlaced rows come in four passes: every 8th from 0, every 8th from
    // 4, every 4th from 2, every 2nd from 1.
    std::vector<unsigned> rows;
    if (flags & 0x40) {
      static constexpr unsigned kPasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
      for (const auto& pass : kPasses)
        for (unsigned y = pass[0]; y < h; y += pass[1]) rows.push_back(y);
    } else {
      for (unsigned y = 0; y < h; ++y) rows.push_back(y);
    }
    // The last code may run past the frame's end.
    for (std::size_t k = 0; k < std::min(indices.size(), total); ++k) {
      const unsigned x = left + static_cast<unsigned>(k % w), y = top + rows[k / w];
      const unsigned index = indices[k];
      if (x >= width || y >= height || static_cast<int>(index) == transparent || index >= colours.size()) continue;
      std::memcpy(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + 4 * std::size_t{x},
                  &colours[index], 4);
    }
    cairo_surface_mark_dirty(out.get());
    return out;
  }
  return nullptr;
}

}  // namespace

Surface picture_from_bytes(const std::string& bytes) {
  return bytes.compare(0, 3, "GIF") == 0 ? gif_from_bytes(bytes) : png_from_bytes(bytes);
}

bool write_png(cairo_surface_t* surface, const std::string& path, std::string& error) {
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  if (status == CAIRO_STATUS_SUCCESS) return true;
  error = cairo_status_to_string(status);
  return false;
}

Comparison compare(cairo_surface_t* golden, cairo_surface_t* candidate, int tolerance) {
  Comparison c;
  const int w = cairo_image_surface_get_width(golden), h = cairo_image_surface_get_height(golden);
  if (w != cairo_image_surface_get_width(candidate) || h != cairo_image_surface_get_height(candidate)) return c;
  c.same_size = true;
  // Both are drawn onto plain ARGB copies so that every format compares alike.
  auto argb = [&](cairo_surface_t* s) {
    Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(out.get());
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    return out;
  };
  const Surface a = argb(golden), b = argb(candidate);
  c.diff = Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  const int sa = cairo_image_surface_get_stride(a.get()), sd = cairo_image_surface_get_stride(c.diff.get());
  const unsigned char* pa = cairo_image_surface_get_data(a.get());
  const unsigned char* pb = cairo_image_surface_get_data(b.get());
  unsigned char* pd = cairo_image_surface_get_data(c.diff.get());
  for (int y = 0; y < h; ++y) {
    const auto* ra = reinterpret_cast<const std::uint32_t*>(pa + static_cast<std::ptrdiff_t>(y) * sa);
    const auto* rb = reinterpret_cast<const std::uint32_t*>(pb + static_cast<std::ptrdiff_t>(y) * sa);
    auto* rd = reinterpret_cast<std::uint32_t*>(pd + static_cast<std::ptrdiff_t>(y) * sd);
    for (int x = 0; x < w; ++x) {
      bool near = true;
      for (int k = 0; k < 4; ++k) {
        const int va = static_cast<int>((ra[x] >> (8 * k)) & 0xFF), vb = static_cast<int>((rb[x] >> (8 * k)) & 0xFF);
        const int d = std::abs(va - vb);
        if (d > tolerance) near = false;
        c.largest = std::max(c.largest, d);
      }
      ++c.pixels;
      if (near) {
        ++c.within;
        std::uint32_t faded = 0xFF000000u;
        for (int k = 0; k < 3; ++k) faded |= (191 + ((rb[x] >> (8 * k)) & 0xFF) / 4) << (8 * k);
        rd[x] = faded;
      } else {
        rd[x] = 0xFFFF0000u;
      }
    }
  }
  cairo_surface_mark_dirty(c.diff.get());
  return c;
}

Surface over_white(cairo_surface_t* picture, int width, int height) {
  Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(out.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return out;
}

}  // namespace paint_png
