// The typed-array sorts seen from C++: the numeric order of every kind
// against a reference stable sort of the raw elements, the comparator
// sort's calls, and the limits both sorts and toLocaleString keep.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/run_merge_sort.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/sorting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/viewable_slice.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

// The comparator of the tests: x - y of two Numbers, counting its calls
// and recording its argument pairs.
std::vector<std::pair<double, double>> compared;
Completion<Value> subtracting_comparator(Agent& agent, Value, ArgumentsList arguments) {
  double x = number_to_f64(agent.heap, arguments[0]);
  double y = number_to_f64(agent.heap, arguments[1]);
  compared.emplace_back(x, y);
  return number_from_f64(agent.heap, x - y);
}

// The comparator of the argument-sharing tests: records the pair, and on
// every fifth call (when `collecting`) makes heap garbage and collects, so
// that the records still held move; answers the sign of x - y.
bool collecting = false;
Completion<Value> ordering_comparator(Agent& agent, Value, ArgumentsList arguments) {
  double x = number_to_f64(agent.heap, arguments[0]);
  double y = number_to_f64(agent.heap, arguments[1]);
  compared.emplace_back(x, y);
  if (collecting && compared.size() % 5 == 0) {
    for (int i = 0; i < 3; ++i) (void)number_from_f64(agent.heap, 0.1 * i + 1e-3 * static_cast<double>(compared.size()));
    gc_collect(agent);
  }
  return Value::integer(x < y ? -1 : x > y ? 1 : 0);
}

class SortingTest : public FullRealmTest {
 protected:
  Object typed(Tag tag, std::uint64_t length) {
    std::uint64_t bytes = length * typed_array_element_size(tag);
    auto block = array_buffer_allocate(a, bytes);
    EXPECT_FALSE(block.is_throw());
    Object b = heap_create_array_buffer(heap, ArrayBufferRecord{std::move(block).value(), kArrayBufferFixedLength,
                                                                BackingSlot()});
    Object t = heap_create_typed_array(heap, tag);
    typed_array_initialize(a, t, b, 0, length);
    return t;
  }
  std::uint8_t* bytes(Object t) {
    return heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, t).handle())).bytes();
  }
};

// The order the numeric sort must give, as a stable sort of raw values.
template <class T>
bool numeric_less(T x, T y) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(x)) return false;
    if (std::isnan(y)) return true;
    if (x == 0 && y == 0) return std::signbit(x) && !std::signbit(y);
  }
  return x < y;
}

template <class T>
std::vector<std::uint8_t> reference_sort(const std::vector<std::uint8_t>& raw) {
  std::vector<T> values(raw.size() / sizeof(T));
  std::vector<std::uint8_t> out(raw.size());
  if (raw.empty()) return out;
  std::memcpy(values.data(), raw.data(), raw.size());
  std::stable_sort(values.begin(), values.end(), numeric_less<T>);
  std::memcpy(out.data(), values.data(), raw.size());
  return out;
}

// Random bytes for every kind, with runs of repeated values, zeros of both
// signs and (for the floats) NaNs of many payloads and both signs; the
// result must match the reference bit for bit.
TEST_F(SortingTest, NumericSortMatchesAStableReferenceForEveryKind) {
  std::mt19937_64 random(62);
  Tag kinds[] = {
#define QW_KIND_TAG(k, ...) Tag::k,
      QW_TYPED_ARRAY_KINDS(QW_KIND_TAG)
#undef QW_KIND_TAG
  };
  for (Tag kind : kinds) {
    for (std::uint64_t n : {0, 1, 2, 3, 17, 300, 4099}) {
      SCOPED_TRACE(static_cast<int>(kind));
      SCOPED_TRACE(n);
      std::uint32_t size = typed_array_element_size(kind);
      std::vector<std::uint8_t> raw(n * size);
      for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t bits = random();
        switch (random() % 6) {
          case 0: bits &= 0xFF; break;                                                       // small values repeat
          case 1: bits = size == 8 ? 0x7FF0000000000000 | (bits & 0x800F) : 0x7F800000 | (bits & 0x8000000F); break;
          case 2: bits = (bits & 1) ? (size == 8 ? 1ull << 63 : 1ull << 31) : 0; break;       // -0 and +0
          default: break;
        }
        std::memcpy(raw.data() + i * size, &bits, size);
      }
      std::vector<std::uint8_t> expected = typed_array_kind_switch(kind, [&](auto k) {
        return reference_sort<typename ElementTraits<decltype(k)::value>::Raw>(raw);
      });
      Object t = typed(kind, n);
      if (n != 0) std::memcpy(bytes(t), raw.data(), raw.size());
      sort_typed_array_elements_numeric(a, t, n);
      EXPECT_TRUE(n == 0 || std::memcmp(bytes(t), expected.data(), raw.size()) == 0);
    }
  }
}

