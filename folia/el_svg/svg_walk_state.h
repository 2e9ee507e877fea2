// The state of one walk over an SVG root's content, and the pieces every
// SVG element handler shares: id references and the product of matrices.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "folia/document/document.h"

namespace folia {

using SvgMatrix = std::array<float, 6>;  // a, b, c, d, e, f: (x, y) -> (a x + c y + e, b x + d y + f)
// True when every number is finite. Extreme but finite input (a tiny viewBox,
// a huge scale) can overflow; what such a matrix or box places draws nothing.
template <typename... Floats>
bool svg_all_finite(Floats... values) {
  return (std::isfinite(values) && ...);
}
inline bool svg_matrix_is_finite(const SvgMatrix& m) { return svg_all_finite(m[0], m[1], m[2], m[3], m[4], m[5]); }
struct SvgUseLink {
  ElementId referenced, use;
};
struct SvgIdAnswer {
  bool found = false;
  ElementId element = 0;
};
// A gradient stop as read from its element, before the paint opacity.
struct SvgReadStop {
  float offset = 0;
  WebColor color;
  float opacity = 1;
};
struct SvgWalkState {
  std::vector<SvgUseLink> use_chain;
  std::vector<SvgMatrix> transform_stack;
  std::uint32_t found = 0;
  ElementId found_element = 0;
  Document* doc = nullptr;
  DocumentContainerHandle* ctx = nullptr;
  void* layer = nullptr;
  RenderRect viewport, picture_box;
  std::map<std::string, SvgIdAnswer, std::less<>> id_cache;
  std::int32_t budget = 0, use_nesting = 0;
  // From the user space of the element walked to the space outside the svg
  // root (painting also starts from the root's viewBox mapping).
  SvgMatrix transform{1, 0, 0, 1, 0, 0};
  float query_x = 0, query_y = 0;
  bool picture_caching = false, hit_test = false;
  // While a hit test builds its index: the box, outside the svg root, of
  // everything the shapes walked could be hit at, and whether shapes alone
  // were hit-tested (a text or a use clears it).
  bool collect_bounds = false, bounds_exact = true;
  float bounds[4] = {};  // x0, y0, x1, y1; empty while x0 > x1
  // Each gradient's stops, read the first time a shape of the walk uses it.
  std::map<ElementId, std::vector<SvgReadStop>> gradient_stops;
};

// The element an id names (the first in document order), memoised per
// walk; inside a use expansion an uncached lookup costs 16 budget units.
SvgIdAnswer svg_resolve_id_reference(SvgWalkState& walk, std::string_view id);

// P x Q: Q applies first, then P.
SvgMatrix svg_matrix_multiply(const SvgMatrix& p, const SvgMatrix& q);

std::string ascii_lowercase_copy(std::string_view text);

// The element's tag name folded to ASCII lower case and cut at a NUL.
std::string svg_lower_tag(const Document& doc, const StringIdTable& names, ElementId element);

}  // namespace folia
