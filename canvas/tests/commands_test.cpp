/*
 * Runs JSON command lists on a canvas context with a fake host and checks the draw records they
 * return and the state they leave behind. In the fixture one context lives through a test, so
 * transform, styles, paths and save stack carry over from list to list, while the run work is
 * counted anew for each. Where a limit would take too many commands to reach, the tests write the
 * context's fields or the host's tables directly. The last tests check argument conversion, base64
 * and method names without a canvas.
 */
#include <cmath>

#include "canvas/commands.h"
#include "canvas/tests/fake_host.h"

namespace canvas::testing {
namespace {

using Points = std::vector<float>;

class CanvasCommands : public ::testing::Test {
 protected:
  // The host must be declared before the context, because members are initialised in this order
  // and the context is made with it.
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 100, 100, host);
  std::vector<CanvasDrawRecord> run(std::string_view list) { return testing::run(c, host, list); }
  // A current path of `coordinates` coordinates (one MoveTo, then LineTos).
  void big_path(std::size_t coordinates) {
    // Writes the geometry directly, past the checks of the path commands. The count must be even
    // and at least 2: a verb takes two coordinates, and the first verb is overwritten with a
    // MoveTo.
    c.path = CanvasPath{};
    c.path.geometry.commands.assign(coordinates / 2, kVerbLineTo);
    c.path.geometry.commands[0] = kVerbMoveTo;
    c.path.geometry.coordinates.assign(coordinates, 1.0f);
    // The path commands would keep these flags themselves; geometry written by hand needs them set
    // to match.
    c.path.subpath_open = c.path.has_current_point = true;
  }
};

TEST_F(CanvasCommands, MalformedCommandsAreSkippedOneByOne) {
  // The fillRect stands among the bad entries, with more of them after it, so its single record
  // shows that a bad entry neither stops the list nor spoils its neighbours. The entries fail in
  // different ways: wrong type, empty, no name, unknown name, missing value or missing colour.
  auto records = run(R"([5,[],["c"],[1,"fillRect"],["x","y"],["c","nosuch",1],["c",7],["s","nosuch",1],["s","lineWidth"],)"
                     R"(["gs",1,0],["c","fillRect",0,0,1,1],{"c":1},null])");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, CanvasRecordKind::Fill);
  EXPECT_TRUE(run(R"({"not":"a list"})").empty());
}

TEST_F(CanvasCommands, CanvasWithoutPixelsSkipsEveryMethodButKeepsTheRest) {
  // A width of 0 is enough to leave the canvas without pixels, although the height is 10.
  run(R"([["r",0,10]])");
  // The "c" commands are dropped as a group, even those that draw nothing such as translate and
  // save. The property, gradient and stored path commands still take effect, which the checks
  // below tell apart.
  auto records = run(R"([["c","fillRect",0,0,10,10],["c","translate",5,5],["c","moveTo",1,1],["c","save"],)"
                     R"(["s","lineWidth",3],["g",1,"linear"],["pn",1,"M1 1"]])");
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(c.state.transform, CanvasTransform{});
  EXPECT_TRUE(c.path.empty());
  EXPECT_TRUE(c.save_stack.empty());
  EXPECT_EQ(c.state.line_width, 3.0f);
  EXPECT_EQ(c.gradients.size(), 1u);
  EXPECT_EQ(c.stored_paths.size(), 1u);
}

