// A styled, laid-out document in a 360 x 640 viewport, for the tests of
// what reads laid-out render items.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/tests/style_fixture.h"

namespace folia {

struct LaidOutFixture : StyleFixture {
  static constexpr std::string_view kUa = " img,svg{display:inline-block} textarea{display:block} tbody{display:table-row-group}";

  void lay_out(std::string_view body) {
    style(body, std::string(kTestUa) + std::string(kUa));
    build_render_tree(doc, ctx);
    ASSERT_TRUE(testing::layout_document(doc, ctx, 360, 640, std::nullopt, &extent));
  }
  // Lays the same document out again.
  void again() { ASSERT_TRUE(testing::layout_document(doc, ctx, 360, 640, std::nullopt, &extent)); }
  // The element's first live render item. Items inside tables are not on
  // their elements' lists before table layout; the arena is searched then.
  RenderItemRef item(std::string_view want) {
    const ElementId element = id(want);
    for (RenderItemRef r : document_element(doc, element).render_items) {
      if (doc.render_items.get(r)) return r;
    }
    const std::vector<RenderItem>& slots = doc.render_items.slots;
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
      if (slots[i].live && slots[i].element == element) return {i, slots[i].generation};
    }
    ADD_FAILURE() << "no item for #" << want;
    return RenderItemRef{};
  }
  RenderItem& it(std::string_view want) { return *doc.render_items.get(item(want)); }
  // The border box in document coordinates.
  std::array<float, 4> box(std::string_view want) { return testing::document_border_box(doc, item(want)); }

  std::array<float, 2> extent{};
};

}  // namespace folia
