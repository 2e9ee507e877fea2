// Reader and writer throughput on message-shaped documents.
//   build/bin/sandbox_json_bench
#include <benchmark/benchmark.h>

#include <string>

#include "cstd/bench_floor.h"
#include "widget-sandbox/json/json.h"

namespace {

// A renderer "ops" message with nested operations, numbers of every kind and escaped text.
std::string make_document(int ops) {
  sandbox::JsonValue list = sandbox::JsonValue::array();
  for (int i = 0; i < ops; ++i) {
    sandbox::JsonValue op;
    // Two of every three operations are "setStyle"; i = 0, 3, 6 give "setText".
    sandbox::json_set_text(op, "op", i % 3 ? "setStyle" : "setText");
    sandbox::json_set_number(op, "id", i);
    sandbox::json_set_number(op, "x", i * 0.37);
    // Tiny values reach the writer's exponent form: i = 1 is written as 1e-07.
    sandbox::json_set_number(op, "scale", 1e-7 * i);
    // The quotes and the newline need escapes, so this text misses the reader's plain-string path
    // and is decoded through its scratch buffer.
    sandbox::json_set_text(op, "text", "Caf\xC3\xA9 \"quoted\" line\nnext \xE2\x9C\x93");
    sandbox::json_set_bool(op, "visible", i % 2 == 0);
    sandbox::JsonValue args = sandbox::JsonValue::array();
    for (int k = 0; k < 4; ++k) sandbox::json_array_push(args, sandbox::JsonValue(double(k * i)));
    sandbox::json_set_value(op, "args", std::move(args));
    sandbox::json_array_push(list, std::move(op));
  }
  // Starts as null; the first member set turns it into an object.
  sandbox::JsonValue message;
  sandbox::json_set_type(message, "ops");
  sandbox::json_set_value(message, "list", std::move(list));
  return sandbox::json_to_string(message);
}

// Each pass also pays for destroying the parsed value, which goes out of scope inside the loop.
void BM_Parse(benchmark::State& state) {
  const std::string text = make_document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto v = sandbox::json_parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Arg(10)->Arg(1000);

void BM_Write(benchmark::State& state) {
  // Parsed once before the loop, so only writing is timed.
  const auto value = sandbox::json_parse(make_document(static_cast<int>(state.range(0))));
  // Taken from the output inside the loop, since the source text is a temporary that is gone by
  // then.
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = sandbox::json_to_string(*value);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Write)->Arg(10)->Arg(1000);

// A feed of about 1 MB of messages, parsed and written, each also given as a
// multiple of one memcpy of the same bytes.
std::string make_feed() {
  std::string feed;
  // The operation count doubles until the text reaches 1 MiB (1 << 20 bytes), so the feed can be
  // well past that size.
  int ops = 1;
  while ((feed = make_document(ops)).size() < (1u << 20)) ops *= 2;
  return feed;
}

void BM_ParseFeed(benchmark::State& state) {
  const std::string text = make_feed();
  for (auto _ : state) benchmark::DoNotOptimize(sandbox::json_parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // A separate timing after the loop, set against copying the same bytes.
  double ns = bench_floor::time_ns([&] { benchmark::DoNotOptimize(sandbox::json_parse(text)); });
  bench_floor::report(state, "x_memcpy", ns, bench_floor::memcpy_ns(text.data(), text.size()));
}
BENCHMARK(BM_ParseFeed)->Unit(benchmark::kMillisecond);

void BM_WriteFeed(benchmark::State& state) {
  const std::string text = make_feed();
  const auto value = sandbox::json_parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(sandbox::json_to_string(*value));
  // The input's size serves for the output too, because the writer made this text and writes the
  // parsed value back to the same bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  double ns = bench_floor::time_ns([&] { benchmark::DoNotOptimize(sandbox::json_to_string(*value)); });
  bench_floor::report(state, "x_memcpy", ns, bench_floor::memcpy_ns(text.data(), text.size()));
}
BENCHMARK(BM_WriteFeed)->Unit(benchmark::kMillisecond);

void BM_WriteNumber(benchmark::State& state) {
  // The number changes on every pass (0.1, then about 1.47 and 2.84), so the result does not rest
  // on one value's digits.
  double x = 0.1;
  for (auto _ : state) {
    std::string s = sandbox::json_write_number(x);
    benchmark::DoNotOptimize(s);
    x += 1.37;
  }
}
BENCHMARK(BM_WriteNumber);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
