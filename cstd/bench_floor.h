// Machine floors for the benchmarks: the time of one memcpy or one memchr pass
// over the same bytes a benchmark reads, measured in the same run, so that a
// figure given as a multiple of it holds on a busy machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace bench_floor {

// Nanoseconds of one call of `f`: the median of five timed batches, each long
// enough (about 2 ms) for the clock.
template <typename F>
double time_ns(F&& f) {
  using Clock = std::chrono::steady_clock;
  std::size_t reps = 1;
  for (;;) {
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < reps; ++i) f();
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    if (ns > 2e6 || reps >= (std::size_t{1} << 24)) break;
    reps *= 2;
  }
  std::vector<double> samples;
  for (int k = 0; k < 5; ++k) {
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < reps; ++i) f();
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / static_cast<double>(reps));
  }
  std::sort(samples.begin(), samples.end());
  return samples[2];
}

// One memcpy of the bytes.
inline double memcpy_ns(const void* data, std::size_t size) {
  std::vector<unsigned char> copy(size);
  return time_ns([&] {
    std::memcpy(copy.data(), data, size);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  });
}

// One memchr pass over the bytes for a byte that starts a token (every
// occurrence is visited, as a scanner would).
inline double memchr_ns(const void* data, std::size_t size, int byte) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  return time_ns([&] {
    std::size_t count = 0;
    for (const unsigned char* at = p; (at = static_cast<const unsigned char*>(std::memchr(at, byte, size - (at - p))));
         ++at)
      ++count;
    benchmark::DoNotOptimize(count);
  });
}

// Reports `ns` (the time of one run of the benchmarked operation) as a
// multiple of the floor under `name`.
inline void report(benchmark::State& state, const char* name, double ns, double floor_ns) {
  state.counters[name] = floor_ns > 0 ? ns / floor_ns : 0;
}

}  // namespace bench_floor
