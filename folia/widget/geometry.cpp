/*
 * Computes rectangles, offset positions and scroll extents of elements from the laid-out render
 * items. element_bounding_rect is the centre: an element with a live item gets the union of its
 * fragments, while a shape or text inside an svg is measured in its own units and mapped out
 * through the transforms of its ancestors and the viewport of the svg. The scroll extent and the
 * node id lookup build on it, whereas offset positions add up item positions on their own.
 * Matrices are composed so that the right-hand factor acts on a point first.
 */
#include "folia/widget/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "folia/el_svg/path_measure.h"
#include "folia/el_svg/shape_path.h"
#include "folia/el_svg/svg_transform.h"
#include "folia/el_svg/svg_number.h"
#include "folia/layout/tolerance.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/node_ids.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, ElementId element) {
  return document_element(doc, element).computed.read();
}

// For refs the caller knows to be live; a stale one ends the program. Code that may meet a stale
// ref calls render_item_get and tests the result.
const RenderItem& live_item(const Document& doc, RenderItemRef ref) {
  const RenderItem* item = render_item_get(doc, ref);
  if (!item) kelvo::fatal("a live render item");
  return *item;
}

// Only the front of the list is looked at: if that ref is stale, the element counts as having no
// item.
std::optional<RenderItemRef> first_live_item(const Document& doc, ElementId element) {
  const auto& list = document_element(doc, element).render_items;
  if (list.empty() || !render_item_get(doc, list.front())) return std::nullopt;
  return list.front();
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Changes ASCII letters only, independent of the locale, which is enough for the keywords
  // searched in the result.
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// The tag name; scripts and styles by their kinds, other non-tags none.
std::string tag_of(const Document& doc, const StringIdTable& names, ElementId element) {
  const Element& e = document_element(doc, element);
  if (e.kind == ElementKind::kScript) return "script";
  if (e.kind == ElementKind::kStyle) return "style";
  if (!e.is_tag()) return {};
  return *string_id_name(names, e.tag_name);
}

std::int64_t node_id_of(const Document& doc, ElementId element) {
  const std::optional<std::string_view> v = element_attribute_value(doc, element, "data-qwid");
  return v ? document_atoi(cut_at_nul(*v)) : 0;
}

// e and f are the shift and a to d the linear part, stored column by column: {1, 0, 0, 1, 5, 7}
// takes (2, 3) to (7, 10).
std::array<double, 2> apply(const Matrix2D& m, double x, double y) {
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

Matrix2D translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

// The axis-aligned rectangle around the four mapped corners.
RenderRect map_rect(const Matrix2D& m, float x0, float y0, float x1, float y1) {
  // The infinities make the first corner set all four edges. All corners are needed because a
  // rotation can make any of them the extreme one: {0, 1, -1, 0, 0, 0} turns the box from (0, 0)
  // to (2, 1) into x -1, y 0, width 1, height 2.
  double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
  for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
    const std::array<double, 2> p = apply(m, x, y);
    left = std::min(left, p[0]);
    right = std::max(right, p[0]);
    top = std::min(top, p[1]);
    bottom = std::max(bottom, p[1]);
  }
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
          static_cast<float>(bottom - top)};
}

bool declared(const Element& e, StringId property) {
  const PropertyValue* v = e.declarations.find(property);
  // A property stored with an empty value counts as not declared.
  return v && v->kind != ValueKind::Empty;
}

// A length of a transform against a reference size: keywords 0,
// percentages and calc resolved and clamped, other units as stored.
float reference_length(const CssLength& l, float base) { return css_length_against_base(l, base); }

