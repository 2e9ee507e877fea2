/*
 * Caches the built path and bounds of shape elements, and tests whether a point lies in a path's
 * fill or stroke. A lookup tries the cheapest answer first: the element's own record under an
 * unchanged paint stamp, then the same record by content hash, then a geometry shared with another
 * element of equal content, and last a fresh build. Elements own the geometries, while the
 * document's map refers to them weakly, so a geometry can go when its last holder drops it. Both
 * point tests share one walk that flattens curves and differ in how they treat the ends of
 * subpaths.
 */
#include "folia/el_svg/svg_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "cstd/cstd.h"
#include "folia/el_svg/shape_path.h"

namespace folia {

namespace {

// Folds `bytes` (or a float's bits) into `h` under the document's key.
std::uint64_t mix(const cstd::KeyedHash& k, std::uint64_t h, std::string_view bytes) {
  // The bytes are hashed on their own before they are folded in, so "ab" then "c" differs from "a"
  // then "bc", and the order of the parts counts.
  return cstd::siphash13_u64(k.k0, k.k1, h ^ k(bytes));
}
// Works on the bits, so 0 and -0 give different keys although they compare equal in the stamp
// check.
std::uint64_t mix(const cstd::KeyedHash& k, std::uint64_t h, float v) {
  return cstd::siphash13_u64(k.k0, k.k1, h ^ std::bit_cast<std::uint32_t>(v));
}

// What the path is built from: the tag, every attribute and the lengths.
std::uint64_t geometry_key(const Document& doc, const StringIdTable& names, ElementId element, float u, float v,
                           float diagonal) {
  // Attributes that have no part in the path are hashed as well, so changing one leads to a new
  // key and a rebuild or a shared lookup, not to a stale path.
  const cstd::KeyedHash& k = doc.svg_geometries.keyed;
  const Element& e = document_element(doc, element);
  std::uint64_t h = mix(k, mix(k, mix(k, 0, u), v), diagonal);
  if (const SharedName tag = string_id_name(names, e.tag_name)) h = mix(k, h, std::string_view(*tag));
  for (const auto& [name, value] : e.attributes)
    h = mix(k, mix(k, h, std::string_view(name)), std::string_view(value));
  // 0 stands for "no record".
  return h == 0 ? 1 : h;
}

// Calls `edge(x0, y0, x1, y1)` for every segment of the path with curves
// flattened, and `end(x, y, sx, sy, closed)` at the end of each subpath.
template <class Edge, class End>
void for_each_edge(const SvgPath& path, Edge&& edge, End&& end) {
  const std::vector<float>& p = path.points;
  // Counts points, not floats: point i sits at p[2 * i] and p[2 * i + 1].
  std::size_t at = 0;
  float cx = 0, cy = 0, sx = 0, sy = 0;
  bool open = false;
  const auto point = [&](std::size_t i, float& x, float& y) {
    x = p[2 * i];
    y = p[2 * i + 1];
  };
  constexpr int kSteps = 16;
  for (const PathVerb verb : path.verbs) {
    const std::size_t need = verb == PathVerb::kMove || verb == PathVerb::kLine ? 1
                             : verb == PathVerb::kQuad                          ? 2
                             : verb == PathVerb::kCubic                         ? 3
                                                                                : 0;
    // A verb whose points are not all there stops the walk at once, without a last `end` call. A
    // cubic at point 3 needs 2 * (3 + 3) = 12 floats.
    if (2 * (at + need) > p.size()) return;
    switch (verb) {
      case PathVerb::kMove:
        if (open) end(cx, cy, sx, sy, false);
        point(at, cx, cy);
        sx = cx, sy = cy;
        open = true;
        break;
      case PathVerb::kLine: {
        float x, y;
        point(at, x, y);
        edge(cx, cy, x, y);
        cx = x, cy = y;
        break;
      }
      case PathVerb::kQuad: {
        float qx, qy, x, y;
        point(at, qx, qy);
        point(at + 1, x, y);
        // px, py carry the start of the next chord, while cx, cy must stay at the curve's start
        // until the loop is done, since each step evaluates the curve from there.
        float px = cx, py = cy;
        for (int k = 1; k <= kSteps; ++k) {
          const float t = static_cast<float>(k) / kSteps, s = 1 - t;
          const float nx = s * s * cx + 2 * s * t * qx + t * t * x, ny = s * s * cy + 2 * s * t * qy + t * t * y;
          edge(px, py, nx, ny);
          px = nx, py = ny;
        }
        cx = x, cy = y;
        break;
      }
      case PathVerb::kCubic: {
        float ax, ay, bx, by, x, y;
        point(at, ax, ay);
        point(at + 1, bx, by);
        point(at + 2, x, y);
        float px = cx, py = cy;
        for (int k = 1; k <= kSteps; ++k) {
          const float t = static_cast<float>(k) / kSteps, s = 1 - t;
          const float nx = s * s * s * cx + 3 * s * s * t * ax + 3 * s * t * t * bx + t * t * t * x;
          const float ny = s * s * s * cy + 3 * s * s * t * ay + 3 * s * t * t * by + t * t * t * y;
          edge(px, py, nx, ny);
          px = nx, py = ny;
        }
        cx = x, cy = y;
        break;
      }
      case PathVerb::kClose:
        // After a close the current point is the subpath's start again, and clearing `open` keeps
        // a following move or the end of the path from ending the subpath twice.
        if (open) end(cx, cy, sx, sy, true);
        cx = sx, cy = sy;
        open = false;
        break;
    }
    at += need;
  }
  if (open) end(cx, cy, sx, sy, false);
}

}  // namespace

namespace {

std::shared_ptr<const SvgShapeGeometry> build_geometry(const Document& doc, const StringIdTable& names,
                                                       ElementId element, float u, float v, float diagonal) {
  auto built = std::make_shared<SvgShapeGeometry>();
  if (!svg_build_shape_path(doc, names, element, u, v, built->path, diagonal) || built->path.verbs.empty())
    return nullptr;
  // The bounds take in control points, so they enclose a curve but can exceed it: a quad from (0,
  // 0) over (5, 10) to (10, 0) gets y1 = 10, though it peaks at 5.
  const std::vector<float>& p = built->path.points;
  if (p.size() >= 2) {
    built->x0 = built->x1 = p[0];
    built->y0 = built->y1 = p[1];
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
      built->x0 = std::min(built->x0, p[i]), built->x1 = std::max(built->x1, p[i]);
      built->y0 = std::min(built->y0, p[i + 1]), built->y1 = std::max(built->y1, p[i + 1]);
    }
  }
  built->path.points.shrink_to_fit();
  built->path.verbs.shrink_to_fit();
  return built;
}

// The geometry another element of the same content holds, else a new one,
// noted for the next.
std::shared_ptr<const SvgShapeGeometry> shared_geometry(Document& doc, const StringIdTable& names,
                                                        ElementId element, std::uint64_t key, float u, float v,
                                                        float diagonal) {
  auto& by_key = doc.svg_geometries.by_key;
  if (const auto it = by_key.find(key); it != by_key.end()) {
    if (std::shared_ptr<const SvgShapeGeometry> held = it->second.lock()) return held;
  }
  std::shared_ptr<const SvgShapeGeometry> built = build_geometry(doc, names, element, u, v, diagonal);
  // A null result is not noted in the map; the element's own record can still hold it.
  if (!built) return nullptr;
  // Entries whose geometry no element holds any more go once the map has
  // doubled since the last sweep.
  if (by_key.size() >= 2 * doc.svg_geometries.live_at_prune + 64) {
    std::erase_if(by_key, [](const auto& entry) { return entry.second.expired(); });
    doc.svg_geometries.live_at_prune = by_key.size();
  }
  by_key[key] = built;
  return built;
}

}  // namespace

