// The renderer's "query" messages and its bookkeeping after batches, over
// the real layout and the scripted client.
#include <gtest/gtest.h>

#include "document/testing/fake_client.h"
#include "helper/glue.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

using sandbox::JsonValue;

const char* const kSetup =
    R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},)"
    R"({"op":"el","id":10,"tag":"div","attrs":[["style","position:absolute;left:20px;top:30px;width:100px;height:50px;border:2px solid red;padding:3px"]]},)"
    R"({"op":"ins","id":10,"parent":2},)"
    R"({"op":"el","id":11,"tag":"span","attrs":[["style","position:absolute;left:5px;top:5px;width:10px;height:10px"]]},)"
    R"({"op":"ins","id":11,"parent":10},{"op":"text","id":13,"data":"t"},{"op":"ins","id":13,"parent":11},)"
    R"({"op":"el","id":14,"tag":"div"},)"
    R"({"op":"el","id":80,"tag":"svg","ns":"svg","attrs":[["style","position:absolute;left:0px;top:400px;width:100px;height:100px"]]},)"
    R"({"op":"ins","id":80,"parent":2},)"
    R"({"op":"el","id":81,"tag":"line","ns":"svg","attrs":[["x1","0"],["y1","0"],["x2","30"],["y2","40"]]},)"
    R"({"op":"ins","id":81,"parent":80}])";

// The order of the members matters: the end is built from the client's sink, so the client comes
// first, and destruction runs in reverse, so the renderer goes before the end and the client it
// talks to.
struct Fixture {
  document::testing::FakeClient client;
  std::shared_ptr<remote::RendererEnd> end =
      std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
  std::unique_ptr<Renderer> r;

  Fixture() {
    helper::RenderingInit init;
    init.width = 320;
    init.dpr = 1;
    init.end = end;
    r = std::make_unique<Renderer>(std::move(init));
    // The clock stands still at 0, so no time passes between batches and the promotion window in
    // the churn test can't run out.
    r->core().clock_override = [] { return 0.0; };
    // The default sheet has to be in place before the page is laid out; the box query below relies
    // on it for its offset parent.
    r->build_base_style_sheet();
    r->measured_update(true);
    ops(kSetup);
  }
  std::vector<JsonValue> host(const std::string& json) {
    // Text that doesn't parse fails the test with the text shown, and a default value is sent on
    // so that the empty optional is never dereferenced.
    std::optional<JsonValue> v = sandbox::json_parse(json);
    EXPECT_TRUE(v) << json;
    return r->handle_message(v ? *v : JsonValue());
  }
  void ops(const std::string& array) { host(R"({"type":"ops","ops":)" + array + "}"); }
  // The result record of one query message.
  std::string record(const std::string& message) {
    // A message may return other records too, such as sizes, so the first one of type "result" is
    // picked. The loop's r hides the renderer member of the same name.
    for (const JsonValue& r : host(message)) {
      const JsonValue* type = sandbox::json_object_get(r, "type");
      if (type && type->is_string() && type->as_string() == "result") return sandbox::json_to_string(r);
    }
    return "(none)";
  }
  std::string answer(const std::string& query) {
    const std::string rec = record(R"({"type":"query","qid":1,"query":)" + query + "}");
    const std::string head = R"({"type":"result","qid":1,"result":)";
    // Cuts off the fixed head and the record's closing brace:
    // {"type":"result","qid":1,"result":[]} gives []. A record with another head comes back whole,
    // so a mismatch shows it in full.
    return rec.rfind(head, 0) == 0 ? rec.substr(head.size(), rec.size() - head.size() - 1) : rec;
  }
  // The ids as text, "promoted 80" for one node and just "promoted" for none, so that a failed
  // comparison prints the set.
  std::string promoted() {
    std::string out = "promoted";
    for (std::int64_t id : r->core().promoted_nodes) out += " " + std::to_string(id);
    return out;
  }
};

