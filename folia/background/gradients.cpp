/*
 * Turns the gradient layers of a background into records with end points, centres or radii and a
 * list of stops ready for drawing. Each make function picks its layer, works out the geometry from
 * the layer's image box, and hands the length of its gradient line to resolve_color_stops, through
 * a memo if the caller gives one. That function places the stops as fractions of the line, makes
 * them cover 0 to 1 and repeats them for the repeating kinds. Lists that are too long or not
 * finite fall back to a flat average colour, so the stop count stays within kMaxGradientStops.
 */
#include "folia/background/gradients.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "folia/css/length.h"

namespace folia {

namespace {

// Tolerance for angles in degrees and for line lengths in pixels; a line shorter than this is not
// used as a divisor.
constexpr float kZero = 1e-4f;

bool near(float a, float b) { return std::fabs(a - b) < kZero; }

float resolve(const CssLength& l, float base) { return css_length_against_base(l, base); }

bool is_repeating(StringId type) {
  return type == names::kRepeatingLinearGradient || type == names::kRepeatingRadialGradient ||
         type == names::kRepeatingConicGradient;
}

// Returns null for an index past the end, a layer that is not a gradient, or another gradient
// type, so callers can try each make function in turn. The pointer leads into the caller's layers
// and lives no longer than they do.
const Gradient* gradient_layer(std::span<const BackgroundImage> layers, std::size_t index, StringId a,
                               StringId b) {
  if (index >= layers.size() || layers[index].kind != 2) return nullptr;
  const Gradient& g = layers[index].gradient;
  return g.kind == a || g.kind == b ? &g : nullptr;
}

// The position of an authored entry; nothing when it has none.
std::optional<float> entry_position(const ColorStop& stop, float line) {
  if (stop.position.is_absent()) {
    // An angle is a share of the full turn: 90 degrees becomes 0.25.
    if (stop.position_kind == 1) return stop.angle / 360.0f;
    return std::nullopt;
  }
  if (stop.position.unit == unit::kPercent) return stop.position.is_keyword ? 0.0f : stop.position.value / 100.0f;
  // A calculated position resolves its percentages against the gradient line.
  const float v = stop.position.unit == unit::kCalc ? resolve(stop.position, line) : css_length_plain_px(stop.position);
  return std::fabs(line) >= kZero ? v / line : v;
}

std::uint8_t round_channel(double v) { return static_cast<std::uint8_t>(std::min(255.0, std::round(v))); }

// Two equal stops at 0 and 1 make a plain fill in the form that drawing expects of a gradient.
void two_stop_average(std::vector<ResolvedStop>& out, const std::vector<ResolvedStop>& from, bool equal) {
  const WebColor c = average_stop_color(from, equal);
  out.assign({ResolvedStop{0, 0, 0, c}, ResolvedStop{0, 0, 1, c}});
}

// The memo is keyed by the line length alone, not by the gradient, so a memo must serve one
// gradient and be invalidated when its stops change. A failed result is remembered too, and then
// out is left untouched.
bool resolve_stops_with_memo(std::vector<ResolvedStop>& out, const Gradient& g, float line, GradientStopMemo* memo) {
  if (!memo) return resolve_color_stops(out, g.kind, g.stops, line);
  // Comparing bits lets a length that is not a number match itself, which a float comparison would
  // refuse, causing the stops to be resolved again on each call.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(line);
  if (!memo->valid || memo->line_bits != bits) {
    memo->resolved = resolve_color_stops(memo->stops, g.kind, g.stops, line);
    memo->line_bits = bits;
    memo->valid = true;
  }
  if (memo->resolved) out = memo->stops;
  return memo->resolved;
}

}  // namespace

// Averages the segments between neighbouring stops, weighted by their length, or all alike if
// equal is set. Colours are weighted by alpha, so a transparent stop adds no tint: opaque red
// fading to transparent blue gives red with alpha 128, not purple.
WebColor average_stop_color(const std::vector<ResolvedStop>& stops, bool equal) {
  double sum[3] = {0, 0, 0}, alpha = 0, total = 0;
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const ResolvedStop& p = stops[i];
    const ResolvedStop& q = stops[i + 1];
    double w = 1;
    if (!equal) {
      w = static_cast<double>(q.position) - p.position;
      // Stops at the same place enclose no area, so their segment adds nothing.
      if (!(w > 0)) continue;
    }
    const double ap = p.color.a / 255.0, aq = q.color.a / 255.0;
    sum[0] += w * (ap * p.color.r + aq * q.color.r) / 2;
    sum[1] += w * (ap * p.color.g + aq * q.color.g) / 2;
    sum[2] += w * (ap * p.color.b + aq * q.color.b) / 2;
    alpha += w * (ap + aq) / 2;
    total += w;
  }
  if (total > 0) {
    const std::uint8_t a = round_channel(alpha / total * 255);
    // Dividing by the summed alpha undoes the weighting. With no alpha at all there is no colour
    // to recover, and the result is transparent black.
    if (alpha > 0) return WebColor{0, round_channel(sum[0] / alpha), round_channel(sum[1] / alpha),
                                   round_channel(sum[2] / alpha), a};
    return WebColor{0, 0, 0, 0, a};
  }
  // Reached if no segment had any length, as with a single stop; the last colour then stands for
  // the whole list.
  return stops.empty() ? WebColor{} : stops.back().color;
}