std::shared_ptr<const SvgShapeGeometry> svg_shape_geometry_for(Document& doc, const StringIdTable& names,
                                                               ElementId element, float u, float v, float diagonal) {
  Element& e = document_element(doc, element);
  SvgShapeRecord* held = e.content_state.get_if<SvgShapeRecord>();
  // A change of an attribute advances the paint stamp (the drawing's own
  // cache keys on it too), so one stamp needs one hash of them.
  const std::uint32_t stamp = doc.paint_stamp;
  // A stamp of 0 never matches, so such calls go on to the hash.
  if (held && stamp != 0 && held->checked_stamp == stamp && held->u == u && held->v == v && held->diagonal == diagonal)
    return held->geometry;
  const std::uint64_t key = geometry_key(doc, names, element, u, v, diagonal);
  if (held && held->key == key) {
    // The content is the same under a new stamp; noting the stamp lets the next call return
    // without hashing.
    held->checked_stamp = stamp, held->u = u, held->v = v, held->diagonal = diagonal;
    return held->geometry;
  }
  // Only an element that holds nothing else keeps the record.
  const bool keeps = e.content_state.holds<SvgShapeRecord>() ||
                     e.content_state.holds<std::monostate>();
  // The element's state is in use for something else and must not be overwritten, so this geometry
  // is built anew on each call and not shared.
  if (!keeps) return build_geometry(doc, names, element, u, v, diagonal);
  std::shared_ptr<const SvgShapeGeometry> geometry = shared_geometry(doc, names, element, key, u, v, diagonal);
  document_element(doc, element).content_state = SvgShapeRecord{key, geometry, stamp, u, v, diagonal};
  return geometry;
}

