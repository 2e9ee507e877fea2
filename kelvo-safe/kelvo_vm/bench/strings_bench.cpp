// The String methods on large texts: searches over the stored bytes (ASCII
// and non-ASCII), slices of a non-ASCII text with its index table built, a
// text cut from the front over and over, split and replaceAll over 100,000
// pieces, upper-casing and normalization.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/bench/bench_world.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {
namespace {

namespace b = behaviours;

constexpr std::size_t kMiB = std::size_t{1} << 20;

Value call(bench::BenchWorld& w, PlainBehaviour f, Value self, std::vector<Value> args) {
  Completion<Value> r = f(w.a, self, ArgumentsList(args.data(), args.size()));
  if (r.is_throw()) std::abort();
  return r.value();
}

// 1 MiB of ASCII, or with one two-byte character in every 64 bytes, ending
// with the 16-byte needle.
std::string haystack(bool non_ascii) {
  std::string t;
  t.reserve(kMiB);
  while (t.size() + 16 < kMiB) {
    t += non_ascii && t.size() % 64 == 0 ? "\xC3\xA9" : "abcdefghij";
  }
  t.resize(kMiB - 16, 'x');
  return t + "0123456789ABCDEF";
}

void index_of(benchmark::State& state, bool non_ascii) {
  bench::BenchWorld w;
  Value hay = string_from_text(w.a.heap, haystack(non_ascii));
  Value needle = string_from_text(w.a.heap, "0123456789ABCDEF");
  for (auto _ : state) benchmark::DoNotOptimize(call(w, &b::String_prototype_indexOf, hay, {needle}));
}
void BM_IndexOf(benchmark::State& state) { index_of(state, false); }
void BM_IndexOfNonAscii(benchmark::State& state) { index_of(state, true); }
BENCHMARK(BM_IndexOf)->Name("string_index_of_1mib")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexOfNonAscii)->Name("string_index_of_1mib_nonascii")->Unit(benchmark::kMicrosecond);

void BM_SliceNonAscii(benchmark::State& state) {
  bench::BenchWorld w;
  Value text = string_from_text(w.a.heap, haystack(true));
  const std::uint64_t len = string_utf16_len(w.a.heap, text);
  std::mt19937_64 random(7);
  for (auto _ : state) {
    auto i = static_cast<std::int64_t>(random() % (len - 10));
    benchmark::DoNotOptimize(
        call(w, &b::String_prototype_slice, text, {Value::integer(i), Value::integer(i + 10)}));
  }
}
BENCHMARK(BM_SliceNonAscii)->Name("string_slice_nonascii");

// A lexer's loop: a 204,000-character text (ASCII, or with one U+00E9 at
// its end) cut 52 characters at a time from the front until empty.
void BM_FrontCuts(benchmark::State& state) {
  bench::BenchWorld w;
  std::string t;
  while (t.size() < 204000) t += "abcdefghij klmnopqrst uvwxyz ABCDEFGHIJ KLMNOPQRST U\n";
  t.resize(204000);
  if (state.range(0) != 0) t += "\xC3\xA9";
  Value text = string_from_text(w.a.heap, t);
  for (auto _ : state) {
    RootScope scope(w.a);
    Value rest = text;
    while (string_utf16_len(w.a.heap, rest) > 52) {
      rest = call(w, &b::String_prototype_substring, rest, {Value::integer(52)});
    }
    benchmark::DoNotOptimize(rest);
  }
}
BENCHMARK(BM_FrontCuts)->Name("string_front_cuts_204k")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Split(benchmark::State& state) {
  bench::BenchWorld w;
  std::string t;
  for (int i = 0; i < 100000; ++i) t += (i ? "," : "") + std::to_string(i % 1000);
  Value text = string_from_text(w.a.heap, t);
  Value comma = string_from_text(w.a.heap, ",");
  for (auto _ : state) {
    RootScope scope(w.a);
    benchmark::DoNotOptimize(call(w, &b::String_prototype_split, text, {comma}));
  }
}
BENCHMARK(BM_Split)->Name("string_split_100k")->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
  bench::BenchWorld w;
  std::string t;
  for (int i = 0; i < 100000; ++i) t += "ab-";
  Value text = string_from_text(w.a.heap, t);
  Value search = string_from_text(w.a.heap, "ab");
  Value replacement = string_from_text(w.a.heap, "xyz");
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(w, &b::String_prototype_replaceAll, text, {search, replacement}));
  }
}
BENCHMARK(BM_ReplaceAll)->Name("string_replace_all_100k")->Unit(benchmark::kMillisecond);

void BM_ToUpper(benchmark::State& state) {
  bench::BenchWorld w;
  std::string t;
  while (t.size() < kMiB) t += "Latin text and \xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC ";
  Value text = string_from_text(w.a.heap, t);
  for (auto _ : state) benchmark::DoNotOptimize(call(w, &b::String_prototype_toUpperCase, text, {}));
}
BENCHMARK(BM_ToUpper)->Name("string_to_upper_1mib")->Unit(benchmark::kMillisecond);

// Argument 0: 1 MiB already in NFC; 1: 1 MiB in NFD.
void BM_Normalize(benchmark::State& state) {
  bench::BenchWorld w;
  std::string t;
  const char* piece = state.range(0) == 0 ? "caf\xC3\xA9 na\xC3\xAFve " : "cafe\xCC\x81 nai\xCC\x88ve ";
  while (t.size() < kMiB) t += piece;
  Value text = string_from_text(w.a.heap, t);
  for (auto _ : state) benchmark::DoNotOptimize(call(w, &b::String_prototype_normalize, text, {}));
}
BENCHMARK(BM_Normalize)->Name("string_normalize_1mib")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo
