// The bed's layout queries, layer transforms and bookkeeping after node
// operations over one laid-out page, with the exact lines they print.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/widget_bed/input_bed.h"

namespace widget_bed {
namespace {

// A bordered, padded box holding a small span with a text, a detached div,
// and an SVG root holding a 30 x 40 line.
const std::string kPage =
    R"(ops [{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},)"
    R"({"op":"el","id":10,"tag":"div","attrs":[["style","position:absolute;left:20px;top:30px;width:100px;height:50px;border:2px solid red;padding:3px"]]},)"
    R"({"op":"ins","id":10,"parent":2},)"
    R"({"op":"el","id":11,"tag":"span","attrs":[["style","position:absolute;left:5px;top:5px;width:10px;height:10px"]]},)"
    R"({"op":"ins","id":11,"parent":10},{"op":"text","id":13,"data":"t"},{"op":"ins","id":13,"parent":11},)"
    R"({"op":"el","id":14,"tag":"div"},)"
    R"({"op":"el","id":80,"tag":"svg","ns":"svg","attrs":[["style","position:absolute;left:0px;top:400px;width:100px;height:100px"]]},)"
    R"({"op":"ins","id":80,"parent":2},)"
    R"({"op":"el","id":81,"tag":"line","ns":"svg","attrs":[["x1","0"],["y1","0"],["x2","30"],["y2","40"]]},)"
    R"({"op":"ins","id":81,"parent":80}])"
    "\n";

// The first record kPage prints, at a viewport of 320 x 50. after_page checks it and cuts it off,
// so the expected texts below hold just what the test's own lines produce.
const std::string kSize = R"(out {"type":"size","width":320,"height":50,"innerWidth":320,"innerHeight":50,"dpr":1})";

// What the lines print after the page's own output.
std::string after_page(const std::string& lines) {
  // kPage goes before the lines on each call, so a test can call this several times and meet the
  // same ids and layout. Callers end their own lines with a newline.
  const std::string all = run_bed(kPage + lines);
  // EXPECT and not ASSERT, since gtest's ASSERT needs a function that returns void. After a
  // mismatch the code goes on, and output shorter than the record and its newline makes the second
  // substr throw std::out_of_range.
  EXPECT_EQ(all.substr(0, kSize.size() + 1), kSize + "\n");
  return all.substr(kSize.size() + 1);
}

// The query is pasted in as raw JSON, so the caller quotes and escapes it. The qid is fixed at 1;
// the test that looks at qids writes its messages out in full.
std::string ask(const std::string& query) { return R"(query {"type":"query","qid":1,"query":)" + query + "}\n"; }
std::string answer(const std::string& result) { return R"(out {"type":"result","qid":1,"result":)" + result + "}\n"; }

// Each query asked in turn on one page; each answer is exact.
void expect_answers(const std::vector<std::pair<std::string, std::string>>& table) {
  // The whole table goes through one run and the output is compared as one text, so a record too
  // many, too few or out of order fails just as a wrong one does.
  std::string lines, expected;
  for (const auto& [query, result] : table) {
    lines += ask(query);
    expected += answer(result);
  }
  EXPECT_EQ(after_page(lines), expected);
}

// An element without a layout box still answers numbers for its rect, not an error.
const std::string kZeroRect = R"({"x":0,"y":0,"width":0,"height":0,"top":0,"left":0,"right":0,"bottom":0})";
// The border box: 100 + 2 * 3 of padding + 2 * 2 of border is 110 wide, and 50 + 6 + 4 is 60 high,
// so right is 20 + 110 = 130 and bottom is 30 + 60 = 90.
const std::string kBoxRect = R"({"x":20,"y":30,"width":110,"height":60,"top":30,"left":20,"right":130,"bottom":90})";

// The qid comes back as the JSON it was, be it a number, string or array, and as null when absent.
// A message without a query, even a bare array, answers "no query", while a null query is present
// but names no kind and answers "unknown query". Text that does not parse gets an error line and
// no result record.
TEST(BedQueries, ResultRecordsCopyTheQidAndAnswerAMessageWithoutQuery) {
  // What box answers when it is asked without an id.
  const std::string zeros =
      R"({"offsetWidth":0,"offsetHeight":0,"offsetTop":0,"offsetLeft":0,"offsetParent":0,"clientWidth":0,)"
      R"("clientHeight":0,"clientTop":0,"clientLeft":0,"scrollWidth":0,"scrollHeight":0,"scrollTop":0,"scrollLeft":0})";
  EXPECT_EQ(after_page(R"(query {"type":"query","qid":7,"query":{"q":"box"}})"
                       "\n"
                       R"(query {"type":"query","qid":"a","query":{"q":"validity"}})"
                       "\n"
                       R"(query {"type":"query","qid":[1,{"b":null}],"query":{"q":"validity"}})"
                       "\n"
                       R"(query {"type":"query","query":{"q":"validity"}})"
                       "\n"
                       R"(query {"type":"query","qid":1})"
                       "\n"
                       R"(query {"type":"query","qid":2,"query":null})"
                       "\n"
                       "query [1]\nquery {\n"),
            R"(out {"type":"result","qid":7,"result":)" + zeros + "}\n" +
                R"(out {"type":"result","qid":"a","result":{"valid":true,"message":""}})" "\n"
                R"(out {"type":"result","qid":[1,{"b":null}],"result":{"valid":true,"message":""}})" "\n"
                R"(out {"type":"result","qid":null,"result":{"valid":true,"message":""}})" "\n"
                R"(out {"type":"result","qid":1,"result":{"error":"no query"}})" "\n"
                R"(out {"type":"result","qid":2,"result":{"error":"unknown query"}})" "\n"
                R"(out {"type":"result","qid":null,"result":{"error":"no query"}})" "\n"
                "error bad JSON\n");
}

// The client size leaves out the border: 100 + 6 = 106 by 50 + 6 = 56. The span lies 5px inside
// the div's padding edge, so it starts at 20 + 2 + 5 = 27 and 30 + 2 + 5 = 37. The point 28,38 is
// therefore in the span, while 50,50 hits the div alone.
TEST(BedQueries, ElementMetricsAndLookupsAnswerFromTheLayout) {
  // The id 3000000000 is above 2147483647, the largest signed 32-bit integer, and must answer like
  // an unknown id instead of wrapping round to some other element.
  expect_answers({
      {R"({"q":"box","id":10})",
       R"({"offsetWidth":110,"offsetHeight":60,"offsetTop":30,"offsetLeft":20,"offsetParent":2,"clientWidth":106,)"
       R"("clientHeight":56,"clientTop":2,"clientLeft":2,"scrollWidth":106,"scrollHeight":56,"scrollTop":0,"scrollLeft":0})"},
      {R"({"q":"rect","id":10})", kBoxRect},
      {R"({"q":"rects","id":10})", "[" + kBoxRect + "]"},
      {R"({"q":"cs","id":10,"prop":"width"})", R"("100px")"},
      // The detached element has a shadow node and no layout element.
      {R"({"q":"rect","id":14})", kZeroRect},
      {R"({"q":"rects","id":14})", "[]"},
      {R"({"q":"cs","id":14})", "{}"},
      {R"({"q":"cs","id":14,"prop":"width"})", R"("")"},
      {R"({"q":"svg","id":14,"method":"getBBox"})", R"({"error":"unsupported"})"},
      // Unknown ids and non-elements whatever the kind; unknown kinds.
      {R"({"q":"box","id":5})", R"({"error":"no such element"})"},
      {R"({"q":"nope","id":5})", R"({"error":"no such element"})"},
      {R"({"q":"nope"})", R"({"error":"unknown query"})"},
      {"{}", R"({"error":"unknown query"})"},
      {R"({"q":"box","id":13})", R"({"error":"no such element"})"},
      {R"({"q":"box","id":3000000000})", R"({"error":"no such element"})"},
      // The bed's hit test from the root.
      {R"({"q":"elementFromPoint","x":50,"y":50})", "10"},
      {R"({"q":"elementFromPoint","x":28,"y":38})", "11"},
      {R"({"q":"elementFromPoint","x":1e308,"y":5})", "0"},
  });
  // A removed element is no longer known.
  EXPECT_EQ(after_page(ask(R"({"q":"rect","id":14})") + "ops [{\"op\":\"rm\",\"id\":14}]\n" +
                       ask(R"({"q":"rect","id":14})")),
            answer(kZeroRect) + answer(R"({"error":"no such element"})"));
}

// The line from 0,0 to 30,40 is 50 long (900 + 1600 = 2500), so length 25 is its middle, 15,20. A
// negative length is held at the start, and an argument that is no number answers the start too.
// At a width of 320 the maximum of 600px matches and the minimum of 400px does not.
TEST(BedQueries, MediaViewportAndSvgAnswersFollowTheBed) {
  // The text lands in a JSON string unescaped, so it must hold no quote or backslash.
  auto media = [](const std::string& text) { return R"({"q":"matchMedia","query":")" + text + "\"}"; };
  expect_answers({
      {media("(PREFERS-COLOR-SCHEME: DARK)"), R"({"matches":false})"},
      {media("(max-width: 600px)"), R"({"matches":true})"},
      {media("(max-width: wide)"), R"({"matches":false})"},
      {media("(min-width: 400px)"), R"({"matches":false})"},
      {media("(hover: none)"), R"({"matches":true})"},
      {media("(hover: hover)"), R"({"matches":false})"},
      {media("(pointer: coarse)"), R"({"matches":true})"},
      {media(""), R"({"matches":false})"},
      {R"({"q":"matchMedia"})", R"({"matches":false})"},
      {R"({"q":"validity"})", R"({"valid":true,"message":""})"},
      {R"({"q":"viewport"})", R"({"innerWidth":320,"innerHeight":50,"dpr":1})"},
      {R"({"q":"svg","id":81,"method":"getTotalLength"})", "50"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":[25]})", R"({"x":15,"y":20})"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":[-5]})", R"({"x":0,"y":0})"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":["x"]})", R"({"x":0,"y":0})"},
      {R"({"q":"svg","id":81,"method":"getBBox"})", R"({"x":0,"y":0,"width":30,"height":40})"},
      {R"({"q":"svg","id":81,"method":"nope"})", R"({"error":"unsupported"})"},
      {R"({"q":"svg","id":10,"method":"getBBox"})", R"({"error":"unsupported"})"},
  });
}

// The limit of 250px lies between the old width 320 and the new 200, so an answer from the old
// layout would be false. That raw string has the delimiter j because the query itself contains a
// parenthesis followed by a quote, which would end a plain one.
TEST(BedQueries, PendingUpdateRunsBeforeTheAnswer) {
  // The width change lays out at the query: its size record comes first and
  // the answer sees the new width.
  EXPECT_EQ(after_page("width 200\n" + ask(R"({"q":"viewport"})") + ask(R"j({"q":"matchMedia","query":"(max-width: 250px)"})j")),
            R"(out {"type":"size","width":200,"height":50,"innerWidth":200,"innerHeight":50,"dpr":1})" "\n" +
                answer(R"({"innerWidth":200,"innerHeight":50,"dpr":1})") + answer(R"({"matches":true})"));
}

// A pixel takes four bytes, so 2 x 1 gives eight zero bytes. A negative width becomes 0 and
// carries no bytes, 4097 x 4096 is refused, and a width of 10000 is cut to 8192.
TEST(BedQueries, ImageDataBytesRideOnlyOnTheirOwnRecord) {
  // The validity query comes last to show that the bytes of the record before it are not sent
  // again.
  const std::string out = after_page(ask(R"({"q":"imageData","w":2,"h":1})") + ask(R"({"q":"imageData","w":-3,"h":1})") +
                                     ask(R"({"q":"imageData","w":4097,"h":4096})") +
                                     ask(R"({"q":"imageData","w":10000,"h":1})") + ask(R"({"q":"validity"})"));
  // 8192 pixels are 32,768 bytes. Base64 turns three bytes into four characters, so 10,923 groups
  // are needed; the last one holds two bytes and ends in a single "=".
  const std::string wide = R"(out {"type":"result","qid":1,"result":{"width":8192,"height":1},"binaryBase64":")" +
                           std::string(43691, 'A') + "=\"}\n";  // 43,692 characters
  EXPECT_EQ(out, R"(out {"type":"result","qid":1,"result":{"width":2,"height":1},"binaryBase64":"AAAAAAAAAAA="})" "\n" +
                     answer(R"({"width":0,"height":1})") + answer(R"({"error":"too large"})") + wide +
                     answer(R"({"valid":true,"message":""})"));
}