// The run merge sort over (key, position) pairs of many shapes: the order
// is std::stable_sort's, and inputs already in order either way cost n - 1
// comparisons.
struct Keyed {
  int key;
  std::uint32_t position;
  bool operator==(const Keyed&) const = default;
};

std::vector<Keyed> shaped(int shape, std::uint32_t n, std::mt19937& random) {
  std::vector<Keyed> v(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    int k = 0;
    switch (shape) {
      case 0: k = static_cast<int>(random() % (10 * n + 1)); break;  // random
      case 1: k = static_cast<int>(i); break;                           // ascending
      case 2: k = -static_cast<int>(i); break;                          // strictly descending
      case 3: k = static_cast<int>(random() % 4); break;                // few keys
      case 4: k = static_cast<int>(i % 50); break;                      // equal-length runs
      case 5: k = i < n / 2 ? static_cast<int>(i) : static_cast<int>(n - i); break;  // up, then down
      case 6: k = random() % 10 < 9 ? 7 : static_cast<int>(random() % n); break;      // mostly equal
      default: k = static_cast<int>((i / 100) % 10); break;             // long blocks of equal keys
    }
    v[i] = Keyed{k, i};
  }
  return v;
}

TEST(RunMergeSortTest, MatchesAStableSortForEveryShape) {
  std::mt19937 random(5);
  for (int shape = 0; shape < 8; ++shape) {
    for (std::uint32_t n : {0u, 1u, 2u, 3u, 31u, 64u, 65u, 100u, 1000u, 4097u, 30000u}) {
      SCOPED_TRACE(shape);
      SCOPED_TRACE(n);
      std::vector<Keyed> data = shaped(shape, n, random);
      std::vector<Keyed> expected = data;
      std::stable_sort(expected.begin(), expected.end(), [](Keyed x, Keyed y) { return x.key < y.key; });
      std::vector<Keyed> scratch(n / 2 + 1);
      std::uint64_t calls = 0;
      Completion<void> done = run_merge_sort(data.data(), n, scratch.data(), [&](Keyed x, Keyed y) -> Completion<bool> {
        ++calls;
        return x.key < y.key;
      });
      ASSERT_FALSE(done.is_throw());
      EXPECT_EQ(data, expected);
      if ((shape == 1 || shape == 2) && n > 0) {
        EXPECT_EQ(calls, n - 1);
      }
    }
  }
}

// Answers that contradict each other (random, always yes, always no)
// leave a permutation; a failure at any call is returned at once.
TEST(RunMergeSortTest, InconsistentAnswersAndFailuresKeepEveryElement) {
  std::mt19937 random(11);
  for (int answers = 0; answers < 3; ++answers) {
    for (std::uint32_t n : {2u, 7u, 64u, 300u, 5000u}) {
      SCOPED_TRACE(answers);
      SCOPED_TRACE(n);
      std::vector<std::uint32_t> data(n);
      for (std::uint32_t i = 0; i < n; ++i) data[i] = i;
      std::shuffle(data.begin(), data.end(), random);
      std::vector<std::uint32_t> scratch(n / 2 + 1);
      Completion<void> done = run_merge_sort(data.data(), n, scratch.data(), [&](std::uint32_t, std::uint32_t) -> Completion<bool> {
        return answers == 0 ? random() % 2 == 0 : answers == 1;
      });
      ASSERT_FALSE(done.is_throw());
      std::sort(data.begin(), data.end());
      for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(data[i], i);
    }
  }
  // A consistent order that breaks off at call k, for k across the runs'
  // scans, the insertions, the gallops and the merges.
  for (std::uint64_t stop : {1u, 5u, 40u, 200u, 1000u, 3000u, 9000u}) {
    SCOPED_TRACE(stop);
    std::vector<Keyed> data = shaped(3, 2000, random);
    std::vector<Keyed> scratch(1001);
    std::uint64_t calls = 0;
    Completion<void> done = run_merge_sort(data.data(), data.size(), scratch.data(), [&](Keyed x, Keyed y) -> Completion<bool> {
      if (++calls == stop) return Thrown{Value::integer(7)};
      return x.key < y.key;
    });
    ASSERT_TRUE(done.is_throw());
    EXPECT_EQ(calls, stop);
  }
}

