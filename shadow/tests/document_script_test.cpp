// Whole-document behaviour driven through script lines, as the renderer's
// decoder drives the tree.
#include "shadow/testing/document_script.h"

#include <gtest/gtest.h>

#include "shadow/page.h"
#include "shadow/testing/invariants.h"
#include "shadow/tests/test_support.h"

namespace shadow::test {
namespace {

using testing::DocumentScript;

// Builds an el operation. The extra text is pasted in before the closing brace, so it must start
// with a comma, as in ,"attrs":[["id","x"]].
std::string el(int id, std::string_view tag, std::string_view extra = {}) {
  return R"({"op":"el","id":)" + std::to_string(id) + R"(,"tag":")" + std::string(tag) + '"' + std::string(extra) + '}';
}
std::string ins(int id, int parent) {
  return R"({"op":"ins","id":)" + std::to_string(id) + R"(,"parent":)" + std::to_string(parent) + '}';
}
// The adopted body holding a chain of `levels` divs with ids from `first` on.
std::vector<std::string> body_chain(int first, int levels) {
  // Id 2 is the one kAdoptBody gives the body, so the first div hangs there and each later one
  // under the div before it. With first 101 and three levels the chain is 2, 101, 102, 103.
  std::vector<std::string> ops{std::string(kAdoptBody)};
  for (int i = 0; i < levels; ++i) {
    ops.push_back(el(first + i, "div"));
    ops.push_back(ins(first + i, i == 0 ? 2 : first + i - 1));
  }
  return ops;
}
std::string badge_sheet() { return "<style>" + std::string(kFrozenBadgeSheet) + "</style>"; }

TEST(DocumentScript, ElementsTextAndAttributesReachThePage) {
  DocumentScript script;
  // One batch covers several clean-ups: the id 5.9 is cut to 5, the tag is put in lower case,
  // onclick is dropped without a violation, both id attributes are kept in order, and the text is
  // escaped on output.
  std::string out = run(script, ops_line({std::string(kAdoptBody),
                                          R"({"op":"el","id":5.9,"tag":"my-El2","attrs":[["onclick","x"],["id","a"],["id","b"]]})",
                                          R"({"op":"ins","id":5,"parent":2})", R"({"op":"text","id":6,"data":"a<b>&c"})",
                                          R"({"op":"ins","id":6,"parent":5})"}));
  EXPECT_EQ(out, "violations []\n");
  EXPECT_EQ(script.page(), "<!DOCTYPE html><html style=\"" + root_style() +
                               "\"><head></head><body data-qwid=\"2\"><my-el2 data-qwid=\"5\" id=\"a\" id=\"b\">"
                               "a&lt;b&gt;&amp;c</my-el2></body></html>");
}

TEST(DocumentScript, RefusalsBecomeViolations) {
  DocumentScript script;
  // A colon or 65 characters make a bad element name. An event attribute set by its own attr
  // operation is reported, unlike one in the attrs list of an el, which the test above shows being
  // dropped silently. xlink:href passes, so a colon is not refused in attribute names as such.
  EXPECT_EQ(run(script, ops_line({el(3, "x:y"), el(4, std::string(65, 'a')), el(7, "div"),
                                  R"({"op":"attr","id":7,"name":"onClick","value":""})",
                                  R"({"op":"attr","id":7,"name":"1abc","value":""})",
                                  R"({"op":"attr","id":7,"name":"xlink:href","value":"#a"})"})),
            R"(violations [{"type":"violation","detail":"element name"},{"type":"violation","detail":"element name"},)"
            R"({"type":"violation","detail":"attribute onClick"},{"type":"violation","detail":"attribute 1abc"}])"
            "\n");

  // One byte more than 4 MiB of text.
  std::string big(4194305, 'x');
  EXPECT_EQ(run(script, ops_line({R"({"op":"text","id":8,"data":")" + big + "\"}"})),
            "violations [{\"type\":\"violation\",\"detail\":\"text limit\"}]\n");
  // The sheet is nothing but opening braces, so it is refused for its number of rules and not for
  // its length.
  EXPECT_EQ(run(script, ops_line({el(9, "style"), R"({"op":"css","id":9,"text":")" + std::string(16385, '{') + "\"}"})),
            "violations [{\"type\":\"violation\",\"detail\":\"stylesheet limit\"}]\n");

  std::vector<std::string> attrs, styles;
  // 4,097 different names on one element give a single violation, so the first 4,096 were taken
  // and just the last refused. Element 7 comes from the first batch; element 70 is put in front of
  // the attribute operations below.
  for (int i = 0; i < 4097; ++i) {
    attrs.push_back(R"({"op":"attr","id":70,"name":"a)" + std::to_string(i) + R"(","value":""})");
    styles.push_back(R"({"op":"style","id":7,"name":"p)" + std::to_string(i) + R"(","value":"1"})");
  }
  attrs.insert(attrs.begin(), el(70, "div"));
  EXPECT_EQ(run(script, ops_line(attrs)), "violations [{\"type\":\"violation\",\"detail\":\"attribute count\"}]\n");
  EXPECT_EQ(run(script, ops_line(styles)), "violations [{\"type\":\"violation\",\"detail\":\"declaration count\"}]\n");
  // Element 7 is full at this point, yet the answer names the property and not the count: the name
  // is checked first.
  EXPECT_EQ(run(script, ops_line({R"({"op":"style","id":7,"name":"a b","value":"1"})"})),
            "violations [{\"type\":\"violation\",\"detail\":\"property name\"}]\n");
}

// The size of interest is the name plus the value: "--a" with 65,536 bytes counts 65,539 towards
// the element's style.
std::string style_op(int id, std::string_view name, std::size_t bytes) {
  return R"({"op":"style","id":)" + std::to_string(id) + R"(,"name":")" + std::string(name) + R"(","value":")" +
         std::string(bytes, 'v') + "\"}";
}
std::string attr_op(int id, std::string_view name, std::string_view value) {
  return R"({"op":"attr","id":)" + std::to_string(id) + R"(,"name":")" + std::string(name) + R"(","value":")" +
         std::string(value) + "\"}";
}

