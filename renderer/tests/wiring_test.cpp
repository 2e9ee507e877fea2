// The renderer with the canvas interpreter and the animation step behind it:
// what a widget's canvas commands and animations make the renderer send and draw.
#include <bit>

#include <gtest/gtest.h>

#include "document/testing/fake_client.h"
#include "helper/host_side.h"
#include "renderer/renderer.h"
#include "wire/canvas_path.h"
#include "wire/le.h"
#include "wire/message.h"

namespace renderer {
namespace {

using sandbox::JsonValue;

JsonValue parse(const std::string& text) {
  std::optional<JsonValue> v = sandbox::json_parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : JsonValue();
}

// A renderer whose end records every one-way message it sends; requests go
// to the fake client's model.
struct Widget {
  document::testing::FakeClient client;
  std::vector<std::string> sent;
  std::shared_ptr<remote::RendererEnd> end;
  double clock = 0;
  std::unique_ptr<Renderer> r;

  explicit Widget(remote::RendererCaps caps = remote::RendererCaps())
      : end(std::make_shared<remote::RendererEnd>(
            std::make_shared<remote::OutboundSink>(
                [this](std::string bytes) {
                  sent.push_back(bytes);
                  client.sink()->send(std::move(bytes));
                },
                [this](std::string bytes) { return client.sink()->request(std::move(bytes)); }),
            caps)) {
    helper::RenderingInit init;
    init.width = 320;
    init.dpr = 1;
    init.end = end;
    r = std::make_unique<Renderer>(std::move(init));
    r->core().clock_override = [this] { return clock; };
    r->build_base_style_sheet();
    r->measured_update(true);
  }
  std::vector<JsonValue> host(const std::string& json) { return r->handle_message(parse(json)); }
  std::vector<JsonValue> ops(const std::string& array) { return host(R"({"type":"ops","ops":)" + array + "}"); }
  // The batch read as the host side reads it: its command lists kept as their text.
  std::vector<JsonValue> read_ops(const std::string& array) {
    helper::HostMessageRead read = helper::read_host_message(R"({"type":"ops","ops":)" + array + "}");
    EXPECT_TRUE(read.value) << array;
    return read.value ? r->handle_message(*read.value) : std::vector<JsonValue>();
  }
  // The item batches sent since the last call.
  std::vector<std::string> take_batches() {
    std::vector<std::string> out;
    for (std::string& m : sent)
      if (!m.empty() && wire::get_u8(m, 0) == wire::kItemBatch) out.push_back(std::move(m));
    sent.clear();
    return out;
  }
};

std::array<std::uint32_t, 3> header(const std::string& batch) {
  return {wire::get_u32(batch, 2), wire::get_u32(batch, 6), wire::get_u32(batch, 10)};
}
std::uint32_t item_count(const std::string& batch) { return wire::get_u32(batch, 20); }

std::string path_bytes(std::vector<std::uint8_t> commands, std::vector<float> coordinates) {
  std::string out;
  wire::encode_canvas_path(out, wire::CanvasPath{std::move(commands), std::move(coordinates)}, 1u << 20, 1u << 20);
  return out;
}

// A batch read with its command lists kept as their text draws what the
// built batch draws: the same item batches, a canvas drawn into another
// before it (its name spelt plainly or with an escape) drawn first.
TEST(CanvasWiring, KeptCommandListsDrawAsBuiltOnes) {
  const std::string page = R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
                           R"({"op":"el","id":7,"tag":"canvas","attrs":[["width","20"],["height","20"]]},)"
                           R"({"op":"ins","id":7,"parent":3},)"
                           R"({"op":"el","id":8,"tag":"canvas","attrs":[["width","10"],["height","10"]]},)"
                           R"({"op":"ins","id":8,"parent":3}])";
  for (const char* name : {"drawImage", "draw\\u0049mage"}) {
    const std::string batch = std::string(R"([{"op":"canvas","id":7,"cmds":[["c",")") + name +
                              R"(",{"n":8},1,2],["c","rect",0,0,5,5],["c","fill"],["c","rect",5,5,5,5],["c","fill"]]},)"
                              R"({"op":"canvas","id":8,"cmds":[["s","fillStyle","red"],["c","fillRect",0,0,9,9]]}])";
    Widget built, kept;
    built.ops(page);
    kept.read_ops(page);
    EXPECT_EQ(built.ops(batch), kept.read_ops(batch));
    const std::vector<std::string> sent = built.take_batches();
    EXPECT_EQ(sent, kept.take_batches()) << name;
    // Canvas 8 is drawn before canvas 7 draws it.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(header(sent.front())[0], 8u) << name;
    EXPECT_EQ(header(sent.back())[0], 7u) << name;
  }
}

