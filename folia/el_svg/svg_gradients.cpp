#include "folia/el_svg/svg_gradients.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "folia/el_svg/svg_number.h"
#include "folia/el_svg/svg_paint.h"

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

float svg_number_or_percent_attribute(const Document& doc, ElementId element, std::string_view name, float fallback) {
  if (!document_element(doc, element).is_tag()) return fallback;
  const auto text = element_attribute_value(doc, element, name);
  if (!text || text->empty() || (*text)[0] == '\0') return fallback;
  std::size_t pos = 0;
  const SvgNumber n = svg_read_number(*text, pos);
  if (!n.found) return fallback;
  return pos < text->size() && (*text)[pos] == '%' ? n.value / 100 : n.value;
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
  const auto attr = [&](std::string_view name, float fallback) {
    return svg_number_or_percent_attribute(doc, found.element, name, fallback);
  };
  SvgPaintServer out;
  out.kind = kind;
  if (kind == 2) {
    float cx = attr("cx", 0.5f), cy = attr("cy", 0.5f);
    float fx = attr("fx", cx), fy = attr("fy", cy), r = attr("r", 0.5f);
    if (!user_space) {
      cx = bx + cx * bw, cy = by + cy * bh, fx = bx + fx * bw, fy = by + fy * bh;
      r = r * std::sqrt((bw * bw + bh * bh) * 0.5f);
    }
    out.x1 = cx, out.y1 = cy, out.x2 = 1, out.y2 = 0, out.r = r, out.fx = fx, out.fy = fy;
  } else {
    float x1 = attr("x1", 0), y1 = attr("y1", 0), x2 = attr("x2", 1), y2 = attr("y2", 0);
    if (!user_space) x1 = bx + x1 * bw, y1 = by + y1 * bh, x2 = bx + x2 * bw, y2 = by + y2 * bh;
    out.x1 = x1, out.y1 = y1, out.x2 = x2, out.y2 = y2, out.r = out.fx = out.fy = 0.5f;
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
