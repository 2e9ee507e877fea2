// The markup writer and the page forms, as trees and their exact texts.
#include "shadow/markup.h"

#include <gtest/gtest.h>

#include "shadow/page.h"
#include "shadow/tests/test_support.h"

namespace shadow::test {
namespace {

using testing::DocumentScript;

// The body's markup after the operations (body adopted as id 2 first).
std::string body_after(const std::vector<std::string>& ops, const StyleOverlay& overlay = {}) {
  DocumentScript script;
  // The body is adopted first, which is why callers can use 2 as a parent and number their own
  // nodes from 3.
  std::vector<std::string> all{std::string(kAdoptBody)};
  all.insert(all.end(), ops.begin(), ops.end());
  run(script, ops_line(all));
  // The overlay is set after the operations have run but before the page is built, since it
  // affects the written markup and not the tree.
  script.overlay = overlay;
  return body_of(script.page());
}

// Attribute values escape &, < and the double quote but leave > alone, while text escapes &, < and
// > but leaves quotes. Names holding a space or an equals sign are dropped, as are incoming
// data-qwid and data-fo-id attributes in either case. An HTML br writes no children, yet an img in
// the svg namespace does. A canvas with width 30 and no height becomes qw-canvas:3/30x150, the
// missing height taking the HTML default of 150; the svg canvas keeps its plain width attribute.
TEST(Markup, ElementsAttributesAndTexts) {
  struct Case {
    // Style sheet text cannot be entity-escaped, because HTML reads it raw up to the closing tag.
    // So < before a slash or letter gains a space, <!-- is removed, and < inside a string or after
    // a backslash becomes the CSS escape \3c with a trailing space. In <=c the sign stays. In the
    // last case the two backslashes already form a complete escape, so the < after them gets a
    // backslash of its own.
    std::vector<std::string> ops;
    std::string body;
  } cases[] = {
      // Tag case is kept by the check, so SCRIPT is lower-cased at creation and vanishes.
      {{R"({"op":"el","id":3,"tag":"script"})", R"({"op":"ins","id":3,"parent":2})",
        R"({"op":"el","id":4,"tag":"template"})", R"({"op":"ins","id":4,"parent":2})",
        R"({"op":"el","id":5,"tag":"SCRIPT"})", R"({"op":"ins","id":5,"parent":2})"},
       R"(<body data-qwid="2"></body>)"},
      {{R"({"op":"el","id":3,"tag":"p","attrs":[["a b","1"],["a=b","2"],["xml:lang","en"],["data-a.b","x\"y"],)"
        R"(["DATA-QWID","9"],["data-fo-id","9"],["STYLE","x"]]})",
        R"({"op":"ins","id":3,"parent":2})"},
       R"(<body data-qwid="2"><p data-qwid="3" xml:lang="en" data-a.b="x&quot;y"></p></body>)"},
      {{R"({"op":"el","id":3,"tag":"br","attrs":[["class","c"]]})", R"({"op":"ins","id":3,"parent":2})",
        R"({"op":"text","id":4,"data":"x"})", R"({"op":"ins","id":4,"parent":3})",
        R"({"op":"comment","id":5,"data":"hidden"})", R"({"op":"ins","id":5,"parent":2})"},
       R"(<body data-qwid="2"><br data-qwid="3" class="c"></body>)"},
      {{R"({"op":"el","id":3,"tag":"img","ns":"svg"})", R"({"op":"ins","id":3,"parent":2})",
        R"({"op":"text","id":4,"data":"x"})", R"({"op":"ins","id":4,"parent":3})",
        R"({"op":"el","id":5,"tag":"canvas","ns":"svg","attrs":[["width","5"]]})", R"({"op":"ins","id":5,"parent":2})",
        R"({"op":"canvas","id":5})"},
       R"(<body data-qwid="2"><img data-qwid="3">x</img><canvas data-qwid="5" width="5"></canvas></body>)"},
      {{R"({"op":"el","id":3,"tag":"canvas","attrs":[["width","30"],["src","x"],["title","t"]]})",
        R"({"op":"ins","id":3,"parent":2})", R"({"op":"canvas","id":3})"},
       R"(<body data-qwid="2"><canvas data-qwid="3" src="qw-canvas:3/30x150" title="t"></canvas></body>)"},
      {{R"({"op":"el","id":3,"tag":"div","attrs":[["title","a<b>&\"c"]]})", R"({"op":"ins","id":3,"parent":2})",
        R"({"op":"text","id":4,"data":"a<b>&\"c"})", R"({"op":"ins","id":4,"parent":3})"},
       R"(<body data-qwid="2"><div data-qwid="3" title="a&lt;b>&amp;&quot;c">a&lt;b&gt;&amp;"c</div></body>)"},
      {{R"({"op":"el","id":3,"tag":"div","attrs":[["style","color: light-dark(red, blue); --x: 1; bad name: 2"]]})",
        R"({"op":"ins","id":3,"parent":2})"},
       R"(<body data-qwid="2"><div data-qwid="3" style="color:red;--x:1"></div></body>)"},
      {{R"({"op":"el","id":3,"tag":"style"})", R"({"op":"ins","id":3,"parent":2})",
        R"({"op":"css","id":3,"text":"a{color:red}</style><script>"})"},
       R"(<body data-qwid="2"><style data-qwid="3">a{color:red}< /style>< script></style></body>)"},
      {{R"({"op":"el","id":3,"tag":"style"})", R"({"op":"ins","id":3,"parent":2})",
        R"({"op":"css","id":3,"text":"a{content:\"</style>\"}<!--b{}<=c\\<d{}"})"},
       R"(<body data-qwid="2"><style data-qwid="3">a{content:"\3c /style>"}b{}<=c\3c d{}</style></body>)"},
      {{R"({"op":"el","id":3,"tag":"style"})", R"({"op":"ins","id":3,"parent":2})",
        R"({"op":"css","id":3,"text":"a{content:\"\\\\<\"}"})"},
       R"(<body data-qwid="2"><style data-qwid="3">a{content:"\\\3c "}</style></body>)"},
  };
  // The first operation labels a failure, since the cases have no names.
  for (const Case& c : cases) EXPECT_EQ(body_after(c.ops), c.body) << c.ops.front();
}

