#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "renderer/layers/layers.h"
#include "renderer/tests/renderer_fixture.h"

namespace renderer {
namespace {

using namespace test_support;

std::string style_op(int id, const std::string& name, const std::string& value) {
  return R"({"op":"style","id":)" + std::to_string(id) + R"(,"name":")" + name + R"(","value":")" + value + R"("})";
}

// Three batches 30 ms apart restyle the nodes: they are promoted.
void promote(Fixture& f, const std::vector<int>& ids, const std::string& name = "opacity") {
  for (const char* v : {"0.5", "0.6", "0.7"}) {
    f.clock += 30;
    std::string batch = "[";
    for (int id : ids) batch += (batch.size() > 1 ? "," : "") + style_op(id, name, name == "opacity" ? v : "none");
    f.ops(batch + "]");
  }
}

std::string kinds(const wire::PaintOutput& p) {
  std::string out;
  for (const wire::PaintUnit& u : p.units) out += std::to_string(u.kind) + " ";
  return out;
}

std::array<float, 4> rect_of(const wire::Rect16& r) {
  return {std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]), std::bit_cast<float>(r[2]),
          std::bit_cast<float>(r[3])};
}

// Ten 12 px red rows (nodes 10, 12, ... 28) of the body, each with the text
// "row N" (nodes 11, 13, ... 29), which runs 5 px into the next row; `extra`
// adds to row N's style.
template <class Extra>
std::string rows_page(Extra&& extra) {
  std::string page = R"([{"op":"el","id":3,"tag":"body","adopt":"body"})";
  for (int i = 0; i < 10; ++i) {
    const std::string div = std::to_string(10 + 2 * i), text = std::to_string(11 + 2 * i);
    const std::string style = "background-color:#ff0000;height:12px;" + extra(i);
    page += R"(,{"op":"el","id":)" + div + R"(,"tag":"div","attrs":[["style",")" + style + R"("]]},)"
            R"({"op":"ins","id":)" + div + R"(,"parent":3},{"op":"text","id":)" + text + R"(,"data":"row )" +
            std::to_string(i) + R"("},{"op":"ins","id":)" + text + R"(,"parent":)" + div + "}";
  }
  return page + "]";
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> layer_signatures(Fixture& f) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
  for (const auto& [id, l] : f.r->core().layer_map) got.emplace_back(id, l.signature);
  return got;
}

TEST(Layers, ARestyledNodeIsDrawnAsAMovedPictureAndLaterChangesNeedNoLayout) {
  Fixture f;
  f.clock = 100;
  f.ops(kPage);
  promote(f, {5});
  const RenderCore& core = f.r->core();
  ASSERT_EQ(core.layer_map.size(), 1u);
  const Layer& l = core.layer_map.at(5);
  EXPECT_TRUE(l.promoted);
  EXPECT_EQ(l.signature, 0x5c81cu);
  ASSERT_EQ(l.samples.size(), 1u);
  EXPECT_FLOAT_EQ(l.samples[0].opacity, 0.7f);
  EXPECT_EQ(l.window_length, 0);
  EXPECT_EQ(l.raster_scale, 1);
  EXPECT_EQ(l.parent_node, 0u);

  // The group: the transform begin over the content rect (the box grown by
  // 48 px, whole pixels), the div's background and text, the end. The root
  // list holds nothing of them.
  const wire::PaintOutput first = f.r->compose_layers();
  EXPECT_EQ(kinds(first), "12 0 4 13 ");
  const std::array<float, 4> box{l.rect_origin[0], l.rect_origin[1], l.rect_size[0], l.rect_size[1]};
  EXPECT_EQ(rect_of(first.units[0].rect_a),
            (std::array<float, 4>{std::floor(box[0] - 48), std::floor(box[1] - 48),
                                  std::ceil(box[0] + box[2] + 48) - std::floor(box[0] - 48),
                                  std::ceil(box[1] + box[3] + 48) - std::floor(box[1] - 48)}));
  EXPECT_FLOAT_EQ(first.units[0].scale, 0.7f);
  EXPECT_EQ(f.r->fields().rect_mark, 0);  // the first composition is not incremental

  // An opacity change of the layered node: no layout, the same picture, one
  // changed transform unit and the layer's bounds as damage.
  const std::int32_t layouts = f.r->fields().layout_count;
  f.clock += 100;
  f.ops("[" + style_op(5, "opacity", "0.4") + "]");
  EXPECT_EQ(f.r->fields().layout_count, layouts);
  EXPECT_EQ(core.compositor_update_count, 1);
  EXPECT_TRUE(f.r->fields().dirty[0]);
  const wire::PaintOutput second = f.r->compose_layers();
  EXPECT_EQ(kinds(second), "12 0 4 13 ");
  EXPECT_FLOAT_EQ(second.units[0].scale, 0.4f);
  EXPECT_EQ(core.reused_frames, 1);
  EXPECT_EQ(f.r->fields().rect_mark, 1);
  ASSERT_EQ(f.r->fields().rects.size(), 1u);
  const Layer& now = core.layer_map.at(5);
  EXPECT_EQ(rect_of(f.r->fields().rects[0]),
            (std::array<float, 4>{now.bounds_origin[0], now.bounds_origin[1], now.bounds_size[0], now.bounds_size[1]}));
  EXPECT_FALSE(f.r->fields().dirty[0]);

  // Nothing changed: painted again (the fast path is for layer changes) and no damage.
  f.r->compose_layers();
  EXPECT_EQ(core.reused_frames, 1);
  EXPECT_EQ(f.r->fields().rect_mark, 1);
  EXPECT_TRUE(f.r->fields().rects.empty());
}