TEST_F(CanvasCommands, TransformMethodsPostMultiply) {
  struct Case {
    const char* list;
    CanvasTransform expected;
  };
  // The comparison below is exact, so the expected matrix uses the same double sine and cosine
  // instead of rounded literals.
  const double s = std::sin(0.5), k = std::cos(0.5);
  // A new transform acts in the coordinates of the current one: after scale(2, 3), translate(5, 6)
  // moves by 5 * 2 = 10 and 6 * 3 = 18, while in the other order it stays 5, 6. Missing arguments
  // take the identity's value, so scale with just 2 leaves y at 1. A list for setTransform needs
  // six numbers: a seventh is ignored, and with three the old transform stays.
  const Case cases[] = {
      {R"([["c","translate",5,6],["c","scale",2,3]])", {2, 0, 0, 3, 5, 6}},
      {R"([["c","scale",2,3],["c","translate",5,6]])", {2, 0, 0, 3, 10, 18}},
      {R"([["c","scale"]])", {1, 0, 0, 1, 0, 0}},
      {R"([["c","scale",2]])", {2, 0, 0, 1, 0, 0}},
      {R"([["c","rotate",0.5]])", {k, s, -s, k, 0, 0}},
      {R"([["c","translate",1,2],["c","transform",1,2,3,4,5,6]])", {1, 2, 3, 4, 6, 8}},
      {R"([["c","transform",2,0,0,2,1,1],["c","transform"]])", {2, 0, 0, 2, 1, 1}},
      {R"([["c","translate",1,2],["c","setTransform",1,2,3,4,5,6]])", {1, 2, 3, 4, 5, 6}},
      {R"([["c","setTransform",[1,2,3,4,5,6,7]]])", {1, 2, 3, 4, 5, 6}},
      {R"([["c","translate",1,2],["c","setTransform",[1,2,3]]])", {1, 0, 0, 1, 1, 2}},
      {R"([["c","translate",1,2],["c","setTransform"]])", {1, 0, 0, 1, 0, 0}},
      {R"([["c","scale",3,3],["c","resetTransform"]])", {1, 0, 0, 1, 0, 0}},
      {R"([["c","scale",0,0],["c","translate",5,5]])", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& test : cases) {
    // The context outlives each case, so the transform has to be put back to the identity.
    c.state.transform = CanvasTransform{};
    run(test.list);
    EXPECT_EQ(c.state.transform, test.expected) << test.list;
  }
}

TEST_F(CanvasCommands, LineDashTakesUpTo64FiniteNonNegativeValues) {
  run(R"([["c","setLineDash",[1,2,3]]])");
  // An odd number of values is doubled, so that dashes and gaps pair up.
  EXPECT_EQ(c.state.line_dash, (Points{1, 2, 3, 1, 2, 3}));
  // A negative value, an argument that is no list and a number too large for a float each leave
  // the earlier dash as it was.
  for (const char* refused : {R"([["c","setLineDash",[1,-1]]])", R"([["c","setLineDash",5]])",
                              R"([["c","setLineDash",[1e300]]])"}) {
    run(refused);
    EXPECT_EQ(c.state.line_dash, (Points{1, 2, 3, 1, 2, 3})) << refused;
  }
  // The closing bracket is left off so that the same text can be ended after 64 values or carry a
  // 65th.
  std::string list = "[";
  for (int i = 0; i < 64; ++i) list += std::string(i ? "," : "") + "1";
  run(R"([["c","setLineDash",)" + list + "]]]");
  EXPECT_EQ(c.state.line_dash.size(), 64u);
  run(R"([["c","setLineDash",)" + list + ",1]]]");
  // The dash must still have 64 entries; taken whole, the odd count of 65 would have been doubled
  // to 130.
  EXPECT_EQ(c.state.line_dash.size(), 64u);
  // An empty list is valid and clears the dash, unlike the refused arguments above.
  run(R"([["c","setLineDash",[]]])");
  EXPECT_TRUE(c.state.line_dash.empty());
}

TEST_F(CanvasCommands, FillStrokeAndClearRecordsCarryTheirFields) {
  // The properties are set once and then five drawings follow, so the records show which fields
  // each kind takes from the state and which it leaves at their defaults.
  auto records = run(
      R"([["s","strokeStyle","blue"],["s","lineWidth",3],["s","lineCap","round"],["s","lineJoin","bevel"],)"
      R"(["s","miterLimit",4],["s","lineDashOffset",2],["c","setLineDash",[4,1]],["s","globalAlpha",0.5],)"
      R"(["s","shadowColor","red"],["s","shadowBlur",3],["s","shadowOffsetX",1],["s","shadowOffsetY",-1],)"
      R"(["s","imageSmoothingEnabled",false],["s","globalCompositeOperation","xor"],["c","translate",10,0],)"
      R"(["c","strokeRect",0,0,1,1],["c","fillRect",0,0,1,1],["c","clearRect",0,0,2,2],)"
      R"(["c","moveTo",0,0],["c","lineTo",1,1],["c","fill","evenodd"],["c","fill","EVENODD"]])");
  ASSERT_EQ(records.size(), 5u);
  const CanvasDrawRecord& stroke = records[0];
  EXPECT_EQ(stroke.kind, CanvasRecordKind::Stroke);
  // The points are stored transformed: the translation by 10 moves the unit rectangle to x from 10
  // to 11.
  EXPECT_EQ(stroke.path.coordinates, (Points{10, 0, 11, 0, 11, 1, 10, 1}));
  // Colours are packed with alpha in the high byte, then blue, green and red, so opaque blue is
  // 0xFFFF0000 and opaque red 0xFF0000FF.
  EXPECT_EQ(stroke.paint.color, 0xFFFF0000u);
  EXPECT_EQ(stroke.line_width, 3.0f);
  EXPECT_EQ(stroke.line_cap, 1u);
  EXPECT_EQ(stroke.line_join, 2u);
  EXPECT_EQ(stroke.miter_limit, 4.0f);
  EXPECT_EQ(stroke.line_dash_offset, 2.0f);
  EXPECT_EQ(stroke.line_dash, (Points{4, 1}));
  EXPECT_EQ(stroke.global_alpha, 0.5f);
  EXPECT_EQ(stroke.shadow_color, 0xFF0000FFu);
  EXPECT_EQ((Points{stroke.shadow_blur, stroke.shadow_offset_x, stroke.shadow_offset_y}), (Points{3, 1, -1}));
  EXPECT_EQ(stroke.image_smoothing, 0);
  EXPECT_EQ(stroke.composite, 10);
  EXPECT_EQ((Points(stroke.transform, stroke.transform + 6)), (Points{1, 0, 0, 1, 10, 0}));
  // A fill keeps the line fields at their defaults.
  const CanvasDrawRecord& fill = records[1];
  EXPECT_EQ(fill.kind, CanvasRecordKind::Fill);
  // Just the stroke colour was changed, so the fill is still opaque black.
  EXPECT_EQ(fill.paint.color, 0xFF000000u);
  EXPECT_EQ(fill.line_width, 1.0f);
  EXPECT_TRUE(fill.line_dash.empty());
  EXPECT_EQ(fill.evenodd, 0);
  EXPECT_EQ(records[2].kind, CanvasRecordKind::Clear);
  EXPECT_EQ(records[2].path.coordinates, (Points{10, 0, 12, 0, 12, 2, 10, 2}));
  EXPECT_EQ(records[3].evenodd, 1);
  // The fill rule is matched exactly; in capitals it is not recognised and the default rule
  // applies.
  EXPECT_EQ(records[4].evenodd, 0);
  EXPECT_TRUE(c.path.geometry.commands.size() == 2);  // the rectangles left the current path alone
}

TEST_F(CanvasCommands, StoredPathsAreDrawnUnderTheCurrentTransform) {
  // Path 4 was never stored and the current path is empty, so the last two fills give no record.
  auto records = run(R"([["pn",3,"M0 0 L10 0 L0 10 Z"],["c","scale",2,2],["c","fill",{"p":3},"evenodd"],)"
                     R"(["c","stroke",{"p":3}],["c","fill",{"p":4}],["c","fill"]])");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path.coordinates, (Points{0, 0, 20, 0, 0, 20}));
  EXPECT_EQ(records[0].evenodd, 1);
  EXPECT_EQ(records[1].kind, CanvasRecordKind::Stroke);
  // Drawing scales a copy: the stored path keeps its own coordinates, while the record above has
  // 10 * 2 = 20.
  EXPECT_EQ(c.stored_paths.at(3).geometry.coordinates, (Points{0, 0, 10, 0, 0, 10}));
  // Z closes the subpath but leaves a current point, so the two flags differ here.
  EXPECT_FALSE(c.stored_paths.at(3).subpath_open);
  EXPECT_TRUE(c.stored_paths.at(3).has_current_point);
}

