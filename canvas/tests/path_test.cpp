/*
 * Checks how paths are built, by comparing the verb list and the flat coordinate list they
 * produce. Paths come from three sources: path data text given to canvas_parse_path_data, command
 * lists run on a context, and direct calls to canvas_path_method with hand-made arguments. The
 * last way lets the limit tests start from vectors resized to the edge. Points are stored after
 * the current transform, so expected values are in device space except for stored paths, which are
 * transformed when they are added.
 */
#include <cmath>
#include <numbers>

#include "canvas/path_build.h"
#include "canvas/path_data.h"
#include "canvas/tests/fake_host.h"

namespace canvas::testing {
namespace {

using Verbs = std::vector<std::uint8_t>;
using Points = std::vector<float>;
// Short names keep the tables readable. M and L take one coordinate pair, Q two, C three, and Z
// none, which is what the coordinate indexes in these tests rely on.
constexpr std::uint8_t M = kVerbMoveTo, L = kVerbLineTo, Q = kVerbQuadTo, C = kVerbCubicTo, Z = kVerbClose;

// The verbs are compared in every row, so a row with no points still checks the shape of the path.
struct DataCase {
  const char* text;
  Verbs verbs;
  Points points;  // empty: not checked
};

TEST(CanvasPathData, TokensCommandsAndErrors) {
  // An error ends parsing but keeps what came before: "L10" lacks its y and is dropped, while
  // "1.." still yields 1. Extra pairs after M become lines. T and S mirror the last control point
  // about the current point: for T, 2 * 3 - 1 = 5 and 2 * 4 - 2 = 6. After an L there is nothing
  // to mirror, so S uses the current point. Drawing after Z first adds a move to the subpath's
  // start. An arc with a zero radius or no distance to cover becomes a line.
  const DataCase cases[] = {
      {"M10 20L30 40", {M, L}, {10, 20, 30, 40}},
      {"M10,20 30,40", {M, L}, {10, 20, 30, 40}},
      {"10 20 30 40", {M, L}, {10, 20, 30, 40}},
      {"M0 0L10-5", {M, L}, {0, 0, 10, -5}},
      {"M1e-5 0", {M}, {1e-5f, 0}},
      {"M1.5.5", {M}, {1.5f, 0.5f}},
      {"M0 0 L10 10 X 20 20", {M, L}, {0, 0, 10, 10}},
      {"M0 0 L10", {M}, {0, 0}},
      {"M0 0 L10 1..", {M, L}, {0, 0, 10, 1}},
      {"m1 2 3 4", {M, L}, {1, 2, 4, 6}},
      {"M1 2 h3 v4 H0 V0", {M, L, L, L, L}, {1, 2, 4, 2, 4, 6, 0, 6, 0, 0}},
      {"M0 0 L10 0 Z L5 5", {M, L, Z, M, L}, {0, 0, 10, 0, 0, 0, 5, 5}},
      {"L5 5", {M, L}, {0, 0, 5, 5}},
      {"Z M1 1 z z", {M, Z}, {1, 1}},
      {"M0 0 Z 1 1", {M, Z}, {0, 0}},
      {"M0 0 Q1 2 3 4 T5 6", {M, Q, Q}, {0, 0, 1, 2, 3, 4, 5, 6, 5, 6}},
      {"M0 0 T2 2", {M, Q}, {0, 0, 0, 0, 2, 2}},
      {"M0 0 C1 1 2 2 3 3 S5 5 6 6", {M, C, C}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
      {"M0 0 L1 1 S2 2 3 3", {M, L, C}, {0, 0, 1, 1, 1, 1, 2, 2, 3, 3}},
      {"M0 0 c1 1 2 2 3 3", {M, C}, {0, 0, 1, 1, 2, 2, 3, 3}},
      {"M0 0 A 0 5 0 0 1 10 10", {M, L}, {0, 0, 10, 10}},
      {"M3 3 A 5 5 0 0 1 3 3", {M, L}, {3, 3, 3, 3}},
      {"M0 0 A 5 5 0 0 1 10 0", {M, C, C}, {}},
      {"M0 0 A 5 5 0 0 0 10 0", {M, C, C}, {}},
      {"M0 0 A 5 5 0 1 1 0 10", {M, C, C}, {}},
      {"M0 0 A 1 1 0 0 1 100 0", {M, C, C}, {}},  // radii scaled up to reach the end
      {"", {}, {}},
      {"#", {}, {}},
  };
  for (const DataCase& test : cases) {
    CanvasPath p = canvas_parse_path_data(test.text);
    EXPECT_EQ(p.geometry.commands, test.verbs) << test.text;
    if (!test.points.empty()) {
      EXPECT_EQ(p.geometry.coordinates, test.points) << test.text;
    }
  }
}

TEST(CanvasPathData, ArcsBecomeCubicsOnTheCircle) {
  // A half circle of radius 5 about (5, 0), swept clockwise (through y = 5 with the y axis down).
  CanvasPath p = canvas_parse_path_data("M0 0 A 5 5 0 0 0 10 0");
  const auto& q = p.geometry.coordinates;
  // The move takes 2 floats and each of the two quarter-circle cubics 6. So q[6] and q[7] are the
  // end of the first quarter, at the middle of the arc, and q[12] and q[13] are its end point.
  ASSERT_EQ(q.size(), 14u);
  EXPECT_NEAR(q[6], 5, 1e-5);
  EXPECT_NEAR(std::fabs(q[7]), 5, 1e-5);
  EXPECT_NEAR(q[12], 10, 1e-5);
  EXPECT_NEAR(q[13], 0, 1e-5);
  CanvasPath other = canvas_parse_path_data("M0 0 A 5 5 0 0 1 10 0");
  EXPECT_NEAR(other.geometry.coordinates[7], -q[7], 1e-5);  // the other sweep takes the other side
  // Scaled radii: the arc from (0,0) to (100,0) is a half circle of radius 50.
  CanvasPath scaled = canvas_parse_path_data("M0 0 A 1 1 0 0 1 100 0");
  // A radius of 1 cannot span 100 units, so it grows to 50, which puts the middle of the arc 50
  // away from the chord.
  EXPECT_NEAR(std::fabs(scaled.geometry.coordinates[7]), 50, 1e-3);
}

TEST(CanvasPathBuild, EdgeCasesOfTheMethods) {
  struct Case {
    const char* list;
    Verbs verbs;
    Points points;  // empty: not checked
  };
  // An arc uses one cubic per started quarter turn, at most four: a sweep of 7 stops at a full
  // circle. With the reverse flag, 0 to 1 goes the long way, about 5.28 radians, and also needs
  // four. The flag is off for "false", the empty text and an array, but on for "true" and 1. An
  // arc joins an open subpath with a line. arcTo falls back to a line to its first point when the
  // radius is 0, the points are collinear or the start is the corner; under a transform that
  // cannot be inverted it adds nothing.
  const Case cases[] = {
      {R"([["c","arc",50,50,-5,0,6.3]])", {M, C, C, C, C}, {}},
      {R"([["c","ellipse",50,50,-5,5,0,0,6]])", {}, {}},
      {R"([["c","arc",0,0,10,0,7]])", {M, C, C, C, C}, {}},
      {R"([["c","arc",0,0,10,0,1]])", {M, C}, {}},
      {R"([["c","arc",0,0,10,0,0]])", {M}, {10, 0}},
      {R"([["c","arc",0,0,10,0,1,"false"]])", {M, C}, {}},
      {R"([["c","arc",0,0,10,0,1,"true"]])", {M, C, C, C, C}, {}},
      {R"([["c","arc",0,0,10,0,1,""]])", {M, C}, {}},
      {R"([["c","arc",0,0,10,0,1,1]])", {M, C, C, C, C}, {}},
      {R"([["c","arc",0,0,10,0,1,[1]]])", {M, C}, {}},
      {R"([["c","moveTo",1,1],["c","arc",0,0,10,0,1]])", {M, L, C}, {}},
      {R"([["c","arcTo",5,6,7,8,3]])", {M}, {5, 6}},
      {R"([["c","moveTo",0,0],["c","arcTo",5,0,10,0,3]])", {M, L}, {0, 0, 5, 0}},
      {R"([["c","moveTo",0,0],["c","arcTo",5,0,5,5,0]])", {M, L}, {0, 0, 5, 0}},
      {R"([["c","moveTo",0,0],["c","arcTo",0,0,5,5,2]])", {M, L}, {0, 0, 0, 0}},
      {R"([["c","moveTo",0,0],["c","arcTo",10,0,10,10,2]])", {M, L, C}, {}},
      {R"([["c","moveTo",0,0],["c","scale",0,1],["c","arcTo",10,0,10,10,2]])", {M}, {0, 0}},
      {R"([["c","rect",1,2,3,4],["c","lineTo",9,9]])", {M, L, L, L, Z, M, L}, {1, 2, 4, 2, 4, 6, 1, 6, 1, 2, 9, 9}},
      {R"([["c","rect",1,2,-3,-4]])", {M, L, L, L, Z}, {1, 2, -2, 2, -2, -2, 1, -2}},
      {R"([["c","lineTo",3,4]])", {M, L}, {3, 4, 3, 4}},
      {R"([["c","quadraticCurveTo",1,2,3,4]])", {M, Q}, {1, 2, 1, 2, 3, 4}},
      {R"([["c","bezierCurveTo",1,2,3,4,5,6]])", {M, C}, {1, 2, 1, 2, 3, 4, 5, 6}},
      {R"([["c","closePath"],["c","moveTo",1,1],["c","closePath"],["c","closePath"]])", {M, Z}, {1, 1}},
      {R"([["c","moveTo",1,1],["c","lineTo",2,2],["c","closePath"],["c","lineTo",5,5]])", {M, L, Z, M, L}, {1, 1, 2, 2, 1, 1, 5, 5}},
      {R"([["c","moveTo","a",null],["c","lineTo",true,false]])", {M, L}, {0, 0, 1, 0}},
      {R"([["c","roundRect",0,0,10,10,0]])", {M, L, L, L, Z}, {}},
      {R"([["c","roundRect",0,0,10,10,-3]])", {M, L, L, L, Z}, {}},
      {R"([["c","roundRect",0,0,10,10,[2,9]]])", {M, L, C, L, C, L, C, L, C, Z}, {}},
      {R"([["c","roundRect",0,0,10,10,[]]])", {M, L, L, L, Z}, {}},
  };
  FakeHost host;
  for (const Case& test : cases) {
    // Every row starts from an empty path and the identity transform, so the scale in one row
    // cannot reach the next.
    CanvasContext c = new_canvas_context(1, 100, 100, host);
    run(c, host, test.list);
    EXPECT_EQ(c.path.geometry.commands, test.verbs) << test.list;
    if (!test.points.empty()) {
      EXPECT_EQ(c.path.geometry.coordinates, test.points) << test.list;
    }
  }
}

TEST(CanvasPathBuild, ArcToMeetsBothTangentsAtTheRadius) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 100, 100, host);
  run(c, host, R"([["c","translate",100,0],["c","moveTo",0,0],["c","arcTo",10,0,10,10,2]])");
  const auto& q = c.path.geometry.coordinates;
  ASSERT_EQ(q.size(), 10u);
  // The corner is at (10, 0) and is square, so both tangent points lie one radius, 2, away from
  // it: (8, 0) and (10, 2). The translation by 100 makes them (108, 0) and (110, 2).
  EXPECT_FLOAT_EQ(q[2], 108);  // the first tangent point, in device space
  EXPECT_FLOAT_EQ(q[3], 0);
  EXPECT_NEAR(q[8], 110, 1e-4);  // the arc ends on the second tangent
  EXPECT_NEAR(q[9], 2, 1e-4);
  // The current point must follow the end of the arc, in device space, or the next segment would
  // start in the wrong place.
  EXPECT_FLOAT_EQ(c.path.current_x, q[8]);
}

TEST(CanvasPathBuild, RoundRectWithNegativeWidthMovesAndCapsTheRadius) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 100, 100, host);
  // The radius of 20 is cut to half the shorter side, and the width of 10 gives 5.
  run(c, host, R"([["c","roundRect",50,0,-10,20,20],["c","lineTo",0,0]])");
  const auto& q = c.path.geometry.coordinates;
  // x moves to 40, width 10, radius 5.
  EXPECT_EQ(q[0], 45);
  EXPECT_EQ(q[1], 0);
  EXPECT_EQ(q[2], 45);  // LineTo(x + w - r, y)
  // The move and the line fill q[0] to q[3] and the first cubic q[4] to q[9], so its end point is
  // the last pair.
  EXPECT_EQ((Points{q[8], q[9]}), (Points{50, 5}));  // end of the first corner
  // After the close the current point is the corner (40, 0): the new subpath starts there.
  std::size_t n = q.size();
  // Close adds no coordinates, so the last four floats are the added move and the lineTo that
  // caused it.
  EXPECT_EQ((Points{q[n - 4], q[n - 3]}), (Points{40, 0}));
}

