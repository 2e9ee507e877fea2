/*
 * Takes JSON command lists through the widget side of a canvas and checks the wire items that come
 * out, field by field or as encoded bytes. The fixture owns a document whose table holds the
 * canvas states; a run takes one state out of the table, hands it to a context and the side, and
 * puts it back, so a canvas must be added before it is run. Drawing state stays with the canvas
 * between runs. The compact frames are also compared with a plain second route, in which the same
 * commands give records that are framed one at a time. The rest covers how much the frames hold
 * and how canvases share their budgets.
 */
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

  // The size asked for is not necessarily the size kept, since create applies the pixel budget.
  // emplace leaves an existing entry alone, so an id must be erased before it can be added afresh.
  void add(std::uint32_t id, std::int32_t w, std::int32_t h) {
    shadow::CanvasContext context(document, operations);
    document.canvases.emplace(id, side.create(id, w, h, context));
  }
  // Runs one list the way the shadow tree does: the state out of the table meanwhile.
  std::vector<wire::BatchItem> run(std::uint32_t id, std::string_view list) {
    shadow::CanvasState state = std::move(document.canvases.at(id));
    // Without this erase the moved-from entry would stay, and the emplace after the run would not
    // overwrite it, losing what the run changed.
    document.canvases.erase(id);
    // The context gets the id and the address of the local state, as the table has no entry for
    // this canvas during the run.
    shadow::CanvasContext context(document, operations, id, &state);
    shadow::CanvasFrames frames;
    auto commands = sandbox::json_parse(list);
    EXPECT_TRUE(commands.has_value());
    side.run(state, context, &*commands, frames);
    document.canvases.emplace(id, std::move(state));
    return frames.items();
  }
};

// The frames of a list as each record framed alone gives them, with no
// list of its own: what the compact frames must reproduce.
std::vector<wire::BatchItem> framed_one_by_one(shadow::ShadowDocument& document,
                                               shadow::testing::PlainOperationContext& operations, std::uint32_t id,
                                               std::string_view list) {
  // The same exchange with the table as in the fixture's run, so both routes see the document in
  // the same condition.
  shadow::CanvasState state = std::move(document.canvases.at(id));
  document.canvases.erase(id);
  std::vector<wire::BatchItem> out;
  {
    // The inner block ends the host and the context, which refer to the local state, before that
    // state is moved back into the table.
    shadow::CanvasContext context(document, operations, id, &state);
    ShadowCanvasHost host(context);
    std::vector<CanvasDrawRecord> records;
    // Calling the interpreter directly gives the bare records, which side.run would already have
    // turned into compact frames. The cast to a reference throws if the drawing is of another
    // type.
    run_canvas_commands(dynamic_cast<WidgetCanvasDrawing&>(*state.drawing).context, host, *sandbox::json_parse(list),
                        records);
    CanvasFrameWriter writer;
    for (const CanvasDrawRecord& r : records) out.push_back(writer.frame(r));
  }
  document.canvases.emplace(id, std::move(state));
  return out;
}