TEST_F(CanvasCommands, StoredPathCallsRunUntransformedAndKeepTheCount) {
  // Calls on a stored path ignore the scale by 5. Path 1 gets (2, 2), then nothing from fill,
  // which is no path method, from the unknown name or from adding itself, and finally the three
  // points of path 2. The call on path 2 comes before that path exists and does not create it.
  run(R"([["pn",1,"M1 1"],["c","scale",5,5],["pc",1,"lineTo",2,2],["pc",1,"fill"],["pc",1,"nosuch"],["pc",2,"lineTo",3,3],)"
      R"(["pc",1,"addPath",{"p":1}],["pn",2,"M0 0 L1 1 L2 2"],["pc",1,"addPath",{"p":2}]])");
  EXPECT_EQ(c.stored_paths.at(1).geometry.coordinates, (Points{1, 1, 2, 2, 0, 0, 1, 1, 2, 2}));
  // Path 1 holds 10 coordinates and path 2 holds 6. Replacing a path must take its old count off
  // again, which leaves 6 once path 1 is empty.
  EXPECT_EQ(c.stored_path_points, 16u);
  run(R"([["pn",1]])");  // replaced by an empty path
  EXPECT_EQ(c.stored_path_points, 6u);
}

TEST_F(CanvasCommands, PathDataTextOverTheLimitIsStoredEmpty) {
  std::string text = "M1 2";
  // Spaces pad the text to exactly the limit without adding coordinates, so its length alone
  // decides.
  text.resize(kPathDataLimit, ' ');
  run(R"([["pn",1,")" + text + R"("]])");
  EXPECT_EQ(c.stored_paths.at(1).coordinate_count(), 2u);
  // One more character is over the limit. The path is then replaced by an empty one instead of
  // keeping its earlier point, and a value that is no text has the same result.
  run(R"([["pn",1,")" + text + R"( "],["pn",2,5]])");
  EXPECT_TRUE(c.stored_paths.at(1).empty());
  EXPECT_TRUE(c.stored_paths.at(2).empty());
  EXPECT_EQ(c.stored_path_points, 0u);
}

