#include <bit>

#include <gtest/gtest.h>

#include "canvas/canvas_side.h"
#include "remote/renderer_caps.h"
#include "shadow/shadow_tree.h"
#include "shadow/testing/plain_context.h"

namespace canvas {
namespace {

class WidgetCanvasSideTest : public ::testing::Test {
 protected:
  shadow::ShadowDocument document = shadow::new_shadow_document();
  shadow::testing::PlainOperationContext operations;
  WidgetCanvasSide side;

  void add(std::uint32_t id, std::int32_t w, std::int32_t h) {
    shadow::CanvasContext context(document, operations);
    document.canvases.emplace(id, side.create(id, w, h, context));
  }
  // Runs one list the way the shadow tree does: the state out of the table meanwhile.
  shadow::CanvasFrames run(std::uint32_t id, std::string_view list) {
    shadow::CanvasState state = std::move(document.canvases.at(id));
    document.canvases.erase(id);
    shadow::CanvasContext context(document, operations, id, &state);
    shadow::CanvasFrames frames;
    auto commands = sandbox::json_parse(list);
    EXPECT_TRUE(commands.has_value());
    side.run(state, context, &*commands, frames);
    document.canvases.emplace(id, std::move(state));
    return frames;
  }
};

std::string path_bytes(std::vector<std::uint8_t> commands, std::vector<float> coordinates) {
  std::string out;
  wire::encode_canvas_path(out, wire::CanvasPath{std::move(commands), std::move(coordinates)}, 1u << 20, 1u << 20);
  return out;
}
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST_F(WidgetCanvasSideTest, RecordsBecomeFramesWithTheirKindsFieldsAndPaths) {
  add(1, 100, 100);
  shadow::CanvasFrames frames;
  for (const char* list : {R"([["s","fillStyle","red"],["c","fillRect",10,10,20,20]])",
                           R"([["c","translate",5,5],["c","scale",2,2],["c","fillRect",0,0,10,10]])",
                           R"([["r",100,100],["s","lineWidth",4],["c","arc",50,50,10,0,3.141592653589793],["c","stroke"]])",
                           R"([["pn",7,"M10 20L30 40"],["c","stroke",{"p":7}]])",
                           R"([["c","setLineDash",[5]],["c","beginPath"],["c","rect",0,0,10,10],["c","clip"],["c","stroke"]])"}) {
    shadow::CanvasFrames part = run(1, list);
    frames.insert(frames.end(), part.begin(), part.end());
  }
  ASSERT_EQ(frames.size(), 6u);
  const wire::BatchItem defaults;
  // fill, red
  EXPECT_EQ(frames[0].kind, 1);
  EXPECT_EQ(frames[0].bytes, path_bytes({0, 1, 1, 1, 4}, {10, 10, 30, 10, 30, 30, 10, 30}));
  EXPECT_EQ(frames[0].style_four, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(frames[0].style_byte, 0);
  EXPECT_EQ(frames[0].transform, defaults.transform);
  EXPECT_EQ(frames[0].float4, 1.0f);
  EXPECT_EQ(frames[0].float7, 10.0f);
  EXPECT_TRUE(frames[0].flag34);  // smoothing on: the bit is left out
  EXPECT_EQ(frames[0].float28, -1.0f);
  // fill under a transform
  EXPECT_EQ(frames[1].transform, (std::array<float, 6>{2, 0, 0, 2, 5, 5}));
  EXPECT_EQ(frames[1].bytes, path_bytes({0, 1, 1, 1, 4}, {5, 5, 25, 5, 25, 25, 5, 25}));
  // reset, then the stroke of the arc
  EXPECT_EQ(frames[2].kind, 0);
  EXPECT_TRUE(frames[2].bytes.empty());
  EXPECT_EQ(frames[2].style_four, defaults.style_four);
  EXPECT_EQ(frames[3].kind, 2);
  EXPECT_EQ(frames[3].float4, 4.0f);
  EXPECT_EQ(frames[3].style_four, defaults.style_four);
  EXPECT_EQ(frames[3].bytes.size(), 8u + 3 + 4 * 14);
  // the stored path, then a dashed, clipped stroke
  EXPECT_EQ(frames[4].bytes, path_bytes({0, 1}, {10, 20, 30, 40}));
  EXPECT_EQ(frames[5].list8, (std::vector<std::uint32_t>{bits(5), bits(5)}));
  ASSERT_TRUE(frames[5].run_group);
  ASSERT_EQ(frames[5].run_group->entries.size(), 1u);
  EXPECT_EQ(frames[5].run_group->entries[0].text, path_bytes({0, 1, 1, 1, 4}, {0, 0, 10, 0, 10, 10, 0, 10}));
  std::string out;
  EXPECT_TRUE(wire::encode_item_batch(out, {1, 100, 100}, frames, remote::kDefaultRendererCaps));
  EXPECT_FALSE(out.empty());
}

// The writer takes the records and lets them go as it frames them; the
// frames are those of each record, a shared clip still one run group.
TEST(CanvasFrameWriterTest, AppendConsumesTheRecords) {
  auto clip = std::make_shared<CanvasClip>();
  clip->entries.push_back({CanvasPath{wire::CanvasPath{{0, 1}, {1, 2, 3, 4}}}, false});
  std::vector<CanvasDrawRecord> records(2);
  for (CanvasDrawRecord& r : records) {
    r.kind = CanvasRecordKind::Fill;
    r.path = wire::CanvasPath{{0, 1, 4}, {0, 0, 5, 5}};
    r.clip = clip;
  }
  shadow::CanvasFrames frames;
  CanvasFrameWriter().append(std::move(records), frames);
  EXPECT_TRUE(records.empty());  // NOLINT(bugprone-use-after-move): append leaves it empty
  ASSERT_EQ(frames.size(), 2u);
  for (const wire::BatchItem& f : frames) EXPECT_EQ(f.bytes, path_bytes({0, 1, 4}, {0, 0, 5, 5}));
  EXPECT_EQ(frames[0].run_group, frames[1].run_group);
  EXPECT_EQ(clip.use_count(), 1);
}

TEST_F(WidgetCanvasSideTest, TextImageAndPixelFieldsReachTheirFrameFields) {
  add(1, 100, 100);
  add(2, 40, 30);
  CanvasFrameWriter writer;
  CanvasDrawRecord text;
  text.kind = CanvasRecordKind::Text;
  text.text = "Hi";
  text.font = 3;
  text.text_x = 1.5f;
  text.text_scale_x = 0.5f;
  text.stroke = 1;
  text.paint.kind = 1;
  text.paint.stops = {{0.5f, 0xFF00FF00u}};
  wire::BatchItem t = writer.frame(text);
  EXPECT_EQ(t.kind, 4);
  EXPECT_EQ(t.text, "Hi");
  EXPECT_EQ(t.value17, 3u);
  EXPECT_EQ(t.value19, bits(1.5f));
  EXPECT_EQ(t.float21, 0.5f);
  EXPECT_TRUE(t.flag23);
  EXPECT_EQ(t.style_byte, 1);
  EXPECT_EQ(t.style_pairs.size(), 1u);
  // A canvas source and putImageData pixels, shared between frames.
  shadow::CanvasFrames frames = run(1, R"([["c","drawImage",{"n":2},1,2],)"
                                       R"(["c","putImageData",{"b64":"AAAAAAAAAAAAAAAAAAAAAA","w":2,"h":2},3,4]])");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, 5);
  EXPECT_EQ(frames[0].values24[1], 2u);
  EXPECT_EQ(frames[0].values30, (std::array<std::uint32_t, 4>{bits(1), bits(2), bits(40), bits(30)}));
  EXPECT_EQ(frames[1].kind, 6);
  ASSERT_TRUE(frames[1].shared_bytes);
  EXPECT_EQ(frames[1].shared_bytes->bytes.size(), 16u);
  EXPECT_EQ(frames[1].value36, 2u);
  EXPECT_EQ(frames[1].value37, 2u);
  std::string out;
  EXPECT_TRUE(wire::encode_item_batch(out, {1, 100, 100}, frames, remote::kDefaultRendererCaps));
}

TEST_F(WidgetCanvasSideTest, CreateOverASpentBudgetGivesAnEmptyCanvasAndOneDefaultFrame) {
  add(1, 8192, 2048);
  add(2, 300, 150);
  EXPECT_EQ(document.canvases.at(2).width, 0);
  EXPECT_EQ(document.canvases.at(2).height, 0);
  shadow::CanvasFrames frames = side.initial_frames(document.canvases.at(2));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kind, 0);
  std::string a, b;
  ASSERT_TRUE(wire::encode_item_batch(a, {2, 0, 0}, frames, remote::kDefaultRendererCaps));
  ASSERT_TRUE(wire::encode_item_batch(b, {2, 0, 0}, {wire::BatchItem{}}, remote::kDefaultRendererCaps));
  EXPECT_NE(a, b);  // the default record keeps smoothing on
  // Resizing the first canvas frees the budget for the second; the state mirrors the size.
  {
    shadow::CanvasContext context(document, operations);
    shadow::CanvasFrames out;
    side.resize(document.canvases.at(1), context, 10, 10, out);
    EXPECT_EQ(out.size(), 1u);
  }
  run(2, R"([["r",300,150]])");
  EXPECT_EQ(document.canvases.at(2).width, 300);
  EXPECT_EQ(document.canvases.at(2).height, 150);
  // The other canvases' paths count in the widget's path budget.
  auto* first = dynamic_cast<WidgetCanvasDrawing*>(document.canvases.at(1).drawing.get());
  first->context.stored_path_points = kAllPathsLimit;
  run(2, R"([["c","moveTo",1,1]])");
  auto* second = dynamic_cast<WidgetCanvasDrawing*>(document.canvases.at(2).drawing.get());
  EXPECT_TRUE(second->context.path.empty());
}

}  // namespace
}  // namespace canvas
