// Multiplication, division and decimal text at 1 to 10,000 digits of 64 bits
// (52, 520 and 5191 digits: about 1,000, 10,000 and 100,000 decimal digits),
// and products and quotients on both sides of each method threshold.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kelvo-safe/numerus/numerus.h"
#include "cstd/bench_floor.h"

namespace kelvo::numerus {
namespace {

BigUint random_value(std::size_t digits, std::uint64_t seed) {
  std::vector<Digit> ds(digits);
  std::uint64_t s = seed;
  for (Digit& d : ds) {
    s += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    d = z ^ (z >> 31);
  }
  ds.back() |= Digit{1} << 62;
  return BigUint::from_slice(ds);
}

void BM_Multiply(benchmark::State& state) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  BigUint a = random_value(n, 1), b = random_value(n, 2);
  for (auto _ : state) benchmark::DoNotOptimize(biguint_mul(a, b));
}
BENCHMARK(BM_Multiply)->Arg(1)->Arg(10)->Arg(52)->Arg(100)->Arg(520)->Arg(1000)->Arg(5191)->Arg(10000);
// Schoolbook / Karatsuba and Karatsuba / Toom-3 boundaries.
BENCHMARK(BM_Multiply)->Name("BM_MultiplyThreshold")->Arg(40)->Arg(41)->Arg(150)->Arg(151);

void BM_Divide(benchmark::State& state) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  BigUint a = random_value(2 * n, 3), b = random_value(n, 4);
  for (auto _ : state) benchmark::DoNotOptimize(biguint_div_rem(a, b));
}
BENCHMARK(BM_Divide)->Arg(1)->Arg(10)->Arg(52)->Arg(100)->Arg(520)->Arg(1000)->Arg(5191)->Arg(10000);
// Quotients of 40 and 41 digits: long division and the recursive split.
BENCHMARK(BM_Divide)->Name("BM_DivideThreshold")->Arg(40)->Arg(41);

std::string decimal_text(const BigUint& v) {
  std::vector<std::uint8_t> digits = biguint_to_radix_digits(v, 10);
  return std::string(digits.rbegin(), digits.rend());
}

// Each conversion also reports its time as a multiple of a memcpy of the
// text, and parsing as a multiple of printing the same number, so that the
// figures hold on a busy machine.
void BM_DecimalPrint(benchmark::State& state) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  BigUint a = random_value(n, 5);
  for (auto _ : state) benchmark::DoNotOptimize(biguint_to_radix_digits(a, 10));
  std::string text = decimal_text(a);
  double print = bench_floor::time_ns([&] { benchmark::DoNotOptimize(biguint_to_radix_digits(a, 10)); });
  bench_floor::report(state, "x_memcpy", print, bench_floor::memcpy_ns(text.data(), text.size()));
}
BENCHMARK(BM_DecimalPrint)->Arg(1)->Arg(10)->Arg(52)->Arg(100)->Arg(520)->Arg(1000)->Arg(5191)->Arg(10000);

void BM_DecimalParse(benchmark::State& state) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  BigUint a = random_value(n, 6);
  std::string text = decimal_text(a);
  for (auto _ : state) benchmark::DoNotOptimize(biguint_from_radix_digits(text, 10));
  double parse = bench_floor::time_ns([&] { benchmark::DoNotOptimize(biguint_from_radix_digits(text, 10)); });
  double print = bench_floor::time_ns([&] { benchmark::DoNotOptimize(biguint_to_radix_digits(a, 10)); });
  bench_floor::report(state, "x_memcpy", parse, bench_floor::memcpy_ns(text.data(), text.size()));
  bench_floor::report(state, "x_print", parse, print);
}
BENCHMARK(BM_DecimalParse)->Arg(1)->Arg(10)->Arg(52)->Arg(100)->Arg(520)->Arg(1000)->Arg(5191)->Arg(10000);
// Both sides of the pairwise-join threshold: 32 chunks of 19 decimal digits,
// about 608 characters or 31.6 digits of 64 bits.
BENCHMARK(BM_DecimalParse)->Name("BM_DecimalParseThreshold")->Arg(31)->Arg(32)->Arg(64)->Arg(65);

}  // namespace
}  // namespace kelvo::numerus

BENCHMARK_MAIN();