TEST_F(CanvasCommands, AllPathsOfTheWidgetShareOneCoordinateBudget) {
  CanvasContext other = new_canvas_context(2, 10, 10, host);
  // The counter alone is raised, without real coordinates; it leaves exactly 4 for the canvas
  // under test.
  other.stored_path_points = kAllPathsLimit - 4;
  host.others.emplace(2, std::move(other));
  run(R"([["c","moveTo",0,0],["c","lineTo",1,1],["c","lineTo",2,2],["pn",1],["pc",1,"moveTo",1,1]])");
  EXPECT_EQ(c.path.coordinate_count(), 4u);  // at 4,194,304 the third call does nothing
  EXPECT_TRUE(c.stored_paths.at(1).empty());
  // A new stored path must fit in what is left, plus what it replaces.
  c.path = CanvasPath{};
  // With the current path emptied, 4 coordinates are left again. Path 2 takes all of them; path 3
  // needs 6 and gets no entry at all, unlike a text that is too long, which is stored empty.
  run(R"([["pn",2,"M0 0 1 1"],["pn",3,"M0 0 1 1 2 2"]])");
  EXPECT_EQ(c.stored_paths.at(2).coordinate_count(), 4u);
  EXPECT_EQ(c.stored_paths.count(3), 0u);
  // The 4 coordinates of the path being replaced count as free, so another 4 fit. With 6 the
  // replacement is refused and the path from the command before stays.
  run(R"([["pn",2,"M5 5 6 6"],["pn",2,"M5 5 6 6 7 7"]])");
  EXPECT_EQ(c.stored_paths.at(2).geometry.coordinates, (Points{5, 5, 6, 6}));
}

TEST_F(CanvasCommands, RunWorkBoundsTheCoordinatesDrawnPerList) {
  // Each fill of this path costs the full path limit, and the run limit is 16 times that: 16 fills
  // reach it exactly and the 17th is dropped.
  big_path(kPathCoordinateLimit);
  std::string list = "[";
  for (int i = 0; i < 17; ++i) list += std::string(i ? "," : "") + R"(["c","fill"])";
  auto records = run(list + R"(,["c","clip"]])");
  EXPECT_EQ(records.size(), 16u);
  EXPECT_EQ(c.run_work, kRunWorkLimit);
  ASSERT_TRUE(c.state.clip);  // the clip passed the run work too: everything is clipped away
  ASSERT_EQ(c.state.clip->entries.size(), 1u);
  // A refused clip must not leave the canvas unclipped, or later drawings would show where they
  // should be hidden. An entry with an empty path lets nothing through.
  EXPECT_TRUE(c.state.clip->entries[0].path.empty());
  // The next list starts afresh; clearRect, text and images never count.
  EXPECT_EQ(run(R"([["c","fill"]])").size(), 1u);
  EXPECT_EQ(c.run_work, kPathCoordinateLimit);
  EXPECT_EQ(run(R"([["c","clearRect",0,0,1,1],["c","fillText","a",0,0]])").size(), 2u);
  // Zero also shows that the fill of the list before was not carried over.
  EXPECT_EQ(c.run_work, 0u);
}

TEST_F(CanvasCommands, ClipSizeIsBoundAloneAndWithTheSaveStack) {
  // An entry costs its coordinates plus 16, here 984 + 16.
  big_path(984);  // 1,000 size units per clip
  std::string list = "[";
  for (int i = 0; i < 16; ++i) list += std::string(i ? "," : "") + R"(["c","clip"])";
  run(list + "]");
  ASSERT_EQ(c.state.clip->entries.size(), 16u);
  EXPECT_EQ(c.state.clip_size, 16000u);
  // The 17th clip would bring the size to 17,000, over the limit of 16,384. The whole clip is then
  // replaced by one empty entry of size 16, and the rectangle is recorded with that clip.
  auto records = run(R"([["c","save"],["c","clip"],["c","fillRect",0,0,1,1]])");
  ASSERT_EQ(records[0].clip->entries.size(), 1u);  // the 17th is refused
  EXPECT_TRUE(records[0].clip->entries[0].path.empty());
  EXPECT_EQ(c.state.clip_size, 16u);
  // The snapshot still has the clip from before the refusal, so restore brings back all 16
  // entries.
  run(R"([["c","restore"]])");
  EXPECT_EQ(c.state.clip->entries.size(), 16u);
  // Exactly 16,384 is accepted.
  run(R"([["r",100,100]])");
  // 16,368 + 16 = 16,384, a single entry that fills the limit.
  big_path(16368);
  run(R"([["c","clip"]])");
  EXPECT_EQ(c.state.clip_size, 16384u);
  EXPECT_EQ(c.state.clip->entries.size(), 1u);
  EXPECT_FALSE(c.state.clip->entries[0].path.empty());

  // The save stack: 16 distinct clips of 16,000 units, then one more clip.
  run(R"([["r",100,100]])");
  // Each snapshot gets a clip object of its own, because neighbours that share one would be
  // counted once. The sizes are set by hand and add up to 16 * 16,000 = 256,000.
  for (int i = 0; i < 16; ++i) {
    CanvasSnapshot s;
    s.clip = std::make_shared<CanvasClip>();
    s.clip_size = 16000;
    c.save_stack.push_back(s);
  }
  EXPECT_EQ(canvas_saved_clip_size(c), 256000u);
  big_path(6128);  // 256,000 + 6,144 = 262,144
  run(R"([["c","clip"]])");
  EXPECT_EQ(c.state.clip_size, 6144u);
  run(R"([["c","save"],["c","restore"]])");
  // Drops the accepted clip by hand, so that the next one is measured alone against the same save
  // stack.
  c.state.clip.reset();
  c.state.clip_size = 0;
  // 6,130 + 16 = 6,146, which with the 256,000 saved makes 262,146, two over the limit.
  big_path(6130);
  run(R"([["c","clip"]])");
  EXPECT_EQ(c.state.clip_size, 16u);  // one pair past: refused
  // Consecutive snapshots sharing one clip count it once.
  c.save_stack.assign(20, c.save_stack[0]);
  // Counted separately, the 20 copies would come to 320,000.
  EXPECT_EQ(canvas_saved_clip_size(c), 16000u);
}

