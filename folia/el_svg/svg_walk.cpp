/*
 * Walks an SVG subtree in document order and hands each element to the text, use or shape code by
 * its role. Containers and uses recurse back into the node walk, sharing one state whose matrix,
 * viewport, use chain and layers are put back before each level returns. Content reached through a
 * use is charged to a budget and its depth is limited, because nested references can multiply a
 * small document into a huge drawing.
 */
#include "folia/el_svg/svg_walk.h"

#include <limits>

#include "folia/el_svg/shape_path.h"
#include "folia/el_svg/svg_group_cache.h"
#include "folia/el_svg/svg_number.h"
#include "folia/el_svg/svg_shapes.h"
#include "folia/el_svg/svg_text.h"
#include "folia/el_svg/svg_visit.h"
#include "folia/paint/paint_records.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

// Stops the program instead of wrapping, since a wrapped depth of 0 would pass for the top level.
std::uint32_t next_depth(std::uint32_t depth) {
  if (depth == std::numeric_limits<std::uint32_t>::max()) kelvo::fatal("svg walk depth overflow");
  return depth + 1;
}

// Charges n to the budget; false (and the budget 0) when it does not reach.
bool charge(SvgWalkState& walk, std::int32_t n) {
  if (walk.budget < 0 || walk.budget < n) {
    walk.budget = 0;
    return false;
  }
  walk.budget -= n;
  return true;
}

// Setting bit 32 folds ASCII capitals to lower case; bytes from 0x80 up pass, so UTF-8 ids work.
bool id_byte(unsigned char c) {
  return ((c | 32) >= 'a' && (c | 32) <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c >= 0x80;
}

}  // namespace

void svg_walk_node(SvgWalkState& walk, ElementId element, std::int32_t inherited_visibility, std::uint32_t depth) {
  const Element& e = document_element(*walk.doc, element);
  // Text and space nodes are free here; elements cost 1 each, and only inside a use.
  if (walk.use_nesting >= 1 && e.kind != ElementKind::kText && e.kind != ElementKind::kSpace) {
    if (walk.budget <= 0) {
      walk.budget = 0;
      return;
    }
    --walk.budget;
  }
  const SvgVisit v = svg_enter_element(walk, element, inherited_visibility);
  if (v.skip) return;
  switch (v.role) {
    case SvgRole::kText:
      walk.bounds_exact = false;
      if (!v.hidden) svg_draw_text(walk, element);
      break;
    case SvgRole::kUse:
      walk.bounds_exact = false;
      if (!v.hidden) svg_draw_use(walk, element, v.child_visibility, depth);
      break;
    case SvgRole::kShape:
      if (!v.hidden) svg_draw_shape_element(walk, element);
      break;
    case SvgRole::kContainer:
    case SvgRole::kGroup: {
      // Caching is tried only for a group at depth 0 that has no layer of its own. When bit 0 of
      // the answer is set the children are not walked, but the group is still left below.
      if (!v.layer_pushed && depth == 0 && v.role == SvgRole::kGroup && walk.picture_caching &&
          (svg_draw_group_cached(walk, element, v, depth) & 1) != 0) {
        break;
      }
      const std::uint32_t inner = next_depth(depth);
      // The child list is copied: drawing never changes the tree, but the
      // arena may not be held across the container's calls.
      const ChildList children = document_element(*walk.doc, element).children;
      // The break comes before the viewport changes and still reaches the leave call. 600 children
      // cost 2 on top of their own charges.
      if (walk.use_nesting >= 1 && !charge(walk, static_cast<std::int32_t>(children.size() / 256))) break;
      // A nested svg is the viewport of its content: their percentages and
      // view-box reference boxes are its own.
      const RenderRect outer = walk.viewport;
      if (v.role == SvgRole::kContainer && svg_lower_tag(*walk.doc, walk.ctx->names, element) == "svg") {
        const float w = element_number_attribute(*walk.doc, element, "width", outer.width, outer.width);
        const float h = element_number_attribute(*walk.doc, element, "height", outer.height, outer.height);
        // A valid viewBox wins over width and height: with "0 0 50 50", 50% inside is 25 whatever
        // the width.
        walk.viewport = svg_viewbox_attribute(*walk.doc, element).value_or(RenderRect{0, 0, w, h});
      }
      for (ElementId child : children) svg_walk_node(walk, child, v.child_visibility, inner);
      // Siblings that follow must see the outer viewport again.
      walk.viewport = outer;
      break;
    }
  }
  svg_leave_element(walk, v.layer_pushed);
}

