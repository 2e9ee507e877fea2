/*
 * Turns the four sides of a box's border into display list items. container_draw_borders picks a
 * route by visibility, uniformity, rounding and style: one border item, one uniform shape or
 * stroked ring, mitred polygons for square corners, or rings cut to wedges for rounded ones. The
 * last two routes fill runs of plain sides together first, then draw the remaining sides one by
 * one. Dotted and dashed strokes take their pattern from border_dash_pattern and are trimmed by
 * clips, whose begin and end items must stay paired. Sides are indexed left, top, right, bottom;
 * radii are x, y pairs clockwise from the top-left corner.
 */
#include "document/borders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace document {
namespace {

using Rect = std::array<float, 4>;
using Radii = std::array<float, 8>;
using Point = std::array<float, 2>;

// Each verb consumes a fixed number of floats from coords: two for a move or a line, six for a
// cubic, none for a close. Verbs and coordinates must be appended in step.
constexpr std::uint8_t kMove = 0, kLine = 1, kCubic = 3, kClose = 4;

std::array<std::uint8_t, 4> bytes_of(folia::WebColor c) { return {c.r, c.g, c.b, c.a}; }

bool visible(const folia::PaintBorderSide& s) {
  // Styles whose enumerator is below 2 draw nothing, whatever their width. A side that fails this
  // test can still have a width, and the corner geometry below keeps using it.
  return s.width > 0 && static_cast<std::uint32_t>(s.style) >= 2 && s.color.a != 0;
}

bool equal(const folia::PaintBorderSide& a, const folia::PaintBorderSide& b) {
  // Widths compare with a tolerance so that rounding in layout does not split a uniform border;
  // style and colour must match exactly.
  return std::fabs(a.width - b.width) < 0.0001f && a.style == b.style && a.color.r == b.color.r &&
         a.color.g == b.color.g && a.color.b == b.color.b && a.color.a == b.color.a;
}

bool broken(const folia::PaintBorderSide& s) {
  return s.style == folia::BorderStyle::kDotted || s.style == folia::BorderStyle::kDashed;
}

void add_polygon(VectorPath& p, const std::vector<Point>& pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    p.verbs.push_back(i == 0 ? kMove : kLine);
    p.coords.push_back(pts[i][0]);
    p.coords.push_back(pts[i][1]);
  }
  p.verbs.push_back(kClose);
}

