// Layout query answers on a laid-out page of 2,000 elements, the animation
// listing of a 10,000-node subtree, and the box of a 10,000-point polyline.
//   build/bin/widget_query_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "shadow/queries/testing/query_fixture.h"

namespace {

using shadow::queries::testing::LaidOutPage;

// Returns two operations joined by a comma, without the array brackets, which the callers add. The
// attrs text is pasted in as raw JSON. The svg piece leaves its last quote open, because the
// literal that follows closes it.
std::string element(int id, int parent, const std::string& tag, const std::string& attrs, bool svg = false) {
  return R"({"op":"el","id":)" + std::to_string(id) + R"(,"tag":")" + tag + (svg ? R"(","ns":"svg)" : "") +
         R"(","attrs":)" + attrs +
         R"(},{"op":"ins","id":)" + std::to_string(id) + R"(,"parent":)" + std::to_string(parent) + "}";
}

// 2,000 blocks four wide under the body, each with a little text.
std::string block_page(int count) {
  std::string ops = R"([{"op":"el","id":2,"adopt":"body"})";
  for (int i = 0; i < count; ++i) {
    const int id = 10 + i;
    // Block i hangs under block (i - 1) / 4, so ids 11 to 14 go under 10 and ids 15 to 18 under
    // 11. Text ids start at 100000 to stay clear of the block ids, which end at 2009.
    ops += "," + element(id, i == 0 ? 2 : 10 + (i - 1) / 4, "div",
                         R"([["style","display:block;padding:1px;border:1px solid"]])");
    ops += R"(,{"op":"text","id":)" + std::to_string(100000 + i) + R"(,"data":"x"},{"op":"ins","id":)" +
           std::to_string(100000 + i) + R"(,"parent":)" + std::to_string(id) + "}";
  }
  return ops + "]";
}

LaidOutPage& blocks() {
  // Built on the first call and shared by the rect and box benchmarks.
  static std::unique_ptr<LaidOutPage> page = std::make_unique<LaidOutPage>(block_page(2000));
  return *page;
}

void Query(benchmark::State& state, LaidOutPage& page, const std::string& text) {
  // Parsing and the label's answer happen before the timed loop, so neither is measured. The parse
  // result is dereferenced unchecked, so the text must be valid JSON.
  const sandbox::JsonValue query = *sandbox::json_parse(text);
  state.SetLabel(sandbox::json_to_string(page.ask(text)).substr(0, 60));
  for (auto _ : state) {
    // Keeps the optimizer from discarding an answer that nothing reads.
    benchmark::DoNotOptimize(
        shadow::queries::answer_layout_query(page.state, page.script.document, page.services, query));
  }
}

void BM_Rect(benchmark::State& state) { Query(state, blocks(), R"({"q":"rect","id":1500})"); }
void BM_Box(benchmark::State& state) { Query(state, blocks(), R"({"q":"box","id":1500})"); }

void BM_AnimsSubtree(benchmark::State& state) {
  // 10,000 nodes below one element; nothing is animated.
  static std::unique_ptr<LaidOutPage> page = [] {
    std::string ops = R"([{"op":"el","id":2,"adopt":"body"},)" + element(10, 2, "div", "[]");
    // Eight children to a parent: ids 11 to 18 hang under 10, and ids 19 to 26 under 11.
    for (int i = 1; i < 10000; ++i) ops += "," + element(10 + i, 10 + (i - 1) / 8, "div", "[]");
    return std::make_unique<LaidOutPage>(ops + "]");
  }();
  Query(state, *page, R"({"q":"anims","id":10,"subtree":true})");
}

void BM_PolylineBBox(benchmark::State& state) {
  static std::unique_ptr<LaidOutPage> page = [] {
    std::string points;
    // The points fill a grid row by row: i = 250 gives 50,2. Both coordinates run from 0 to 99, so
    // the points span 99 by 99.
    for (int i = 0; i < 10000; ++i) points += std::to_string(i % 100) + "," + std::to_string(i / 100) + " ";
    return std::make_unique<LaidOutPage>(
        R"([{"op":"el","id":2,"adopt":"body"},)" +
        element(80, 2, "svg", R"([["style","display:block;width:100px;height:100px"]])", true) + "," +
        element(81, 80, "polyline", R"([["points",")" + points + R"("]])", true) + "]");
  }();
  Query(state, *page, R"({"q":"svg","id":81,"method":"getBBox"})");
}

BENCHMARK(BM_Rect);
BENCHMARK(BM_Box);
BENCHMARK(BM_AnimsSubtree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolylineBBox)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
