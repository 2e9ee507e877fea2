/*
 * Checks the exact JSON answers of the geometry, style, SVG, media and hit-testing queries. Tests
 * build their own LaidOutPage from a JSON list of element operations, may then change p.services
 * or p.script.document, and compare what answer or ask returns. State set on a page therefore ends
 * with its test, but within a test the order counts: a flag changed before a query also shapes the
 * queries after it, until it is changed back.
 */
#include <gtest/gtest.h>

#include "shadow/queries/testing/query_fixture.h"

namespace shadow::queries::testing {
namespace {

// A positioned box with a span and a text inside, a detached div, and an svg
// with a line.
const char* const kSetup =
    R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},)"
    R"({"op":"el","id":10,"tag":"div","attrs":[["style","position:absolute;left:20px;top:30px;width:100px;height:50px;border:2px solid red;padding:3px"]]},)"
    R"({"op":"ins","id":10,"parent":2},)"
    R"({"op":"el","id":11,"tag":"span","attrs":[["style","position:absolute;left:5px;top:5px;width:10px;height:10px"]]},)"
    R"({"op":"ins","id":11,"parent":10},{"op":"text","id":13,"data":"t"},{"op":"ins","id":13,"parent":11},)"
    R"({"op":"el","id":14,"tag":"div"},{"op":"comment","id":15,"data":"c"},{"op":"ins","id":15,"parent":2},)"
    R"({"op":"el","id":80,"tag":"svg","ns":"svg","attrs":[["style","position:absolute;left:0px;top:400px;width:100px;height:100px"]]},)"
    R"({"op":"ins","id":80,"parent":2},)"
    R"({"op":"el","id":81,"tag":"line","ns":"svg","attrs":[["x1","0"],["y1","0"],["x2","30"],["y2","40"]]},)"
    R"({"op":"ins","id":81,"parent":80}])";

// Expected without an id, for the detached div 14, and when no document is laid out. offsetParent
// is an element id, 2 for the body, so the 0 here names no element.
const char* const kZeroBox =
    R"({"offsetWidth":0,"offsetHeight":0,"offsetTop":0,"offsetLeft":0,"offsetParent":0,"clientWidth":0,)"
    R"("clientHeight":0,"clientTop":0,"clientLeft":0,"scrollWidth":0,"scrollHeight":0,"scrollTop":0,"scrollLeft":0})";
const char* const kZeroRect = R"({"x":0,"y":0,"width":0,"height":0,"top":0,"left":0,"right":0,"bottom":0})";
// Border box of element 10: content, padding and border give 100 + 6 + 4 = 110 by 50 + 6 + 4 = 60.
// From (20, 30) that puts the right edge at 130 and the bottom at 90.
const char* const kRect10 = R"({"x":20,"y":30,"width":110,"height":60,"top":30,"left":20,"right":130,"bottom":90})";

