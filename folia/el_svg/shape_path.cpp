/*
 * Resolves the attributes of one shape element to plain numbers and appends the matching segments
 * to a path the caller owns. Percentages are settled against the reference passed for each length,
 * so the path holds absolute coordinates only. A shape with nothing to draw still counts as
 * handled, so a caller has to look at the path to learn whether it got segments.
 */
#include "folia/el_svg/shape_path.h"

#include <cmath>
#include <string>

#include "folia/el_svg/svg_number.h"

namespace folia {

float element_number_attribute(const Document& doc, ElementId element, std::string_view name, float reference,
                               float fallback) {
  const std::optional<std::string_view> value = element_attribute_value(doc, element, name);
  if (!value || value->empty() || (*value)[0] == '\0') return fallback;
  std::size_t pos = 0;
  const SvgNumber n = svg_read_number(*value, pos);
  if (!n.found) return fallback;
  // "50%" against a reference of 200 gives 100. Other text after the number is ignored.
  if (pos < value->size() && (*value)[pos] == '%') return n.value * reference / 100;
  return n.value;
}

bool svg_build_shape_path(const Document& doc, const StringIdTable& names, ElementId element, float u, float v,
                          SvgPath& path, float diagonal) {
  const Element& e = document_element(doc, element);
  if (!e.is_tag()) return false;
  std::string tag = *string_id_name(names, e.tag_name);
  for (char& c : tag) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // A negative diagonal asks for the default: u = 70 and v = 10 give sqrt(5000 * 0.5) = 50.
  if (diagonal < 0) diagonal = std::sqrt((u * u + v * v) * 0.5f);
  const auto num = [&](std::string_view name, float reference, float fallback) {
    return element_number_attribute(doc, element, name, reference, fallback);
  };
  if (tag == "line") {
    const float x1 = num("x1", u, 0), y1 = num("y1", v, 0), x2 = num("x2", u, 0), y2 = num("y2", v, 0);
    path_move_to(path, x1, y1);
    path_line_to(path, x2, y2);
  } else if (tag == "path") {
    path_parse_data(path, element_attribute_value(doc, element, "d").value_or(std::string_view{}));
  } else if (tag == "rect") {
    const float w = num("width", u, 0), h = num("height", v, 0);
    if (!(w > 0 && h > 0)) return true;
    // -1 marks a missing radius, and a given negative one counts as missing too. rx = 5 alone or
    // ry = 5 alone gives 5 for both; with neither, both are 0.
    const float rx = num("rx", u, -1), ry = num("ry", v, -1);
    const float rx2 = rx >= 0 ? rx : (ry >= 0 ? ry : 0);
    const float ry2 = ry >= 0 ? ry : rx2;
    path_add_rounded_rect(path, num("x", u, 0), num("y", v, 0), w, h, rx2, ry2);
  } else if (tag == "circle") {
    const float r = num("r", diagonal, 0);
    if (r > 0) path_add_ellipse(path, num("cx", u, 0), num("cy", v, 0), r, r);
  } else if (tag == "ellipse") {
    const float rx = num("rx", u, 0), ry = num("ry", v, 0);
    if (rx > 0 && ry > 0) path_add_ellipse(path, num("cx", u, 0), num("cy", v, 0), rx, ry);
  } else if (tag == "polyline" || tag == "polygon") {
    const std::optional<std::string_view> text = element_attribute_value(doc, element, "points");
    const std::vector<float> pts = svg_read_number_list(text.value_or(std::string_view{}));
    // An odd last number is dropped: five numbers make two points.
    for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
      if (i == 0) {
        path_move_to(path, pts[0], pts[1]);
      } else {
        path_line_to(path, pts[i], pts[i + 1]);
      }
    }
    // Four numbers are two points; a polygon of one point keeps just its move.
    if (tag == "polygon" && pts.size() >= 4) path_close(path);
  } else {
    return false;
  }
  return true;
}

}  // namespace folia