// Without a canvas some reads answer a default, such as the identity matrix or an empty dash list,
// while toDataURL and a call without a method answer an error. At 20px the three letters take 12
// each, so the width is 36. The long decimals are 32-bit floats printed as doubles:
// 12.800000190734863 is the float nearest to 12.8.
TEST(BedQueries, CanvasQueriesWithoutACanvasAndTheListings) {
  auto call = [](const std::string& method) { return R"({"q":"canvasCall","method":")" + method + "\"}"; };
  expect_answers({
      {call("getTransform"), "[1,0,0,1,0,0]"},
      {call("getLineDash"), "[]"},
      {call("isPointInPath"), "false"},
      {call("isPointInStroke"), "false"},
      {call("toDataURL"), R"({"error":"no canvas"})"},
      {R"({"q":"canvasCall"})", R"({"error":"no canvas"})"},
      {R"({"q":"anims"})", R"({"list":[]})"},
      {R"({"q":"anims","id":10,"subtree":true})", R"({"list":[]})"},
      {R"({"q":"measureText","font":"20px sans-serif","text":"abc"})",
       R"({"width":36,"actualBoundingBoxLeft":0,"actualBoundingBoxRight":36,"actualBoundingBoxAscent":12.800000190734863,)"
       R"("actualBoundingBoxDescent":2.4000000953674316,"fontBoundingBoxAscent":16,"fontBoundingBoxDescent":4,)"
       R"("emHeightAscent":16,"emHeightDescent":4,"hangingBaseline":12.800000190734863,"alphabeticBaseline":0,)"
       R"("ideographicBaseline":-4})"},
  });
}