// An id is resolved before the query name is looked at: an unknown name with the unknown id 5
// reports the element, and without an id it reports the query. A fractional id is cut, 10.9 to 10,
// while the string "10" finds nothing.
TEST(LayoutQueries, AnswersOverALaidOutPage) {
  LaidOutPage p(kSetup);
  // clientWidth 106 is content plus padding. The span's scrollHeight of 16 exceeds its
  // clientHeight of 10 because its text is taller than its box. The line from (0, 0) to (30, 40)
  // is 50 long, so length 25 lands on (15, 20). Lengths of -5 and 500 stop at the nearer end, but
  // 1e999, too large for a double, gives the start.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"q":"box"})", kZeroBox},
      {R"({"q":"box","id":10})",
       R"({"offsetWidth":110,"offsetHeight":60,"offsetTop":30,"offsetLeft":20,"offsetParent":2,"clientWidth":106,)"
       R"("clientHeight":56,"clientTop":2,"clientLeft":2,"scrollWidth":106,"scrollHeight":56,"scrollTop":0,"scrollLeft":0})"},
      {R"({"q":"box","id":11})",
       R"({"offsetWidth":10,"offsetHeight":10,"offsetTop":5,"offsetLeft":5,"offsetParent":10,"clientWidth":10,)"
       R"("clientHeight":10,"clientTop":0,"clientLeft":0,"scrollWidth":10,"scrollHeight":16,"scrollTop":0,"scrollLeft":0})"},
      {R"({"q":"rect","id":10})", kRect10},
      {R"({"q":"rects","id":10})", std::string("[") + kRect10 + "]"},
      {R"({"q":"rect"})", kZeroRect},
      {R"({"q":"rects"})", "[]"},
      {R"({"q":"cs","id":10,"prop":"width"})", R"("100px")"},
      {R"({"q":"cs","id":10,"prop":5})", R"("")"},
      // Unknown ids, text and comment nodes, ids outside the 32-bit range.
      {R"({"q":"box","id":5})", R"({"error":"no such element"})"},
      {R"({"q":"nope","id":5})", R"({"error":"no such element"})"},
      {R"({"q":"rect","id":13})", R"({"error":"no such element"})"},
      {R"({"q":"cs","id":15})", R"({"error":"no such element"})"},
      {R"({"q":"rect","id":3000000000})", R"({"error":"no such element"})"},
      {R"({"q":"rect","id":10.9})", kRect10},
      {R"({"q":"rect","id":"10"})", R"({"error":"no such element"})"},
      {R"({"q":"nope"})", R"({"error":"unknown query"})"},
      {R"({})", R"({"error":"unknown query"})"},
      {R"({"q":5})", R"({"error":"unknown query"})"},
      {"5", R"({"error":"unknown query"})"},
      {R"(["box"])", R"({"error":"unknown query"})"},
      // The detached element has no layout element.
      {R"({"q":"box","id":14})", kZeroBox},
      {R"({"q":"rect","id":14})", kZeroRect},
      {R"({"q":"rects","id":14})", "[]"},
      {R"({"q":"cs","id":14})", "{}"},
      {R"({"q":"cs","id":14,"prop":"width"})", R"("")"},
      {R"({"q":"svg","id":14,"method":"getBBox"})", R"({"error":"unsupported"})"},
      // SVG geometry.
      {R"({"q":"svg","id":81,"method":"getTotalLength"})", "50"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":[25]})", R"({"x":15,"y":20})"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":[-5]})", R"({"x":0,"y":0})"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":["x"]})", R"({"x":0,"y":0})"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":5})", R"({"x":0,"y":0})"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":[1e999]})", R"({"x":0,"y":0})"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":[500]})", R"({"x":30,"y":40})"},
      {R"({"q":"svg","id":81,"method":"getBBox"})", R"({"x":0,"y":0,"width":30,"height":40})"},
      {R"({"q":"svg","id":81,"method":"getComputedTextLength"})", R"({"error":"unsupported"})"},
      {R"({"q":"svg","id":81,"method":"nope"})", R"({"error":"unsupported"})"},
      {R"({"q":"svg","id":10,"method":"getBBox"})", R"({"error":"unsupported"})"},
      {R"({"q":"validity","id":10})", R"({"valid":true,"message":""})"},
      {R"({"q":"viewport"})", R"({"innerWidth":320,"innerHeight":77,"dpr":1.5})"},
  };
  for (const auto& [query, answer] : cases) EXPECT_EQ(p.answer(query), answer) << query;
  // After its removal the detached element is unknown.
  EXPECT_EQ(p.ops(R"([{"op":"rm","id":14}])"), "");
  // Before the removal this query gave kZeroRect: a detached element is known but has no box,
  // while a removed one is an error.
  EXPECT_EQ(p.answer(R"({"q":"rect","id":14})"), R"({"error":"no such element"})");
}

TEST(LayoutQueries, WithoutALaidOutDocumentEveryGeometryIsZero) {
  LaidOutPage p(kSetup);
  // Ids still resolve without the laid out document, so element 10 gets the zero or empty answers
  // instead of an unknown element error. The SVG method has no such neutral answer and reports an
  // error.
  p.services.wd = nullptr;
  EXPECT_EQ(p.answer(R"({"q":"box","id":10})"), kZeroBox);
  EXPECT_EQ(p.answer(R"({"q":"rect","id":10})"), kZeroRect);
  EXPECT_EQ(p.answer(R"({"q":"rects","id":10})"), "[]");
  EXPECT_EQ(p.answer(R"({"q":"cs","id":10})"), "{}");
  EXPECT_EQ(p.answer(R"({"q":"svg","id":81,"method":"getTotalLength"})"), R"({"error":"unsupported"})");
}

TEST(LayoutQueries, MatchMediaRules) {
  LaidOutPage p(kSetup);
  // Widths are compared with the viewport's 320, and both bounds include it: 320px matches as a
  // minimum and as a maximum, 319.5px fails as a maximum. A max-width without a readable number
  // fails alone, but beside a readable min-width the latter decides. Case is ignored, and a bare
  // prefers-color-scheme counts as asking for light.
  const struct {
    const char* query;
    bool light, dark;
  } cases[] = {
      {"(PREFERS-COLOR-SCHEME: DARK)", false, true},
      {"(prefers-color-scheme: light)", true, false},
      {"prefers-color-scheme", true, false},   // 20 bytes: the rule applies
      {"prefers-color-schem", false, false},   // shorter: no rule matches
      {"(max-width: 600px)", true, true},
      {"(max-width: 320px)", true, true},
      {"(max-width: 319.5px)", false, false},
      {"(max-width: wide)", false, false},
      {"(max-width: wide) and (min-width: 100px)", true, true},
      {"(min-width: 400px)", false, false},
      {"(min-width: 320px)", true, true},
      {"(hover: none)", true, true},
      {"(hover: hover)", false, false},
      {"(pointer: coarse)", true, true},
      {"(pointer: fine)", false, false},
      {"", false, false},
  };
  // One page serves both passes, since the dark flag is read when a query is answered.
  for (bool dark : {false, true}) {
    p.script.document.root_variables.dark = dark;
    for (const auto& c : cases) {
      // The text enters the JSON unescaped, so a row must not contain a quote or a backslash.
      const std::string q = std::string(R"({"q":"matchMedia","query":")") + c.query + "\"}";
      EXPECT_EQ(p.answer(q), std::string(R"({"matches":)") + ((dark ? c.dark : c.light) ? "true" : "false") + "}")
          << c.query << " dark " << dark;
    }
    EXPECT_EQ(p.answer(R"({"q":"matchMedia"})"), R"({"matches":false})");
    EXPECT_EQ(p.answer(R"({"q":"matchMedia","query":7})"), R"({"matches":false})");
  }
}