TEST(CanvasPathBuild, PointsAreTransformedInDoubleAndStoredAsFloats) {
  FakeHost host;
  CanvasContext c = new_canvas_context(1, 100, 100, host);
  run(c, host, R"([["c","setTransform",0.1,0,0,0.1,0.2,0],["c","moveTo",0.1,0]])");
  // The product and sum are taken in double and rounded to float once at the end; float arithmetic
  // in between could differ in the last bit, and this comparison is exact.
  EXPECT_EQ(c.path.geometry.coordinates[0], static_cast<float>(0.1 * 0.1 + 0.2));
  // A stored path is built untransformed and transformed when used.
  run(c, host, R"([["pn",1],["pc",1,"moveTo",1,1],["pc",1,"lineTo",2,2],["c","beginPath"],["c","addPath",{"p":1}]])");
  // The stored path keeps its own coordinates although a transform is active on the context.
  // addPath then applies it: 1 * 0.1 + 0.2 = 0.3 and 2 * 0.1 + 0.2 = 0.4.
  EXPECT_EQ(c.stored_paths.at(1).geometry.coordinates, (Points{1, 1, 2, 2}));
  EXPECT_EQ(c.path.geometry.coordinates, (Points{0.3f, 0.1f, 0.4f, 0.2f}));
  // The added path leaves its subpath open and moves the current point to its end, so a later
  // lineTo continues from there.
  EXPECT_TRUE(c.path.subpath_open);
  EXPECT_FLOAT_EQ(c.path.current_x, 0.4f);
}