std::string style_value(int id, std::string_view name, std::string_view value) {
  return R"({"op":"style","id":)" + std::to_string(id) + R"(,"name":")" + std::string(name) + R"(","value":")" +
         std::string(value) + "\"}";
}

TEST(DocumentScript, AnElementsStyleAndAttributesHaveSizeBounds) {
  const std::string kBig(65537, 'a'), kPastSource(4194305, 's');
  // The middle declaration is one byte too large and the outer two are fine, so applying this text
  // reports one violation and keeps color and margin.
  const std::string kStyle = "color:red;--w:" + kBig + ";margin:1px";
  struct Step {
    std::vector<std::string> ops;
    std::string violations;
    std::size_t attributes, declarations;  // what element 7 holds after
  } steps[] = {
      {{style_op(7, "--a", 65536), style_op(7, "--b", 65537)}, "declaration size", 0, 1},
      // 65,539 + 3 x 65,003 bytes fit in 262,144; the fifth declaration does
      // not, a same-sized replacement and a removal do.
      {{style_op(7, "--c", 65000), style_op(7, "--d", 65000), style_op(7, "--e", 65000), style_op(7, "--f", 65000),
        style_op(7, "--c", 65000), style_op(7, "--a", 0), style_op(7, "--f", 65000)},
       "style size", 0, 4},
      {{attr_op(7, "style", std::string(262145, 'a'))}, "style size", 0, 4},
      {{attr_op(7, "style", kStyle)}, "declaration size", 0, 2},
      {{attr_op(7, "title", kPastSource), attr_op(7, "src", std::string(4194304, 's'))}, "attribute size", 1, 2},
      // 262,141 bytes are left beside the source: two values of 100,000 fit,
      // a third of 70,000 does not, a same-sized replacement does.
      {{attr_op(7, "data-a", std::string(100000, 'a')), attr_op(7, "data-b", std::string(100000, 'b')),
        attr_op(7, "data-c", std::string(70000, 'c')), attr_op(7, "data-a", std::string(100000, 'a'))},
       "attribute size", 3, 2},
      {{el(8, "div", R"(,"attrs":[["title",")" + kPastSource + R"("],["id","x"],["style",")" + kStyle + R"("]])")},
       "attribute size,declaration size", 3, 2},
      // A form value is an attribute too.
      {{R"({"op":"prop","id":7,"name":"value","value":")" + std::string(70000, 'v') + "\"}"}, "attribute size", 3, 2},
  };
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), el(7, "div"), ins(7, 2)}));
  // The steps build on each other, since they all work on element 7. After the second step it
  // holds --c to --f: removing --a brings the sum to 195,009 bytes, and 65,003 more for --f make
  // 260,012. The fourth step replaces all of these with the two usable declarations of kStyle. The
  // last one is refused because data-a and data-b take 200,012 bytes and value would add 70,005,
  // past the 262,141 that are left.
  for (const Step& step : steps) {
    std::string expected = "violations [";
    // Turns the comma-separated details of the step into the expected JSON list. For "attribute
    // size,declaration size" the first pass ends at the comma and the second at the end of the
    // string, where find returns npos and min picks the size.
    for (std::size_t at = 0, n = 0; at < step.violations.size(); ++n) {
      const std::size_t end = std::min(step.violations.find(',', at), step.violations.size());
      expected += std::string(n ? "," : "") + R"({"type":"violation","detail":")" + step.violations.substr(at, end - at) + "\"}";
      at = end + 1;
    }
    EXPECT_EQ(run(script, ops_line(step.ops)), expected + "]\n") << step.violations;
    const ShadowNode& node = shadow_node_at(script.document, *shadow_lookup_slot(script.document, 7));
    EXPECT_EQ(node.attributes.size(), step.attributes) << step.violations;
    EXPECT_EQ(node.style.size(), step.declarations) << step.violations;
  }
  // The refused title does not stop the rest of the attrs list: the id and the good parts of the
  // style still arrive. The style text is kept as declarations and not among the attributes.
  const ShadowNode& made = shadow_node_at(script.document, *shadow_lookup_slot(script.document, 8));
  EXPECT_EQ(made.attributes, (std::vector<std::pair<std::string, std::string>>{{"id", "x"}}));
  EXPECT_EQ(made.style, (std::vector<std::pair<std::string, std::string>>{{"color", "red"}, {"margin", "1px"}}));
}

