// Node operation throughput and page writing.
//   build/bin/shadow_ops_bench
#include <benchmark/benchmark.h>

#include <string>

#include "shadow/node_ops.h"
#include "shadow/page.h"
#include "shadow/testing/plain_context.h"

namespace {

using sandbox::JsonValue;

// The common start of an operation; the callers add the further fields that its kind takes.
JsonValue op(std::string_view kind, int id) {
  JsonValue v = JsonValue::object();
  sandbox::json_set_text(v, "op", kind);
  sandbox::json_set_number(v, "id", id);
  return v;
}

// 10,000 operations: 2,000 elements with two attributes each, their inserts
// (a tree four wide), and 6,000 attribute and inline style edits.
JsonValue build_batch() {
  JsonValue ops = JsonValue::array();
  JsonValue adopt = op("el", 2);
  sandbox::json_set_text(adopt, "adopt", "body");
  sandbox::json_array_push(ops, std::move(adopt));
  for (int i = 0; i < 2000; ++i) {
    JsonValue el = op("el", 10 + i);
    sandbox::json_set_text(el, "tag", i % 3 ? "div" : "span");
    JsonValue attrs = JsonValue::array();
    for (const char* name : {"class", "title"}) {
      JsonValue pair = JsonValue::array();
      sandbox::json_array_push(pair, JsonValue(name));
      sandbox::json_array_push(pair, JsonValue("value " + std::to_string(i)));
      sandbox::json_array_push(attrs, std::move(pair));
    }
    sandbox::json_set_value(el, "attrs", std::move(attrs));
    sandbox::json_array_push(ops, std::move(el));
    JsonValue ins = op("ins", 10 + i);
    // The first element goes under the adopted body (id 2). After it, i = 1 to 4 give parent 10
    // and i = 5 to 8 give parent 11. As (i - 1) / 4 is below i, a parent is created and inserted
    // before its children.
    sandbox::json_set_number(ins, "parent", i == 0 ? 2 : 10 + (i - 1) / 4);
    sandbox::json_array_push(ops, std::move(ins));
  }
  // 5,999 edits, because the adopt operation in front completes the count: 1 + 2 * 2,000 + 5,999 =
  // 10,000. As 2,000 is a multiple of 4, a later pass gives a node the same kind of edit and the
  // same name: id 11 gets "color" at i = 1 and again at i = 2,001.
  for (int i = 0; i < 5999; ++i) {
    bool style = i % 2;
    JsonValue edit = op(style ? "style" : "attr", 10 + i % 2000);
    sandbox::json_set_text(edit, "name", style ? (i % 4 == 1 ? "color" : "margin-left") : "data-n");
    sandbox::json_set_text(edit, "value", style ? "12px" : std::to_string(i));
    sandbox::json_array_push(ops, std::move(edit));
  }
  return ops;
}

void BM_ApplyBatch(benchmark::State& state) {
  JsonValue ops = build_batch();
  for (auto _ : state) {
    // The batch creates its nodes under fixed ids, so each iteration starts from a new document
    // that doesn't hold them yet.
    shadow::ShadowDocument document = shadow::new_shadow_document();
    shadow::testing::PlainOperationContext context;
    std::vector<JsonValue> violations;
    shadow::apply_node_ops(document, ops, context, violations);
    benchmark::DoNotOptimize(document.nodes.size());
  }
}
BENCHMARK(BM_ApplyBatch)->Unit(benchmark::kMillisecond);

void BM_PageText(benchmark::State& state) {
  JsonValue ops = build_batch();
  shadow::ShadowDocument document = shadow::new_shadow_document();
  shadow::testing::PlainOperationContext context;
  std::vector<JsonValue> violations;
  // The tree is built once, ahead of the loop, so that the timing covers page writing and not the
  // operations.
  shadow::apply_node_ops(document, ops, context, violations);
  shadow::StyleOverlay overlay;
  for (auto _ : state) {
    std::string page = shadow::build_frozen_page(document, overlay);
    benchmark::DoNotOptimize(page.data());
  }
}
BENCHMARK(BM_PageText)->Unit(benchmark::kMillisecond);

// Moving nodes inside one wide parent: each "ins" finds the node and its
// "before" sibling in the parent's children (in the chunks that hold them).
void BM_MovesInsideAWideParent(benchmark::State& state) {
  JsonValue setup = JsonValue::array();
  sandbox::json_array_push(setup, op("el", 1));
  sandbox::json_set_text(setup.as_array().back(), "tag", "div");
  for (int i = 0; i < 49999; ++i) {
    JsonValue el = op("el", 100 + i);
    sandbox::json_set_text(el, "tag", "b");
    sandbox::json_array_push(setup, std::move(el));
    JsonValue ins = op("ins", 100 + i);
    sandbox::json_set_number(ins, "parent", 1);
    sandbox::json_array_push(setup, std::move(ins));
  }
  JsonValue moves = JsonValue::array();
  for (int i = 0; i < state.range(0); ++i) {
    // i = 0 puts 50,098 before 100, i = 999 puts 49,099 before 1,099, and i = 1,000 starts the
    // round again. The moved ids and the sibling ids don't overlap, so no node is asked to go
    // before itself.
    JsonValue ins = op("ins", 100 + 49998 - i % 1000);
    sandbox::json_set_number(ins, "parent", 1);
    sandbox::json_set_number(ins, "before", 100 + i % 1000);
    sandbox::json_array_push(moves, std::move(ins));
  }
  for (auto _ : state) {
    // Building the 50,000 nodes is kept out of the timing, which resumes for the moves.
    state.PauseTiming();
    shadow::ShadowDocument document = shadow::new_shadow_document();
    shadow::testing::PlainOperationContext context;
    std::vector<JsonValue> violations;
    shadow::apply_node_ops(document, setup, context, violations);
    state.ResumeTiming();
    shadow::apply_node_ops(document, moves, context, violations);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The argument is the number of moves, read as state.range(0). The fixed single iteration keeps
// the library from repeating the long setup while it looks for an iteration count.
BENCHMARK(BM_MovesInsideAWideParent)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
