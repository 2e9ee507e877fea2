/*
 * Drives canvas contexts through JSON command lists and checks the state they leave behind. A test
 * makes a context with new_canvas_context, feeds lists through run, and reads the context's fields
 * directly; only the resize tests also look at the returned records. The host matters because its
 * table of other canvases counts against a shared pixel budget, so the budget test fills that
 * table first. The rest covers the accepted range of each property, save and restore, and the size
 * limits of the caches, stacks and id registries.
 */
#include <functional>

#include "canvas/context.h"
#include "canvas/tests/fake_host.h"

namespace canvas::testing {
namespace {

// Colours are packed with alpha in the top byte, then blue, green and red, so 0xFF000000 is opaque
// black and a shadow colour of 0 is fully transparent.
TEST(CanvasContextState, FreshContextHasTheDefaultStateAndTheElementSize) {
  FakeHost host;
  CanvasContext c = new_canvas_context(5, 300, 150, host);
  EXPECT_EQ(c.canvas_id, 5u);
  EXPECT_EQ(c.width, 300u);
  EXPECT_EQ(c.height, 150u);
  EXPECT_EQ(c.state.transform, CanvasTransform{});
  EXPECT_TRUE(c.state.line_dash.empty());
  EXPECT_EQ(c.state.font, "10px sans-serif");
  EXPECT_EQ(c.state.line_width, 1.0f);
  EXPECT_EQ(c.state.miter_limit, 10.0f);
  EXPECT_EQ(c.state.fill_style, (CanvasPaintStyle{0xFF000000u, 0, false}));
  EXPECT_EQ(c.state.image_smoothing, 1);
  EXPECT_EQ(c.state.shadow_color, 0u);
  EXPECT_FALSE(c.state.clip);
}

// The field reader answers a double so that one table can compare floats, keyword indexes, packed
// colours and text lengths. The comparison is exact, so expected values must be exactly
// representable, as 0.5 and -7.5 are.
struct PropertyCase {
  const char* list;
  std::function<double(const CanvasSnapshot&)> field;
  double expected;
};

TEST(CanvasContextState, PropertiesTakeOnlyTheirAcceptedValues) {
  auto width = [](const CanvasSnapshot& s) { return s.line_width; };
  auto alpha = [](const CanvasSnapshot& s) { return s.global_alpha; };
  // A gradient id is negated so it cannot be mistaken for a colour: {"g":9} reads as -9, while a
  // plain colour reads as its packed positive value.
  auto fill = [](const CanvasSnapshot& s) { return s.fill_style.is_gradient ? -static_cast<double>(s.fill_style.gradient_id) : s.fill_style.color; };
  // A refused value leaves the default, so those rows expect 1 for lineWidth or 15 for the font,
  // the length of "10px sans-serif". shadowBlur clamps instead: 250 becomes 100. Booleans count as
  // numbers for globalAlpha, so false gives 0. Keywords and property names are case sensitive. In
  // the rgba row an alpha of 0.5 becomes 128, the 0x80 in the top byte; that row needs the R"x(
  // delimiter because its text contains a parenthesis followed by a quote.
  const PropertyCase cases[] = {
      {R"([["s","lineWidth",3]])", width, 3},
      {R"([["s","lineWidth",0]])", width, 1},
      {R"([["s","lineWidth",-2]])", width, 1},
      {R"([["s","lineWidth","3"]])", width, 1},
      {R"([["s","lineWidth"]])", width, 1},
      {R"([["s","LineWidth",3]])", width, 1},
      {R"([["s","miterLimit",4]])", [](const CanvasSnapshot& s) { return s.miter_limit; }, 4},
      {R"([["s","globalAlpha",0.5]])", alpha, 0.5},
      {R"([["s","globalAlpha",1.5]])", alpha, 1},
      {R"([["s","globalAlpha",true]])", alpha, 1},
      {R"([["s","globalAlpha",false]])", alpha, 0},
      {R"([["s","shadowBlur",250]])", [](const CanvasSnapshot& s) { return s.shadow_blur; }, 100},
      {R"([["s","shadowBlur",-1]])", [](const CanvasSnapshot& s) { return s.shadow_blur; }, 0},
      {R"([["s","shadowOffsetX",-7.5]])", [](const CanvasSnapshot& s) { return s.shadow_offset_x; }, -7.5},
      {R"([["s","shadowOffsetY",2]])", [](const CanvasSnapshot& s) { return s.shadow_offset_y; }, 2},
      {R"([["s","lineDashOffset",-3]])", [](const CanvasSnapshot& s) { return s.line_dash_offset; }, -3},
      {R"([["s","textAlign","center"]])", [](const CanvasSnapshot& s) { return s.text_align; }, 4},
      {R"([["s","textAlign","CENTER"]])", [](const CanvasSnapshot& s) { return s.text_align; }, 0},
      {R"([["s","textBaseline","bottom"]])", [](const CanvasSnapshot& s) { return s.text_baseline; }, 5},
      {R"([["s","lineCap","square"]])", [](const CanvasSnapshot& s) { return s.line_cap; }, 2},
      {R"([["s","lineCap","wide"]])", [](const CanvasSnapshot& s) { return s.line_cap; }, 0},
      {R"([["s","lineJoin","bevel"]])", [](const CanvasSnapshot& s) { return s.line_join; }, 2},
      {R"([["s","globalCompositeOperation","luminosity"]])", [](const CanvasSnapshot& s) { return s.composite; }, 25},
      {R"([["s","globalCompositeOperation","Copy"]])", [](const CanvasSnapshot& s) { return s.composite; }, 0},
      {R"([["s","imageSmoothingEnabled",0]])", [](const CanvasSnapshot& s) { return s.image_smoothing; }, 0},
      {R"([["s","imageSmoothingEnabled",0.25]])", [](const CanvasSnapshot& s) { return s.image_smoothing; }, 1},
      {R"([["s","imageSmoothingEnabled","no"]])", [](const CanvasSnapshot& s) { return s.image_smoothing; }, 1},
      {R"([["s","fillStyle","#00ff00"]])", fill, 0xFF00FF00u},
      {R"([["s","fillStyle","nocolour"]])", fill, 0xFF000000u},
      {R"([["s","fillStyle",{"g":9}]])", fill, -9},
      {R"([["s","fillStyle",5]])", fill, 0xFF000000u},
      {R"x([["s","shadowColor","rgba(255,0,0,0.5)"]])x", [](const CanvasSnapshot& s) { return s.shadow_color; }, 0x800000FFu},
      {R"([["s","font",""]])", [](const CanvasSnapshot& s) { return s.font.size(); }, 15},
      {R"([["s","font","bold 12px serif"]])", [](const CanvasSnapshot& s) { return s.font.size(); }, 15},
  };
  // Each row gets a new context, so a refused value shows the default and not something an earlier
  // row set.
  for (const PropertyCase& test : cases) {
    FakeHost host;
    CanvasContext c = new_canvas_context(1, 10, 10, host);
    run(c, host, test.list);
    EXPECT_EQ(test.field(c.state), test.expected) << test.list;
  }
}

TEST(CanvasContextState, FontTextIsKeptVerbatimUpTo512Bytes) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 10, 10, host);
  std::string font(512, 'x');
  // The text is spliced between two raw strings, which supply the JSON quotes around it. The next
  // list adds one byte, making 513, and the stored font must still be the 512 characters.
  run(c, host, R"([["s","font",")" + font + R"("]])");
  EXPECT_EQ(c.state.font, font);
  run(c, host, R"([["s","font",")" + font + R"(y"]])");
  EXPECT_EQ(c.state.font, font);
}

TEST(CanvasContextState, ColourCacheEmptiesBeforeThe257thTextAndKeepsResultsRight) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 10, 10, host);
  // These are 256 different texts, rgb(0,0,0) to rgb(255,0,0), which fill the cache exactly.
  for (int i = 0; i < 256; ++i) canvas_cached_color(c, "rgb(" + std::to_string(i) + ",0,0)");
  EXPECT_EQ(c.color_cache.size(), 256u);
  EXPECT_TRUE(canvas_cached_color(c, "rgb(1,0,0)").ok);  // a hit: nothing changes
  EXPECT_EQ(c.color_cache.size(), 256u);
  // A miss on a full cache drops all 256 entries before the new one goes in, which is why the size
  // falls to 1. The result must still be right: opaque blue, with blue in the third byte.
  CanvasColorResult r = canvas_cached_color(c, "blue");
  EXPECT_EQ(c.color_cache.size(), 1u);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.color, 0xFFFF0000u);
  EXPECT_FALSE(canvas_cached_color(c, "notacolour").ok);
  EXPECT_FALSE(canvas_cached_color(c, "notacolour").ok);  // failures are cached too
  // A very long text is parsed without being kept.
  std::string spaced = "  " + std::string(2000, ' ') + "red";
  EXPECT_EQ(canvas_cached_color(c, spaced).ok, canvas_cached_color(c, "red").ok);
  EXPECT_EQ(c.color_cache.count(spaced), 0u);
}

