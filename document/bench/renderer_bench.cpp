// The renderer's side of the layout document over the 64 KiB widget board
// with a node id on every element: a rebuild on a changed viewport, the
// declared-value collection cold and cached, the cursor query on an
// unchanged content generation, and the node index.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "document/document_entry.h"
#include "document/testing/fake_client.h"
#include "folia/widget/cursor_document.h"
#include "folia/widget/declared_values.h"

namespace document {
namespace {

// A file that cannot be opened yields an empty string and no error, which the board().empty()
// checks below rely on.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  return b.str();
}

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The board with data-qwid=N (1, 2, ...) on every start tag.
const std::string& board() {
  // Built on the first call and kept for the whole run. Each benchmark calls board() before its
  // loop, so reading and tagging stay out of the timing.
  static const std::string text = [] {
    const std::string in = read(QM_SOURCE_DIR "/folia/bench/widget-board.html");
    std::string out;
    std::int64_t n = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      out += in[i];
      // Only a '<' followed by a letter counts as a start tag, so "</div>" and "<!--" are copied
      // unchanged. The size test comes first so that a '<' in the last byte does not read past the
      // end.
      if (in[i] != '<' || i + 1 >= in.size() || !letter(in[i + 1])) continue;
      std::size_t j = i + 1;
      while (j < in.size() && (letter(in[j]) || (in[j] >= '0' && in[j] <= '9'))) out += in[j++];
      // The attribute goes straight after the tag name: "<h1 class=a>" becomes "<h1 data-qwid=1
      // class=a>". The name is already copied by then, so i moves to its last byte and the loop's
      // ++i resumes just after it.
      out += " data-qwid=" + std::to_string(++n);
      i = j - 1;
    }
    return out;
  }();
  return text;
}
const std::string& ua() {
  static const std::string text = read(QM_SOURCE_DIR "/folia/tests/layout-corpus/ua.css");
  return text;
}

// Members initialise in declaration order and wd's initialiser calls client.sink(), so client must
// stay first. The constructor already syncs once at height 640, outside any timed loop.
struct Page {
  testing::FakeClient client;
  std::unique_ptr<WidgetDocument> wd =
      new_widget_document(std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps()));
  DocumentBuildState state;
  Page() {
    state.base_sheet = ua();
    widget_document_sync(state, *wd, board(), 640, nullptr, 320);
  }
};

void BM_SyncRebuildOnViewportChange(benchmark::State& s) {
  if (board().empty()) return s.SkipWithError("widget-board.html not found under QM_SOURCE_DIR");
  Page p;
  p.wd->settings.bytes[folia::setting::kRefillsEnabled] = 0;  // every sync rebuilds
  std::int32_t height = 640;
  for (auto _ : s) {
    // The constructor synced at 640, so the first round asks for 641 and later rounds alternate;
    // each sync therefore sees a height unlike the one before.
    height = height == 640 ? 641 : 640;
    benchmark::DoNotOptimize(widget_document_sync(p.state, *p.wd, board(), height, nullptr, 320));
  }
}
BENCHMARK(BM_SyncRebuildOnViewportChange)->Unit(benchmark::kMillisecond);

std::vector<std::int64_t> hundred_nodes() {
  std::vector<std::int64_t> ids;
  // Ids 7, 14, ... 700, spread over the board instead of its first hundred elements.
  for (std::int64_t i = 1; i <= 100; ++i) ids.push_back(i * 7);
  return ids;
}
const std::vector<std::string> kNames{"transform", "opacity", "color", "transition", "animation", "filter"};
const std::vector<std::string> kTriggers{"animation", "animation-name", "transition", "transition-property",
                                         "backdrop-filter", "filter", "box-shadow"};

void BM_DeclaredValuesCold(benchmark::State& s) {
  if (board().empty()) return s.SkipWithError("widget-board.html not found under QM_SOURCE_DIR");
  Page p;
  const std::vector<std::int64_t> ids = hundred_nodes();
  for (auto _ : s) {
    // The same declared_cache is passed on each round, so raising the revision is what keeps its
    // earlier contents from answering.
    ++p.wd->document->revision;
    benchmark::DoNotOptimize(
        folia::collect_declared_values(&*p.wd->document, *p.wd->names, p.wd->declared_cache, kNames, kTriggers, ids));
  }
}
BENCHMARK(BM_DeclaredValuesCold)->Unit(benchmark::kMicrosecond);

void BM_DeclaredValuesCached(benchmark::State& s) {
  if (board().empty()) return s.SkipWithError("widget-board.html not found under QM_SOURCE_DIR");
  Page p;
  const std::vector<std::int64_t> ids = hundred_nodes();
  for (auto _ : s) {
    // The revision stays put here. The trigger list is empty, whereas the cold run passes
    // kTriggers, so the two figures differ by more than the cache.
    benchmark::DoNotOptimize(
        folia::collect_declared_values(&*p.wd->document, *p.wd->names, p.wd->declared_cache, kNames, {}, ids));
  }
}
BENCHMARK(BM_DeclaredValuesCached)->Unit(benchmark::kMicrosecond);

struct BoardSource final : folia::CursorSource {
  BoardSource() { folia::seed_name_table(table); }
  // A constant generation tells the cursor document that the content has not changed since its
  // last query.
  std::int32_t content_generation() override { return 1; }
  void run_pending_update() override {}
  cstd::SharedText current_html() override { return board(); }
  std::string_view base_sheet() override { return ua(); }
  double width() override { return 320; }
  std::int32_t height() override { return 640; }
  double device_pixel_ratio() override { return 2; }
  folia::StringIdTable& names() override { return table; }
  const folia::DocumentSettings& settings() override { return settings_; }
  folia::StringIdTable table;
  folia::DocumentSettings settings_;
};

void BM_CursorQueryUnchangedGeneration(benchmark::State& s) {
  if (board().empty()) return s.SkipWithError("widget-board.html not found under QM_SOURCE_DIR");
  BoardSource source;
  folia::CursorDocument cd(7);
  // This untimed first query does the work for generation 1, leaving only repeat queries in the
  // loop.
  folia::cursor_document_query(cd, source, 20, 20, 0);
  for (auto _ : s) benchmark::DoNotOptimize(folia::cursor_document_query(cd, source, 20, 20, 0));
}
BENCHMARK(BM_CursorQueryUnchangedGeneration)->Unit(benchmark::kMicrosecond);

void BM_IndexNodes(benchmark::State& s) {
  if (board().empty()) return s.SkipWithError("widget-board.html not found under QM_SOURCE_DIR");
  Page p;
  for (auto _ : s) widget_document_index_nodes(*p.wd);
  // Read after the loop: how many ids the last indexing left in the map, to set beside the time.
  s.counters["ids"] = static_cast<double>(p.wd->node_map.size());
}
BENCHMARK(BM_IndexNodes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace document

BENCHMARK_MAIN();