// The expected paint for a gradient. A kind of 0 with colour 0 is a transparent solid paint that
// still gives a record, which differs from the marker 255, where no record may appear.
struct PaintCase {
  const char* gradient;
  std::uint8_t kind;  // 255: the fill is skipped
  std::uint32_t color;
  std::size_t stops;
};

TEST_F(CanvasCommands, GradientPaintsResolveOrSkipTheDrawing) {
  // Three outcomes are told apart. A usable gradient needs 4 numbers if linear, 6 if radial and 3
  // if conic, and at least one stop. One without stops, or whose two ends or circles coincide,
  // paints transparent. One that was never made, through a missing number, an unknown type or
  // another id, makes the drawing fail.
  const PaintCase cases[] = {
      {R"(["g",1,"linear",0,0,10,0],["gs",1,0,"red"],["gs",1,1,"blue"])", 1, 0xFF000000u, 2},
      {R"(["g",1,"linear",5,5,5,5],["gs",1,0,"red"])", 0, 0, 0},
      {R"(["g",1,"linear",0,0,10,0])", 0, 0, 0},
      {R"(["g",1,"linear",0,0,10],["gs",1,0,"red"])", 255, 0, 0},
      {R"(["g",1,"radial",1,2,3,1,2,3],["gs",1,0,"red"])", 0, 0, 0},
      {R"(["g",1,"radial",1,2,3,1,2,4],["gs",1,0,"red"])", 2, 0xFF000000u, 1},
      {R"(["g",1,"conic",0,5,5],["gs",1,0,"red"])", 3, 0xFF000000u, 1},
      {R"(["g",1,"conic",0,5],["gs",1,0,"red"])", 255, 0, 0},
      {R"(["g",1,"Linear",0,0,10,0],["gs",1,0,"red"])", 255, 0, 0},
      {R"(["g",2,"linear",0,0,10,0],["gs",2,0,"red"])", 255, 0, 0},
      {R"(["g",1,"linear",1e300,0,"x",0],["gs",1,0,"red"])", 0, 0, 0},  // non-finite counts as 0
  };
  for (const PaintCase& test : cases) {
    // A new context for each case keeps a gradient 1 made earlier from being found by the cases
    // that fail to make one.
    FakeHost h;
    CanvasContext ctx = new_canvas_context(1, 10, 10, h);
    // The same gradient serves as fill and stroke style, so the rectangle fill, the rectangle
    // stroke and the text each have to resolve it.
    auto records = testing::run(ctx, h, std::string("[") + test.gradient +
                                            R"(,["s","fillStyle",{"g":1}],["s","strokeStyle",{"g":1}],)"
                                            R"(["c","fillRect",0,0,1,1],["c","strokeRect",0,0,1,1],["c","fillText","a",0,0]])");
    if (test.kind == 255) {
      EXPECT_TRUE(records.empty()) << test.gradient;
      continue;
    }
    ASSERT_EQ(records.size(), 3u) << test.gradient;
    for (const CanvasDrawRecord& r : records) {
      EXPECT_EQ(r.paint.kind, test.kind) << test.gradient;
      EXPECT_EQ(r.paint.color, test.color) << test.gradient;
      EXPECT_EQ(r.paint.stops.size(), test.stops) << test.gradient;
    }
  }
  FakeHost h;
  CanvasContext ctx = new_canvas_context(1, 10, 10, h);
  auto records = testing::run(ctx, h, R"([["g",1,"radial",1,2,3,4,5,6],["gs",1,0.25,"red"],["s","fillStyle",{"g":1}],)"
                                      R"(["c","fillRect",0,0,1,1]])");
  // The record keeps the six numbers in argument order: centre and radius of the first circle,
  // then of the second.
  EXPECT_EQ((Points(records[0].paint.geometry, records[0].paint.geometry + 6)), (Points{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(records[0].paint.stops, (std::vector<CanvasGradientStop>{{0.25f, 0xFF0000FFu}}));
}

TEST_F(CanvasCommands, TextAlignsAndMovesToTheAlphabeticBaseline) {
  struct Case {
    const char* align;
    const char* baseline;
    const char* extra;  // arguments after x and y
    float y, offset, scale;
  };
  // "abcd" is 24 wide; the font's ascent 10, descent 2, em box 8 and 2.
  const Case cases[] = {
      {"start", "alphabetic", "", 50, 0, 1},
      {"left", "top", "", 58, 0, 1},
      {"end", "hanging", "", 58, -24, 1},
      {"right", "middle", "", 53, -24, 1},
      {"center", "ideographic", "", 48, -12, 1},
      {"center", "bottom", ",12", 48, -12, 0.5f},
      {"start", "alphabetic", ",24", 50, 0, 1},
      {"start", "alphabetic", ",100", 50, 0, 1},
      {"start", "alphabetic", ",\"5\"", 50, 0, 1},
  };
  for (const Case& test : cases) {
    // Alignment and baseline would stay set for the next case, so each gets a new context.
    c = new_canvas_context(1, 100, 100, host);
    auto records = run(std::string(R"([["s","textAlign",")") + test.align + R"("],["s","textBaseline",")" + test.baseline +
                       R"("],["c","fillText","abcd",10,50)" + test.extra + "]]");
    ASSERT_EQ(records.size(), 1u) << test.align << test.extra;
    const CanvasDrawRecord& r = records[0];
    EXPECT_EQ(r.kind, CanvasRecordKind::Text);
    EXPECT_EQ(r.text, "abcd");
    EXPECT_EQ(r.text_x, 10);
    EXPECT_FLOAT_EQ(r.text_y, test.y) << test.baseline;
    EXPECT_EQ(r.text_offset_x, test.offset) << test.align;
    EXPECT_EQ(r.text_scale_x, test.scale) << test.extra;
  }
}

TEST_F(CanvasCommands, TextIsCutAt4096BytesOnACharacterBoundary) {
  std::string ascii(5000, 'a');
  // The second text is 4,095 bytes and a two-byte character, 4,097 in all. A cut at 4,096 would
  // split that character, so it is dropped whole and 4,095 bytes remain.
  auto records = run(R"([["s","strokeStyle","red"],["s","lineWidth",2],["c","strokeText",")" + ascii +
                     R"(",0,0],["c","fillText",")" + std::string(4095, 'b') + "\u00e9" + R"(",0,0]])");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text.size(), 4096u);
  EXPECT_EQ(records[0].stroke, 1);
  EXPECT_EQ(records[0].line_width, 2.0f);
  EXPECT_EQ(records[0].paint.color, 0xFF0000FFu);
  EXPECT_EQ(records[1].text, std::string(4095, 'b'));
  EXPECT_EQ(records[1].stroke, 0);
  // Nothing is drawn for an empty text, a zero or negative max width, a
  // non-text, or a font the host cannot make.
  EXPECT_TRUE(run(R"([["c","fillText","",0,0],["c","fillText","a",0,0,0],["c","fillText","a",0,0,-1],)"
                  R"(["c","fillText",5,0,0],["c","fillText"]])").empty());
  host.font_handle = 0;
  EXPECT_TRUE(run(R"([["c","fillText","a",0,0]])").empty());
}

