// hostile_widget_bench: the rendering side's worst cases. Each case drives a
// widget renderer the way the pipe does (operation batches, frames, layout
// queries through the cursor document) with hostile input inside the message
// limits, and reports the longest time one message or frame held the thread
// and the peak memory of the case (each case runs in a process of its own).
//
//   hostile_widget_bench [--case NAME] [--fixed-cursor-key] [--table-rows N] [--list]
//
// Its last cases run whole widgets through the test client and the pipe.
//
// Targets: no message above 250 ms, no case above 256 MB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "cstd/keyed_hash.h"
#include "document/testing/fake_client.h"
#include "helper/host_side.h"
#include "remote/flush.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

using sandbox::JsonValue;

bool fixed_cursor_key = false;

struct Driver {
  document::testing::FakeClient client;
  std::shared_ptr<remote::RendererEnd> end;
  std::unique_ptr<Renderer> r;
  double worst_ms = 0;
  std::string worst_step;
  std::uint64_t frame = 0;
  double clock_ms = 0;
  std::string note;  // what the case reached, printed after its figures
  std::vector<std::string> violations;  // the details of the violation records, in order

  Driver() {
    helper::RenderingInit init;
    init.width = 320;
    init.dpr = 2;
    init.max_inner_height = 16384;
    end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
    init.end = end;
    r = std::make_unique<Renderer>(std::move(init));
    r->core().clock_override = [this] { return clock_ms; };
    r->build_base_style_sheet();
    r->measured_update(true);
  }

  void timed(const std::string& what, const std::function<void()>& step) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms > worst_ms) worst_ms = ms, worst_step = what;
  }
  // Client log lines that start with `prefix`.
  std::size_t logged(std::string_view prefix) const {
    return static_cast<std::size_t>(std::count_if(client.log().begin(), client.log().end(),
                                                  [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  void keep_violations(const std::vector<JsonValue>& records) {
    for (const JsonValue& record : records) {
      const JsonValue* type = sandbox::json_object_get(record, "type");
      const JsonValue* detail = sandbox::json_object_get(record, "detail");
      if (type && type->is_string() && type->as_string() == "violation" && detail && detail->is_string())
        violations.push_back(detail->as_string());
    }
  }
  // One host message: read as the host side reads it, and handled on the
  // renderer thread. The host side posts only the parsed value to the
  // renderer's job, so the text goes once it is read.
  void message(std::string json) {
    timed("message", [&] {
      helper::HostMessageRead read = helper::read_host_message(json);
      std::string().swap(json);
      if (!read.value) return;
      r->fields().refused_ops = read.refused_ops;
      keep_violations(r->handle_message(*read.value));
    });
  }
  // The batch text becomes the message without another copy (the
  // largest cases hold tens of MB).
  void ops(std::string array) {
    array.insert(0, R"({"type":"ops","ops":)");
    array += '}';
    message(std::move(array));
  }
  // One frame: the tick, the composition and the flush into the fake client.
  void tick(double advance_ms = 16) {
    clock_ms += advance_ms;
    timed("frame", [&] {
      std::vector<JsonValue> events = r->frame_tick();
      keep_violations(events);
      wire::PaintOutput paint = r->compose_layers();
      paint.number = ++frame;
      remote::send_renderer_events(*end, r->flush_state(), events, nullptr, &paint, nullptr);
    });
  }
};

std::string el(std::int64_t id, const std::string& tag, const std::string& extra = {}) {
  return R"({"op":"el","id":)" + std::to_string(id) + R"(,"tag":")" + tag + '"' + extra + "}";
}
std::string ins(std::int64_t id, std::int64_t parent) {
  return R"({"op":"ins","id":)" + std::to_string(id) + R"(,"parent":)" + std::to_string(parent) + "}";
}
std::string ins_before(std::int64_t id, std::int64_t parent, std::int64_t before) {
  return R"({"op":"ins","id":)" + std::to_string(id) + R"(,"parent":)" + std::to_string(parent) +
         R"(,"before":)" + std::to_string(before) + "}";
}
std::string text(std::int64_t id, const std::string& data) {
  return R"({"op":"text","id":)" + std::to_string(id) + R"(,"data":")" + data + "\"}";
}
std::string css(std::int64_t id, const std::string& sheet) {
  return R"({"op":"css","id":)" + std::to_string(id) + R"(,"text":")" + sheet + "\"}";
}
std::string batch(const std::vector<std::string>& ops) {
  std::string out = "[";
  for (std::size_t i = 0; i < ops.size(); ++i) out += (i ? "," : "") + ops[i];
  return out + "]";
}
const std::string kBody = R"({"op":"el","id":3,"tag":"body","adopt":"body"})";

// A div (id 10) under the body holding `n` spans with ids 100.. and one letter each.
std::vector<std::string> wide_page(int n) {
  std::vector<std::string> ops{kBody, el(10, "div"), ins(10, 3)};
  for (int i = 0; i < n; ++i) {
    ops.push_back(el(100 + i, "span"));
    ops.push_back(ins(100 + i, 10));
  }
  return ops;
}

void deep_tree(Driver& d) {
  std::vector<std::string> ops{kBody};
  for (int i = 1; i <= 1022; ++i) {
    ops.push_back(el(100 + i, "div"));
    ops.push_back(ins(100 + i, i == 1 ? 3 : 100 + i - 1));
  }
  ops.push_back(text(5000, "deep"));
  ops.push_back(ins(5000, 1122));
  d.ops(batch(ops));
  d.tick();
}

void wide_tree(Driver& d) {
  d.ops(batch(wide_page(40000)));
  d.tick();
}

// A div holding 40,000 children moved 10,000 times between two parents.
void moves_of_a_wide_subtree(Driver& d) {
  std::vector<std::string> ops = wide_page(40000);
  for (const std::string& op : {el(20, "div"), ins(20, 3), el(21, "div"), ins(21, 3)}) ops.push_back(op);
  d.ops(batch(ops));
  d.tick();
  std::vector<std::string> moves;
  for (int i = 0; i < 10000; ++i) moves.push_back(ins(10, i % 2 ? 20 : 21));
  d.ops(batch(moves));
  d.tick();
}

// 20,000 moves inside a list of 40,000: each child from the middle to the middle.
void reparents_in_a_long_list(Driver& d) {
  d.ops(batch(wide_page(40000)));
  d.tick();
  std::vector<std::string> moves;
  for (int i = 0; i < 20000; ++i) moves.push_back(ins_before(100 + 20000 + (i * 7919) % 20000, 10, 100 + 10000 + i % 10000));
  d.ops(batch(moves));
  d.tick();
}

void longest_texts(Driver& d) {
  d.ops(batch({kBody, el(10, "div"), ins(10, 3), text(11, std::string(2000000, 'w')), ins(11, 10)}));
  d.tick();
  std::string words;
  for (int i = 0; i < 99000; ++i) words += "w ";
  d.ops(batch({text(12, words), ins(12, 10)}));
  d.tick();
}

// White space makes one piece per byte: the text pieces run out.
void white_space_flood(Driver& d) {
  d.ops(batch({kBody, el(10, "div"), ins(10, 3), text(11, std::string(1000000, ' ')), ins(11, 10), text(12, "after"),
               ins(12, 10)}));
  d.tick();
}

void largest_sheet(Driver& d) {
  std::string sheet;
  for (int i = 0; sheet.size() < 640 * 1024; ++i)
    sheet += ".c" + std::to_string(i % 500) + " .x" + std::to_string(i % 300) +
             " > p{color:red;margin:1px 2px;padding:3px;border:0}\\n";
  d.ops(batch({kBody, el(4, "style"), css(4, sheet), ins(4, 3), el(10, "div"), ins(10, 3), text(11, "x"), ins(11, 10)}));
  d.tick();
}

void longest_selectors(Driver& d) {
  std::string sheet;
  for (int r = 0; r < 40; ++r) {
    std::string selector;
    for (int i = 0; i < 1000; ++i) selector += "div:not(.a" + std::to_string(i % 50) + ") ";
    sheet += selector + "span{color:red}\\n";
  }
  std::vector<std::string> ops = wide_page(5000);
  ops.push_back(el(4, "style"));
  ops.push_back(css(4, sheet));
  ops.push_back(ins(4, 3));
  d.ops(batch(ops));
  d.tick();
}