// Only a style or attribute operation that changes the element marks the
// markup for rendering again; a refused one, or one that sets what the
// element holds, renders nothing.
TEST(DocumentScript, OnlyAStyleOrAttributeChangeMarksTheMarkup) {
  struct Step {
    std::string op;
    bool marks;
  } steps[] = {
      {style_op(7, "--a", 10), true},
      {style_op(7, "--a", 10), false},  // the same value
      {style_op(7, "--a", 65537), false},  // past the declaration bound
      {R"({"op":"style","id":7,"name":"--gone","value":""})", false},  // removes nothing
      {R"({"op":"style","id":7,"name":"a b","value":"1"})", false},
      {R"({"op":"style","id":70,"name":"color","value":"red"})", false},  // no such element
      {R"({"op":"style","id":7,"name":"color","value":"red","important":true})", true},
      {R"({"op":"style","id":7,"name":"color","value":"red","important":true})", false},
      {R"({"op":"style","id":7,"name":"color","value":"red"})", true},  // loses !important
      {R"({"op":"style","id":7,"name":"--a","value":""})", true},
      {attr_op(7, "data-a", std::string(4194305, 'a')), false},
      {attr_op(7, "onclick", "x"), false},
      {attr_op(7, "title", "t"), true},
  };
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), el(7, "div"), ins(7, 2)}));
  for (const Step& step : steps) {
    // All three are reset for each step, as a mark left by the step before would hide one that is
    // missing now.
    script.document.markup_dirty = false;
    script.document.attribute_changes.clear();
    script.document.patchable = true;
    run(script, ops_line({step.op}));
    EXPECT_EQ(script.document.markup_dirty, step.marks) << step.op.substr(0, 80);
    // A change is noted for the patch, or rules the patch out.
    EXPECT_EQ(!script.document.attribute_changes.empty() || !script.document.patchable, step.marks)
        << step.op.substr(0, 80);
  }
  const ShadowNode& node = shadow_node_at(script.document, *shadow_lookup_slot(script.document, 7));
  // What remains after the accepted steps: --a was removed again, and color lost its !important
  // when it was set without the flag.
  EXPECT_EQ(node.style, (std::vector<std::pair<std::string, std::string>>{{"color", "red"}}));
}

// The inline declarations keep their order as set: a replacement stays in
// place, an empty value removes, a declaration set again after its removal
// goes last, and !important travels with its value.
TEST(DocumentScript, StyleOperationsKeepTheDeclarationsInOrder) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), el(7, "div"), ins(7, 2)}));
  struct Step {
    std::vector<std::string> ops;
    std::string style;
  } steps[] = {
      {{style_value(7, "color", "red"), style_value(7, "--A", "1"), style_value(7, "MARGIN", "2px")},
       "color:red;--A:1;margin:2px"},
      {{style_value(7, "color", "blue"), style_value(7, "--a", "3")}, "color:blue;--A:1;margin:2px;--a:3"},
      {{style_value(7, "--A", ""), style_value(7, "--A", "4")}, "color:blue;margin:2px;--a:3;--A:4"},
      {{R"({"op":"style","id":7,"name":"margin","value":"5px","important":true})"},
       "color:blue;margin:5px !important;--a:3;--A:4"},
      {{style_value(7, "color", ""), style_value(7, "margin", ""), style_value(7, "--a", ""), style_value(7, "--A", "")},
       ""},
  };
  for (const Step& step : steps) {
    run(script, ops_line(step.ops));
    const std::string page = script.page();
    const std::size_t at = page.find("data-qwid=\"7\"");
    ASSERT_NE(at, std::string::npos);
    // Cuts the tag from the id up to its closing bracket, which works because no style here
    // contains one. When the last declaration goes, the style attribute must vanish with it and
    // not stay behind empty.
    const std::string tag = page.substr(at, page.find('>', at) - at);
    EXPECT_EQ(tag, step.style.empty() ? "data-qwid=\"7\"" : "data-qwid=\"7\" style=\"" + step.style + "\"") << step.style;
  }
}