void svg_draw_use(SvgWalkState& walk, ElementId element, std::int32_t inherited_visibility, std::uint32_t depth) {
  Document& doc = *walk.doc;
  const Element& e = document_element(doc, element);
  if (!e.is_tag() || e.attributes.empty()) return;
  std::optional<std::string_view> href = element_attribute_value(doc, element, "href");
  if (!href) href = element_attribute_value(doc, element, "xlink:href");
  if (!href) return;
  const std::string_view ref = cut_at_nul(*href);
  // Only references within the document are followed: "#" and an id of 1 to 128 bytes.
  if (ref.empty() || ref[0] != '#' || ref.size() < 2 || ref.size() > 129) return;
  const std::string_view id = ref.substr(1);
  for (char c : id) {
    if (!id_byte(static_cast<unsigned char>(c))) return;
  }
  if (depth > kMaxUseDepth) return;
  const SvgIdAnswer found = svg_resolve_id_reference(walk, id);
  if (!found.found) return;
  // A use that points to itself or to an ancestor would draw itself again, so it is dropped. A
  // loop through two separate targets is not seen by this check; the depth limit and the budget
  // bound it.
  for (std::optional<ElementId> at = element; at; at = document_element(doc, *at).parent) {
    if (*at == found.element) return;
  }
  if (!charge(walk, 1)) return;
  const float vw_base = walk.viewport.width, vh_base = walk.viewport.height;
  const float x = element_number_attribute(doc, element, "x", vw_base, 0);
  const float y = element_number_attribute(doc, element, "y", vh_base, 0);
  const bool symbol = svg_lower_tag(doc, walk.ctx->names, found.element) == "symbol";
  SvgMatrix m{1, 0, 0, 1, x, y};
  if (symbol) {
    const std::vector<float> vb =
        svg_read_number_list(element_attribute_value(doc, found.element, "viewbox").value_or(""));
    if (vb.size() == 4 && vb[2] > 0 && vb[3] > 0) {
      const float width = element_number_attribute(doc, element, "width", vw_base, vw_base);
      const float height = element_number_attribute(doc, element, "height", vh_base, vh_base);
      // One scale for both axes, the smaller, with the rest split evenly: a 10 by 20 view box in
      // 100 by 100 gives s 5, tx 25 and ty 0.
      const float s = std::min(width / vb[2], height / vb[3]);
      const float tx = (width - vb[2] * s) * 0.5f - vb[0] * s, ty = (height - vb[3] * s) * 0.5f - vb[1] * s;
      m = svg_matrix_multiply({1, 0, 0, 1, x, y}, {s, 0, 0, s, tx, ty});
    }
  }
  // Last early return; from here on each change to the walk is undone at the end.
  if (!svg_matrix_is_finite(m)) return;
  const SvgMatrix saved = walk.transform;
  walk.transform = svg_matrix_multiply(walk.transform, m);
  if (!walk.hit_test) {
    PaintLayer layer;
    layer.transform = m;
    layer.bounds = RenderRect{-100000, -100000, 200000, 200000};
    walk.ctx->container.push_layer(walk.layer, layer);
  }
  // Property lookups receive this chain, so the link must be in place before the content is
  // walked.
  walk.use_chain.push_back({found.element, element});
  ++walk.use_nesting;
  const std::uint32_t inner = next_depth(depth);
  // A symbol is skipped when entered as a node, so its children are walked directly. If the charge
  // fails, control still goes on to the clean-up.
  if (symbol) {
    const ChildList children = document_element(doc, found.element).children;
    if (charge(walk, static_cast<std::int32_t>(children.size() / 256))) {
      for (ElementId child : children) svg_walk_node(walk, child, inherited_visibility, inner);
    }
  } else {
    svg_walk_node(walk, found.element, inherited_visibility, inner);
  }
  --walk.use_nesting;
  walk.use_chain.pop_back();
  if (!walk.hit_test) walk.ctx->container.pop_layer(walk.layer);
  walk.transform = saved;
}

// Draws a group's children into the given layer with a walk of its own and a fresh budget. The
// group itself is not entered, so its visibility comes as an argument. Children start at least at
// depth 1, which keeps groups among them from being cached in turn.
void svg_walk_children_in_layer(Document& doc, DocumentContainerHandle& ctx, const RenderRect& viewport,
                                std::vector<SvgUseLink>& chain, ElementId group, std::int32_t visibility,
                                std::uint32_t depth, void* layer) {
  SvgWalkState walk;
  // The chain is borrowed: the caller's vector is empty during the walk and gets its links back at
  // the end.
  walk.use_chain = std::move(chain);
  chain.clear();
  walk.doc = &doc;
  walk.ctx = &ctx;
  walk.layer = layer;
  walk.viewport = viewport;
  walk.budget = kSvgElementBudget;
  const std::uint32_t inner = next_depth(depth);
  const ChildList children = document_element(doc, group).children;
  for (ElementId child : children) svg_walk_node(walk, child, visibility, inner);
  chain = std::move(walk.use_chain);
}

}  // namespace folia