// Builds the expected bytes with the wire encoder itself. In the commands 0 is a move, 1 a line
// and 4 a close; a close takes no coordinates, so a rectangle is five commands and eight numbers.
std::string path_bytes(std::vector<std::uint8_t> commands, std::vector<float> coordinates) {
  std::string out;
  wire::encode_canvas_path(out, wire::CanvasPath{std::move(commands), std::move(coordinates)}, 1u << 20, 1u << 20);
  return out;
}
// Some integer fields of an item carry a float's bit pattern; comparing bits also tells -0.0 from
// 0.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The five lists run on one canvas and give 1 + 1 + 2 + 1 + 1 = 6 frames; the third gives two
// because its "r" command has a frame of its own.
TEST_F(WidgetCanvasSideTest, RecordsBecomeFramesWithTheirKindsFieldsAndPaths) {
  add(1, 100, 100);
  std::vector<wire::BatchItem> frames;
  // State carries over between these lists: the translate and scale of the second would still move
  // the later paths if the "r" in the third did not reset them.
  for (const char* list : {R"([["s","fillStyle","red"],["c","fillRect",10,10,20,20]])",
                           R"([["c","translate",5,5],["c","scale",2,2],["c","fillRect",0,0,10,10]])",
                           R"([["r",100,100],["s","lineWidth",4],["c","arc",50,50,10,0,3.141592653589793],["c","stroke"]])",
                           R"([["pn",7,"M10 20L30 40"],["c","stroke",{"p":7}]])",
                           R"([["c","setLineDash",[5]],["c","beginPath"],["c","rect",0,0,10,10],["c","clip"],["c","stroke"]])"}) {
    std::vector<wire::BatchItem> part = run(1, list);
    frames.insert(frames.end(), part.begin(), part.end());
  }
  ASSERT_EQ(frames.size(), 6u);
  const wire::BatchItem defaults;
  // fill, red
  EXPECT_EQ(frames[0].kind, 1);
  // x, y, width and height 10, 10, 20, 20 become the corners from (10, 10) to (30, 30).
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
  // The points are sent already transformed, although the frame carries the transform too: corner
  // (10, 10) becomes 10 * 2 + 5 = 25 on both axes.
  EXPECT_EQ(frames[1].bytes, path_bytes({0, 1, 1, 1, 4}, {5, 5, 25, 5, 25, 25, 5, 25}));
  // reset, then the stroke of the arc
  EXPECT_EQ(frames[2].kind, 0);
  EXPECT_TRUE(frames[2].bytes.empty());
  EXPECT_EQ(frames[2].style_four, defaults.style_four);
  EXPECT_EQ(frames[3].kind, 2);
  EXPECT_EQ(frames[3].float4, 4.0f);
  EXPECT_EQ(frames[3].style_four, defaults.style_four);
  // 8 bytes of header, one byte for each of 3 commands and 4 for each of 14 coordinates: the half
  // circle is a move (2) and two cubics (6 each).
  EXPECT_EQ(frames[3].bytes.size(), 8u + 3 + 4 * 14);
  // the stored path, then a dashed, clipped stroke
  EXPECT_EQ(frames[4].bytes, path_bytes({0, 1}, {10, 20, 30, 40}));
  // A dash list of odd length is repeated once, so [5] arrives as 5, 5.
  EXPECT_EQ(frames[5].list8, (std::vector<std::uint32_t>{bits(5), bits(5)}));
  ASSERT_TRUE(frames[5].run_group);
  ASSERT_EQ(frames[5].run_group->entries.size(), 1u);
  // A clip entry holds its path in the same encoding as a drawn path; here both come from the same
  // rectangle.
  EXPECT_EQ(frames[5].run_group->entries[0].text, path_bytes({0, 1, 1, 1, 4}, {0, 0, 10, 0, 10, 10, 0, 10}));
  std::string out;
  EXPECT_TRUE(wire::encode_item_batch(out, {1, 100, 100}, frames, remote::kDefaultRendererCaps));
  EXPECT_FALSE(out.empty());
}

// The writer takes the records and lets them go as it frames them; the
// frames are those of each record, a shared clip still one run group.
TEST(CanvasFrameWriterTest, AppendConsumesTheRecords) {
  // Two records share this clip with the local pointer, so it has three owners until append runs.
  auto clip = std::make_shared<CanvasClip>();
  clip->entries.push_back({CanvasPath{wire::CanvasPath{{0, 1}, {1, 2, 3, 4}}}, false});
  std::vector<CanvasDrawRecord> records(2);
  for (CanvasDrawRecord& r : records) {
    r.kind = CanvasRecordKind::Fill;
    r.path = wire::CanvasPath{{0, 1, 4}, {0, 0, 5, 5}};
    r.clip = clip;
  }
  shadow::CanvasFrames framed;
  CanvasFrameWriter().append(std::move(records), framed);
  EXPECT_TRUE(records.empty());  // NOLINT(bugprone-use-after-move): append leaves it empty
  const std::vector<wire::BatchItem> frames = framed.items();
  ASSERT_EQ(frames.size(), 2u);
  for (const wire::BatchItem& f : frames) EXPECT_EQ(f.bytes, path_bytes({0, 1, 4}, {0, 0, 5, 5}));
  EXPECT_EQ(frames[0].run_group, frames[1].run_group);
  // Just the local owner is left: both records have released the clip, and the frames do not hold
  // on to it.
  EXPECT_EQ(clip.use_count(), 1);
}

// The text record is filled in by hand and framed without a canvas, so each field can be given a
// value of its own. The image and pixel frames come from a real run, which needs canvas 2 in the
// table as a source.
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
  std::vector<wire::BatchItem> frames = run(1, R"([["c","drawImage",{"n":2},1,2],)"
                                       R"(["c","putImageData",{"b64":"AAAAAAAAAAAAAAAAAAAAAA","w":2,"h":2},3,4]])");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, 5);
  EXPECT_EQ(frames[0].values24[1], 2u);
  // The destination as float bits: the position from the arguments, then 40 x 30, the size of
  // canvas 2, because the call names no size.
  EXPECT_EQ(frames[0].values30, (std::array<std::uint32_t, 4>{bits(1), bits(2), bits(40), bits(30)}));
  EXPECT_EQ(frames[1].kind, 6);
  ASSERT_TRUE(frames[1].shared_bytes);
  // 22 base64 characters carry 132 bits, which is 16 whole bytes: 2 x 2 pixels of 4 bytes.
  EXPECT_EQ(frames[1].shared_bytes->bytes.size(), 16u);
  EXPECT_EQ(frames[1].value36, 2u);
  EXPECT_EQ(frames[1].value37, 2u);
  std::string out;
  EXPECT_TRUE(wire::encode_item_batch(out, {1, 100, 100}, frames, remote::kDefaultRendererCaps));
}

