/*
 * Resolves SVG paint properties to component values and reads colours, numbers, keywords and url
 * references from them. svg_property_values is the base of the readers: on one element a declared
 * value wins over the presentation attribute, and when neither exists an inheriting lookup climbs
 * to the use element or the parent. An empty result means that no usable value was found, and each
 * reader turns it into its own default. The use chain lets content drawn through a use element
 * inherit from the place of use rather than from where it is defined.
 */
#include "folia/el_svg/svg_paint.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "folia/css/component.h"
#include "folia/css/preeval.h"
#include "folia/css/var.h"
#include "folia/style/variables.h"

namespace folia {

namespace {

bool is_function(const CssToken& t, std::string_view name) {
  return t.kind == tok::kFunction && ascii_lowercase_copy(t.name) == name;
}

}  // namespace

bool svg_values_contain_var(const CssTokens& values) {
  for (const CssToken& t : values) {
    if (is_function(t, "var")) return true;
    // Looks inside nested functions as well, so a var() among the arguments of rgb() is found.
    if (!t.children.empty() && svg_values_contain_var(t.children)) return true;
  }
  return false;
}

namespace {

const CssTokens* declared_tokens(const Element& e, StringId property) {
  if (!e.is_tag() || e.declarations.values.empty()) return nullptr;
  const PropertyValue* v = e.declarations.find(property);
  // A value stored in another form counts as undeclared, so svg_property_values goes on to the
  // attribute.
  if (!v || v->kind != ValueKind::Tokens) return nullptr;
  return v->get_if<CssTokens>();
}

}  // namespace

const CssTokens* svg_declared_tokens(const Document& doc, DocumentContainerHandle& ctx, ElementId element,
                                     std::string_view property) {
  const Element& e = document_element(doc, element);
  // Tested before interning, so an element without declarations costs no name lookup.
  if (!e.is_tag() || e.declarations.values.empty()) return nullptr;
  return declared_tokens(e, string_id_intern(ctx.names, property));
}

CssTokens svg_property_values(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                              ElementId element, std::string_view property, bool inherit) {
  ElementId at = element;
  // Number of use links still open to the climb. Links from this index on have been passed and are
  // not taken again.
  std::size_t open = chain.size();
  const StringId id = string_id_intern(ctx.names, property);
  for (;;) {
    const Element& e = document_element(doc, at);
    if (e.is_tag()) {
      if (const CssTokens* declared = declared_tokens(e, id)) return *declared;
      if (const auto text = element_attribute_value(doc, at, property)) {
        CssTokens values = css_parse_component_values(*text, parse_mode::kNestedNoWhitespace);
        // Attribute text is parsed on each call, so var() is substituted here. If substitution
        // fails, or a var() is left over, the result is empty and the climb stops: the parent's
        // value is not used instead.
        if (svg_values_contain_var(values)) {
          VarBudget budget;
          std::set<StringId> visiting{id};
          const VarResolver resolver = [&](StringId id, CssTokens& out, bool& stop) {
            // The nearest element declaring it; the use chain is not followed.
            return inherited_custom_property_lookup(doc, at, id, out, stop);
          };
          if (!css_substitute_var(ctx.names, values, resolver, visiting, 0, budget) || budget.failed ||
              svg_values_contain_var(values)) {
            return {};
          }
        } else if (css_tokens_need_pre_evaluation(values)) {
          css_pre_evaluate(ctx.names, values, &ctx.container, 0);
        }
        return values;
      }
    }
    if (!inherit) return {};
    bool through_use = false;
    // The innermost link is tried first. Taking one lowers `open` below it, so each jump moves
    // outwards and the climb ends even if the same element is referenced by several links.
    for (std::size_t k = open; k > 0; --k) {
      if (chain[k - 1].referenced == at) {
        at = chain[k - 1].use;
        open = k - 1;
        through_use = true;
        break;
      }
    }
    if (through_use) continue;
    if (!e.parent) return {};
    at = *e.parent;
  }
}

// The specific readers run before the general one, and the first that accepts the token decides.
std::optional<WebColor> svg_color_of(const CssToken& t, const DocumentContainer* container) {
  if (auto c = web_color_from_hash(t)) return c;
  if (auto c = web_color_from_rgb(t)) return c;
  if (auto c = web_color_from_hsl(t)) return c;
  if (auto c = web_color_from_ident(t, container)) return c;
  return web_color_parse(t, container);
}

bool svg_paint_color(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                     ElementId element, std::string_view property, bool present_by_default, WebColor& color,
                     bool* url) {
  if (url) *url = false;
  const CssTokens values = svg_property_values(doc, ctx, chain, element, property, true);
  // Without a value the colour is opaque black and the caller's default decides whether it is
  // painted. When the function returns false further down, `color` is left as it was.
  if (values.empty()) {
    color = WebColor::rgba(0, 0, 0, 255);
    return present_by_default;
  }
  for (const CssToken& t : values) {
    const std::string ident = t.kind == tok::kIdent ? ascii_lowercase_copy(t.name) : std::string();
    if (ident == "currentcolor") {
      // currentColor takes the colour of the element asked about, even when the keyword was
      // inherited from an ancestor.
      const Element& e = document_element(doc, element);
      color = e.computed.read().color;
      return true;
    }
    if (ident == "none") return false;
    if (is_function(t, "url") || t.kind == tok::kUrl) {
      if (url) *url = true;
      // For "url(#g) red" this sets `url` and then returns red as the fallback; for "url(#g) none"
      // it sets `url` and returns false.
      continue;
    }
    if (const std::optional<WebColor> c = svg_color_of(t, &ctx.container); c && !c->is_current_color) {
      color = *c;
      return true;
    }
  }
  return false;
}

float svg_number_property(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                          ElementId element, std::string_view property, bool inherit, float fallback) {
  const CssTokens values = svg_property_values(doc, ctx, chain, element, property, inherit);
  if (values.empty()) return fallback;
  const CssToken& t = values[0];
  // Only the first value counts. A dimension's unit is ignored, and 50% gives 0.5.
  if (t.kind == tok::kNumber || t.kind == tok::kDimension) return t.value;
  if (t.kind == tok::kPercentage) return t.value / 100;
  return fallback;
}

std::string svg_keyword_property(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                                 ElementId element, std::string_view property) {
  const CssTokens values = svg_property_values(doc, ctx, chain, element, property, true);
  if (values.empty() || values[0].kind != tok::kIdent) return {};
  return css_token_ident_text(values[0]);
}

std::string svg_url_reference_id(const CssTokens& values) {
  for (const CssToken& t : values) {
    std::string_view offered;
    bool offers = false;
    if (is_function(t, "url") && !t.children.empty()) {
      offered = t.children[0].name;
      offers = true;
    } else if (t.kind == tok::kUrl) {
      offered = t.name;
      offers = true;
    }
    // At least one character must follow the "#". A reference that does not start with "#" is
    // passed over, and a later one can still match.
    if (offers && offered.size() >= 2 && offered[0] == '#') return std::string(offered.substr(1));
  }
  return {};
}

void svg_collect_paint_references(Document& doc, DocumentContainerHandle& ctx, ElementId element,
                                  std::vector<std::string>& ids) {
  if (!document_element(doc, element).is_tag()) return;
  for (std::string_view property : {"fill", "stroke"}) {
    std::string id;
    if (const CssTokens* declared = svg_declared_tokens(doc, ctx, element, property)) {
      // As in svg_property_values, a declaration hides the attribute, even when it holds no
      // reference.
      id = svg_url_reference_id(*declared);
    } else if (const auto text = element_attribute_value(doc, element, property);
               text && text->find('(') != std::string_view::npos) {
      id = svg_url_reference_id(svg_property_values(doc, ctx, {}, element, property, false));
    }
    if (!id.empty()) ids.push_back(std::move(id));
  }
}

std::uint8_t svg_scale_alpha(float opacity, std::uint8_t alpha) {
  // 0.5 of 255 is 127.5 and gives 128. Only the upper end is capped, so the opacity must not be
  // negative.
  return static_cast<std::uint8_t>(std::min(255.0f, std::round(opacity * static_cast<float>(alpha))));
}

}  // namespace folia
