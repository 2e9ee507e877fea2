// The gesture touch policy over a fixture tree.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "widget-sandbox/gesture/tools/json_view.h"

namespace sandbox {
namespace {

gesture_tool::JsonGestureView view_of(std::string_view json) {
  std::optional<JsonValue> root = json_parse(json);
  EXPECT_TRUE(root.has_value()) << json;
  auto view = gesture_tool::JsonGestureView::parse(*root);
  EXPECT_TRUE(view.has_value()) << json;
  return *view;
}

TEST(GesturePolicy, ListenersAndTouchActionsDecideTheAnswer) {
  const struct {
    const char* tree;
    std::int64_t node;
    std::uint32_t answer;
  } cases[] = {
      // A touchstart or pointerdown listener claims horizontal moves; other events do not.
      {R"({"listened":["5:touchstart"],"nodes":[[5,null,"auto"]]})", 5, 0x1},
      {R"({"listened":["5:pointerdown"],"nodes":[[5,null,null]]})", 5, 0x1},
      {R"({"listened":["5:click","50:touchstart"],"nodes":[[5,null,null]]})", 5, 0x0},
      // A value without horizontal panning anywhere on the walk claims them.
      {R"({"listened":[],"nodes":[[4,null,"pan-x"],[5,4,"pan-y"]]})", 5, 0x1},
      {R"({"listened":[],"nodes":[[5,null,"  PAN-X pinch-zoom "]]})", 5, 0x0},
      {R"({"listened":[],"nodes":[[5,null,"pan-xy"]]})", 5, 0x1},
      {R"({"listened":[],"nodes":[[5,null,"pan-x-foo"]]})", 5, 0x0},
      {R"({"listened":[],"nodes":[[5,null,"pan-left"]]})", 5, 0x0},
      {R"({"listened":[],"nodes":[[5,null,"pinch-zoom pan-right"]]})", 5, 0x0},
      {R"({"listened":[],"nodes":[[5,null,"xpan-x"]]})", 5, 0x1},
      {R"({"listened":[],"nodes":[[5,null,"pan-y,pan-x"]]})", 5, 0x0},
      {R"({"listened":[],"nodes":[[5,null,"\t\n "]]})", 5, 0x0},
      // "none" anywhere on the walk stops it: claimed and held.
      {R"({"listened":[],"nodes":[[4,null,"none"],[5,4,"pan-x"]]})", 5, 0x10001},
      {R"({"listened":[],"nodes":[[4,null," NONE "],[5,4,null]]})", 5, 0x10001},
      {R"({"listened":[],"nodes":[[4,null,"manipulation"],[5,4,"manipulation"]]})", 5, 0x0},
      // An unknown node answers its listeners alone; id 0 is the tree's first node.
      {R"({"listened":["9:pointerdown"],"nodes":[[5,null,"none"]]})", 9, 0x1},
      {R"({"listened":[],"nodes":[[5,null,"none"]]})", 9, 0x0},
      {R"({"listened":[],"nodes":[[4,null,"none"]]})", 0, 0x10001},
      {R"({"listened":[],"nodes":[]})", 0, 0x0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gesture_touch_policy(view_of(c.tree), c.node), c.answer) << c.tree << " node " << c.node;
}

TEST(GesturePolicy, ARemovedNodeOnTheWalkIsFatal) {
  gesture_tool::JsonGestureView view = view_of(R"({"listened":[],"nodes":[[4,null,"auto"],[5,4,"pan-x"]]})");
  view.remove(4);
  kelvo::FatalBoundary boundary;
  try {
    gesture_touch_policy(view, 5);
    ADD_FAILURE() << "no fatal stop";
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "a live node");
  }
}

TEST(GesturePolicy, ALoopOfParentsEndsTheWalk) {
  const gesture_tool::JsonGestureView view = view_of(R"({"listened":[],"nodes":[[4,5,"pan-x"],[5,4,"pan-y"]]})");
  EXPECT_EQ(gesture_touch_policy(view, 5), 0x1u);
}

}  // namespace
}  // namespace sandbox