// Every command kind, paths that grow between fills, repeated rectangles,
// clips given up and replaced, shared pixels: the frames that leave are those
// of each record framed alone, byte for byte, in batches small and large.
TEST_F(WidgetCanvasSideTest, CompactFramesAreTheFramesOfEachRecord) {
  // Fills between path commands make a path that grows from record to record, and the equal
  // fillRect and putImageData calls give neighbours that could be shared. Near the end, -0.0 has
  // bits of its own and 1e39 is beyond the float range, so a shortcut that compares or converts
  // carelessly would change the bytes.
  std::string list = R"([["s","fillStyle","#c08040"],["s","strokeStyle","blue"],["s","lineWidth",3],)"
                     R"(["s","lineCap","round"],["s","lineJoin","bevel"],["s","miterLimit",4],["s","globalAlpha",0.5],)"
                     R"(["s","globalCompositeOperation","xor"],["s","shadowColor","red"],["s","shadowBlur",2],)"
                     R"(["s","shadowOffsetX",1],["s","shadowOffsetY",-1],["s","lineDashOffset",1],)"
                     R"(["s","imageSmoothingEnabled",false],["s","font","12px serif"],["s","textAlign","center"],)"
                     R"(["s","textBaseline","top"],)"
                     R"(["c","moveTo",1,1],["c","lineTo",5,1],["c","fill"],["c","quadraticCurveTo",3,3,5,5],["c","fill"],)"
                     R"(["c","bezierCurveTo",1,2,3,4,5,6],["c","stroke"],["c","arcTo",9,9,1,9,2],["c","closePath"],)"
                     R"(["c","fill","evenodd"],["c","ellipse",20,20,5,3,0.5,0,3],["c","arc",30,30,4,0,6.3,true],)"
                     R"(["c","roundRect",2,2,20,10,3],["c","rect",0,0,8,8],["c","fill"],["c","stroke"],)"
                     R"(["c","fillRect",1,1,3,3],["c","fillRect",1,1,3,3],["c","strokeRect",2,1,3,3],)"
                     R"(["c","clearRect",1,1,2,2],["c","save"],["c","beginPath"],["c","rect",0,0,50,50],["c","clip"],)"
                     R"(["c","fillRect",0,0,90,90],["c","restore"],["c","save"],["c","beginPath"],)"
                     R"(["c","rect",0,0,40,40],["c","clip"],["c","fillRect",0,0,90,90],["c","restore"],)"
                     R"(["c","translate",5,5],["c","rotate",0.2],["c","scale",2,1],["c","transform",1,0,0.5,1,0,0],)"
                     R"(["c","fillText","hi",3,40],["c","strokeText","yo",3,60,10],["c","setTransform",1,0,0,1,3,3],)"
                     R"(["c","setLineDash",[3,2]],["c","strokeRect",10,20,30,40],["c","resetTransform"],)"
                     R"(["g",1,"radial",5,5,1,5,5,9],["gs",1,0,"red"],["gs",1,1,"blue"],["s","fillStyle",{"g":1}],)"
                     R"(["c","fillRect",60,0,60,60],["pn",7,"M10 20L30 40"],["pc",7,"lineTo",5,5],["c","stroke",{"p":7}],)"
                     R"(["c","beginPath"],["c","addPath",{"p":7}],["c","fill"],["c","drawImage",{"n":2},1,2],)"
                     R"(["c","putImageData",{"b64":"AAAAAAAAAAAAAAAAAAAAAA","w":2,"h":2},3,4],)"
                     R"(["c","putImageData",{"b64":"AAAAAAAAAAAAAAAAAAAAAA","w":2,"h":2},5,6],)"
                     R"(["c","moveTo",1,-0.0],["c","lineTo",1e39,1],["c","fill"],["r",90,90],["c","fillRect",0,0,1,1])";
  // After the "r" command the path is empty again; each round adds 8 coordinates and fills the
  // whole, so the last fill covers 2,400. x starts over after 50 rounds, which repeats earlier
  // rectangles within the same path.
  for (int i = 0; i < 300; ++i) list += R"(,["c","rect",)" + std::to_string(i % 50) + R"(,1,2,2],["c","fill"])";
  list += "]";
  // Canvas 2 must exist before the run, because the list draws it as an image.
  add(2, 40, 30);
  add(1, 100, 100);
  const std::vector<wire::BatchItem> compact = run(1, list);
  // The first run left its styles, paths and gradients in canvas 1. The second route must start
  // from a new canvas of the same id and size to be comparable.
  document.canvases.erase(1);
  add(1, 100, 100);
  const std::vector<wire::BatchItem> alone = framed_one_by_one(document, operations, 1, list);
  ASSERT_EQ(compact.size(), alone.size());
  // Keeps the comparison from passing on two short or empty results.
  ASSERT_GT(compact.size(), 300u);
  // The small cap cuts the list at many places, so batches begin in the middle of runs of shared
  // fields and growing paths; the large one lets such runs stay together.
  for (std::uint64_t items_cap : {std::uint64_t{7}, std::uint64_t{8192}}) {
    wire::CapList caps = remote::kDefaultRendererCaps;
    caps[wire::kCapItems] = items_cap;
    for (std::size_t at = 0; at < compact.size();) {
      std::string a, b;
      // 90 x 90 is the canvas size after the list's last "r" command.
      const wire::ItemBatchPart pa = wire::encode_item_batch_part(a, {1, 90, 90}, compact, at, caps);
      const wire::ItemBatchPart pb = wire::encode_item_batch_part(b, {1, 90, 90}, alone, at, caps);
      ASSERT_EQ(pa.next, pb.next);
      // Each batch must take at least one item, or this loop would not end.
      ASSERT_GT(pa.next, at);
      EXPECT_EQ(a, b) << "the batch from item " << at;
      at = pa.next;
    }
  }
}

