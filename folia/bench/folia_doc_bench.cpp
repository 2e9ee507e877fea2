// Building the element tree against parsing the same markup: the parse, then
// the tree (build_element_subtree, element_init, apply_pending_declarations);
// and whole document creation (document_from_html) of a 64 KiB widget page
// with a 200-rule sheet, and of a list of identical items for style sharing.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "folia/document/document_from_html.h"

#include "folia/document/tree_builder.h"
#include "folia/element/element_init.h"
#include "folia/element/pending.h"
#include "folia/tansy/bench/sample_document.h"
#include "folia/tansy/html_parse.h"
#include "folia/testing/recording_container.h"

namespace {

constexpr std::size_t kBytes = 256 << 10;

void BM_Parse(benchmark::State& state) {
  const std::string html = folia::tansy::sample_document(kBytes);
  for (auto _ : state) {
    // The output is created and destroyed inside the timed loop, so its allocations count as part
    // of the parse.
    folia::tansy::HtmlParseOutput out;
    folia::tansy::tansy_parse(out, html.data(), html.size());
    benchmark::DoNotOptimize(out.nodes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_BuildTree(benchmark::State& state) {
  const std::string html = folia::tansy::sample_document(kBytes);
  folia::tansy::HtmlParseOutput tree;
  folia::tansy::tansy_parse(tree, html.data(), html.size());
  folia::StringIdTable names;
  // Seeded once before the loop, so the cost of filling the table stays out of the timing; the
  // iterations share it.
  folia::seed_name_table(names);
  folia::testing::RecordingContainer container;
  std::size_t elements = 0;
  for (auto _ : state) {
    // Creating the document and copying the markup into it are set-up, so the clock stops for
    // them.
    state.PauseTiming();
    auto doc_box = std::make_unique<folia::Document>();
    folia::Document& doc = *doc_box;
    doc.html = html;
    state.ResumeTiming();
    folia::DocumentContainerHandle ctx{names, container};
    std::vector<folia::ElementId> made;
    // The order matters: the elements must exist before the first one made is initialised, and the
    // pending declarations are applied last. The at(0) throws if no element was built.
    build_element_subtree(doc, ctx, tree, *tree.root, made, true);
    element_init(doc, ctx, made.at(0));
    apply_pending_declarations(doc, ctx);
    elements = doc.elements.size();
    if (doc.limit_hit) state.SkipWithError("the sample hit a tree limit");
    benchmark::DoNotOptimize(doc.elements.back());
    // Dropping the document is not part of building it.
    state.PauseTiming();
    // Without this explicit reset the document would be destroyed at the end of the loop body with
    // the clock running again. The reference doc is dead from here on.
    doc_box.reset();
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  // The rate flag multiplies the count by the iterations before dividing by the time: 5,000
  // elements in each of 10 iterations over 0.5 s give 100,000 per second.
  state.counters["elements_per_second"] =
      benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

// 200 rules of the kinds a widget sheet holds: a fixed set for the card
// parts, then one per item class.
std::string widget_sheet() {
  std::string s =
      "body{margin:0;font:14px/1.4 sans-serif;color:#222}"
      ".card{margin:0 0 12px;padding:10px 12px;border:1px solid #dde;border-radius:8px;background:#fff}"
      ".card header{display:flex;align-items:center;gap:8px} .card h2{font-size:16px;margin:0;flex:1 1 auto}"
      ".badge{color:#fff;background:#3b6fd8;border-radius:4px;padding:0 4px;font-size:11px}"
      ".card p{margin:6px 0} .card p b{font-weight:700} .card p i{font-style:italic;color:#3b6fd8}"
      ".card a{color:#3b6fd8;text-decoration:none} .card a:hover{text-decoration:underline}"
      ".card ul{margin:4px 0;padding-left:16px} .card li{margin:2px 0} .card li:nth-child(2){color:#667}"
      ".card table{border-collapse:collapse;width:100%} .card td{padding:2px 4px;border-bottom:1px solid #eee}"
      ".card td[colspan]{text-align:right;font-weight:bold} .card svg{vertical-align:middle}"
      ".card button{padding:2px 8px;border-radius:4px} .card button:disabled{opacity:.5}"
      "@media (min-width: 600px){.card{padding:12px 16px}}";
  int rules = 0;
  // Counts closing braces, so the @media block adds two, its own and that of the rule inside. The
  // fixed part comes to 21, which leaves 179 item rules for the loop below.
  for (char c : s) rules += c == '}' ? 1 : 0;
  for (int i = 0; rules < 200; ++i, ++rules) {
    // The sum stays between 100 and 999, so the colour is always three digits: item 0 gets #100
    // and item 178 gets #278.
    s += ".item-" + std::to_string(i) + " .badge{background:#" + std::to_string(100 + i % 900) + "}";
  }
  return s;
}

std::string read_ua(benchmark::State& state) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // A file that can't be opened also ends up as an empty string, which the caller takes as the
  // sign to stop.
  if (s.str().empty()) state.SkipWithError("style-corpus/ua.css not found under QM_SOURCE_DIR");
  return s.str();
}

// Creates the document `html` over and over; reports its elements and the
// share of style computations answered by the sharing cache.
void create_documents(benchmark::State& state, const std::string& html) {
  const std::string ua = read_ua(state);
  // The error is already set on the state, so returning before the loop is enough.
  if (ua.empty()) return;
  folia::StringIdTable names;
  folia::seed_name_table(names);
  folia::testing::RecordingContainer container;
  // The handle is built from the name table and the container, and all three serve every document
  // of the run.
  folia::DocumentContainerHandle ctx{names, container};
  std::size_t elements = 0;
  double hit_rate = 0;
  for (auto _ : state) {
    // The timed part is the whole creation from text, including the heap allocation of the
    // document.
    auto doc = std::make_unique<folia::Document>(folia::document_from_html(html, ua, names, ctx));
    if (doc->limit_hit) state.SkipWithError("the page hit a tree limit");
    elements = doc->elements.size();
    // Guards against dividing by zero when no style was computed; 300 hits in 1,000 computations
    // give 0.3.
    hit_rate = doc->style_computations ? static_cast<double>(doc->share_hits) / doc->style_computations : 0;
    benchmark::DoNotOptimize(doc->elements.back());
    state.PauseTiming();
    doc.reset();
    // The container outlives the documents, so its recorded calls are dropped here, off the clock,
    // or they would pile up from one iteration to the next.
    container.calls.clear();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(html.size());
  // This count and the hit rate are those of the last iteration.
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["share_hit_rate"] = hit_rate;
}

void BM_DocumentFromHtml(benchmark::State& state) {
  const std::string sheet = "<style>" + widget_sheet() + "</style>";
  // The sample is asked for smaller by the sheet's size, so that both together come to about 64
  // KiB. The subtraction is unsigned, so the sheet must stay below that size.
  std::string html = folia::tansy::sample_document((64 << 10) - sheet.size());
  // Six is the length of the tag, so the sheet lands just inside the head; this relies on the
  // sample containing a plain <head>.
  html.insert(html.find("<head>") + 6, sheet);
  create_documents(state, html);
}
BENCHMARK(BM_DocumentFromHtml)->Unit(benchmark::kMillisecond);

void BM_DocumentFromHtmlList(benchmark::State& state) {
  std::string html = "<!DOCTYPE html><html><body><ul>";
  // Each item is the same 25 bytes, so the whole page is 25,050 bytes. It has no sheet of its own,
  // which leaves the one from ua.css.
  for (int i = 0; i < 1000; ++i) html += "<li class=item>entry</li>";
  html += "</ul></body></html>";
  create_documents(state, html);
}
BENCHMARK(BM_DocumentFromHtmlList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