TEST(CanvasWiring, ACanvasCommandListLeavesAsAnItemBatchOfItsCanvas) {
  Widget w;
  w.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
        R"({"op":"el","id":7,"tag":"canvas","attrs":[["width","100"],["height","50"]]},{"op":"ins","id":7,"parent":3}])");
  EXPECT_TRUE(w.take_batches().empty());  // no canvas context before its first list

  w.r->fields().dirty[0] = false;
  w.ops(R"([{"op":"canvas","id":7,"cmds":[["s","fillStyle","red"],["c","fillRect",10,10,20,20]]}])");
  std::vector<std::string> batches = w.take_batches();
  ASSERT_EQ(batches.size(), 2u);
  // The new context's one default record, then the list's fill.
  EXPECT_EQ(header(batches[0]), (std::array<std::uint32_t, 3>{7, 100, 50}));
  EXPECT_EQ(item_count(batches[0]), 1u);
  EXPECT_EQ(header(batches[1]), (std::array<std::uint32_t, 3>{7, 100, 50}));
  EXPECT_EQ(item_count(batches[1]), 1u);
  EXPECT_EQ(wire::get_u8(batches[1], 24), 1);  // a fill record
  EXPECT_NE(batches[1].find(path_bytes({0, 1, 1, 1, 4}, {10, 10, 30, 10, 30, 30, 10, 30})), std::string::npos);
  EXPECT_TRUE(w.r->fields().dirty[0]);
  // The page shows the canvas by its id and size.
  EXPECT_NE(w.r->core().page_text.view().find("qw-canvas:7/100x50"), std::string::npos);

  // A list that draws nothing sends nothing; a resize sends the reset at the new size.
  w.ops(R"([{"op":"canvas","id":7,"cmds":[["s","lineWidth",3]]}])");
  EXPECT_TRUE(w.take_batches().empty());
  w.ops(R"([{"op":"attr","id":7,"name":"width","value":"40"}])");
  batches = w.take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(header(batches[0]), (std::array<std::uint32_t, 3>{7, 40, 50}));
  EXPECT_EQ(wire::get_u8(batches[0], 24), 0);  // a reset record
}

// A draw record past the link's caps is left out, and its violation is among
// the step's records, which the host side hands to the host's diagnostics.
TEST(CanvasWiring, ADrawRecordPastTheLinkCapsIsLeftOutWithAViolation) {
  remote::RendererCaps caps;
  caps[wire::kCapOwnBytes] = 8;
  Widget w(caps);
  w.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
        R"({"op":"el","id":7,"tag":"canvas","attrs":[["width","100"],["height","50"]]},{"op":"ins","id":7,"parent":3}])");
  const std::vector<JsonValue> records = w.ops(R"([{"op":"canvas","id":7,"cmds":[["c","fillRect",10,10,20,20]]}])");
  std::vector<std::string> details;
  for (const JsonValue& r : records)
    if (const JsonValue* d = sandbox::json_object_get(r, "detail")) details.push_back(sandbox::json_to_string(*d));
  EXPECT_EQ(details, std::vector<std::string>{
                         R"("canvas 7: 1 draw record(s) left out, each past the renderer link's message caps")"});
}

std::string text_of(const std::vector<JsonValue>& records) {
  std::string out;
  for (const JsonValue& r : records) out += sandbox::json_to_string(r) + "\n";
  return out;
}

// The composed units' kinds and rectangles.
std::string painted(Renderer& r) {
  std::string out;
  for (const wire::PaintUnit& u : r.compose_layers().units) {
    out += std::to_string(u.kind);
    for (std::uint32_t v : u.rect_a) out += "," + document::testing::float_text(std::bit_cast<float>(v));
    out += " ";
  }
  return out;
}

TEST(AnimationWiring, AScriptAnimationRepaintsEachFrameUntilItEnds) {
  Widget w;
  w.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
        R"({"op":"el","id":5,"tag":"div","attrs":[["style","background-color:#ff0000;width:100px;height:40px"]]},)"
        R"({"op":"ins","id":5,"parent":3}])");
  const std::string still = painted(*w.r);
  w.clock = 100;
  w.host(R"({"type":"anim","now":0,"anims":[{"aid":1,"target":5,"keyframes":[)"
         R"({"offset":0,"values":{"padding-left":"0px"}},{"offset":1,"values":{"padding-left":"100px"}}],)"
         R"("timing":{"duration":1000,"easing":"linear"},"startTime":0}]})");
  // The message's clock runs 100 ms behind the renderer's: its start time 0 is 100 here.
  EXPECT_EQ(w.r->core().previous_values[5], (std::vector<std::pair<std::string, std::string>>{{"padding-left", "0px"}}));
  EXPECT_TRUE(w.r->flush_state().animations_need_frame(0.1));

  w.clock = 600;
  w.r->frame_tick();
  const std::string halfway = painted(*w.r);
  EXPECT_EQ(w.r->core().previous_values[5], (std::vector<std::pair<std::string, std::string>>{{"padding-left", "50px"}}));
  EXPECT_NE(halfway, still);
  EXPECT_NE(halfway.find(",150,40"), std::string::npos) << halfway;  // the box is 50 px wider
  EXPECT_TRUE(w.r->flush_state().animations_need_frame(0.6));

  // Over at 1100 (without fill): no value, no further frame, the first picture again.
  w.clock = 1100;
  w.r->frame_tick();
  EXPECT_TRUE(w.r->core().previous_values.empty());
  EXPECT_FALSE(w.r->flush_state().animations_need_frame(1.1));
  EXPECT_EQ(painted(*w.r), still);
}