// Returns x, y, width, height rather than two corners. The list must not be empty, since the first
// point seeds the limits.
Rect bounds_of(const std::vector<Point>& pts) {
  float x0 = pts[0][0], y0 = pts[0][1], x1 = x0, y1 = y0;
  for (const Point& q : pts) {
    x0 = std::min(x0, q[0]);
    y0 = std::min(y0, q[1]);
    x1 = std::max(x1, q[0]);
    y1 = std::max(y1, q[1]);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void push(WidgetContainer& c, PaintItem item) { push_paint_item(c.paint, std::move(item)); }

void shape(WidgetContainer& c, VectorPath path) {
  PaintItem i;
  i.kind = PaintKind::kVectorShape;
  i.shape = std::make_shared<const VectorPath>(std::move(path));
  push(c, std::move(i));
}

void open_clip(WidgetContainer& c, VectorPath path, const Rect& rect) {
  PaintItem clip;
  clip.kind = PaintKind::kClipBegin;
  clip.rect = rect;
  clip.shape = std::make_shared<const VectorPath>(std::move(path));
  WriteBorrow hold(c.paint.borrow);
  // The clip is recorded twice, in the item list and among the clips still open, so the clone has
  // to be taken before the item is moved away.
  c.paint.open_clips.push_back(clone_paint_item(clip));
  c.paint.items.push_back(std::move(clip));
}

void close_clip(WidgetContainer& c) {
  WriteBorrow hold(c.paint.borrow);
  // Undoes the push made by open_clip; the end item is appended even if no open clip is recorded.
  if (!c.paint.open_clips.empty()) c.paint.open_clips.pop_back();
  PaintItem end;
  end.kind = PaintKind::kClipEnd;
  c.paint.items.push_back(std::move(end));
}

Radii reduced(const Radii& r, const std::array<float, 8>& by) {
  Radii out;
  // Radii stop at zero, so an inset deeper than the curve gives a square inner corner instead of a
  // negative radius.
  for (std::size_t i = 0; i < 8; ++i) out[i] = std::max(0.0f, r[i] - by[i]);
  return out;
}

Radii reduced(const Radii& r, float by) { return reduced(r, {by, by, by, by, by, by, by, by}); }

Rect sized(float x, float y, float w, float h) { return {x, y, std::max(0.0f, w), std::max(0.0f, h)}; }

// The length of the centre line of a rounded rectangle.
float perimeter(const Rect& r, const Radii& radii) {
  if (r[2] <= 0 || r[3] <= 0) return 0;
  const float hw = r[2] / 2, hh = r[3] / 2;
  // Starts from the square outline and swaps each corner's two straight pieces, rx + ry, for the
  // arc's length. A 100 by 50 box with radii of 10 gives 300 + 4 * (15.71 - 20) = 282.8, floored
  // to 282.
  float sum = 2 * (r[2] + r[3]);
  for (std::size_t k = 0; k < 4; ++k) {
    const float rx = std::clamp(radii[2 * k], 0.0f, hw), ry = std::clamp(radii[2 * k + 1], 0.0f, hh);
    // A quarter of Ramanujan's approximation for an ellipse's perimeter. If either radius is zero,
    // the square root is just the other radius, so the corner adds nothing to the sum.
    const float arc = rx > 0 && ry > 0
                          ? 0.7853982f * (3 * (rx + ry) - std::sqrt((3 * rx + ry) * (rx + 3 * ry)))
                          : std::sqrt(rx * rx + ry * ry);
    sum += arc - rx - ry;
  }
  return std::floor(sum);
}

void stroke_border_ring(WidgetContainer& c, const Rect& outer, const Radii& outer_r, const Rect& inner,
                        const Radii& inner_r, const Rect& centre, const Radii& centre_r, bool dotted, float w,
                        float cover, folia::WebColor color) {
  const DashPattern pattern = border_dash_pattern(dotted, true, perimeter(centre, centre_r), w);
  VectorPath ring;
  path_add_rounded_rect(ring, outer, outer_r);
  path_add_rounded_rect(ring, inner, inner_r);
  ring.has_fill = 1;
  // Both contours run the same way round, so the hole in the clip depends on this fill rule and
  // not on winding.
  ring.fill_rule = 1;
  open_clip(c, std::move(ring), outer);
  VectorPath stroke;
  path_add_rounded_rect(stroke, centre, centre_r);
  stroke.has_stroke = 1;
  stroke.stroke_color = bytes_of(color);
  // Round dots need the exact width, as it is their diameter. Other strokes are drawn too wide on
  // purpose and cut back by the ring clip: a cover of 4 gives 8.8, or 4.4 on each side of the
  // centre line, so the ring is filled to both edges.
  stroke.stroke_width = pattern.round ? w : 2.2f * cover;
  apply_dash_pattern(stroke, pattern);
  shape(c, std::move(stroke));
  close_clip(c);
}

void draw_uniform_border(WidgetContainer& c, const folia::PaintBorderSide& s, const Rect& b, const Radii& r) {
  const float w = s.width;
  if (s.style == folia::BorderStyle::kDouble) {
    VectorPath p;
    path_add_rounded_rect(p, b, r);
    // The insets alternate between painted and empty: with w = 6 the contours lie at 0, 2, 4 and
    // 6, which paints 0 to 2 and 4 to 6. An inset that leaves no area is skipped.
    for (const float i : {w / 3, 2 * w / 3, w}) {
      const Rect in{b[0] + i, b[1] + i, b[2] - 2 * i, b[3] - 2 * i};
      if (in[2] > 0 && in[3] > 0) path_add_rounded_rect(p, in, reduced(r, i));
    }
    p.has_fill = 1;
    p.fill_rule = 1;
    p.fill_color = bytes_of(s.color);
    shape(c, std::move(p));
    return;
  }
  stroke_border_ring(c, b, r, sized(b[0] + w, b[1] + w, b[2] - 2 * w, b[3] - 2 * w), reduced(r, w),
                     sized(b[0] + w / 2, b[1] + w / 2, b[2] - w, b[3] - w), reduced(r, w / 2),
                     s.style == folia::BorderStyle::kDotted, w, w, s.color);
}

// The part of a side's region (outer corners first, then the inner corners
// in reverse) between the fractions `from` and `to` of its width.
std::vector<Point> side_band(const std::vector<Point>& region, float from, float to) {
  auto at = [](const Point& a, const Point& b, float f) { return Point{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f}; };
  // Points move along the corner diagonals, region[0] to region[3] and region[1] to region[2], so
  // a band keeps the side's mitred ends. For a side 6 wide, fractions 0 to 1/3 give its outer 2
  // units.
  return {at(region[0], region[3], from), at(region[1], region[2], from), at(region[1], region[2], to),
          at(region[0], region[3], to)};
}

// A side drawn as one filled area of its colour: solid, or too thin for two lines.
bool plain(const folia::PaintBorderSide& s) {
  // Any visible style other than dotted, dashed or a double of width 3 or more is filled solid.
  return visible(s) && !broken(s) && !(s.style == folia::BorderStyle::kDouble && s.width >= 3);
}

// Side k's plain neighbour after it (k + 1) draws in one shape with it.
bool joins_next(const std::array<folia::PaintBorderSide, 4>& sides, std::size_t k) {
  const folia::PaintBorderSide &a = sides[k], &n = sides[(k + 1) % 4];
  return plain(a) && plain(n) && a.color.r == n.color.r && a.color.g == n.color.g && a.color.b == n.color.b &&
         a.color.a == n.color.a;
}

// Runs of plain sides of one colour, as (first side, count); a run of four is
// the whole ring. Sides not in a run are left out.
std::vector<std::pair<std::size_t, std::size_t>> plain_runs(const std::array<folia::PaintBorderSide, 4>& sides) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t joins = 0;
  for (std::size_t k = 0; k < 4; ++k) joins += joins_next(sides, k) ? 1 : 0;
  // A closed ring has no first side, and the search below would skip every side, so it is answered
  // here.
  if (joins == 4) return {{0, 4}};
  for (std::size_t k = 0; k < 4; ++k) {
    // A run is reported only from its first side, the one its predecessor does not join. With
    // left, top and bottom red and right blue, the result is (2, 1) and (3, 3), the latter
    // wrapping through bottom, left and top. The count loop ends because at least one join is
    // missing.
    if (!plain(sides[k]) || joins_next(sides, (k + 3) % 4)) continue;
    std::size_t n = 1;
    while (joins_next(sides, (k + n - 1) % 4)) ++n;
    runs.emplace_back(k, n);
  }
  return runs;
}

// Adjacent sides of one colour fill as one shape, so that no anti-aliased
// seam shows along the corner diagonal between them.
void square_corners(WidgetContainer& c, const std::array<folia::PaintBorderSide, 4>& sides, const Rect& b) {
  const float x = b[0], y = b[1], W = b[2], H = b[3];
  const float L = sides[0].width, T = sides[1].width, R = sides[2].width, B = sides[3].width;
  const std::vector<Point> regions[4] = {
      {{x, y + H}, {x, y}, {x + L, y + T}, {x + L, y + H - B}},
      {{x, y}, {x + W, y}, {x + W - R, y + T}, {x + L, y + T}},
      {{x + W, y}, {x + W, y + H}, {x + W - R, y + H - B}, {x + W - R, y + T}},
      {{x + W, y + H}, {x, y + H}, {x + L, y + H - B}, {x + W - R, y + H - B}},
  };
  // Corners top-left, top-right, bottom-right, bottom-left, outer and inner;
  // side k runs from corner k - 1 to corner k.
  const Point outer[4] = {{x, y}, {x + W, y}, {x + W, y + H}, {x, y + H}};
  const Point inner[4] = {{x + L, y + T}, {x + W - R, y + T}, {x + W - R, y + H - B}, {x + L, y + H - B}};
  for (const auto& [first, count] : plain_runs(sides)) {
    std::vector<Point> outline;
    // A run of n sides touches n + 1 corners: outer ones forwards, then inner ones backwards. For
    // run (3, 3) that is outer 2, 3, 0, 1 and inner 1, 0, 3, 2. A full ring leaves the outline
    // empty.
    for (std::size_t i = 0; i <= count && count < 4; ++i) outline.push_back(outer[(first + 3 + i) % 4]);
    for (std::size_t i = count + 1; i-- > 0 && count < 4;) outline.push_back(inner[(first + 3 + i) % 4]);
    VectorPath p;
    if (count == 4) {
      add_polygon(p, {outer[0], outer[1], outer[2], outer[3]});
      // The inner corners go round the opposite way to the outer ones, which leaves the centre
      // empty without setting a fill rule.
      add_polygon(p, {inner[0], inner[3], inner[2], inner[1]});
    } else {
      add_polygon(p, outline);
    }
    p.has_fill = 1;
    p.fill_color = bytes_of(sides[first].color);
    shape(c, std::move(p));
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const folia::PaintBorderSide& s = sides[k];
    if (!visible(s) || plain(s)) continue;
    // Plain sides are already filled, so a side that is not broken here is a double of width 3 or
    // more.
    if (!broken(s)) {
      // Two lines, the outer and the inner third of the side, with the gap
      // between them on this side only.
      VectorPath p;
      add_polygon(p, side_band(regions[k], 0, 1.0f / 3));
      add_polygon(p, side_band(regions[k], 2.0f / 3, 1));
      p.has_fill = 1;
      p.fill_color = bytes_of(s.color);
      shape(c, std::move(p));
      continue;
    }
    VectorPath clip;
    add_polygon(clip, regions[k]);
    // The stroke below runs the full length of the box edge; this clip cuts its ends to the mitred
    // corners.
    open_clip(c, std::move(clip), bounds_of(regions[k]));
    const float w = s.width;
    Point a, e;
    if (k == 0) {
      a = {x + L / 2, y}, e = {x + L / 2, y + H};
    } else if (k == 1) {
      a = {x, y + T / 2}, e = {x + W, y + T / 2};
    } else if (k == 2) {
      a = {x + W - R / 2, y}, e = {x + W - R / 2, y + H};
    } else {
      a = {x, y + H - B / 2}, e = {x + W, y + H - B / 2};
    }
    // Only the length used to fit the pattern is rounded; the line's end points stay where they
    // are.
    const float length = std::round(k == 1 || k == 3 ? W : H);
    const DashPattern pattern = border_dash_pattern(s.style == folia::BorderStyle::kDotted, false, length, w);
    if (pattern.round) {
      const bool vertical = k == 0 || k == 2;
      // Round dots reach w / 2 beyond their centres, so the first and last centres move inwards by
      // that much to keep whole dots inside the box edge.
      a[vertical ? 1 : 0] += w / 2;
      e[vertical ? 1 : 0] -= w / 2;
    }
    VectorPath line;
    line.verbs = {kMove, kLine};
    line.coords = {a[0], a[1], e[0], e[1]};
    line.has_stroke = 1;
    line.stroke_color = bytes_of(s.color);
    line.stroke_width = w;
    apply_dash_pattern(line, pattern);
    shape(c, std::move(line));
    close_clip(c);
  }
}

void rounded_corners(WidgetContainer& c, const std::array<folia::PaintBorderSide, 4>& sides, const Radii& r,
                     const Rect& b) {
  const float x = b[0], y = b[1], W = b[2], H = b[3];
  const float L = sides[0].width, T = sides[1].width, R = sides[2].width, B = sides[3].width;
  // Corners top-left, top-right, bottom-right, bottom-left: outer point and
  // diagonal direction.
  const Point corner[4] = {{x, y}, {x + W, y}, {x + W, y + H}, {x, y + H}};
  const Point dir[4] = {{L, T}, {-R, T}, {-R, -B}, {L, -B}};
  const float mid_x = x + W / 2, mid_y = y + H / 2;
  const Rect inner = sized(x + L, y + T, W - L - R, H - T - B);
  // Each horizontal radius shrinks by the width of the left or right side and each vertical one by
  // the top or bottom, so unequal sides give elliptical inner corners.
  const Radii inner_r = reduced(r, {L, T, R, T, R, B, L, B});
  const Rect centre{x + L / 2, y + T / 2, W - (L + R) / 2, H - (T + B) / 2};
  const Radii centre_r = reduced(r, {L / 2, T / 2, R / 2, T / 2, R / 2, B / 2, L / 2, B / 2});
  // Sides left, top, right, bottom: the corner before and after each.
  static constexpr std::size_t kBefore[4] = {3, 0, 1, 2}, kAfter[4] = {0, 1, 2, 3};
  // The wedge of side k: its outer edge and the corner diagonals, meeting in
  // the middle of the box.
  auto wedge_of = [&](std::size_t k) {
    const std::size_t o = kBefore[k], p = kAfter[k];
    const bool vertical = k == 0 || k == 2;
    const std::size_t axis = vertical ? 0 : 1;
    const float middle = vertical ? mid_x : mid_y;
    // How many diagonal steps reach the middle of the box. The divisor is the width of side k
    // itself, with a sign, so wedge_of may be called only for sides of non-zero width; both
    // callers pass visible ones.
    const float tP = (middle - corner[p][axis]) / dir[p][axis];
    const float tO = (middle - corner[o][axis]) / dir[o][axis];
    const Point O = corner[o], P = corner[p], dO = dir[o], dP = dir[p];
    // Zero means parallel diagonals, as for a top side between left and right sides of zero width;
    // they never cross, and the division below must be avoided.
    const float d = dP[0] * dO[1] - dO[0] * dP[1];
    if (d != 0) {
      // O + a dO = P + b dP.
      const float qx = P[0] - O[0], qy = P[1] - O[1];
      const float a = (qx * dP[1] - qy * dP[0]) / (dO[0] * dP[1] - dO[1] * dP[0]);
      const float bb = (qx * dO[1] - qy * dO[0]) / (dO[0] * dP[1] - dO[1] * dP[0]);
      // The wedge is a triangle if the diagonals cross before the middle line. In a 100 by 40 box
      // with sides of 10, the left side has a = bb = 2 against a limit of 5, so its tip is (20,
      // 20).
      if (a > 0 && bb < tP && a < tO) return std::vector<Point>{O, P, {O[0] + a * dO[0], O[1] + a * dO[1]}};
    }
    // Otherwise both diagonals stop at the middle line. In that same box the top side has a = 5
    // against a limit of 2, giving (0, 0), (100, 0), (80, 20), (20, 20).
    return std::vector<Point>{O, P, {P[0] + tP * dP[0], P[1] + tP * dP[1]}, {O[0] + tO * dO[0], O[1] + tO * dO[1]}};
  };
  // The ring between the outer and inner edges, with the middle third of
  // every side left out for two lines.
  auto ring_of = [&](bool two_lines, folia::WebColor color) {
    VectorPath ring;
    path_add_rounded_rect(ring, b, r);
    // The two extra contours lie at one and two thirds of each side's own width, so the gap
    // narrows or widens around a corner between unequal sides.
    if (two_lines) {
      for (const float f : {1.0f / 3, 2.0f / 3}) {
        path_add_rounded_rect(ring, sized(x + L * f, y + T * f, W - (L + R) * f, H - (T + B) * f),
                              reduced(r, {L * f, T * f, R * f, T * f, R * f, B * f, L * f, B * f}));
      }
    }
    path_add_rounded_rect(ring, inner, inner_r);
    ring.has_fill = 1;
    ring.fill_rule = 1;
    ring.fill_color = bytes_of(color);
    return ring;
  };
  // Adjacent sides of one colour fill the ring once, cut to their wedges
  // together, so that no anti-aliased seam shows along the diagonal between.
  for (const auto& [first, count] : plain_runs(sides)) {
    // A full ring needs no wedge clip, as nothing has to be kept off another side.
    if (count == 4) {
      shape(c, ring_of(false, sides[first].color));
      continue;
    }
    VectorPath clip;
    std::vector<Point> all;
    for (std::size_t i = 0; i < count; ++i) {
      const std::vector<Point> wedge = wedge_of((first + i) % 4);
      add_polygon(clip, wedge);
      all.insert(all.end(), wedge.begin(), wedge.end());
    }
    open_clip(c, std::move(clip), bounds_of(all));
    shape(c, ring_of(false, sides[first].color));
    close_clip(c);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const folia::PaintBorderSide& s = sides[k];
    // Each remaining side draws the whole ring in its own style, and its wedge clip keeps only the
    // part that belongs to it.
    if (!visible(s) || plain(s)) continue;
    const bool vertical = k == 0 || k == 2;
    const std::vector<Point> wedge = wedge_of(k);
    VectorPath clip;
    add_polygon(clip, wedge);
    open_clip(c, std::move(clip), bounds_of(wedge));
    if (!broken(s)) {
      // Two lines, cut to this side by the wedge.
      shape(c, ring_of(true, s.color));
    } else {
      // Near a corner the wedge can hold part of the ring as thick as the adjoining side, so the
      // stroke must cover the widest of the three. A left side of 2 beside a top of 12 gets a
      // cover of 12.
      const float cover = vertical ? std::max({s.width, T, B}) : std::max({s.width, L, R});
      stroke_border_ring(c, b, r, inner, inner_r, centre, centre_r, s.style == folia::BorderStyle::kDotted, s.width,
                         cover, s.color);
    }
    close_clip(c);
  }
}

}  // namespace