// Gives fully transparent stops the colour of their neighbours, so that a blend of separate
// channels fades without drifting towards the colour stored in the transparent stop. Red,
// transparent, blue becomes red, transparent red, transparent blue, blue, with the middle two at
// the same position.
void split_transparent_stops(std::vector<ResolvedStop>& stops) {
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (stops[i].color.a != 0) continue;
    const auto take = [](WebColor& c, const WebColor& from) {
      c = WebColor{from.is_current_color, from.r, from.g, from.b, 0};
    };
    if (i == 0) {
      if (stops.size() >= 2) take(stops[0].color, stops[1].color);
    } else if (i + 1 == stops.size()) {
      take(stops[i].color, stops[i - 1].color);
    } else {
      ResolvedStop first = stops[i], second = stops[i];
      // A hint shapes the segment after its stop. The first copy is followed by the second at the
      // same place, so the hint stays with the second alone.
      first.hint = 0;
      first.hint_position = 0;
      take(first.color, stops[i - 1].color);
      take(second.color, stops[i + 1].color);
      stops[i] = second;
      stops.insert(stops.begin() + static_cast<std::ptrdiff_t>(i), first);
      // Without this step the loop would visit the second copy, find it transparent and split it
      // again without end.
      ++i;  // past the pair
    }
  }
}