TEST(CanvasContextState, SaveStackHoldsAtMost512Snapshots) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 10, 10, host);
  std::string saves = "[";
  // The comma goes before every entry but the first, which keeps the list valid JSON; the closing
  // bracket is added in the call to run.
  for (int i = 0; i < 513; ++i) saves += std::string(i ? "," : "") + R"(["c","save"])";
  run(c, host, saves + R"(,["s","lineWidth",7]])");
  // The 513th save is dropped, not swapped for the oldest snapshot. The lineWidth of 7 is set
  // after the saves, so the restores below must bring back 1.
  EXPECT_EQ(c.save_stack.size(), 512u);
  std::string restores = "[";
  for (int i = 0; i < 512; ++i) restores += std::string(i ? "," : "") + R"(["c","restore"])";
  run(c, host, restores + "]");
  EXPECT_EQ(c.state.line_width, 1.0f);
  run(c, host, R"([["s","lineWidth",7],["c","restore"]])");  // the 513th restore finds nothing
  EXPECT_EQ(c.state.line_width, 7.0f);
}

TEST(CanvasContextState, RestoreBringsBackTheSavedGroupButNotThePath) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 10, 10, host);
  run(c, host,
      R"([["s","font","12px serif"],["c","setLineDash",[2]],["c","translate",3,4],["c","save"],)"
      R"(["s","font","1px a"],["c","setLineDash",[]],["c","scale",9,9],["c","moveTo",1,1],["c","restore"]])");
  EXPECT_EQ(c.state.font, "12px serif");
  // An odd dash list is doubled, so [2] is stored as {2, 2}.
  EXPECT_EQ(c.state.line_dash, (std::vector<float>{2, 2}));
  EXPECT_EQ(c.state.transform, (CanvasTransform{1, 0, 0, 1, 3, 4}));
  // The path is not part of the saved group. The point was transformed when it was added, 1 * 9 +
  // 3 = 12 and 1 * 9 + 4 = 13, and the restore does not move it back.
  EXPECT_EQ(c.path.geometry.coordinates, (std::vector<float>{12, 13}));
}