// A gradient of `n` arguments.
std::string gradient(int n) {
  // Writes n - 1 times "red," and then "blue", so gradient(2) is linear-gradient(red,blue).
  std::string out = "linear-gradient(";
  for (int i = 1; i < n; ++i) out += "red,";
  return out + "blue)";
}

TEST(DocumentScript, GradientStopsAreBoundedPerGradientAndOverTheDocument) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), el(7, "div"), ins(7, 2), el(9, "style"), ins(9, 2)}));
  const std::string kStops = R"({"type":"violation","detail":"gradient stops"})";
  const std::string kLimit = R"({"type":"violation","detail":"gradient limit"})";
  // One gradient: 256 arguments pass (nested functions and strings count
  // as one), 257 do not, in a declaration, a style text or a sheet.
  EXPECT_EQ(run(script, ops_line({style_value(7, "background-image", gradient(255) + ",REPEATING-LINEAR-GRADIENT(rgb(1,2,3),url('a,b'))"),
                                  style_value(7, "--g", gradient(257))})),
            "violations [" + kStops + "]\n");
  // 255 from the first gradient and 2 from the second, whose upper-case name is recognised and
  // whose rgb() and url() count one each. The refused --g adds nothing.
  EXPECT_EQ(script.document.gradient_stops, 257u);
  // A style attribute replaces all inline declarations. The background of 257 is refused and color
  // is kept, so the earlier background-image is gone and the count falls to 0.
  EXPECT_EQ(run(script, ops_line({R"({"op":"attr","id":7,"name":"style","value":"color:red;background:)" + gradient(257) + R"("})",
                                  R"({"op":"css","id":9,"text":"p{background:)" + gradient(257) + R"(}"})"})),
            "violations [" + kStops + "," + kStops + "]\n");
  EXPECT_EQ(shadow_node_at(script.document, *shadow_lookup_slot(script.document, 7)).style.size(), 1u);
  EXPECT_EQ(script.document.gradient_stops, 0u);
  // The document: 255 elements of 256 stops and a sheet of 256 fill it; one
  // more stop anywhere is refused until stops go.
  std::vector<std::string> ops;
  for (int i = 0; i < 255; ++i) {
    ops.push_back(el(100 + i, "div", R"(,"attrs":[["style","background:)" + gradient(256) + R"("]])"));
    ops.push_back(ins(100 + i, 2));
  }
  ops.push_back(R"({"op":"css","id":9,"text":"p{background:)" + gradient(256) + R"(}"})");
  EXPECT_EQ(run(script, ops_line(ops)), "violations []\n");
  // 255 x 256 are 65,280 stops inline, and the sheet's 256 bring the total to 65,536.
  EXPECT_EQ(script.document.gradient_stops, 65536u);
  // Two stops on element 7 go past the total. The new sheet text still passes, as it swaps 256
  // stops for 256, so a replacement is judged by the difference it makes.
  EXPECT_EQ(run(script, ops_line({style_value(7, "background", gradient(2)),
                                  R"({"op":"css","id":9,"text":"p{background:)" + gradient(256) + R"(,x}"})"})),
            "violations [" + kLimit + "]\n");
  // Removing element 100 and the style of 101 frees 512 stops, and the two new gradients use them
  // all. This holds only if each removal takes effect before the next operation of the batch is
  // judged.
  EXPECT_EQ(run(script, ops_line({R"({"op":"rm","id":100})", R"({"op":"rattr","id":101,"name":"style"})",
                                  style_value(7, "background", gradient(256)), style_value(7, "--h", gradient(256))})),
            "violations []\n");
  EXPECT_EQ(script.document.gradient_stops, 65536u);
  EXPECT_EQ(testing::check_shadow_invariants(script.document), std::nullopt);
}

TEST(DocumentScript, OperationsOnUnknownIdsChangeNothing) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), el(10, "div"), ins(10, 2)}));
  std::string page = script.page();
  std::string tree = testing::shadow_tree_lines(script.document);
  script.context.calls.clear();
  std::vector<std::string> ops;
  // An id that was not created, zero, a string, and a number too large for 32 bits. Each is
  // combined with ten operations that need an existing node; el and text are left out because they
  // would create one.
  for (std::string id : {"999", "0", "\"x\"", "5e9"}) {
    // Each entry starts with the bare operation name, since the line is glued together after "op":
    // further down.
    for (std::string op : {R"("attr","name":"a","value":"b")", R"("rattr","name":"a")",
                           R"("style","name":"color","value":"red")", R"("prop","name":"value","value":"v")",
                           R"("data","data":"d")", R"("css","text":"a{}")", R"("rm")", R"("canvas","cmds":[])",
                           R"("call","method":"focus")", R"("ins","parent":2)"}) {
      ops.push_back(R"({"id":)" + id + R"(,"op":)" + op + '}');
    }
  }
  EXPECT_EQ(run(script, ops_line(ops)), "violations []\n");
  EXPECT_EQ(script.page(), page);
  EXPECT_TRUE(script.context.calls.empty());
  // Only the accounting moved.
  script.document.op_bytes = 0;
  std::string after = testing::shadow_tree_lines(script.document);
  // Compares the slot lines alone, up to the word counts, so the running totals after it do not
  // take part.
  EXPECT_EQ(after.substr(0, after.find("counts")), tree.substr(0, tree.find("counts")));
}