// What a long list's frames hold: a path filled again after each rectangle
// added to it is kept once, not once per fill, and records that differ only
// in their paths share their fields.
TEST_F(WidgetCanvasSideTest, FramesHoldEachPathPointOnceAndEachFieldSetOnce) {
  add(1, 100, 100);
  // The counts of records and field sets are exact, while coordinates is an upper bound.
  struct Case {
    const char* command;  // repeated 1,000 times
    std::size_t records, field_sets, coordinates;
  };
  // In the first case the path ends at 8,000 coordinates; kept anew for each fill it would take 8
  // * (1 + 2 + ... + 1,000) = 4,004,000. In the third, fills and strokes alternate, yet two field
  // sets must serve all 2,000 records.
  for (const Case& c : {Case{R"(["c","rect",1,2,3,4],["c","fill"])", 1000, 1, 8 * 1000},
                        Case{R"(["c","fillRect",1,2,3,4])", 1000, 1, 8 * 1000},
                        Case{R"(["c","fillRect",1,2,3,4],["c","strokeRect",1,2,3,4])", 2000, 2, 16 * 1000}}) {
    // The cases share one canvas, so beginPath drops the rectangles the case before left in the
    // current path.
    std::string list = R"([["c","beginPath"])";
    for (int i = 0; i < 1000; ++i) list += std::string(",") + c.command;
    list += "]";
    shadow::CanvasState state = std::move(document.canvases.at(1));
    document.canvases.erase(1);
    // The fixture's run would return expanded items; the compact form is kept here because it
    // alone tells what is held. It is declared outside the block to outlive the context.
    shadow::CanvasFrames frames;
    {
      shadow::CanvasContext context(document, operations, 1, &state);
      auto commands = sandbox::json_parse(list);
      side.run(state, context, &*commands, frames);
    }
    document.canvases.emplace(1, std::move(state));
    EXPECT_EQ(frames.size(), c.records) << c.command;
    EXPECT_EQ(frames.field_sets(), c.field_sets) << c.command;
    EXPECT_LE(frames.held_coordinates(), c.coordinates) << c.command;
  }
}

TEST_F(WidgetCanvasSideTest, CreateOverASpentBudgetGivesAnEmptyCanvasAndOneDefaultFrame) {
  // 8192 x 2048 is 16,777,216 pixels, which leaves no room for the 45,000 of the next canvas.
  // Creating that one still succeeds, at 0 x 0.
  add(1, 8192, 2048);
  add(2, 300, 150);
  EXPECT_EQ(document.canvases.at(2).width, 0);
  EXPECT_EQ(document.canvases.at(2).height, 0);
  std::vector<wire::BatchItem> frames = side.initial_frames(document.canvases.at(2)).items();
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
  // Setting the counter stands in for really storing that many coordinates. The second canvas then
  // finds the shared budget used up, and its moveTo adds nothing.
  first->context.stored_path_points = kAllPathsLimit;
  run(2, R"([["c","moveTo",1,1]])");
  auto* second = dynamic_cast<WidgetCanvasDrawing*>(document.canvases.at(2).drawing.get());
  EXPECT_TRUE(second->context.path.empty());
}

}  // namespace
}  // namespace canvas