Matrix2D function_matrix(const TransformFunction& f, float ref_w, float ref_h) {
  const auto& v = f.values;
  switch (f.kind) {
    case TransformKind::kTranslate:
      return translation(reference_length(f.translate_x, ref_w), reference_length(f.translate_y, ref_h));
    case TransformKind::kScale: return {v[0], 0, 0, v[1], 0, 0};
    case TransformKind::kRotate: {
      const double c = std::cos(v[0]), s = std::sin(v[0]);
      return {c, s, -s, c, 0, 0};
    }
    // The second angle goes into b and the first into c, so v[0] shifts x in proportion to y and
    // v[1] shifts y in proportion to x.
    case TransformKind::kSkew: return {1, std::tan(v[1]), std::tan(v[0]), 1, 0, 0};
    case TransformKind::kMatrix: return {v[0], v[1], v[2], v[3], v[4], v[5]};
    // A turn about the x axis is flattened to a vertical squeeze without perspective: at a third
    // of pi the cosine is 0.5 and heights halve. The case below does the same to widths.
    case TransformKind::kRotateX: return {1, 0, 0, std::cos(v[0]), 0, 0};
    case TransformKind::kRotateY: return {std::cos(v[0]), 0, 0, 1, 0, 0};
  }
  return {};
}

// The bounding box of a path's coordinates (control points included).
std::optional<RenderRect> point_bounds(const SvgPath& path) {
  if (path.points.size() < 2) return std::nullopt;
  float left = path.points[0], right = left, top = path.points[1], bottom = top;
  // Coordinates lie in x, y pairs; the test on i + 1 ignores a single number left at the end.
  for (std::size_t i = 0; i + 1 < path.points.size(); i += 2) {
    left = std::min(left, path.points[i]);
    right = std::max(right, path.points[i]);
    top = std::min(top, path.points[i + 1]);
    bottom = std::max(bottom, path.points[i + 1]);
  }
  return RenderRect{left, top, right - left, bottom - top};
}

// The local matrix of one node between an SVG element and its svg element.
Matrix2D svg_local_matrix(const Document& doc, const StringIdTable& names, ElementId node, const SvgViewport& vp) {
  const Element& e = document_element(doc, node);
  if (!e.is_tag()) return {};
  // A declared transform property replaces the attribute entirely; the two are not combined.
  if (!declared(e, names::kTransform)) {
    const SvgMatrix m = svg_parse_transform_attribute(element_attribute_value(doc, node, "transform"));
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
  }
  const ComputedStyle& s = e.computed.read();
  // Percentages refer to the svg's viewport in user units, unless transform_box is set and the
  // node has a shape with points, whose bounds then take over.
  RenderRect ref{vp.min_x, vp.min_y, vp.width, vp.height};
  bool fill_box = false;
  if (s.transform_box) {
    if (const std::optional<SvgPath> path = svg_shape_geometry(doc, names, node)) {
      if (const std::optional<RenderRect> b = point_bounds(*path)) {
        ref = *b;
        fill_box = true;
      }
    }
  }
  // Without a declared origin the transform turns about the user-space origin, or about the top
  // left corner of the shape's box when that is the reference. A declared 50% on a reference at x
  // 10 with width 200 gives 10 + 100 = 110.
  double ox = 0, oy = 0;
  if (declared(e, names::kTransformOrigin)) {
    ox = ref.x + reference_length(s.transform_origin_x, ref.width);
    oy = ref.y + reference_length(s.transform_origin_y, ref.height);
  } else if (fill_box) {
    ox = ref.x;
    oy = ref.y;
  }
  Matrix2D m = translation(ox, oy);
  // Multiplying on the right keeps the list order: the last function acts first on a point, after
  // the shift by minus the origin and before the shift back.
  for (const TransformFunction& f : s.transform) m = matrix_multiply(m, function_matrix(f, ref.width, ref.height));
  return matrix_multiply(m, translation(-ox, -oy));
}