TEST(DocumentScript, InsertingUnderItselfOrADescendantIsRefusedAndChangesNothing) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), el(10, "div"), ins(10, 2), el(11, "div"), ins(11, 10), el(12, "p"),
                        ins(12, 11)}));
  const std::string page = script.page();
  const std::string tree = testing::shadow_tree_lines(script.document);
  const std::string kRefused = R"({"type":"violation","detail":"tree cycle"})";
  // Under a grandchild, a child and the node itself; then a move that is
  // allowed still runs after the refusals of its batch.
  EXPECT_EQ(run(script, ops_line({ins(10, 12), ins(10, 11), ins(11, 11)})),
            "violations [" + kRefused + "," + kRefused + "," + kRefused + "]\n");
  EXPECT_EQ(script.page(), page);
  // The whole dump is compared, so a refused move may not touch the counts, the journal or the
  // diagnostics either. This differs from a move refused for its depth, which leaves the node
  // detached.
  EXPECT_EQ(testing::shadow_tree_lines(script.document), tree);
  EXPECT_EQ(run(script, ops_line({ins(12, 10)})), "violations []\n");
  // Node 12 is taken from 11 and put last under 10, behind its former parent.
  EXPECT_EQ(body_of(script.page()),
            R"(<body data-qwid="2"><div data-qwid="10"><div data-qwid="11"></div><p data-qwid="12"></p></div></body>)");
  EXPECT_EQ(testing::check_shadow_invariants(script.document), std::nullopt);
}

TEST(DocumentScript, TheTreeStopsAtItsDepthLimit) {
  DocumentScript script;
  // The first div sits at level 3, below html and body, so the 1,022nd reaches level 1,024 and the
  // 1,023rd is the one refused.
  EXPECT_EQ(run(script, ops_line(body_chain(101, 1023))),
            "violations [{\"type\":\"violation\",\"detail\":\"tree depth\"}]\n");
  std::string page = script.page();
  std::size_t divs = 0;
  for (std::size_t at = page.find("<div"); at != std::string::npos; at = page.find("<div", at + 1)) ++divs;
  // The page shows fewer levels than the tree holds: 126 divs, which make 128 levels with html and
  // body. The search string "<div" does not match closing tags.
  EXPECT_EQ(divs, 126u);
}

TEST(DocumentScript, AMoveChecksTheDepthOfWhatItMovesAsThatGrowsAndShrinks) {
  DocumentScript script;
  // A chain whose last node is at level 1021, and a subtree of three levels.
  std::vector<std::string> ops = body_chain(1001, 1019);
  for (int id : {5000, 5001, 5002, 5003}) ops.push_back(el(id, "p"));
  for (const std::string& op : {ins(5000, 2), ins(5001, 5000), ins(5002, 5001)}) ops.push_back(op);
  ASSERT_EQ(run(script, ops_line(ops)), "violations []\n");
  const std::string kRefused = "violations [{\"type\":\"violation\",\"detail\":\"tree depth\"}]\n";
  // The steps share one tree and run in order. Level 1,024 is the last allowed one: three levels
  // below 1,021 end exactly there, a fourth would be at 1,025. Because a refused move has already
  // taken the node from its old parent, the third step starts from a detached 5000. The last two
  // steps check growth at the bottom, first by one node and then by a subtree of two.
  const std::pair<std::vector<std::string>, std::string> steps[] = {
      {{ins(5000, 2019)}, "violations []\n"},                   // 1021 + 3 levels
      {{ins(5000, 2), ins(5003, 5002), ins(5000, 2019)}, kRefused},  // four levels no longer fit
      {{ins(5000, 2019)}, kRefused},                            // nor from the detached state
      {{ins(5003, 2), ins(5000, 2019)}, "violations []\n"},   // the deepest child moved out
      {{ins(5003, 5002)}, kRefused},                            // growing in place is checked too
      {{ins(5002, 2), ins(5003, 5002), ins(5002, 5001)}, kRefused},
  };
  for (const auto& [batch, expected] : steps) {
    EXPECT_EQ(run(script, ops_line(batch)), expected) << batch.back();
    // Checked after refusals too, since that is where kept heights could differ from the children
    // that are really there.
    EXPECT_EQ(testing::check_shadow_invariants(script.document), std::nullopt) << batch.back();
  }
  // The refused move left 5002 (holding 5003) detached; 5001 at level 1023 holds nothing.
  const std::string lines = testing::shadow_tree_lines(script.document);
  // Slots follow creation order: the chain fills 3 to 1021, so 5000 to 5003 take 1022 to 1025.
  EXPECT_NE(lines.find("slot 1022 #5000 p parent=1021 children=1023\nslot 1023 #5001 p parent=1022 children=-\n"
                       "slot 1024 #5002 p parent=- children=1025\n"),
            std::string::npos);
}