TEST_F(CanvasCommands, DrawImageTakesThreeFiveOrNineArguments) {
  // A source is an image handle, a canvas id, a width and a height. Source 21 is a canvas and 22
  // has no width.
  host.images[20] = CanvasImageSource{7, 0, 40, 30};
  host.images[21] = CanvasImageSource{0, 9, 16, 8};
  host.images[22] = CanvasImageSource{8, 0, 0, 30};
  // Three of the nine calls draw. The others have four arguments, a source or destination of zero
  // width, an image without width, an unknown node, or a plain number in place of the image.
  auto records = run(
      R"([["c","drawImage",{"n":20},5,6],["c","drawImage",{"n":20},5,6,7],["c","drawImage",{"n":21},1,2,3,4],)"
      R"(["c","drawImage",{"n":20},1,2,3,4,5,6,7,8],["c","drawImage",{"n":20},1,2,0,4,5,6,7,8],)"
      R"(["c","drawImage",{"n":20},1,2,0,4],["c","drawImage",{"n":22},1,2],["c","drawImage",{"n":99},1,2],)"
      R"(["c","drawImage",20,1,2]])");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].kind, CanvasRecordKind::Image);
  EXPECT_EQ(records[0].image_handle, 7u);
  EXPECT_EQ((Points(records[0].dest_rect, records[0].dest_rect + 4)), (Points{5, 6, 40, 30}));
  // Width and height of -1 mean that no source rectangle was given.
  EXPECT_EQ((Points(records[0].source_rect, records[0].source_rect + 4)), (Points{0, 0, -1, -1}));
  EXPECT_EQ(records[1].source_canvas, 9u);
  EXPECT_EQ(records[1].image_handle, 0u);
  EXPECT_EQ((Points(records[1].dest_rect, records[1].dest_rect + 4)), (Points{1, 2, 3, 4}));
  // With nine arguments the source rectangle comes first and the destination second, though a call
  // with five gives the destination alone.
  EXPECT_EQ((Points(records[2].source_rect, records[2].source_rect + 4)), (Points{1, 2, 3, 4}));
  EXPECT_EQ((Points(records[2].dest_rect, records[2].dest_rect + 4)), (Points{5, 6, 7, 8}));
}