// Running animations whose keyframe text holds many colour functions and no ')'.
void animations_with_long_keyframes(Driver& d) {
  std::string open;
  for (int i = 0; i < 40000; ++i) open += "rgb(1 ";
  const std::string sheet = "@keyframes k{from{background-color:" + open + "}to{background-color:red}}" +
                            "span{animation:k 1s linear infinite}";
  std::vector<std::string> ops = wide_page(200);
  ops.push_back(el(4, "style"));
  ops.push_back(css(4, sheet));
  ops.push_back(ins(4, 3));
  d.ops(batch(ops));
  for (int i = 0; i < 10; ++i) d.tick();
}

void svg_extremes(Driver& d) {
  std::vector<std::string> ops{kBody};
  const char* roots[] = {"0 0 1e-38 1e-38", "0 0 1e38 1e38", "-3e38 -3e38 3e38 3e38", "0 0 100 100"};
  for (int i = 0; i < 4; ++i) {
    const std::int64_t svg = 1000 + i * 1000;
    ops.push_back(el(svg, "svg", std::string(R"(,"ns":"svg","attrs":[["viewBox",")") + roots[i] +
                                     R"("],["width","300"],["height","300"]])"));
    ops.push_back(ins(svg, 3));
    for (int k = 1; k < 300; ++k) {
      ops.push_back(el(svg + k, k % 3 ? "rect" : "text",
                       R"j(,"ns":"svg","attrs":[["x","1e38"],["y","3e38"],["width","3e38"],["height","1e38"],)j"
                       R"j(["transform","scale(1e30) rotate(45) scale(1e30)"]])j"));
      ops.push_back(ins(svg + k, svg));
    }
  }
  d.ops(batch(ops));
  d.tick();
}

void attribute_and_class_storm(Driver& d) {
  d.ops(batch(wide_page(20000)));
  d.tick();
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> ops;
    for (int i = 0; i < 100000; ++i)
      ops.push_back(R"({"op":"attr","id":)" + std::to_string(100 + i % 20000) + R"(,"name":"class","value":"k)" +
                    std::to_string((i + round) % 997) + " m" + std::to_string(i % 13) + "\"}");
    d.ops(batch(ops));
    d.tick();
  }
}

std::string canvas_el(std::int64_t id, int width, int height) {
  return el(id, "canvas",
            R"(,"attrs":[["width",")" + std::to_string(width) + R"("],["height",")" + std::to_string(height) + R"("]])");
}
// Drawing commands for one canvas: paths, text and a copy of `source`.
std::string canvas_cmds(std::int64_t id, std::int64_t source, int side) {
  std::string cmds = R"({"op":"canvas","id":)" + std::to_string(id) + R"(,"cmds":[["s","fillStyle","#c08040"],)" +
                     R"(["c","fillRect",0,0,)" + std::to_string(side) + "," + std::to_string(side) + "]";
  for (int k = 0; k < 300; ++k) {
    const std::string x = std::to_string((k * 37) % side), y = std::to_string((k * 53) % side);
    cmds += R"(,["c","beginPath"],["c","arc",)" + x + "," + y + R"(,40,0,6.283],["c","fill"])";
    cmds += R"(,["c","fillText","canvas text",)" + x + "," + y + "]";
  }
  cmds += R"(,["c","drawImage",{"n":)" + std::to_string(source) + "},0,0]]}";
  return cmds;
}

// The most canvases the pixel budget holds (64 of 512 x 512), each drawn on,
// a side past the caps refused, then one canvas of the whole budget
// (4096 x 4096) read back at sizes up to the whole of it.
void canvases_at_the_size_caps(Driver& d) {
  std::vector<std::string> ops{kBody};
  for (int i = 0; i < 64; ++i) {
    ops.push_back(canvas_el(1000 + i, 512, 512));
    ops.push_back(ins(1000 + i, 3));
    ops.push_back(canvas_cmds(1000 + i, 1000 + (i + 63) % 64, 512));
  }
  d.ops(batch(ops));
  d.tick();
  d.note = std::to_string(d.r->widget_document().container.live_canvases.size()) + " canvases";
  d.ops(batch({R"({"op":"attr","id":1000,"name":"width","value":"8192"})",
               R"({"op":"attr","id":1001,"name":"height","value":"9000"})", el(2000, "canvas"), ins(2000, 3)}));
  d.tick();
  ops.clear();
  for (int i = 1; i < 64; ++i) ops.push_back(R"({"op":"rm","id":)" + std::to_string(1000 + i) + "}");
  ops.push_back(R"({"op":"attr","id":1000,"name":"width","value":"4096"})");
  ops.push_back(R"({"op":"attr","id":1000,"name":"height","value":"4096"})");
  ops.push_back(canvas_cmds(1000, 1000, 4096));
  d.ops(batch(ops));
  d.tick();
  for (const char* side : {"1024", "2048", "4096"}) {
    d.message(std::string(R"({"type":"query","qid":1,"query":{"q":"imageData","id":1000,"w":)") + side + R"(,"h":)" +
              side + "}}");
  }
  d.tick();
  d.note += ", " + std::to_string(d.logged("63 ")) + " pixel reads";
}

// The image limit's worth of data: source texts near the byte limit (seven
// of 4 MB), then sources past the count limit (4,096, each claiming the
// largest size shown, a few past it), all shown at their own size.
void images_at_the_size_caps(Driver& d) {
  // Built as one text: a list of ops would hold the sources twice more.
  std::string big = "[" + kBody + "," + el(10, "div") + "," + ins(10, 3);
  const std::string payload(4 * 1024 * 1024 - 64, 'A');
  big.reserve(7 * payload.size() + 4096);
  for (int i = 0; i < 7; ++i) {
    big += "," + el(9000 + i, "img", R"(,"attrs":[["src","data:image/png;base64,)" + std::to_string(i) + payload +
                                         R"(,1024x1024"]])");
    big += "," + ins(9000 + i, 10);
  }
  d.ops(std::move(big) + "]");
  d.tick();
  std::vector<std::string> ops;
  for (int i = 0; i < 4100; ++i) {
    const std::string size = i % 500 == 0 ? "4096x4096" : "1024x1024";
    ops.push_back(el(100 + i, "img", R"(,"attrs":[["src","data:image/png;base64,)" + std::to_string(i) + "," + size +
                                         R"("]])"));
    ops.push_back(ins(100 + i, 10));
  }
  d.ops(batch(ops));
  d.tick();
  d.note = std::to_string(d.logged("62 ")) + " image requests";
}

// `n` elements (made by `element` from their index) in one div, then a sheet.
template <class Make>
std::vector<std::string> list_with_sheet(Make element, std::string_view sheet, int n = 3000) {
  std::vector<std::string> ops{kBody, el(10, "div"), ins(10, 3)};
  for (int i = 0; i < n; ++i) {
    ops.push_back(element(i));
    ops.push_back(ins(100 + i, 10));
  }
  ops.push_back(el(4, "style"));
  ops.push_back(css(4, std::string(sheet)));
  ops.push_back(ins(4, 3));
  return ops;
}

