// The pure computations of painting: corner radii, snapping, gradient stops
// and geometry, counter texts and clip-path outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "folia/background/background_layers.h"
#include "folia/background/borders.h"
#include "folia/background/gradients.h"
#include "folia/css_effects/clip_path_shape.h"
#include "folia/num_cvt/counter_text.h"
#include "folia/paint/snap.h"
#include "folia/testing/paint_recorder.h"
#include "folia/testing/style_lines.h"
#include "folia/tests/paint_fixture.h"

namespace folia {
namespace {

CssLength pct(float v) { return CssLength::make(unit::kPercent, v); }

TEST(PaintRadii, ResolvedAndScaledWhereCurvesOverlap) {
  struct Case {
    const char* what;
    std::array<CssLength, 8> radii;
    float w, h;
    PaintRadii want;
  };
  const CssLength z = CssLength::px(0);
  const Case cases[] = {
      {"50% stays at half the box", {pct(50), pct(50), pct(50), pct(50), pct(50), pct(50), pct(50), pct(50)}, 100, 40,
       {50, 20, 50, 20, 50, 20, 50, 20}},
      {"one corner may reach the whole side", {CssLength::px(80), CssLength::px(10), z, z, z, z, z, z}, 100, 100,
       {80, 10, 0, 0, 0, 0, 0, 0}},
      {"overlapping corners all scaled by the tightest side",
       {CssLength::px(80), CssLength::px(30), CssLength::px(40), CssLength::px(10), z, z, z, CssLength::px(10)}, 100,
       100, {66.66667f, 25, 33.33333f, 8.333333f, 0, 0, 0, 8.333333f}},
      {"a radius past a whole side", {CssLength::px(150), CssLength::px(10), z, z, z, z, z, z}, 100, 60,
       {100, 6.666667f, 0, 0, 0, 0, 0, 0}},
      {"tiny negatives stay, others become 0", {CssLength::px(-0.00005f), CssLength::px(-1), z, z, z, z, z, z}, 100,
       100, {-0.00005f, 0, 0, 0, 0, 0, 0, 0}},
      {"percentages clamp to 2^25 first", {pct(10), CssLength::px(10), CssLength::px(1e8f), CssLength::px(10), z, z, z, z},
       1e9f, 1e9f, {33554432.0f, 10, 1e8f, 10, 0, 0, 0, 0}},
      {"a zero-wide box gives 0, not NaN", {CssLength::px(10), CssLength::px(10), z, z, z, z, z, z}, 0, 40,
       {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CornerRadii r;
    r.r = c.radii;
    const PaintRadii got = border_radii_for_box(r, c.w, c.h);
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_FALSE(std::isnan(got[i])) << c.what;
      EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.what << " radius " << i;
    }
    PaintRadii again = got;
    clamp_border_radii(again, c.w, c.h);
    EXPECT_EQ(again, got) << c.what << ": clamping twice changes nothing";
  }
}

TEST(PaintSnap, EdgesRoundToDevicePixels) {
  const RenderRect r = snap_box({10.3f, 0.2f, 5.1f, 1.0f}, 2);
  EXPECT_FLOAT_EQ(r.x, 10.5f);
  EXPECT_FLOAT_EQ(r.y, 0);
  EXPECT_FLOAT_EQ(r.width, 5);
  EXPECT_FLOAT_EQ(r.height, 1);
  // Huge and non-finite edges stay in floating point.
  EXPECT_FLOAT_EQ(snap_edge(3e38f, 1), 3e38f);
  EXPECT_TRUE(std::isnan(snap_edge(NAN, 1)));
  // A box thinner than a device pixel that its snapped edges would close
  // keeps one device pixel; an empty box stays empty.
  const RenderRect thin = snap_box({0, 8.5f, 10, 0.25f}, 1);
  EXPECT_FLOAT_EQ(thin.y, 9);
  EXPECT_FLOAT_EQ(thin.height, 1);
  EXPECT_FLOAT_EQ(snap_box({0.1f, 0, 0.2f, 4}, 2).width, 0.5f);
  EXPECT_FLOAT_EQ(snap_box({0, 3.2f, 10, 0}, 1).height, 0);
}

// Thin boxes and borders still paint: a 0.25 px background, and a 0.25 px
// border (0.5 px once computed) drawn one device pixel wide.
TEST(PaintSnap, ThinBoxesAndBordersShow) {
  for (const float ratio : {1.0f, 2.0f}) {
    PaintFixture f;
    f.lay_out("<div style=\"height:0.25px;border-top:0.25px solid black\"></div><div style=\"height:8px\"></div>"
              "<div style=\"height:0.25px;background:black\"></div>");
    f.doc.pixel_ratio = ratio;
    const std::vector<std::string> borders = f.lines_of("borders");
    ASSERT_EQ(borders.size(), 1u);
    EXPECT_NE(borders[0].find(ratio == 1 ? " top 1 " : " top 0.5 "), std::string::npos) << ratio << ": " << borders[0];
    const std::vector<std::string> fills = f.lines_of("fill");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NE(fills[0].find(ratio == 1 ? "box 0 9 200 1" : "box 0 9 200 0.5"), std::string::npos) << ratio << ": " << fills[0];
  }
}

// The gradient line and stops of one background on a 100 x 50 box (200 x
// 100 where said), as the recording container prints them.
TEST(PaintGradients, LinesAndStopsOfBackgrounds) {
  struct Case {
    const char* background;
    const char* size;
    const char* want;  // the tail of the drawing line from " line" or " centre"
  };
  const Case cases[] = {
      {"linear-gradient(to top right,red,blue)", "width:200px;height:100px",
       " line 60 130 140 -30 stops 0 #FF0000FF 1 #0000FFFF"},
      {"linear-gradient(-90deg,red,blue)", "", " line 100 0 0 0 stops 0 #FF0000FF 1 #0000FFFF"},
      {"linear-gradient(red,30%,blue)", "", " line 0 0 0 50 stops 0 #FF0000FF hint 0.3 1 #0000FFFF"},
      {"linear-gradient(red 50%,blue 20%)", "",
       " line 0 0 0 50 stops 0 #FF0000FF 0.5 #FF0000FF 0.5 #0000FFFF 1 #0000FFFF"},
      {"linear-gradient(red,lime,blue)", "", " line 0 0 0 50 stops 0 #FF0000FF 0.5 #00FF00FF 1 #0000FFFF"},
      {"linear-gradient(red,rgba(0,0,0,0),blue)", "",
       " line 0 0 0 50 stops 0 #FF0000FF 0.5 #FF000000 0.5 #0000FF00 1 #0000FFFF"},
      // A repeating list of no length is its last stop's colour (as Chromium draws it).
      {"repeating-linear-gradient(red 10px,blue 10px)", "", " line 0 0 0 50 stops 0 #0000FFFF 1 #0000FFFF"},
      {"radial-gradient(closest-corner at left,red,blue)", "",
       " centre 0 25 radius 0 0 stops 0 #FF0000FF 1 #0000FFFF"},
      {"radial-gradient(circle farthest-side,red,blue)", "", " centre 50 25 radius 50 50 stops 0 #FF0000FF 1 #0000FFFF"},
      {"conic-gradient(red 90deg,blue)", "",
       " centre 50 25 from 0 radius 55.9017 space 8 hue 1 stops 0 #FF0000FF 0.25 #FF0000FF 1 #0000FFFF"},
  };
  for (const Case& c : cases) {
    PaintFixture f;
    f.lay_out(std::string("<div style=\"width:100px;height:50px;") + c.size + ";background:" + c.background +
              "\"></div>");
    const std::vector<std::string> lines = f.paint();
    ASSERT_EQ(lines.size(), 1u) << c.background;
    const std::size_t at = lines[0].find(c.want[1] == 'l' ? " line" : " centre");
    ASSERT_NE(at, std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].substr(at), c.want) << c.background;
  }
}

// Gradient tiles of a pixel or less, repeated both ways, blend into the
// gradient's average colour over the area; repeated along one axis only,
// or not repeated, they stay gradients.
TEST(PaintGradients, TilesOfAPixelOrLess) {
  const struct {
    const char* background;
    const char* want;  // the start of the one line drawn
  } cases[] = {
      {"linear-gradient(red,blue) 0 0/0.2px 0.2px", "fill #800080FF box 0 0 100 50 clip 0 0 100 50"},
      {"linear-gradient(lime,lime) 0 0/1px 1px round", "fill #00FF00FF box 0 0 100 50 clip 0 0 100 50"},
      {"linear-gradient(red,blue) 0 0/1px 1px no-repeat", "linear box 0 0 100 50 clip 0 0 1 1 "},
  };
  for (const auto& c : cases) {
    PaintFixture f;
    f.lay_out(std::string("<div style=\"width:100px;height:50px;background:") + c.background + "\"></div>");
    const std::vector<std::string> lines = f.paint();
    ASSERT_EQ(lines.size(), 1u) << c.background;
    EXPECT_EQ(lines[0].substr(0, std::string_view(c.want).size()), c.want) << c.background << ": " << lines[0];
  }
  // Fine one way and not the other: a tile of 1 x 10 px repeated is drawn as tiles.
  PaintFixture f;
  f.lay_out("<div style=\"width:10px;height:20px;background:linear-gradient(red,blue) 0 0/1px 10px\"></div>");
  EXPECT_EQ(f.lines_of("linear").size(), 20u);
}

// A layer clipped to the padding or content box of a rounded box follows the
// curves inside the border and padding; a square box keeps its clip box.
TEST(PaintBackgrounds, InnerClipsFollowTheInnerCurves) {
  const struct {
    const char* style;
    const char* want;  // the fill's box, radii and clip
  } cases[] = {
      {"border-radius:40px;background-clip:content-box",
       "box 20 20 100 100 radii 20 20 20 20 20 20 20 20 clip 20 20 100 100"},
      {"border-radius:40px;background-clip:padding-box",
       "box 10 10 120 120 radii 30 30 30 30 30 30 30 30 clip 10 10 120 120"},
      {"border-radius:15px;background-clip:content-box", "box 20 20 100 100 clip 20 20 100 100"},
      {"background-clip:content-box", "box 0 0 140 140 clip 20 20 100 100"},
  };
  for (const auto& c : cases) {
    PaintFixture f;
    f.lay_out(std::string("<div style=\"width:100px;height:100px;border:10px dotted blue;padding:10px;background-color:black;") +
              c.style + "\"></div>");
    const std::vector<std::string> fills = f.lines_of("fill");
    ASSERT_EQ(fills.size(), 1u) << c.style;
    EXPECT_EQ(fills[0], std::string("fill #000000FF ") + c.want) << c.style;
  }
}

// A background under a rounded border of opaque solid sides stops at the
// middle of the border, so that the curve's edge pixels show the border alone;
// anywhere the border may show it, the background keeps the whole box.
TEST(PaintBackgrounds, KeptUnderOpaqueRoundedBorders) {
  const std::string whole = "box 0 0 108 58 radii 10 10 10 10 10 10 10 10 clip 0 0 108 58";
  const struct {
    const char* style;
    std::string area;  // the fill's box, radii and clip
  } cases[] = {
      {"border:4px solid blue;border-radius:10px", "box 2 2 104 54 radii 8 8 8 8 8 8 8 8 clip 2 2 104 54"},
      {"border:4px solid blue;border-left-width:8px;border-radius:10px",
       "box 4 2 106 54 radii 6 8 8 8 8 8 6 8 clip 4 2 106 54"},
      {"border:4px solid blue", "box 0 0 108 58 clip 0 0 108 58"},
      {"border:4px solid rgba(0,0,255,0.5);border-radius:10px", whole},
      {"border:4px dashed blue;border-radius:10px", whole},
      {"border:4px solid blue;border-top-style:double;border-radius:10px", whole},
      {"border:4px solid blue;border-right-style:none;border-radius:10px",
       "box 0 0 104 58 radii 10 10 10 10 10 10 10 10 clip 0 0 104 58"},
      {"border:0.5px solid blue;border-radius:10px", "box 0 0 101 51 radii 10 10 10 10 10 10 10 10 clip 0 0 101 51"},
      // Clipped to the padding box, it follows the curve inside the border.
      {"border:4px solid blue;border-radius:10px;background-clip:padding-box",
       "box 4 4 100 50 radii 6 6 6 6 6 6 6 6 clip 4 4 100 50"},
  };
  for (const auto& c : cases) {
    PaintFixture f;
    f.lay_out(std::string("<div style=\"width:100px;height:50px;background:green;") + c.style + "\"></div>");
    const std::vector<std::string> lines = f.paint();
    ASSERT_FALSE(lines.empty()) << c.style;
    EXPECT_EQ(lines[0], "fill #008000FF " + c.area) << c.style;
  }
}

TEST(PaintGradients, RepeatingStopsMeetAtExactSeams) {
  PaintFixture f;
  f.lay_out("<div style=\"width:100px;height:100px;background:repeating-linear-gradient(red 0,blue 10px)\"></div>");
  const std::vector<std::string> lines = f.paint();
  ASSERT_EQ(lines.size(), 1u);
  std::string want = " stops 0 #FF0000FF";
  for (int i = 1; i <= 10; ++i) {
    const std::string p = testing::number_text(static_cast<float>(i) / 10);
    want += " " + p + " #0000FFFF";
    if (i < 10) want += " " + p + " #FF0000FF";
  }
  EXPECT_EQ(lines[0].substr(lines[0].find(" stops")), want);
}

std::vector<ResolvedStop> resolved(StringId type, std::vector<ColorStop> stops, float line) {
  std::vector<ResolvedStop> out;
  EXPECT_TRUE(resolve_color_stops(out, type, stops, line));
  return out;
}

TEST(PaintGradients, PixelPositionsOfConicStopsAndBoundedRepetition) {
  ColorStop red, blue;
  red.color = WebColor::rgba(255, 0, 0);
  blue.color = WebColor::rgba(0, 0, 255);
  blue.position = CssLength::px(10);
  // A conic line has length 0: pixels stay as they are.
  const std::vector<ResolvedStop> conic = resolved(names::kConicGradient, {red, blue}, 0);
  ASSERT_EQ(conic.size(), 2u);
  EXPECT_FLOAT_EQ(conic[1].position, 10);
  // A period of 2^-30 of the line would take 2^30 stops: the average colour.
  red.position = CssLength::px(0);
  blue.position = CssLength::px(std::ldexp(1.0f, -30));
  const std::vector<ResolvedStop> tiny = resolved(names::kRepeatingLinearGradient, {red, blue}, 1);
  ASSERT_EQ(tiny.size(), 2u);
  EXPECT_EQ(tiny[0].color, WebColor::rgba(128, 0, 128));
  EXPECT_FLOAT_EQ(tiny[1].position, 1);
  // Positions far past the line are moved back into it.
  red.position = CssLength::px(1000);
  blue.position = CssLength::px(1000.5f);
  const std::vector<ResolvedStop> far = resolved(names::kRepeatingLinearGradient, {red, blue}, 1);
  ASSERT_LE(far.size(), kMaxGradientStops);
  EXPECT_LE(far.front().position, 0);
  EXPECT_GE(far.back().position, 1);
  // No colour stop: no gradient.
  ColorStop hint;
  hint.is_hint = 1;
  std::vector<ResolvedStop> none;
  EXPECT_FALSE(resolve_color_stops(none, names::kLinearGradient, {hint}, 10));
}

TEST(PaintCounters, TextsOfTheCounterStyles) {
  EXPECT_EQ(format_counter_roman(3, kRomanUpper), "III");
  EXPECT_EQ(format_counter_roman(4000, kRomanLower), "4000");
  EXPECT_EQ(format_counter_roman(1994, kRomanLower), "mcmxciv");
  EXPECT_EQ(format_counter_alphabetic(0, kLatinLower), "0");
  EXPECT_EQ(format_counter_alphabetic(-3, kGreekLower), "-3");
  EXPECT_EQ(format_counter_alphabetic(28, kLatinLower), "ab");
  EXPECT_EQ(format_counter_alphabetic(28, kGreekLower), "αδ");
  EXPECT_EQ(format_counter_alphabetic(703, kLatinLower), "aaa");
  EXPECT_EQ(format_counter_alphabetic(52, kLatinUpper), "AZ");
  EXPECT_EQ(format_counter_alphabetic(2147483647, kLatinLower), "fxshrxw");

  // By style name: additive numbers within their ranges, the decimal text outside them and for
  // styles without numbers of their own.
  const struct {
    std::string_view style;
    std::int32_t n;
    std::string_view text;
  } cases[] = {
      {"georgian", 8, "\u10F1"},
      {"georgian", 19999, "\u10F5\u10F0\u10E8\u10DF\u10D7"},
      {"georgian", 20000, "20000"},
      {"armenian", 11, "\u053A\u0531"},
      {"upper-armenian", 9999, "\u0554\u054B\u0542\u0539"},
      {"lower-armenian", 3, "\u0563"},
      {"armenian", 0, "0"},
      {"decimal-leading-zero", 0, "00"},
      {"decimal-leading-zero", -7, "-07"},
      {"decimal-leading-zero", 123, "123"},
      {"lower-latin", 2, "b"},
      {"upper-roman", 9, "IX"},
      {"none", 5, ""},
      {"disc", 5, "\u2022"},
      {"square", 5, "\u25AA"},
      {"hebrew", -12, "-12"},
      {"no-such-style", 12, "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_counter(c.style, c.n), c.text) << c.style << " " << c.n;
}

std::string outline(ClipPathKind kind, std::vector<CssLength> values, RenderRect box) {
  ComputedStyle s;
  s.clip_path_kind = kind;
  s.clip_path = std::move(values);
  return testing::paint_path_text(clip_path_shape(s, box).path);
}

TEST(PaintClipPath, OutlinesOfTheBasicShapes) {
  const RenderRect box{0, 0, 100, 100};
  const auto px = [](float v) { return CssLength::px(v); };
  EXPECT_EQ(outline(ClipPathKind::kInset, {px(10), px(20), px(30), px(40)}, box),
            "path M 40 10 L 80 10 L 80 70 L 40 70 Z");
  EXPECT_EQ(outline(ClipPathKind::kInset, {pct(60), px(0), pct(60), px(0)}, box),
            "path M 0 50 L 100 50 L 100 50 L 0 50 Z");
  EXPECT_EQ(outline(ClipPathKind::kInset, {px(0), px(0), px(0), px(0), pct(50)}, {0, 0, 100, 50}),
            "path M 50 0 L 50 0 C 77.6142 0 100 11.1929 100 25 L 100 25 C 100 38.8071 77.6142 50 50 50 L 50 50 "
            "C 22.3858 50 0 38.8071 0 25 L 0 25 C 0 11.1929 22.3858 0 50 0 Z");
  EXPECT_EQ(outline(ClipPathKind::kPolygon, {px(0), px(0), px(10), px(0), px(0), px(10)}, box),
            "path M 0 0 L 10 0 L 0 10 Z");
  EXPECT_EQ(outline(ClipPathKind::kNone, {}, box), "path");
  ComputedStyle s;
  s.clip_path_kind = ClipPathKind::kCircle;
  s.clip_path = {pct(50), pct(50), pct(50)};
  const SvgShape circle = clip_path_shape(s, {0, 0, 300, 400});
  EXPECT_NEAR(circle.path.points[0] - 150, 176.7767f, 1e-3);
  EXPECT_EQ(circle.path.verbs.size(), 6u);
  EXPECT_EQ(circle.stroke_width, 1);
  EXPECT_EQ(circle.miter_limit, 4);
  EXPECT_FALSE(circle.has_fill || circle.has_stroke);
}

// Layer geometry on a 200 x 200 box with 10 px padding (origin: the
// padding box at (0, 0)); "a.png" is 100 x 50, other images never load.
TEST(PaintBackgrounds, LayerGeometry) {
  struct SizedImages : testing::PaintRecordingContainer {
    std::array<float, 2> image_size(std::string_view name, std::string_view) const override {
      return name == "a.png" ? std::array<float, 2>{100, 50} : std::array<float, 2>{0, 0};
    }
  };
  struct Case {
    const char* background;
    std::int32_t layer;
    RenderRect clip, tile;
  };
  const RenderRect border{0, 0, 200, 200}, content{10, 10, 180, 180};
  const Case cases[] = {
      {"background:#ff0000", 1, border, {}},
      {"background:url(a.png),url(a.png) #f00;background-clip:border-box,content-box", 2, content, {}},
      {"background:url(b.png)", 0, border, {0, 0, 200, 200}},
      {"background:url(a.png);background-size:cover", 0, border, {0, 0, 400, 200}},
      {"background:url(a.png);background-size:contain", 0, border, {0, 0, 200, 100}},
      {"background:url(a.png);background-size:50px auto", 0, border, {0, 0, 50, 25}},
      {"background:url(a.png);background-size:auto;background-position:100% 100%", 0, border, {100, 150, 100, 50}},
      {"background:linear-gradient(red,blue)", 0, border, {0, 0, 200, 200}},
      {"background:linear-gradient(red,blue);background-size:cover", 0, border, {0, 0, 200, 200}},
      // round: a whole number of tiles, the other axis kept in proportion when its size is auto.
      {"background:url(a.png) round;background-size:90px 45px", 0, border, {0, 0, 100, 50}},
      {"background:url(a.png);background-size:120px auto;background-repeat:round no-repeat", 0, border,
       {0, 0, 100, 50}},
      {"background:url(a.png);background-size:120px 60px;background-repeat:round no-repeat", 0, border,
       {0, 0, 100, 60}},
      // space ignores the position on an axis where two tiles fit, and keeps it where one does.
      {"background:url(a.png) 30px 40px space", 0, border, {0, 0, 100, 50}},
      {"background:url(a.png) 30px 40px / 150px 150px space", 0, border, {30, 40, 150, 150}},
  };
  for (const Case& c : cases) {
    PaintFixture f;
    f.lay_out(std::string("<div id=a style=\"width:180px;height:180px;padding:10px;") + c.background + "\"></div>");
    SizedImages images;
    const ElementId a = f.id("a");
    const ComputedStyle& bg = f.doc.elements[a].computed.read();
    LayerPaintRecord r;
    ASSERT_TRUE(compute_layer_geometry(bg, f.doc, images, c.layer, content, a, f.item("a"), r)) << c.background;
    const auto same = [](const RenderRect& p, const RenderRect& q) {
      return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
    };
    EXPECT_TRUE(same(r.border_box, border)) << c.background;
    EXPECT_TRUE(same(r.clip_box, c.clip)) << c.background << ": clip " << r.clip_box.x << " " << r.clip_box.width;
    EXPECT_TRUE(same(r.image_box, c.tile)) << c.background << ": tile " << r.image_box.x << " " << r.image_box.y
                                           << " " << r.image_box.width << " " << r.image_box.height;
    EXPECT_FALSE(r.whole_viewport);
    EXPECT_FALSE(compute_layer_geometry(bg, f.doc, images, -1, content, a, f.item("a"), r));
    EXPECT_FALSE(compute_layer_geometry(bg, f.doc, images, static_cast<std::int32_t>(background_layer_count(bg)),
                                        content, a, f.item("a"), r));
  }
  // space spreads the tiles that fit over the area; the others repeat plainly.
  const auto tile_starts = [&](const char* background) {
    PaintFixture f;
    f.lay_out(std::string("<div id=a style=\"width:180px;height:180px;padding:10px;") + background + "\"></div>");
    const ElementId a = f.id("a");
    SizedImages images;
    LayerPaintRecord r;
    std::string out;
    if (!compute_layer_geometry(f.doc.elements[a].computed.read(), f.doc, images, 0, content, a, f.item("a"), r)) {
      return out;
    }
    for (const RenderRect& t : layer_tiles(r, true)) out += std::to_string(int(t.x)) + "," + std::to_string(int(t.y)) + " ";
    return out;
  };
  EXPECT_EQ(tile_starts("background:url(a.png) space repeat;background-size:90px 100px"), "0,0 110,0 0,100 110,100 ");
  EXPECT_EQ(tile_starts("background:url(a.png) 5px 0 no-repeat space;background-size:50px 80px"), "5,0 5,120 ");
  {
    // Past the tile cap an image is drawn once; one of a flat colour is
    // stretched over the whole tiling instead.
    PaintFixture f;
    f.lay_out("<div id=a style=\"width:200px;height:100px;background:url(a.png) 0.5px 0;background-size:1px 1px\"></div>");
    SizedImages images;
    LayerPaintRecord r;
    ASSERT_TRUE(compute_layer_geometry(f.doc.elements[f.id("a")].computed.read(), f.doc, images, 0, RenderRect{0, 0, 200, 100},
                                       f.id("a"), f.item("a"), r));
    EXPECT_EQ(layer_tiles(r, true).size(), 1u);
    const std::vector<RenderRect> flat = layer_tiles(r, true, true);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_FLOAT_EQ(flat[0].x, -0.5f);
    EXPECT_FLOAT_EQ(flat[0].y, 0);
    EXPECT_FLOAT_EQ(flat[0].width, 201);
    EXPECT_FLOAT_EQ(flat[0].height, 100);
  }
  // A transparent colour with a red byte still makes a colour layer.
  PaintFixture f;
  f.lay_out("<div id=a style=\"background:rgba(255,0,0,0)\"></div><div id=b style=\"background:rgba(0,0,0,0)\"></div>");
  EXPECT_EQ(background_layer_count(f.doc.elements[f.id("a")].computed.read()),
            background_layer_count(f.doc.elements[f.id("b")].computed.read()) + 1);
}

// Lists that cost work on every paint are capped in the cascade: one item
// more than the cap drops the declaration.
TEST(PaintCascadeCaps, LongListsAreRefused) {
  const auto repeat = [](const std::string& item, std::size_t n, const char* sep) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? sep : "") + item;
    return out;
  };
  struct Case {
    const char* what;
    std::string (*css)(std::size_t, decltype(repeat)&);
    std::size_t cap;
    std::size_t (*count)(const ComputedStyle&);
  };
  const Case cases[] = {
      {"box-shadow", [](std::size_t n, decltype(repeat)& r) { return "box-shadow:" + r("0 0 1px #000", n, ","); }, 32,
       [](const ComputedStyle& s) { return s.box_shadow.size(); }},
      {"transform", [](std::size_t n, decltype(repeat)& r) { return "transform:" + r("translateX(1px)", n, " "); }, 32,
       [](const ComputedStyle& s) { return s.transform.size(); }},
      {"polygon", [](std::size_t n, decltype(repeat)& r) { return "clip-path:polygon(" + r("1px 2px", n, ",") + ")"; },
       1024, [](const ComputedStyle& s) { return s.clip_path.size() / 2; }},
      {"filter", [](std::size_t n, decltype(repeat)& r) { return "filter:" + r("blur(1px)", n, " "); }, 32,
       [](const ComputedStyle& s) { return s.filter.size(); }},
  };
  for (const Case& c : cases) {
    for (std::size_t n : {c.cap, c.cap + 1}) {
      PaintFixture f;
      f.lay_out("<div id=a style=\"" + c.css(n, repeat) + "\"></div>");
      EXPECT_EQ(c.count(f.doc.elements[f.id("a")].computed.read()), n == c.cap ? n : 0u) << c.what << " x" << n;
    }
  }
}

}  // namespace
}  // namespace folia