// Canvas 41 is listed although it is never inserted, and with no size attributes it has HTML's
// default of 300 x 150. Removing 40 takes it off the list, and an empty list prints the bare word.
TEST(BedQueries, CanvasListFollowsTheDocumentsCanvases) {
  EXPECT_EQ(after_page("canvases\n"
                       R"(ops [{"op":"el","id":40,"tag":"canvas","attrs":[["width","5"],["height","6"]]},{"op":"ins","id":40,"parent":2},)"
                       R"({"op":"canvas","id":40},{"op":"el","id":41,"tag":"canvas"},{"op":"canvas","id":41}])"
                       "\ncanvases\n" +
                       ask(R"({"q":"imageData","id":40,"w":1,"h":1})") + ask(R"({"q":"canvasCall","id":40,"method":"getLineDash"})") +
                       "ops [{\"op\":\"rm\",\"id\":40}]\ncanvases\n"),
            "canvases\ncanvases 40:5x6 41:300x150\n"
            // The bed's pixel reads answer none: zeros of the asked size.
            R"(out {"type":"result","qid":1,"result":{"width":1,"height":1},"binaryBase64":"AAAAAA=="})" "\n" +
                answer("[]") + "canvases 41:300x150\n");
}

TEST(BedQueries, SvgRootChangedInThreeConsecutiveBatchesIsPromoted) {
  // The batch asks for the layers right after itself, so the expected text has one listing for
  // each use. Setting x2 to 31 again still counts as a change, although the value stays the same.
  const std::string line = R"(ops [{"op":"attr","id":81,"name":"x2","value":"31"}])" "\nlayers\n";
  // This batch touches just the div and asks for no listing, so it adds nothing to the expected
  // text.
  const std::string other = R"(ops [{"op":"attr","id":10,"name":"title","value":"a"}])" "\n";
  const std::string circle =
      R"(ops [{"op":"el","id":82,"tag":"circle","ns":"svg"},{"op":"ins","id":82,"parent":80}])" "\nlayers\n";
  // The promoted layer is named by the id of the SVG root, 80, not by the line or circle that
  // changed.
  const std::string none = "layers promoted - signature 1\n", svg = "layers promoted 80 signature 0\n";
  // The page's own batch inserted into the SVG, so it counts as the first.
  EXPECT_EQ(after_page("layers\n" + line + line), none + none + svg);
  // After a batch that leaves the SVG alone: promoted on the third.
  EXPECT_EQ(after_page(other + line + line + line + line), none + none + svg + svg);
  // The batch in between starts the count anew: two in a row, a break, then one, which never makes
  // three.
  EXPECT_EQ(after_page(other + line + line + other + line), none + none + none);
  // An insertion counts for its parent's SVG root.
  EXPECT_EQ(after_page(other + circle + circle + circle), none + none + svg);
}

