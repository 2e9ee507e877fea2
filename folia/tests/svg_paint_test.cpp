// SVG content painted through the recording container: paint properties,
// gradients, shapes, text, element entry and exit, use elements, group
// pictures and svg roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "folia/el_svg/svg_group_cache.h"
#include "folia/el_svg/svg_text.h"
#include "folia/el_svg/svg_visit.h"
#include "folia/el_svg/svg_walk.h"
#include "folia/hit/hit_test.h"
#include "folia/tests/paint_fixture.h"

namespace folia {
namespace {

using Lines = std::vector<std::string>;

std::string svg(std::string_view inner, std::string_view attrs = "width=\"100\" height=\"100\"") {
  return "<svg " + std::string(attrs) + " style=\"display:block\">" + std::string(inner) + "</svg>";
}

// The recorded lines of a page that start with `head`.
Lines lines(std::string_view body, std::string_view head, std::string_view css = {}) {
  // A new fixture for each call means that no picture, budget or hit index carries over from one
  // case to the next.
  PaintFixture f;
  f.lay_out(body, 200, 200, css);
  return f.lines_of(head);
}

// The paint part of a shape line: everything before " path".
std::string paint_of(const std::string& line) { return line.substr(0, line.find(" path")); }

TEST(SvgPaint, FillAndStrokeResolution) {
  struct Case {
    std::string_view what, inner, css, want;  // want: paint part of the only shape line, "" for none
  };
  // The fill is looked for in the declared style, then the attribute, then the ancestors, and is
  // black if none gives one; that is why the line cases without a fill of their own still show
  // #000000FF. An opacity of 0.5 becomes 127.5 of 255, rounded up to 80 in hex. The unit of a
  // stroke width is not applied, so 2em is 2 and not 32. A dash list of odd length is doubled so
  // that dashes and gaps alternate evenly.
  const Case cases[] = {
      {"the declared value wins over the attribute", "<rect class=b width=5 height=5 fill=red />",
       ".b{fill:blue}", "shape fill #0000FFFF"},
      {"the attribute", "<rect width=5 height=5 fill=red />", "", "shape fill #FF0000FF"},
      {"the parent", "<g fill=lime><rect width=5 height=5 /></g>", "", "shape fill #00FF00FF"},
      {"opaque black by default", "<rect width=5 height=5 />", "", "shape fill #000000FF"},
      {"none under a coloured ancestor", "<g fill=red><rect width=5 height=5 fill=none /></g>", "", ""},
      {"currentColor per shape", "<g fill=CurrentColor style='color:red'><rect width=5 height=5 style='color:green'/></g>",
       "", "shape fill #008000FF"},
      {"a url followed by a colour", "<rect width=5 height=5 fill='url(#nothing) #00f' />", "",
       "shape fill #0000FFFF"},
      {"var() from an ancestor", "<g style='--c:red'><rect width=5 height=5 fill='var(--c)' /></g>", "",
       "shape fill #FF0000FF"},
      {"an unresolved var() ends the search", "<g fill=red><rect width=5 height=5 fill='var(--nowhere)' /></g>", "",
       "shape fill #000000FF"},
      {"fill-opacity 0.5", "<rect width=5 height=5 fill=red fill-opacity=0.5 />", "", "shape fill #FF000080"},
      {"fill-opacity 50%", "<rect width=5 height=5 fill=red fill-opacity=50% />", "", "shape fill #FF000080"},
      {"stroke width in px", "<rect width=5 height=5 fill=none stroke=red stroke-width=2px />", "",
       "shape stroke #FF0000FF width 2"},
      {"stroke width in em", "<rect width=5 height=5 fill=none stroke=red stroke-width=2em />", "",
       "shape stroke #FF0000FF width 2"},
      {"stroke width 0 and no fill", "<rect width=5 height=5 fill=none stroke=red stroke-width=0 />", "", ""},
      {"one dash repeats", "<line x2=5 stroke=red stroke-dasharray=5 />", "",
       "shape fill #000000FF stroke #FF0000FF width 1 dash 5 5 offset 0"},
      {"odd dash lists repeat once", "<line x2=5 stroke=red stroke-dasharray='5,10 15' fill=none />", "",
       "shape stroke #FF0000FF width 1 dash 5 10 15 5 10 15 offset 0"},
      {"caps, joins and rules", "<path d='M0 0 L5 5' fill-rule=evenodd stroke=red stroke-linecap=round "
       "stroke-linejoin=bevel stroke-miterlimit=2 />", "",
       "shape fill #000000FF evenodd stroke #FF0000FF width 1 cap round join bevel miter 2"},
  };
  for (const Case& c : cases) {
    const Lines got = lines(svg(c.inner), "shape", c.css);
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty()) << c.what;
    } else {
      // A fatal check, because the next line reads got[0], which does not exist when nothing was
      // painted. It also ends the test, so later cases do not run.
      ASSERT_EQ(got.size(), 1u) << c.what;
      EXPECT_EQ(paint_of(got[0]), c.want) << c.what;
    }
  }
}

TEST(SvgPaint, NonScalingStrokeIsStrokedOutsideTheViewBoxAndGroupScales) {
  const std::string attrs = "width=\"100\" height=\"50\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"none\"";
  // The viewBox scales by 100 / 10 = 10 across and 50 / 10 = 5 down, and the group doubles both to
  // 20 and 10. The undoing layer is the inverse, 1 / 20 = 0.05 and 1 / 10 = 0.1. The stroked path
  // is multiplied by the same factors beforehand, so (4, 2) is written as (80, 20) and lands where
  // the fill does, while the width of 2 stays as it is.
  const std::string undo = "layer opacity 1 bounds -100000 -100000 200000 200000 transform 0.05 0 0 0.1 0 0";
  struct Case {
    std::string_view what;
    std::string shape, css;
    Lines want;  // the lines after the group's layer
  };
  const Case cases[] = {
      {"the fill in user space, then the stroke, its width and dashes outside the scales",
       "<polyline points='1,1 4,1 4,2' fill=lime stroke=red stroke-width=2 stroke-dasharray=3 "
       "vector-effect=non-scaling-stroke />",
       "",
       {"shape fill #00FF00FF path M 1 1 L 4 1 L 4 2", undo,
        "shape stroke #FF0000FF width 2 dash 3 3 offset 0 path M 20 10 L 80 10 L 80 20", "layer_end"}},
      {"without a fill", "<polyline points='1,1 4,1' fill=none stroke=red vector-effect=NON-SCALING-STROKE />", "",
       {undo, "shape stroke #FF0000FF width 1 path M 20 10 L 80 10", "layer_end"}},
      {"not inherited", "<g vector-effect=non-scaling-stroke><polyline points='1,1 4,1' fill=none stroke=red /></g>",
       "", {"shape stroke #FF0000FF width 1 path M 1 1 L 4 1", "layer_end"}},
      {"without it the stroke scales", "<polyline points='1,1 4,1' fill=none stroke=red vector-effect=none />", "",
       {"shape stroke #FF0000FF width 1 path M 1 1 L 4 1", "layer_end"}},
  };
  for (const Case& c : cases) {
    PaintFixture f;
    f.lay_out(svg("<g transform='scale(2)'>" + c.shape + "</g>", attrs), 200, 200, c.css);
    // An empty head matches all recorded lines, which is needed here because the order of fill,
    // layer, stroke and layer_end is what is compared.
    const Lines got = f.lines_of("");
    const auto group = std::find(got.begin(), got.end(),
                                 "layer opacity 1 bounds -100000 -100000 200000 200000 transform 2 0 0 2 0 0");
    ASSERT_NE(group, got.end()) << c.what;
    // The min keeps the slice within the recorded lines. If fewer lines follow than expected, the
    // comparison fails instead of reading past the end.
    EXPECT_EQ(Lines(group + 1, group + 1 + std::min<std::ptrdiff_t>(got.end() - group - 1, c.want.size())), c.want)
        << c.what;
  }
}