TEST(Markup, AnExactStyleAttributeAsksForAStyleAttribute) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":3,"tag":"p"})", R"({"op":"ins","id":3,"parent":2})"}));
  // Operations turn a "style" attribute into inline style; the writer still honours a stored one.
  shadow_node_at_mut(script.document, 3).attributes = {{"style", "x"}};
  // The stored value x is not copied out. Its presence alone makes the writer emit the attribute,
  // here empty because the element has no inline declarations.
  EXPECT_EQ(body_of(script.page()), R"(<body data-qwid="2"><p data-qwid="3" style=""></p></body>)");
}

TEST(Markup, ElementsDeeperThan128LevelsAreLeftOut) {
  std::vector<std::string> ops;
  // Ids 3 to 130 give 128 nested elements, two more than fit below the body.
  for (int i = 3; i <= 130; ++i) {
    ops.push_back(R"({"op":"el","id":)" + std::to_string(i) + R"(,"tag":"b"})");
    // The first element hangs from the body and each later one from its predecessor, so the id
    // equals the depth.
    ops.push_back(R"({"op":"ins","id":)" + std::to_string(i) + R"(,"parent":)" + std::to_string(i == 3 ? 2 : i - 1) + "}");
  }
  std::string body = body_after(ops);
  // body is level 2, so ids 3..128 are levels 3..128.
  EXPECT_NE(body.find(R"(<b data-qwid="128"></b>)"), std::string::npos);
  // Element 128 is written as an empty pair above because its child 129 is left out, and 130 goes
  // with it.
  EXPECT_EQ(body.find(R"(data-qwid="129")"), std::string::npos);
}

TEST(Markup, TheOverlayAddsAnimatedDeclarationsAndTheEditedField) {
  StyleOverlay overlay;
  // The second entry has a space in its name and must vanish from the output, just as a malformed
  // inline declaration does.
  overlay.animated_overrides[3] = {{"opacity", "0.5"}, {"bad name", "1"}};
  overlay.edited_node_id = 4;
  std::string body = body_after({R"({"op":"el","id":3,"tag":"div","attrs":[["style","color:red"]]})",
                                 R"({"op":"ins","id":3,"parent":2})",
                                 R"({"op":"el","id":4,"tag":"input","attrs":[["placeholder","p"],["value","v"]]})",
                                 R"({"op":"ins","id":4,"parent":2})"},
                                overlay);
  // The animated value follows the inline ones because in CSS the later of two equal-ranking
  // declarations of a property wins. The edited input keeps its value but is written with
  // transparent text and without its placeholder.
  EXPECT_EQ(body, R"(<body data-qwid="2"><div data-qwid="3" style="color:red;-fo-anim:1;opacity:0.5"></div>)"
                  R"(<input data-qwid="4" value="v" style="-fo-anim:1;color:transparent"></body>)");
}

