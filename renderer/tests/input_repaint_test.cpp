// Pointer input that changes a style reaches the picture: a hover or a press
// over an HTML box or SVG content marks the frame for drawing, draws the new
// colour with damage, whether the content was drawn once (cold) or its
// picture is kept (warm), and starts the transition the style declares.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "renderer/tests/renderer_fixture.h"

namespace renderer {
namespace {

using test_support::Fixture;
using test_support::quoted;

constexpr std::uint32_t kRed = 0xff0000ffu, kBlue = 0xffff0000u, kPurple = 0xff800080u;

// A body (3) with a style sheet (4) and the target: a 100 x 100 div (10), or
// an svg root (10) of 100 x 100 holding a circle (11). The body's content
// starts at (12, 8).
std::string page(bool svg, const std::string& sheet) {
  std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
                    R"({"op":"css","id":4,"text":")" + quoted(sheet) + R"("},{"op":"ins","id":4,"parent":3},)";
  if (svg) {
    ops += R"({"op":"el","id":10,"tag":"svg","ns":"svg","attrs":[["width","100"],["height","100"]]},)"
           R"({"op":"ins","id":10,"parent":3},)"
           R"({"op":"el","id":11,"tag":"circle","ns":"svg","attrs":[["cx","50"],["cy","50"],["r","40"]]},)"
           R"({"op":"ins","id":11,"parent":10}])";
  } else {
    ops += R"({"op":"el","id":10,"tag":"div"},{"op":"ins","id":10,"parent":3}])";
  }
  return ops;
}

// The colours painted: each shape's fill and each plain rectangle's colour.
std::set<std::uint32_t> colours(const wire::PaintOutput& paint) {
  std::set<std::uint32_t> out;
  for (const wire::PaintUnit& u : paint.units) {
    if (u.style && u.style->flag2) out.insert(u.style->colour_a);
    if (!u.style && u.kind == 0) out.insert(u.colour);
  }
  return out;
}

struct Case {
  bool svg, press, warm, transition;
  int mode;  // the frame's paint mode: 1 draws a frame marked dirty, 2 every frame
  std::string name() const {
    return std::string(svg ? "svg" : "html") + (press ? " press" : " hover") + (warm ? " warm" : " cold") +
           (transition ? " transition" : "") + " mode " + std::to_string(mode);
  }
};

// Runs frames the way the pipe does: a tick, then a paint when the mode asks
// for one. Keeps the last drawn paint.
struct Frames {
  Fixture& f;
  int mode;
  std::optional<wire::PaintOutput> last;
  bool frame() {
    f.r->frame_tick();
    if (mode == 1 && !f.r->fields().dirty[0]) return false;
    last = f.r->compose_layers();
    return true;
  }
  bool damaged() const {
    const RenderCore& c = f.r->core();
    return !c.damage_incremental || !c.damage_rects.empty();
  }
};

// One case: a red target, drawn cold or warm, turns blue under the input
// (at once, or through a one-second transition) and red again after it.
void run_case(const Case& c) {
  SCOPED_TRACE(c.name());
  const std::string state = c.press ? ":active" : ":hover";
  const std::string sheet =
      c.svg ? "circle { fill: #ff0000" + std::string(c.transition ? "; transition: fill 1s linear" : "") + " } svg" +
                  state + " circle { fill: #0000ff }"
            : "div { width: 100px; height: 100px; background-color: #ff0000" +
                  std::string(c.transition ? "; transition: background-color 1s linear" : "") + " } div" + state +
                  " { background-color: #0000ff }";
  Fixture f(1);
  f.clock = 1000;
  f.ops(page(c.svg, sheet));
  Frames frames{f, c.mode, std::nullopt};
  // Cold: drawn once; warm: drawn until the SVG picture is kept.
  for (int i = 0; i < (c.warm ? 6 : 1); ++i) frames.last = f.r->compose_layers();
  ASSERT_EQ(colours(*frames.last), std::set<std::uint32_t>{kRed});
  if (c.press) {
    f.r->pointer_input({0, 1, 1, true, 0, 0, 60, 58});
  } else {
    f.r->hover_input(0, 0, 60, 58);
  }
  EXPECT_TRUE(f.r->fields().dirty[0]);
  if (!c.transition) {
    ASSERT_TRUE(frames.frame());
    EXPECT_EQ(colours(*frames.last), std::set<std::uint32_t>{kBlue});
    EXPECT_TRUE(frames.damaged());
    // The way back: the release, then the pointer leaving.
    if (c.press) f.r->pointer_input({2, 1, 1, true, 0, 0, 300, 300});
    f.r->hover_input(1, 0, 0, 0);
    ASSERT_TRUE(frames.frame());
    EXPECT_EQ(colours(*frames.last), std::set<std::uint32_t>{kRed});
    EXPECT_TRUE(frames.damaged());
    return;
  }
  // The transition starts in the frame of the input.
  ASSERT_TRUE(frames.frame());
  EXPECT_EQ(colours(*frames.last), std::set<std::uint32_t>{kRed});
  f.clock = 1500;
  ASSERT_TRUE(frames.frame());
  EXPECT_EQ(colours(*frames.last), std::set<std::uint32_t>{kPurple});
  EXPECT_TRUE(frames.damaged());
  f.clock = 2100;
  ASSERT_TRUE(frames.frame());
  EXPECT_EQ(colours(*frames.last), std::set<std::uint32_t>{kBlue});
}

TEST(InputRepaint, AHoverOrPressThatChangesAStyleIsDrawnAtOnce) {
  for (bool svg : {false, true})
    for (bool press : {false, true})
      for (bool warm : {false, true})
        for (bool transition : {false, true})
          for (int mode : {1, 2}) run_case({svg, press, warm, transition, mode});
}

// A hover over content whose styles do not change asks for nothing.
TEST(InputRepaint, AHoverThatChangesNoStyleLeavesTheFrameClean) {
  for (bool svg : {false, true}) {
    SCOPED_TRACE(svg ? "svg" : "html");
    Fixture f(1);
    f.ops(page(svg, svg ? "circle { fill: #ff0000 }" : "div { width: 100px; height: 100px; background: #ff0000 }"));
    for (int i = 0; i < 6; ++i) f.r->compose_layers();
    const std::uint32_t stamp = f.r->widget_document().document->paint_stamp;
    ASSERT_FALSE(f.r->fields().dirty[0]);
    f.r->hover_input(0, 0, 60, 58);
    EXPECT_FALSE(f.r->fields().dirty[0]);
    EXPECT_EQ(f.r->widget_document().document->paint_stamp, stamp);
  }
}

}  // namespace
}  // namespace renderer