// A native comparator over heap Numbers: a descending input costs one call
// per neighbouring pair, and the result is sorted.
TEST_F(SortingTest, ComparatorSortCallsOfSeventeenElements) {
  Object t = typed(Tag::Float64Array, 17);
  for (int i = 0; i < 17; ++i) {
    double v = 16.5 - i;  // descending, and never an Integer
    std::memcpy(bytes(t) + 8 * i, &v, 8);
  }
  compared.clear();
  RootScope scope(a);
  ScopedIndex root = scoped_root_object(a, t);
  RootWord comparator = scoped_root_value_word(a, native(subtracting_comparator).value());
  Completion<void> done = sort_typed_array_elements(a, t, 17, comparator);
  ASSERT_FALSE(done.is_throw());
  t = scoped_typed_array_get(a, root);
  // One strictly descending run, found by 16 calls (earlier, later) and
  // reversed.
  EXPECT_EQ(compared.size(), 16u);
  EXPECT_EQ(compared.back(), std::make_pair(1.5, 0.5));
  for (int i = 0; i < 17; ++i) {
    double v;
    std::memcpy(&v, bytes(t) + 8 * i, 8);
    EXPECT_EQ(v, 0.5 + i);
  }
}

// Elements that need heap Numbers, with and without collections inside the
// comparator: every argument is still its element's value and the result is
// sorted.
TEST_F(SortingTest, ComparatorSortArgumentsHoldAcrossCollections) {
  constexpr int kCount = 300;
  std::vector<double> values;
  for (int i = 0; i < kCount; ++i) values.push_back(static_cast<double>((i * 7919) % 1000) / 7 + 0.01);
  std::vector<double> sorted_values = values;
  std::sort(sorted_values.begin(), sorted_values.end());
  for (bool with_collections : {false, true}) {
    SCOPED_TRACE(with_collections);
    RootScope scope(a);
    ScopedIndex root = scoped_root_object(a, typed(Tag::Float64Array, kCount));
    std::memcpy(bytes(scoped_typed_array_get(a, root)), values.data(), 8 * kCount);
    RootWord comparator = scoped_root_value_word(a, native(ordering_comparator).value());
    compared.clear();
    collecting = with_collections;
    Completion<void> done = sort_typed_array_elements(a, scoped_typed_array_get(a, root), kCount, comparator);
    collecting = false;
    ASSERT_FALSE(done.is_throw());
    for (auto [x, y] : compared) {
      ASSERT_TRUE(std::binary_search(sorted_values.begin(), sorted_values.end(), x)) << x;
      ASSERT_TRUE(std::binary_search(sorted_values.begin(), sorted_values.end(), y)) << y;
    }
    std::vector<double> got(kCount);
    std::memcpy(got.data(), bytes(scoped_typed_array_get(a, root)), 8 * kCount);
    EXPECT_EQ(got, sorted_values);
  }
}

// The buffers pass the heap-limit test before the first call: a refusal is
// the sort's error, the array keeps its order and nothing is called.
TEST_F(SortingTest, ComparatorSortBuffersRespectTheHeapLimit) {
  Object t = typed(Tag::Int32Array, 4000);
  for (int i = 0; i < 4000; ++i) {
    std::int32_t v = 4000 - i;
    std::memcpy(bytes(t) + 4 * i, &v, 4);
  }
  RootScope scope(a);
  ScopedIndex root = scoped_root_object(a, t);
  Value comparator = native(subtracting_comparator).value();
  compared.clear();
  a.heap_limit = 1000;
  Value arguments[1] = {comparator};
  Completion<Value> sorted = behaviours::TypedArray_prototype_sort(a, scoped_typed_array_get(a, root).value(), arguments);
  a.heap_limit = 0;
  EXPECT_EQ(thrown(sorted), std::to_string(static_cast<int>(ErrorKind::RangeError)) +
                                ":Out of memory: allocation over the heap limit");
  EXPECT_TRUE(compared.empty());
  t = scoped_typed_array_get(a, root);
  std::int32_t first;
  std::memcpy(&first, bytes(t), 4);
  EXPECT_EQ(first, 4000);
}

// Every append of toLocaleString passes the string-length test: with the
// buffer's length counted near 2^30 the next separator is refused.
TEST_F(SortingTest, ToLocaleStringAppendsAreLengthChecked) {
  RootScope scope(a);
  ScopedIndex root = scoped_root_object(a, typed(Tag::Int8Array, 2));
  a.string_buffer_length_offset = (std::uint64_t{1} << 30) - 2;
  Completion<Value> refused = behaviours::TypedArray_prototype_toLocaleString(a, scoped_typed_array_get(a, root).value(), {});
  a.string_buffer_length_offset = 0;
  EXPECT_EQ(thrown(refused), std::to_string(static_cast<int>(ErrorKind::RangeError)) + ":Invalid string length");
  Completion<Value> plain = behaviours::TypedArray_prototype_toLocaleString(a, scoped_typed_array_get(a, root).value(), {});
  ASSERT_FALSE(plain.is_throw());
  EXPECT_EQ(text(plain.value()), "0, 0");
}

}  // namespace
}  // namespace kelvo::testing_support