// The transform works about the middle of the box given on the line, which for 20 30 100 50 is
// 70,55. Scaling by 2 about it shifts by 70 - 140 = -70 and 55 - 110 = -55, and the translate of
// 10 and 5 makes that -60 and -50. The last number is the opacity.
TEST(BedQueries, LayerTransformsReadTheInlineProperties) {
  // Layer 11 answers the identity although its parent 10 is scaled, so an element's line holds its
  // own properties alone. An opacity of 150% is held at 1, an unreadable one answers "layer 0" as
  // an unknown id does, and a missing or nan number answers the usage line.
  EXPECT_EQ(after_page(R"(ops [{"op":"style","id":10,"name":"translate","value":"10px 5px"},{"op":"style","id":10,"name":"scale","value":"2"}])"
                       "\nlayer 10 20 30 100 50\nlayer 11 0 0 10 10\nlayer 999 0 0 10 10\n"
                       R"(ops [{"op":"style","id":11,"name":"opacity","value":"150%"}])"
                       "\nlayer 11 0 0 10 10\n"
                       R"(ops [{"op":"style","id":11,"name":"opacity","value":"0.25"}])"
                       "\nlayer 11 0 0 10 10\n"
                       R"(ops [{"op":"style","id":11,"name":"opacity","value":"x"}])"
                       "\nlayer 11 0 0 10 10\nlayer 11 0 0 10\nlayer 11 0 0 10 nan\n"),
            "layer 1 2 0 0 2 -60 -50 0 1\nlayer 1 1 0 0 1 0 0 0 1\nlayer 0\nlayer 1 1 0 0 1 0 0 0 1\n"
            "layer 1 1 0 0 1 0 0 0 0.25\nlayer 0\nerror layer ID X Y W H\nerror layer ID X Y W H\n");
}

}  // namespace
}  // namespace widget_bed