// Transform and opacity animations on the first `animated` of 3,000 boxes.
void animated_boxes(Driver& d, int animated) {
  d.ops(batch(list_with_sheet(
      [&](int i) {
        const char* cls = i >= animated ? "" : i % 2 ? "s" : "f";
        return el(100 + i, "span", std::string(R"(,"attrs":[["class",")") + cls + R"("]])");
      },
      "@keyframes spin{to{transform:rotate(360deg)}}@keyframes fade{to{opacity:0.2}}"
      "span{display:block;width:20px;height:20px;background:#48c}"
      ".s{animation:spin 1s linear infinite}.f{animation:fade 1s linear infinite}")));
  for (int i = 0; i < 10; ++i) d.tick();
  d.note = std::to_string(d.r->core().layer_map.size()) + " layers";
}
// Structural pseudo-classes over 3,000 siblings: each rule tests every box's
// position, from the front and from the back, overall and by type.
void structural_selectors_over_a_wide_list(Driver& d) {
  d.ops(batch(list_with_sheet([](int i) { return el(100 + i, i % 3 ? "span" : "b"); },
                              "span:nth-child(2n+1){color:red}span:nth-last-child(3n){color:blue}"
                              "b:nth-of-type(4n+1){color:green}b:nth-last-of-type(odd){margin:1px}"
                              "span:first-child,span:last-of-type,b:only-of-type{padding:1px}")));
  d.tick();
}
// As many animated boxes as still get layers of their own (a few more get none).
void most_layers(Driver& d) { animated_boxes(d, 32); }
// Many more: no layers, every frame samples and paints them all.
void most_animated_boxes(Driver& d) { animated_boxes(d, 1000); }

// Node ids that share one bucket of a map hashed with the former fixed key.
std::vector<std::int64_t> colliding_ids(std::size_t n) {
  std::unordered_map<std::int64_t, int> probe;
  for (std::size_t i = 0; i < n; ++i) probe.emplace(static_cast<std::int64_t>(i), 0);
  const std::uint64_t buckets = probe.bucket_count();
  std::vector<std::int64_t> ids;
  for (std::uint64_t id = 1000; ids.size() < n; ++id) {
    std::uint64_t x = id;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    if (x % buckets == 0) ids.push_back(static_cast<std::int64_t>(id));
  }
  return ids;
}

// Pointer queries over a large page after every content change.
void pointer_storm_over_a_large_page(Driver& d) {
  const std::vector<std::int64_t> ids = colliding_ids(20000);
  std::vector<std::string> ops{kBody, el(10, "div"), ins(10, 3),
                               el(4, "style"), css(4, "a:hover{cursor:pointer}"), ins(4, 3)};
  for (std::int64_t id : ids) {
    ops.push_back(el(id, "a"));
    ops.push_back(ins(id, 10));
  }
  d.ops(batch(ops));
  d.tick();
  const cstd::KeyedHash key;
  helper::CursorDocument cursor(fixed_cursor_key ? 0 : key.k0);
  for (int i = 0; i < 20; ++i) {
    d.ops(batch({R"({"op":"attr","id":)" + std::to_string(ids[i]) + R"(,"name":"title","value":"t)" +
                 std::to_string(i) + "\"}"}));
    d.timed("pointer query", [&] { d.r->evaluate_cursor(cursor, ids[i * 97 % ids.size()], 0, 0); });
  }
}

// Hovers across an svg 20 times and presses and releases 5 times, a frame
// after each: each pointer message a step of its own.
void pointer_over_the_svg(Driver& d) {
  d.message(R"({"type":"listen","types":["click","pointerdown"]})");
  for (int i = 0; i < 20; ++i) {
    d.timed("hover", [&] { d.r->hover_input(0, 0, 10 + i * 14, 10 + i * 14); });
    d.tick();
  }
  std::size_t presses = 0;
  for (int i = 0; i < 5; ++i) {
    for (int phase : {0, 2}) {
      helper::PointerMessage m;
      m.x = 40 + i * 50, m.y = 40 + i * 50, m.phase = phase, m.mouse = true;
      d.timed("press", [&] {
        for (const JsonValue& record : d.r->pointer_input(m))
          presses += sandbox::json_to_string(record).find(R"("pointerdown")") != std::string::npos;
      });
    }
    d.tick();
  }
  d.note = std::to_string(presses) + " pointerdown events";
}

const std::string kSvgRoot = el(10, "svg", R"(,"ns":"svg","attrs":[["width","300"],["height","300"]])");

// One svg of `count` circles in rows of 200, drawn.
void draw_svg_circles(Driver& d, int count) {
  std::vector<std::string> ops{kBody, kSvgRoot, ins(10, 3)};
  for (int i = 0; i < count; ++i) {
    ops.push_back(el(100 + i, "circle",
                     R"(,"ns":"svg","attrs":[["cx",")" + std::to_string((i % 200) * 1.5) + R"("],["cy",")" +
                         std::to_string((i / 200) * 1.5) + R"("],["r","2"]])"));
    ops.push_back(ins(100 + i, 10));
  }
  d.ops(batch(ops));
}

// One svg of 40,000 circles, drawn, then pointed at.
void pointer_over_40000_svg_circles(Driver& d) {
  draw_svg_circles(d, 40000);
  d.tick();
  pointer_over_the_svg(d);
}

// One svg of 40 paths of 0.9 MB of path data each (82,000 segments), a
// batch and a frame a path, then pointed at.
void pointer_over_40_long_svg_paths(Driver& d) {
  d.ops(batch({kBody, kSvgRoot, ins(10, 3)}));
  std::string data = "M0 0";
  while (data.size() < 900000) data += " l0.5 0.25 l-0.5 0.25";
  for (int i = 0; i < 40; ++i) {
    d.ops(batch({el(100 + i, "path", R"(,"ns":"svg","attrs":[["d",")" + data + R"x("],["transform","translate()x" +
                                          std::to_string(i * 7) + R"x( 0)"]])x"),
                 ins(100 + i, 10)}));
    d.tick();
  }
  pointer_over_the_svg(d);
}

// One svg of 20,000 circles given 150 hovers 20 ms apart and 30 taps 100 ms
// apart, all due within 3.7 s, a frame after each. Inputs queue as the pipe
// queues them: one starts at its time or once the one before has ended, and
// its step runs from its time to its end, so that a slow input makes the
// next ones late.
void hovers_and_taps_over_20000_svg_circles(Driver& d) {
  draw_svg_circles(d, 20000);
  d.tick();
  d.message(R"({"type":"listen","types":["click","pointerdown"]})");
  struct Input {
    double at_ms;
    int tap;  // -1 for a hover, else the tap's number
  };
  std::vector<Input> inputs;
  for (int k = 0; k < 150; ++k) inputs.push_back({500.0 + k * 20, -1});
  for (int k = 0; k < 30; ++k) inputs.push_back({610.0 + k * 100, k});
  std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.at_ms < b.at_ms; });
  std::size_t presses = 0;
  double free_at = 0, worst = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    const double start = std::max(free_at, in.at_ms);
    const auto t0 = std::chrono::steady_clock::now();
    if (in.tap < 0) {
      d.r->hover_input(0, 0, 10 + i * 7 % 280, 10 + i % 9 * 30);
    } else {
      for (int phase : {0, 2}) {
        helper::PointerMessage m;
        m.x = 20 + in.tap * 9, m.y = 20 + in.tap * 9, m.phase = phase, m.mouse = true;
        for (const JsonValue& record : d.r->pointer_input(m))
          presses += sandbox::json_to_string(record).find(R"("pointerdown")") != std::string::npos;
      }
    }
    d.tick();
    free_at = start + std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, free_at - in.at_ms);
  }
  if (worst > d.worst_ms) d.worst_ms = worst, d.worst_step = "input after its time";
  d.note = std::to_string(presses) + " pointerdown events, the last input answered at " +
           std::to_string(static_cast<long>(free_at)) + " ms, due by " +
           std::to_string(static_cast<long>(inputs.back().at_ms)) + " ms";
}

// ---- Budgets of the renderer's own work: each case's cost stays bounded by
// its limit, whatever the input's size.

// The violations the case met, for its note.
std::string violations_note(const Driver& d) {
  std::string out;
  for (const std::string& v : d.violations) out += (out.empty() ? "" : "; ") + v;
  return out.empty() ? "no violation" : out;
}

// One element naming one class 200,000 times, under a sheet of 16 class rules.
void repeated_class_names(Driver& d) {
  std::string names;
  for (int i = 0; i < 200000; ++i) names += i ? " c0" : "c0";
  std::string sheet;
  for (int i = 0; i < 16; ++i) sheet += ".c" + std::to_string(i) + "{margin:" + std::to_string(i) + "px}";
  d.ops(batch({kBody, el(4, "style"), css(4, sheet), ins(4, 3),
               el(10, "div", R"(,"attrs":[["class",")" + names + R"("]])"), ins(10, 3), text(11, "x"), ins(11, 10)}));
  d.tick();
  d.note = violations_note(d);
}

// 524,289 operations in one batch, past the limit (as one text: a list of
// ops would hold it twice). The script needs the launch record's largest
// heap (64 MB) to send it.
void batch_past_the_operation_limit(Driver& d) {
  d.ops(batch({kBody, el(10, "div"), ins(10, 3)}));
  d.tick();
  std::string big = "[";
  for (int i = 0; i <= 524288; ++i) {
    if (i) big += ',';
    big += R"({"op":"attr","id":10,"name":"title","value":"t)" + std::to_string(i % 1000) + "\"}";
  }
  d.ops(std::move(big) + "]");
  d.tick();
  d.note = violations_note(d);
}

