// Full paint encoding and the unit diff over a frame of 10,000 units.
#include <benchmark/benchmark.h>

#include "remote/flush.h"
#include "wire/paint.h"
#include "wire/paint_diff.h"

namespace {

// Every benchmark here uses this unit count, so the timings are for the same amount of work.
constexpr int kUnits = 10'000;

// Equal arguments give equal frames, so two frames differ only in their number and in the units
// picked by changed_every. With 0 no unit is altered; with 100 units 0, 100, ... 9,900 are, which
// is 100 of 10,000. An altered unit has its first byte turned from 'u' to 'U', so its text keeps
// its length.
wire::PaintOutput frame(std::uint64_t number, int changed_every) {
  wire::PaintOutput p;
  p.number = number;
  p.delta_eligible = true;
  std::shared_ptr<wire::StyleRecord> style;
  for (int i = 0; i < kUnits; ++i) {
    // A new record every 100 units gives 100 styles, each shared by its 100 units through the
    // pointer; units pushed earlier keep the record they hold.
    if (i % 100 == 0) {
      style = std::make_shared<wire::StyleRecord>();
      style->colour_a = 0xFF000000u + static_cast<std::uint32_t>(i);
      style->values[0] = 14;
    }
    wire::PaintUnit u;
    u.kind = 1;
    u.rect_a = {static_cast<std::uint32_t>(i % 37), static_cast<std::uint32_t>(i), 120, 18};
    u.colour = 0xFF102030u + static_cast<std::uint32_t>(i % 7);
    // Counting from 100000 keeps the number at six digits up to 109999, so all the texts have the
    // same length.
    u.bytes = "unit-text-" + std::to_string(100000 + i);  // 16 bytes
    if (changed_every != 0 && i % changed_every == 0) u.bytes[0] = 'U';
    u.style = style;
    p.units.push_back(std::move(u));
  }
  return p;
}

// The frame's unit region (about 490 KB) passes the default paint base limit
// (256 KiB), which would leave nothing to diff; the benchmark raises it.
const remote::RendererCaps kCaps = [] {
  remote::RendererCaps caps;
  // This is 8,388,608 bytes, about 17 times the region.
  caps[wire::kCapPaintRegion] = 8u << 20;
  return caps;
}();

void BM_FullPaintEncode(benchmark::State& state) {
  const wire::PaintOutput p = frame(1, 0);
  std::string out;
  for (auto _ : state) {
    // Reusing one string keeps its capacity, so later rounds time the encoding rather than the
    // growth of the buffer.
    out.clear();
    benchmark::DoNotOptimize(wire::encode_full_paint(p, kCaps, out));
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullPaintEncode)->Unit(benchmark::kMillisecond);

struct Encoded {
  std::string message;
  wire::UnitRegion region;
  // The view is computed from offsets at each call, so an Encoded can be moved freely, but a view
  // must not outlive the Encoded it came from.
  std::string_view units() const { return std::string_view(message).substr(region.start, region.length); }
};

Encoded encode(const wire::PaintOutput& p) {
  Encoded e;
  wire::encode_full_paint_for_delta(p, kCaps, e.message, kCaps[wire::kCapPaintRegion], e.region);
  return e;
}

// Hashing the new units and diffing them against the base, as the flush does.
void diff_against(benchmark::State& state, int changed_every) {
  // Both frames and the base are prepared outside the timed loop. The named old_frame also keeps
  // the bytes behind units() alive for the whole run.
  const Encoded old_frame = encode(frame(1, 0));
  const auto old_bounds = wire::diff_boundaries(old_frame.region.boundaries);
  const wire::PaintBase base = wire::build_paint_base(old_frame.units(), old_bounds,
                                                      wire::unit_hashes(old_frame.units(), old_bounds), 1);
  const Encoded new_frame = encode(frame(2, changed_every));
  const auto bounds = wire::diff_boundaries(new_frame.region.boundaries);
  std::size_t runs = 0;
  for (auto _ : state) {
    const auto hashes = wire::unit_hashes(new_frame.units(), bounds);
    const auto result = wire::diff_paint_units(base, new_frame.units(), bounds, hashes);
    runs = result.size();
    benchmark::DoNotOptimize(runs);
  }
  state.counters["runs"] = static_cast<double>(runs);
}

void BM_DiffUnchanged(benchmark::State& state) { diff_against(state, 0); }
void BM_DiffOnePercentChanged(benchmark::State& state) { diff_against(state, 100); }
BENCHMARK(BM_DiffUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffOnePercentChanged)->Unit(benchmark::kMillisecond);

// The whole paint step of a flush (encode, diff, delta, new base) into a sink that drops.
void BM_FlushPaintDelta(benchmark::State& state) {
  // The request callable is null, which is enough because the flush only sends and never asks for
  // an answer.
  auto sink = std::make_shared<remote::OutboundSink>([](std::string) {}, nullptr);
  remote::RendererEnd end(sink, kCaps);
  remote::RendererFlushState flush;
  // A fixed clock keeps the frame state the same in every round.
  flush.now_ms = [] { return 0.0; };
  wire::PaintOutput p = frame(1, 0);
  // This untimed flush sends the first paint and leaves its base in the end, so the first timed
  // round already has something to diff against.
  remote::send_renderer_events(end, flush, {}, nullptr, &p, nullptr);
  wire::PaintOutput changed = frame(2, 100);
  for (auto _ : state) {
    // Numbers rise with each send: the first timed paint is 3, and each round is diffed against
    // the base the preceding flush left.
    ++changed.number;
    remote::send_renderer_events(end, flush, {}, nullptr, &changed, nullptr);
  }
  // The flush returns nothing and does no work once a failure is recorded, so without this check a
  // failed run would report meaningless short times.
  if (!remote::first_failure(end).empty()) state.SkipWithError("the flush failed");
}
BENCHMARK(BM_FlushPaintDelta)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
