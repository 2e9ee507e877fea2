// Cached typed-array element access: one Float64Array element load and one
// store through a warm view-cache slot. The element kernels of fill,
// copyWithin, set and indexOf over 10^6 elements, called as builtins, beside
// memset, memmove, memcpy and memchr over the same byte counts. The sorts
// (numeric over 10^6 elements beside std::sort of the raw elements, and with
// a native comparator over 10^5) and reverse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/bench/bench_world.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// A 1024-element Float64Array over a fixed buffer, its slot filled.
Object float64_array(Agent& agent) {
  // The block is 8192 bytes, which is 1024 elements of 8 bytes. The two benchmarks over this array
  // wrap their index with the mask 1023, so this size and that mask must change together.
  auto block = array_buffer_allocate(agent, 8 * 1024);
  Object buffer = heap_create_array_buffer(
      agent.heap, ArrayBufferRecord{std::move(block).value(), kArrayBufferFixedLength, BackingSlot()});
  Object t = heap_create_typed_array(agent.heap, Tag::Float64Array);
  // With no length given, the view takes it from the buffer: 8192 bytes from offset 0 make 1024
  // elements.
  typed_array_initialize(agent, t, buffer, 0, std::nullopt);
  (void)typed_array_compute_view(agent, t);
  return t;
}

void BM_TypedArrayLoadHit(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  Object t = float64_array(*agent);
  std::uint64_t i = 0;
  for (auto _ : state) {
    auto v = typed_array_cached_element_load(*agent, t, i);
    benchmark::DoNotOptimize(v);
    // 1024 is a power of two, so the mask brings 1023 back to 0 without a branch or a division in
    // the timed loop.
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_TypedArrayLoadHit)->Name("typed_array_load_hit");

void BM_TypedArrayStoreHit(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  Object t = float64_array(*agent);
  std::uint64_t i = 0;
  for (auto _ : state) {
    // The stored value is an Integer going into a Float64Array, so the timing includes turning the
    // integer into a double.
    bool done = typed_array_cached_element_store(*agent, t, i, Value::integer(static_cast<std::int64_t>(i)));
    benchmark::DoNotOptimize(done);
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_TypedArrayStoreHit)->Name("typed_array_store_hit");

// One million elements take from 1,000,000 bytes in the one-byte kinds to 8,000,000 bytes in the
// eight-byte kinds. The sizes given to the memory baselines below follow from this count.
constexpr std::int64_t kElements = 1'000'000;

// A typed array of `kind` made through the realm's constructor.
Object made(bench::BenchWorld& w, Tag kind, std::int64_t n) {
  return typed_array_create_with_length(w.a, typed_array_default_constructor(w.a, kind), n).value();
}

// A BigInt array accepts no Number and a Number array accepts no BigInt: the builtins would throw
// or, for indexOf, find no match at once. The value therefore has to be built to suit the kind.
Value small(Tag kind, std::int64_t v) { return typed_array_holds_bigints(kind) ? Value::small_bigint(v) : Value::integer(v); }

// The storage of a typed array made by `made`.
std::uint8_t* storage(bench::BenchWorld& w, Object t) {
  // The result is the first byte of the buffer with no view offset added, so it fits arrays that
  // start at byte 0. Callers ask for it again before each write and do not keep the pointer across
  // calls into the engine.
  Object buffer = typed_array_buffer(w.a.heap, t);
  return w.a.heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle())).bytes();
}

// Fixed pseudo-random bytes.
std::vector<std::uint8_t> random_bytes(std::size_t n) {
  // The seed is constant, so two calls with the same size give the same bytes. That is what lets
  // the typed-array sort and the std::sort baseline work on identical input.
  std::mt19937_64 random(35);
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t v = random();
    // The last draw is cut to what is left: for n = 12 the second round, at i = 8, copies 4 bytes.
    std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, n - i));
  }
  return out;
}

// Set, SetConverting and SetSameBuffer call the same builtin and differ in the source they pass:
// same kind, another kind, or a view of the target's own buffer.
enum class Kernel { Fill, CopyWithin, Set, SetConverting, SetSameBuffer, IndexOf };