// One canvas command list of `count` commands, `pair(i)` giving the i-th.
template <class Pair>
void canvas_list_of(Driver& d, int count, Pair pair) {
  d.ops(batch({kBody, canvas_el(10, 256, 256), ins(10, 3)}));
  d.tick();
  std::string cmds = R"([{"op":"canvas","id":10,"cmds":[)";
  for (int i = 0; i < count; ++i) {
    if (i) cmds += ',';
    cmds += pair(i);
  }
  d.ops(std::move(cmds) + "]}]");
  d.tick();
  d.note = violations_note(d);
}

// Rectangles added to one growing path, the path filled after each.
const char* growing_path_fills(int i) { return i % 2 ? R"(["c","fill"])" : R"(["c","rect",1,2,3,4])"; }

// One canvas command list of 1,000,000 commands (largest heap too).
void canvas_list_of_a_million_commands(Driver& d) { canvas_list_of(d, 1000000, growing_path_fills); }

// The longest command list a batch may carry.
void canvas_list_at_the_operation_limit(Driver& d) {
  canvas_list_of(d, static_cast<int>(helper::kOpsLimit), growing_path_fills);
}

// As many commands, each a record of its own: a filled rectangle each.
void rect_fills_at_the_operation_limit(Driver& d) {
  canvas_list_of(d, static_cast<int>(helper::kOpsLimit), [](int i) {
    return R"(["c","fillRect",)" + std::to_string(i % 251) + "," + std::to_string(i % 241) + ",3,4]";
  });
}

// 400,000 line breaks in one preformatted text.
void line_breaks_in_a_pre(Driver& d) {
  std::string breaks;
  breaks.reserve(800000);
  for (int i = 0; i < 400000; ++i) breaks += "\\n";
  d.ops(batch({kBody, el(10, "pre"), ins(10, 3), text(11, breaks), ins(11, 10)}));
  d.tick();
  d.note = violations_note(d);
}

// 1,000 nested counter scopes holding 40 spans each, every span with
// generated content of its whole counter chain joined by a long separator.
void long_counter_texts(Driver& d) {
  std::vector<std::string> ops{kBody};
  for (int i = 0; i < 1000; ++i) {
    ops.push_back(el(100 + i, "div"));
    ops.push_back(ins(100 + i, i ? 100 + i - 1 : 3));
  }
  for (int i = 0; i < 40000; ++i) {
    ops.push_back(el(2000 + i, "span"));
    ops.push_back(ins(2000 + i, 100 + i % 1000));
  }
  d.ops(batch(ops));
  d.tick();
  const std::string separator(1000, '=');
  d.ops(batch({el(4, "style"),
               css(4, "div{counter-reset:c}span::before,span::after{content:counters(c, \\\"" + separator +
                          "\\\")}"),
               ins(4, 3)}));
  d.tick();
  d.note = violations_note(d);
}

struct Case {
  const char* name;
  void (*run)(Driver&);
};
const Case kCases[] = {
    {"deep_tree", deep_tree},
    {"wide_tree", wide_tree},
    {"moves_of_a_wide_subtree", moves_of_a_wide_subtree},
    {"reparents_in_a_long_list", reparents_in_a_long_list},
    {"longest_texts", longest_texts},
    {"white_space_flood", white_space_flood},
    {"largest_sheet", largest_sheet},
    {"longest_selectors", longest_selectors},
    {"animations_with_long_keyframes", animations_with_long_keyframes},
    {"svg_extremes", svg_extremes},
    {"attribute_and_class_storm", attribute_and_class_storm},
    {"pointer_storm_over_a_large_page", pointer_storm_over_a_large_page},
    {"pointer_over_40000_svg_circles", pointer_over_40000_svg_circles},
    {"pointer_over_40_long_svg_paths", pointer_over_40_long_svg_paths},
    {"hovers_and_taps_over_20000_svg_circles", hovers_and_taps_over_20000_svg_circles},
    {"canvases_at_the_size_caps", canvases_at_the_size_caps},
    {"images_at_the_size_caps", images_at_the_size_caps},
    {"most_layers", most_layers},
    {"most_animated_boxes", most_animated_boxes},
    {"structural_selectors_over_a_wide_list", structural_selectors_over_a_wide_list},
    // Budgets of the renderer's own work.
    {"repeated_class_names", repeated_class_names},
    {"batch_past_the_operation_limit", batch_past_the_operation_limit},
    {"canvas_list_of_a_million_commands", canvas_list_of_a_million_commands},
    {"canvas_list_at_the_operation_limit", canvas_list_at_the_operation_limit},
    {"rect_fills_at_the_operation_limit", rect_fills_at_the_operation_limit},
    {"line_breaks_in_a_pre", line_breaks_in_a_pre},
    {"long_counter_texts", long_counter_texts},
};


// ---- Budgets of one frame, one layout and the animation store ----

// 10,000 boxes with two CSS animations each: far past the paint limit.
void two_animations_on_many_boxes(Driver& d) {
  d.ops(batch(list_with_sheet([](int i) { return el(100 + i, "span"); },
                              "@keyframes fade{to{opacity:0.2}}@keyframes spin{to{transform:rotate(360deg)}}"
                              "span{display:block;width:4px;height:4px;background:#48c;"
                              "animation:fade 1s linear infinite,spin 1s linear infinite}",
                              10000)));
  for (int i = 0; i < 5; ++i) d.tick();
  d.note = d.r->document().paint_limited ? "paint-limited" : "not paint-limited";
}

// Round trips of one layout: blocking single widths and batched measures.
std::string round_trips(const Driver& d) {
  return std::to_string(d.logged("61 ")) + " single widths, " + std::to_string(d.logged("64 ")) + " measures";
}

// A table of 10,000 cells, each with a text of its own.
void table_of_distinct_texts(Driver& d) {
  std::vector<std::string> ops{kBody, el(10, "table"), ins(10, 3)};
  for (int row = 0; row < 100; ++row) {
    const std::int64_t tr = 100 + row * 101;
    ops.push_back(el(tr, "tr"));
    ops.push_back(ins(tr, 10));
    for (int cell = 0; cell < 100; ++cell) {
      const std::int64_t td = tr + 1 + cell;
      ops.push_back(el(td, "td"));
      ops.push_back(ins(td, tr));
      ops.push_back(text(1000000 + td, "cell " + std::to_string(row * 100 + cell)));
      ops.push_back(ins(1000000 + td, td));
    }
  }
  d.ops(batch(ops));
  d.tick();
  d.note = round_trips(d);
}

// 40,000 flex items, each with a text of its own.
void flex_items_with_distinct_texts(Driver& d) {
  std::vector<std::string> ops =
      list_with_sheet([](int i) { return el(100 + i, "span"); }, "div{display:flex;flex-wrap:wrap}", 40000);
  for (int i = 0; i < 40000; ++i) {
    ops.push_back(text(100000 + i, "item " + std::to_string(i)));
    ops.push_back(ins(100000 + i, 100 + i));
  }
  d.ops(batch(ops));
  d.tick();
  d.note = round_trips(d);
}

// One script animation as the "anim" message carries it: `names(k, v)` and
// `values(k, v)` name and give value v of keyframe k.
template <class Names, class Values>
std::string script_animation(int aid, int target, int keyframes, int values, Names names, Values value_of) {
  std::string a = R"({"aid":)" + std::to_string(aid) + R"(,"target":)" + std::to_string(target) +
                  R"(,"startTime":0,"timing":{"duration":1000,"iterations":null},"keyframes":[)";
  for (int k = 0; k < keyframes; ++k) {
    a += (k ? "," : "") + std::string(R"({"offset":)") + std::to_string(k / (keyframes - 1.0)) + R"(,"values":{)";
    for (int v = 0; v < values; ++v) a += (v ? ",\"" : "\"") + names(k, v) + "\":\"" + value_of(k, v) + "\"";
    a += "}}";
  }
  return a + "]}";
}

void anim_message(Driver& d, std::string items) {
  items.insert(0, R"({"type":"anim","anims":[)");
  items += "]}";
  d.message(std::move(items));
}

