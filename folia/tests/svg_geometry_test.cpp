// Path data, arcs and rounded rectangles; the transform attribute.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "folia/el_svg/svg_path.h"
#include "folia/el_svg/svg_transform.h"
#include "folia/el_svg/svg_walk_state.h"

namespace folia {
namespace {

// Verbs as letters, each followed by its points rounded to 2 decimals.
std::string path_text(const SvgPath& p) {
  std::string out;
  std::size_t at = 0;
  for (PathVerb v : p.verbs) {
    if (!out.empty()) out += ' ';
    out += "MLQCZ"[static_cast<int>(v)];
    // Both tables are indexed by the verb's numeric value, so they hold only while the verbs are
    // numbered in the order M, L, Q, C, Z. The counts are single coordinates, not points: a cubic
    // takes 6, a close takes none, and `at` runs on from verb to verb.
    const int n = std::array<int, 5>{2, 2, 4, 6, 0}[static_cast<int>(v)];
    for (int k = 0; k < n; ++k) {
      char buf[32];
      // %g drops trailing zeros, so a whole 5 prints as "5". A tiny negative value rounds to minus
      // zero and prints as "-0", which would not match an expected "0".
      std::snprintf(buf, sizeof buf, " %g", std::round(p.points[at++] * 100) / 100);
      out += buf;
    }
  }
  return out;
}

std::string parsed(std::string_view d) {
  SvgPath p;
  // No outcome of the parse is looked at here, so bad data shows up only as the part of the path
  // that was kept before the error.
  path_parse_data(p, d);
  return path_text(p);
}

TEST(SvgPathData, TableOfTexts) {
  struct Case {
    std::string_view d, want;
  };
  // A bare pair after m is a relative line: 10+30 and 20+40 give 40 60. S reflects the last cubic
  // control: (2, 2) about (3, 0) gives (4, -2), while after a line it takes the current point (2,
  // 0). T does the same for quadratics. A curve short of numbers is dropped whole, and a number
  // too large for a float ends the path.
  const Case cases[] = {
      {"", ""},
      {"10 20", ""},
      {"L 1 2", ""},
      {"M 10 20 30 40", "M 10 20 L 30 40"},
      {"m 10 20 30 40", "M 10 20 L 40 60"},
      {"M0 0 L5 5 C 1 2 3", "M 0 0 L 5 5"},
      {"M0 0 h 5 v 3 H 1 V 0", "M 0 0 L 5 0 L 5 3 L 1 3 L 1 0"},
      {"M0 0 L 2 0 S 4 4 6 0", "M 0 0 L 2 0 C 2 0 4 4 6 0"},
      {"M0 0 C 1 1 2 2 3 0 S 5 -2 6 0", "M 0 0 C 1 1 2 2 3 0 C 4 -2 5 -2 6 0"},
      {"M0 0 Q 1 2 2 0 T 4 0", "M 0 0 Q 1 2 2 0 Q 3 -2 4 0"},
      {"M0 0 L1 1 T 4 0", "M 0 0 L 1 1 Q 1 1 4 0"},
      {"M0 0 A 0 5 0 0 1 10 0", "M 0 0 L 10 0"},
      {"M3 4 A 5 5 0 0 1 3 4", "M 3 4 L 3 4"},
      {"M0 0 L1 1 Z 2 2", "M 0 0 L 1 1 Z"},
      {"M0 0 L1 1 X 2 2", "M 0 0 L 1 1"},
      {"M0 0 L1e999 0 L5 5", "M 0 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.d), c.want) << c.d;
}

TEST(SvgPathData, ArcsBecomeQuarterCubics) {
  const auto cubics = [](std::string_view d) {
    SvgPath p;
    path_parse_data(p, d);
    int n = 0;
    for (PathVerb v : p.verbs) n += v == PathVerb::kCubic;
    return std::pair{n, p};
  };
  // A half circle of radius 5 from (0, 0) to (10, 0): two quarter arcs
  // through the bottom (sweep 0 runs through negative y in these axes).
  const auto [half, hp] = cubics("M0 0 A 5 5 0 0 1 10 0");
  EXPECT_EQ(half, 2);
  EXPECT_EQ(hp.points.back(), 0);
  EXPECT_EQ(hp.points[hp.points.size() - 2], 10) << "the last end is exactly the arc's end";
  // Indices 0 and 1 are the move and 2 to 7 the first cubic, so 6 and 7 are its end, the point
  // halfway along the arc.
  EXPECT_NEAR(hp.points[7], -5, 1e-4) << "the middle point lies on the circle";
  EXPECT_EQ(cubics("M0 0 A 5 5 0 1 1 0.01 0").first, 4) << "almost a full turn";
  // A flag is a single digit, so 1110 reads as flag 1, flag 1 and then x = 10.
  EXPECT_EQ(parsed("M0 0 a 5 5 0 1110 0").substr(0, 9), "M 0 0 C 0") << "flags written without separators";
  EXPECT_EQ(cubics("M0 0 a 5 5 0 1110 0").first, 2);
  // Radii too small for the chord are scaled up to reach it.
  const auto [scaled, sp] = cubics("M0 0 A 1 1 0 0 0 10 0");
  EXPECT_EQ(scaled, 2);
  // Index 5 is the y of the first cubic's second control. The tangent is level at the arc's far
  // point, so the control shares that point's y, which is the radius after scaling from 1 to 5.
  EXPECT_NEAR(sp.points[5], 5, 1e-3);
}

TEST(SvgPathData, RoundedRectangles) {
  SvgPath flat;
  path_add_rounded_rect(flat, 0, 0, 10, 10, 0, 5);
  EXPECT_EQ(path_text(flat), "M 0 0 L 10 0 L 10 10 L 0 10 Z") << "a radius of 0 rounds no corner";
  SvgPath capped;
  path_add_rounded_rect(capped, 0, 0, 10, 4, 8, 8);
  // Each radius is capped by its own side: rx to 10 / 2 = 5 and ry to 4 / 2 = 2. The top edge then
  // has no length, but its line is still written.
  EXPECT_EQ(path_text(capped).substr(0, 16), "M 5 0 L 5 0 C 7.") << "radii capped at half the sides";
}

TEST(SvgTransform, TableOfTexts) {
  struct Case {
    std::string_view text;
    SvgMatrix want;
  };
  const SvgMatrix id{1, 0, 0, 1, 0, 0};
  // The leftmost function is applied last, so scale(2) before translate(10,20) doubles the offset
  // to 20 40. A bad function ends the list but keeps those before it, and a wrong argument count
  // or a unit makes a function bad. The text with a NUL needs its length of 23 given, or the view
  // would end at the NUL by itself.
  const Case cases[] = {
      {"translate(10 20) scale(2)", {2, 0, 0, 2, 10, 20}},
      {"scale(2) translate(10,20)", {2, 0, 0, 2, 20, 40}},
      {"translate(7)", {1, 0, 0, 1, 7, 0}},
      {"SCALE(3)", {3, 0, 0, 3, 0, 0}},
      {"matrix(1 2 3 4 5 6)", {1, 2, 3, 4, 5, 6}},
      {"matrix(1 2 3 4 5)", id},
      {"translate(10 20", id},
      {"translate(10 20) foo", {1, 0, 0, 1, 10, 20}},
      {"5 translate(10 20)", id},
      {"translate(10px 20%)", id},
      {"scale(2) translate(1in)", {2, 0, 0, 2, 0, 0}},
      {"rotate(90 10)", id},
      {"translate(1 2 3)", id},
      {std::string_view("translate(1 2)\0scale(9)", 23), {1, 0, 0, 1, 1, 2}},
      {"translateX(5)", id},
      {"", id},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_parse_transform_attribute(c.text), c.want) << c.text;
  EXPECT_EQ(svg_parse_transform_attribute(std::nullopt), id);
  const SvgMatrix r = svg_parse_transform_attribute("rotate(90 10 10)");
  // A point maps to x' = r[0]x + r[2]y + r[4] and y' = r[1]x + r[3]y + r[5]. The rotation centre
  // (10, 10) must map to itself.
  EXPECT_NEAR(r[0] * 10 + r[2] * 10 + r[4], 10, 1e-4) << "the centre stays in place";
  EXPECT_NEAR(r[1] * 10 + r[3] * 10 + r[5], 10, 1e-4);
  const SvgMatrix k = svg_parse_transform_attribute("skewX(45)");
  EXPECT_NEAR(k[2], 1, 1e-4);
}

}  // namespace
}  // namespace folia