TEST(Layers, BatchesThatAreNotCompositorOnlyTakeTheFullPath) {
  const std::string long_value(257, '1');
  const std::string cases[] = {
      R"({"op":"style","id":5,"name":"opacity","value":"0.3","important":true})",
      style_op(5, "opacity", long_value),
      style_op(5, "opacity", ""),
      style_op(5, "opacity ", "0.3"),
      style_op(5, "width", "10px"),
      style_op(6, "opacity", "0.3"),
      R"({"op":"attr","id":5,"name":"title","value":"x"})",
  };
  for (const std::string& op : cases) {
    Fixture f;
    f.ops(kPage);
    promote(f, {5});
    ASSERT_TRUE(f.r->core().layer_map.contains(5));
    f.clock += 500;
    f.ops("[" + op + "]");
    EXPECT_EQ(f.r->core().compositor_update_count, 0) << op;
  }
  // "Opacity" is a compositor property; "important": false does not matter.
  for (const std::string& op :
       {style_op(5, "Opacity", "0.3"), std::string(R"({"op":"style","id":5,"name":"opacity","value":"0.3","important":false})")}) {
    Fixture f;
    f.ops(kPage);
    promote(f, {5});
    f.clock += 500;
    f.ops("[" + op + "," + op + "]");
    EXPECT_EQ(f.r->core().compositor_update_count, 1) << op;
  }
}

