/*
 * Turns the computed lengths of a clip-path into a path in the coordinates of the border box it is
 * given. The meaning of each entry of the length list depends on the shape kind, so the switch
 * fixes both the order in which entries are read and the side each is measured against. Lengths go
 * through one helper that keeps them finite and bounded. A value with no shape, or with too few
 * radii, leaves the path empty.
 */
#include "folia/css_effects/clip_path_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "folia/css/length.h"

namespace folia {

namespace {

// NaN and infinity become 0; finite results are held within kLengthClamp on both sides.
float resolve(const CssLength& l, float base) {
  const float v = css_length_against_base(l, base);
  return std::isfinite(v) ? std::clamp(v, -kLengthClamp, kLengthClamp) : 0;
}

}  // namespace

SvgShape clip_path_shape(const ComputedStyle& s, const RenderRect& b) {
  SvgShape shape;
  shape.even_odd = s.clip_path_fill_rule == 1;
  const std::vector<CssLength>& v = s.clip_path;
  SvgPath& path = shape.path;
  switch (s.clip_path_kind) {
    case ClipPathKind::kNone: break;
    case ClipPathKind::kInset: {
      if (v.size() < 4) {
        std::fputs("an inset clip path has four insets\n", stderr);
        std::abort();
      }
      // The insets are stored as top, right, bottom, left.
      float left = b.x + resolve(v[3], b.width), right = b.x + b.width - resolve(v[1], b.width);
      // Insets that cross collapse to their midpoint: left 80 and right 40 both become 60, giving
      // zero width instead of a negative one.
      if (!(left <= right)) left = right = (left + right) / 2;
      float top = b.y + resolve(v[0], b.height), bottom = b.y + b.height - resolve(v[2], b.height);
      if (!(top <= bottom)) top = bottom = (top + bottom) / 2;
      float rx = 0, ry = 0;
      if (v.size() >= 5) {
        // One radius is resolved against each side in turn, then capped at half the inset box so
        // that opposite corners can't overlap.
        rx = std::min(resolve(v[4], b.width), (right - left) / 2);
        ry = std::min(resolve(v[4], b.height), (bottom - top) / 2);
      }
      path_add_rounded_rect(path, left, top, right - left, bottom - top, rx, ry);
      break;
    }
    case ClipPathKind::kCircle:
    case ClipPathKind::kEllipse: {
      const bool circle = s.clip_path_kind == ClipPathKind::kCircle;
      const std::size_t radii = circle ? 1 : 2;
      if (v.size() < radii) break;
      // A circle's percentage radius refers to the diagonal over the square root of 2: a 300 by
      // 400 box gives 500 / 1.414, about 354.
      const float diagonal = std::sqrt(b.width * b.width + b.height * b.height) / 1.4142135f;
      const float rx = resolve(v[0], circle ? diagonal : b.width);
      const float ry = circle ? rx : resolve(v[1], b.height);
      const CssLength half = CssLength::make(unit::kPercent, 50);
      // The centre follows the radii in the list; a missing coordinate falls back to 50%, the
      // middle of the box.
      const float cx = b.x + resolve(v.size() > radii ? v[radii] : half, b.width);
      const float cy = b.y + resolve(v.size() > radii + 1 ? v[radii + 1] : half, b.height);
      path_add_ellipse(path, cx, cy, rx, ry);
      break;
    }
    case ClipPathKind::kPolygon: {
      // Entries are read as x, y pairs; an unpaired last entry is ignored.
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        const float x = b.x + resolve(v[i], b.width), y = b.y + resolve(v[i + 1], b.height);
        if (i == 0) path_move_to(path, x, y);
        else path_line_to(path, x, y);
      }
      if (!path.verbs.empty()) path_close(path);
      break;
    }
  }
  return shape;
}

}  // namespace folia