// The bounding box of the path sampled at 513 evenly spaced distances.
std::optional<RenderRect> sampled_bounds(const SvgPath& path) {
  const float length = svg_path_measure(path, -1).length;
  std::vector<float> distances(513);
  // 512 steps need 513 points to include both ends. For a length of 100, sample 256 lies at 50 and
  // sample 512 at 100.
  for (int i = 0; i <= 512; ++i) distances[i] = length * static_cast<float>(i) * (1.0f / 512);
  float left = std::numeric_limits<float>::infinity(), top = left, right = -left, bottom = -left;
  for (const PathMeasure& m : svg_path_measure_many(path, distances)) {
    const float x = m.valid ? m.x : 0, y = m.valid ? m.y : 0;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  // left stays infinite when no sample has lowered it, and then there is no box.
  if (!std::isfinite(left)) return std::nullopt;
  return RenderRect{left, top, right - left, bottom - top};
}

RenderRect layout_box(const Document& doc, const DocumentContainerHandle& handle, ElementId element) {
  // An inline element broken over several lines has several rects; the result is the smallest
  // rectangle around all of them.
  const std::vector<RenderRect> rects = element_client_rects(doc, handle, element);
  if (!rects.empty()) {
    float left = rects[0].x, top = rects[0].y, right = left + rects[0].width, bottom = top + rects[0].height;
    for (const RenderRect& r : rects) {
      left = std::min(left, r.x);
      top = std::min(top, r.y);
      right = std::max(right, r.x + r.width);
      bottom = std::max(bottom, r.y + r.height);
    }
    return {left, top, right - left, bottom - top};
  }
  // With no rects left, the content box is grown to the border box. Content at x 20 with padding 5
  // and border 1 on each side starts at 14, and a width of 100 becomes 112.
  RenderRect box = element_box(doc, handle.container, element);
  if (const std::optional<RenderItemRef> first = first_live_item(doc, element)) {
    const RenderItem& it = *render_item_get(doc, *first);
    box.x -= it.padding_left + it.border_left;
    box.y -= it.padding_top + it.border_top;
    box.width += it.padding_left + it.padding_right + it.border_left + it.border_right;
    box.height += it.padding_top + it.padding_bottom + it.border_top + it.border_bottom;
  }
  return box;
}

// The item's position as offset positions add it: every item up to a fixed
// one or the top, in doubles.
std::array<double, 2> offset_sum(const Document& doc, RenderItemRef ref) {
  double x = 0, y = 0;
  for (std::optional<RenderItemRef> at = ref; at;) {
    const RenderItem& it = live_item(doc, *at);
    const std::array<float, 2> sticky = render_item_sticky_offset(doc, *at);
    x += it.x + sticky[0];
    y += it.y + sticky[1];
    // The test follows the addition, so a fixed item's own position is part of the sum and its
    // ancestors' positions are not.
    if (style_of(doc, it.element).position == Position::kFixed) break;
    at = render_item_parent(doc.render_items, *at);
  }
  return {x, y};
}

// Reads from the start of the attribute and does not look at what follows the number. A missing
// attribute and one without a number both give no value.
std::optional<float> viewbox_first_number(const Document& doc, ElementId svg, std::string_view name) {
  const std::optional<std::string_view> v = element_attribute_value(doc, svg, name);
  if (!v) return std::nullopt;
  std::size_t pos = 0;
  const SvgNumber n = svg_read_number(*v, pos);
  return n.found ? std::optional<float>(n.value) : std::nullopt;
}

// The four numbers of a valid viewBox (positive width and height).
std::optional<std::array<float, 4>> valid_viewbox(const Document& doc, ElementId svg) {
  const std::optional<std::string_view> text = element_attribute_value(doc, svg, "viewbox");
  if (!text) return std::nullopt;
  const std::vector<float> n = svg_read_number_list(*text);
  // Written as !(n > 0) so that a NaN is refused along with zero and negative sizes.
  if (n.size() != 4 || !(n[2] > 0) || !(n[3] > 0)) return std::nullopt;
  return std::array<float, 4>{n[0], n[1], n[2], n[3]};
}

}  // namespace