// A query that matches the chosen scheme turns into a width test that always holds, and one that
// does not match into a width no real view reaches. The bare feature, with no value, holds for
// both schemes. Matching ignores case and the white space after the colon.
TEST(Markup, ColourSchemeQueriesBecomeWidthTests) {
  struct Case {
    std::string_view text;
    bool dark;
    std::string_view out;
  } cases[] = {
      {"@media (prefers-color-scheme: dark)", true, "@media (min-width:0px)"},
      {"@media (prefers-color-scheme: dark)", false, "@media (min-width:999999px)"},
      {"@media (PREFERS-COLOR-SCHEME:\tLight)", false, "@media (min-width:0px)"},
      {"@media (prefers-color-scheme: light)", true, "@media (min-width:999999px)"},
      {"(prefers-color-scheme)", true, "(min-width:0px)"},
      {"(prefers-color-scheme)", false, "(min-width:0px)"},
      {"x-prefers-color-scheme: dark", true, "x-prefers-color-scheme: dark"},
      {"prefers-color-schemes", true, "prefers-color-schemes"},
      {"/* prefers-color-scheme: dark */", false, "/* prefers-color-scheme: dark */"},
      {"'prefers-color-scheme: dark'", false, "'prefers-color-scheme: dark'"},
      {"prefers-color-schem", false, "prefers-color-schem"},
  };
  // The last five cases must come back unchanged: a longer identifier on either side, a comment, a
  // string, and a name cut short at the end of the input.
  for (const Case& c : cases) EXPECT_EQ(rewrite_color_scheme_queries(c.text, c.dark), c.out) << c.text;
}

TEST(Page, RunningFrozenAndStoppedForms) {
  ShadowDocument document = new_shadow_document();
  // With the root variables emptied, the html tag in the expected texts carries only what the test
  // itself sets.
  document.root_variables.combined.clear();
  StyleOverlay overlay;
  // Neither frozen nor stopped, so there is no badge and no badge style sheet.
  EXPECT_EQ(build_frozen_page(document, overlay), "<!DOCTYPE html><html><head></head><body></body></html>");

  // The stored data-qwid must not appear a second time beside the one written from the node's id,
  // as a repeated attribute is invalid HTML.
  shadow_node_at_mut(document, kRootSlot).attributes = {{"lang", "en"}, {"style", ""}, {"data-qwid", "1"}};
  shadow_node_at_mut(document, kRootSlot).id = 1;
  // Both flags are set: the fatal one picks the word "fatal" for the root attribute and the badge.
  document.frozen = document.frozen_fatal = true;
  document.fatal_message = "stop";
  EXPECT_EQ(build_frozen_page(document, overlay),
            "<!DOCTYPE html><html data-qwid=\"1\" data-qw-frozen=\"fatal\" lang=\"en\" style=\"\"><head><style>" +
                std::string(kFrozenBadgeSheet) +
                "</style></head><body><div data-qw-badge=\"fatal\">stop</div></body></html>");

  // A stopped document shows only the badge, whatever the tree holds.
  document.stopped = true;
  // Clearing this shows that a stopped document is reported as fatal on its own account. The
  // root's id, lang and style disappear as well.
  document.frozen_fatal = false;
  EXPECT_EQ(build_frozen_page(document, overlay),
            "<!DOCTYPE html><html data-qw-frozen=\"fatal\"><head><style>" + std::string(kFrozenBadgeSheet) +
                "</style></head><body><div data-qw-badge=\"fatal\">stop</div></body></html>");
  // The expectations above are built from the same constant and would follow any edit to it, so
  // the length is pinned separately.
  EXPECT_EQ(kFrozenBadgeSheet.size(), 235u);
}

TEST(Page, TheBadgeGoesBeforeTheRealClosingTags) {
  DocumentScript script;
  // The text node spells out closing tags to tempt a plain search for the insertion point. The
  // frozen message comes on a line of its own after the operations.
  run(script, ops_line({std::string(kAdoptBody), R"({"op":"el","id":3,"tag":"p"})", R"({"op":"ins","id":3,"parent":2})",
                        R"({"op":"text","id":4,"data":"</body></head>"})", R"({"op":"ins","id":4,"parent":3})"}) +
                  R"({"type":"frozen","reason":"r","fatal":false})" "\n");
  // The text's tags are escaped, so the badge lands after the paragraph, as the body's last child.
  // A freeze that is not fatal shows as "paused".
  EXPECT_EQ(body_of(script.page()),
            R"(<body data-qwid="2"><p data-qwid="3">&lt;/body&gt;&lt;/head&gt;</p><div data-qw-badge="paused">r</div></body>)");
}

}  // namespace
}  // namespace shadow::test
