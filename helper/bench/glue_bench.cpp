// Pointer-move messages through the client-message sink, the dispatcher, the
// pointer bookkeeping and the flush, over the tests' fake rendering state.
#include <benchmark/benchmark.h>

#include "helper/tests/glue_fixture.h"

namespace {

constexpr int kMessages = 100'000;

std::string move_message(double x, double y) {
  std::string m{'\x05', '\x01'};
  wire::put_u32(m, 1);
  wire::put_f64(m, x);
  wire::put_f64(m, y);
  wire::put_u32(m, 1);
  m += '\0';
  m += '\1';
  wire::put_u32(m, 0);
  wire::put_u32(m, 0);
  return m;
}

void BM_PointerMoves(benchmark::State& state) {
  std::vector<std::string> messages;
  messages.reserve(kMessages);
  for (int i = 0; i < kMessages; ++i) messages.push_back(move_message(i % 300, i % 200));
  for (auto _ : state) {
    helper::testing::GlueFixture f;
    f.script->hit = 4;
    f.open();
    f.host->host_ready();
    for (const std::string& m : messages) f.client(m);
    benchmark::DoNotOptimize(f.channel->sent.size());
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PointerMoves)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