// Works in stages that depend on each other: collect the entries, fill in missing positions, then
// pad or repeat to cover 0 to 1. It returns false just for a list without colour stops; the
// fallbacks to an average or a single colour count as success.
bool resolve_color_stops(std::vector<ResolvedStop>& out, StringId type, const std::vector<ColorStop>& stops,
                         float line) {
  out.clear();
  std::vector<bool> has_position;
  bool transparent = false;
  for (const ColorStop& stop : stops) {
    const std::optional<float> p = entry_position(stop, line);
    // A hint is no stop of its own but is stored on the stop before it. One without a position, or
    // ahead of the first stop, is dropped.
    if (stop.is_hint & 1) {
      if (!out.empty() && p) {
        out.back().hint = 1;
        out.back().hint_position = *p;
      }
      continue;
    }
    out.push_back(ResolvedStop{0, 0, p.value_or(0), stop.color});
    has_position.push_back(p.has_value());
    transparent = transparent || stop.color.a == 0;
  }
  if (out.empty()) return false;
  const std::size_t n = out.size();
  // With both ends fixed, each later gap lies between two known positions. A lone stop without a
  // position lands at 0, since this first rule already marks it as placed.
  if (!has_position[0]) {
    out[0].position = 0;
    has_position[0] = true;
  }
  if (!has_position[n - 1]) {
    out[n - 1].position = 1;
    has_position[n - 1] = true;
  }
  float running = out[0].position;
  for (std::size_t i = 0; i < n; ++i) {
    if (!has_position[i]) continue;
    // A position may not go back behind an earlier one: 0.6 followed by 0.3 becomes 0.6 and 0.6.
    // Stops without a position are skipped, as they are filled in below from the corrected values.
    out[i].position = std::max(out[i].position, running);
    running = out[i].position;
  }
  if (n > 1) {
    std::size_t i = 0;
    for (std::size_t j = 1; j < n; ++j) {
      if (!has_position[j]) continue;
      for (std::size_t k = i + 1; k < j; ++k) {
        // Spreads the stops between i and j evenly: two unplaced stops between 0 and 0.9 get 0.3
        // and 0.6.
        out[k].position = out[i].position + (out[j].position - out[i].position) * static_cast<float>(k - i) /
                                                static_cast<float>(j - i);
      }
      i = j;
    }
  }
  if (!is_repeating(type)) {
    // Stops at 0.2 and 0.8 gain copies of the end colours at 0 and 1. Padding comes before the
    // split, so a transparent end and its copy are both seen by it.
    if (out.front().position > 0) out.insert(out.begin(), ResolvedStop{0, 0, 0, out.front().color});
    if (out.back().position < 1) out.push_back(ResolvedStop{0, 0, 1, out.back().color});
    if (transparent) split_transparent_stops(out);
    // A list this long draws as its average colour.
    if (out.size() > kMaxGradientStops) {
      const std::vector<ResolvedStop> all = std::move(out);
      two_stop_average(out, all, false);
    }
    return true;
  }
  // Kept from before the split, which recolours transparent stops; the fallbacks below need the
  // colours as they were given.
  const std::vector<ResolvedStop> authored = out;
  if (transparent) split_transparent_stops(out);
  const double first = out.front().position, last = out.back().position;
  const double period = last - first;
  bool finite = true;
  for (const ResolvedStop& s : out) finite = finite && std::isfinite(s.position);
  if (!finite) {
    // Positions that are not finite cannot serve as weights, so the segments count alike.
    two_stop_average(out, authored, true);
    return true;
  }
  if (!(period > 0)) {
    // A repeating gradient whose stops all sit at one place is a plain
    // image of the last stop's colour.
    const WebColor last_colour = authored.back().color;
    out.assign({ResolvedStop{0, 0, 0, last_colour}, ResolvedStop{0, 0, 1, last_colour}});
    return true;
  }
  const double m = static_cast<double>(out.size());
  if (m > kMaxGradientStops) {
    const std::vector<ResolvedStop> all = out;
    two_stop_average(out, all, false);
    return true;
  }
  // Move the list so that it overlaps [0, 1].
  if (first > 1 || last < 0) {
    // Shifts the list by whole periods, which leaves the pattern unchanged. Stops from 2.25 to
    // 2.75 have period 0.5 and k = 5, and move by 2.5 to run from -0.25 to 0.25. Stops from -1.25
    // to -0.75 give k = -2 and move up by 1 to the same place.
    const double k = std::ceil(first / period);
    if (std::isfinite(k) && k != 0) {
      const double a = k < 1 ? last : first, b = k < 1 ? first : last;
      const double d = k < 1 ? (k + 1) * period : (k - 1) * period;
      const double nf = a + (first - b) - d, nl = a + (last - b) - d;
      // If the shifted ends would overflow a float, the list stays where it is.
      if (std::isfinite(static_cast<float>(nf)) && std::isfinite(static_cast<float>(nl))) {
        for (ResolvedStop& s : out) s.position = static_cast<float>(a + (s.position - b) - d);
      }
    }
  }
  const double f0 = out.front().position, l0 = out.back().position;
  // A rough count of the stops that repeating will need, made beforehand so that a tiny period
  // goes straight to the average. The negated test below also catches an estimate that is not a
  // number.
  double estimate = l0 >= 1 ? m : m + 1 + m * std::max(std::floor((1 - l0) / period) - 1, 0.0);
  if (f0 > 0) estimate += 1 + m * std::max(std::floor(f0 / period) - 1, 0.0);
  if (!(estimate <= kMaxGradientStops)) {
    const std::vector<ResolvedStop> all = out;
    two_stop_average(out, all, false);
    return true;
  }
  // Repeat the period forward, then backward, until [0, 1] is covered. A
  // copy of the period's first (last) stop takes the seam's position, so
  // seams stay exact.
  const std::vector<ResolvedStop> base = out;
  const float base_first = base.front().position, base_last = base.back().position;
  bool full = false;
  for (int r = 1; !full && out.back().position < 1; ++r) {
    for (const ResolvedStop& s : base) {
      if (out.back().position >= 1 || out.size() > kMaxGradientStops - 1) {
        full = true;
        break;
      }
      ResolvedStop c = s;
      c.hint = 0;
      // With stops at 0 and 0.4 the list grows to 0, 0.4, 0.4, 0.8, 0.8, 1.2 and ends there, as 1
      // is covered. Taking the seam from the last stop avoids a small gap or overlap from
      // rounding.
      c.position = s.position == base_first ? out.back().position : static_cast<float>(s.position + r * period);
      out.push_back(c);
    }
  }
  std::vector<ResolvedStop> front;
  full = false;
  for (int r = 1; !full && (front.empty() ? out.front() : front.back()).position > 0; ++r) {
    // Walks the period from its last stop to its first and collects the copies in descending
    // order, to be reversed once afterwards. For stops at 0.3 and 0.7 it adds 0.3 and -0.1, which
    // go in front as -0.1, 0.3.
    for (std::size_t i = base.size(); i-- > 0;) {
      const float current = (front.empty() ? out.front() : front.back()).position;
      if (current <= 0 || out.size() + front.size() >= kMaxGradientStops) {
        full = true;
        break;
      }
      ResolvedStop c = base[i];
      c.hint = 0;
      c.position = base[i].position == base_last ? current : static_cast<float>(base[i].position - r * period);
      front.push_back(c);
    }
  }
  if (!front.empty()) {
    std::reverse(front.begin(), front.end());
    out.insert(out.begin(), front.begin(), front.end());
  }
  // The loops also end on reaching the stop limit. A list that then still leaves part of 0 to 1
  // uncovered is replaced by its average.
  if (out.back().position < 1 || out.front().position > 0) {
    const std::vector<ResolvedStop> all = out;
    two_stop_average(out, all, false);
  }
  return true;
}