bool svg_path_fill_contains(const SvgPath& path, float x, float y, bool even_odd) {
  int winding = 0, crossings = 0;
  const auto edge = [&](float x0, float y0, float x1, float y1) {
    // Counts crossings to the right of the point. An edge includes its upper or lower end by one
    // rule, so a shared corner is not counted twice: at y = 5, the edge from 0 to 5 is skipped and
    // the one from 5 to 10 counts. Horizontal edges drop out here too, which keeps the division
    // below from being by zero.
    if ((y0 <= y) == (y1 <= y)) return;
    const double t = (static_cast<double>(y) - y0) / (static_cast<double>(y1) - y0);
    if (x0 + t * (static_cast<double>(x1) - x0) <= x) return;
    ++crossings;
    winding += y1 > y0 ? 1 : -1;
  };
  // Filling closes every subpath, so the closing edge is added whether or not the path has a
  // close. Inside two nested squares of the same direction the winding is 2 and the point is in,
  // while even-odd sees 2 crossings and leaves it out.
  for_each_edge(path, edge, [&](float cx, float cy, float sx, float sy, bool) { edge(cx, cy, sx, sy); });
  return even_odd ? (crossings & 1) != 0 : winding != 0;
}

bool svg_path_stroke_contains(const SvgPath& path, float x, float y, float half_width) {
  // Written as a negation so that NaN is turned away along with zero and negative widths.
  if (!(half_width > 0)) return false;
  const double limit = static_cast<double>(half_width) * half_width;
  bool near = false;
  const auto edge = [&](float x0, float y0, float x1, float y1) {
    if (near) return;
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((x - x0) * dx + (y - y0) * dy) / len : 0;
    // Clamping measures to the nearest end beyond the segment, which rounds the ends. For (0, 0)
    // to (10, 0) and the point (12, 2), t goes from 1.2 to 1 and the squared distance is 8, a hit
    // at half width 3 (limit 9).
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
    near = ex * ex + ey * ey <= limit;
  };
  for_each_edge(path, edge, [&](float cx, float cy, float sx, float sy, bool closed) {
    // An open subpath has no stroke between its last point and its start, so only a closed one
    // gets this edge.
    if (closed) edge(cx, cy, sx, sy);
  });
  return near;
}

}  // namespace folia