TEST(SvgPaint, UseContentInheritsFromTheUseElement) {
  // The symbol's parent in the document is red, so a lookup through the document tree would give
  // red. Only a lookup that goes from the used content to the use element gives blue. The symbol
  // draws nothing where it stands, so there is one shape line.
  const Lines got = lines(svg("<g fill=red><symbol id=s><rect width=5 height=5 /></symbol></g>"
                              "<use href='#s' fill=blue />"),
                          "shape");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(paint_of(got[0]), "shape fill #0000FFFF");
}

TEST(SvgGradients, PaintServers) {
  struct Case {
    std::string_view what, gradient, shape, want;  // want: the fill_server text, "" for no server
  };
  // In bounding-box units coordinates are fractions of the shape's box, so x2=7 on a box 10 wide
  // from x 10 ends at 10 + 7 * 10 = 80. The default radius is half of sqrt((30 * 30 + 40 * 40) /
  // 2), which is 17.6777. An offset below the one before it is raised to it: 0.2 after 0.5 counts
  // as 0.5. On a box of 100 x 50 the diagonal's colour lines run along (100, -50), and (100, 50)
  // projected on their normal (1, 2) is (40, 80), so the end is (50, 100).
  const Case cases[] = {
      {"no stops", "<linearGradient id=g />", "<rect x=10 y=20 width=100 height=50 fill='url(#g)' />", ""},
      {"bounding-box defaults", "<linearGradient id=g><stop stop-color=red /></linearGradient>",
       "<rect x=10 y=20 width=100 height=50 fill='url(#g)' />", "linear 10 20 110 20 stops 0 #FF0000FF"},
      {"offsets never fall back",
       "<linearGradient id=g><stop offset=0.5 /><stop offset=0.2 /><stop offset=0.8 /></linearGradient>",
       "<rect width=5 height=5 fill='url(#g)' />", "linear 0 0 5 0 stops 0.5 #000000FF 0.5 #000000FF 0.8 #000000FF"},
      {"offsets clamp and read percentages",
       "<linearGradient id=g><stop offset=-3 /><stop offset=20% /><stop offset=150% /></linearGradient>",
       "<rect width=5 height=5 fill='url(#g)' />", "linear 0 0 5 0 stops 0 #000000FF 0.2 #000000FF 1 #000000FF"},
      {"radial in bounding-box units", "<radialGradient id=g><stop stop-color=red /></radialGradient>",
       "<rect width=30 height=40 fill='url(#g)' />", "radial 15 20 17.6777 15 20 stops 0 #FF0000FF"},
      {"user space only as written",
       "<linearGradient id=g gradientUnits=userspaceonuse x2=7><stop /></linearGradient>",
       "<rect x=10 width=10 height=10 fill='url(#g)' />", "linear 10 0 80 0 stops 0 #000000FF"},
      {"user space", "<linearGradient id=g gradientUnits=userSpaceOnUse x2=7><stop /></linearGradient>",
       "<rect x=10 width=10 height=10 fill='url(#g)' />", "linear 0 0 7 0 stops 0 #000000FF"},
      {"user-space percentages are of the viewport",
       "<linearGradient id=g gradientUnits=userSpaceOnUse x1=25%><stop /></linearGradient>",
       "<rect width=10 height=10 fill='url(#g)' />", "linear 25 0 100 0 stops 0 #000000FF"},
      {"a transform of several functions",
       "<linearGradient id=g gradientUnits=userSpaceOnUse x2=100 gradientTransform='translate(50 0) translate(50 0)'>"
       "<stop /></linearGradient>",
       "<rect width=10 height=10 fill='url(#g)' />", "linear 100 0 200 0 stops 0 #000000FF"},
      {"a transform in bounding-box units",
       "<linearGradient id=g gradientTransform='rotate(90)'><stop /></linearGradient>",
       "<rect x=10 y=20 width=100 height=50 fill='url(#g)' />", "linear 10 20 10 70 stops 0 #000000FF"},
      {"a diagonal stays normal to its lines in the bounding box",
       "<linearGradient id=g x2=1 y2=1><stop /></linearGradient>",
       "<rect x=10 y=20 width=100 height=50 fill='url(#g)' />", "linear 10 20 50 100 stops 0 #000000FF"},
      {"a radial gradient under a similarity",
       "<radialGradient id=g gradientUnits=userSpaceOnUse cx=10 cy=10 r=5 gradientTransform='translate(5 0) scale(2)'>"
       "<stop /></radialGradient>",
       "<rect width=10 height=10 fill='url(#g)' />", "radial 25 20 10 25 20 stops 0 #000000FF"},
      {"stop opacity", "<linearGradient id=g><stop stop-color=red stop-opacity=0.5 /></linearGradient>",
       "<rect width=5 height=5 fill='url(#g)' />", "linear 0 0 5 0 stops 0 #FF000080"},
      {"stop colours do not inherit", "<linearGradient id=g stop-color=red><stop /></linearGradient>",
       "<rect width=5 height=5 fill='url(#g)' />", "linear 0 0 5 0 stops 0 #000000FF"},
      {"a dotted id", "<linearGradient id=g.h><stop /></linearGradient>",
       "<rect width=5 height=5 fill='url(#g.h)' />", ""},
      {"a pattern", "<pattern id=g><stop /></pattern>", "<rect width=5 height=5 fill='url(#g)' />", ""},
  };
  for (const Case& c : cases) {
    // The gradient goes into defs ahead of the shape, so that the shape's line is the only one
    // with the head asked for.
    const Lines got = lines(svg("<defs>" + std::string(c.gradient) + "</defs>" + std::string(c.shape)), "shape");
    const std::string line = got.empty() ? "" : got[0];
    const std::size_t at = line.find("fill_server ");
    // 12 is the length of "fill_server " with its space, and the server's text runs up to " path".
    // A line without a server gives an empty text, as does a page without a shape line, so an
    // empty want does not tell the two apart; the line in the failure message does.
    const std::string server = at == std::string::npos ? "" : line.substr(at + 12, line.find(" path") - at - 12);
    EXPECT_EQ(server, c.want) << c.what << ": " << line;
  }
}