TEST(Layers, PromotionRefusals) {
  struct Case {
    const char* name;
    std::string page;
    std::vector<int> promoted;
    std::vector<std::uint64_t> layered;
  };
  const auto div = [](int id, int parent, const std::string& style) {
    return R"({"op":"el","id":)" + std::to_string(id) + R"(,"tag":"div","attrs":[["style",")" + style +
           R"("]]},{"op":"ins","id":)" + std::to_string(id) + R"(,"parent":)" + std::to_string(parent) + "}";
  };
  const std::string body = R"({"op":"el","id":3,"tag":"body","adopt":"body"})";
  const Case cases[] = {
      {"plain", "[" + body + "," + div(5, 3, "width:100px;height:40px") + "]", {5}, {5}},
      {"a declared transition", "[" + body + "," + div(5, 3, "width:100px;height:40px;transition:opacity 1s") + "]",
       {5},
       {}},
      {"one inside the other",
       "[" + body + "," + div(5, 3, "width:100px;height:40px") + "," + div(7, 5, "width:10px;height:10px") + "]",
       {5, 7},
       {}},
      {"1500 x 1400", "[" + body + "," + div(5, 3, "width:1500px;height:1400px") + "]", {5}, {}},
      {"display none", "[" + body + "," + div(5, 3, "display:none") + "]", {5}, {}},
      {"an unknown node", "[" + body + "]", {9}, {}},
      {"a transform whose product overflows",
       "[" + body + "," + div(5, 3, "width:100px;height:40px;transform:scale(1e30) scale(1e30)") + "]",
       {5},
       {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.ops(c.page);
    promote(f, c.promoted);
    std::vector<std::uint64_t> got;
    for (const auto& [id, l] : f.r->core().layer_map)
      if (l.promoted) got.push_back(id);
    EXPECT_EQ(got, c.layered) << c.name;
  }
}

TEST(Layers, ContentPaintedOverALayerGetsALayerOfItsOwn) {
  Fixture f;
  f.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
        R"({"op":"el","id":5,"tag":"div","attrs":[["style","width:100px;height:40px;background:red"]]},)"
        R"({"op":"ins","id":5,"parent":3},)"
        R"({"op":"el","id":7,"tag":"div","attrs":[["style","position:relative;width:20px;height:20px;margin-top:-30px;background:blue"]]},)"
        R"({"op":"ins","id":7,"parent":3}])");
  promote(f, {5});
  const LayerMap& map = f.r->core().layer_map;
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(7).signature, 7u ^ kOverlapSignature);
  EXPECT_LT(map.at(5).paint_order, map.at(7).paint_order);
  // The badge is composited above the card: its group comes second.
  const wire::PaintOutput p = f.r->compose_layers();
  EXPECT_EQ(kinds(p), "12 0 13 12 0 13 ");
}

TEST(Layers, AnOpacityRowPaintsAboveTheFlowRowsAndNeedsNoOverlapLayers) {
  // Ten rows whose text runs into the next row. The promoted row 5 (node
  // 20) makes a stacking context with its opacity, so it paints in the
  // positioned layer after every row of the flow: nothing paints over it and
  // it takes no overlap layers of its neighbours.
  Fixture f;
  f.ops(rows_page([](int) { return std::string(); }));
  promote(f, {20});
  EXPECT_EQ(layer_signatures(f), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{20, 20 ^ kPromotedSignature}}));
}

TEST(Layers, ALayerLeftOutUncoversTheLayersItWasPaintedOver) {
  // Ten relative rows, painted as units in tree order, whose text runs into
  // the next row; the last row is moved up onto row 5. The
  // promoted row 5 (node 20) is painted over by row 6 and the moved row 9,
  // which get overlap layers. Row 6's layer is under row 7 and is left out;
  // row 6 is then unlayered content over row 5, which goes in the next pass;
  // row 9 has nothing painted over it and stays.
  Fixture f;
  f.ops(rows_page([](int i) { return std::string(i == 9 ? "position:relative;top:-48px" : "position:relative"); }));
  promote(f, {20});
  EXPECT_EQ(layer_signatures(f), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{28, 28 ^ kOverlapSignature}}));
}

TEST(Layers, TheBudgetKeepsTheLayersPaintedLast) {
  // At dpr 2 each 1400 x 1400 layer costs 4 x 1496^2; both pass 2^24.
  Fixture f(2);
  f.ops(R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
        R"({"op":"el","id":5,"tag":"div","attrs":[["style","width:1400px;height:1400px"]]},)"
        R"({"op":"ins","id":5,"parent":3},)"
        R"({"op":"el","id":7,"tag":"div","attrs":[["style","width:1400px;height:1400px;margin-top:100px"]]},)"
        R"({"op":"ins","id":7,"parent":3}])");
  promote(f, {5, 7});
  std::vector<std::uint64_t> got;
  for (const auto& [id, l] : f.r->core().layer_map) got.push_back(id);
  EXPECT_EQ(got, (std::vector<std::uint64_t>{7}));
}

TEST(Layers, ALayoutRepaintsTheLayerAndDamagesOnlyWhatChanged) {
  Fixture f;
  f.ops(kPage);
  promote(f, {5});
  f.r->compose_layers();
  const std::uint64_t version = f.r->core().compositor_list_version;
  // Nothing changed inside: a second painting keeps the version.
  f.r->core().compose_canvas_only = false;
  f.r->compose_layers();
  EXPECT_EQ(f.r->core().compositor_list_version, version);
  // The text inside the layer changes: the layer's picture is painted again.
  f.clock += 500;
  f.ops(R"([{"op":"data","id":6,"data":"Hello"}])");
  const wire::PaintOutput p = f.r->compose_layers();
  EXPECT_NE(f.r->core().compositor_list_version, version);
  ASSERT_EQ(kinds(p), "12 0 4 13 ");
  EXPECT_EQ(p.units[2].bytes, "Hello");
}

