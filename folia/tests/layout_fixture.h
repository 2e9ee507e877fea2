// A styled page with its render tree, for the layout tests: laid out in a
// 360 x 640 viewport, with its items and border boxes by element id.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "folia/layout/layout.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/tests/style_fixture.h"

namespace folia {

struct LayoutFixture : StyleFixture {
  void build(std::string_view body) {
    style(body, std::string(kTestUa) +
                    " .flex{display:flex} .col{display:flex;flex-direction:column} textarea{display:block}");
    build_render_tree(doc, ctx);
  }
  // Styles, builds and lays out the body; false when the box limit was hit.
  bool lay_out(std::string_view body, std::optional<std::uint64_t> limit = std::nullopt) {
    build(body);
    return testing::layout_document(doc, ctx, 360, 640, limit);
  }
  // The element's registered item, or (table cells, which tables register
  // once they are laid out) any live item of it.
  RenderItemRef item(std::string_view want) {
    const ElementId e = id(want);
    if (std::optional<RenderItemRef> r = element_first_render_item(doc, e)) return *r;
    for (std::uint32_t i = 0; i < doc.render_items.slots.size(); ++i) {
      const RenderItem& it = doc.render_items.slots[i];
      if (it.live && it.element == e) return RenderItemRef{i, it.generation};
    }
    ADD_FAILURE() << "no item for #" << want;
    return RenderItemRef{};
  }
  RenderItem& it(std::string_view want) { return *doc.render_items.get(item(want)); }
  std::array<float, 4> box(std::string_view want) {
    std::optional<RenderItemRef> r = element_first_render_item(doc, id(want));
    if (!r) {
      ADD_FAILURE() << "no item for #" << want;
      return {};
    }
    return testing::document_border_box(doc, *r);
  }
  float top(std::string_view want) { return box(want)[1]; }
  float bottom(std::string_view want) { return box(want)[1] + box(want)[3]; }
  LayoutCounters& counters() { return doc.render_items.layout; }
};

}  // namespace folia