// The largest script animation set the "anim" message admits: 1,024
// animations of 64 keyframes of 64 values, one per box, sent 64 to a
// message and sampled for frames.
void largest_script_animation_set(Driver& d) {
  d.ops(batch(list_with_sheet([](int i) { return el(100 + i, "div"); }, "div{width:4px;height:4px}", 1024)));
  d.tick();
  for (int first = 1; first <= 1024; first += 64) {
    std::string items;
    for (int id = first; id < first + 64; ++id) {
      items += (id > first ? "," : "") +
               script_animation(id, 100 + id - 1, 64, 64, [](int, int v) { return "--p" + std::to_string(v); },
                                [](int k, int v) { return std::to_string(k + v) + "px"; });
    }
    anim_message(d, std::move(items));
  }
  for (int i = 0; i < 3; ++i) d.tick();
  d.note = std::to_string(d.r->animation_store().script_animations.size()) + " script animations";
}

// Custom property names that share one bucket of an unkeyed string map of
// `n` entries.
std::vector<std::string> colliding_names(std::size_t n) {
  std::unordered_map<std::string_view, int> probe;
  std::vector<std::string> filler;
  for (std::size_t i = 0; i < n; ++i) filler.push_back(std::to_string(i));
  for (const std::string& f : filler) probe.emplace(f, 0);
  const std::size_t buckets = probe.bucket_count();
  std::vector<std::string> names;
  for (std::uint64_t i = 0; names.size() < n; ++i) {
    std::string name = "--k" + std::to_string(i);
    if (std::hash<std::string_view>{}(name) % buckets == 0) names.push_back(std::move(name));
  }
  return names;
}

// 16 script animations, each of 4,096 distinct property names and values
// chosen to share one bucket.
void colliding_keyframe_names(Driver& d) {
  d.ops(batch(list_with_sheet([](int i) { return el(100 + i, "div"); }, "div{width:4px;height:4px}", 16)));
  d.tick();
  const std::vector<std::string> names = colliding_names(4096);
  std::string items;
  for (int id = 1; id <= 16; ++id) {
    items += (id > 1 ? "," : "") + script_animation(
                                       id, 100 + id - 1, 64, 64, [&](int k, int v) { return names[k * 64 + v]; },
                                       [&](int k, int v) { return names[k * 64 + v].substr(2); });
  }
  anim_message(d, std::move(items));
  d.tick();
  d.note = std::to_string(d.r->animation_store().script_animations.size()) + " script animations";
}

// A table of `rows` rows of 4 cells (3,000 unless --table-rows says), its
// borders `collapse` or `separate`, given two style ops a frame for 120
// frames (one cell's border colour, the top of a relatively positioned row;
// each op on an element that had no inline style) and a tap at 1 s.
int table_rows = 3000;
void table_restyles(Driver& d, const char* collapse) {
  d.message(R"({"type":"listen","types":["click","pointerdown"]})");
  std::vector<std::string> ops{kBody, el(4, "style"),
                               css(4, std::string("table{border-collapse:") + collapse +
                                          "}td{border:1px solid #888;padding:1px 3px}tr.m{position:relative}"),
                               ins(4, 3), el(10, "table"), ins(10, 3), el(11, "tbody"), ins(11, 10)};
  const int rows = table_rows;
  for (int row = 0; row < rows; ++row) {
    const std::int64_t tr = 100 + row * 5;
    ops.push_back(el(tr, "tr", row % 7 == 3 ? R"(,"attrs":[["class","m"]])" : ""));
    ops.push_back(ins(tr, 11));
    for (int cell = 1; cell <= 4; ++cell) {
      ops.push_back(el(tr + cell, "td"));
      ops.push_back(ins(tr + cell, tr));
      ops.push_back(text(1000000 + tr + cell, "r" + std::to_string(row) + "c" + std::to_string(cell)));
      ops.push_back(ins(1000000 + tr + cell, tr + cell));
    }
  }
  d.ops(batch(ops));
  d.tick();
  d.worst_ms = 0;
  const char* colours[] = {"#c33", "#3c3", "#33c", "#888"};
  // The ops come from an animation frame callback: a frame starts 16 ms after
  // the one before or when it ends. The tap waits for the step it meets.
  double now = 0, last_start = -16, tap_late = 0, worst = 0;
  const double tap_at = 1000;
  std::size_t presses = 0;
  bool tapped = false;
  const auto run = [&](const std::function<void()>& step) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    now += ms;
    return ms;
  };
  for (int k = 0; k < 120; ++k) {
    if (!tapped && now >= tap_at) {
      tapped = true;
      run([&] {
        for (int phase : {0, 2}) {
          helper::PointerMessage m;
          m.x = 40, m.y = 30, m.phase = phase, m.mouse = true;
          for (const JsonValue& record : d.r->pointer_input(m))
            presses += sandbox::json_to_string(record).find(R"("pointerdown")") != std::string::npos;
        }
        d.tick();
      });
      tap_late = now - tap_at;
    }
    now = last_start = std::max(now, last_start + 16);
    const int row = (k * 389) % rows;
    const std::int64_t td = 100 + row * 5 + 1 + k % 4;
    const std::int64_t moved = 100 + (k * 7 + 3) % rows * 5;
    worst = std::max(worst, run([&] {
      d.ops(batch({R"({"op":"style","id":)" + std::to_string(td) + R"(,"name":"border-color","value":")" +
                       colours[k % 4] + "\"}",
                   R"({"op":"style","id":)" + std::to_string(moved) + R"(,"name":"top","value":")" +
                       std::to_string(k % 9) + "px\"}"}));
      d.tick();
    }));
  }
  d.worst_ms = std::max(worst, tap_late);
  d.worst_step = worst >= tap_late ? "ops and frame" : "tap after its time";
  char figures[160];
  std::snprintf(figures, sizeof figures, "%d rows: ops and frame worst %.1f ms, tap answered %.1f ms after its time",
                rows, worst, tap_late);
  d.note = figures + std::string(presses ? "" : ", no pointerdown") + ", " +
           std::to_string(d.r->widget_document().rebuilds) + " document builds";
}
void table_restyles_separate_borders(Driver& d) { table_restyles(d, "separate"); }
void table_restyles_collapsed_borders(Driver& d) { table_restyles(d, "collapse"); }

const Case kBudgetCases[] = {
    {"two_animations_on_many_boxes", two_animations_on_many_boxes},
    {"table_of_distinct_texts", table_of_distinct_texts},
    {"flex_items_with_distinct_texts", flex_items_with_distinct_texts},
    {"largest_script_animation_set", largest_script_animation_set},
    {"colliding_keyframe_names", colliding_keyframe_names},
    {"table_restyles_separate_borders", table_restyles_separate_borders},
    {"table_restyles_collapsed_borders", table_restyles_collapsed_borders},
};
// ---- end of the budget cases ----

// ---- Whole widgets through the pipe ----
// Each runs the test client (beside this program) on a widget with the
// sample bundles, in the sandbox, and reads its timed lines. A step begins at
// a line with the case's `from` words (`from_after_ms` later) or at the end of
// the step before, whichever is later, and ends at the next line with its
// `until` words; the worst step is the longest, the span runs from the first
// step's beginning to the last one's end, and the peak is the helper's own.
struct PipeCase {
  const char* name;
  const char* heap_bytes;  // the launch record's memoryLimitBytes
  const char* from;
  double from_after_ms;
  const char* until;  // "|" between words: a line with any of them ends the step
  std::string arguments;  // the client's further arguments
  const char* page;
};
// `count` client inputs of `kind` ("--hover", "--tap") `gap_ms` apart from
// `first_ms` after the first content, along the svg's diagonal.
std::string spaced_inputs(const char* kind, int count, int first_ms, int gap_ms) {
  std::string out;
  for (int k = 0; k < count; ++k) {
    const std::string at = std::to_string(20 + k * 37 % 260);
    out += std::string(" ") + kind + " " + at + "," + at + "@" + std::to_string(first_ms + k * gap_ms);
  }
  return out;
}
const char kFortyLongPaths[] =
    R"x(<script>var seg=" l0.5 0.25 l-0.5 0.25",d="M0 0"+seg.repeat(40900);)x"
    R"x(widget.ops([{op:"el",id:10,tag:"svg",ns:"svg",attrs:[["width","300"],["height","300"],)x"
    R"x(["viewBox","0 0 300 300"]]},{op:"ins",id:10,parent:3}]);)x"
    R"x(for(var i=0;i<40;i++)widget.ops([{op:"el",id:100+i,tag:"path",ns:"svg",attrs:[["d",d],)x"
    R"x(["transform","translate("+(i*7)+" 0)"]]},{op:"ins",id:100+i,parent:10}]);)x"
    R"x(widget.listen(["click"]);</script>)x";
