// A frame composed from layers draws the same picture as the document
// painted again with its animated values applied.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/paint_png/tests/layer_fixture.h"

namespace {

using paint_png::test_support::draw;
using paint_png::test_support::sheet_page;
using renderer::test_support::Fixture;

const char* const kShimmerPage =
    R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
    R"({"op":"css","id":4,"text":"@keyframes shimmer { from { background-position: 0% 0% } )"
    R"(to { background-position: 100% 0% } }"},{"op":"ins","id":4,"parent":3},)"
    R"({"op":"el","id":5,"tag":"div","attrs":[["style","width:100px;height:40px;)"
    R"(background:linear-gradient(90deg, red, yellow 40%, blue) no-repeat;background-size:200% 100%;)"
    R"(animation: shimmer 2s linear infinite"]]},{"op":"ins","id":5,"parent":3}])";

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

// One page in two renderers, with and without layers, moved on together.
struct Pair {
  Fixture layered{1}, flat{1};
  Pair() { flat.r->core().layers_enabled = false; }
  // At `ms` on both clocks: `act`, then a frame.
  void step(double ms, const std::function<void(Fixture&)>& act) {
    for (Fixture* f : {&layered, &flat}) {
      f->clock = ms;
      act(*f);
      f->r->frame_tick();
    }
  }
  // Whether both draw the same picture, within `levels`.
  void expect_same(int height, int levels, const char* when) {
    const paint_png::Surface a = draw(layered, height), b = draw(flat, height);
    const paint_png::Comparison c = paint_png::compare(b.get(), a.get(), levels);
    ASSERT_TRUE(c.same_size);
    EXPECT_EQ(c.within, c.pixels) << when;
  }
};

void hover(Fixture& f) { f.r->hover_input(0, 0, 30, 20); }

TEST(LayerPixels, AHoveredBackgroundLayerRecordsItsNewBackground) {
  const std::string sheet =
      "@keyframes shimmer { from { background-position: 0% 0% } to { background-position: 100% 0% } } "
      ".s { width:100px;height:40px;background:linear-gradient(90deg, red, yellow 40%, blue) no-repeat;"
      "background-size:200% 100%;animation: shimmer 2s linear infinite } "
      ".s:hover { background-image:linear-gradient(90deg, blue, lime 40%, red) }";
  Pair p;
  p.step(100, [&](Fixture& f) {
    f.ops(sheet_page(sheet, R"({"op":"el","id":5,"tag":"div","attrs":[["class","s"]]},{"op":"ins","id":5,"parent":3})"));
  });
  ASSERT_TRUE(p.layered.r->core().layer_map.contains(5));
  ASSERT_TRUE(p.layered.r->core().layer_map.at(5).background_position);
  p.step(p.layered.r->core().layer_map.at(5).window_start * 1000 + 500, hover);
  p.expect_same(60, 3, "hover");
}

TEST(LayerPixels, AHoveredCanvasLayerDrawsItsNewStyle) {
  Pair p;
  p.step(100, [](Fixture& f) {
    f.ops(sheet_page("body{margin:0} canvas{display:block;border:4px solid #f00} canvas:hover{border-color:#00f}",
                     R"({"op":"el","id":5,"tag":"canvas","attrs":[["width","80"],["height","40"]]},)"
                     R"({"op":"ins","id":5,"parent":3})"));
  });
  // Drawn again and again, the canvas is given a layer of its own.
  for (int k = 1; k <= 4; ++k) {
    p.step(100 + 50 * k, [](Fixture& f) {
      f.ops(R"([{"op":"canvas","id":5,"cmds":[["s","fillStyle","#0a0"],["c","fillRect",10,10,40,20]]}])");
    });
    p.expect_same(60, 1, "drawn");
  }
  ASSERT_TRUE(p.layered.r->core().layer_map.contains(5));
  ASSERT_TRUE(p.layered.r->core().layer_map.at(5).canvas);
  p.step(400, hover);
  p.expect_same(60, 1, "hover");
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
  return sheet_page(sheet, R"({"op":"el","id":5,"tag":"div","attrs":[["class","w )" + w_class +
                               R"("]]},{"op":"ins","id":5,"parent":3},)"
                               R"({"op":"el","id":6,"tag":"div","attrs":[["class","u"]]},{"op":"ins","id":6,"parent":5},)"
                               R"({"op":"el","id":7,"tag":"div"},{"op":"ins","id":7,"parent":6},)"
                               R"({"op":"el","id":8,"tag":"p"},{"op":"ins","id":8,"parent":5},)"
                               R"({"op":"el","id":9,"tag":"p"},{"op":"ins","id":9,"parent":5})");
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
    Pair p;
    p.step(100, [&](Fixture& f) {
      f.ops(layer_page(c.sheet, c.w_class));
      if (c.promote && &f == &p.layered) c.promote(f.r->core());
    });
    EXPECT_EQ(p.layered.r->core().layer_map.contains(5), c.layered);
    EXPECT_TRUE(p.flat.r->core().layer_map.empty());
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
      p.step(at, act);
      p.expect_same(120, 1, step);
    }
  }
}

}  // namespace