TEST(SvgShapes, PathsAndCosts) {
  // A gradient fill takes the colour of the last stop; zero sizes draw
  // nothing; rx alone rounds both ways; r 50% is against the diagonal.
  const Lines got = lines(svg("<linearGradient id=g><stop stop-color=red /><stop stop-color=#0f0 /></linearGradient>"
                              "<rect width=0 height=5 /><circle r=0 /><rect width=4 height=4 fill='url(#g)' />"
                              "<rect width=10 height=10 ry=5 /><circle r=50% />"
                              "<polygon points='0 0 5' /><polygon points='0 0 5 5' />",
                              "width=\"100\" height=\"50\""),
                          "shape");
  // Seven shapes are written, but the rect of width 0 and the circle of r 0 leave no line, so
  // index 0 is the gradient rect.
  ASSERT_EQ(got.size(), 5u);
  // This is the plain colour written beside the paint server: the last stop's #0f0, not the first
  // stop's red.
  EXPECT_EQ(got[0].substr(0, 20), "shape fill #00FF00FF");
  // Only ry is given, and rx takes its value of 5. On a side of 10 the path therefore starts at x
  // 5 and the top edge has no length.
  EXPECT_EQ(got[1].substr(got[1].find("path"), 17), "path M 5 0 L 5 0 ") << got[1];
  // r = 0.5 * sqrt((100 * 100 + 50 * 50) / 2)
  EXPECT_NE(got[2].find("path M 39.5285 0 C"), std::string::npos) << got[2];
  // The third number has no partner and is dropped. That leaves a single point, which is not
  // closed, whereas the two points of the next polygon are.
  EXPECT_EQ(got[3].substr(got[3].find("path")), "path M 0 0");
  EXPECT_EQ(got[4].substr(got[4].find("path")), "path M 0 0 L 5 5 Z");
}

TEST(SvgShapes, BoundedInputs) {
  std::string dashes;
  // 300 is even, so the list is not doubled, and the number that comes out shows the limit alone.
  for (int i = 0; i < 300; ++i) dashes += "1 ";
  const Lines dashed = lines(svg("<line x2=5 stroke=red stroke-dasharray='" + dashes + "' />"), "shape");
  ASSERT_EQ(dashed.size(), 1u);
  const std::string list = dashed[0].substr(dashed[0].find(" dash ") + 6);
  // Counts the spaces between the numbers and adds one, stopping at " offset" so that the rest of
  // the line is not counted.
  EXPECT_EQ(std::count(list.begin(), list.begin() + static_cast<long>(list.find(" offset")), ' ') + 1, 256)
      << "at most 256 dash numbers";
  // The start is 4 bytes and each piece adds 6, so the loop stops after 174762 pieces at exactly
  // 1048576 bytes, the size the check below speaks of.
  std::string d = "M0 0";
  while (d.size() < (1u << 20)) d += " L1 2";
  const Lines huge = lines(svg("<path d='" + d + "' />"), "shape");
  ASSERT_EQ(huge.size(), 1u) << "a path of 1 MiB paints";
}

TEST(SvgText, LayoutRuns) {
  PaintFixture f;
  f.lay_out(svg("<text id=t x='10 20 30' y=20>a <tspan id=s>b</tspan> c</text>"
                "<text id=w>  \n </text>"
                "<text id=d x=0 y=10 dx=2em>x<tspan dx=5px>y</tspan><tspan dx=50%>z</tspan></text>"
                "<text id=n x=0 y=10>p<tspan style='display:none'>q<tspan>r</tspan></tspan></text>"
                "<text id=x x=0 y=10>u<tspan x=40>v</tspan>w</text>"
                "<text id=m x=100 y=10 text-anchor=middle>ab<tspan dx=10>cd</tspan></text>"));
  // Lays text out without painting it, so positions can be compared as numbers. The result is
  // empty when the element has no text to show, hence the fatal checks before each use.
  const auto layout = [&](std::string_view id) { return svg_layout_text(f.doc, f.ctx, {}, f.id(id)); };
  const auto t = layout("t");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->runs.size(), 3u);
  // White space is collapsed across the runs: the space after "a" is not kept at the end of its
  // run but opens the next one, giving " b".
  EXPECT_EQ(t->runs[0].text, "a");
  EXPECT_EQ(t->runs[1].text, " b");
  EXPECT_EQ(t->runs[2].text, " c");
  EXPECT_EQ(t->runs[1].owner, f.id("s"));
  EXPECT_EQ(t->runs[0].x, 10) << "only the first x of a list";
  EXPECT_FALSE(layout("w")) << "all white space";
  const auto d = layout("d");
  ASSERT_TRUE(d);
  const float w = d->runs[0].width;
  // An em is the font size of 16, so dx=2em moves the start from 0 to 32.
  EXPECT_EQ(d->runs[0].x, 32);
  EXPECT_EQ(d->runs[1].x, 32 + w + 5);
  // The percentage is 50, half of the svg's width of 100. A dx is added to the place where the run
  // before it ended, not to the start of the text.
  EXPECT_EQ(d->runs[2].x, d->runs[1].x + d->runs[1].width + 50);
  const auto n = layout("n");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->runs.size(), 1u) << "display none hides the tspan and its descendants";
  const auto x = layout("x");
  ASSERT_TRUE(x);
  ASSERT_EQ(x->runs.size(), 3u);
  // An x on a tspan sets the position anew, whatever the width of the text before it; the text
  // after the tspan goes on from the tspan's own end.
  EXPECT_EQ(x->runs[1].x, 40);
  EXPECT_EQ(x->runs[2].x, 40 + x->runs[1].width);
  const auto m = layout("m");
  ASSERT_TRUE(m);
  // The dx of 10 between the runs counts as part of the length to be centred. Leaving it out would
  // put the text 5 too far to the right.
  const float advance = m->runs[0].width + 10 + m->runs[1].width;
  EXPECT_FLOAT_EQ(m->runs[0].x, 100 - advance / 2);
}

