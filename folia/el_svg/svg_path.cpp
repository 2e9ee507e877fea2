/*
 * Builds paths as a list of verbs beside a flat list of coordinates, from shape helpers or from
 * SVG path data. Each verb owns a fixed number of points: one for a move or line, two for a
 * quadratic, three for a cubic, none for a close. Readers must step through both lists together,
 * so a verb and its points are always added together. The path also carries the current point, the
 * subpath start and the last control points, which path_parse_data needs for relative and smooth
 * commands. Arcs become cubics, so there is no arc verb.
 */
#include "folia/el_svg/svg_path.h"

#include <algorithm>
#include <cmath>

#include "folia/el_svg/svg_number.h"

namespace folia {

void path_move_to(SvgPath& path, float x, float y) {
  path.verbs.push_back(PathVerb::kMove);
  path.points.push_back(x);
  path.points.push_back(y);
  // The start is kept so that path_close can return the current point to it.
  path.current_x = path.start_x = x;
  path.current_y = path.start_y = y;
}

void path_line_to(SvgPath& path, float x, float y) {
  path.verbs.push_back(PathVerb::kLine);
  path.points.push_back(x);
  path.points.push_back(y);
  path.current_x = x;
  path.current_y = y;
}

void path_close(SvgPath& path) {
  path.verbs.push_back(PathVerb::kClose);
  // Drawing after a close without a new move goes on from the subpath's start.
  path.current_x = path.start_x;
  path.current_y = path.start_y;
}

void path_cubic_to(SvgPath& path, float x1, float y1, float x2, float y2, float x, float y) {
  path.verbs.push_back(PathVerb::kCubic);
  path.points.insert(path.points.end(), {x1, y1, x2, y2, x, y});
  // Kept for a following S command, which mirrors the second control point. Arcs and rounded
  // shapes overwrite it too, so it has meaning only while previous_command is C or S.
  path.cubic_control_x = x2;
  path.cubic_control_y = y2;
  path.current_x = x;
  path.current_y = y;
}

void path_add_ellipse(SvgPath& path, float cx, float cy, float rx, float ry) {
  const float k = kCircleFactor;
  // Starts at the rightmost point and runs through (cx, cy + ry), one cubic per quarter.
  // kCircleFactor sets how far the control points lie along the tangents, as a fraction of the
  // radius.
  path_move_to(path, cx + rx, cy);
  path_cubic_to(path, cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
  path_cubic_to(path, cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
  path_cubic_to(path, cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
  path_cubic_to(path, cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
  path_close(path);
}

void path_quad_to(SvgPath& path, float x1, float y1, float x, float y) {
  path.verbs.push_back(PathVerb::kQuad);
  path.points.insert(path.points.end(), {x1, y1, x, y});
  path.quad_control_x = x1;
  path.quad_control_y = y1;
  path.current_x = x;
  path.current_y = y;
}

void path_add_rounded_rect(SvgPath& path, float x, float y, float w, float h, float rx, float ry) {
  // Radii are limited to half the side so opposite corners cannot overlap: with w = 40, an rx of
  // 30 becomes 20.
  if (w / 2 < rx) rx = w / 2;
  ry = std::min(h / 2, ry);
  const float right = x + w, bottom = y + h;
  // One radius of zero or less makes all four corners square.
  if (rx <= 0 || ry <= 0) {
    path_move_to(path, x, y);
    path_line_to(path, right, y);
    path_line_to(path, right, bottom);
    path_line_to(path, x, bottom);
    path_close(path);
    return;
  }
  const float k = kCircleFactor;
  path_move_to(path, x + rx, y);
  path_line_to(path, right - rx, y);
  path_cubic_to(path, right - rx + rx * k, y, right, y + ry - ry * k, right, y + ry);
  path_line_to(path, right, bottom - ry);
  path_cubic_to(path, right, bottom - ry + ry * k, right - rx + rx * k, bottom, right - rx, bottom);
  path_line_to(path, x + rx, bottom);
  path_cubic_to(path, x + rx - rx * k, bottom, x, bottom - ry + ry * k, x, bottom - ry);
  path_line_to(path, x, y + ry);
  path_cubic_to(path, x, y + ry - ry * k, x + rx - rx * k, y, x + rx, y);
  path_close(path);
}

void path_arc_to(SvgPath& path, bool large_arc, bool sweep, float rx, float ry, float rotation, float x, float y) {
  const float x0 = path.current_x, y0 = path.current_y;
  // Zero radii would be divided by below, and equal end points leave no chord to find a centre
  // from, so both cases become a line.
  if (rx == 0 || ry == 0 || (x == x0 && y == y0)) {
    path_line_to(path, x, y);
    return;
  }
  const float phi = rotation * 3.1415927f / 180;
  const float co = std::cos(phi), si = std::sin(phi);
  const float hx = (x0 - x) / 2, hy = (y0 - y) / 2;
  // Half the chord, turned into the ellipse's own axes. There the start is (x1, y1) and the end is
  // (-x1, -y1), with the chord's midpoint as origin.
  const float x1 = co * hx + si * hy, y1 = co * hy - si * hx;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const float lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // The radii are too small to span the chord, so both grow by the same factor. From (0, 0) to
  // (10, 0) with radii of 1, lambda is 25 and the radii become 5, just enough for a half circle.
  if (lambda > 1) {
    const float s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const float q = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // The max keeps rounding error from putting a slightly negative value under the root when the
  // ellipse only just fits.
  float coef = q > 0 ? std::sqrt(std::max(0.0f, (rx * rx * ry * ry - q) / q)) : 0;
  // Two ellipses of this size pass through both points; the sign picks the centre that matches the
  // two flags.
  if (large_arc == sweep) coef = -coef;
  const float cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const float ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry, vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
  const float theta1 = std::atan2(uy, ux);
  float dtheta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  // Extreme values can overflow to infinity or NaN; a line still reaches the end point.
  if (!std::isfinite(theta1) || !std::isfinite(dtheta)) {
    path_line_to(path, x, y);
    return;
  }
  const float cx = (x0 + x) / 2 + co * cx1 - si * cy1, cy = (y0 + y) / 2 + si * cx1 + co * cy1;
  // atan2 gives the shorter way round. A full turn is added or taken off where its direction
  // disagrees with `sweep`: -90 degrees with sweep set becomes 270.
  if (!sweep && dtheta > 0) dtheta -= 6.2831855f;
  if (sweep && dtheta < 0) dtheta += 6.2831855f;
  // One cubic spans at most about a quarter turn, so 270 degrees takes 3. The small allowance
  // stops rounding error at an exact multiple from adding a needless segment.
  int n = static_cast<int>(std::ceil(std::fabs(dtheta) / 1.5707964f - 0.001f));
  if (n < 1) n = 1;
  const float delta = dtheta / static_cast<float>(n);
  // Tangent length for a cubic that follows an arc of angle delta, 4/3 tan(delta / 4). It has
  // delta's sign, so the controls also fall on the right side when the arc runs backwards.
  const float t = 1.3333334f * std::tan(delta / 4);
  const auto point = [&](float g, float& px, float& py) {
    px = cx + co * rx * std::cos(g) - si * ry * std::sin(g);
    py = cy + si * rx * std::cos(g) + co * ry * std::sin(g);
  };
  const auto derivative = [&](float g, float& dx, float& dy) {
    dx = -rx * std::sin(g) * co - ry * std::cos(g) * si;
    dy = -rx * std::sin(g) * si + ry * std::cos(g) * co;
  };
  for (int i = 0; i < n; ++i) {
    const float a = theta1 + static_cast<float>(i) * delta, b = a + delta;
    float pax, pay, dax, day, ex, ey, dbx, dby;
    point(a, pax, pay);
    derivative(a, dax, day);
    point(b, ex, ey);
    derivative(b, dbx, dby);
    // The last cubic ends exactly on the requested point, so rounding does not shift the commands
    // that follow.
    if (i == n - 1) ex = x, ey = y;
    path_cubic_to(path, pax + t * dax, pay + t * day, ex - t * dbx, ey - t * dby, ex, ey);
  }
}

namespace {

bool separator(char c) { return (c >= 9 && c <= 13) || c == ' ' || c == ','; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Appends segments until the text ends or something does not parse; what was read before the error
// stays in the path.
void path_parse_data(SvgPath& path, std::string_view text) {
  std::size_t pos = 0;
  char command = 0;
  const auto number = [&](float& out) {
    const SvgNumber n = svg_read_number(text, pos);
    out = n.value;
    return n.found;
  };
  // A flag is a single character and needs no separator after it: in "0110,5" the flags are 0 and
  // 1, and the end point is (10, 5).
  const auto flag = [&](bool& out) {
    while (pos < text.size() && separator(text[pos])) ++pos;
    if (pos >= text.size() || (text[pos] != '0' && text[pos] != '1')) return false;
    out = text[pos++] == '1';
    return true;
  };
  while (pos < text.size() && text[pos] != '\0') {
    while (pos < text.size() && separator(text[pos])) ++pos;
    if (pos >= text.size()) return;
    const char c = text[pos];
    if (letter(c)) {
      // The data must open with a move. Later on, text that is not a letter repeats the current
      // command with new numbers.
      if (command == 0 && c != 'M' && c != 'm') return;
      command = c;
      ++pos;
    } else if (command == 0) {
      return;
    }
    const bool relative = command >= 'a' && command <= 'z';
    const char upper = relative ? static_cast<char>(command - 32) : command;
    // Taken before the segment is added, so all the points of a relative curve are offset from its
    // start, not from each other.
    const float ox = relative ? path.current_x : 0, oy = relative ? path.current_y : 0;
    const bool smooth_cubic = path.previous_command == 'C' || path.previous_command == 'S';
    const bool smooth_quad = path.previous_command == 'Q' || path.previous_command == 'T';
    float v[6];
    switch (upper) {
      case 'M':
        if (!number(v[0]) || !number(v[1])) return;
        path_move_to(path, ox + v[0], oy + v[1]);
        // Further pairs after a move are lines: "M0 0 10 10" moves to (0, 0) and draws to (10,
        // 10).
        command = relative ? 'l' : 'L';
        break;
      case 'L':
        if (!number(v[0]) || !number(v[1])) return;
        path_line_to(path, ox + v[0], oy + v[1]);
        break;
      case 'H':
        if (!number(v[0])) return;
        path_line_to(path, ox + v[0], path.current_y);
        break;
      case 'V':
        if (!number(v[0])) return;
        path_line_to(path, path.current_x, oy + v[0]);
        break;
      case 'C':
        for (float& f : v) {
          if (!number(f)) return;
        }
        path_cubic_to(path, ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
        break;
      case 'S': {
        for (int i = 0; i < 4; ++i) {
          if (!number(v[i])) return;
        }
        // Mirrors the last control point through the current point: at (10, 0) with control (8, 4)
        // it is (12, -4). After any command but C or S the current point itself is used.
        const float x1 = smooth_cubic ? 2 * path.current_x - path.cubic_control_x : path.current_x;
        const float y1 = smooth_cubic ? 2 * path.current_y - path.cubic_control_y : path.current_y;
        path_cubic_to(path, x1, y1, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        break;
      }
      case 'Q':
        for (int i = 0; i < 4; ++i) {
          if (!number(v[i])) return;
        }
        path_quad_to(path, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        break;
      case 'T': {
        if (!number(v[0]) || !number(v[1])) return;
        const float x1 = smooth_quad ? 2 * path.current_x - path.quad_control_x : path.current_x;
        const float y1 = smooth_quad ? 2 * path.current_y - path.quad_control_y : path.current_y;
        path_quad_to(path, x1, y1, ox + v[0], oy + v[1]);
        break;
      }
      case 'A': {
        bool large = false, sweep = false;
        if (!number(v[0]) || !number(v[1]) || !number(v[2]) || !flag(large) || !flag(sweep) || !number(v[3]) ||
            !number(v[4])) {
          return;
        }
        path_arc_to(path, large, sweep, v[0], v[1], v[2], ox + v[3], oy + v[4]);
        break;
      }
      case 'Z':
        // A close reads no numbers, so repeating it on a digit would leave `pos` in place and loop
        // forever.
        if (!letter(c)) return;  // numbers after a close
        path_close(path);
        break;
      default: return;
    }
    // Stored in upper case, so the smooth tests above also match relative commands.
    path.previous_command = static_cast<std::uint8_t>(upper);
    if (pos >= text.size()) return;
  }
}

}  // namespace folia