TEST(RendererQueries, ResultRecordsCopyTheQidAndCarryPixelsOnce) {
  Fixture f;
  EXPECT_EQ(f.record(R"({"type":"query","qid":"a","query":{"q":"rect","id":10}})"),
            R"({"type":"result","qid":"a","result":{"x":20,"y":30,"width":110,"height":60,"top":30,"left":20,)"
            R"("right":130,"bottom":90}})");
  // A message without a qid is still answered, with null in its place.
  EXPECT_EQ(f.record(R"({"type":"query","query":{"q":"validity"}})"),
            R"({"type":"result","qid":null,"result":{"valid":true,"message":""}})");
  EXPECT_EQ(f.record(R"({"type":"query","qid":1})"), R"({"type":"result","qid":1,"result":{"error":"no query"}})");
  // 2 x 1 pixels of four bytes each are eight bytes, which take twelve base64 characters. They
  // travel beside the result, not inside it.
  EXPECT_EQ(f.record(R"({"type":"query","qid":7,"query":{"q":"imageData","w":2,"h":1}})"),
            R"({"type":"result","qid":7,"result":{"width":2,"height":1},"binaryBase64":"AAAAAAAAAAA="})");
  // The pixels belong to the imageData answer alone: the next query's record must not carry them
  // again.
  EXPECT_EQ(f.record(R"({"type":"query","qid":7,"query":{"q":"box"}})").find("binaryBase64"), std::string::npos);
  // A negative width counts as 0. With no pixels, the record has no binaryBase64 field at all.
  EXPECT_EQ(f.record(R"({"type":"query","qid":7,"query":{"q":"imageData","w":-3,"h":1}})"),
            R"({"type":"result","qid":7,"result":{"width":0,"height":1}})");
  EXPECT_TRUE(f.r->query_state().pending_image_base64.empty());
}

TEST(RendererQueries, AnswersFromTheLaidOutPage) {
  Fixture f;
  // The client size is the border box less the borders, 110 - 4 = 106 by 60 - 4 = 56. Point (28,
  // 38) lies inside node 11 and (50, 50) only inside node 10, while a huge finite coordinate hits
  // nothing and gives 0. Length 25 is half of the line's 50, hence (15, 20). The scripted client's
  // text is 12 px per character at 20 px, so "abc" measures 36.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"q":"box","id":10})",
       // Under the default sheet the body is the offset parent.
       R"({"offsetWidth":110,"offsetHeight":60,"offsetTop":30,"offsetLeft":20,"offsetParent":2,"clientWidth":106,)"
       R"("clientHeight":56,"clientTop":2,"clientLeft":2,"scrollWidth":106,"scrollHeight":56,"scrollTop":0,"scrollLeft":0})"},
      {R"({"q":"cs","id":10,"prop":"width"})", R"("100px")"},
      {R"({"q":"rects","id":14})", "[]"},
      {R"({"q":"elementFromPoint","x":50,"y":50})", "10"},
      {R"({"q":"elementFromPoint","x":28,"y":38})", "11"},
      {R"({"q":"elementFromPoint","x":1e308,"y":5})", "0"},
      {R"j({"q":"matchMedia","query":"(max-width: 600px)"})j", R"({"matches":true})"},
      {R"({"q":"svg","id":81,"method":"getPointAtLength","args":[25]})", R"({"x":15,"y":20})"},
      {R"({"q":"canvasCall","method":"getTransform"})", "[1,0,0,1,0,0]"},
      {R"({"q":"anims","id":10,"subtree":true})", R"({"list":[]})"},
      {R"({"q":"measureText","font":"20px sans-serif","text":"abc"})",
       R"({"width":36,"actualBoundingBoxLeft":0,"actualBoundingBoxRight":36,)"
       R"("actualBoundingBoxAscent":12.800000190734863,"actualBoundingBoxDescent":2.4000000953674316,)"
       R"("fontBoundingBoxAscent":16,"fontBoundingBoxDescent":4,"emHeightAscent":16,"emHeightDescent":4,)"
       R"("hangingBaseline":12.800000190734863,"alphabeticBaseline":0,"ideographicBaseline":-4})"},
  };
  for (const auto& [query, answer] : cases) EXPECT_EQ(f.answer(query), answer) << query;
  // While it existed without a box, node 14 answered with an empty list; once removed, its id is
  // an error.
  f.ops(R"([{"op":"rm","id":14}])");
  EXPECT_EQ(f.answer(R"({"q":"rect","id":14})"), R"({"error":"no such element"})");
}

