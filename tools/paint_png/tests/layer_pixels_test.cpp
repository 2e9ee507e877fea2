// A frame composed from layers draws the same picture as the document
// painted again with its animated values applied.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "renderer/tests/renderer_fixture.h"
#include "tools/paint_png/paint_png.h"

namespace {

using renderer::test_support::Fixture;

const char* const kShimmerPage =
    R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
    R"({"op":"css","id":4,"text":"@keyframes shimmer { from { background-position: 0% 0% } )"
    R"(to { background-position: 100% 0% } }"},{"op":"ins","id":4,"parent":3},)"
    R"({"op":"el","id":5,"tag":"div","attrs":[["style","width:100px;height:40px;)"
    R"(background:linear-gradient(90deg, red, yellow 40%, blue) no-repeat;background-size:200% 100%;)"
    R"(animation: shimmer 2s linear infinite"]]},{"op":"ins","id":5,"parent":3}])";

// The composed frame drawn onto a 320 px wide surface.
paint_png::Surface draw(Fixture& f, int height = 60) {
  const wire::PaintOutput out = f.r->compose_layers();
  paint_png::Surface s = paint_png::make_surface(320, height, 1);
  const paint_png::DrawReport report = paint_png::draw_units(s.get(), out.units, paint_png::DrawOptions{});
  EXPECT_EQ(report.text(), "all drawn");
  return s;
}

TEST(LayerPixels, AMovedBackgroundLayerDrawsWhatTheDocumentWouldPaint) {
  Fixture layered(1), painted(1);
  painted.r->core().layers_enabled = false;
  for (Fixture* f : {&layered, &painted}) {
    f->clock = 100;
    f->ops(kShimmerPage);
    f->r->frame_tick();
  }
  ASSERT_EQ(layered.r->core().layer_map.size(), 1u);
  ASSERT_TRUE(layered.r->core().layer_map.begin()->second.background_position);
  ASSERT_TRUE(painted.r->core().layer_map.empty());
  const double start = layered.r->core().layer_map.begin()->second.window_start * 1000;
  for (const double at : {300.0, 900.0, 1700.0}) {
    for (Fixture* f : {&layered, &painted}) {
      f->clock = start + at;
      f->r->frame_tick();
    }
    const paint_png::Surface a = draw(layered), b = draw(painted);
    const paint_png::Comparison c = paint_png::compare(b.get(), a.get(), 3);
    ASSERT_TRUE(c.same_size);
    EXPECT_EQ(c.within, c.pixels) << at;

  }
}

TEST(LayerPixels, AHoveredBackgroundLayerRecordsItsNewBackground) {
  const std::string sheet =
      "@keyframes shimmer { from { background-position: 0% 0% } to { background-position: 100% 0% } } "
      ".s { width:100px;height:40px;background:linear-gradient(90deg, red, yellow 40%, blue) no-repeat;"
      "background-size:200% 100%;animation: shimmer 2s linear infinite } "
      ".s:hover { background-image:linear-gradient(90deg, blue, lime 40%, red) }";
  const std::string page = R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
                           R"({"op":"css","id":4,"text":")" +
                           renderer::test_support::quoted(sheet) +
                           R"("},{"op":"ins","id":4,"parent":3},)"
                           R"({"op":"el","id":5,"tag":"div","attrs":[["class","s"]]},{"op":"ins","id":5,"parent":3}])";
  Fixture layered(1), painted(1);
  painted.r->core().layers_enabled = false;
  for (Fixture* f : {&layered, &painted}) {
    f->clock = 100;
    f->ops(page);
    f->r->frame_tick();
  }
  ASSERT_TRUE(layered.r->core().layer_map.contains(5));
  ASSERT_TRUE(layered.r->core().layer_map.at(5).background_position);
  const double start = layered.r->core().layer_map.at(5).window_start * 1000;
  for (Fixture* f : {&layered, &painted}) {
    f->clock = start + 500;
    f->r->hover_input(0, 0, 30, 20);
    f->r->frame_tick();
  }
  const paint_png::Surface a = draw(layered), b = draw(painted);
  const paint_png::Comparison c = paint_png::compare(b.get(), a.get(), 3);
  ASSERT_TRUE(c.same_size);
  EXPECT_EQ(c.within, c.pixels);
}

