// The SVG walk: every descendant of an svg root handed to its handler, and
// use elements expanded under their own transform layer, bounded by the
// walk's element budget and a depth limit.
#pragma once

#include <vector>

#include "folia/el_svg/svg_walk_state.h"

namespace folia {

inline constexpr std::uint32_t kMaxUseDepth = 8;
inline constexpr std::int32_t kSvgElementBudget = 10000;

void svg_walk_node(SvgWalkState& walk, ElementId element, std::int32_t inherited_visibility, std::uint32_t depth);
void svg_draw_use(SvgWalkState& walk, ElementId element, std::int32_t inherited_visibility, std::uint32_t depth);
// The children of a cached group walked afresh into `layer`; the caller's
// use chain is taken over for the walk and handed back.
void svg_walk_children_in_layer(Document& doc, DocumentContainerHandle& ctx, const RenderRect& viewport,
                                std::vector<SvgUseLink>& chain, ElementId group, std::int32_t visibility,
                                std::uint32_t depth, void* layer);

}  // namespace folia
