/*
 * Builds an element's computed transform list, origin and box from the token values it declares.
 * The list has two parts split at transform_own_at: functions made from translate, rotate and
 * scale, then those of transform itself. A child that inherits transform copies the parent's
 * second part alone, so the parent must be computed first. Lengths are resolved against
 * s.font.metrics, so the font must be ready too.
 */
#include "folia/element/transform_list.h"

#include <algorithm>

#include "folia/css/component.h"
#include "folia/css_effects/transform_parse.h"
#include "folia/document/document.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

namespace {

constexpr std::size_t kMaxTransformFunctions = 32;

// Null both for an undeclared property and for a value that is not tokens, such as `inherit`;
// callers then keep their defaults.
const CssTokens* raw_value(const StyleContext& c, StringId id) {
  const PropertyValue* v = c.declared && maybe_declared(c, id) ? c.declared->find(id) : nullptr;
  return v && v->kind == ValueKind::Tokens ? &v->get<CssTokens>() : nullptr;
}

// Whether the element declares `inherit` for the property.
bool inherits(const StyleContext& c, StringId id) {
  const PropertyValue* v = c.declared && maybe_declared(c, id) ? c.declared->find(id) : nullptr;
  return v && v->kind == ValueKind::Inherit && c.parent;
}

// Parsing goes into a local list, so a failure halfway leaves `out` untouched. The limit holds per
// call: 32 functions are appended whole, 33 add nothing.
void append_parsed(const CssTokens& values, std::vector<TransformFunction>& out) {
  std::vector<TransformFunction> list;
  // Each function is work on every paint, hit test and extent: longer lists
  // are refused, as filter lists longer than 32 functions are.
  if (parse_transform_list(values, list) && list.size() <= kMaxTransformFunctions) {
    out.insert(out.end(), list.begin(), list.end());
  }
}

}  // namespace

void compute_transform_list(ComputedStyle& s, StyleContext& c) {
  s.transform.clear();
  // The individual properties read as the function of the same name over
  // their components.
  const std::pair<StringId, const char*> individual[] = {
      {kTranslate, "translate"}, {kRotate, "rotate"}, {kScale, "scale"}};
  for (const auto& [id, name] : individual) {
    const CssTokens* raw = raw_value(c, id);
    if (!raw) continue;
    std::string text;
    std::size_t count = 0;
    bool none = false;
    for (const CssToken& t : *raw) {
      if (t.kind == tok::kWhitespace) continue;
      // Commas join the components: `translate: 10px 20px` becomes "10px,20px" and is parsed below
      // as translate(10px,20px).
      if (count++) text += ",";
      text += css_token_to_text(t);
      none = css_is_ident(t, "none");
    }
    // `none` describes the last token read, so it counts just when that token is the sole one.
    if (count == 0 || (count == 1 && none)) continue;
    append_parsed(css_parse_component_values(std::string(name) + "(" + text + ")", parse_mode::kNestedNoWhitespace),
                  s.transform);
  }
  const std::size_t own_at = s.transform.size();
  // Three individual properties of at most 32 functions each give 96 at most, so the cap at 255
  // does not cut the split point.
  s.transform_own_at = static_cast<std::uint8_t>(std::min<std::size_t>(own_at, 255));
  if (inherits(c, kTransform)) {
    // The parent's computed list of its own: lengths absolute, percentages kept.
    const std::vector<TransformFunction>& p = c.parent->transform;
    const std::size_t from = std::min<std::size_t>(c.parent->transform_own_at, p.size());
    s.transform.insert(s.transform.end(), p.begin() + static_cast<std::ptrdiff_t>(from), p.end());
  } else if (const CssTokens* raw = raw_value(c, kTransform)) {
    append_parsed(*raw, s.transform);
  }
  for (TransformFunction& f : s.transform) {
    css_length_resolve_px(c.units, f.translate_x, s.font.metrics);
    css_length_resolve_px(c.units, f.translate_y, s.font.metrics);
  }
}

void compute_transform_origin_and_box(ComputedStyle& s, StyleContext& c) {
  s.transform_origin_x = s.transform_origin_y = CssLength::make(unit::kPercent, 50);
  if (inherits(c, kTransformOrigin)) {
    s.transform_origin_x = c.parent->transform_origin_x;
    s.transform_origin_y = c.parent->transform_origin_y;
  } else if (const CssTokens* raw = raw_value(c, kTransformOrigin)) {
    bool x_set = false;
    std::size_t index = 0;
    for (const CssToken& t : *raw) {
      if (t.kind == tok::kWhitespace) continue;
      // A third component, the depth, is not read.
      if (index == 2) break;
      CssLength l;
      if (css_is_ident(t, "left") || css_is_ident(t, "right")) {
        s.transform_origin_x = CssLength::make(unit::kPercent, css_is_ident(t, "left") ? 0 : 100);
        x_set = true;
      } else if (css_is_ident(t, "top") || css_is_ident(t, "bottom")) {
        s.transform_origin_y = CssLength::make(unit::kPercent, css_is_ident(t, "top") ? 0 : 100);
      } else if (css_is_ident(t, "center")) {
      } else if (css_value_from_tokens(l, t, value_flag::kLength | value_flag::kPercentage)) {
        // A length goes to x unless x is taken or this is the second component: `10px` leaves y at
        // 50%, `right 10px` gives x 100% and y 10px.
        if (index == 1 || x_set) {
          s.transform_origin_y = l;
        } else {
          s.transform_origin_x = l;
          x_set = true;
        }
      } else {
        break;
      }
      // `center` sets nothing, as 50% is already there, but it is counted here: in `center 20px`
      // the length lands on y.
      ++index;
    }
    // Inherited origins skip this step because the parent's lengths were resolved against its own
    // font.
    css_length_resolve_px(c.units, s.transform_origin_x, s.font.metrics);
    css_length_resolve_px(c.units, s.transform_origin_y, s.font.metrics);
  }
  s.transform_box = 0;
  if (const CssTokens* raw = raw_value(c, kTransformBox)) {
    for (const CssToken& t : *raw) {
      if (css_is_ident(t, "fill-box") || css_is_ident(t, "stroke-box")) s.transform_box = 1;
    }
  }
}

}  // namespace folia