DashPattern border_dash_pattern(bool dotted, bool closed, float L, float w) {
  DashPattern p;
  // Written as negations so that a NaN length or width also returns the default pattern.
  if (!(L > 0) || !(w > 0)) return p;
  if (dotted && w > 3) {
    p.solid = false;
    p.round = true;
    // With less than two widths of length the count n below would be zero and divide by zero. A
    // gap of 2 * w is longer than L, so no second dot fits.
    if (L < 2 * w) {
      p.gap = 2 * w;
      return p;
    }
    // Kept as floats: the counts may be far beyond any integer.
    const float n = std::floor(L / (2 * w)), m = std::floor((L + w) / (2 * w));
    // A closed outline has as many gaps as dots, an open line one fewer. The alternative fits one
    // dot more; whichever gap is nearer to w wins, and a tie takes the extra dot.
    const float primary = closed ? (L - w * n) / n : (L - w * m) / (m - 1);
    const float alternative = closed ? (L - w * (n + 1)) / (n + 1) : (L - w * (m + 1)) / m;
    const float g = alternative > 0 && std::fabs(primary - w) >= std::fabs(alternative - w) ? alternative : primary;
    // For round dots the gap is the distance between centres. An open side of 100 with w = 10
    // takes g = 8, so six dots span 5 * 18 = 90, exactly the inset line; the 0.01 keeps the last
    // dot from falling past its end.
    p.gap = w + g - 0.01f;
    // An open line can have m = 1, which makes the primary gap infinite. With L = 20 and w = 10
    // the alternative is 0 and is refused, so the gap becomes 40, longer than the line.
    if (!std::isfinite(p.gap)) p.gap = L + 2 * w;
    return p;
  }
  float dash, gap;
  if (dotted) {
    dash = gap = w;
    if (L <= 2 * w) return p;
  } else {
    dash = w < 3 ? 3 * w : 2 * w;
    gap = w < 3 ? 2 * w : w;
    // Too short to show a break: returned before solid is cleared.
    if (L <= 2 * dash) return p;
  }
  p.solid = false;
  const float s = closed ? gap + dash : gap + 2 * dash;
  // Scales the pattern to fit exactly when there is no room for a full one. An open dashed side of
  // 18 with w = 4 has s = 20, so dash 8 and gap 4 become 7.2 and 3.6, and 7.2 + 3.6 + 7.2 = 18.
  if (L <= s) {
    p.dash = L * dash / s;
    p.gap = L * gap / s;
    return p;
  }
  p.dash = dash;
  // Small dots keep a gap equal to their width; only dashes have the gap stretched to fit the
  // length.
  if (dotted) {
    p.gap = gap;
    return p;
  }
  const float n = std::floor(L / (dash + gap)), m = std::floor((L + gap) / (dash + gap));
  const float primary = closed ? (L - dash * n) / n : (L - dash * m) / (m - 1);
  const float alternative = closed ? (L - dash * (n + 1)) / (n + 1) : (L - dash * (m + 1)) / m;
  // An open side of 100 with w = 2 has dash 6 and gap 4: ten dashes need gaps of 4.44, eleven need
  // 3.4. The first is nearer to 4, so ten are drawn.
  p.gap = alternative > 0 && std::fabs(primary - gap) >= std::fabs(alternative - gap) ? alternative : primary;
  return p;
}

void apply_dash_pattern(VectorPath& path, const DashPattern& pattern) {
  // Only the low 32 bits carry the round flag; the high half of stroke_style is preserved. A solid
  // pattern leaves any dashes already in the path untouched.
  path.stroke_style = (path.stroke_style & ~0xFFFF'FFFFull) | (pattern.round ? 1u : 0u);
  if (pattern.solid) return;
  path.dashes = {pattern.dash, pattern.gap};
}

void path_add_rounded_rect(VectorPath& p, const std::array<float, 4>& r, const std::array<float, 8>& radii) {
  // Control points lie this fraction of the radius from each arc's ends towards the corner, the
  // usual cubic approximation of a quarter ellipse.
  const float k = 0.5523f;
  const float x = r[0], y = r[1], W = r[2], H = r[3];
  const float tlx = radii[0], tly = radii[1], trx = radii[2], try_ = radii[3], brx = radii[4], bry = radii[5],
              blx = radii[6], bly = radii[7];
  // Contours are appended, so repeated calls build nested rings in one path. All run clockwise
  // from the top edge, and a zero radius still emits its cubic, collapsed to the corner point.
  auto add = [&](std::uint8_t verb, std::initializer_list<float> coords) {
    p.verbs.push_back(verb);
    p.coords.insert(p.coords.end(), coords);
  };
  add(kMove, {x + tlx, y});
  add(kLine, {x + W - trx, y});
  add(kCubic, {x + W - trx + trx * k, y, x + W, y + try_ - try_ * k, x + W, y + try_});
  add(kLine, {x + W, y + H - bry});
  add(kCubic, {x + W, y + H - bry + bry * k, x + W - brx + brx * k, y + H, x + W - brx, y + H});
  add(kLine, {x + blx, y + H});
  add(kCubic, {x + blx - blx * k, y + H, x, y + H - bly + bly * k, x, y + H - bly});
  add(kLine, {x, y + tly});
  add(kCubic, {x, y + tly - tly * k, x + tlx - tlx * k, y, x + tlx, y});
  add(kClose, {});
}

void container_draw_borders(WidgetContainer& c, const folia::BordersRecord& borders, const folia::RenderRect& box) {
  if (c.paint.paint_disabled) return;
  const auto& sides = borders.sides;
  const bool any = std::any_of(sides.begin(), sides.end(), visible);
  if (!any) return;
  const Rect b{box.x, box.y, box.width, box.height};
  const Radii& r = borders.radii;
  const bool all_visible = std::all_of(sides.begin(), sides.end(), visible);
  // Invisible sides rule out uniformity even when all four are alike, because the uniform routes
  // draw the whole ring.
  const bool uniform = all_visible && std::all_of(sides.begin(), sides.end(), [&](const auto& s) { return equal(s, sides[0]); });
  const bool rounded = std::any_of(r.begin(), r.end(), [](float v) { return v != 0; });
  if (uniform) {
    if ((broken(sides[0]) && rounded) || (sides[0].style == folia::BorderStyle::kDouble && sides[0].width >= 3)) {
      draw_uniform_border(c, sides[0], b, r);
      return;
    }
  }
  // A square border that is uniform and unbroken falls through to the single ring item; mixed or
  // broken sides need polygons.
  if (!rounded) {
    const bool any_broken = std::any_of(sides.begin(), sides.end(), [](const auto& s) { return visible(s) && broken(s); });
    if (any_broken || !uniform) {
      square_corners(c, sides, b);
      return;
    }
  }
  if (uniform) {
    const float w = sides[0].width;
    PaintItem ring;
    ring.kind = PaintKind::kBorder;
    // The item's rectangle is the centre line of the stroke: a 100 by 50 box at the origin with w
    // = 4 gives 2, 2, 96, 46, and the radii shrink by the same 2.
    ring.rect = {b[0] + w / 2, b[1] + w / 2, b[2] - w, b[3] - w};
    ring.radii = reduced(r, w / 2);
    ring.color = bytes_of(sides[0].color);
    // The width travels as the float's bit pattern, not as a converted integer, so a fraction such
    // as 1.5 survives; a reader must cast the bits back.
    ring.value_a = std::bit_cast<std::uint32_t>(w);
    push(c, std::move(ring));
    return;
  }
  rounded_corners(c, sides, r, b);
}

}  // namespace document