// Finds how user units map to document pixels. A 200 by 100 box with a viewBox of 50 by 50 has
// ratios 4 and 2. The default takes the smaller, 2, and centres the 100 wide picture with off_x
// 50; "slice" takes 4 and gives off_y -50, so the picture overhangs equally above and below.
SvgViewport svg_viewport(const Document& doc, const DocumentContainerHandle& handle, ElementId svg) {
  const RenderRect p = element_box(doc, handle.container, svg);
  SvgViewport vp;
  double sx = 1, sy = 1, off_x = 0, off_y = 0;
  if (const std::optional<std::array<float, 4>> vb = valid_viewbox(doc, svg)) {
    vp.min_x = (*vb)[0], vp.min_y = (*vb)[1], vp.width = (*vb)[2], vp.height = (*vb)[3];
    const double dx = static_cast<double>(p.width) / vp.width, dy = static_cast<double>(p.height) / vp.height;
    const std::string par =
        lower(element_attribute_value(doc, svg, "preserveaspectratio").value_or(std::string_view{}));
    if (par.find("none") != std::string::npos) {
      sx = dx, sy = dy;
    } else {
      sx = sy = par.find("slice") != std::string::npos ? std::max(dx, dy) : std::min(dx, dy);
      const double ax = par.find("xmin") != std::string::npos ? 0 : par.find("xmax") != std::string::npos ? 1 : 0.5;
      const double ay = par.find("ymin") != std::string::npos ? 0 : par.find("ymax") != std::string::npos ? 1 : 0.5;
      off_x = ax * (p.width - vp.width * sx);
      off_y = ay * (p.height - vp.height * sy);
    }
  } else {
    // User units are CSS pixels: the scale is 1 on both axes (also for a
    // zero-size svg, where the ratio of the size to itself has no value).
    vp.width = p.width, vp.height = p.height;
  }
  // Subtracting the scaled minimum puts the viewBox corner on the box corner plus the alignment
  // offset. With min_x 10, scale 2, box x 30 and no offset, the shift is 10, and user x 10 lands
  // at 10 * 2 + 10 = 30.
  vp.to_document = {sx, 0, 0, sy, p.x + off_x - vp.min_x * sx, p.y + off_y - vp.min_y * sy};
  return vp;
}

RenderRect element_bounding_rect(const Document& doc, const DocumentContainerHandle& handle, ElementId element) {
  if (first_live_item(doc, element)) return layout_box(doc, handle, element);
  std::vector<ElementId> chain;
  std::optional<ElementId> svg;
  // Collects the element and its ancestors, innermost first, up to but not including the nearest
  // svg. That order is what the matrix loop below relies on.
  for (std::optional<ElementId> at = element; at; at = document_element(doc, *at).parent) {
    if (document_element(doc, *at).kind == ElementKind::kSvg) {
      svg = *at;
      break;
    }
    chain.push_back(*at);
  }
  // Outside any svg, or for an svg element that has no live item itself, there are no user units
  // to map.
  if (!svg || *svg == element) return layout_box(doc, handle, element);
  const SvgViewport vp = svg_viewport(doc, handle, *svg);
  Matrix2D acc;
  // Each outer node is multiplied on the left, so the element's own transform acts first and that
  // of the outermost group last.
  for (ElementId node : chain) acc = matrix_multiply(svg_local_matrix(doc, handle.names, node, vp), acc);

  std::optional<RenderRect> local;
  if (const std::optional<SvgPath> path = svg_shape_geometry(doc, handle.names, element)) {
    local = sampled_bounds(*path);
    // The shape is measured before its transforms are applied. If neither a shape nor a text box
    // can be found, the layout box is the answer.
    if (!local) return layout_box(doc, handle, element);
  } else {
    local = svg_text_box(doc, handle, element);
    if (!local) return layout_box(doc, handle, element);
  }
  return map_rect(matrix_multiply(vp.to_document, acc), local->x, local->y, local->x + local->width,
                  local->y + local->height);
}

std::vector<RenderRect> element_client_rects(const Document& doc, const DocumentContainerHandle& handle,
                                             ElementId element) {
  const std::optional<RenderItemRef> first = first_live_item(doc, element);
  if (!first) return {};
  const RenderItem& it = *render_item_get(doc, *first);
  const std::array<float, 4> at = render_item_position(doc, handle.container, *first);
  // Fragments share the coordinate origin of the item's own x and y, so the difference to its
  // document position moves them all. For an item at x 10 placed at 110 the shift is 100, and a
  // fragment at 12 ends at 112.
  const float dx = at[0] - it.x, dy = at[1] - it.y;
  std::vector<RenderRect> out;
  for (RenderRect r : render_item_fragments(doc, *first).value_or(std::vector<RenderRect>{})) {
    // Dropped only when both sides are empty: a fragment of width 0 and height 18 stays in the
    // list.
    if (r.width <= 0 && r.height <= 0) continue;
    r.x += dx;
    r.y += dy;
    out.push_back(r);
  }
  return out;
}