TEST(DocumentScript, BatchesAboveTheMessageLimitAreRefusedWhole) {
  DocumentScript script;
  std::string text_op = R"({"op":"text","id":1,"data":"x"})";
  // One operation too many. All of them name the same id, so a single one getting through would
  // already leave a live node.
  std::vector<std::string> ops(200001, text_op);
  EXPECT_EQ(run(script, ops_line(ops)),
            R"(violations [{"type":"violation","detail":"ops limit: 200001 operations in one batch"}])"
            "\n");
  EXPECT_EQ(script.document.live_ids.size(), 0u);
  ops.clear();
  // A batch of exactly 200,000 is let in, but the nodes run into a bound of their own and the live
  // count stops at 50,000.
  for (int i = 1; i <= 200000; ++i) ops.push_back(R"({"op":"text","id":)" + std::to_string(i) + R"(,"data":"x"})");
  run(script, ops_line(ops));
  EXPECT_NE(testing::shadow_tree_lines(script.document).find("counts live=50000 "), std::string::npos);
}

// `count` elements from id `first` on, each with `pairs` titles of `bytes`.
std::vector<std::string> titled(int first, int count, int pairs, std::size_t bytes) {
  // The same title is repeated within one attrs list, so the bytes of one operation grow with the
  // number of pairs: each pair counts 5 for the name plus its value.
  std::string attrs = R"(,"attrs":[)";
  for (int p = 0; p < pairs; ++p) attrs += std::string(p ? "," : "") + R"(["title",")" + std::string(bytes, 't') + "\"]";
  attrs += "]";
  std::vector<std::string> ops;
  for (int i = 0; i < count; ++i) ops.push_back(el(first + i, "div", attrs));
  return ops;
}

TEST(DocumentScript, TheDocumentLimitStopsTheWidget) {
  // 768 elements of 65,541 bytes each: 50,335,488 bytes, past 48 MiB, with no
  // recount due; then one element whose titles count 16,778,496 bytes.
  DocumentScript script;
  EXPECT_EQ(run(script, ops_line(titled(1000, 768, 1, 65536))), "violations []\n");
  // 256 titles of 65,541 bytes make 16,778,496, just over 16 MiB. The div after it shows that the
  // rest of the batch is dropped as well: the live count stays at 768.
  std::vector<std::string> ops = titled(21, 1, 256, 65536);
  ops.push_back(el(22, "div"));
  // The limit is reported through the context and not in the batch's list, which is why no
  // violation is printed.
  EXPECT_EQ(run(script, ops_line(ops)), "violations []\n");
  EXPECT_EQ(script.context.calls,
            (std::vector<std::string>{
                R"(limit "tree limit: 50335488 bytes of text, attributes and styles, 16778496 more in one op" "Document limit exceeded")",
                "clear-pointers"}));
  // A fatal page is built from the badge alone: no root style, no body id and none of the 768
  // elements.
  EXPECT_EQ(script.page(), "<!DOCTYPE html><html data-qw-frozen=\"fatal\"><head>" + badge_sheet() +
                               "</head><body><div data-qw-badge=\"fatal\">Document limit exceeded</div></body></html>");
  EXPECT_EQ(script.document.live_ids.size(), 768u);
  // The stop lasts beyond the batch that caused it; later operations create nothing.
  run(script, ops_line({el(23, "div")}));
  EXPECT_EQ(script.document.live_ids.size(), 768u);

  // Removed nodes leave the count at the recount: 16,777,216 bytes in one op pass.
  DocumentScript removed;
  run(removed, ops_line(titled(1000, 768, 1, 65536)));
  ops.clear();
  for (int i = 0; i < 768; ++i) ops.push_back(R"({"op":"rm","id":)" + std::to_string(1000 + i) + "}");
  // 65,531 bytes plus the 5 of the name are 65,536, and 256 of those are exactly 16 MiB, the size
  // that still passes. op_bytes must equal this alone, so the bytes of the 768 removed elements
  // are no longer in it.
  for (const std::string& op : titled(21, 1, 256, 65531)) ops.push_back(op);
  run(removed, ops_line(ops));
  EXPECT_FALSE(removed.document.stopped);
  EXPECT_EQ(removed.document.live_ids.size(), 1u);
  EXPECT_EQ(removed.document.op_bytes, 16777216u);
}