const PipeCase kPipeCases[] = {
    // 524,289 attribute operations (28 MB of JSON) in one batch on a 64 MB
    // heap, until the refusal reaches the client.
    {"ops_batch_past_the_limit_on_64_mb", "67108864", "log info: start", 0, "ops limit", "",
     R"(<p>x</p><script>var op='{"op":"attr","id":4,"name":"data-a","value":"vvvvvvvv"}';)"
     R"(var t="["+op+(","+op).repeat(524288)+"]";widget.log("start");widget.host("ops",t);</script>)"},
    // A string doubled inside a toJSON of a batch until the 128 MB heap is
    // spent, until the widget is stopped.
    {"doubling_string_in_to_json_on_128_mb", "134217728", "log info: start", 0, "stopped:", "",
     R"(<p>x</p><script>var s="ab";widget.log("start");)"
     R"(widget.ops([{op:"text",id:5,data:"y",toJSON:function(){for(;;)s=s+s+"c";}}]);</script>)"},
    // Three boxes over the whole widget, each of 50 gradient layers tiled
    // 4,096 times (614,400 tiles), each step from the batch's log until a
    // paint reaches the client.
    {"tiled_gradient_layers_on_three_boxes", "8388608", "log info: start", 0, "units with the text", "",
     R"x(<p>x</p><script>var g=[],z=[];for(var i=0;i<50;i++){g.push("linear-gradient("+i+"deg,red,blue)");)x"
     R"x(z.push("5px 7.5px");}var st="position:absolute;left:0;top:0;width:320px;height:480px;background-image:"+)x"
     R"x(g.join(",")+";background-size:"+z.join(","),ops=[];for(var k=0;k<3;k++)ops.push()x"
     R"x({op:"el",id:10+k,tag:"div",attrs:[["style",st]]},{op:"ins",id:10+k,parent:3});)x"
     R"x(widget.log("start");widget.ops(ops);</script>)x"},
    // Three boxes over the widget, each of 1,000 repeating gradient layers
    // of a 1px period (about 1,100 stops each once repeated over the box).
    {"repeating_gradient_layers_on_three_boxes", "8388608", "log info: start", 0, "units with the text", "",
     R"x(<p>x</p><script>var g=[];for(var i=0;i<1000;i++)g.push("repeating-linear-gradient("+i+)x"
     R"x("deg,red 0 0.5px,blue 0.5px 1px)");var st="position:absolute;left:0;top:0;width:320px;height:480px;)x"
     R"x(background-image:"+g.join(","),ops=[];for(var k=0;k<3;k++)ops.push()x"
     R"x({op:"el",id:10+k,tag:"div",attrs:[["style",st]]},{op:"ins",id:10+k,parent:3});)x"
     R"x(widget.log("start");widget.ops(ops);</script>)x"},
    // Three boxes over the widget, each of 4 layers of a 250-stop gradient
    // tiled 4,096 times.
    {"tiled_many_stop_gradients_on_three_boxes", "8388608", "log info: start", 0, "units with the text", "",
     R"x(<p>x</p><script>var l=[];for(var s=0;s<250;s++)l.push("rgb("+s+","+(255-s)+",0) "+(s/2.5)+"%");)x"
     R"x(var g=[],z=[];for(var i=0;i<4;i++){g.push("linear-gradient(45deg,"+l.join(",")+")");z.push("5px 7.5px");})x"
     R"x(var st="position:absolute;left:0;top:0;width:320px;height:480px;background-image:"+g.join(",")+)x"
     R"x(";background-size:"+z.join(","),ops=[];for(var k=0;k<3;k++)ops.push()x"
     R"x({op:"el",id:10+k,tag:"div",attrs:[["style",st]]},{op:"ins",id:10+k,parent:3});)x"
     R"x(widget.log("start");widget.ops(ops);</script>)x"},
    // 200 listener lists of 100,001 types each (each call refused and
    // caught), and a tap a second after the first content, until the press
    // makes its click.
    {"listen_flood_and_a_tap", "8388608", "first content", 1000, "click during press", "--tap 10,10@1000",
     R"(<p>tap</p><script>var t=[];for(var i=0;i<100000;i++)t.push("t"+i);t.push("click");)"
     R"(var s=JSON.stringify(t);widget.log("start");)"
     R"(for(var r=0;r<200;r++)try{widget.host("listen",s);}catch(e){}widget.listen(["click"]);</script>)"},
    // Sources of 1, 2 and 3 million terms of one expression given to
    // Function in turn, a timer apart, on an 8 MB heap, until the widget is
    // stopped: the parser's and the compiler's memory count against the heap.
    {"compiles_of_long_expressions_on_8_mb", "8388608", "log info: start", 0, "stopped:", "",
     R"(<p>x</p><script>var n=0;function next(){n++;widget.log("compile "+n);)"
     R"x(Function("return ("+"1,".repeat(n*1e6)+"1)");if(n<3)setTimeout(next,0);})x"
     R"(widget.log("start");next();</script>)"},
    // 200 listener lists, 200 prevented-key lists and 200 animation
    // requests, each just under its bound, in the page script, and a tap
    // 300 ms after the first content, until the widget's handler logs the
    // tap or the widget is stopped: the validator's time counts against the
    // task's CPU limit.
    {"validator_flood_and_a_tap", "8388608", "first content", 300, "log info: event|stopped:", "--tap 10,10@300",
     R"(<p>tap</p><script>function list(b,f){var o=[],n=2;for(var i=0;;i++){var s=JSON.stringify(f(i));)"
     R"(if(n+s.length+1>b)return JSON.stringify(o);o.push(f(i));n+=s.length+1;}})"
     R"(var t=list(65536,function(i){return i%2?"t"+i:"click";}),k=list(65536,function(i){return i+":click";}),)"
     R"(a=list(262144,function(i){return "t"+i;});widget.on("event",function(p){widget.log("event");});)"
     R"(widget.log("start");for(var r=0;r<200;r++){widget.host("listen",t);widget.host("pd",k);)"
     R"(widget.host("anim",a);}widget.listen(["click"]);</script>)"},
    // One svg of 40 paths with 0.9 MB of path data each, one batch a path,
    // hovered across and tapped once it has drawn, until the click reaches
    // the widget.
    {"svg_of_40_long_paths_tapped", "268435456", "first content", 3000, "click during press",
     "--hover 30,30@2600 --hover 60,60@2700 --hover 90,90@2800 --hover 120,120@2900 --tap 150,150@3000",
     kFortyLongPaths},
    // The same page given 30 hovers 100 ms apart and 5 taps 600 ms apart
    // from 30 s after the first content, while its batches still arrive (the
    // main thread's budget spreads them over about 35 s), until each click;
    // the frame ticks keep the client open until the inputs are due.
    {"svg_of_40_long_paths_hovered_from_30_s", "268435456", "first content", 30000, "click during press",
     "--frames 150 --frame-ms 250" + spaced_inputs("--hover", 30, 30000, 100) + spaced_inputs("--tap", 5, 30050, 600),
     kFortyLongPaths},
    // 600 custom properties of 64 KB on one element, one batch each, each
    // step until the renderer reports the next batch.
    {"custom_property_flood", "8388608", "log info: start", 0, "ops: ", "",
     R"(<p>x</p><script>var v="x".repeat(65536);widget.log("start");)"
     R"(for(var r=0;r<600;r++)widget.ops([{op:"style",id:4,name:"--p"+r,value:v}]);</script>)"},
    // 900 inline-block boxes with gradients of 1,000 distinct stops in their
    // style attributes, in batches of 100 a timer apart, each step from the
    // batch's log until the renderer reports the nodes; the frame ticks keep
    // the client open through the throttled timers.
    {"gradient_stop_flood_in_batches", "8388608", "log info: batch", 0, "widget nodes:", "--frames 100 --frame-ms 250",
     R"(<p>x</p><script>var b=0;function batch(){var ops=[];for(var k=0;k<100;k++){var n=b*100+k,l=[];)"
     R"(for(var s=0;s<1000;s++)l.push("rgb("+(s*7+n)%256+","+s%256+","+s*3%256+") "+Math.floor(s/10)+"%");)"
     R"(ops.push({op:"el",id:1000+n,tag:"div",attrs:[["style","display:inline-block;width:20px;height:20px;)"
     R"x(background-image:linear-gradient("+l.join(",")+")"]]},{op:"ins",id:1000+n,parent:3});})x"
     R"(widget.log("batch");widget.ops(ops);if(++b<9)setTimeout(batch,0);}batch();</script>)"},
};