OffsetPosition element_offset_position(const Document& doc, const DocumentContainerHandle& handle,
                                       RenderItemRef ref) {
  const RenderItem& item = live_item(doc, ref);
  std::array<double, 2> corner = offset_sum(doc, ref);
  // Moves from the content corner to the outer border corner, which is the point offsets are
  // measured to.
  corner[0] -= item.padding_left + item.border_left;
  corner[1] -= item.padding_top + item.border_top;
  const ComputedStyle& s = style_of(doc, item.element);
  const std::string tag = tag_of(doc, handle.names, item.element);
  // These have no offset parent. They return here with node 0 and coordinates that are not
  // rounded.
  if (s.position == Position::kFixed || tag == "body" || tag == "html") return {corner[0], corner[1], 0};

  std::optional<RenderItemRef> parent;
  bool positioned = false;
  for (std::optional<RenderItemRef> up = render_item_parent(doc.render_items, ref); up;
       up = render_item_parent(doc.render_items, *up)) {
    const RenderItem& a = *render_item_get(doc, *up);
    const ComputedStyle& as = style_of(doc, a.element);
    const std::string atag = tag_of(doc, handle.names, a.element);
    const bool own = as.position != Position::kStatic || !as.transform.empty() || (as.contain & (0x4 | 0x10));
    // Table parts serve as offset parent only for a statically positioned element; a positioned
    // one looks past them.
    const bool table = s.position == Position::kStatic && (atag == "table" || atag == "td" || atag == "th");
    if (own || table || atag == "body") {
      parent = up;
      // A plain body ends the search and gives its node id, but its position is not subtracted, so
      // the coordinates stay relative to the document.
      positioned = own || table;
      break;
    }
  }
  OffsetPosition out{corner[0], corner[1], 0};
  if (parent) {
    const RenderItem& a = *render_item_get(doc, *parent);
    out.node = node_id_of(doc, a.element);
    if (positioned) {
      const std::array<double, 2> p = offset_sum(doc, *parent);
      // The parent's sum leads to its content corner, and taking off the padding gives the inner
      // edge of its border. An element corner at 130 in a parent with content at 110 and padding
      // 10 gives 130 - (110 - 10) = 30.
      out.x -= p[0] - a.padding_left;
      out.y -= p[1] - a.padding_top;
    }
  }
  // Rounded once, after the subtraction in doubles. Halves go away from zero: 2.5 becomes 3 and
  // -2.5 becomes -3.
  out.x = std::round(out.x);
  out.y = std::round(out.y);
  return out;
}