TEST_F(CanvasCommands, PlaceholderMapsItsGridFromTheSourceRectangle) {
  // With neither a handle nor a canvas id there is nothing to draw from, so the call gives three
  // plain fills as a placeholder.
  host.images[21] = CanvasImageSource{0, 0, 96, 48};
  // The left half of the source (48 x 48 of 96 x 48) onto a 48 x 24 box at (100, 0), under a translation.
  auto records = run(R"([["c","translate",0,10],["c","rect",0,0,1,1],["c","clip"],)"
                     R"(["c","drawImage",{"n":21},0,0,48,48,100,0,48,24]])");
  ASSERT_EQ(records.size(), 3u);
  for (const CanvasDrawRecord& r : records) {
    EXPECT_EQ(r.kind, CanvasRecordKind::Fill);
    ASSERT_EQ(r.clip->entries.size(), 1u);  // the destination, not the context's clip
    EXPECT_EQ(r.clip->entries[0].path.geometry.coordinates, (Points{100, 10, 148, 10, 148, 34, 100, 34}));
  }
  EXPECT_EQ(records[0].paint.color, 0x22888888u);
  // The background spans the whole source, not just the half that is asked for: 96 units from x =
  // 100 end at 196. The clip to the destination cuts it at 148.
  EXPECT_EQ(records[0].path.coordinates, (Points{100, 10, 196, 10, 196, 34, 100, 34}));
  EXPECT_EQ(records[1].paint.color, 0x66888888u);
  // Grid point (8, 36): x = 100 + 8 * 2 * 48 / 48, y = 10 + 36 * 1 * 24 / 48.
  EXPECT_EQ((Points{records[1].path.coordinates[0], records[1].path.coordinates[1]}), (Points{116, 28}));
  EXPECT_EQ(records[2].path.commands.size(), 5u);  // the circle: a MoveTo and four cubics
  // The circle starts at grid point (37, 15): 37 * 2 = 74 across, and 15 * 24 / 48 = 7.5 down.
  EXPECT_EQ((Points{records[2].path.coordinates[0], records[2].path.coordinates[1]}), (Points{100 + 74, 10 + 7.5f}));
  EXPECT_EQ(c.run_work, 24u);  // only the clip counted (8 coordinates + 16)
}