TEST(AnimationWiring, CssAnimationsAndTransitionsQueueTheirEventsWithTheFrames) {
  Widget w;
  w.host(R"({"type":"listen","types":["animationiteration"]})");
  // Declared on the first batch: the start event leaves with it.
  EXPECT_NE(text_of(w.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
                          R"({"op":"el","id":30,"tag":"style"},{"op":"ins","id":30,"parent":3},)"
                          R"({"op":"css","id":30,"text":"@keyframes fade{from{opacity:0}to{opacity:1}}"},)"
                          R"({"op":"el","id":5,"tag":"div","attrs":[["style","animation: fade 1s linear 2"]]},)"
                          R"({"op":"el","id":7,"tag":"div","attrs":[["style","opacity:1;transition:opacity 1s linear"]]},)"
                          R"({"op":"ins","id":5,"parent":3},{"op":"ins","id":7,"parent":3}])"))
                .find(R"({"type":"event","ev":{"type":"animationstart","targetId":5,"animationName":"fade","elapsedTime":0},"trusted":true})"),
            std::string::npos);
  const std::string iteration =
      R"({"type":"event","ev":{"type":"animationiteration","targetId":5,"animationName":"fade","elapsedTime":1},"trusted":true})"
      "\n";
  const std::string end =
      R"({"type":"event","ev":{"type":"animationend","targetId":5,"animationName":"fade","elapsedTime":2},"trusted":true})"
      "\n";
  const std::string transition_end =
      R"({"type":"event","ev":{"type":"transitionend","targetId":7,"propertyName":"opacity","elapsedTime":1},"trusted":true})"
      "\n";
  struct Frame {
    double ms;
    std::string events;
    bool need;
  };
  auto run = [&](std::initializer_list<Frame> frames) {
    for (const Frame& f : frames) {
      w.clock = f.ms;
      EXPECT_EQ(text_of(w.r->frame_tick()), f.events) << f.ms;
      EXPECT_EQ(w.r->flush_state().animations_need_frame(f.ms / 1000), f.need) << f.ms;
    }
  };
  run({{500, "", true}, {1000, iteration, true}});
  // The layout queries list the renderer's own animations.
  const std::string listing = text_of(w.host(R"({"type":"query","qid":1,"query":{"q":"anims","id":5}})"));
  EXPECT_NE(listing.find(R"("kind":"animation","id":5,"name":"fade")"), std::string::npos) << listing;
  // While an animation wants frames a small batch's update waits for the
  // next one (no input came within 0.25 s); that frame starts the transition.
  w.clock = 1500;
  w.ops(R"([{"op":"attr","id":7,"name":"style","value":"opacity:0;transition:opacity 1s linear"}])");
  EXPECT_EQ(w.r->animation_store().transitions.count(7), 0u);
  EXPECT_TRUE(w.r->document().render_pending);
  EXPECT_EQ(text_of(w.r->frame_tick()), "");
  EXPECT_EQ(w.r->animation_store().transitions.count(7), 1u);
  // The frame after the end applies it (the end event), then no frame is needed.
  run({{1600, "", true}, {2000, end, true}, {2600, transition_end, false}, {3000, "", false}});
  EXPECT_TRUE(w.r->animation_store().transitions.empty());
}

TEST(AnimationWiring, AStoppedWidgetRunsNoAnimationMessage) {
  Widget w;
  w.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":5,"tag":"div"},{"op":"ins","id":5,"parent":3}])");
  w.host(R"({"type":"frozen","reason":"paused"})");
  w.host(R"({"type":"anim","now":0,"anims":[{"aid":1,"target":5,"keyframes":[)"
         R"({"offset":0,"values":{"padding-left":"0px"}},{"offset":1,"values":{"padding-left":"100px"}}],)"
         R"("timing":{"duration":1000},"startTime":0}]})");
  EXPECT_TRUE(w.r->animation_store().script_animations.empty());
  EXPECT_FALSE(w.r->flush_state().animations_need_frame(0));
}

}  // namespace
}  // namespace renderer
