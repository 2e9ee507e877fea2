// SVG paint properties: a property resolved for an element from its
// declared values, its presentation attribute or (inheriting) its parent or
// the use element it is drawn through, and read as a colour paint, a number
// or a keyword; url(#id) references.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folia/el_svg/svg_walk_state.h"

namespace folia {

CssTokens svg_property_values(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                              ElementId element, std::string_view property, bool inherit);
// Whether there is paint; `color` is set when there is. A url reference sets
// `url` and the search goes on with the values after it.
bool svg_paint_color(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                     ElementId element, std::string_view property, bool present_by_default, WebColor& color,
                     bool* url = nullptr);
float svg_number_property(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                          ElementId element, std::string_view property, bool inherit, float fallback);
std::string svg_keyword_property(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                                 ElementId element, std::string_view property);
// The id of the first same-document url reference ("#id"), or empty.
std::string svg_url_reference_id(const CssTokens& values);
// Appends the ids the element's fill and stroke refer to.
void svg_collect_paint_references(Document& doc, DocumentContainerHandle& ctx, ElementId element,
                                  std::vector<std::string>& ids);
// Whether the values hold a var() function at any depth.
bool svg_values_contain_var(const CssTokens& values);
// The declared component values of a property on the element, if any.
const CssTokens* svg_declared_tokens(const Document& doc, DocumentContainerHandle& ctx, ElementId element,
                                     std::string_view property);
// A colour from one value: hash, rgb/hsl functions, names, then the
// general reader.
std::optional<WebColor> svg_color_of(const CssToken& token, const DocumentContainer* container);
// Opacity applied to an alpha: rounded half away from zero, capped at 255.
std::uint8_t svg_scale_alpha(float opacity, std::uint8_t alpha);

}  // namespace folia