TEST(CanvasContextState, ResizeResetsTheStateAndKeepsGradientsAndStoredPaths) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 10, 10, host);
  auto records = run(c, host,
                     R"([["g",1,"linear",0,0,1,1],["pn",2,"M0 0L5 5"],["s","fillStyle","red"],["c","save"],)"
                     R"(["c","rotate",1],["c","moveTo",1,1],["c","clip"],["r",20,30],["c","restore"]])");
  // Only the resize emits a record. The restore after it finds an empty stack, so the red fill
  // saved earlier must not return.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, CanvasRecordKind::Reset);
  EXPECT_EQ(c.width, 20u);
  EXPECT_EQ(c.height, 30u);
  EXPECT_EQ(c.gradients.count(1), 1u);
  EXPECT_EQ(c.stored_paths.count(2), 1u);
  // The total counts floats, not pairs: "M0 0L5 5" holds two points and so four.
  EXPECT_EQ(c.stored_path_points, 4u);
  EXPECT_TRUE(c.save_stack.empty());
  EXPECT_TRUE(c.path.empty());
  EXPECT_FALSE(c.state.clip);
  EXPECT_EQ(c.state.clip_size, 0u);
  EXPECT_EQ(c.state.fill_style.color, 0xFF000000u);
  EXPECT_EQ(c.state.transform, CanvasTransform{});
}

