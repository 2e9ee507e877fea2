/*
 * Checks how canvas elements get a size, a drawing state and a share of the pixel budget, and how
 * one canvas draws from images and other canvases. The tests send operation lines through a
 * DocumentScript, then read the document's canvases or the context's call log. Canvas states
 * appear with the first canvas operation, not with the element, which several tests rely on.
 */
#include "shadow/canvas_elements.h"

#include <gtest/gtest.h>

#include "shadow/tests/test_support.h"

namespace shadow::test {
namespace {

using testing::DocumentScript;

// Leading blanks are skipped, and a negative or non-numeric value gives the fallback of 300. An
// empty width does not hide the second one, names are matched by case, and a number too large for
// 32 bits ends at 2147483647.
TEST(CanvasElements, AttributeSizesReadLeadingDigitsOnly) {
  struct Case {
    Pairs attributes;
    std::int32_t value;
  } cases[] = {{{{"width", " 200px"}}, 200},
               {{{"width", "-5"}}, 300},
               {{{"width", "auto"}}, 300},
               {{{"width", ""}, {"width", "12"}}, 12},
               {{{"Width", "12"}}, 300},
               {{{"width", "99999999999"}}, 2147483647}};
  for (const Case& c : cases) {
    ShadowNode node;
    node.attributes = c.attributes;
    EXPECT_EQ(attribute_as_int(node, "width", 300), c.value) << c.attributes.front().second;
  }
}

TEST(CanvasElements, TheFirstDrawingCreatesTheStateAndDirtiesTheMarkupOnce) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":40,"tag":"canvas"})",
                        R"({"op":"ins","id":40,"parent":2})"}));
  // Creating and inserting the element marked the markup, so the flags are reset to show what the
  // drawing alone does.
  script.document.markup_dirty = false;
  script.document.patchable = true;
  run(script, ops_line({R"({"op":"canvas","id":40,"cmds":[[0,"fillRect"]]})"}));
  EXPECT_TRUE(script.document.markup_dirty);
  // The new state gives the element a src, the one attribute the patch has to carry. The second
  // drawing finds the state in place and only reports canvas-changed.
  EXPECT_EQ(script.document.attribute_changes.at(40).names, (std::set<std::string>{"src"}));
  script.document.markup_dirty = false;
  run(script, ops_line({R"({"op":"canvas","id":40,"cmds":[[0,"fillRect"]]})"}));
  EXPECT_FALSE(script.document.markup_dirty);
  EXPECT_EQ(script.context.calls.back(), "canvas-changed 40");
}

TEST(CanvasElements, OnlyPlainCanvasElementsAndAtMost64GetStates) {
  DocumentScript script;
  std::vector<std::string> ops{R"({"op":"el","id":1,"tag":"canvas","ns":"svg"})", R"({"op":"canvas","id":1})",
                               R"({"op":"el","id":2,"tag":"div"})", R"({"op":"canvas","id":2})"};
  // Ids 100 to 164 are 65 canvases, so the last one goes without a state. At 1x1 each, the pixel
  // budget cannot be what stops it.
  for (int i = 100; i < 165; ++i) {
    ops.push_back(R"({"op":"el","id":)" + std::to_string(i) + R"(,"tag":"canvas","attrs":[["width","1"],["height","1"]]})");
    ops.push_back(R"({"op":"canvas","id":)" + std::to_string(i) + "}");
  }
  run(script, ops_line(ops));
  EXPECT_EQ(script.document.canvases.size(), 64u);
  EXPECT_FALSE(script.document.canvases.contains(164));
  EXPECT_FALSE(script.document.canvases.contains(1));
}

TEST(CanvasElements, DrawImageSources) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"el","id":40,"tag":"canvas"})",
                        R"({"op":"el","id":50,"tag":"img","attrs":[["src","https://x/a.png"]]})",
                        R"({"op":"el","id":51,"tag":"img","attrs":[["src","x"],["src","data:image/png;base64,AA"]]})",
                        R"({"op":"el","id":52,"tag":"canvas"})"}));
  script.context.calls.clear();
  run(script, ops_line({R"({"op":"canvas","id":40,"cmds":[[0,"drawImage",{"n":50}],[1,"drawImage",{"n":51}],)"
                        R"([2,"drawImage",{"n":52}],[3,"drawImage",{"n":40}]]})"}));
  // The https image is missing without a question to the context, while the data source is asked
  // about. Canvas 52 exists but never drew, so it has no state to draw from; 40 finds itself, as
  // its state is created before its commands run.
  EXPECT_EQ(script.context.calls,
            (std::vector<std::string>{"canvas-create 40 300x150", "canvas-frames 40 300x150 1", "canvas-run 40",
                                      "draw-image 50 missing", R"(image-state "data:image/png;base64,AA")",
                                      "draw-image 51 missing", "draw-image 52 missing", "draw-image 40 found 300x150",
                                      "canvas-frames 40 300x150 1", "canvas-changed 40"}));
}

TEST(CanvasElements, RemovalFreesTheBudget) {
  DocumentScript script;
  run(script, ops_line({R"({"op":"el","id":60,"tag":"canvas","attrs":[["width","4096"],["height","4096"]]})",
                        R"({"op":"canvas","id":60})"}));
  CanvasContext context(script.document, script.context);
  // Canvas 60 holds 4096 x 4096 pixels, which is the whole total. Its own pixels are not held
  // against it, so 60 may still use all of them while 61 gets none.
  EXPECT_EQ(context.canvas_pixel_budget(61), 0);
  EXPECT_EQ(context.canvas_pixel_budget(60), kCanvasPixelTotal);
  run(script, ops_line({R"({"op":"rm","id":60})"}));
  EXPECT_EQ(context.canvas_pixel_budget(61), kCanvasPixelTotal);
  EXPECT_TRUE(script.document.canvases.empty());
}

}  // namespace
}  // namespace shadow::test
