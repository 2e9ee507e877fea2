#include "folia/el_svg/svg_gradients.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "folia/el_svg/svg_number.h"
#include "folia/el_svg/svg_paint.h"
#include "folia/el_svg/svg_transform.h"

namespace folia {

namespace {

float clamp_unit(float v) { return std::isnan(v) ? 1 : std::clamp(v, 0.0f, 1.0f); }

bool id_byte(unsigned char c) {
  return (c | 32) >= 'a' && (c | 32) <= 'z' ? true : (c >= '0' && c <= '9') || c == '-' || c == '_' || c >= 0x80;
}

const std::vector<SvgReadStop>& read_stops(SvgWalkState& walk, ElementId gradient) {
  if (const auto it = walk.gradient_stops.find(gradient); it != walk.gradient_stops.end()) return it->second;
  Document& doc = *walk.doc;
  std::vector<SvgReadStop> stops;
  for (ElementId child : document_element(doc, gradient).children) {
    if (stops.size() >= kMaxGradientStops) break;
    if (svg_lower_tag(doc, walk.ctx->names, child) != "stop") continue;
    SvgReadStop s;
    s.offset = clamp_unit(svg_number_or_percent_attribute(doc, child, "offset", 0));
    s.color = WebColor::rgba(0, 0, 0, 255);
    for (const CssToken& t : svg_property_values(doc, *walk.ctx, walk.use_chain, child, "stop-color", false)) {
      if (const auto c = svg_color_of(t, &walk.ctx->container); c && !c->is_current_color) {
        s.color = *c;
        break;
      }
    }
    s.opacity = svg_number_property(doc, *walk.ctx, walk.use_chain, child, "stop-opacity", false, 1);
    stops.push_back(s);
  }
  return walk.gradient_stops.emplace(gradient, std::move(stops)).first->second;
}

}  // namespace

namespace {

// A number attribute and whether a percent sign follows it; nothing when
// the attribute is absent or does not start with a number.
std::optional<std::pair<float, bool>> number_or_percent(const Document& doc, ElementId element, std::string_view name) {
  if (!document_element(doc, element).is_tag()) return std::nullopt;
  const auto text = element_attribute_value(doc, element, name);
  if (!text || text->empty() || (*text)[0] == '\0') return std::nullopt;
  std::size_t pos = 0;
  const SvgNumber n = svg_read_number(*text, pos);
  if (!n.found) return std::nullopt;
  const bool percent = pos < text->size() && (*text)[pos] == '%';
  return std::pair<float, bool>{percent ? n.value / 100 : n.value, percent};
}

}  // namespace

float svg_number_or_percent_attribute(const Document& doc, ElementId element, std::string_view name, float fallback) {
  const auto v = number_or_percent(doc, element, name);
  return v ? v->first : fallback;
}

void svg_paint_server(SvgPaintServer& server, SvgWalkState& walk, ElementId element, std::string_view property,
                      const std::vector<float>& points, float opacity) {
  Document& doc = *walk.doc;
  const std::string id =
      svg_url_reference_id(svg_property_values(doc, *walk.ctx, walk.use_chain, element, property, true));
  if (id.empty() || id.size() > 128) return;
  for (char c : id) {
    if (!id_byte(static_cast<unsigned char>(c))) return;
  }
  if (!doc.root) return;
  const SvgIdAnswer found = svg_resolve_id_reference(walk, id);
  if (!found.found) return;
  const std::string tag = svg_lower_tag(doc, walk.ctx->names, found.element);
  const std::uint32_t kind = tag == "lineargradient" ? 1 : tag == "radialgradient" ? 2 : 0;
  if (kind == 0) return;
  float bx = 0, by = 0, bw = 0, bh = 0;
  if (points.size() >= 2) {
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
      x0 = std::min(x0, points[i]), x1 = std::max(x1, points[i]);
      y0 = std::min(y0, points[i + 1]), y1 = std::max(y1, points[i + 1]);
    }
    bx = x0, by = y0, bw = x1 - x0, bh = y1 - y0;
  }
  const auto units = element_attribute_value(doc, found.element, "gradientunits");
  const bool user_space = units && cut_at_nul(*units) == "userSpaceOnUse";
  // In user space a percentage is of the viewport (a radius of its
  // normalised diagonal); in bounding-box units every value is a fraction.
  const float vw = walk.viewport.width, vh = walk.viewport.height;
  // `fallback` is a fraction (a default percentage) unless `resolved`.
  const auto attr = [&](std::string_view name, float fallback, float base, bool resolved = false) {
    const auto v = number_or_percent(doc, found.element, name);
    if (!v) return user_space && !resolved ? fallback * base : fallback;
    return user_space && v->second ? v->first * base : v->first;
  };
  const float diagonal = std::sqrt((vw * vw + vh * vh) * 0.5f);
  // The gradient's space to user space: its transform, then the bounding
  // box's mapping for bounding-box units.
  const SvgMatrix box{bw, 0, 0, bh, bx, by};
  const SvgMatrix own = svg_parse_transform_attribute(element_attribute_value(doc, found.element, "gradienttransform"));
  const SvgMatrix m = user_space ? own : svg_matrix_multiply(box, own);
  const auto map = [&m](float x, float y) {
    return std::array<float, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
  };
  const double det = static_cast<double>(m[0]) * m[3] - static_cast<double>(m[1]) * m[2];
  SvgPaintServer out;
  out.kind = kind;
  if (kind == 2) {
    const float cx = attr("cx", 0.5f, vw), cy = attr("cy", 0.5f, vh);
    const float fx = attr("fx", cx, vw, true), fy = attr("fy", cy, vh, true), r = attr("r", 0.5f, diagonal);
    // A circle stays one under a similarity: the radius scales by the
    // transform's own factor, and by the box's mean side in its units.
    const double own_det = static_cast<double>(own[0]) * own[3] - static_cast<double>(own[1]) * own[2];
    const float scale = static_cast<float>(std::sqrt(std::fabs(own_det))) *
                        (user_space ? 1.0f : std::sqrt((bw * bw + bh * bh) * 0.5f));
    const auto c = map(cx, cy), f = map(fx, fy);
    out.x1 = c[0], out.y1 = c[1], out.x2 = 1, out.y2 = 0, out.r = r * scale, out.fx = f[0], out.fy = f[1];
  } else {
    const float x1 = attr("x1", 0, vw), y1 = attr("y1", 0, vh), x2 = attr("x2", 1, vw), y2 = attr("y2", 0, vh);
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1, len2 = dx * dx + dy * dy;
    if (len2 > 0 && std::fabs(det) > 1e-12) {
      // The gradient's position t(p) = a . p + b in its own space is
      // linear, so in user space it is another linear gradient, of normal
      // a' = A^-T a: it starts at the start's image and ends where t' is 1.
      const double ax = dx / len2, ay = dy / len2;
      const double i0 = m[3] / det, i1 = -m[1] / det, i2 = -m[2] / det, i3 = m[0] / det;  // A^-1
      const double ux = i0 * ax + i1 * ay, uy = i2 * ax + i3 * ay, u2 = ux * ux + uy * uy;
      const auto start = map(x1, y1);
      out.x1 = start[0], out.y1 = start[1];
      out.x2 = static_cast<float>(start[0] + ux / u2), out.y2 = static_cast<float>(start[1] + uy / u2);
    } else {
      const auto p = map(x1, y1), q = map(x2, y2);
      out.x1 = p[0], out.y1 = p[1], out.x2 = q[0], out.y2 = q[1];
    }
    out.r = out.fx = out.fy = 0.5f;
  }
  if (!svg_all_finite(out.x1, out.y1, out.x2, out.y2, out.r, out.fx, out.fy)) return;
  for (const SvgReadStop& s : read_stops(walk, found.element)) {
    SvgGradientStop stop;
    stop.offset = out.stops.empty() ? s.offset : std::max(s.offset, out.stops.back().offset);
    stop.color = s.color;
    stop.color.a = svg_scale_alpha(clamp_unit(opacity * s.opacity), s.color.a);
    out.stops.push_back(stop);
  }
  if (!out.stops.empty()) server = std::move(out);
}

}  // namespace folia
