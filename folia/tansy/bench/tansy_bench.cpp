// Parse throughput on a few megabytes of generated, realistic widget markup.
#include <benchmark/benchmark.h>

#include <string>

#include "folia/tansy/html_parse.h"

namespace {

std::string sample_document(std::size_t target_bytes) {
  std::string s =
      "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>Widget &amp; board</title>"
      "<style>.card{color:#333}</style></head><body>";
  int i = 0;
  while (s.size() < target_bytes) {
    std::string n = std::to_string(i++);
    s += "<div class=\"card item-" + n + "\" data-fo-id=\"" + n +
         "\"><header><h2>Title " + n + "</h2><span class=badge>new</span></header>"
         "<p>Some <b>bold</b> and <i>italic</i> text with an entity &nbsp;&mdash; and a "
         "<a href=\"https://example.com/item/" + n + "?a=1&amp;b=2\">link</a>.</p>"
         "<ul><li>one<li>two<li>three</ul>"
         "<table><tr><td>a</td><td>" + n + "</td></tr><tr><td colspan=2>total</td></tr></table>"
         "<svg viewBox=\"0 0 10 10\" width=10 height=10><path d=\"M0 0L10 10\" fill=red /></svg>"
         "<!-- item " + n + " --><button type=button disabled>Go</button></div>\n";
  }
  s += "</body></html>";
  return s;
}

void BM_Parse(benchmark::State& state) {
  const std::string doc = sample_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    folia::tansy::HtmlParseOutput out;
    folia::tansy::tansy_parse(out, doc.data(), doc.size());
    benchmark::DoNotOptimize(out.nodes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_Parse)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
