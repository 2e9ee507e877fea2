/*
 * Turns six property texts into one matrix and an opacity for a layer. Each text comes from the
 * first source that has it, then goes through its parser, and the matrices are multiplied and
 * anchored at the transform origin. One refused text makes the whole result invalid, so a partly
 * applied transform is not returned.
 */
#include "shadow/queries/layer_transform.h"

#include <optional>

#include "css/transform.h"
#include "css/values.h"

namespace shadow::queries {

std::string layer_property_text(const ShadowNode& node, const LayerInput& layer, QueryServices& services,
                                std::int64_t element, std::string_view property) {
  // A match ends the search even if its value is empty, so an empty inline declaration hides the
  // other sources.
  for (const auto& [name, value] : node.style)
    if (name == property) return value;
  if (layer.properties) {
    const auto it = layer.properties->find(std::string(property));
    if (it != layer.properties->end()) return it->second;
  }
  return services.animations().value_text(element, property).value_or(std::string());
}

LayerTransform layer_transform(const ShadowDocument& doc, QueryServices& services, std::int64_t element,
                               const LayerInput& layer) {
  LayerTransform out;
  const std::optional<Slot> slot = shadow_lookup_slot(doc, element);
  if (!slot) {
    out.valid = 0;
    return out;
  }
  const ShadowNode& node = shadow_node_at(doc, *slot);
  auto text = [&](std::string_view property) { return layer_property_text(node, layer, services, element, property); };
  // An empty text is the property's initial value; the parsers are not asked.
  const std::string origin_text = text("transform-origin"), translate_text = text("translate"),
                    rotate_text = text("rotate"), scale_text = text("scale"), transform_text = text("transform"),
                    opacity_text = text("opacity");
  // The origin starts at the centre of the box and is relative to the box's corner until the layer
  // position is added below.
  float ox = layer.width / 2, oy = layer.height / 2;
  css::CssMatrix2D t, r, s, x;
  float opacity = 1;
  bool ok = true;
  if (!origin_text.empty()) ok &= css::css_parse_transform_origin(origin_text, layer.width, layer.height, ox, oy);
  if (!translate_text.empty()) ok &= css::css_parse_translate(translate_text, layer.width, layer.height, t);
  if (!rotate_text.empty()) ok &= css::css_parse_rotate(rotate_text, r);
  if (!scale_text.empty()) ok &= css::css_parse_scale(scale_text, s);
  if (!transform_text.empty()) ok &= css::css_parse_transform(transform_text, layer.width, layer.height, x);
  if (!opacity_text.empty()) {
    const std::optional<float> o = css::css_parse_opacity(opacity_text);
    ok &= o.has_value();
    if (o) opacity = *o;
  }
  if (!ok) {
    out.valid = 0;
    return out;
  }
  // The order matters: as CSS has it, translate is outermost, then rotate, scale and the transform
  // property.
  const css::CssMatrix2D n = css::css_matrix_multiply(css::css_matrix_multiply(css::css_matrix_multiply(t, r), s), x);
  const float px = layer.x + ox, py = layer.y + oy;
  out.valid = 1;
  out.a = n.a;
  out.b = n.b;
  out.c = n.c;
  out.d = n.d;
  // Moves the origin to where the linear part leaves it in place. With x 10, width 20 and a scale
  // of 2, px is 20 and lx is 40, so e is -20 and the point 20 maps to 2 * 20 - 20 = 20.
  const float lx = n.a * px + n.c * py, ly = n.b * px + n.d * py;
  out.e = n.e + px - lx;
  out.f = n.f + py - ly;
  out.reserved = 0;
  out.opacity = opacity;
  return out;
}

}  // namespace shadow::queries
