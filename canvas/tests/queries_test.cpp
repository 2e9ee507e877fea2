/*
 * Runs JSON command lists on a 100 by 100 context with a fake host and compares the serialized
 * query answers as text. The answers depend on the state that earlier run calls left in the
 * context, so the order of statements inside a test matters. Some cases skip the commands and pass
 * parsed or hand-built paths straight to the geometry functions.
 */
#include "canvas/path_data.h"
#include "canvas/queries.h"
#include "canvas/tests/fake_host.h"

namespace canvas::testing {
namespace {

std::string answer(const CanvasContext& c, std::string_view name, std::string_view args) {
  sandbox::JsonValue out;
  canvas_query_answer(out, c, name, json(args));
  return sandbox::json_to_string(out);
}

TEST(CanvasQueries, AnswersTransformDashAndUnsupportedNames) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 100, 100, host);
  EXPECT_EQ(answer(c, "getTransform", "[]"), "[1,0,0,1,0,0]");
  EXPECT_EQ(answer(c, "getLineDash", "[]"), "[]");
  run(c, host, R"([["c","setTransform",2,0,0,0.5,3,-4],["c","setLineDash",[5]]])");
  EXPECT_EQ(answer(c, "getTransform", "null"), "[2,0,0,0.5,3,-4]");
  // An odd dash list is repeated once, so [5] reads back as [5,5].
  EXPECT_EQ(answer(c, "getLineDash", "[]"), "[5,5]");
  EXPECT_EQ(answer(c, "getImageData", "[]"), R"({"error":"unsupported"})");
  // Query names are matched with their exact case.
  EXPECT_EQ(answer(c, "gettransform", "[]"), R"({"error":"unsupported"})");
}

TEST(CanvasQueries, PointInPathFollowsTheFillRule) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 100, 100, host);
  EXPECT_EQ(answer(c, "isPointInPath", "[1,1]"), "false");  // an empty path
  // Both squares wind the same way, so (50,50) has winding number 2: inside for nonzero, outside
  // for evenodd. The last command stores a 10 by 10 square that later queries name as {"p":4}.
  run(c, host, R"([["c","rect",0,0,100,100],["c","rect",25,25,50,50],["pn",4,"M0 0 H10 V10 H0 Z"]])");
  EXPECT_EQ(answer(c, "isPointInPath", R"([50,50,"evenodd"])"), "false");
  EXPECT_EQ(answer(c, "isPointInPath", "[50,50]"), "true");
  // A rule word in another case falls back to nonzero.
  EXPECT_EQ(answer(c, "isPointInPath", R"([50,50,"EVENODD"])"), "true");
  EXPECT_EQ(answer(c, "isPointInPath", R"([10,10,"evenodd"])"), "true");
  EXPECT_EQ(answer(c, "isPointInPath", "[150,50]"), "false");
  EXPECT_EQ(answer(c, "isPointInPath", R"(["x",50])"), "true");  // x counts as 0: on the left edge
  // A stored path takes the current transform; the point is in device space.
  run(c, host, R"([["c","translate",50,0]])");
  // The stored square spans x 0 to 10 and lands on 50 to 60 after the translation, so 55 hits and
  // 5 misses.
  EXPECT_EQ(answer(c, "isPointInPath", R"([{"p":4},55,5])"), "true");
  EXPECT_EQ(answer(c, "isPointInPath", R"([{"p":4},5,5])"), "false");
  EXPECT_EQ(answer(c, "isPointInPath", R"([{"p":99},1,1])"), "false");
  // Reversed inner square: nonzero leaves a hole too.
  CanvasPath p = canvas_parse_path_data("M0 0 H10 V10 H0 Z M2 2 V8 H8 V2 Z");
  // The outer square adds 1 and the inner one takes 1 away, which leaves 0 at (5,5).
  EXPECT_FALSE(canvas_point_in_path(p, false, 5, 5));
  EXPECT_TRUE(canvas_point_in_path(p, false, 1, 5));
}

TEST(CanvasQueries, CurvesAreFlattenedForTheTests) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 100, 100, host);
  run(c, host, R"([["c","arc",50,50,20,0,6.283185307179586]])");
  EXPECT_EQ(answer(c, "isPointInPath", "[50,50]"), "true");
  EXPECT_EQ(answer(c, "isPointInPath", "[50,31]"), "true");
  // The point is 14.5 from the centre on both axes, about 20.5 in all, just past the radius of 20.
  EXPECT_EQ(answer(c, "isPointInPath", "[64.5,64.5]"), "false");
  std::vector<CanvasPolyline> lines = canvas_flatten_path(c.path);
  ASSERT_EQ(lines.size(), 1u);
  // One start point and 16 points for each of the four quarter curves, stored as separate x and y
  // numbers.
  EXPECT_EQ(lines[0].points.size(), 2u * (1 + 4 * 16));
  // A verb whose points are missing ends the flattening.
  CanvasPath broken;
  // The cubic needs six coordinates and finds two, so just the point of the move remains.
  broken.geometry.commands = {kVerbMoveTo, kVerbCubicTo};
  broken.geometry.coordinates = {0, 0, 1, 1};
  EXPECT_EQ(canvas_flatten_path(broken).size(), 1u);
  EXPECT_EQ(canvas_flatten_path(broken)[0].points.size(), 2u);
}

TEST(CanvasQueries, PointInStrokeMeasuresHalfTheScaledLineWidth) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 100, 100, host);
  run(c, host, R"([["s","lineWidth",4],["c","rect",0,0,10,10]])");
  EXPECT_EQ(answer(c, "isPointInStroke", "[0,5]"), "true");    // the closing edge
  EXPECT_EQ(answer(c, "isPointInStroke", "[-2,5]"), "true");   // at half the width
  EXPECT_EQ(answer(c, "isPointInStroke", "[-2.1,5]"), "false");
  EXPECT_EQ(answer(c, "isPointInStroke", "[5,5]"), "false");
  EXPECT_EQ(answer(c, "isPointInStroke", "[12,12]"), "false");  // caps and joins play no part
  // Without a Close the closing edge is not part of the stroke.
  run(c, host, R"([["c","beginPath"],["c","moveTo",0,0],["c","lineTo",10,0],["c","lineTo",10,10]])");
  // The missing edge from (10,10) to (0,0) would run through (5,5).
  EXPECT_EQ(answer(c, "isPointInStroke", "[5,5]"), "false");
  EXPECT_EQ(answer(c, "isPointInStroke", "[10,5]"), "true");
  // The width scales with the transform: sqrt(|det|) = 3.
  run(c, host, R"([["c","scale",3,3]])");
  // Width 4 scaled by 3 is 12, which reaches 6 past the edge at x = 10. The path itself was built
  // before the scale and stays where it was.
  EXPECT_EQ(answer(c, "isPointInStroke", "[15.9,5]"), "true");
  EXPECT_EQ(answer(c, "isPointInStroke", "[16.1,5]"), "false");
  EXPECT_TRUE(canvas_point_in_stroke(c.path, 10, 10, 0));
}

}  // namespace
}  // namespace canvas::testing