TEST(CanvasPathBuild, FullPathIgnoresEveryFurtherMethod) {
  CanvasPath p;
  CanvasTransform identity;
  // The move opens a subpath. Without one, the lineTo below would add its own move as well, and so
  // two pairs instead of one.
  canvas_path_move_to(p, identity, 0, 0);
  p.geometry.commands.resize(524288, kVerbLineTo);
  // 1,048,576 floats are the limit, two for each of the 524,288 verbs. Resizing reaches it without
  // running that many commands.
  p.geometry.coordinates.resize(1048576, 1.0f);
  std::map<std::int32_t, CanvasPath> stored;
  std::vector<CanvasArg> args(2);
  args[0].kind = args[1].kind = CanvasArgKind::Number;
  canvas_path_method(stored, p, identity, kOpLineTo, args);
  canvas_path_method(stored, p, identity, kOpMoveTo, args);
  EXPECT_EQ(p.coordinate_count(), 1048576u);
  // One pair below the limit, a lineTo is still accepted and fills the path exactly; the rect
  // after it must then be ignored.
  p.geometry.coordinates.resize(1048574);
  canvas_path_method(stored, p, identity, kOpLineTo, args);
  EXPECT_EQ(p.coordinate_count(), 1048576u);  // 1,048,574 is under the guard
  canvas_path_method(stored, p, identity, kOpRect, args);
  EXPECT_EQ(p.coordinate_count(), 1048576u);
}