TEST(Composition, DamageRectanglesReachTheGlueWhenIncremental) {
  Fixture f;
  f.ops(kPage);
  const wire::PaintOutput first = f.r->compose_layers();
  EXPECT_EQ(f.r->fields().rect_mark, 0);
  ASSERT_EQ(kinds(first), "0 4 ");
  const std::array<float, 4> old_text = rect_of(first.units[1].rect_a);
  f.clock += 500;
  f.ops(R"([{"op":"data","id":6,"data":"Hello"}])");
  const wire::PaintOutput second = f.r->compose_layers();
  EXPECT_EQ(f.r->fields().rect_mark, 1);
  const std::array<float, 4> new_text = rect_of(second.units[1].rect_a);
  const auto grown = [](std::array<float, 4> r) {
    const float g = r[3] / 4 + 1;
    return std::array<float, 4>{r[0] - g, r[1] - g, r[2] + 2 * g, r[3] + 2 * g};
  };
  ASSERT_EQ(f.r->fields().rects.size(), 2u);
  EXPECT_EQ(rect_of(f.r->fields().rects[0]), grown(new_text));
  EXPECT_EQ(rect_of(f.r->fields().rects[1]), grown(old_text));
  // A change of the device pixel ratio is not incremental.
  f.r->fields().device_pixel_ratio = 3;
  f.r->compose_layers();
  EXPECT_EQ(f.r->fields().rect_mark, 0);
}

TEST(Composition, DeviceSizeRoundsUpAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int32_t max = std::numeric_limits<std::int32_t>::max(), min = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(device_size(320, 56, 2), (std::array<std::int32_t, 2>{640, 112}));
  EXPECT_EQ(device_size(100.1, 10, 1.5), (std::array<std::int32_t, 2>{151, 15}));
  EXPECT_EQ(device_size(nan, 10, 1), (std::array<std::int32_t, 2>{0, 10}));
  EXPECT_EQ(device_size(1e300, -1e300, 1), (std::array<std::int32_t, 2>{max, min}));
}

TEST(LayerState, SamplesAtATime) {
  LayerState s;
  Layer& a = s.layer_map[7];
  a.window_start = 10;
  a.window_length = 2;
  a.samples = {{1, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 1, 100, 0, 1, 0}};
  const auto tx = [&](double t) { return layer_sample_at(s, 7, t)->tx; };
  EXPECT_FLOAT_EQ(tx(9), 0);     // before the window: the first sample
  EXPECT_FLOAT_EQ(tx(11), 50);   // halfway
  EXPECT_FLOAT_EQ(tx(13), 100);  // past the end: the last
  a.periodic = true;
  EXPECT_FLOAT_EQ(tx(13), 50);  // one period and a half
  EXPECT_FLOAT_EQ(layer_sample_at(s, 7, 11)->opacity, 0.5f);
  EXPECT_FALSE(layer_sample_at(s, 8, 11));
  // A parent layer's state applies on top: a scale by 2 and opacity 0.5.
  Layer& child = s.layer_map[12];
  child.samples = {{1, 0, 0, 1, 5, 0, 0, 1}};
  child.parent_node = 20;
  s.layer_map[20].samples = {{2, 0, 0, 2, 1, 0, 0, 0.5f}};
  const LayerSample c = *layer_sample_at(s, 12, 0);
  EXPECT_FLOAT_EQ(c.a, 2);
  EXPECT_FLOAT_EQ(c.tx, 11);
  EXPECT_FLOAT_EQ(c.opacity, 0.5f);
}

