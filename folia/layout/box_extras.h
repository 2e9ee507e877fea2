// Sums of a laid-out box's margins, paddings and borders on one axis, as
// flex and grid layout read them.
#pragma once

#include "folia/layout/layout.h"

namespace folia {

inline const ComputedStyle& item_style(const Document& doc, RenderItemRef ref) {
  return document_element(doc, layout_item(doc, ref).element).computed.read();
}
// Margins, paddings and borders, whatever the box sizing.
inline float h_full(const RenderItem& it) {
  return it.margin_left + it.margin_right + it.padding_left + it.padding_right + it.border_left + it.border_right;
}
inline float v_full(const RenderItem& it) {
  return it.margin_top + it.margin_bottom + it.padding_top + it.padding_bottom + it.border_top + it.border_bottom;
}
// Paddings and borders only.
inline float h_pb(const RenderItem& it) { return it.padding_left + it.padding_right + it.border_left + it.border_right; }
inline float v_pb(const RenderItem& it) { return it.padding_top + it.padding_bottom + it.border_top + it.border_bottom; }
// Margins, plus paddings and borders under content-box sizing.
inline float h_extras(const RenderItem& it, const ComputedStyle& s) {
  return s.box_sizing == BoxSizing::kBorderBox ? it.margin_left + it.margin_right : h_full(it);
}
inline float v_extras(const RenderItem& it, const ComputedStyle& s) {
  return s.box_sizing == BoxSizing::kBorderBox ? it.margin_top + it.margin_bottom : v_full(it);
}

}  // namespace folia