TEST(CanvasPathBuild, AddPathRefusesPathsThatWouldPassTheLimit) {
  std::map<std::int32_t, CanvasPath> stored;
  CanvasTransform identity;
  // The map creates the path under id 1, and the reference stays valid because map entries do not
  // move.
  CanvasPath& big = stored[1];
  canvas_path_move_to(big, identity, 0, 0);
  big.geometry.commands.resize(262144, kVerbLineTo);
  big.geometry.coordinates.resize(524288, 0.0f);
  CanvasPath p;
  canvas_path_move_to(p, identity, 0, 0);
  p.geometry.coordinates.resize(524288, 0.0f);
  std::vector<CanvasArg> args(1);
  args[0].kind = CanvasArgKind::PathRef;
  args[0].id = 1;
  canvas_path_method(stored, p, identity, kOpAddPath, args);
  // 524,288 + 524,288 is exactly 1,048,576. The check uses the combined size, so neither path has
  // to be full by itself to be refused.
  EXPECT_EQ(p.coordinate_count(), 1048576u);  // exactly at the limit: added
  p.geometry.coordinates.resize(524290);
  canvas_path_method(stored, p, identity, kOpAddPath, args);
  // 524,290 + 524,288 is 1,048,578, two over. The path is refused as a whole and no part of it is
  // copied.
  EXPECT_EQ(p.coordinate_count(), 524290u);  // one pair past it: refused
  // No path is stored under id 2, so adding it changes nothing.
  args[0].id = 2;
  canvas_path_method(stored, p, identity, kOpAddPath, args);
  EXPECT_EQ(p.coordinate_count(), 524290u);
}

}  // namespace
}  // namespace canvas::testing
