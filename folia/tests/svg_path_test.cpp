/*
 * Checks SVG shapes from the text of a single number up to the geometry kept for an element. The
 * first tests feed bare strings to the number readers and hand-built paths to svg_path_measure,
 * whose answers then serve as the reference for measuring many distances in one walk. The later
 * tests lay out a small page in a LaidOutFixture, find its elements by id and turn them into
 * paths, fill and stroke answers or geometry records. Each of those tests has its own fixture, so
 * no document is shared between them.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <variant>
#include <vector>

#include "folia/el_svg/path_measure.h"
#include "folia/el_svg/shape_path.h"
#include "folia/el_svg/svg_geometry.h"
#include "folia/el_svg/svg_number.h"
#include "folia/tests/laid_out_fixture.h"

namespace folia {
namespace {

// Reads until no number is found, then compares the values and the place where reading stopped. In
// "1.5.5" the second point starts a new number, which gives 1.5 and 0.5 and the end 5. In "2em" no
// digit follows the e, so it is no exponent and the end is 1.
TEST(SvgNumbers, Grammar) {
  struct Case {
    std::string_view text;
    std::vector<float> numbers;  // svg_read_number repeated until none
    std::size_t end;             // position after the last number read
  };
  // The NUL case needs its explicit length of 3, since a string_view made from the bare literal
  // would stop at the NUL and be empty. In "3 -1e39 4" the second number is beyond the range of a
  // float, so the 4 is not reached and the end stays at 1.
  const Case cases[] = {
      {"1.5.5", {1.5f, 0.5f}, 5}, {"1-2", {1, -2}, 3},     {" ,.5", {0.5f}, 4},     {"-.5", {-0.5f}, 3},
      {".", {}, 0},               {"-", {}, 0},            {"e5", {}, 0},           {"2em", {2}, 1},
      {"5.", {5}, 2},             {"1e", {1}, 1},          {"1E+3x", {1000}, 4},    {std::string_view("\0 1", 3), {}, 0},
      {"1e999", {}, 0},           {"3 -1e39 4", {3}, 1},   {"1e+", {1}, 1},         {"1e3", {1000}, 3},
  };
  for (const Case& c : cases) {
    std::vector<float> got;
    // end is copied from pos only after a number was found, so whatever a failed read does to pos
    // does not reach the comparison.
    std::size_t pos = 0, end = 0;
    for (SvgNumber n; (n = svg_read_number(c.text, pos)).found;) {
      got.push_back(n.value);
      end = pos;
    }
    EXPECT_EQ(got, c.numbers) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
  EXPECT_EQ(svg_read_number_list("10px 20% 30"), (std::vector<float>{10, 20, 30})) << "units are dropped";
  EXPECT_EQ(svg_read_number_list("1,2 x 3"), (std::vector<float>{1, 2}));
  EXPECT_TRUE(svg_read_number_list("").empty());
  EXPECT_EQ(svg_read_number_list("10, 20 30"), (std::vector<float>{10, 20, 30}));
  EXPECT_EQ(svg_read_number_list("10,,20"), (std::vector<float>{10, 20}));
  EXPECT_EQ(svg_read_number_list("1 1e999 2"), (std::vector<float>{1})) << "an overflowing number ends the list";
}

// Joins the segments into two flat lists, verbs and coordinates. Only their order ties the lists
// together, so each verb must bring its exact count of floats: 2 for a move or line, 4 for a quad,
// 6 for a cubic, none for a close.
SvgPath path_of(std::initializer_list<std::pair<PathVerb, std::vector<float>>> segments) {
  SvgPath p;
  for (const auto& [verb, pts] : segments) {
    p.verbs.push_back(verb);
    p.points.insert(p.points.end(), pts.begin(), pts.end());
  }
  return p;
}

TEST(PathMeasure, LinesMovesAndCloses) {
  const SvgPath empty;
  PathMeasure m = svg_path_measure(empty, 0);
  EXPECT_EQ(m.length, 0);
  EXPECT_TRUE(m.valid);
  EXPECT_EQ(m.x, 0);

  SvgPath line;
  path_move_to(line, 0, 0);
  path_line_to(line, 3, 4);
  m = svg_path_measure(line, 2.5f);
  EXPECT_EQ(m.length, 5);
  EXPECT_EQ(m.x, 1.5f);
  EXPECT_EQ(m.y, 2);
  m = svg_path_measure(line, 10);
  EXPECT_TRUE(m.valid);
  EXPECT_EQ(m.x, 3);
  EXPECT_EQ(m.y, 4);
  // A negative distance asks for the length alone: there is no valid point, but the length is
  // filled in. Later tests use this.
  m = svg_path_measure(line, -1);
  EXPECT_EQ(m.length, 5);
  EXPECT_FALSE(m.valid);

  SvgPath square;
  path_move_to(square, 0, 0);
  path_line_to(square, 10, 0);
  path_line_to(square, 10, 10);
  path_line_to(square, 0, 10);
  path_close(square);
  // The closing edge counts as 10 of the 40. Three sides use up 30, which leaves 5 on the way from
  // (0,10) back to (0,0).
  m = svg_path_measure(square, 35);
  EXPECT_EQ(m.length, 40);
  EXPECT_EQ(m.x, 0);
  EXPECT_EQ(m.y, 5);

  SvgPath two;
  path_move_to(two, 0, 0);
  path_line_to(two, 10, 0);
  path_move_to(two, 20, 0);
  path_line_to(two, 30, 0);
  m = svg_path_measure(two, 10);
  EXPECT_EQ(m.length, 20) << "a move adds no length";
  EXPECT_EQ(m.x, 10) << "the end of the piece before the move answers";
  m = svg_path_measure(two, 15);
  EXPECT_EQ(m.x, 25);
}

// A curve is measured as a sum of straight chords, which cannot be longer than the curve. The
// result must be shorter than a far finer sum, yet by less than a thousandth.
TEST(PathMeasure, CurvesAreChords) {
  const SvgPath quad = path_of({{PathVerb::kMove, {0, 0}}, {PathVerb::kQuad, {50, 100, 100, 0}}});
  double exact = 0;
  double px = 0, py = 0;
  for (int k = 1; k <= 100000; ++k) {
    const double t = k / 100000.0, u = 1 - t;
    const double x = 2 * t * u * 50 + t * t * 100, y = 2 * t * u * 100;
    exact += std::hypot(x - px, y - py);
    px = x, py = y;
  }
  const PathMeasure m = svg_path_measure(quad, -1);
  EXPECT_LT(m.length, exact);
  EXPECT_GT(m.length, exact * 0.999);
  const PathMeasure end = svg_path_measure(quad, 1e6f);
  EXPECT_EQ(end.x, 100);
  EXPECT_EQ(end.y, 0);
}

TEST(PathMeasure, OneWalkGivesTheSinglePointsBitForBit) {
  std::mt19937 rng(69);
  std::uniform_real_distribution<float> coord(-500, 500);
  std::uniform_int_distribution<int> verb(0, 4);
  for (int round = 0; round < 40; ++round) {
    SvgPath p;
    const int n = 1 + round % 17;
    for (int i = 0; i < n; ++i) {
      // The first verb is a move, value 0. The rest are drawn freely, so moves in a row and closes
      // right after a move can occur.
      const PathVerb v = static_cast<PathVerb>(i == 0 ? 0 : verb(rng));
      const int floats = v == PathVerb::kMove || v == PathVerb::kLine ? 2 : v == PathVerb::kQuad ? 4 : v == PathVerb::kCubic ? 6 : 0;
      p.verbs.push_back(v);
      for (int k = 0; k < floats; ++k) p.points.push_back(coord(rng));
    }
    const float length = svg_path_measure(p, -1).length;
    std::vector<float> distances{-1};
    // 513 even steps from the start to the end. Multiplying by 1/512, a power of two, adds no
    // rounding, so the last step is exactly the length. The -1 before them has no valid point, and
    // length * 2 after them lies past the end.
    for (int i = 0; i <= 512; ++i) distances.push_back(length * static_cast<float>(i) * (1.0f / 512));
    distances.push_back(length * 2);
    const std::vector<PathMeasure> many = svg_path_measure_many(p, distances);
    ASSERT_EQ(many.size(), distances.size());
    for (std::size_t i = 0; i < distances.size(); ++i) {
      const PathMeasure one = svg_path_measure(p, distances[i]);
      EXPECT_EQ(one.valid, many[i].valid);
      // Compared as bits, since float equality would take 0 and -0 for the same and two equal NaNs
      // for different.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(one.length), std::bit_cast<std::uint32_t>(many[i].length));
      if (!one.valid) continue;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(one.x), std::bit_cast<std::uint32_t>(many[i].x)) << round << " " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(one.y), std::bit_cast<std::uint32_t>(many[i].y)) << round << " " << i;
    }
  }
}

TEST(ShapePath, TableOfShapes) {
  LaidOutFixture f;
  f.lay_out("<svg><polygon id=pg points='0,0 10,0 10,10'/><polyline id=pl points='0,0 10,0 10,10'/>"
            "<polygon id=odd points='0 0 5'/><rect id=sq x=1 y=2 width=10 height=20 /><rect id=rx width=10 "
            "height=10 rx=4 /><rect id=flat width=0 height=10 /><line id=ln x1=50% y1=1 x2=3 y2=4 />"
            "<circle id=c r=5 /><g id=g></g></svg>");
  // Writes a path as text, its coordinates cut to whole numbers. "none" means the element was
  // refused as no shape, while an empty string is a shape whose path has no segment.
  const auto build = [&](std::string_view id) {
    SvgPath p;
    if (!svg_build_shape_path(f.doc, f.names, f.id(id), 200, 100, p)) return std::string("none");
    std::string out;
    std::size_t at = 0;
    for (PathVerb v : p.verbs) {
      // This lookup and the next use the verb's numeric value as an index, so both depend on the
      // order move, line, quad, cubic, close.
      out += "MLQCZ"[static_cast<int>(v)];
      const int n = std::array<int, 5>{2, 2, 4, 6, 0}[static_cast<int>(v)];
      for (int k = 0; k < n; ++k) out += std::to_string(static_cast<int>(p.points[at++])) + (k == 0 ? "," : " ");
    }
    return out;
  };
  EXPECT_EQ(build("pg"), "M0,0 L10,0 L10,10 Z") << "a polygon is closed";
  EXPECT_EQ(build("pl"), "M0,0 L10,0 L10,10 ") << "a polyline is not";
  EXPECT_EQ(build("odd"), "M0,0 ") << "an odd last number is ignored, three numbers do not close";
  EXPECT_EQ(build("sq"), "M1,2 L11,2 L11,22 L1,22 Z");
  EXPECT_TRUE(build("rx").starts_with("M4,0 L6,0 C")) << build("rx");
  EXPECT_EQ(build("flat"), "") << "a shape tag without a segment";
  EXPECT_EQ(build("ln"), "M100,1 L3,4 ");
  EXPECT_TRUE(build("c").starts_with("M5,0 C")) << build("c");
  EXPECT_EQ(build("g"), "none");

  const ElementId c = f.id("c");
  element_set_attribute(f.doc, f.names, c, "cx", "50%");
  element_set_attribute(f.doc, f.names, c, "cy", "12px");
  element_set_attribute(f.doc, f.names, c, "r", "");
  // The fourth argument is what a percentage is taken of: 50% of 300 is 150. A px value ignores
  // it.
  EXPECT_EQ(element_number_attribute(f.doc, c, "cx", 300, 0), 150);
  EXPECT_EQ(element_number_attribute(f.doc, c, "cy", 300, 0), 12);
  EXPECT_EQ(element_number_attribute(f.doc, c, "r", 300, 7), 7) << "an empty value gives the default";
  EXPECT_EQ(element_number_attribute(f.doc, c, "missing", 300, -1), -1);
}

// The fill and stroke areas hit testing asks of a shape's path: points on
// either side of the outline, both fill rules, curves and open subpaths.
TEST(ShapeGeometry, FillAndStrokeAreas) {
  LaidOutFixture f;
  f.lay_out("<svg><circle id=c cx=12 cy=12 r=10 /><path id=ring d='M0 0H30V30H0Z M10 10H20V20H10Z'/>"
            "<path id=hole d='M0 0H30V30H0Z M10 10V20H20V10Z'/><polyline id=v points='0,0 10,10 20,0'/></svg>");
  const auto geometry = [&](std::string_view id) {
    return svg_shape_geometry_for(f.doc, f.names, f.id(id), 100, 100, 100);
  };
  struct Case {
    std::string_view id;
    float x, y;
    bool nonzero, even_odd, stroke;  // stroke: within 1 of the outline
  };
  // The circle's points differ by their distance from its centre (12,12), the radius being 10.
  // (6,6) is 8.5 away, filled and clear of the outline; (4.5,4.5) is 10.6 away, in the stroke
  // only; (4,4) is 11.3 away, outside both.
  const Case cases[] = {
      {"c", 12, 12, true, true, false},    {"c", 6, 6, true, true, false},       {"c", 18, 18, true, true, false},
      {"c", 4, 4, false, false, false},    {"c", 4.5f, 4.5f, false, false, true}, {"c", 12, 2.5f, true, true, true},
      {"c", 12, 1.5f, false, false, true}, {"c", 12, 0.5f, false, false, false},  {"c", 40, 40, false, false, false},
      // Both subpaths turn the same way: nonzero fills the middle, even-odd leaves a hole.
      {"ring", 15, 15, true, false, false}, {"ring", 5, 5, true, true, false},
      // The inner subpath turns the other way: a hole under both rules.
      {"hole", 15, 15, false, false, false}, {"hole", 10.5f, 15, false, false, true},
      {"hole", 9.5f, 15, true, true, true},
      // An open subpath fills as if closed; its stroke leaves the closing edge out.
      {"v", 10, 5, true, true, false},     {"v", 10, 0.5f, true, true, false},   {"v", 10, -0.5f, false, false, false},
      {"v", 5, 5, true, true, true},
  };
  for (const Case& c : cases) {
    const auto g = geometry(c.id);
    ASSERT_TRUE(g) << c.id;
    EXPECT_EQ(svg_path_fill_contains(g->path, c.x, c.y, false), c.nonzero) << c.id << " " << c.x << "," << c.y;
    EXPECT_EQ(svg_path_fill_contains(g->path, c.x, c.y, true), c.even_odd) << c.id << " " << c.x << "," << c.y;
    EXPECT_EQ(svg_path_stroke_contains(g->path, c.x, c.y, 1), c.stroke) << c.id << " " << c.x << "," << c.y;
  }
}

// The geometry is built once and kept until what it is built from changes.
TEST(ShapeGeometry, KeptUntilItsInputsChange) {
  LaidOutFixture f;
  f.lay_out("<svg><rect id=r width=10 height=10 /><g id=g></g><rect id=twin width=10 height=10 /></svg>");
  const ElementId r = f.id("r");
  const auto first = svg_shape_geometry_for(f.doc, f.names, r, 100, 100, 100);
  ASSERT_TRUE(first);
  // Compares the handles, not what they point to, so a second record with equal values would fail
  // here.
  EXPECT_EQ(first, svg_shape_geometry_for(f.doc, f.names, r, 100, 100, 100)) << "the same record";
  EXPECT_EQ(first->x1, 10);
  const ElementId twin = f.id("twin");
  // Makes the two rects equal in all their attributes, the id included. Two elements now share the
  // id r, so the test goes on with the ElementIds it already has.
  element_set_attribute(f.doc, f.names, twin, "id", "r");
  EXPECT_EQ(first, svg_shape_geometry_for(f.doc, f.names, twin, 100, 100, 100))
      << "an element of the same content takes the same geometry";
  element_set_attribute(f.doc, f.names, r, "width", "20");
  const auto wider = svg_shape_geometry_for(f.doc, f.names, r, 100, 100, 100);
  ASSERT_TRUE(wider);
  EXPECT_EQ(wider->x1, 20) << "an attribute changed";
  EXPECT_EQ(first->x1, 10) << "a record handed out never changes";
  element_set_attribute(f.doc, f.names, r, "width", "50%");
  EXPECT_EQ(svg_shape_geometry_for(f.doc, f.names, r, 100, 100, 100)->x1, 50);
  EXPECT_EQ(svg_shape_geometry_for(f.doc, f.names, r, 200, 100, 100)->x1, 100) << "the viewport changed";
  EXPECT_FALSE(svg_shape_geometry_for(f.doc, f.names, f.id("g"), 100, 100, 100)) << "not a shape";
  // svg_build_shape_path accepts a rect without width and leaves the path empty, as "flat" shows
  // above. Here the same case gives no geometry at all.
  element_set_attribute(f.doc, f.names, r, "width", "0");
  EXPECT_FALSE(svg_shape_geometry_for(f.doc, f.names, r, 100, 100, 100)) << "no segment";
}

TEST(ShapeGeometry, ChangeKeysAreTheDocumentsOwn) {
  // The same content in two documents: each keys its records under a key
  // of its own, so that no widget can choose contents that meet on one.
  std::vector<std::uint64_t> keys;
  for (int i = 0; i < 2; ++i) {
    LaidOutFixture f;
    f.lay_out("<svg><path id=p d='M0 0 L10 10' /></svg>");
    ASSERT_TRUE(svg_shape_geometry_for(f.doc, f.names, f.id("p"), 100, 100, 100));
    const auto* record = document_element(f.doc, f.id("p")).content_state.get_if<SvgShapeRecord>();
    ASSERT_TRUE(record);
    // Copied out, because the document and its record go away with the fixture at the end of each
    // round.
    keys.push_back(record->key);
  }
  EXPECT_NE(keys[0], keys[1]);
}

}  // namespace
}  // namespace folia
