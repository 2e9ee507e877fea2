#include "folia/el_svg/path_measure.h"

#include <cmath>

#include "folia/el_svg/svg_text.h"

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

constexpr int kCurveChords = 64;

// Walks the path as straight pieces: `move(x, y, length so far)` at every
// move, `piece(ax, ay, bx, by, piece length, length before)` for every
// line, chord and close. Answers the total length and the last point.
template <class Move, class Piece>
PathMeasure walk_path(const SvgPath& path, Move&& move, Piece&& piece) {
  float total = 0;
  float px = 0, py = 0, mx = 0, my = 0;
  std::size_t next = 0;
  const auto take = [&](std::size_t n) {
    if (path.points.size() < next + n) kelvo::fatal("path points out of range");
    const float* p = path.points.data() + next;
    next += n;
    return p;
  };
  const auto straight = [&](float bx, float by) {
    const float length = std::hypot(bx - px, by - py);
    piece(px, py, bx, by, length, total);
    total += length;
    px = bx;
    py = by;
  };
  for (PathVerb verb : path.verbs) {
    switch (verb) {
      case PathVerb::kMove: {
        const float* p = take(2);
        px = mx = p[0];
        py = my = p[1];
        move(px, py, total);
        break;
      }
      case PathVerb::kLine: {
        const float* p = take(2);
        straight(p[0], p[1]);
        break;
      }
      case PathVerb::kQuad: {
        const float* p = take(4);
        const float x0 = px, y0 = py;
        for (int k = 1; k <= kCurveChords; ++k) {
          const float t = static_cast<float>(k) / kCurveChords, u = 1 - t;
          straight(u * u * x0 + 2 * t * u * p[0] + t * t * p[2], u * u * y0 + 2 * t * u * p[1] + t * t * p[3]);
        }
        px = p[2];
        py = p[3];
        break;
      }
      case PathVerb::kCubic: {
        const float* p = take(6);
        const float x0 = px, y0 = py;
        for (int k = 1; k <= kCurveChords; ++k) {
          const float t = static_cast<float>(k) / kCurveChords, u = 1 - t;
          straight(u * u * u * x0 + 3 * t * u * u * p[0] + 3 * t * t * u * p[2] + t * t * t * p[4],
                   u * u * u * y0 + 3 * t * u * u * p[1] + 3 * t * t * u * p[3] + t * t * t * p[5]);
        }
        px = p[4];
        py = p[5];
        break;
      }
      default: straight(mx, my); break;
    }
  }
  return {total, true, px, py};
}

// The point at distance d on a piece from A to B starting at `before`.
void point_on_piece(PathMeasure& m, float ax, float ay, float bx, float by, float length, float before, float d) {
  const float t = length > 0 ? (d - before) / length : 0;
  m.x = ax + (bx - ax) * t;
  m.y = ay + (by - ay) * t;
  m.valid = true;
}

// The answers once the walk is done: the length, and the end for every
// non-negative distance not found on the way.
void finish(PathMeasure& m, const PathMeasure& end, float d, bool found) {
  m.length = end.length;
  if (!found && d >= 0) {
    m.x = end.x;
    m.y = end.y;
  }
  m.valid = found || d >= 0;
}

}  // namespace

PathMeasure svg_path_measure(const SvgPath& path, float d) {
  PathMeasure m;
  bool found = false;
  const PathMeasure end = walk_path(
      path,
      [&](float x, float y, float before) {
        if (!found && d >= 0 && d <= before) {
          m.x = x, m.y = y;
          found = true;
        }
      },
      [&](float ax, float ay, float bx, float by, float length, float before) {
        if (!found && d >= 0 && d <= before + length) {
          point_on_piece(m, ax, ay, bx, by, length, before, d);
          found = true;
        }
      });
  finish(m, end, d, found);
  return m;
}

std::vector<PathMeasure> svg_path_measure_many(const SvgPath& path, const std::vector<float>& distances) {
  std::vector<PathMeasure> out(distances.size());
  std::vector<bool> found(distances.size(), false);
  std::size_t next = 0;  // the first distance not answered yet
  // Whether the next distance lies within `limit`; negative and NaN
  // distances are never found and are passed over.
  const auto due = [&](float limit) {
    while (next < distances.size() && !(distances[next] >= 0)) ++next;
    return next < distances.size() && distances[next] <= limit;
  };
  const PathMeasure end = walk_path(
      path,
      [&](float x, float y, float before) {
        for (; due(before); ++next) {
          out[next].x = x, out[next].y = y;
          found[next] = true;
        }
      },
      [&](float ax, float ay, float bx, float by, float length, float before) {
        for (; due(before + length); ++next) {
          point_on_piece(out[next], ax, ay, bx, by, length, before, distances[next]);
          found[next] = true;
        }
      });
  for (std::size_t i = 0; i < distances.size(); ++i) finish(out[i], end, distances[i], found[i]);
  return out;
}

std::optional<RenderRect> svg_text_box(const Document& doc, const DocumentContainerHandle& handle, ElementId element) {
  // The layout only reads the document; the name table may intern the
  // property names it looks up.
  const std::optional<SvgTextLayout> layout = svg_layout_text(const_cast<Document&>(doc),
                                                              const_cast<DocumentContainerHandle&>(handle), {}, element);
  if (!layout) return std::nullopt;
  return layout->bounds;
}

}  // namespace folia
