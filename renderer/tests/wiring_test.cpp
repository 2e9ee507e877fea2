// The renderer with the canvas interpreter and the animation step behind it:
// what a widget's canvas commands and animations make the renderer send and draw.
#include <gtest/gtest.h>

#include "document/testing/fake_client.h"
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
  std::shared_ptr<remote::RendererEnd> end = std::make_shared<remote::RendererEnd>(
      std::make_shared<remote::OutboundSink>(
          [this](std::string bytes) {
            sent.push_back(bytes);
            client.sink()->send(std::move(bytes));
          },
          [this](std::string bytes) { return client.sink()->request(std::move(bytes)); }),
      remote::RendererCaps());
  double clock = 0;
  std::unique_ptr<Renderer> r;

  Widget() {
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
  EXPECT_NE(w.r->core().page_text.find("qw-canvas:7/100x50"), std::string::npos);

  // A list that draws nothing sends nothing; a resize sends the reset at the new size.
  w.ops(R"([{"op":"canvas","id":7,"cmds":[["s","lineWidth",3]]}])");
  EXPECT_TRUE(w.take_batches().empty());
  w.ops(R"([{"op":"attr","id":7,"name":"width","value":"40"}])");
  batches = w.take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(header(batches[0]), (std::array<std::uint32_t, 3>{7, 40, 50}));
  EXPECT_EQ(wire::get_u8(batches[0], 24), 0);  // a reset record
}

}  // namespace
}  // namespace renderer
