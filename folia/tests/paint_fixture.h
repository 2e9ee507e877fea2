// A styled, laid-out page painted through the recording container, for the
// tests of the paint walk and of what it draws.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/paint_driver.h"
#include "folia/testing/paint_recorder.h"
#include "folia/testing/style_driver.h"
#include "folia/testing/style_lines.h"
#include "folia/tests/style_fixture.h"

namespace folia {

// Call lay_out first: it fills doc, keys and viewport, which paint, id and item then rely on.
// Painting reuses the finished layout, so a test may edit doc in between. The element_key callback
// captures this, so a fixture must not be copied or moved once laid out.
struct PaintFixture {
  PaintFixture() { seed_name_table(names); }

  // Styles and lays out `<html><body style="margin:0">BODY</body></html>`.
  void lay_out(std::string_view body, float width = 200, float height = 100, std::string_view css = {}) {
    // Extra css joins the end of the same sheet as the defaults, so at equal specificity and
    // importance it wins over them.
    std::string ua = std::string(kTestUa) + " img,svg{display:inline-block}" + std::string(css);
    testing::style_document(doc, ctx, cache,
                            "<!DOCTYPE html><html><body style=\"margin:0\">" + std::string(body) + "</body></html>",
                            &ua);
    build_render_tree(doc, ctx);
    container.viewport_width = width;
    container.viewport_height = height;
    // A failure here returns from lay_out only; the calling test runs on with keys and viewport
    // not yet set.
    ASSERT_TRUE(testing::layout_document(doc, ctx, width, height));
    // Visual extents are cached per paint stamp, so a new stamp keeps later queries from reusing
    // extents computed under the old one.
    testing::advance_paint_stamp(doc);
    keys = testing::element_keys(doc, names);
    container.element_key = [this](std::uint32_t id) {
      const auto it = keys.find(id);
      return it == keys.end() ? std::string() : it->second;
    };
    viewport = RenderRect{0, 0, width, height};
  }
  // One full paint with the viewport clip (or none); the lines it recorded.
  std::vector<std::string> paint(bool clip = true, bool cull = false) {
    container.reset();
    doc.cull_to_clip = cull;
    testing::paint_document(doc, ctx, nullptr, clip ? std::optional<RenderRect>(viewport) : std::nullopt, cull);
    EXPECT_TRUE(container.finish()) << (container.unbalanced.empty() ? "" : container.unbalanced[0]);
    return container.lines;
  }
  // Lines of the paint that start with `head`.
  std::vector<std::string> lines_of(std::string_view head, bool clip = true) {
    std::vector<std::string> out;
    for (const std::string& l : paint(clip)) {
      if (l.starts_with(head)) out.push_back(l);
    }
    return out;
  }
  // Takes the first match in element order. A miss records a failure but still returns 0, which is
  // also a real index, so the caller carries on with element 0.
  ElementId id(std::string_view want) {
    for (ElementId i = 0; i < doc.elements.size(); ++i) {
      auto it = doc.elements[i].attributes.find("id");
      if (it != doc.elements[i].attributes.end() && it->second == want) return i;
    }
    ADD_FAILURE() << "no #" << want;
    return 0;
  }
  RenderItemRef item(std::string_view want) {
    const ElementId element = id(want);
    const std::vector<RenderItem>& slots = doc.render_items.slots;
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
      // Dead slots are skipped, and the reference carries the slot's current generation along with
      // its index.
      if (slots[i].live && slots[i].element == element) return {i, slots[i].generation};
    }
    ADD_FAILURE() << "no item for #" << want;
    return RenderItemRef{};
  }

  StringIdTable names;
  testing::PaintRecordingContainer container;
  Document doc;
  DeclarationCache cache;
  // Built from names and container, so it has to be declared after them: members are initialised
  // in declaration order.
  DocumentContainerHandle ctx{names, container};
  std::map<ElementId, std::string> keys;
  RenderRect viewport;
};

}  // namespace folia