TEST_F(CanvasCommands, PutImageDataRecordIsUntransformedAndUnclipped) {
  // Each state set here would show in an ordinary drawing; the pixel record has to come out with
  // the default of every one that is checked.
  auto records = run(R"([["c","scale",2,2],["c","rect",0,0,1,1],["c","clip"],["s","globalAlpha",0.5],)"
                     R"(["s","shadowColor","red"],["s","globalCompositeOperation","copy"],["s","imageSmoothingEnabled",0],)"
                     R"(["c","putImageData",{"b64":"AAAA\nAAAA AAAA=AAAAAAAAAAAA","w":2,"h":2},3,4]])");
  ASSERT_EQ(records.size(), 1u);
  const CanvasDrawRecord& r = records[0];
  EXPECT_EQ(r.kind, CanvasRecordKind::PutImageData);
  // The decoder skips the line break, the space and the equals sign. The 24 characters left give
  // 18 bytes; 2 x 2 pixels need 16, and the surplus is accepted.
  EXPECT_EQ(r.image_bytes->size(), 18u);
  EXPECT_EQ((Points(r.transform, r.transform + 6)), (Points{1, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(r.clip);
  EXPECT_EQ(r.global_alpha, 1.0f);
  EXPECT_EQ(r.shadow_color, 0u);
  EXPECT_EQ(r.composite, 0);
  EXPECT_EQ(r.image_smoothing, 1);
  // Just the position is set, since the size travels in put_width and put_height.
  EXPECT_EQ((Points(r.dest_rect, r.dest_rect + 4)), (Points{3, 4, 0, 0}));
  EXPECT_EQ((Points(r.source_rect, r.source_rect + 4)), (Points{0, 0, -1, -1}));
  EXPECT_EQ(r.put_width, 2u);
  EXPECT_EQ(r.put_height, 2u);
}

TEST_F(CanvasCommands, PutImageDataChecksItsSizeAndBytes) {
  struct Case {
    const char* data;
    bool drawn;
  };
  // The data must hold at least width * height * 4 bytes. Each side is also limited to 8,192 by
  // itself, so 8193 x 0 is refused though it needs no bytes. 4294967297 is 2^32 + 1: it is held at
  // the largest 32-bit value instead of wrapping to 1.
  const Case cases[] = {
      {R"({"b64":"AAAAAAAAAAAAAAAAAAAAAA","w":2,"h":2})", true},     // 16 bytes
      {R"({"b64":"AAAAAAAAAAAAAAAAAAAA","w":2,"h":2})", false},      // 15 bytes
      {R"({"b64":"AAAA","w":-1,"h":5})", false},                      // a negative width
      {R"({"b64":"AAAA","w":-1,"h":-5})", false},
      {R"({"b64":"","w":8192,"h":0})", true},
      {R"({"b64":"","w":8193,"h":0})", false},
      {R"({"b64":"","w":0,"h":8193})", false},
      {R"({"b64":"AAAA","w":4294967297,"h":1})", false},            // saturated
      {R"({"b64":5,"w":0,"h":0})", false},                            // not image data
      {R"("AAAA")", false},
  };
  for (const Case& test : cases) {
    auto records = run(std::string(R"([["c","putImageData",)") + test.data + ",0,0]]");
    EXPECT_EQ(records.size(), test.drawn ? 1u : 0u) << test.data;
  }
}

TEST(CanvasArgs, ConversionAndIntegerRules) {
  // Each value has its own allocation, so growing the vector does not move it and the views in
  // earlier results stay valid.
  std::vector<std::unique_ptr<sandbox::JsonValue>> kept;  // texts are borrowed from the value
  auto arg = [&](std::string_view text) {
    kept.push_back(std::make_unique<sandbox::JsonValue>(json(text)));
    CanvasArg a;
    canvas_convert_arg(*kept.back(), a);
    return a;
  };
  EXPECT_EQ(arg("null").kind, CanvasArgKind::None);
  EXPECT_EQ(arg("true").number, 1);
  EXPECT_EQ(arg(R"("x")").text, "x");
  // An element that is no number becomes 0, which keeps the places of those after it.
  EXPECT_EQ(arg(R"([1,"a",2.5])").list, (Points{1, 0, 2.5f}));
  // When an object has several keys, g wins over p, and p over n.
  EXPECT_EQ(arg(R"({"p":1,"g":2})").kind, CanvasArgKind::GradientRef);
  EXPECT_EQ(arg(R"({"p":1,"n":2})").kind, CanvasArgKind::PathRef);
  EXPECT_EQ(arg(R"({"n":-3.9})").id, -3);
  EXPECT_EQ(arg(R"({"b64":1})").kind, CanvasArgKind::None);
  EXPECT_EQ(arg(R"({"other":1})").kind, CanvasArgKind::None);
  CanvasArg image = arg(R"({"b64":"/+8=","w":2.7})");
  // The characters stand for 63, 62 and 60, or 111111 111110 111100 in bits. Two whole bytes come
  // out, 0xFF and 0xEF, and the last two bits are dropped.
  EXPECT_EQ(*image.image, (std::vector<std::uint8_t>{0xFF, 0xEF}));
  // Sizes are cut towards zero, so 2.7 gives 2; a missing one counts as 0.
  EXPECT_EQ(image.image_width, 2);
  EXPECT_EQ(image.image_height, 0);
  EXPECT_EQ(canvas_integer(2147483647.5), 2147483647);
  EXPECT_EQ(canvas_integer(1e300), 2147483647);
  // Written as a difference because 2147483648 does not fit an int, so its negation would not be
  // an int constant.
  EXPECT_EQ(canvas_integer(-1e300), -2147483647 - 1);
  EXPECT_EQ(canvas_integer(-2.9), -2);
  EXPECT_EQ(canvas_integer(std::nan("")), 0);
  // A text is not read as a number, even when it holds digits.
  EXPECT_EQ(canvas_integer(json(R"("5")")), 0);
  EXPECT_EQ(canvas_decode_base64("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
  EXPECT_EQ(canvas_decode_base64("TW"), (std::vector<std::uint8_t>{'M'}));
}

}  // namespace
}  // namespace canvas::testing

namespace canvas::testing {
namespace {

// The position in the array is the expected opcode less one, so the order matters: two
// alphabetical runs, 1 to 20 up to translate and 21 to 31 from addPath.
TEST(CanvasArgs, EveryMethodNameHasItsOpcode) {
  const char* names[] = {"beginPath", "clearRect", "clip", "drawImage", "fill", "fillRect", "fillText", "putImageData",
                         "resetTransform", "restore", "rotate", "save", "scale", "setLineDash", "setTransform", "stroke",
                         "strokeRect", "strokeText", "transform", "translate", "addPath", "arc", "arcTo", "bezierCurveTo",
                         "closePath", "ellipse", "lineTo", "moveTo", "quadraticCurveTo", "rect", "roundRect"};
  for (int i = 0; i < 31; ++i) EXPECT_EQ(canvas_method_opcode(names[i]), i + 1) << names[i];
  // 0 stands for an unknown name. The match is exact in case and length, and "aaa" and "zzz" sort
  // before and after all the names.
  for (const char* other : {"", "Fill", "fill ", "aaa", "zzz", "lineto"}) EXPECT_EQ(canvas_method_opcode(other), 0) << other;
}

}  // namespace
}  // namespace canvas::testing
