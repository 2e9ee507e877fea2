/*
 * Decides whether an SVG group can be drawn through the container's picture cache and, if so,
 * hands it over. svg_draw_group_cached walks the group's subtree, then its ancestors, folding each
 * element into one running 64-bit hash through svg_group_hash_element, which refuses elements
 * whose look depends on something the hash does not cover. The viewport and picture box are folded
 * in last, and the result is the picture's id. The container receives that id with a callback that
 * draws the group's children. Any refusal on the way returns 0 before anything is drawn here.
 */
#include "folia/el_svg/svg_group_cache.h"

#include <bit>
#include <string>
#include <vector>

#include "folia/el_svg/svg_paint.h"
#include "folia/el_svg/svg_shapes.h"
#include "folia/el_svg/svg_walk.h"
#include "folia/element/tree_ops.h"

namespace folia {

namespace {

constexpr std::uint64_t kGroupHashStart = 0x67726F7570ull;
constexpr std::uint32_t kMinGroupElements = 8;

constexpr std::string_view kPaintAttributes[] = {"fill",   "stroke",       "style",      "mask",      "clip-path",
                                                 "filter", "marker-start", "marker-mid", "marker-end"};

// A value stable for a rule and different between rules: its order, its
// specificity and the size of its compound parts.
std::uint64_t rule_value(const CssSelector& rule) {
  // The order is expected to fit the low 32 bits, with one byte for each of specificity parts 1 to
  // 3 above it: order 5 with specificity[2] = 1 gives 5 + 2^40.
  std::uint64_t v = rule.order;
  v |= static_cast<std::uint64_t>(rule.specificity[1] & 0xFF) << 32;
  v |= static_cast<std::uint64_t>(rule.specificity[2] & 0xFF) << 40;
  v |= static_cast<std::uint64_t>(rule.specificity[3] & 0xFF) << 48;
  return v;
}

}  // namespace

bool svg_is_replaced_tag(std::string_view t) {
  return t == "img" || t == "use" || t == "image" || t == "canvas" || t == "foreignobject";
}

std::uint64_t svg_element_content_hash(const Document& doc, const StringIdTable& names, ElementId element) {
  const Element& e = document_element(doc, element);
  std::uint64_t h = kSvgHashStart;
  if (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) {
    std::string text;
    element_append_text_content(doc, element, text);
    for (char c : text) h = svg_hash_step(h, static_cast<unsigned char>(c));
  }
  for (const MatchedRule& m : e.matched_rules) {
    const std::uint64_t v = m.rule ? rule_value(*m.rule) : 0;
    // Seven bytes cover the 56 bits rule_value lays out. The applied flag is hashed apart, so a
    // rule that starts or stops applying changes the id.
    for (int i = 0; i < 7; ++i) h = svg_hash_step(h, (v >> (8 * i)) & 0xFF);
    h = svg_hash_step(h, m.applied ? 1 : 0);
  }
  if (!e.is_tag()) return h;
  for (char c : element_tag_name(doc, names, element)) h = svg_hash_step(h, static_cast<unsigned char>(c));
  for (const auto& [name, value] : e.attributes) {
    // 0xFF does not occur in UTF-8 text, so it marks the boundary: without it, name "ab" with
    // value "c" would hash like "a" with "bc".
    h = svg_hash_step(h, 0xFF);
    for (char c : name) h = svg_hash_step(h, static_cast<unsigned char>(c));
    h = svg_hash_step(h, 0xFF);
    for (char c : value) h = svg_hash_step(h, static_cast<unsigned char>(c));
  }
  return svg_hash_step(h, 0xFF);
}

bool svg_group_hash_element(Document& doc, DocumentContainerHandle& ctx, std::uint64_t& h, ElementId element) {
  if (document_element(doc, element).is_tag()) {
    for (std::string_view name : kPaintAttributes) {
      const auto v = element_attribute_value(doc, element, name);
      // A url() names content outside this hash, which could change while the id stayed the same.
      // `h` is left untouched on refusal.
      if (v && ascii_lowercase_copy(*v).find("url(") != std::string::npos) return false;
    }
    for (std::string_view property : {"fill", "stroke"}) {
      if (const CssTokens* declared = svg_declared_tokens(doc, ctx, element, property)) {
        if (svg_values_contain_var(*declared) || !svg_url_reference_id(*declared).empty()) return false;
      }
    }
    for (std::string_view property : {"fill", "stroke"}) {
      const auto v = element_attribute_value(doc, element, property);
      if (v && ascii_lowercase_copy(*v).find("var(") != std::string::npos) return false;
    }
    // A non-scaling stroke depends on the scale the picture is drawn at.
    if (non_scaling_stroke(doc, ctx, {}, element)) return false;
  }
  h = svg_hash_step(h, svg_element_content_hash(doc, ctx.names, element));
  return true;
}

std::uint32_t svg_draw_group_cached(SvgWalkState& walk, ElementId group, const SvgVisit& visit, std::uint32_t depth) {
  Document& doc = *walk.doc;
  DocumentContainerHandle& ctx = *walk.ctx;
  std::uint64_t h = kGroupHashStart;
  std::vector<ElementId> stack{group};
  std::uint32_t count = 0;
  while (!stack.empty()) {
    const ElementId at = stack.back();
    stack.pop_back();
    if (++count > kMaxHashedElements) return 0;
    if (!svg_group_hash_element(doc, ctx, h, at)) return 0;
    if (svg_is_replaced_tag(svg_lower_tag(doc, ctx.names, at))) return 0;
    const ChildList& children = document_element(doc, at).children;
    // Pushed in reverse so they pop in document order; the hash depends on order.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(*c);
  }
  if (count < kMinGroupElements) return 0;
  // Paint properties inherit, so a change on an ancestor must change the id too.
  for (std::optional<ElementId> at = document_element(doc, group).parent; at; at = document_element(doc, *at).parent) {
    if (!svg_group_hash_element(doc, ctx, h, *at)) return 0;
  }
  for (float v : {walk.viewport.x, walk.viewport.y, walk.viewport.width, walk.viewport.height, walk.picture_box.x,
                  walk.picture_box.y, walk.picture_box.width, walk.picture_box.height}) {
    h = svg_hash_step(h, std::bit_cast<std::uint32_t>(v));
  }
  // The callback gets the chain while the walk's own stays empty, and it is put back after the
  // draw. The callback refers to locals, so it must not outlive this call.
  std::vector<SvgUseLink> lent = std::move(walk.use_chain);
  walk.use_chain.clear();
  const RenderRect viewport = walk.viewport;
  const PaintCallback paint = [&](void* layer) {
    svg_walk_children_in_layer(doc, ctx, viewport, lent, group, visit.child_visibility, depth, layer);
  };
  const std::uint32_t answer = ctx.container.draw_cached_picture(walk.layer, h, walk.picture_box, paint);
  walk.use_chain = std::move(lent);
  return answer;
}

}  // namespace folia