std::string beside_this_program(const char* name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  return dir.substr(0, dir.rfind('/') + 1) + name;
}

int run_pipe_case(const PipeCase& c) {
  char page[] = "/tmp/hostile_widget_XXXXXX.html";
  const int fd = mkstemps(page, 5);
  if (fd < 0 || write(fd, c.page, std::strlen(c.page)) != static_cast<ssize_t>(std::strlen(c.page))) return 1;
  close(fd);
  const std::string command = beside_this_program("widget_helper_client") +
                              " --sandbox --hosting --times --bundles " QM_SOURCE_DIR
                              "/tools/samples/bundles --widget " + page + " " + c.arguments +
                              R"( --launch '{"innerWidth":320,"innerHeight":480,"devicePixelRatio":2,)"
                              R"("theme":"light","memoryLimitBytes":)" + c.heap_bytes + "}' 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return 1;
  const auto ends_step = [until = std::string_view(c.until)](const std::string& l) {
    for (std::size_t at = 0; at <= until.size();) {
      const std::size_t bar = std::min(until.find('|', at), until.size());
      if (l.find(until.substr(at, bar - at)) != std::string::npos) return true;
      at = bar + 1;
    }
    return false;
  };
  // The taps' times after the first content, to tell how late each click came.
  std::vector<double> taps;
  for (std::size_t at = c.arguments.find("--tap "); at != std::string::npos; at = c.arguments.find("--tap ", at + 1))
    if (const std::size_t ms = c.arguments.find_first_of("@ ", at + 6);
        ms != std::string::npos && c.arguments[ms] == '@')
      taps.push_back(std::atof(c.arguments.c_str() + ms + 1));
  double content = -1, latest_click = -1;
  std::size_t clicks = 0;
  double begun = -1, first = -1, last = -1, worst = -1, peak = 0;
  int steps = 0;
  std::string ended;
  char line[8192];
  while (std::fgets(line, sizeof line, out)) {
    const std::string l(line);
    if (const std::size_t at = l.find("the helper's peak memory "); at != std::string::npos)
      peak = std::atof(l.c_str() + at + 25);
    if (l.starts_with("summary: ")) ended = l.substr(9, l.find_first_of(";\n") - 9);
    double ms = 0;
    if (std::sscanf(line, " [%lf ms]", &ms) != 1) continue;
    if (content < 0 && l.find("first content") != std::string::npos) content = ms;
    if (content >= 0 && l.find("click during press") != std::string::npos && clicks < taps.size())
      latest_click = std::max(latest_click, ms - content - taps[clicks++]);
    if (begun >= 0 && ends_step(l)) {
      worst = std::max(worst, ms - begun);
      last = ms;
      begun = ms;
      ++steps;
    }
    if (l.find(c.from) != std::string::npos) {
      begun = std::max(begun, ms + c.from_after_ms);
      if (first < 0) first = begun;
    }
  }
  pclose(out);
  unlink(page);
  // With several taps each click is timed from its tap's time (the steps
  // run from click to click), and the latest is the case's worst.
  const bool several = taps.size() > 1;
  const bool late = several && (clicks < taps.size() || latest_click > 250);
  if (several) worst = latest_click;
  const std::string click_note =
      taps.size() > 1 ? "  " + std::to_string(clicks) + " of " + std::to_string(taps.size()) +
                            " clicks, the latest " + std::to_string(static_cast<long>(latest_click)) +
                            " ms after its tap"
                      : "";
  std::printf("%-34s worst %9.1f ms (%d step(s) until \"%s\")  span %9.1f ms  peak %7.1f MB%s%s  %s\n", c.name, worst,
              steps, c.until, last >= 0 ? last - first : -1.0, peak,
              worst < 0 || worst > 250 || peak > 256 || late ? "  MISSES" : "", click_note.c_str(), ended.c_str());
  std::fflush(stdout);
  return 0;
}
// 120 hovers 20 ms apart over a layer of 990 spans whose :hover rules (60
// of `span:hover ~ span`) restyle every later sibling, each hover dearer
// than the gap to the next: from the last move, how long until the widget's
// last pointer answer and last picture, and how many hovers were handled.
int run_hover_queue_case() {
  std::string page = "<style>#l span{display:inline-block;width:4px;height:4px} #l span:hover{background:#00f}";
  for (int k = 0; k < 60; ++k) {
    char rule[80];
    std::snprintf(rule, sizeof rule, "#l span:hover ~ span:not(.x%d){background:#%06x}", k, (k * 40503) & 0xffffff);
    page += rule;
  }
  page += R"(</style><script>var ops=[{op:"el",id:10,tag:"div",attrs:[["id","l"],["style","will-change:transform"]]},)"
          R"({op:"ins",id:10,parent:3}];for(var k=0;k<990;k++)ops.push({op:"el",id:100+k,tag:"span"},)"
          R"({op:"ins",id:100+k,parent:10});widget.ops(ops);widget.log("start");</script>)";
  std::string moves;
  const int count = 120, gap_ms = 20, first_ms = 1000;
  for (int k = 0; k < count; ++k)
    moves += " --hover " + std::to_string(10 + k * 7 % 300) + "," + std::to_string(10 + k % 5 * 4) + "@" +
             std::to_string(first_ms + gap_ms * k);
  char path[] = "/tmp/hostile_widget_XXXXXX.html";
  const int fd = mkstemps(path, 5);
  if (fd < 0 || write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) return 1;
  close(fd);
  const std::string command = beside_this_program("widget_helper_client") +
                              " --sandbox --hosting --times --bundles " QM_SOURCE_DIR "/tools/samples/bundles --widget " +
                              path + moves + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return 1;
  double content = -1, answer = -1, picture = -1;
  int answers = 0;
  char line[8192];
  while (std::fgets(line, sizeof line, out)) {
    const std::string l(line);
    double ms = 0;
    if (std::sscanf(line, " [%lf ms]", &ms) != 1) continue;
    if (content < 0 && l.find("first content") != std::string::npos) content = ms;
    if (l.find("pointer state") != std::string::npos) {
      answer = ms;
      ++answers;
    }
    if (l.find("] paint ") != std::string::npos) picture = ms;
  }
  pclose(out);
  unlink(path);
  const double last_move = content + first_ms + gap_ms * (count - 1);
  std::printf("%-34s last answer %7.1f ms and picture %7.1f ms after the last move; %d of %d hovers handled%s\n",
              "hover_queue_over_a_layer", answer - last_move, picture - last_move, answers, count,
              content < 0 || picture - last_move > 250 ? "  MISSES" : "");
  std::fflush(stdout);
  return 0;
}
// ---- end of the pipe cases ----

// ---- Widget input bounded before the renderer spends on it ----

// A JSON array of the strings `item` makes from their index, as many as
// `bytes` of JSON hold (the script side's cap on a host call's argument).
template <class Item>
std::string string_list(std::size_t bytes, Item item) {
  std::string out = "[";
  for (int i = 0;; ++i) {
    const std::string next = (i ? ",\"" : "\"") + item(i) + "\"";
    if (out.size() + next.size() + 1 > bytes) return out + "]";
    out += next;
  }
}

// 200 listener lists, 200 prevented-key lists and 200 animation requests, each
// as long as a widget may send, as a flooding widget sends them.
void listener_list_flood(Driver& d) {
  d.ops(batch({kBody, el(4, "div"), ins(4, 3), text(5, "tap"), ins(5, 4)}));
  d.tick();
  const std::string types = string_list(65536, [](int i) { return i % 2 ? "t" + std::to_string(i) : "click"; });
  const std::string keys = string_list(65536, [](int i) { return std::to_string(i) + ":click"; });
  const std::string anims = string_list(262144, [](int i) { return "t" + std::to_string(i); });
  for (int r = 0; r < 200; ++r) {
    d.message(R"({"type":"listen","types":)" + types + "}");
    d.message(R"({"type":"preventDefault","keys":)" + keys + "}");
    anim_message(d, anims.substr(1, anims.size() - 2));
  }
  d.tick();
  d.note = std::to_string(d.r->listened_types().size()) + " listened types, " +
           std::to_string(d.r->prevent_default_keys().size()) + " prevented keys";
}