TEST(LayerState, ClearingAndCanvasDraws) {
  LayerState s;
  s.layer_signature = 9;
  clear_layers(s);
  EXPECT_EQ(s.layer_signature, 9u);  // an empty map keeps the signature
  s.layer_map[1].canvas = true;
  s.layer_nodes.insert(1);
  s.compose_needed = false;
  clear_layers(s);
  EXPECT_TRUE(s.layer_map.empty() && s.layer_nodes.empty());
  EXPECT_EQ(s.layer_signature, 0u);
  EXPECT_TRUE(s.compose_needed);

  // The third draw promotes the canvas; the 257th canvas never is.
  LayerState c;
  for (std::uint32_t id = 1; id <= 257; ++id) {
    for (int k = 0; k < 3; ++k) {
      c.layer_signature = 5;
      note_canvas_drawn(c, id);
      EXPECT_EQ(c.canvas_layer_nodes.contains(id), k == 2 && id <= 256);
      EXPECT_EQ(c.layer_signature, k == 2 && id <= 256 ? 0u : 5u);
    }
  }
  // Redrawing a canvas that has its layer and entry keeps the composition canvas-only.
  LayerState d;
  d.layer_map[4].canvas = true;
  d.compositor_list.push_back({});
  d.compositor_list.back().node = 4;
  d.compose_needed = false;
  note_canvas_drawn(d, 4);
  EXPECT_TRUE(d.compose_canvas_only);
  d.compose_canvas_only = false;  // a full composition already pending stays full
  note_canvas_drawn(d, 4);
  EXPECT_FALSE(d.compose_canvas_only);
}

}  // namespace
}  // namespace renderer

namespace renderer {
namespace {

using namespace test_support;

// The red div of the plain page, with its text selectable at 20 px.
std::string selectable_page() {
  std::string page = kPage;
  const std::string style = "height:40px";
  page.replace(page.find(style), style.size(), style + ";user-select:text;font-size:20px;line-height:20px");
  return page;
}

void drag(Fixture& f, double from_x, double to_x) {
  f.r->pointer_input({0, 1, 1, true, 0, 0, from_x, 18});
  f.r->pointer_input({1, 1, 1, true, 0, 0, to_x, 18});
}

TEST(Composition, TheSelectionHighlightIsDamageAndIsDrawnInTheLayerOfItsText) {
  Fixture f;
  f.ops(selectable_page());
  EXPECT_EQ(kinds(f.r->compose_layers()), "0 4 ");
  f.clock += 100;
  drag(f, 13, 50);
  const wire::PaintOutput selected = f.r->compose_layers();
  ASSERT_EQ(kinds(selected), "0 4 0 ");
  EXPECT_EQ(f.r->fields().rect_mark, 1);
  ASSERT_FALSE(f.r->fields().rects.empty());
  const std::array<float, 4> highlight = rect_of(selected.units[2].rect_a);
  const std::array<float, 4> damage = rect_of(f.r->fields().rects[0]);
  EXPECT_LE(damage[0], highlight[0]);
  EXPECT_GE(damage[0] + damage[2], highlight[0] + highlight[2]);

  // Once the div has a layer, the highlight is part of the layer's picture.
  promote(f, {5});
  ASSERT_EQ(f.r->core().layer_map.size(), 1u);
  EXPECT_EQ(kinds(f.r->compose_layers()), "12 0 4 0 13 ");

  // A layer-only change keeps the last list, unless the selection moved meanwhile.
  f.clock += 100;
  f.ops("[" + style_op(5, "opacity", "0.4") + "]");
  drag(f, 13, 13);
  EXPECT_EQ(kinds(f.r->compose_layers()), "12 0 4 13 ");
}

TEST(Composition, ALayersTransformIsTheOneItIsDrawnWith) {
  Fixture f;
  f.ops(kPage);
  for (const char* x : {"10px", "20px", "30px"}) {
    f.clock += 30;
    f.ops("[" + style_op(5, "transform", std::string("translateX(") + x + ")") + "]");
  }
  ASSERT_EQ(f.r->core().layer_map.size(), 1u);
  f.r->compose_layers();
  events::InputServices& services = f.r->input_services();
  const std::optional<folia::Matrix2D> moved = services.layer_transform_at(5, f.clock / 1000);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, (folia::Matrix2D{1, 0, 0, 1, 30, 0}));
  EXPECT_FALSE(services.layer_transform_at(6, f.clock / 1000));
}

}  // namespace
}  // namespace renderer