TEST(LayoutQueries, ElementFromPointAsksTheRendererWithZeroForMissingCoordinates) {
  LaidOutPage p(kSetup);
  // The fake gives this id for both points below, so the recorded list is what shows which
  // coordinates were passed on.
  p.services.point_answer = 11;
  EXPECT_EQ(p.answer(R"({"q":"elementFromPoint","x":28.5,"y":38})"), "11");
  // x is missing and y is a string: both arrive as 0, and the text is not converted to 5.
  EXPECT_EQ(p.answer(R"({"q":"elementFromPoint","y":"5"})"), "11");
  EXPECT_EQ(p.services.points, (std::vector<std::pair<double, double>>{{28.5, 38}, {0, 0}}));
}

TEST(LayoutQueries, ComputedStyleTakesAnimatedValuesUnlessTheDocumentIsStopped) {
  LaidOutPage p(kSetup);
  FakeAnimations anims;
  anims.values[10] = {{"transform", "scale(2)"}};
  p.services.reader = &anims;
  // The style stays in a local because the lookup returns a pointer into it. A missing or non-text
  // value becomes "?", which equals none of the expected texts.
  auto transform = [&] {
    const sandbox::JsonValue style = p.ask(R"({"q":"cs","id":10})");
    const sandbox::JsonValue* v = sandbox::json_object_get(style, "transform");
    return v && v->is_string() ? v->as_string() : std::string("?");
  };
  EXPECT_EQ(transform(), "matrix(2, 0, 0, 2, 0, 0)");
  // Either flag alone drops the animated value, although the reader stays installed. This one is
  // cleared again below so that frozen is checked by itself.
  p.script.document.paint_limited = true;
  EXPECT_EQ(transform(), "none");
  p.script.document.paint_limited = false;
  p.script.document.frozen = true;
  EXPECT_EQ(transform(), "none");
}

TEST(LayoutQueries, ClientSizesNeverGoNegativeAndClippingCountsEndPaddingAndMargins) {
  // The inner block overflows its 100 x 50 content box by 100 + 7 of margin
  // to the right and by 20 below.
  const std::string child =
      R"({"op":"el","id":21,"tag":"div","attrs":[["style","display:block;width:200px;height:70px;margin-right:7px"]]},)"
      R"({"op":"ins","id":21,"parent":20})";
  // The two pages differ in the overflow value alone, so differing scroll sizes come from
  // clipping.
  auto page = [&](const char* overflow) {
    return std::string(R"([{"op":"el","id":2,"adopt":"body"},{"op":"el","id":20,"tag":"div","attrs":[["style",)") +
           R"("position:absolute;left:0;top:0;width:100px;height:50px;border:1px solid;padding:3px;overflow:)" +
           overflow + R"("]]},{"op":"ins","id":20,"parent":2},)" + child +
           R"(,{"op":"el","id":30,"tag":"div","attrs":[["style","position:absolute;top:100px;width:4px;)"
           R"(border-left:5px solid;border-right:5px solid;box-sizing:border-box"]]},{"op":"ins","id":30,"parent":2}])";
  };
  auto member = [](const sandbox::JsonValue& v, const char* key) { return sandbox::json_object_get(v, key)->as_number(); };
  LaidOutPage visible(page("visible"));
  const sandbox::JsonValue v = visible.ask(R"({"q":"box","id":20})");
  EXPECT_EQ(member(v, "clientWidth"), 106);
  // Content edge 1 + 3 + 200 = 204 past the border: 203 from the padding edge.
  EXPECT_EQ(member(v, "scrollWidth"), 203);
  // Top padding 3 plus the child's 70. The bottom padding does not count while overflow is
  // visible.
  EXPECT_EQ(member(v, "scrollHeight"), 73);
  LaidOutPage hidden(page("hidden"));
  const sandbox::JsonValue h = hidden.ask(R"({"q":"box","id":20})");
  // Clipping adds the child's right margin and the end padding, 213 in all. Below, only the
  // padding is added, as the child has no bottom margin.
  EXPECT_EQ(member(h, "scrollWidth"), 203 + 7 + 3);
  EXPECT_EQ(member(h, "scrollHeight"), 73 + 3);
  const sandbox::JsonValue narrow = visible.ask(R"({"q":"box","id":30})");
  // Borders of 5 + 5 exceed the 4px border-box width: 4 - 10 would be -6, and the answer stops at
  // 0.
  EXPECT_EQ(member(narrow, "clientWidth"), 0);
  EXPECT_EQ(member(narrow, "clientLeft"), 5);
}

}  // namespace
}  // namespace shadow::queries::testing