// The source kind of the converting set: Float64 for every kind but
// Float64 (from Float32) and the BigInt kinds (from each other).
Tag converting_source(Tag kind) {
  if (kind == Tag::Float64Array) return Tag::Float32Array;
  // The set builtin throws a TypeError when one side holds BigInts and the other Numbers, so the
  // two BigInt kinds can convert only between themselves.
  if (kind == Tag::BigInt64Array) return Tag::BigUint64Array;
  if (kind == Tag::BigUint64Array) return Tag::BigInt64Array;
  return Tag::Float64Array;
}

// The content of a source of `kind`: for the float kinds, values that the
// conversions wrap, clamp and round (fractions, negatives, values past 255
// and 65535, both ends of the 32-bit range); for the others, fixed
// pseudo-random bytes.
std::vector<std::uint8_t> source_content(Tag kind, std::size_t n) {
  static constexpr double kValues[16] = {0.0,   1.5,    -1.5,    2.5,       127.75,    -128.25, 255.5,        256.0,
                                         300.7, -300.7, 65535.5, -65536.25, 1000000.5, -2e9,    2147483647.0, -0.5};
  if (kind != Tag::Float64Array && kind != Tag::Float32Array) return random_bytes(n * typed_array_element_size(kind));
  std::vector<std::uint8_t> out(n * typed_array_element_size(kind));
  for (std::size_t i = 0; i < n; ++i) {
    double v = kValues[i % 16];
    if (kind == Tag::Float64Array) {
      std::memcpy(out.data() + 8 * i, &v, 8);
    } else {
      // Narrowing rounds what a float cannot hold: 2147483647.0 becomes 2147483648.0 here.
      auto f = static_cast<float>(v);
      std::memcpy(out.data() + 4 * i, &f, 4);
    }
  }
  return out;
}

// Writes `content` over the storage of `t`, so that no kernel reads pages
// that were never written (the zero page would make reads unduly cheap).
void write_storage(bench::BenchWorld& w, Object t, const std::vector<std::uint8_t>& content) {
  // The copy has no bound of its own. The content must be sized from the same kind and element
  // count as the array, as the callers do.
  std::memcpy(storage(w, t), content.data(), content.size());
}

// Times one builtin on one element kind. Everything a call needs is built and rooted before the
// loop, so the loop measures argument setup, the call and the kernel. The three set variants share
// one path and differ in what the source root holds.
void run_kernel(benchmark::State& state, Tag kind, Kernel kernel) {
  bench::BenchWorld w;
  // The scope keeps the target, the function and the source alive across calls that may collect.
  // Objects are read back through their roots at each use and not held in locals over the loop.
  RootScope scope(w.a);
  ScopedIndex target = scoped_root_object(w.a, made(w, kind, kElements));
  write_storage(w, scoped_object_get(w.a, target), random_bytes(kElements * typed_array_element_size(kind)));
  const char* name = kernel == Kernel::Fill         ? "fill"
                     : kernel == Kernel::CopyWithin ? "copyWithin"
                     : kernel == Kernel::IndexOf    ? "indexOf"
                                                    : "set";
  // The method comes from an ordinary property lookup on the array, so the benchmark calls the
  // same builtin a script would reach.
  Value method = get_try_first(w.a, scoped_object_get(w.a, target), w.key(name)).value();
  RootWord function = scoped_root_value_word(w.a, method);
  // The root is created for every kernel but filled only for the set variants. Fill, copyWithin
  // and indexOf do not read it.
  RootWord source = scoped_root_value_word(w.a, Value::undefined());
  // The number of elements one call handles, used for the rates at the end. SetSameBuffer lowers
  // it to the half it copies.
  std::uint64_t counted = kElements;
  if (kernel == Kernel::Set || kernel == Kernel::SetConverting) {
    // A source of the target's own kind needs no conversion, while converting_source picks a kind
    // that forces one for each element.
    Tag from = kernel == Kernel::Set ? kind : converting_source(kind);
    Object made_source = made(w, from, kElements);
    write_storage(w, made_source, source_content(from, kElements));
    scoped_value_replace(w.a, source, made_source.value());
  }
  if (kernel == Kernel::SetSameBuffer) {
    // subarray(0, 500000) is a view of the first half of the target's own buffer. The loop writes
    // it at offset 500000, so source [0, 500000) and destination [500000, 1000000) share a buffer
    // without overlapping.
    Value sub = get_try_first(w.a, scoped_object_get(w.a, target), w.key("subarray")).value();
    Value args[2] = {Value::integer(0), Value::integer(500'000)};
    Value view = call_function_checked(w.a, *value_to_function(sub), scoped_object_get(w.a, target).value(), args).value();
    scoped_value_replace(w.a, source, view);
    counted = 500'000;
  }
  // The array is filled with 7 and the loop searches for 9, so the search misses and has to scan
  // all million elements. In the random bytes written earlier, a one-byte kind would meet a 9
  // after a few hundred elements on average.
  if (kernel == Kernel::IndexOf) {
    Value args[1] = {small(kind, 7)};
    Value fill = get_try_first(w.a, scoped_object_get(w.a, target), w.key("fill")).value();
    (void)call_function_checked(w.a, *value_to_function(fill), scoped_object_get(w.a, target).value(), args);
  }
  for (auto _ : state) {
    // The arguments are rebuilt from the roots in each iteration, because the previous call may
    // have collected. The counter n limits the span to the slots that were filled.
    Value args[2];
    std::size_t n = 0;
    switch (kernel) {
      case Kernel::Fill: args[n++] = small(kind, 7); break;
      // copyWithin(1, 0) moves the contents up by one element. Source and destination overlap, so
      // the copy must behave like memmove; the memmove baseline shifts by one byte in the same
      // way.
      case Kernel::CopyWithin: args[n++] = Value::integer(1); args[n++] = Value::integer(0); break;
      case Kernel::IndexOf: args[n++] = small(kind, 9); break;
      case Kernel::SetSameBuffer: args[n++] = scoped_value_get(w.a, source); args[n++] = Value::integer(500'000); break;
      // Set and SetConverting pass the source alone, so writing starts at offset 0 and covers the
      // whole target.
      default: args[n++] = scoped_value_get(w.a, source); break;
    }
    auto r = call_function_checked(w.a, *value_to_function(scoped_value_get(w.a, function)), scoped_object_get(w.a, target).value(),
                                   std::span<Value>(args, n));
    benchmark::DoNotOptimize(r.is_throw());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(counted));
  // Bytes are counted in the target's element size. A Float64Array source converted into a
  // Uint8Array target reports one byte per element, not eight.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(counted * typed_array_element_size(kind)));
}

// The number selects the C library call and must match the order of the baselines array at
// registration: 0 memset, 1 memmove, 2 memcpy, 3 memchr.
void baseline(benchmark::State& state, int which) {
  auto bytes = static_cast<std::size_t>(state.range(0));
  // The memmove writes from a + 1 through a + bytes, one byte beyond the measured size, which the
  // 8 spare bytes absorb. Both buffers hold 7 throughout, so memchr finds no 9 and reads the full
  // length.
  std::vector<std::uint8_t> a(bytes + 8, 7), b(bytes + 8, 7);
  for (auto _ : state) {
    switch (which) {
      case 0: std::memset(a.data(), 7, bytes); break;
      case 1: std::memmove(a.data() + 1, a.data(), bytes); break;
      case 2: std::memcpy(b.data(), a.data(), bytes); break;
      default: benchmark::DoNotOptimize(std::memchr(a.data(), 9, bytes)); break;
    }
    // Makes the compiler treat the written memory as observed, so that it cannot drop the copies
    // and fills.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

enum class Reorder { Sort, Reverse };

void run_reorder(benchmark::State& state, Tag kind, Reorder which) {
  bench::BenchWorld w;
  RootScope scope(w.a);
  ScopedIndex target = scoped_root_object(w.a, made(w, kind, kElements));
  std::size_t bytes = kElements * typed_array_element_size(kind);
  std::vector<std::uint8_t> content = random_bytes(bytes);
  std::memcpy(storage(w, scoped_object_get(w.a, target)), content.data(), bytes);
  Value method = get_try_first(w.a, scoped_object_get(w.a, target), w.key(which == Reorder::Sort ? "sort" : "reverse")).value();
  RootWord function = scoped_root_value_word(w.a, method);
  for (auto _ : state) {
    // Sorting leaves sorted data behind, so the random content is put back before each call. The
    // copy is inside the timed region, as it is in the std::sort baseline. Reverse needs no reset,
    // since its work does not depend on the element values.
    if (which == Reorder::Sort) std::memcpy(storage(w, scoped_object_get(w.a, target)), content.data(), bytes);
    auto r = call_function_checked(w.a, *value_to_function(scoped_value_get(w.a, function)),
                                   scoped_object_get(w.a, target).value(), {});
    benchmark::DoNotOptimize(r.is_throw());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The numeric order of raw elements: floats with -0 before +0, NaNs last.
template <class T>
bool raw_less(T x, T y) {
  if constexpr (std::is_floating_point_v<T>) {
    // Testing x first makes two NaNs compare as equal, since both orders give false. std::sort
    // requires such a strict weak ordering, and the plain < would break it once NaNs are mixed
    // with numbers.
    if (std::isnan(x)) return false;
    if (std::isnan(y)) return true;
    if (x == 0 && y == 0) return std::signbit(x) && !std::signbit(y);
  }
  return x < y;
}

template <class T>
void baseline_std_sort(benchmark::State& state) {
  // The size matches the one in run_reorder for an element of the same width, so both sorts start
  // from the same values.
  std::vector<std::uint8_t> content = random_bytes(kElements * sizeof(T));
  std::vector<T> values(kElements);
  for (auto _ : state) {
    std::memcpy(values.data(), content.data(), content.size());
    std::sort(values.begin(), values.end(), raw_less<T>);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(content.size()));
}

// Shared by the native comparator, which counts its calls here, and run_comparator_sort, which
// resets it before the loop and reports it afterwards.
std::uint64_t comparisons = 0;
Completion<Value> subtracting_comparator(Agent& agent, Value, ArgumentsList arguments) {
  ++comparisons;
  // The sign of the difference gives the order: 3 and 5 yield -2, so 3 comes first. Both arguments
  // must be Numbers, and since the inputs are finite and small the difference cannot be NaN.
  return number_from_f64(agent.heap, number_to_f64(agent.heap, arguments[0]) - number_to_f64(agent.heap, arguments[1]));
}

void run_comparator_sort(benchmark::State& state, Tag kind) {
  constexpr std::int64_t kCount = 100'000;
  bench::BenchWorld w;
  RootScope scope(w.a);
  ScopedIndex target = scoped_root_object(w.a, made(w, kind, kCount));
  std::size_t bytes = kCount * typed_array_element_size(kind);
  // Finite values: whole numbers for Int32Array, fractions for Float64Array.
  std::mt19937_64 random(107);
  std::vector<std::uint8_t> content(bytes);
  for (std::int64_t i = 0; i < kCount; ++i) {
    // The other branch writes 8-byte doubles for any kind that is not Int32Array, so the function
    // fits Int32Array and Float64Array alone.
    if (kind == Tag::Int32Array) {
      // The remainder runs from 0 to 1,999,999, so the values run from -1,000,000 to 999,999.
      auto v = static_cast<std::int32_t>(random() % 2'000'000) - 1'000'000;
      std::memcpy(content.data() + 4 * i, &v, 4);
    } else {
      double v = static_cast<double>(random() % 2'000'000) / 7.0;
      std::memcpy(content.data() + 8 * i, &v, 8);
    }
  }
  Value method = get_try_first(w.a, scoped_object_get(w.a, target), w.key("sort")).value();
  RootWord function = scoped_root_value_word(w.a, method);
  RootWord comparator =
      scoped_root_value_word(w.a, create_native_function(w.a, subtracting_comparator, w.realm.realm).value());
  // The library may run this function several times with different iteration counts. Without the
  // reset, comparisons from earlier runs would be divided into the time of this one.
  comparisons = 0;
  for (auto _ : state) {
    std::memcpy(storage(w, scoped_object_get(w.a, target)), content.data(), bytes);
    Value args[1] = {scoped_value_get(w.a, comparator)};
    auto r = call_function_checked(w.a, *value_to_function(scoped_value_get(w.a, function)),
                                   scoped_object_get(w.a, target).value(), args);
    benchmark::DoNotOptimize(r.is_throw());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  // Seconds per comparison, shown with its SI prefix (n: nanoseconds).
  state.counters["ns_per_comparison"] =
      benchmark::Counter(static_cast<double>(comparisons), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Initialising this constant runs the lambda before main, which registers the benchmarks as a side
// effect. The value 0 itself carries nothing.
const int kRegistered = [] {
  struct Family {
    const char* name;
    Kernel kernel;
  } families[] = {{"typed_array_fill", Kernel::Fill},
                  {"typed_array_copy_within", Kernel::CopyWithin},
                  {"typed_array_set", Kernel::Set},
                  {"typed_array_set_converting", Kernel::SetConverting},
                  {"typed_array_set_same_buffer", Kernel::SetSameBuffer},
                  {"typed_array_index_of", Kernel::IndexOf}};
  struct Kind {
    const char* name;
    Tag tag;
  } kinds[] = {
#define QW_BENCH_KIND(k, ...) {#k, Tag::k},
      QW_TYPED_ARRAY_KINDS(QW_BENCH_KIND)
#undef QW_BENCH_KIND
  };
  for (const Family& f : families) {
    for (const Kind& k : kinds) {
      // The registered lambdas run long after this initialiser has returned and its local tables
      // are gone, so they capture copies of the tag and kernel, not references to the table rows.
      Tag tag = k.tag;
      Kernel kernel = f.kernel;
      benchmark::RegisterBenchmark((std::string(f.name) + "/" + k.name).c_str(),
                                   [tag, kernel](benchmark::State& s) { run_kernel(s, tag, kernel); });
    }
  }
  for (const Kind& k : kinds) {
    Tag tag = k.tag;
    benchmark::RegisterBenchmark((std::string("typed_array_sort/") + k.name).c_str(),
                                 [tag](benchmark::State& s) { run_reorder(s, tag, Reorder::Sort); });
    // The baseline is a template over the raw element type, while the tag is a runtime value. The
    // switch hands the callback the kind as a compile-time constant, from which the traits give
    // that type.
    typed_array_kind_switch(tag, [&](auto kind) {
      benchmark::RegisterBenchmark((std::string("baseline_std_sort/") + k.name).c_str(),
                                   baseline_std_sort<typename ElementTraits<decltype(kind)::value>::Raw>);
    });
    benchmark::RegisterBenchmark((std::string("typed_array_reverse/") + k.name).c_str(),
                                 [tag](benchmark::State& s) { run_reorder(s, tag, Reorder::Reverse); });
  }
  // These are the two kinds for which run_comparator_sort can build content.
  for (Tag tag : {Tag::Int32Array, Tag::Float64Array}) {
    benchmark::RegisterBenchmark(tag == Tag::Int32Array ? "typed_array_sort_comparator/Int32Array"
                                                        : "typed_array_sort_comparator/Float64Array",
                                 [tag](benchmark::State& s) { run_comparator_sort(s, tag); });
  }
  const char* baselines[] = {"baseline_memset", "baseline_memmove", "baseline_memcpy", "baseline_memchr"};
  for (int i = 0; i < 4; ++i) {
    auto* b = benchmark::RegisterBenchmark(baselines[i], [i](benchmark::State& s) { baseline(s, i); });
    // The sizes are one million elements of 1, 2, 4 and 8 bytes, so each element kind has a
    // baseline of equal byte count.
    for (std::int64_t bytes : {1'000'000, 2'000'000, 4'000'000, 8'000'000}) b->Arg(bytes);
  }
  return 0;
}();

}  // namespace
}  // namespace kelvo
