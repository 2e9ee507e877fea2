#include "folia/el_svg/svg_shapes.h"

#include <algorithm>
#include <cmath>

#include "folia/el_svg/shape_path.h"
#include "folia/el_svg/svg_geometry.h"
#include "folia/el_svg/svg_gradients.h"
#include "folia/el_svg/svg_paint.h"
#include "folia/paint/paint_records.h"

namespace folia {

namespace {

float clamp_unit(float v) { return std::isnan(v) ? 1 : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

bool non_scaling_stroke(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                        ElementId element) {
  const CssTokens values = svg_property_values(doc, ctx, chain, element, "vector-effect", false);
  return !values.empty() && values[0].kind == tok::kIdent && css_token_ident_text(values[0]) == "non-scaling-stroke";
}

namespace {

// Half the stroke's width in the shape's user space, `det` the determinant
// of the walk's transform.
float stroke_half_width(const SvgWalkState& walk, ElementId element, double det) {
  Document& doc = *walk.doc;
  DocumentContainerHandle& ctx = *walk.ctx;
  float half = std::max(0.0f, svg_number_property(doc, ctx, walk.use_chain, element, "stroke-width", true, 1)) * 0.5f;
  // A non-scaling stroke keeps its width outside the root: in user space it
  // is that width over the scale.
  if (half > 0 && non_scaling_stroke(doc, ctx, walk.use_chain, element))
    half = static_cast<float>(half / std::sqrt(std::fabs(det)));
  return half;
}

// Adds the shape's box, grown by its stroke and mapped out of the root, to
// the walk's bounds, a little wider than the point test reaches (that test
// maps the point into user space, these the corners out of it).
void add_hit_bounds(SvgWalkState& walk, ElementId element, const SvgShapeGeometry& geometry, double det) {
  WebColor unused;
  bool stroke_url = false;
  const bool stroke = svg_paint_color(*walk.doc, *walk.ctx, walk.use_chain, element, "stroke", false, unused,
                                      &stroke_url) ||
                      stroke_url;
  const float half = stroke ? stroke_half_width(walk, element, det) : 0;
  const SvgMatrix& t = walk.transform;
  const float xs[2] = {geometry.x0 - half, geometry.x1 + half}, ys[2] = {geometry.y0 - half, geometry.y1 + half};
  float* b = walk.bounds;
  for (const float x : xs) {
    for (const float y : ys) {
      const float mx = t[0] * x + t[2] * y + t[4], my = t[1] * x + t[3] * y + t[5];
      if (!std::isfinite(mx) || !std::isfinite(my)) {
        walk.bounds_exact = false;
        return;
      }
      const float margin = 0.01f + 1e-4f * std::max(std::fabs(mx), std::fabs(my));
      if (b[0] > b[2]) {
        b[0] = mx - margin, b[1] = my - margin, b[2] = mx + margin, b[3] = my + margin;
      } else {
        b[0] = std::min(b[0], mx - margin), b[1] = std::min(b[1], my - margin);
        b[2] = std::max(b[2], mx + margin), b[3] = std::max(b[3], my + margin);
      }
    }
  }
}

}  // namespace

bool svg_point_in_transformed_box(const SvgWalkState& walk, float x0, float y0, float x1, float y1, float margin) {
  const SvgMatrix& t = walk.transform;
  const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int i = 0; i < 4; ++i) {
    const float mx = t[0] * xs[i] + t[2] * ys[i] + t[4], my = t[1] * xs[i] + t[3] * ys[i] + t[5];
    if (i == 0) {
      min_x = std::min(mx, 1e30f), max_x = std::max(mx, -1e30f);
      min_y = std::min(my, 1e30f), max_y = std::max(my, -1e30f);
    } else {
      min_x = std::min(min_x, mx), max_x = std::max(max_x, mx);
      min_y = std::min(min_y, my), max_y = std::max(max_y, my);
    }
  }
  return walk.query_x >= min_x - margin && walk.query_x <= max_x + margin && walk.query_y >= min_y - margin &&
         walk.query_y <= max_y + margin;
}

void svg_hit_test_shape(SvgWalkState& walk, ElementId element, const SvgShapeGeometry& geometry) {
  Document& doc = *walk.doc;
  DocumentContainerHandle& ctx = *walk.ctx;
  const std::vector<SvgUseLink>& chain = walk.use_chain;
  if (geometry.path.points.size() < 2) return;
  // The point in the shape's user space.
  const SvgMatrix& t = walk.transform;
  const double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[1]) * t[2];
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return;
  if (walk.collect_bounds) add_hit_bounds(walk, element, geometry, det);
  const double qx = walk.query_x - t[4], qy = walk.query_y - t[5];
  const auto x = static_cast<float>((t[3] * qx - t[2] * qy) / det);
  const auto y = static_cast<float>((t[0] * qy - t[1] * qx) / det);
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // Most shapes of a large drawing lie away from the point: outside the
  // shape's own box only a stroke can reach it, so the fill is read after.
  const bool in_box = x >= geometry.x0 && x <= geometry.x1 && y >= geometry.y0 && y <= geometry.y1;
  WebColor unused;
  bool fill_url = false, stroke_url = false;
  const bool stroke = svg_paint_color(doc, ctx, chain, element, "stroke", false, unused, &stroke_url) || stroke_url;
  if (!in_box && !stroke) return;
  const float half = stroke ? stroke_half_width(walk, element, det) : 0;
  if (!(x >= geometry.x0 - half && x <= geometry.x1 + half && y >= geometry.y0 - half && y <= geometry.y1 + half))
    return;
  const bool fill = svg_paint_color(doc, ctx, chain, element, "fill", true, unused, &fill_url) || fill_url;
  if (svg_keyword_property(doc, ctx, chain, element, "pointer-events") == "none") return;
  const bool even_odd = svg_keyword_property(doc, ctx, chain, element, "fill-rule") == "evenodd";
  if ((fill && svg_path_fill_contains(geometry.path, x, y, even_odd)) ||
      (half > 0 && svg_path_stroke_contains(geometry.path, x, y, half))) {
    walk.found = 1;
    walk.found_element = element;
  }
}

void svg_draw_shape_element(SvgWalkState& walk, ElementId element) {
  Document& doc = *walk.doc;
  DocumentContainerHandle& ctx = *walk.ctx;
  const float w = walk.viewport.width, h = walk.viewport.height;
  const std::shared_ptr<const SvgShapeGeometry> geometry =
      svg_shape_geometry_for(doc, ctx.names, element, w, h, std::sqrt((w * w + h * h) * 0.5f));
  if (!geometry) return;
  if (walk.use_nesting > 0) {
    const std::int32_t charge = static_cast<std::int32_t>(geometry->path.points.size() / 256);
    if (walk.budget < 0 || walk.budget < charge) {
      walk.budget = 0;
      return;
    }
    walk.budget -= charge;
  }
  if (walk.hit_test) {
    svg_hit_test_shape(walk, element, *geometry);
    return;
  }
  SvgShape shape;
  // The display list keeps the element's geometry itself, not a copy.
  shape.shared_path = std::shared_ptr<const SvgPath>(geometry, &geometry->path);
  const std::vector<SvgUseLink>& chain = walk.use_chain;
  shape.has_fill = svg_paint_color(doc, ctx, chain, element, "fill", true, shape.fill_color);
  bool stroke_url = false;
  shape.has_stroke = svg_paint_color(doc, ctx, chain, element, "stroke", false, shape.stroke_color, &stroke_url);
  const float fill_opacity = svg_number_property(doc, ctx, chain, element, "fill-opacity", true, 1);
  shape.fill_color.a = svg_scale_alpha(clamp_unit(fill_opacity), shape.fill_color.a);
  if (!shape.has_fill) {
    svg_paint_server(shape.fill_server, walk, element, "fill", geometry->path.points, fill_opacity);
    if (!shape.fill_server.stops.empty()) {
      shape.has_fill = true;
      shape.fill_color = shape.fill_server.stops.back().color;
    }
  }
  const float stroke_opacity = svg_number_property(doc, ctx, chain, element, "stroke-opacity", true, 1);
  shape.stroke_color.a = svg_scale_alpha(clamp_unit(stroke_opacity), shape.stroke_color.a);
  if (!shape.has_stroke && stroke_url) {
    svg_paint_server(shape.stroke_server, walk, element, "stroke", geometry->path.points, stroke_opacity);
    if (!shape.stroke_server.stops.empty()) {
      shape.has_stroke = true;
      shape.stroke_color = shape.stroke_server.stops.back().color;
    }
  }
  shape.even_odd = svg_keyword_property(doc, ctx, chain, element, "fill-rule") == "evenodd";
  shape.stroke_width = std::max(0.0f, svg_number_property(doc, ctx, chain, element, "stroke-width", true, 1));
  const std::string cap = svg_keyword_property(doc, ctx, chain, element, "stroke-linecap");
  shape.line_cap = cap == "square" ? 2 : cap == "round" ? 1 : 0;
  const std::string join = svg_keyword_property(doc, ctx, chain, element, "stroke-linejoin");
  shape.line_join = join == "round" ? 1 : join == "bevel" ? 2 : 0;
  shape.miter_limit = svg_number_property(doc, ctx, chain, element, "stroke-miterlimit", true, 4);
  shape.dash_offset = svg_number_property(doc, ctx, chain, element, "stroke-dashoffset", true, 0);
  for (const CssToken& t : svg_property_values(doc, ctx, chain, element, "stroke-dasharray", true)) {
    if (shape.dashes.size() >= kMaxDashes) break;
    if (t.kind == tok::kNumber || t.kind == tok::kDimension) shape.dashes.push_back(std::max(t.value, 0.0f));
  }
  if (shape.dashes.size() % 2 == 1) {
    const std::size_t n = shape.dashes.size();
    for (std::size_t i = 0; i < n; ++i) shape.dashes.push_back(shape.dashes[i]);
  }
  if (shape.stroke_width == 0) shape.has_stroke = false;
  const bool non_scaling = shape.has_stroke && non_scaling_stroke(doc, ctx, chain, element);
  if (!non_scaling) {
    if (shape.has_fill || shape.has_stroke) ctx.container.draw_shape(walk.layer, shape);
    return;
  }
  // A non-scaling stroke is stroked in the space outside the svg root: the
  // path goes through the linear part of the walk's transform and is drawn
  // in a layer that undoes it, so the stroke's width and dashes keep their
  // size whatever the viewBox and the groups scale. The fill is drawn first,
  // in the user space.
  const SvgMatrix& t = walk.transform;
  const SvgMatrix to_outer{t[0], t[1], t[2], t[3], 0, 0};
  const float det = t[0] * t[3] - t[1] * t[2];
  const SvgMatrix undo_matrix{t[3] / det, -t[1] / det, -t[2] / det, t[0] / det, 0, 0};
  // A scale too close to flat, or too large, to undo keeps the plain stroke.
  const auto bounded = [](const SvgMatrix& m) {
    return std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v) && std::fabs(v) <= 1e6f; });
  };
  if (!(std::fabs(det) >= 1e-6f) || !bounded(to_outer) || !bounded(undo_matrix)) {
    ctx.container.draw_shape(walk.layer, shape);
    return;
  }
  if (shape.has_fill) {
    shape.has_stroke = false;
    ctx.container.draw_shape(walk.layer, shape);
    shape.has_fill = false;
    shape.has_stroke = true;
  }
  const auto map = [&](float& x, float& y) {
    const float mx = to_outer[0] * x + to_outer[2] * y, my = to_outer[1] * x + to_outer[3] * y;
    x = mx, y = my;
  };
  // The mapped path is the shape's own.
  shape.path = geometry->path;
  shape.shared_path = nullptr;
  for (std::size_t i = 0; i + 1 < shape.path.points.size(); i += 2) map(shape.path.points[i], shape.path.points[i + 1]);
  SvgPaintServer& g = shape.stroke_server;
  if (g.kind == 1 || g.kind == 2) map(g.x1, g.y1);
  if (g.kind == 1) map(g.x2, g.y2);
  if (g.kind == 2) {
    map(g.fx, g.fy);
    g.r *= std::sqrt(std::fabs(det));
  }
  PaintLayer undo;
  undo.transform = undo_matrix;
  undo.bounds = RenderRect{-100000, -100000, 200000, 200000};
  ctx.container.push_layer(walk.layer, undo);
  ctx.container.draw_shape(walk.layer, shape);
  ctx.container.pop_layer(walk.layer);
}

}  // namespace folia