TEST(CanvasContextState, ResizeClampsEachSideAndHonoursThePixelBudget) {
  FakeHost host;
  // 8192 x 2048 is 16,777,216 pixels, the whole budget, so the next canvas starts at 0 x 0 and
  // even 1 x 1 is refused.
  host.others.emplace(10, new_canvas_context(10, 8192, 2048, host));
  ASSERT_EQ(host.others.at(10).width, 8192u);
  CanvasContext c = new_canvas_context(11, 300, 150, host);
  EXPECT_EQ(c.width, 0u);
  EXPECT_EQ(c.height, 0u);
  // Over the budget: the size stays, the state is still reset, a reset record comes out.
  auto records = run(c, host, R"([["s","lineWidth",5],["r",1,1]])");
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(c.width, 0u);
  EXPECT_EQ(c.state.line_width, 1.0f);
  run(c, host, R"([["r",4000,0]])");  // zero pixels always fit
  EXPECT_EQ(c.width, 4000u);
  EXPECT_EQ(c.height, 0u);
  // One side past 8192 and a negative side.
  FakeHost alone;
  CanvasContext d = new_canvas_context(1, 10, 10, alone);
  // Each side is clamped on its own before the budget is checked: 9000 becomes 8192 and -4 becomes
  // 0, and the product of zero pixels fits.
  run(d, alone, R"([["r",9000,-4]])");
  EXPECT_EQ(d.width, 8192u);
  EXPECT_EQ(d.height, 0u);
  run(d, alone, R"([["r",1e300,1e300]])");  // 8192 x 8192 is over the total
  EXPECT_EQ(d.width, 8192u);
  EXPECT_EQ(d.height, 0u);
  // With no other canvas in the table, exactly the full budget is accepted.
  run(d, alone, R"([["r",8192,2048]])");
  EXPECT_EQ(d.height, 2048u);
}

TEST(CanvasContextState, GradientStopsStaySortedAndBounded) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 10, 10, host);
  run(c, host,
      R"([["gs",1,0,"red"],["g",1,"linear",0,0,1,1,5,6,7,8,9],["gs",1,0.5,"red"],["gs",1,2,"blue"],)"
      R"(["gs",1,0.5,"lime"],["gs",1,-1,"white"],["gs",1,"x","black"],["gs",1,0.3,"nocolour"],["gs",1,0.3]])");
  const CanvasGradient& g = c.gradients.at(1);
  EXPECT_EQ(g.parameters.size(), 6u);  // only the first six are kept
  // Offsets are clamped to 0..1, so 2 lands at 1 and -1 at 0, and the text "x" counts as 0. Stops
  // with equal offsets keep their order of arrival: white before black, red before lime. A bad or
  // absent colour adds no stop, and the stop sent before the gradient was defined does not appear.
  std::vector<CanvasGradientStop> expected = {
      {0, 0xFFFFFFFFu}, {0, 0xFF000000u}, {0.5f, 0xFF0000FFu}, {0.5f, 0xFF00FF00u}, {1, 0xFFFF0000u}};
  EXPECT_EQ(g.stops, expected);
  std::string many = "[";
  for (int i = 0; i < 300; ++i) many += std::string(i ? "," : "") + R"(["gs",1,0.1,"red"])";
  run(c, host, many + "]");
  // Five stops are already there, so 251 of the 300 fit.
  EXPECT_EQ(c.gradients.at(1).stops.size(), 256u);
  // Redefining replaces the entry and its stops.
  run(c, host, R"([["g",1,"radial"]])");
  EXPECT_TRUE(c.gradients.at(1).stops.empty());
  EXPECT_EQ(c.gradients.at(1).type, "radial");
}

TEST(CanvasContextState, RegistriesHoldAtMost4096IdsEach) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 10, 10, host);
  std::string list = "[";
  // Ids 0 to 4096 are one more than each registry holds, so the last is refused in both. A "pn"
  // without data stores an empty path, which takes an id but adds no points.
  for (int i = 0; i < 4097; ++i) {
    list += std::string(i ? "," : "") + R"(["g",)" + std::to_string(i) + R"(,"linear"],["pn",)" + std::to_string(i) + "]";
  }
  run(c, host, list + "]");
  EXPECT_EQ(c.gradients.size(), 4096u);
  EXPECT_EQ(c.stored_paths.size(), 4096u);
  EXPECT_EQ(c.gradients.count(4096), 0u);
  // Existing ids may still be replaced.
  run(c, host, R"([["g",5,"conic",1,2,3],["pn",5,"M1 2"]])");
  EXPECT_EQ(c.gradients.at(5).type, "conic");
  EXPECT_EQ(c.stored_paths.at(5).coordinate_count(), 2u);
  // Path 5 is the only stored path with coordinates, so the total is its single pair.
  EXPECT_EQ(c.stored_path_points, 2u);
}

}  // namespace
}  // namespace canvas::testing
