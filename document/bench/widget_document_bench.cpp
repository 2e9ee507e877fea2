// A widget page through a widget document over the fake client at 320 px:
// build and first layout (with its client requests), a warm relayout and a
// paint.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "document/testing/fake_client.h"
#include "document/widget_document.h"
#include "folia/document/document_from_html.h"
#include "folia/render_item/render_tree.h"

namespace document {
namespace {

// Reads the whole file as raw bytes; one that cannot be opened gives an empty string.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  return b.str();
}

const std::string& board() {
  static const std::string text = read(QM_SOURCE_DIR "/folia/bench/widget-board.html");
  return text;
}
const std::string& ua() {
  static const std::string text = read(QM_SOURCE_DIR "/folia/tests/layout-corpus/ua.css");
  return text;
}

// The constructor only sets the viewport, so each benchmark decides whether build() falls inside
// its timing. client precedes wd because wd is initialised from its sink.
struct Page {
  testing::FakeClient client;
  std::unique_ptr<WidgetDocument> wd =
      new_widget_document(std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps()));
  Page() {
    wd->container.viewport_width = 320;
    wd->container.viewport_height = 640;
  }
  void build() {
    // emplace replaces any document held before, and the render tree is built from the new one, so
    // this order matters.
    wd->document.emplace(folia::document_from_html(board(), ua(), *wd->names, wd->handle));
    folia::build_render_tree(*wd->document, wd->handle);
  }
};

void BM_BuildAndFirstLayout(benchmark::State& st) {
  std::size_t requests = 0;
  for (auto _ : st) {
    // A new Page each round makes every layout a first one; setting up and destroying the page is
    // timed too.
    Page p;
    p.build();
    benchmark::DoNotOptimize(container_layout_document(*p.wd, 320));
    // Each page starts its own client, so this is the count for one round, not a sum.
    requests = p.client.log().size();
  }
  st.counters["client_requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_BuildAndFirstLayout)->Unit(benchmark::kMillisecond);

void BM_WarmRelayout(benchmark::State& st) {
  Page p;
  p.build();
  container_layout_document(*p.wd, 320);
  // Requests made by the first layout are subtracted below, so the counter holds only those of the
  // warm rounds, summed over all of them.
  const std::size_t before = p.client.log().size();
  for (auto _ : st) benchmark::DoNotOptimize(container_layout_document(*p.wd, 320));
  st.counters["client_requests"] = static_cast<double>(p.client.log().size() - before);
}
BENCHMARK(BM_WarmRelayout)->Unit(benchmark::kMillisecond);

void BM_Paint(benchmark::State& st) {
  Page p;
  p.build();
  // Layout runs once before the loop, which leaves painting alone in the timing.
  container_layout_document(*p.wd, 320);
  std::size_t items = 0;
  for (auto _ : st) items = container_paint_document(*p.wd).size();
  st.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace document

BENCHMARK_MAIN();