TEST(DocumentScript, TheFirstFreezeWins) {
  DocumentScript script;
  // Three messages in one script: ops_line supplies the first with its line end, the raw strings
  // add two freezes. The second freeze asks for a fatal one, but the page stays paused with the
  // first reason, and the pointers are cleared once.
  run(script, ops_line({std::string(kAdoptBody)}) + R"({"type":"frozen","reason":"a<b&","fatal":false})" "\n"
                                                    R"({"type":"frozen","reason":"x","fatal":true})" "\n");
  // Unlike the fatal page, a paused one keeps the root style and the body with its id.
  EXPECT_EQ(script.page(), "<!DOCTYPE html><html data-qw-frozen=\"paused\" style=\"" + root_style() + "\"><head>" +
                               badge_sheet() + "</head><body data-qwid=\"2\"><div data-qw-badge=\"paused\">"
                               "a&lt;b&amp;</div></body></html>");
  EXPECT_EQ(script.context.calls, (std::vector<std::string>{"clear-pointers"}));
}

TEST(DocumentScript, ThemeSchemeAndSafeAreaReachTheRootAndTheSheets) {
  DocumentScript script;
  // The sheet uses both ways of depending on the scheme, a media query and light-dark(), and both
  // are resolved when the page is built.
  run(script, ops_line({std::string(kAdoptBody), el(30, "style"), ins(30, 2),
                        R"({"op":"css","id":30,"text":"@media (prefers-color-scheme: dark){a{color:light-dark(red, blue)}}"})"}));
  auto page = [&] { return script.page(); };
  // In the light scheme the dark query becomes a width that no ordinary window reaches, and
  // light-dark() gives its first colour. In the dark scheme the width is 0, which matches every
  // window, and the second colour is taken.
  EXPECT_NE(page().find(R"(<style data-qwid="30">@media (min-width:999999px){a{color:red}}</style>)"),
            std::string::npos);
  EXPECT_EQ(run(script, R"({"type":"scheme","dark":true})"), "changed true\n");
  EXPECT_NE(page().find(R"(<style data-qwid="30">@media (min-width:0px){a{color:blue}}</style>)"), std::string::npos);
  EXPECT_NE(page().find("<html style=\"" + root_style(true) + "\">"), std::string::npos);
  EXPECT_EQ(run(script, R"({"type":"scheme","dark":true})"), "changed false\n");

  EXPECT_EQ(run(script, R"({"type":"theme","theme":{"colorScheme":"light","params":{"bg_color":"#ABCDEF"}}})"),
            "changed true\n");
  EXPECT_NE(page().find("--qm-theme-bg-color:#abcdef !important"), std::string::npos);
  EXPECT_NE(page().find("--qm-color-scheme:light !important"), std::string::npos);
  // The theme says light, but the sheets stay dark: they follow the scheme message, while the
  // theme sets the root variables.
  EXPECT_NE(page().find("@media (min-width:0px){a{color:blue}}"), std::string::npos);
  // After a client theme the scheme moves only the sheets.
  EXPECT_EQ(run(script, R"({"type":"scheme","dark":false})"), "changed true\n");
  EXPECT_NE(page().find("--qm-theme-bg-color:#abcdef !important"), std::string::npos);

  EXPECT_EQ(run(script, R"({"type":"safeArea","inset":{"bottom":24.5,"cornerRight":48}})"), "changed true\n");
  EXPECT_NE(page().find("--qm-content-safe-area-inset-bottom:24.5px !important"), std::string::npos);
  EXPECT_NE(page().find("--qm-content-safe-area-corner-right:48px !important"), std::string::npos);
  EXPECT_EQ(run(script, R"({"type":"safeArea","inset":{"bottom":24.5,"cornerRight":48}})"), "changed false\n");
  // A message without an inset resets the insets to zero, which counts as a change after the
  // values above.
  EXPECT_EQ(run(script, R"({"type":"safeArea"})"), "changed true\n");
  EXPECT_NE(page().find("--qm-content-safe-area-inset-bottom:0px !important"), std::string::npos);

  run(script, ops_line({R"({"op":"el","id":1,"adopt":"html"})"}));
  std::string before = page();
  // A custom property of this name set on the html element leaves the page as it was, whereas the
  // same one on the body appears in its style.
  run(script, ops_line({R"({"op":"style","id":1,"name":"--qm-button-bg","value":"red"})"}));
  EXPECT_EQ(page(), before);
  run(script, ops_line({R"({"op":"style","id":2,"name":"--qm-button-bg","value":"red"})"}));
  EXPECT_NE(page().find(R"(<body data-qwid="2" style="--qm-button-bg:red">)"), std::string::npos);
}

TEST(DocumentScript, CanvasesAreCreatedRunAndResized) {
  DocumentScript script;
  // The empty command list is enough to create the canvas at its default size and send a first
  // frame. As nothing was drawn, there is no second frame and no canvas-changed line.
  run(script, ops_line({std::string(kAdoptBody), el(40, "canvas"), ins(40, 2), R"({"op":"canvas","id":40,"cmds":[]})"}));
  EXPECT_EQ(script.context.calls,
            (std::vector<std::string>{"canvas-create 40 300x150", "canvas-frames 40 300x150 1", "canvas-run 40"}));
  EXPECT_NE(script.page().find(R"(<canvas data-qwid="40" src="qw-canvas:40/300x150"></canvas>)"), std::string::npos);
  script.context.calls.clear();
  // The width is clamped to 8192, and 8192 x 150 are 1,228,800 pixels, well within the budget.
  run(script, ops_line({R"({"op":"attr","id":40,"name":"width","value":"10000"})"}));
  EXPECT_EQ(script.context.calls, (std::vector<std::string>{"canvas-resize 40 8192x150", "canvas-frames 40 8192x150 1"}));
}

TEST(DocumentScript, ACanvasDrawingAnotherSeesItsFirstDrawingOfTheBatch) {
  DocumentScript script;
  run(script, ops_line({el(41, "canvas"), el(42, "canvas")}));
  // Canvas 41 comes first in the batch but draws from 42, so 42 has to be created and run before
  // it. The width of 42 is set while it has no state yet, so it is created at 20x150 at once and
  // no resize is logged.
  run(script, ops_line({R"({"op":"canvas","id":41,"cmds":[[0,"drawImage",{"n":42}]]})",
                        R"({"op":"attr","id":42,"name":"width","value":"20"})", R"({"op":"canvas","id":42,"cmds":[]})"}));
  EXPECT_EQ(script.context.calls,
            (std::vector<std::string>{"canvas-create 42 20x150", "canvas-frames 42 20x150 1", "canvas-run 42",
                                      "canvas-create 41 300x150", "canvas-frames 41 300x150 1", "canvas-run 41",
                                      "draw-image 42 found 20x150", "canvas-frames 41 300x150 1", "canvas-changed 41"}));
}

TEST(DocumentScript, CanvasesShareOnePixelBudget) {
  DocumentScript script;
  run(script, ops_line({el(60, "canvas", R"(,"attrs":[["width","4096"],["height","4096"]])"),
                        el(61, "canvas", R"(,"attrs":[["width","4096"],["height","2048"]])"),
                        R"({"op":"canvas","id":60})", R"({"op":"canvas","id":61})"}));
  // Each canvas logs create, frames and run, so index 3 is the first line of the second canvas.
  // Canvas 60 has used up all 16,777,216 pixels, which leaves 61 at 0x0.
  EXPECT_EQ(script.context.calls[3], "canvas-create 61 0x0");
  script.context.calls.clear();
  // Removing the element gives the pixels back but does not resize 61 by itself: the log holds
  // only the two forget lines.
  run(script, ops_line({R"({"op":"rm","id":60})"}));
  EXPECT_EQ(script.context.calls, (std::vector<std::string>{"forget-canvas 60", "forget-resize 60"}));
  script.context.calls.clear();
  // Each attribute operation resizes separately. The first pairs the new width with the state's
  // height of 0, an area of 0 that fits; the second makes it 4096 x 2048, or 8,388,608 pixels.
  run(script, ops_line({R"({"op":"attr","id":61,"name":"width","value":"4096"})",
                        R"({"op":"attr","id":61,"name":"height","value":"2048"})"}));
  EXPECT_EQ(script.context.calls, (std::vector<std::string>{"canvas-resize 61 4096x0", "canvas-frames 61 4096x0 1",
                                                            "canvas-resize 61 4096x2048",
                                                            "canvas-frames 61 4096x2048 1"}));
}

TEST(DocumentScript, StyleSheetsAreCollectedOutsideOtherSheets) {
  DocumentScript script;
  run(script, ops_line({std::string(kAdoptBody), el(50, "div"), ins(50, 2), el(51, "style"), ins(51, 50),
                        R"({"op":"css","id":51,"text":"a{}"})", el(52, "style"), R"({"op":"css","id":52,"text":"b{}"})",
                        ins(52, 51)}));
  // The div takes slot 3 and the outer sheet slot 4. The sheet inserted inside it is not
  // collected, although it has text of its own.
  EXPECT_EQ(script.style_sheet_lines(), "4 \"a{}\"\n");
}

TEST(DocumentScript, BadLinesAreReportedByNumber) {
  DocumentScript script;
  std::string out;
  auto error = script.run_script("# comment\n\n[1]\n", false, out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->exit_code, 2);
  EXPECT_EQ(error->message, "line 3: not a JSON object");
}

}  // namespace
}  // namespace shadow::test
