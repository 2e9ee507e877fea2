/*
 * Decides, when the walk reaches an element, whether it takes part, and sets up the state its
 * content needs. Entry settles display, visibility, opacity and transform, opens a paint layer if
 * drawing needs one, and replaces the walk's matrix after saving the old one. Leaving undoes both,
 * so each entry that was not skipped needs one matching leave, given the same layer flag. Skipped
 * entries return before anything is pushed and must not be left.
 */
#include "folia/el_svg/svg_visit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cstd/cstd.h"
#include "folia/css/component.h"
#include "folia/css/length.h"
#include "folia/css_effects/transform_parse.h"
#include "folia/el_svg/svg_number.h"
#include "folia/el_svg/svg_transform.h"
#include "folia/paint/paint_records.h"
#include "folia/widget/geometry.h"

namespace folia {

namespace {

// Folded to lower case and trimmed of space, LF, CR, tab and FF.
std::string normalised(std::string_view text) {
  std::string s = ascii_lowercase_copy(text);
  const auto trim = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; };
  while (!s.empty() && trim(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && trim(s[i])) ++i;
  return s.substr(i);
}

bool declared(const Element& e, StringId property) {
  const PropertyValue* v = e.declarations.find(property);
  return v && v->kind != ValueKind::Empty;
}

// Whether a transform style replaces the element's transform attribute: a
// declared list that does not read (scale(invalid)) leaves the attribute.
bool transform_declared(const Element& e) {
  const PropertyValue* v = e.declarations.find(names::kTransform);
  if (!v || v->kind == ValueKind::Empty) return false;
  // A value with var() counts as declared without being parsed, since its functions are not known
  // until the variable is substituted.
  if (v->kind != ValueKind::Tokens || css_tokens_have_var(v->get<CssTokens>())) return true;
  std::vector<TransformFunction> list;
  return parse_transform_list(v->get<CssTokens>(), list);
}

// Tags whose content is not drawn where it stands. The argument must already be in lower case.
bool non_rendered(std::string_view tag) {
  static constexpr std::string_view kTags[] = {"mask",   "defs",   "desc",    "title",   "style",
                                               "symbol", "script", "filter",  "marker",  "pattern",
                                               "metadata", "clippath", "radialgradient", "lineargradient"};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// Translations resolve against the box's width and height; angles are in radians.
SvgMatrix function_matrix(const TransformFunction& f, float w, float h) {
  const auto& v = f.values;
  switch (f.kind) {
    case TransformKind::kTranslate:
      return {1, 0, 0, 1, css_length_against_base(f.translate_x, w), css_length_against_base(f.translate_y, h)};
    case TransformKind::kScale: return {v[0], 0, 0, v[1], 0, 0};
    case TransformKind::kRotate: return {std::cos(v[0]), std::sin(v[0]), -std::sin(v[0]), std::cos(v[0]), 0, 0};
    case TransformKind::kSkew: return {1, std::tan(v[1]), std::tan(v[0]), 1, 0, 0};
    case TransformKind::kMatrix: return {v[0], v[1], v[2], v[3], v[4], v[5]};
    // A turn out of the plane is flattened to the shrinking it shows: 60 degrees about the x axis
    // halves the height.
    case TransformKind::kRotateX: return {1, 0, 0, std::cos(v[0]), 0, 0};
    case TransformKind::kRotateY: return {std::cos(v[0]), 0, 0, 1, 0, 0};
  }
  return {1, 0, 0, 1, 0, 0};
}

// The computed transform list, then `tail` (the transform attribute where no
// transform style replaces it), about the transform origin.
SvgMatrix css_transform_matrix(const SvgWalkState& walk, ElementId element, const SvgMatrix& tail) {
  const Document& doc = *walk.doc;
  const Element& e = document_element(doc, element);
  const ComputedStyle& s = e.computed.read();
  // The viewport is the reference box unless transform-box is set and the element has a path with
  // at least one point.
  RenderRect box = walk.viewport;
  bool from_geometry = false;
  if (s.transform_box) {
    // The element's own path, its lengths against the nearest svg ancestor.
    if (const std::optional<SvgPath> path = svg_shape_geometry(doc, walk.ctx->names, element);
        path && path->points.size() >= 2) {
      float x0 = path->points[0], x1 = x0, y0 = path->points[1], y1 = y0;
      for (std::size_t i = 0; i + 1 < path->points.size(); i += 2) {
        x0 = std::min(x0, path->points[i]), x1 = std::max(x1, path->points[i]);
        y0 = std::min(y0, path->points[i + 1]), y1 = std::max(y1, path->points[i + 1]);
      }
      box = RenderRect{x0, y0, x1 - x0, y1 - y0};
      from_geometry = true;
    }
  }
  float ox = 0, oy = 0;
  // A declared origin is measured from the box's corner: 50% in a box at x 10 and 40 wide gives
  // 30. Undeclared, it is the corner of the element's own geometry, or 0,0 when the viewport is
  // the box.
  if (declared(e, names::kTransformOrigin)) {
    ox = box.x + css_length_against_base(s.transform_origin_x, box.width);
    oy = box.y + css_length_against_base(s.transform_origin_y, box.height);
  } else if (from_geometry) {
    ox = box.x, oy = box.y;
  }
  // Built from the inside out: a point is moved by minus the origin, goes through `tail`, then the
  // list from last to first, and is moved back. With origin 30, scale(2) leaves 30 in place and
  // takes 40 to 50.
  SvgMatrix a = svg_matrix_multiply(tail, {1, 0, 0, 1, -ox, -oy});
  for (auto f = s.transform.rbegin(); f != s.transform.rend(); ++f) {
    a = svg_matrix_multiply(function_matrix(*f, box.width, box.height), a);
  }
  return svg_matrix_multiply({1, 0, 0, 1, ox, oy}, a);
}

}  // namespace

SvgVisit svg_enter_element(SvgWalkState& walk, ElementId element, std::int32_t inherited_visibility) {
  Document& doc = *walk.doc;
  const Element& e = document_element(doc, element);
  if (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) return {.skip = true};
  const ComputedStyle& s = e.computed.read();
  if (s.display == Display::kNone) return {.skip = true};
  if (const auto d = element_attribute_value(doc, element, "display"); d && normalised(*d) == "none") {
    return {.skip = true};
  }
  SvgVisit v;
  std::int32_t visibility = -1;
  if (const auto a = element_attribute_value(doc, element, "visibility")) {
    const std::string n = normalised(*a);
    visibility = n == "visible" ? 0 : (n == "hidden" || n == "collapse") ? 1 : -1;
  }
  // The element's own attribute wins, then the value handed down, and only when both are unset the
  // computed style.
  if (visibility == -1) visibility = inherited_visibility;
  // Hidden is not the same as skipped: the walk still goes into a hidden container, since a child
  // may be visible by its own attribute.
  v.hidden = visibility != -1 ? visibility == 1 : s.visibility != Visibility::kVisible;
  v.child_visibility = visibility;
  const std::string tag = svg_lower_tag(doc, walk.ctx->names, element);
  if (non_rendered(tag)) return {.skip = true};
  float opacity = s.opacity;
  if (const auto a = element_attribute_value(doc, element, "opacity")) {
    float o = static_cast<float>(cstd::cstd_strtod(a->data(), a->size()).value);
    // NaN is caught first because clamp would let it through.
    o = std::isnan(o) ? 1 : std::clamp(o, 0.0f, 1.0f);
    opacity *= o;
  }
  // The translate, rotate and scale styles come before the transform style
  // or, where none replaces it, the transform attribute.
  const bool individual =
      declared(e, names::kTranslate) || declared(e, names::kRotate) || declared(e, names::kScale);
  const bool styled = transform_declared(e);
  const SvgMatrix attribute = styled ? SvgMatrix{1, 0, 0, 1, 0, 0}
                                     : svg_parse_transform_attribute(element_attribute_value(doc, element, "transform"));
  const SvgMatrix m = styled || individual ? css_transform_matrix(walk, element, attribute) : attribute;
  // This must stay ahead of the pushes below, as a skipped element is never left.
  if (!svg_matrix_is_finite(m)) return {.skip = true};
  if (!walk.hit_test) {
    // An opaque element with an identity matrix needs no layer, which also keeps a plain group
    // open to picture caching.
    const bool moved = !(m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0);
    if (opacity < 1 || moved) {
      PaintLayer layer;
      layer.opacity = opacity;
      layer.transform = m;
      // The bounds reach from -100000 to 100000 on both axes; they are not the element's extent.
      layer.bounds = RenderRect{-100000, -100000, 200000, 200000};
      walk.ctx->container.push_layer(walk.layer, layer);
      v.layer_pushed = true;
    }
  }
  // The matrix is saved in both modes, even if it does not change, so that leaving can pop without
  // asking.
  walk.transform_stack.push_back(walk.transform);
  walk.transform = svg_matrix_multiply(walk.transform, m);
  // A tag not named here falls through to the shape role.
  v.role = (tag == "a" || tag == "svg" || tag == "switch") ? SvgRole::kContainer
           : tag == "g"                                     ? SvgRole::kGroup
           : tag == "text"                                  ? SvgRole::kText
           : tag == "use"                                   ? SvgRole::kUse
                                                            : SvgRole::kShape;
  return v;
}

// Pass the `layer_pushed` of the matching entry; a wrong value unbalances the container's layers.
void svg_leave_element(SvgWalkState& walk, bool layer_pushed) {
  if (layer_pushed) walk.ctx->container.pop_layer(walk.layer);
  if (!walk.transform_stack.empty()) {
    walk.transform = walk.transform_stack.back();
    walk.transform_stack.pop_back();
  }
}

std::optional<RenderRect> svg_viewbox_attribute(const Document& doc, ElementId element) {
  const std::vector<float> n = svg_read_number_list(element_attribute_value(doc, element, "viewbox").value_or(""));
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (n.size() != 4 || !(n[2] > 0) || !(n[3] > 0)) return std::nullopt;
  return RenderRect{n[0], n[1], n[2], n[3]};
}

}  // namespace folia
