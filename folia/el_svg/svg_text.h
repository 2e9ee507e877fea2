// SVG text: the runs of a text element and its displayed tspans, placed by
// their x, y, dx and dy, measured and anchored; then drawn or hit-tested.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "folia/el_svg/svg_walk_state.h"

namespace folia {

struct SvgGlyphRun {
  std::string text;
  float x = 0, top = 0, width = 0, height = 0;
  ElementId owner = 0;  // the text or tspan element whose text it is
};
struct SvgTextLayout {
  std::vector<SvgGlyphRun> runs;
  RenderRect bounds;
};

// None when no glyph run was produced.
std::optional<SvgTextLayout> svg_layout_text(Document& doc, DocumentContainerHandle& ctx,
                                             const std::vector<SvgUseLink>& chain, ElementId text);
void svg_draw_text(SvgWalkState& walk, ElementId text);

}  // namespace folia