// How many violations of each detail the case met, for its note.
std::string violation_counts(const Driver& d) {
  std::map<std::string, int> counts;
  for (const std::string& v : d.violations) ++counts[v];
  std::string out;
  for (const auto& [detail, n] : counts) out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + detail;
  return out.empty() ? "no violation" : out;
}

// One element given 600 custom properties of 64 KB, one a batch, and 300
// attributes of 64 KB, a frame after every 20 batches.
void declaration_and_attribute_flood(Driver& d) {
  d.ops(batch({kBody, el(4, "p"), ins(4, 3), text(5, "x"), ins(5, 4)}));
  d.tick();
  const std::string value(65536, 'x');
  const auto t0 = std::chrono::steady_clock::now();
  std::string style_part;
  for (int r = 0; r < 900; ++r) {
    d.ops(batch({r < 600 ? R"({"op":"style","id":4,"name":"--p)" + std::to_string(r) + R"(","value":")" + value + "\"}"
                         : R"({"op":"attr","id":4,"name":"data-a)" + std::to_string(r) + R"(","value":")" + value + "\"}"}));
    if (r % 20 == 19) d.tick();
    if (r == 599) {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      char figures[96];
      std::snprintf(figures, sizeof figures, "style batches: worst %.1f ms, %.1f ms in all; ", d.worst_ms, ms);
      style_part = figures;
    }
  }
  d.note = style_part + violation_counts(d);
}

// A paragraph holding 64 custom properties of 3 KB (about 192 KB of inline
// style) and a span in it, one of them given a colour read from one through
// var() (`reader`: 4 the paragraph, 6 the span); then 240 batches of one
// 3 KB style op each (custom properties set, replaced and removed, and real
// properties), a frame after each: the per-op cost at a large style.
void large_style_small_ops(Driver& d, int reader) {
  std::vector<std::string> setup{kBody, el(4, "p"), ins(4, 3), text(5, "x"), ins(5, 4), el(6, "span"), ins(6, 4),
                                 text(7, "y"), ins(7, 6),
                                 R"({"op":"style","id":)" + std::to_string(reader) +
                                     R"x(,"name":"color","value":"var(--c0, red)"})x"};
  const std::string filler(3000, 'x');
  for (int k = 0; k < 64; ++k)
    setup.push_back(R"({"op":"style","id":4,"name":"--b)" + std::to_string(k) + R"(","value":")" + filler + "\"}");
  d.ops(batch(setup));
  d.tick();
  double sum = 0, worst = 0;
  const int rounds = 240;
  for (int r = 0; r < rounds; ++r) {
    std::string op;
    if (r % 4 == 3) {
      op = R"({"op":"style","id":4,"name":")" + std::string(r % 8 == 3 ? "width" : "padding-left") + R"(","value":")" +
           std::to_string(r % 50) + "px\"}";
    } else if (r % 12 == 10) {
      op = R"({"op":"style","id":4,"name":"--c)" + std::to_string(r % 6) + R"(","value":""})";
    } else {
      // --c0, which the colour reads, a colour; the others 3 KB each.
      const std::string value = r % 6 == 0 ? "rgb(" + std::to_string(r % 256) + ",0,0)" : std::to_string(r) + filler;
      op = R"({"op":"style","id":4,"name":"--c)" + std::to_string(r % 6) + R"(","value":")" + value + "\"}";
    }
    const auto t0 = std::chrono::steady_clock::now();
    d.ops(batch({op}));
    d.tick();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    sum += ms;
    worst = std::max(worst, ms);
  }
  char figures[128];
  std::snprintf(figures, sizeof figures, "per op and frame: mean %.2f ms, worst %.2f ms; ", sum / rounds, worst);
  d.note = figures + violation_counts(d);
}

// 900 inline-block boxes, each with a gradient of `stops` distinct stops in
// its style attribute, sent in batches of 100 with a frame after each.
void gradient_boxes(Driver& d, int stops) {
  d.ops(batch({kBody}));
  for (int b = 0; b < 9; ++b) {
    std::vector<std::string> ops;
    for (int k = 0; k < 100; ++k) {
      const int n = b * 100 + k;
      std::string list;
      for (int s = 0; s < stops; ++s)
        list += (s ? "," : "") + std::string("rgb(") + std::to_string((s * 7 + n) % 256) + "," + std::to_string(s % 256) +
                "," + std::to_string(s * 3 % 256) + ") " + std::to_string(s * 100 / stops) + "%";
      ops.push_back(el(1000 + n, "div",
                       R"(,"attrs":[["style","display:inline-block;width:20px;height:20px;background-image:linear-gradient()" +
                           list + R"x()"]])x"));
      ops.push_back(ins(1000 + n, 3));
    }
    d.ops(batch(ops));
    d.tick();
  }
  d.note = violation_counts(d);
}
void gradient_stop_flood(Driver& d) { gradient_boxes(d, 1000); }
// As many stops as one gradient may hold.
void gradients_at_the_stop_bound(Driver& d) { gradient_boxes(d, 256); }

const Case kInputBoundCases[] = {
    {"listener_list_flood", listener_list_flood},
    {"declaration_and_attribute_flood", declaration_and_attribute_flood},
    {"large_style_small_ops", [](Driver& d) { large_style_small_ops(d, 4); }},
    {"large_style_small_ops_read_below", [](Driver& d) { large_style_small_ops(d, 6); }},
    {"gradient_stop_flood", gradient_stop_flood},
    {"gradients_at_the_stop_bound", gradients_at_the_stop_bound},
};
// ---- end of the input bound cases ----

int run_case(const Case& c) {
  Driver d;
  const auto t0 = std::chrono::steady_clock::now();
  c.run(d);
  const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%-34s worst %9.1f ms (%s)  total %9.1f ms  peak %7.1f MB%s%s%s\n", c.name, d.worst_ms,
              d.worst_step.c_str(), total, static_cast<double>(usage.ru_maxrss) / 1024.0,
              d.worst_ms > 250 || usage.ru_maxrss > 256 * 1024 ? "  MISSES" : "", d.note.empty() ? "" : "  ",
              d.note.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace renderer

int main(int argc, char** argv) {
  std::vector<renderer::Case> cases(std::begin(renderer::kCases), std::end(renderer::kCases));
  cases.insert(cases.end(), std::begin(renderer::kBudgetCases), std::end(renderer::kBudgetCases));
  cases.insert(cases.end(), std::begin(renderer::kInputBoundCases), std::end(renderer::kInputBoundCases));
  const char* only = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (std::strcmp(argv[i], "--table-rows") == 0 && i + 1 < argc) {
      renderer::table_rows = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--fixed-cursor-key") == 0) {
      renderer::fixed_cursor_key = true;
    } else if (std::strcmp(argv[i], "--list") == 0) {
      for (const auto& c : cases) std::printf("%s\n", c.name);
      for (const auto& c : renderer::kPipeCases) std::printf("%s\n", c.name);
      std::printf("hover_queue_over_a_layer\n");
      return 0;
    } else {
      std::fprintf(stderr, "usage: hostile_widget_bench [--case NAME] [--fixed-cursor-key] [--table-rows N] [--list]\n");
      return 2;
    }
  }
  cstd::keyed_hash_seed(0x0123456789abcdefull, 0xfedcba9876543210ull);
  for (const auto& c : cases) {
    if (only && std::strcmp(only, c.name) != 0) continue;
    std::fflush(stdout);
    // One case asked for runs here (so that a profiler sees it); otherwise
    // each case runs in a process of its own, so that its peak memory is its own.
    if (only) return renderer::run_case(c);
    const pid_t child = fork();
    if (child == 0) _exit(renderer::run_case(c));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%-34s ended abnormally (%d)\n", c.name, status);
  }
  for (const auto& c : renderer::kPipeCases)
    if (!only || std::strcmp(only, c.name) == 0) renderer::run_pipe_case(c);
  if (!only || std::strcmp(only, "hover_queue_over_a_layer") == 0) renderer::run_hover_queue_case();
  return 0;
}
