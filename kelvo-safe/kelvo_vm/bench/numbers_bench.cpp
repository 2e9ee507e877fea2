// Number formatting, Math functions and the exact sum, each through
// call_function as a script call reaches them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/math_sum_precise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Supplies the agent and realm in which the benchmarks create their native functions. The agent
// comes first because the realm's initialiser uses it. The number and Math benchmarks go through
// the two shared loops, which collect garbage as they run; the exact sum is timed both as a
// built-in call and as the bare accumulator.
struct NumbersWorld {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
};

// 1,024 doubles: integers, two-decimal values and 17-digit values in turn.
std::vector<double> mixed_doubles() {
  // The fixed seed gives every formatting benchmark the same list, so their times can be compared.
  std::mt19937_64 rng(42);
  std::vector<double> out;
  for (int i = 0; i < 1024; ++i) {
    switch (i % 3) {
      case 0: out.push_back(static_cast<double>(rng() % 100000000)); break;
      case 1: out.push_back(static_cast<double>(rng() % 1000000) / 100.0); break;
      // The shift leaves 53 random bits, which a double holds exactly; ldexp then divides by a
      // power of two from 2^0 to 2^59, which changes only the exponent.
      default: out.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 60))); break;
    }
  }
  return out;
}

// Calls `behaviour` with each mixed double as this value and `args`;
// collects now and then outside the timing, as the results are garbage.
void format_calls(benchmark::State& state, PlainBehaviour behaviour, std::vector<Value> args) {
  NumbersWorld w;
  Agent& a = *w.agent;
  FunctionValue f = create_native_function(a, behaviour, w.realm);
  std::vector<double> doubles = mixed_doubles();
  std::size_t i = 0;
  for (auto _ : state) {
    // `i` runs on past the 1,024 entries and the remainder wraps it round. Making the number value
    // is part of the timed work.
    Value x = number_from_f64(a.heap, doubles[i++ % doubles.size()]);
    auto r = call_function(a, f.value(), x, args);
    benchmark::DoNotOptimize(r.is_throw());
    // `i` has already been raised, so the first collection comes after 50,000 calls and not before
    // the first one.
    if (i % 50000 == 0) {
      state.PauseTiming();
      gc_collect(a);
      // No root holds the function, so a new one replaces it after the collection. The doubles are
      // plain C++ data and need no such care.
      f = create_native_function(a, behaviour, w.realm);
      state.ResumeTiming();
    }
  }
}

void BM_NumberToString(benchmark::State& state) { format_calls(state, &behaviours::Number_prototype_toString, {}); }
BENCHMARK(BM_NumberToString)->Name("number_to_string_call");

void BM_NumberToStringRadix16(benchmark::State& state) {
  format_calls(state, &behaviours::Number_prototype_toString, {Value::integer(16)});
}
BENCHMARK(BM_NumberToStringRadix16)->Name("number_to_string_radix16_call");

void BM_NumberToPrecision(benchmark::State& state) {
  // Six digits bring out both notations: 1234.56 stays as it is, while 12345678 becomes
  // 1.23457e+7.
  format_calls(state, &behaviours::Number_prototype_toPrecision, {Value::integer(6)});
}
BENCHMARK(BM_NumberToPrecision)->Name("number_to_precision_call");

// Differs from format_calls in passing the same arguments each time, so no number value is made
// inside the loop and what remains is the call and the function itself.
void math_calls(benchmark::State& state, PlainBehaviour behaviour, std::vector<Value> args) {
  NumbersWorld w;
  Agent& a = *w.agent;
  FunctionValue f = create_native_function(a, behaviour, w.realm);
  std::uint64_t calls = 0;
  for (auto _ : state) {
    auto r = call_function(a, f.value(), Value::undefined(), args);
    benchmark::DoNotOptimize(r.is_throw());
    if (++calls % 100000 == 0) {
      state.PauseTiming();
      gc_collect(a);
      f = create_native_function(a, behaviour, w.realm);
      state.ResumeTiming();
    }
  }
}

void BM_MathSin(benchmark::State& state) { math_calls(state, &behaviours::Math_sin, {Value::integer(1)}); }
BENCHMARK(BM_MathSin)->Name("math_sin_call");

// The result is 1/49, so the power cannot be finished in integers.
void BM_MathPow(benchmark::State& state) { math_calls(state, &behaviours::Math_pow, {Value::integer(7), Value::integer(-2)}); }
BENCHMARK(BM_MathPow)->Name("math_pow_call");

void BM_MathHypot3(benchmark::State& state) {
  // The squares 9, 16 and 144 add up to 169, so the result is exactly 13.
  math_calls(state, &behaviours::Math_hypot, {Value::integer(3), Value::integer(4), Value::integer(12)});
}
BENCHMARK(BM_MathHypot3)->Name("math_hypot3_call");

std::vector<double> mixed_sign_doubles(std::size_t n) {
  std::mt19937_64 rng(3);
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) {
    // The remainder is cast to int before 90 is taken away, as an unsigned subtraction would wrap.
    // Exponents run from -90 to -11, so the values stay below 2^42 but differ widely in size.
    double d = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 80) - 90);
    // One more random bit picks the sign, so terms partly cancel, which is hard for a plain
    // running sum.
    out.push_back(rng() & 1 ? -d : d);
  }
  return out;
}

// Math.sumPrecise of a 1,000-element array (through the array's iterator).
void BM_MathSumPrecise1k(benchmark::State& state) {
  NumbersWorld w;
  Agent& a = *w.agent;
  std::vector<Value> values;
  for (double d : mixed_sign_doubles(1000)) values.push_back(number_from_f64(a.heap, d));
  Value array = create_array_from_list(a, values);
  FunctionValue f = create_native_function(a, &behaviours::Math_sumPrecise, w.realm);
  Value args[1] = {array};
  // One untimed call shows whether the built-in can walk the array at all. The array and the
  // function are unrooted locals, which works here because the loop makes no gc_collect call.
  if (call_function(a, f.value(), Value::undefined(), args).is_throw()) {
    state.SkipWithError("the array iterator is not built");
    return;
  }
  for (auto _ : state) {
    auto r = call_function(a, f.value(), Value::undefined(), args);
    benchmark::DoNotOptimize(r.is_throw());
  }
}
BENCHMARK(BM_MathSumPrecise1k)->Name("math_sum_precise_1k")->Unit(benchmark::kMicrosecond);

// The accumulator alone over the same 1,000 doubles.
void BM_ExactSum1k(benchmark::State& state) {
  // Same seed and count as the array above, so the gap between the two results is the cost of the
  // call and the iteration.
  std::vector<double> doubles = mixed_sign_doubles(1000);
  for (auto _ : state) {
    // A new accumulator for each iteration keeps every sum at 1,000 terms; reading the result is
    // timed too.
    ExactSum sum;
    for (double d : doubles) sum.add(d);
    benchmark::DoNotOptimize(sum.result());
  }
}
BENCHMARK(BM_ExactSum1k)->Name("exact_sum_1k")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