// For each axis a named side wins over a length, and a length counts only without the centre flag;
// otherwise the middle is used. A 25% position in a box 200 wide at x 10 gives x 60.
std::array<float, 2> gradient_center(const Gradient& g, const RenderRect& b) {
  const std::uint32_t f = g.side_flags;
  float x = b.x + b.width * 0.5f, y = b.y + b.height * 0.5f;
  if (f & side::kLeft) x = b.x;
  else if (f & side::kRight) x = b.x + b.width;
  else if ((f & (side::kCenterX | side::kLengthX)) == side::kLengthX) x = b.x + resolve(g.position_x, b.width);
  if (f & side::kTop) y = b.y;
  else if (f & side::kBottom) y = b.y + b.height;
  else if ((f & (side::kCenterY | side::kLengthY)) == side::kLengthY) y = b.y + resolve(g.position_y, b.height);
  return {x, y};
}

std::optional<GradientRecord> make_linear_gradient(std::span<const BackgroundImage> layers, std::size_t index,
                                                   const LayerPaintRecord& layer, GradientStopMemo* memo) {
  const Gradient* g = gradient_layer(layers, index, names::kLinearGradient, names::kRepeatingLinearGradient);
  if (!g) return std::nullopt;
  const RenderRect& box = layer.image_box;
  const float w = box.width, h = box.height;
  float a = g->angle;
  // With side flags the line aims at a corner: without the bottom flag it means top, without the
  // left flag right. Swapping width and height makes the halfway colour run through the two other
  // corners. Towards the bottom right, a square gives 135 degrees and a 200 x 100 box about 153.4.
  if (g->side_flags != 0) {
    const float yv = (g->side_flags & side::kBottom) ? -w : w;
    const float xv = (g->side_flags & side::kLeft) ? -h : h;
    a = static_cast<float>(90.0 - static_cast<double>(std::atan2(yv, xv)) * 180.0 / std::numbers::pi);
  }
  // Brings the angle into the range from 0 up to 360, which the quadrant tests rely on; -90
  // becomes 270.
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360;
  float x0, y0, x1, y1;
  // The four axis directions are handled apart because the slope formula below breaks down there:
  // the tangent grows without bound at 0 and 180, and its reciprocal at 90 and 270.
  if (near(a, 0)) {
    x0 = 0, y0 = h, x1 = 0, y1 = 0;
  } else if (near(a, 90)) {
    x0 = 0, y0 = 0, x1 = w, y1 = 0;
  } else if (near(a, 180)) {
    x0 = 0, y0 = 0, x1 = 0, y1 = h;
  } else if (near(a, 270)) {
    x0 = w, y0 = 0, x1 = 0, y1 = 0;
  } else {
    // Working from the box's centre with y upwards, this drops a perpendicular from the corner the
    // line points to and takes the crossing as the end point. The start point is its mirror image.
    // At 45 degrees in a 100 x 100 box the crossing is (50, 50), so the line runs from (0, 100) to
    // (100, 0).
    const float t = static_cast<float>(std::tan((90.0 - a) * std::numbers::pi / 180.0));
    const float u = -1 / t, hw = w / 2, hh = h / 2;
    const float cx = a < 180 ? hw : -hw;
    const float cy = (a < 90 || a >= 270) ? hh : -hh;
    const float c = cy - u * cx;
    const float xi = c / (t - u), yi = c + u * xi;
    x0 = hw - xi, y0 = hh + yi, x1 = hw + xi, y1 = hh - yi;
  }
  x0 += box.x, x1 += box.x, y0 += box.y, y1 += box.y;
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  // Pixel positions of stops are measured against this length.
  const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  GradientRecord r;
  if (!resolve_stops_with_memo(r.stops, *g, length, memo)) return std::nullopt;
  r.geometry = {x0, y0, x1, y1};
  return r;
}

