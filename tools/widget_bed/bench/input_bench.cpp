// Input throughput over the bed:
//   build/bin/widget_input_bench
// touch drag moves with their coalescing, mouse drag moves over a page of 500
// elements (hit testing and hover), and the caret over 1,000 text rows.
#include <benchmark/benchmark.h>

#include <string>

#include "events/event_queue.h"
#include "events/pointer_input.h"
#include "events/text_rows.h"
#include "tools/widget_bed/input_bed.h"

namespace {

using widget_bed::InputBed;

// Builds one "ops" command line. Elements are numbered from 100 and their texts from 100000, so
// with text on, i = 3 gives div 103 holding text 100003, "row103". Past 99900 elements the two
// ranges would meet. Each div is 4px high, so 500 make about 2000px.
std::string page_ops(int elements, bool text) {
  std::string ops = R"(ops [{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"})";
  for (int i = 0; i < elements; ++i) {
    const std::string id = std::to_string(100 + i);
    ops += R"(,{"op":"el","id":)" + id + R"(,"tag":"div","attrs":[["style","height:4px;font-size:10px;line-height:4px;user-select:text"]]})";
    ops += R"(,{"op":"ins","id":)" + id + R"(,"parent":2})";
    if (text) {
      const std::string t = std::to_string(100000 + i);
      ops += R"(,{"op":"text","id":)" + t + R"(,"data":"row)" + id + R"("},{"op":"ins","id":)" + t + R"(,"parent":)" + id + "}";
    }
  }
  return ops + "]";
}

void touch_drag(benchmark::State& state) {
  InputBed bed;
  std::string ignored;
  bed.run_line(page_ops(1, false), ignored);
  bed.run_line(R"(listen ["pointermove"])", ignored);
  // The phase 0 input comes before the timed loop, so the phase 1 moves belong to a pointer that
  // is already known.
  events::handle_pointer_input(bed.input, bed.doc, bed, {0, 5, 1, 3, true, false, 0, 0});
  std::vector<sandbox::JsonValue> flushed;
  double x = 100;
  for (auto _ : state) {
    x = x > 300 ? 100 : x + 1;
    benchmark::DoNotOptimize(events::handle_pointer_input(bed.input, bed.doc, bed, {1, x, 1, 3, true, false, 0, 0}));
    // x runs from 100 to 301, so this holds at 128, 192 and 256. In between, moves pile up and are
    // merged, which is the cost of interest.
    if (bed.input.events.coalesced.size() > 0 && static_cast<int>(x) % 64 == 0) {
      flushed.clear();
      events::flush_coalesced_events(bed.input.events, flushed);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(touch_drag);

void mouse_drag(benchmark::State& state) {
  InputBed bed;
  std::string ignored;
  bed.run_line(page_ops(500, false), ignored);
  bed.run_line(R"(listen ["pointermove","mousemove"])", ignored);
  events::handle_pointer_input(bed.input, bed.doc, bed, {0, 5, 1, 1, true, true, 0, 0});
  std::vector<sandbox::JsonValue> flushed;
  double y = 20;
  for (auto _ : state) {
    // A step of 3 over 4px rows brings most moves to another element; y turns back at 1991, still
    // on the page.
    y = y > 1990 ? 20 : y + 3;
    benchmark::DoNotOptimize(events::handle_pointer_input(bed.input, bed.doc, bed, {1, 50, y, 1, true, true, 0, 0}));
    // Flushed on every move, so no move merges with the one before.
    flushed.clear();
    events::flush_coalesced_events(bed.input.events, flushed);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(mouse_drag);

void caret_over_rows(benchmark::State& state) {
  InputBed bed;
  std::string ignored;
  bed.run_line(page_ops(1000, true), ignored);
  events::refresh_text_rows(bed.input.events, bed);
  // An error set before the loop keeps it from running, so a wrong page gives no timing.
  if (bed.input.events.rows.size() != 1000) state.SkipWithError("not 1,000 rows");
  double y = 0;
  for (auto _ : state) {
    // A step of 7 skips one or two rows at a time, up to 3997.
    y = y > 3990 ? 0 : y + 7;
    benchmark::DoNotOptimize(events::caret_at_point(bed.input.events.rows, bed, 17, y));
  }
}
BENCHMARK(caret_over_rows);

}  // namespace

BENCHMARK_MAIN();