RenderRect element_apply_transforms(const Document& doc, const DocumentContainerHandle& handle, ElementId element,
                                    RenderRect rect) {
  const std::optional<RenderItemRef> first = first_live_item(doc, element);
  if (!first) return rect;
  Matrix2D acc;
  for (std::optional<RenderItemRef> at = first; at; at = render_item_parent(doc.render_items, *at)) {
    const RenderItem& it = *render_item_get(doc, *at);
    const Element& e = document_element(doc, it.element);
    const ComputedStyle& s = e.computed.read();
    if (s.transform.empty()) continue;
    const bool inline_box = s.display == Display::kInline || s.display == Display::kInlineText;
    // Inline boxes take no transform, except images and svg elements. Their ancestors are still
    // visited.
    if (inline_box && e.kind != ElementKind::kImage && e.kind != ElementKind::kSvg) continue;
    // The matrix is in the coordinates of the parent's content box; the
    // rect is in document coordinates.
    std::array<float, 2> origin{0, 0};
    // A fixed item is placed against the viewport and not against its parent item, so the
    // viewport's corner is the origin of its matrix.
    if (s.position == Position::kFixed) {
      const std::array<float, 4> v = handle.container.get_viewport();
      origin = {v[0], v[1]};
    } else if (const std::optional<RenderItemRef> up = render_item_parent(doc.render_items, *at)) {
      const std::array<float, 4> p = render_item_position(doc, handle.container, *up);
      origin = {p[0], p[1]};
    }
    const Matrix2D to_parent{1, 0, 0, 1, origin[0], origin[1]}, from_parent{1, 0, 0, 1, -origin[0], -origin[1]};
    // Shifts into the parent's coordinates, transforms, and shifts back. The walk goes outwards,
    // so each ancestor's matrix is put on the left of those already gathered.
    acc = matrix_multiply(matrix_multiply(to_parent, matrix_multiply(element_transform_matrix(doc, handle.container, *at),
                                                                     from_parent)),
                          acc);
  }
  // With nothing to apply, the rect is returned untouched, without the rounding that a trip
  // through corner points could add.
  if (acc == Matrix2D{}) return rect;
  return map_rect(acc, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
}

// right and bottom are both input and output and only ever grow, so the caller must set starting
// values. Margins count for the direct children alone, because the recursion passes false.
void render_item_scroll_extent(const Document& doc, const DocumentContainerHandle& handle, RenderItemRef ref,
                               float& right, float& bottom, bool include_margins) {
  const std::vector<RenderItemRef> children = live_item(doc, ref).children;
  for (RenderItemRef child : children) {
    const RenderItem* c = render_item_get(doc, child);
    if (!c) continue;
    const ComputedStyle& s = style_of(doc, c->element);
    if (s.display == Display::kNone) continue;
    const RenderRect r = element_bounding_rect(doc, handle, c->element);
    float r_right = r.x + r.width, r_bottom = r.y + r.height;
    // Only children in normal flow, static or relative, add their right and bottom margins.
    if (include_margins && (s.position == Position::kStatic || s.position == Position::kRelative)) {
      r_right += c->margin_right;
      r_bottom += c->margin_bottom;
    }
    right = std::max(right, r_right);
    bottom = std::max(bottom, r_bottom);
    // A child whose overflow is not visible keeps its contents to itself, so only its own box
    // counts.
    if (s.overflow == Overflow::kVisible) render_item_scroll_extent(doc, handle, child, right, bottom, false);
  }
}

std::int64_t element_data_node_id(const Document& doc, const DocumentContainerHandle& handle,
                                  std::optional<ElementId> element, RenderRect* rect) {
  for (std::optional<ElementId> at = element; at; at = document_element(doc, *at).parent) {
    // The nearest tag with the attribute ends the walk whatever its value. When none is found, 0
    // is returned and rect is left unwritten.
    if (!document_element(doc, *at).is_tag() || !element_attribute_value(doc, *at, "data-qwid")) continue;
    if (rect) *rect = element_bounding_rect(doc, handle, *at);
    return node_id_of(doc, *at);
  }
  return 0;
}

std::optional<SvgPath> svg_shape_geometry(const Document& doc, const StringIdTable& names, ElementId element) {
  float u = 0, v = 0;
  // Starts at the parent and stops at the nearest svg, whose viewBox size, or failing that the
  // leading numbers of its width and height, is handed to the path builder. Without such an
  // ancestor both stay 0.
  for (std::optional<ElementId> at = document_element(doc, element).parent; at; at = document_element(doc, *at).parent) {
    if (document_element(doc, *at).kind != ElementKind::kSvg) continue;
    if (const std::optional<std::array<float, 4>> vb = valid_viewbox(doc, *at)) {
      u = (*vb)[2], v = (*vb)[3];
    } else {
      u = viewbox_first_number(doc, *at, "width").value_or(0);
      v = viewbox_first_number(doc, *at, "height").value_or(0);
    }
    break;
  }
  SvgPath path;
  // An element the builder refuses and a shape that yields no path commands both count as having
  // no geometry.
  if (!svg_build_shape_path(doc, names, element, u, v, path) || path.verbs.empty()) return std::nullopt;
  return path;
}

}  // namespace folia