TEST(SvgText, Drawing) {
  const Lines got = lines(svg("<text x=0 y=20 fill=blue>a<tspan fill=red>b</tspan></text>"
                              "<text x=0 y=40 fill=none>hidden</text><text x=0 y=60>black</text>"
                              "<text x=0 y=80 fill=red fill-opacity=0.5>half</text>"),
                          "text");
  // Five pieces of text are written, but the one with fill=none leaves no line, so index 2 is the
  // black text. The tspan has a line of its own because its fill differs from its parent's.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NE(got[0].find("\"a\" font 16 #0000FFFF"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find("\"b\" font 16 #FF0000FF"), std::string::npos) << got[1];
  EXPECT_NE(got[2].find("#000000FF"), std::string::npos) << got[2];
  EXPECT_NE(got[3].find("#FF000080"), std::string::npos) << got[3];
}

TEST(SvgVisit, EntryRules) {
  struct Case {
    std::string_view what, inner, head;
    std::size_t count;
  };
  // The visibility attribute, own or inherited, goes before the computed style: the inner rect
  // stays hidden although its style says visible. The style decides only where no attribute is
  // found. Hiding by visibility does not stop the walk, so a visible child of a hidden group still
  // paints, while display none drops the whole subtree. The head with -100000 picks out the layers
  // of elements, since the root's layer has bounds that start at 0.
  const Case cases[] = {
      {"display none in capitals with spaces", "<g display=' NONE '><rect width=5 height=5 /></g>", "shape", 0},
      {"display block changes nothing", "<g display=block><rect width=5 height=5 /></g>", "shape", 1},
      {"a hidden group with a visible child",
       "<g visibility=hidden><rect width=5 height=5 /><rect width=5 height=5 visibility=visible /></g>", "shape", 1},
      {"the inherited attribute over the computed visibility",
       "<g visibility=hidden><g><rect width=5 height=5 style='visibility:visible' /></g></g>", "shape", 0},
      {"without an attribute the computed visibility", "<rect width=5 height=5 style='visibility:hidden' />", "shape",
       0},
      {"non-rendered tags in any case", "<DEFS><rect width=5 height=5 /></DEFS><clipPath><rect width=5 height=5 />"
       "</clipPath><linearGradient><rect width=5 height=5 /></linearGradient>", "shape", 0},
      {"the identity pushes no layer", "<g transform='translate(0 0)' opacity=1><rect width=5 height=5 /></g>",
       "layer opacity 1 bounds -100000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(lines(svg(c.inner), c.head).size(), c.count) << c.what;
  struct Layer {
    std::string_view what, inner, want;
  };
  // Opacity is clamped to the range 0 to 1, and the attribute's value is multiplied by the
  // style's: 0.5 * 0.5 = 0.25. Transforms are not combined in this way: the CSS one replaces the
  // attribute, so the offset is 2 0 and not 52 50.
  const Layer layers[] = {
      {"a translation", "<g transform='translate(0, 3)'><rect width=5 height=5 /></g>",
       "layer opacity 1 bounds -100000 -100000 200000 200000 transform 1 0 0 1 0 3"},
      {"opacity 1.5 counts as 1", "<g opacity=1.5 transform='translate(1)'><rect width=5 height=5 /></g>",
       "layer opacity 1 bounds -100000 -100000 200000 200000 transform 1 0 0 1 1 0"},
      {"opacity -2 counts as 0", "<g opacity=-2><rect width=5 height=5 /></g>",
       "layer opacity 0 bounds -100000 -100000 200000 200000"},
      {"style and attribute multiply", "<g opacity=0.5 style='opacity:0.5'><rect width=5 height=5 /></g>",
       "layer opacity 0.25 bounds -100000 -100000 200000 200000"},
      {"a CSS transform over the attribute",
       "<g transform='translate(50 50)' style='transform:translate(2px,0)'><rect width=5 height=5 /></g>",
       "layer opacity 1 bounds -100000 -100000 200000 200000 transform 1 0 0 1 2 0"},
  };
  for (const Layer& c : layers) {
    const Lines got = lines(svg(c.inner), "layer opacity");
    // The first layer is the svg root's own, and the second is the one the group pushed. A third
    // would mean that the rect had pushed one too.
    ASSERT_EQ(got.size(), 2u) << c.what;
    EXPECT_EQ(got[1], c.want) << c.what;
  }
}

TEST(SvgVisit, ViewBoxes) {
  PaintFixture f;
  // A height of 0 and a list of three numbers both count as no viewBox at all. Commas and spaces
  // may be mixed.
  f.lay_out("<svg id=a viewBox='0 0 10 0'></svg><svg id=b viewBox='0 0 10'></svg><svg id=c viewBox='1,2 3 4'></svg>");
  EXPECT_FALSE(svg_viewbox_attribute(f.doc, f.id("a")));
  EXPECT_FALSE(svg_viewbox_attribute(f.doc, f.id("b")));
  const auto c = svg_viewbox_attribute(f.doc, f.id("c"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 3);
}

// A walk in hit-test mode over a 100 x 100 viewport, asking for (x, y).
SvgWalkState hit_walk(PaintFixture& f, float x, float y) {
  // The walk keeps pointers into the fixture, so the fixture must outlive it. The budget has to be
  // set as well, since the walk is charged for what it visits.
  SvgWalkState walk;
  walk.doc = &f.doc;
  walk.ctx = &f.ctx;
  walk.viewport = RenderRect{0, 0, 100, 100};
  walk.budget = kSvgElementBudget;
  walk.hit_test = true;
  walk.query_x = x;
  walk.query_y = y;
  return walk;
}

TEST(SvgVisit, HitTestModeBalancesTheTransformStack) {
  PaintFixture f;
  f.lay_out(svg("<g id=g transform='translate(10 0)'><rect id=r width=5 height=5 stroke=black stroke-width=4 /></g>"));
  // Beyond the rect's right edge by less than half the stroke.
  SvgWalkState walk = hit_walk(f, 16.5f, 2);
  svg_walk_node(walk, f.id("g"), -1, 0);
  // The group's transform must be taken off again even when the walk has found something. The
  // second query reuses this walk and would be 10 off if the transform were left on.
  EXPECT_TRUE(walk.transform_stack.empty());
  EXPECT_EQ(walk.transform, (SvgMatrix{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(walk.found, 1u);
  EXPECT_EQ(walk.found_element, f.id("r"));
  // A walk that hits nothing does not clear the last answer, so it is cleared by hand before the
  // walk is used again.
  walk.found = 0;
  walk.query_x = 17.5f;
  svg_walk_node(walk, f.id("g"), -1, 0);
  EXPECT_EQ(walk.found, 0u);
}

// The hit is the last shape whose painted area holds the point: a shape
// under pointer-events none (its own or inherited) and an unfilled shape's
// middle let the point through to what is below.
TEST(SvgVisit, HitTestFindsTheLastShapePaintedAtThePoint) {
  PaintFixture f;
  f.lay_out(svg("<rect id=below width=50 height=50 /><rect id=none width=50 height=50 pointer-events=none />"
                "<g pointer-events=none><rect id=inherited width=50 height=50 /></g>"
                "<rect id=ring x=10 y=10 width=30 height=30 fill=none stroke=black stroke-width=2 />"));
  const auto hit = [&](float x, float y) {
    SvgWalkState walk = hit_walk(f, x, y);
    ElementId found = 0;
    const ChildList children = document_element(f.doc, *document_element(f.doc, f.id("below")).parent).children;
    // The children are walked in document order and a later hit replaces an earlier one, which
    // gives the topmost shape. Clearing found before each child keeps an earlier hit from being
    // counted for a later child.
    for (const ElementId child : children) {
      walk.found = 0;
      svg_walk_node(walk, child, -1, 0);
      if (walk.found) found = walk.found_element;
    }
    return found;
  };
  EXPECT_EQ(hit(25, 25), f.id("below")) << "the ring's unfilled middle and the shapes without pointer events";
  // The ring's left edge is at x 10 and its stroke is 2 wide, so the band covers x 9 to 11. At 25
  // the point lies well inside that and falls through.
  EXPECT_EQ(hit(10.5f, 25), f.id("ring")) << "the ring's stroke band";
  EXPECT_EQ(hit(45, 5), f.id("below"));
  EXPECT_EQ(hit(60, 60), 0u);
}

// One input asks the same root at the same point more than once, and the
// answer is kept for that: it still follows a change of the drawing, of the
// point and of where the root lies.
TEST(SvgVisit, RepeatedHitsFollowTheDrawing) {
  PaintFixture f;
  f.lay_out(svg("<rect id=r width=20 height=20 /><rect id=s x=30 width=20 height=20 stroke=black stroke-width=6 />"));
  testing::advance_paint_stamp(f.doc);
  // The same hit context serves all the queries below, so the changes of the drawing have to be
  // noticed through the document and not through a new context.
  const HitContext hc{f.doc, f.container, {}, svg_inner_hit(f.doc, f.ctx)};
  const auto hit = [&](float x, float y) {
    const std::optional<ElementId> found = hit_test_item(hc, *f.doc.root_item, {x, y, x, y});
    return found ? *found : ElementId{0};
  };
  const ElementId r = f.id("r"), s = f.id("s");
  EXPECT_EQ(hit(10, 10), r);
  EXPECT_EQ(hit(10, 10), r) << "asked again";
  // The rect starts at x 30 and half its stroke of 6 reaches back to 27, so 28 is a hit on the
  // stroke alone.
  EXPECT_EQ(hit(28, 10), s) << "the stroke reaches past the shape's own box";
  element_set_attribute(f.doc, f.names, r, "x", "60");
  testing::advance_paint_stamp(f.doc);
  // Only the moved shape is ruled out. What is reported in its place, such as an element around
  // it, is left open.
  EXPECT_NE(hit(10, 10), r) << "the shape moved away";
  EXPECT_EQ(hit(70, 10), r);
  element_set_attribute(f.doc, f.names, s, "stroke-width", "0");
  // The new stroke width counts once the stamp has moved on. With no stroke the shape begins at x
  // 30 again, so the point at 28 is outside it.
  testing::advance_paint_stamp(f.doc);
  EXPECT_NE(hit(28, 10), s) << "the stroke is gone";
}

// Pointer states alone change no geometry: hovers from shape to shape keep
// the hit index, while a hover rule that widens a stroke still moves the hits.
TEST(SvgVisit, HoverKeepsTheHitIndexUnlessAStyleChanges) {
  for (const bool widening : {false, true}) {
    SCOPED_TRACE(widening ? "a widening hover rule" : "no hover rule");
    PaintFixture f;
    f.lay_out(svg("<rect id=r width=20 height=20 /><rect id=s x=50 width=20 height=20 />"), 200, 100,
              widening ? "rect:hover{stroke:black;stroke-width:20}" : "");
    const HitContext hc{f.doc, f.container, {}, svg_inner_hit(f.doc, f.ctx)};
    const auto hit = [&](float x, float y) {
      const std::optional<ElementId> found = hit_test_item(hc, *f.doc.root_item, {x, y, x, y});
      return found ? *found : ElementId{0};
    };
    const ElementId r = f.id("r"), s = f.id("s");
    // This first query builds the hit index, which is why the count is taken after it and must be
    // 1.
    EXPECT_EQ(hit(10, 10), r);
    const std::uint64_t builds = f.doc.svg_hit_indexes.builds;
    EXPECT_EQ(builds, 1u);
    std::uint8_t changed = 0;
    // The pointer goes from one shape to the other and back twice, and ends over the first, so
    // that shape is the one with the hover style in the checks below.
    for (const float x : {60.f, 10.f, 60.f, 10.f}) update_hover(f.doc, f.ctx, changed, x, 10, x, 10);
    ASSERT_EQ(f.doc.hover_target, r);
    EXPECT_EQ(hit(60, 10), s);
    if (widening) {
      // Half of the hover stroke of 20 is 10, so the first shape reaches from its edge at 20 to x
      // 30 and holds 27. The other shape starts at 50 and is not hovered, so it cannot answer for
      // this point.
      EXPECT_EQ(hit(27, 10), r) << "the hovered shape's wide stroke";
      EXPECT_GT(f.doc.svg_hit_indexes.builds, builds);
    } else {
      EXPECT_NE(hit(27, 10), r);
      EXPECT_EQ(f.doc.svg_hit_indexes.builds, builds) << "hovers restyled nothing";
    }
  }
}

TEST(SvgVisit, TextHitReportsTheTextElement) {
  PaintFixture f;
  f.lay_out(svg("<text id=t x=0 y=20>a<tspan>b</tspan></text>"));
  SvgWalkState walk;
  walk.doc = &f.doc;
  walk.ctx = &f.ctx;
  walk.budget = kSvgElementBudget;
  walk.hit_test = true;
  const auto layout = svg_layout_text(f.doc, f.ctx, {}, f.id("t"));
  ASSERT_TRUE(layout && layout->runs.size() == 2);
  // One unit into the second run puts the point on the tspan's text, and y 15 lies just above the
  // baseline at 20. The element reported is still the text and not the tspan.
  walk.query_x = layout->runs[1].x + 1;
  walk.query_y = 15;
  svg_walk_node(walk, f.id("t"), -1, 0);
  EXPECT_EQ(walk.found_element, f.id("t"));
}

std::size_t count(const Lines& l, std::string_view line) { return static_cast<std::size_t>(std::count(l.begin(), l.end(), line)); }

std::string levels(int n) {
  std::string s = "<defs><rect id=a0 width=1 height=1 />";
  for (int i = 1; i <= n; ++i) {
    s += "<g id=a" + std::to_string(i) + ">";
    // Each group uses the one below it ten times, so level n ends in 10 to the power n rects,
    // while the document itself grows by only eleven elements a level.
    for (int k = 0; k < 10; ++k) s += "<use href='#a" + std::to_string(i - 1) + "'/>";
    s += "</g>";
  }
  return s + "</defs><use href='#a" + std::to_string(n) + "'/>";
}

TEST(SvgUse, ExpansionLevelsAndBudget) {
  const std::string rect = "shape fill #000000FF path M 0 0 L 1 0 L 1 1 L 0 1 Z";
  const std::string layer = "layer opacity 1 bounds -100000 -100000 200000 200000";
  PaintFixture f;
  f.lay_out(svg(levels(3), "width=\"10\" height=\"10\""));
  Lines got = f.paint();
  EXPECT_EQ(count(got, rect), 1000u);
  // Each use pushes one layer: 1 for the outermost, then 10, 100 and 1000 for the three levels,
  // 1111 together. The root's layer has other bounds and is not counted.
  EXPECT_EQ(count(got, layer), 1111u);
  PaintFixture g;
  g.lay_out(svg(levels(4), "width=\"10\" height=\"10\""));
  got = g.paint();  // balanced, checked by the fixture
  // Four levels would give 10000 rects. The budget runs out on the way, so some are drawn and the
  // rest are left out, with the layers still closed.
  EXPECT_LT(count(got, rect), 10000u);
  EXPECT_GT(count(got, rect), 0u);
  EXPECT_EQ(g.doc.svg_node_budget.left, 0) << "the budget is spent";
  // A repaint at the same stamp charges nothing more and draws the same.
  const Lines again = g.paint();
  EXPECT_EQ(again, got);
  PaintFixture h;
  h.lay_out(svg(levels(6), "width=\"10\" height=\"10\""));
  EXPECT_EQ(count(h.paint(), rect), 0u) << "the bottom lies below the use depth limit";
}

TEST(SvgUse, References) {
  struct Case {
    std::string_view what, inner, want;  // want: the use layer's transform part, "" for nothing drawn
  };
  // For the centred symbol the scale is the smaller of 100 / 10 and 50 / 10, which is 5. The
  // drawing is then 50 wide, the spare 50 is split in halves of 25, and x=3 is added to give 28. A
  // viewBox that cannot be used leaves only the move by x and y. The duplicate ids case has no
  // transform, so its want is the end of a layer line without one.
  const Case cases[] = {
      {"a centred symbol", "<symbol id=s viewBox='0 0 10 10'><rect width=1 height=1 /></symbol>"
       "<use href='#s' x=3 y=4 width=100 height=50 />", "transform 5 0 0 5 28 4"},
      {"three viewBox numbers", "<symbol id=s viewBox='0 0 10'><rect width=1 height=1 /></symbol>"
       "<use href='#s' x=3 width=100 height=50 />", "transform 1 0 0 1 3 0"},
      {"a zero viewBox width", "<symbol id=s viewBox='0 0 0 10'><rect width=1 height=1 /></symbol>"
       "<use href='#s' x=3 width=100 height=50 />", "transform 1 0 0 1 3 0"},
      {"an id with a space", "<defs><rect id=r width=1 height=1 /></defs><use href='#r s' />", ""},
      {"an id with a dot", "<defs><rect id=r.s width=1 height=1 /></defs><use href='#r.s' />", ""},
      {"a missing id", "<use href='#missing' />", ""},
      {"an ancestor", "<g id=up><use href='#up' /></g>", ""},
      {"the first of duplicate ids", "<defs><rect id=r width=1 height=1 /><rect id=r width=2 height=2 /></defs>"
       "<use href='#r' />", "layer opacity 1 bounds -100000 -100000 200000 200000"},
  };
  for (const Case& c : cases) {
    const Lines got = lines(svg(c.inner), "layer opacity 1 bounds -100000");
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty()) << c.what;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.what;
      EXPECT_TRUE(got[0].ends_with(c.want)) << c.what << ": " << got[0];
    }
  }
  const Lines dup = lines(svg("<defs><rect id=r width=1 height=1 /><rect id=r width=2 height=2 /></defs>"
                              "<use href='#r' />"),
                          "shape");
  // The layer line above cannot tell which of the two rects was used, so the shape is checked as
  // well: a corner at 1 1 belongs to the first, while the second would end at 2 2.
  ASSERT_EQ(dup.size(), 1u);
  EXPECT_TRUE(dup[0].ends_with("L 1 1 L 0 1 Z")) << dup[0];
}

TEST(SvgUse, HrefWinsOverXlinkHref) {
  PaintFixture f;
  f.lay_out(svg("<defs><rect id=r width=1 height=1 /></defs><use id=u />"));
  const ElementId use = f.id("u");
  element_set_attribute(f.doc, f.names, use, "xlink:href", "#r");
  testing::advance_paint_stamp(f.doc);
  EXPECT_EQ(f.lines_of("shape").size(), 1u) << "xlink:href alone";
  // The href has no usable target but still hides xlink:href, which names a rect that exists.
  // There is no falling back from one to the other, so nothing is drawn.
  element_set_attribute(f.doc, f.names, use, "href", "r");
  testing::advance_paint_stamp(f.doc);
  EXPECT_EQ(f.lines_of("shape").size(), 0u) << "an href without the number sign wins";
}

TEST(SvgUse, DepthLimit) {
  // Nested groups put a use at walk depth 8 or 9.
  const auto at_depth = [](int depth) {
    std::string s = "<defs><rect id=r width=1 height=1 /></defs>";
    // The groups carry no attributes that paint anything; they serve only to push the use deeper,
    // so the count is 1 when the use is followed and 0 when it is refused.
    for (int i = 0; i < depth; ++i) s += "<g>";
    s += "<use href='#r' />";
    for (int i = 0; i < depth; ++i) s += "</g>";
    return lines(svg(s), "shape").size();
  };
  EXPECT_EQ(at_depth(8), 1u);
  EXPECT_EQ(at_depth(9), 0u);
}

TEST(SvgUse, TextBudgetInsideAUse) {
  PaintFixture f;
  f.lay_out(svg("<defs><text id=t x=0 y=10>" + std::string(600, 'a') + "</text></defs><use href='#t' />"));
  SvgWalkState walk;
  walk.doc = &f.doc;
  walk.ctx = &f.ctx;
  walk.budget = 1;
  // Stands in for being inside a use without walking one, since the cost of text is what this test
  // is after.
  walk.use_nesting = 1;
  svg_draw_text(walk, f.id("t"));
  // The budget stops at 0 and does not go negative when a cost is larger than what is left.
  EXPECT_EQ(walk.budget, 0) << "600 bytes cost 2, more than the 1 left";
  walk.budget = 5;
  svg_draw_text(walk, f.id("t"));
  EXPECT_EQ(walk.budget, 3);
}

std::string group_of(int elements, std::string_view extra = {}) {
  std::string s = "<g>";
  // Starts at 1 because the g counts as an element itself: group_of(8) is the g and 7 rects. An
  // extra element comes on top of that number.
  for (int i = 1; i < elements; ++i) s += "<rect width=1 height=1 />";
  return s + std::string(extra) + "</g>";
}

// Paints a page twice at new stamps after changing it, so that the root's
// content changes while cacheable and its groups become pictures.
Lines group_lines(std::string_view inner) {
  PaintFixture f;
  f.lay_out(svg(inner));
  f.paint();
  testing::advance_paint_stamp(f.doc);
  ElementId svg_root = 0;
  // Finds the svg element by its kind, as it has no id here. These pages hold only one, so taking
  // the last match is enough.
  for (ElementId i = 0; i < f.doc.elements.size(); ++i) {
    if (f.doc.elements[i].kind == ElementKind::kSvg) svg_root = i;
  }
  // The attribute draws nothing, but it changes the root's content, so the root is not played back
  // as a whole and its groups are offered for caching one by one.
  element_set_attribute(f.doc, f.names, svg_root, "data-n", "1");
  return f.lines_of("picture");
}

TEST(SvgGroupPictures, WhichGroupsAreCached) {
  struct Case {
    std::string_view what;
    std::string inner;
    std::size_t pictures;
  };
  // A cached group gives two lines, picture and picture_end, both of which start with the head
  // asked for; so 2 means one picture. The refused groups hold something that can change without
  // the group changing, such as the target of a use, or a stroke that depends on the scales
  // outside it.
  const Case cases[] = {
      {"8 elements", group_of(8), 2},
      {"7 elements", group_of(7), 0},
      {"a use inside", group_of(8, "<use href='#x' />") + "<rect id=x width=1 height=1 />", 0},
      {"an image inside", group_of(8, "<image />"), 0},
      {"a url reference", group_of(8, "<rect fill='url(#q)' width=1 height=1 />"), 0},
      {"a var() reference", group_of(8, "<rect fill='var(--q)' width=1 height=1 />"), 0},
      {"a non-scaling stroke", group_of(8, "<rect vector-effect=non-scaling-stroke width=1 height=1 />"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(group_lines(c.inner).size(), c.pictures) << c.what;
}

TEST(SvgGroupPictures, SizeLimitsAndIds) {
  const auto offer = [](std::string_view inner, std::string_view change = {}) {
    PaintFixture f;
    f.lay_out(svg(inner));
    // The width is changed before the group is offered, so each call sees a single state and the
    // ids of two calls can be compared.
    if (!change.empty()) element_set_attribute(f.doc, f.names, f.id("r"), "width", change);
    SvgWalkState walk;
    walk.doc = &f.doc;
    walk.ctx = &f.ctx;
    walk.viewport = RenderRect{0, 0, 100, 100};
    walk.picture_box = RenderRect{0, 0, 100, 100};
    walk.picture_caching = true;
    // Drops what was recorded up to here, so that a picture line found below can come only from
    // the call that follows.
    f.container.reset();
    const std::uint32_t answer = svg_draw_group_cached(walk, f.id("g"), SvgVisit{}, 0);
    std::string id;
    for (const std::string& l : f.container.lines) {
      // The space after "picture" keeps picture_end lines out. The id is the 16 characters that
      // come after those 8.
      if (l.starts_with("picture ")) id = l.substr(8, 16);
    }
    f.container.finish();
    return std::pair{answer, id};
  };
  // These six rects, the rect r and the g make 8 elements, the smallest size that the test above
  // finds cached.
  const std::string rects = "<rect width=1 height=1 /><rect width=1 height=1 /><rect width=1 height=1 />"
                            "<rect width=1 height=1 /><rect width=1 height=1 /><rect width=1 height=1 />";
  const auto eight = offer("<g id=g><rect id=r width=1 height=1 />" + rects + "</g>");
  // Bit 0 is set when the group was drawn from here. An answer of 0 leaves the group to the caller
  // to walk.
  EXPECT_EQ(eight.first & 1, 1u);
  EXPECT_EQ(offer("<g id=g><rect id=r width=1 height=1 />" + rects + "</g>", "2").second.size(), 16u);
  EXPECT_NE(offer("<g id=g><rect id=r width=1 height=1 />" + rects + "</g>", "2").second, eight.second)
      << "an attribute changes the picture id";
  std::string big = "<g id=g><rect id=r width=1 height=1 />";
  for (int i = 1; i < 4001; ++i) big += "<rect width=1 height=1 />";
  EXPECT_EQ(offer(big + "</g>").first, 0u) << "4001 elements are walked normally";
}

TEST(SvgRoot, ViewBoxFitting) {
  struct Case {
    std::string_view what, attrs, want;
  };
  // The scales are 100 / 10 = 10 across and 50 / 10 = 5 down. Fitting takes the smaller and
  // centres the spare width: (100 - 50) / 2 = 25. Slice takes the larger and centres the overflow:
  // (50 - 100) / 2 = -25. With none each axis keeps its own scale. The layer's bounds are in
  // viewBox units, and without a viewBox they are the size of the svg and there is no transform.
  const Case cases[] = {
      {"centred", "width=\"100\" height=\"50\" viewBox=\"0 0 10 10\"",
       "layer opacity 1 bounds 0 0 10 10 transform 5 0 0 5 25 0"},
      {"slice", "width=\"100\" height=\"50\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"xMidYMid slice\"",
       "layer opacity 1 bounds 0 0 10 10 transform 10 0 0 10 0 -25"},
      {"mixed case", "width=\"100\" height=\"50\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"XMinYMin\"",
       "layer opacity 1 bounds 0 0 10 10 transform 5 0 0 5 0 0"},
      {"none", "width=\"100\" height=\"50\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"none\"",
       "layer opacity 1 bounds 0 0 10 10 transform 10 0 0 5 0 0"},
      {"no viewBox", "width=\"100\" height=\"50\" preserveAspectRatio=\"none\"",
       "layer opacity 1 bounds 0 0 100 50"},
  };
  for (const Case& c : cases) {
    const Lines got = lines(svg("<rect width=1 height=1 />", c.attrs), "layer");
    ASSERT_FALSE(got.empty()) << c.what;
    EXPECT_EQ(got[0], c.want) << c.what;
  }
}

TEST(SvgRoot, GeometryOutsideTheFiniteNumbersDrawsNothing) {
  struct Case {
    std::string_view what, attrs, inner, head;
    std::size_t want;  // lines starting with head
  };
  const std::string_view kRect = "<rect width=10 height=10 />";
  // The largest float is about 3.4e38. A viewBox of 1e-30 scales by 100 / 1e-30 = 1e32, which
  // fits, while 1e-38 gives 1e40, which does not. Two scales of 1e30 multiply to 1e60. The second
  // text run would start at 3.4e38 + 3e38 and is dropped alone, without taking the first run with
  // it. A radius of 1e38 times the box's 35.36 overflows, and the shape then paints nothing, not
  // even a plain colour.
  const Case cases[] = {
      {"a finite viewBox", "width=\"100\" height=\"100\" viewBox=\"0 0 1e-30 1e-30\"", kRect, "shape", 1},
      {"a viewBox scaling past the floats", "width=\"100\" height=\"100\" viewBox=\"0 0 1e-38 1e-38\"", kRect,
       "layer", 0},
      {"nor its content", "width=\"100\" height=\"100\" viewBox=\"0 0 1e-38 1e-38\"", kRect, "shape", 0},
      {"a transform past the floats", "width=\"100\" height=\"100\"",
       "<g transform=\"scale(1e30) scale(1e30)\"><rect width=10 height=10 /></g>", "shape", 0},
      {"a use placed past the floats", "width=\"100\" height=\"100\"",
       "<defs><symbol id=s viewBox=\"0 0 1e-38 1e-38\"><rect width=1 height=1 /></symbol></defs>"
       "<use href=\"#s\" width=10 height=10 />",
       "shape", 0},
      {"text at a huge but finite x", "width=\"100\" height=\"100\"", "<text x=1e38 y=20>a</text>", "text", 1},
      {"only the run that stays finite", "width=\"100\" height=\"100\"",
       "<text x=3.4e38 y=20>abcdefgh<tspan dx=3e38>b</tspan></text>", "text \"abcdefgh\"", 1},
      {"a run past the floats", "width=\"100\" height=\"100\"",
       "<text x=3.4e38 y=20>abcdefgh<tspan dx=3e38>b</tspan></text>", "text \"b\"", 0},
      {"a radial gradient whose radius stays finite", "width=\"100\" height=\"100\"",
       "<defs><radialGradient id=g r=1e30><stop /></radialGradient></defs><rect width=30 height=40 fill='url(#g)' />",
       "shape", 1},
      {"a radial gradient whose radius overflows is no paint server", "width=\"100\" height=\"100\"",
       "<defs><radialGradient id=g r=1e38><stop /></radialGradient></defs><rect width=30 height=40 fill='url(#g)' />",
       "shape", 0},
  };
  for (const Case& c : cases) {
    const Lines got = lines(svg(c.inner, c.attrs), c.head);
    EXPECT_EQ(got.size(), c.want) << c.what << (got.empty() ? "" : ": " + got[0]);
  }
}

TEST(SvgRoot, PictureCache) {
  const auto pictures = [](std::string_view inner, std::uint8_t warmup, int paints) {
    PaintFixture f;
    // Set before the first paint, since the warmup decides how many unchanged paints must go by
    // before the root is recorded as a picture.
    f.ctx.svg_picture_warmup = warmup;
    f.lay_out(svg(inner));
    std::vector<std::size_t> out;
    // Nothing changes between the paints, so each entry shows what one more paint of the same
    // content does. A paint that uses a picture counts 2, for its start and its end.
    for (int i = 0; i < paints; ++i) out.push_back(f.lines_of("picture").size());
    return out;
  };
  const std::string plain = "<rect width=5 height=5 />";
  EXPECT_EQ(pictures(plain, 0, 1), (std::vector<std::size_t>{2})) << "picture and picture_end from the first paint";
  EXPECT_EQ(pictures(plain, 1, 3), (std::vector<std::size_t>{0, 0, 2})) << "from the third unchanged paint";
  EXPECT_EQ(pictures("<image /><rect width=5 height=5 />", 0, 2), (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(pictures("<foreignObject />", 0, 1), (std::vector<std::size_t>{0}));
  // A root may hold a url reference if the target lies inside it, because the picture then changes
  // together with the root. With the target elsewhere, or with an image, it is not cached.
  EXPECT_EQ(pictures("<linearGradient id=g><stop /></linearGradient><rect fill='url(#g)' width=5 height=5 />", 0, 1),
            (std::vector<std::size_t>{2}))
      << "a reference inside the root";
  EXPECT_EQ(pictures("<rect fill='url(#elsewhere)' width=5 height=5 />", 0, 1), (std::vector<std::size_t>{0}));
}

TEST(SvgRoot, PaintedItemsDrawOnlyTheBox) {
  PaintFixture f;
  f.lay_out(svg("<rect width=5 height=5 />"));
  // The set of painted items now exists but is empty, so the svg is not in it and its content is
  // left out.
  f.doc.painted_items.emplace();
  EXPECT_TRUE(f.lines_of("shape").empty());
}

}  // namespace
}  // namespace folia