// A container .w (node 5) given three children in one batch, so that it is
// promoted for insertions: the box .u (6) with a grandchild (7) that paints
// under .w's green background at z-index -1 unless .w is a stacking
// context, and two paragraphs. The red box .b inside .u turns blue on
// :hover and green on :active.
std::string layer_page(const std::string& extra_sheet, const std::string& w_class) {
  const std::string sheet =
      "body{margin:0} p{margin:0;height:10px} .w{position:relative;height:100px;background:#0f0} "
      ".u{position:absolute;left:50px;top:10px;width:40px;height:40px;background:#f00} "
      ".u:hover{background:#00f} .u:active{background:#ff0} "
      ".u div{position:absolute;left:-30px;top:20px;width:40px;height:40px;z-index:-1;background:#f0f} "
      ".sc{z-index:0} " +
      extra_sheet;
  return R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
         R"({"op":"css","id":4,"text":")" +
         renderer::test_support::quoted(sheet) +
         R"("},{"op":"ins","id":4,"parent":3},)"
         R"({"op":"el","id":5,"tag":"div","attrs":[["class","w )" +
         w_class +
         R"("]]},{"op":"ins","id":5,"parent":3},)"
         R"({"op":"el","id":6,"tag":"div","attrs":[["class","u"]]},{"op":"ins","id":6,"parent":5},)"
         R"({"op":"el","id":7,"tag":"div"},{"op":"ins","id":7,"parent":6},)"
         R"({"op":"el","id":8,"tag":"p"},{"op":"ins","id":8,"parent":5},)"
         R"({"op":"el","id":9,"tag":"p"},{"op":"ins","id":9,"parent":5}])";
}

TEST(LayerPixels, EveryLayerKindDrawsWhatTheDocumentDrawsThroughPointerInput) {
  struct Case {
    const char* name;
    std::string sheet, w_class;
    std::function<void(renderer::RenderCore&)> promote;  // none: the insertion promotion alone
    bool layered;                                        // .w gets a layer of its own
  };
  const auto promoted = [](renderer::RenderCore& core) {
    core.promoted_nodes.insert(5);
    core.layer_signature = 0;
  };
  const std::vector<Case> cases = {
      // Not a stacking context: a layer would paint the grandchild over the green.
      {"insertion, escaping descendant", "", "", nullptr, false},
      {"promoted, escaping descendant", "", "", promoted, false},
      // A stacking context keeps its descendants: the layer stays.
      {"insertion, stacking context", "", "sc", nullptr, true},
      {"promoted, stacking context", "", "sc", promoted, true},
      {"animated opacity", "@keyframes f{from{opacity:1}to{opacity:.5}} .w{animation:f 2s linear infinite}", "",
       nullptr, true},
      {"animated transform", "@keyframes t{from{transform:translateX(0)}to{transform:translateX(20px)}} "
                             ".w{animation:t 2s linear infinite}",
       "", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture layered(1), flat(1);
    flat.r->core().layers_enabled = false;
    for (Fixture* f : {&layered, &flat}) {
      f->clock = 100;
      f->ops(layer_page(c.sheet, c.w_class));
      if (c.promote && f == &layered) c.promote(f->r->core());
      f->r->frame_tick();
    }
    EXPECT_EQ(layered.r->core().layer_map.contains(5), c.layered);
    EXPECT_TRUE(flat.r->core().layer_map.empty());
    // The first picture, the pointer over the red box, the press, a frame,
    // the release and the pointer gone.
    const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> steps = {
        {"first", [](Fixture&) {}},
        {"hover", [](Fixture& f) { f.r->hover_input(0, 0, 70, 30); }},
        {"press",
         [](Fixture& f) {
           helper::PointerMessage m;
           m.x = 70, m.y = 30, m.phase = 0, m.mouse = true;
           f.r->pointer_input(m);
         }},
        {"frame", [](Fixture&) {}},
        {"release",
         [](Fixture& f) {
           helper::PointerMessage m;
           m.x = 70, m.y = 30, m.phase = 2, m.mouse = true;
           f.r->pointer_input(m);
         }},
        {"leave", [](Fixture& f) { f.r->hover_input(1, 0, 0, 0); }},
    };
    double at = 100;
    for (const auto& [step, act] : steps) {
      at += 250;
      for (Fixture* f : {&layered, &flat}) {
        f->clock = at;
        act(*f);
        f->r->frame_tick();
      }
      const paint_png::Surface a = draw(layered, 120), b = draw(flat, 120);
      const paint_png::Comparison cmp = paint_png::compare(b.get(), a.get(), 1);
      ASSERT_TRUE(cmp.same_size);
      EXPECT_EQ(cmp.within, cmp.pixels) << step;
    }
  }
}

}  // namespace