TEST(RendererQueries, CanvasFontsAreReleasedWhenTheSharedResolverIsInstalled) {
  Fixture f;
  f.answer(R"({"q":"measureText","font":"20px sans-serif"})");
  f.answer(R"({"q":"measureText","font":"12px serif"})");
  css::FontMetrics m;
  // This font string was already resolved by the first measureText, so the call reuses its entry
  // and the count below stays at two, one for each distinct string.
  EXPECT_NE(f.r->canvas_font("20px sans-serif", m), 0u);
  EXPECT_EQ(m.ascent, 16);
  EXPECT_EQ(f.r->query_state().fonts.created.size(), 2u);
  // The log already holds the traffic of the set-up and the font creation, so only entries after
  // this point count as releases: one message for each of the two fonts.
  const std::size_t before = f.client.log().size();
  f.r->set_canvas_service(std::make_shared<helper::CanvasTextService>(std::make_shared<helper::GlueShared>(), nullptr));
  EXPECT_TRUE(f.r->query_state().fonts.by_text.empty());
  std::vector<std::string> released(f.client.log().begin() + static_cast<std::ptrdiff_t>(before), f.client.log().end());
  EXPECT_EQ(released.size(), 2u);
  // From here the shared cache resolves, and this renderer keeps nothing.
  EXPECT_EQ(f.answer(R"({"q":"measureText","font":"20px sans-serif","text":"ab"})").substr(0, 11), R"({"width":24)");
  EXPECT_TRUE(f.r->query_state().fonts.by_text.empty());
}

// Each batch's effect is read from the renderer's own state: first the list of live canvases, then
// the promoted nodes, the layer signature and the count of layer builds.
TEST(RendererQueries, BatchesKeepTheCanvasListAndPromoteChurningSvgRoots) {
  Fixture f;
  EXPECT_TRUE(f.r->widget_document().container.live_canvases.empty());
  f.ops(R"([{"op":"el","id":40,"tag":"canvas","attrs":[["width","7"],["height","3"]]},{"op":"ins","id":40,"parent":2},)"
        R"({"op":"canvas","id":40}])");
  const auto& canvases = f.r->widget_document().container.live_canvases;
  // Stops the test here if the list is empty, since the next lines index its first entry.
  ASSERT_EQ(canvases.size(), 1u);
  EXPECT_EQ(canvases[0].canvas, 40);
  EXPECT_EQ(canvases[0].width, 7);
  EXPECT_EQ(canvases[0].height, 3);

  // Attribute changes of an SVG child promote nothing; the second insertion
  // into the same root within the window promotes the root, which makes the
  // layers be built again.
  const std::string change = R"([{"op":"attr","id":81,"name":"x2","value":"31"}])";
  f.ops(change);
  EXPECT_EQ(f.promoted(), "promoted");
  f.ops(change);
  // An attribute change on an ordinary element between the SVG changes must not lead to a
  // promotion either.
  f.ops(R"([{"op":"attr","id":10,"name":"title","value":"a"}])");
  f.ops(change);
  EXPECT_EQ(f.promoted(), "promoted");
  // Taken before the insertions, so that the comparison at the end shows the layers were built
  // again.
  const std::uint64_t built = f.r->core().layer_signature;
  const std::string circle = R"([{"op":"el","id":82,"tag":"circle","ns":"svg"},{"op":"ins","id":82,"parent":80}])";
  f.ops(circle);
  // The same text again: node 82 is created and inserted a second time under the same id. It is
  // the root, 80, that gets promoted, not the inserted circle.
  f.ops(circle);
  EXPECT_EQ(f.promoted(), "promoted 80");
  EXPECT_NE(f.r->core().layer_signature, built);

  // An svg root gets no layer, so its promotion asks for no layer build at
  // each later update; a promoted element that can get one does.
  const std::uint64_t builds = f.r->core().layer_builds;
  f.r->measured_update(true);
  f.r->measured_update(true);
  EXPECT_EQ(f.r->core().layer_builds, builds);
  // Puts node 10 into the set directly, without going through churn. The one update that follows
  // must then add exactly one build to the count, which the two updates above left unchanged.
  f.r->core().promoted_nodes.insert(10);
  f.r->measured_update(true);
  EXPECT_EQ(f.r->core().layer_builds, builds + 1);
}

}  // namespace
}  // namespace renderer