std::optional<GradientRecord> make_radial_gradient(std::span<const BackgroundImage> layers, std::size_t index,
                                                   const LayerPaintRecord& layer, GradientStopMemo* memo) {
  const Gradient* g = gradient_layer(layers, index, names::kRadialGradient, names::kRepeatingRadialGradient);
  if (!g) return std::nullopt;
  const RenderRect& b = layer.image_box;
  const std::array<float, 2> centre = gradient_center(*g, b);
  const float cx = centre[0], cy = centre[1];
  const float right = b.x + b.width, bottom = b.y + b.height;
  const float dl = std::fabs(cx - b.x), dr = std::fabs(cx - right), dt = std::fabs(cy - b.y),
              db = std::fabs(cy - bottom);
  const std::array<std::array<float, 2>, 4> corners{{{b.x, b.y}, {right, b.y}, {right, bottom}, {b.x, bottom}}};
  const auto dist = [&](const std::array<float, 2>& p) {
    const double x = static_cast<double>(p[0]) - cx, y = static_cast<double>(p[1]) - cy;
    return static_cast<float>(std::sqrt(x * x + y * y));
  };
  const bool circle = g->shape == 1;
  float rx = 0, ry = 0;
  const auto corner_ellipse = [&](bool closest) {
    // k is the ratio of the radii of the ellipse that fits the sides. Keeping it, the ellipse is
    // enlarged to pass through the chosen corner: centred in a 120 x 80 box, k is 1.5 and the
    // radii come to about 84.9 and 56.6.
    const float k = closest ? std::min(dl, dr) / std::min(dt, db) : std::max(dl, dr) / std::max(dt, db);
    // A centre on an edge can make the ratio zero, infinite or undefined; the radii then stay 0.
    if (!std::isfinite(k) || k == 0) return;
    std::size_t pick = 0;
    for (std::size_t i = 1; i < 4; ++i) {
      if (closest ? dist(corners[i]) < dist(corners[pick]) : dist(corners[i]) > dist(corners[pick])) pick = i;
    }
    const double px = corners[pick][0] - cx, py = corners[pick][1] - cy;
    rx = static_cast<float>(std::sqrt(px * px + static_cast<double>(k) * k * py * py));
    ry = rx / k;
  };
  // Sizes 2 and 4 fit the nearest and farthest side, 1 and 3 the nearest and farthest corner.
  // Another value leaves both radii 0, to be set by the explicit radii below.
  switch (g->size) {
    case 2:
      if (circle) rx = ry = std::min({dl, dr, dt, db});
      else rx = std::min(dl, dr), ry = std::min(dt, db);
      break;
    case 4:
      if (circle) rx = ry = std::max({dl, dr, dt, db});
      else rx = std::max(dl, dr), ry = std::max(dt, db);
      break;
    case 1:
      if (circle) {
        rx = dist(corners[0]);
        for (const auto& c : corners) rx = std::min(rx, dist(c));
        ry = rx;
      } else {
        corner_ellipse(true);
      }
      break;
    case 3:
      if (circle) {
        rx = 0;
        for (const auto& c : corners) rx = std::max(rx, dist(c));
        ry = rx;
      } else {
        corner_ellipse(false);
      }
      break;
    default: break;
  }
  if (!g->radius_x.is_keyword && !g->radius_x.is_absent()) rx = resolve(g->radius_x, b.width);
  if (!g->radius_y.is_keyword && !g->radius_y.is_absent()) ry = resolve(g->radius_y, b.height);
  else if (circle && !g->radius_x.is_keyword && !g->radius_x.is_absent()) ry = rx;  // one radius sizes a circle
  GradientRecord r;
  // Stops in pixels are measured along the horizontal radius, for ellipses as well.
  if (!resolve_stops_with_memo(r.stops, *g, rx, memo)) return std::nullopt;
  if (is_repeating(g->kind) && (!(rx > 0) || !(ry > 0))) {
    // A zero-sized ending shape draws as a vanishingly small one: a repeating
    // gradient then repeats without end and shows its stops' average colour,
    // unless its stops sit at one place (then the last stop's colour).
    std::vector<ResolvedStop> probe;
    // A line of length 1 stands in for the vanished one, to tell whether the stops are apart. The
    // call goes past the memo, which would otherwise hold stops for a length this gradient does
    // not have.
    if (resolve_color_stops(probe, g->kind, g->stops, 1.0f) && probe.size() > 1 &&
        probe.back().position - probe.front().position > 0) {
      two_stop_average(r.stops, probe, false);
    }
  }
  r.geometry = {cx, cy, rx, ry};
  return r;
}

std::optional<GradientRecord> make_conic_gradient(std::span<const BackgroundImage> layers, std::size_t index,
                                                  const LayerPaintRecord& layer, GradientStopMemo* memo) {
  const Gradient* g = gradient_layer(layers, index, names::kConicGradient, names::kRepeatingConicGradient);
  if (!g) return std::nullopt;
  const RenderRect& b = layer.image_box;
  const std::array<float, 2> centre = gradient_center(*g, b);
  const float cx = centre[0], cy = centre[1];
  double radius = 0;
  for (const auto& [px, py] : std::array<std::array<float, 2>, 4>{
           {{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}}}) {
    const double x = static_cast<double>(px) - cx, y = static_cast<double>(py) - cy;
    // The distance to the farthest corner, so that the sweep covers the whole image box.
    radius = std::max(radius, std::sqrt(x * x + y * y));
  }
  GradientRecord r;
  // Angles and percentages do not depend on a line length, so 0 is passed and the memo stays valid
  // whatever the size of the box.
  if (!resolve_stops_with_memo(r.stops, *g, 0, memo)) return std::nullopt;
  r.hue_method = g->hue_method;
  r.colour_space = g->color_space;
  // The last two slots hold the start angle and the covering radius here, where a radial record
  // has its two radii.
  r.geometry = {cx, cy, g->from_angle, static_cast<float>(radius)};
  return r;
}

}  // namespace folia
