// %TypedArray%.prototype.includes and indexOf.
#include <cstring>
#include <type_traits>
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/find_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// The first index a search looks at, from fromIndex; none when nothing can
// be found (+Infinity). An object fromIndex runs user code: the typed array
// and the search value are rooted across it and read back.
Completion<std::optional<std::uint64_t>> search_start(Agent& agent, Object& o, Value& search, Value from_index,
                                                      std::uint64_t len) {
  QW_TRY(n, typed_array_integer_argument(agent, o, from_index, &search));
  if (n == std::numeric_limits<std::int64_t>::max()) return std::optional<std::uint64_t>{};
  if (n >= 0) return std::optional<std::uint64_t>{static_cast<std::uint64_t>(n)};
  auto back = static_cast<std::uint64_t>(-(n + 1)) + 1;  // |n| without overflow at the 64-bit minimum
  return std::optional<std::uint64_t>{back >= len ? 0 : len - back};
}

template <class T>
struct SearchLane {
  typedef T type __attribute__((vector_size(16)));
};

// Whether one 64-byte block holds `needle`. 64-bit integers are compared
// as 32-bit halves (the baseline instruction set has no 64-bit lane
// equality).
template <class T>
bool block_holds(const std::uint8_t* p, T needle) {
  constexpr bool kHalves = std::is_integral_v<T> && sizeof(T) == 8;
  using E = std::conditional_t<kHalves, std::uint32_t, T>;
  using Lane = typename SearchLane<E>::type;
  constexpr std::size_t kPerLane = 16 / sizeof(E);
  E pattern[kPerLane];
  for (std::size_t j = 0; j < kPerLane; j += sizeof(T) / sizeof(E)) std::memcpy(&pattern[j], &needle, sizeof(T));
  Lane splat;
  std::memcpy(&splat, pattern, 16);
  // Each lane is loaded on its own, straight into a vector register (an
  // array of lanes would go through the stack).
  Lane l0, l1, l2, l3;
  std::memcpy(&l0, p, 16);
  std::memcpy(&l1, p + 16, 16);
  std::memcpy(&l2, p + 32, 16);
  std::memcpy(&l3, p + 48, 16);
  if constexpr (kHalves) {
    // A 64-bit element matched when both of its halves did: the low half of
    // each 64-bit lane of mask & (mask >> 32) is then set.
    using Wide = typename SearchLane<std::uint64_t>::type;
    auto both = [&splat](Lane lane) {
      Wide m;
      auto eq = lane == splat;
      std::memcpy(&m, &eq, 16);
      return m & (m >> 32);
    };
    Wide any = both(l0) | both(l1) | both(l2) | both(l3);
    std::uint64_t words[2];
    std::memcpy(words, &any, sizeof words);
    return ((words[0] | words[1]) & 0xFFFFFFFFull) != 0;
  } else {
    auto hits = (l0 == splat) | (l1 == splat) | (l2 == splat) | (l3 == splat);
    std::uint64_t words[2];
    std::memcpy(words, &hits, sizeof words);
    return (words[0] | words[1]) != 0;
  }
}

// The first index in k .. count - 1 whose element equals `needle`, -1 when
// none does. Blocks of four 16-byte lanes are compared whole (integers raw,
// floats by IEEE equality) and tested once; a block with a hit is then
// searched element by element.
template <class T>
std::int64_t scan_elements(const std::uint8_t* data, std::uint64_t k, std::uint64_t count, T needle) {
  constexpr std::uint64_t kBlock = 64 / sizeof(T);
  auto at = [data](std::uint64_t i) {
    T v;
    std::memcpy(&v, data + i * sizeof(T), sizeof(T));
    return v;
  };
  std::uint64_t i = k;
  for (; i < count && count - i >= kBlock; i += kBlock) {
    if (block_holds<T>(data + i * sizeof(T), needle)) break;
  }
  for (; i < count; ++i) {
    if (at(i) == needle) return static_cast<std::int64_t>(i);
  }
  return -1;
}

}  // namespace

// The value written as the kind's element and read back must be the same
// value, so that 1.5, 300 in an Int8Array, a fround-inexact Float32 value
// and NaN all find nothing.
bool search_raw_value(Heap& heap, Tag kind, Value search, std::uint8_t (&raw)[8]) {
  if (typed_array_holds_bigints(kind) ? !search.is_bigint() : !search.is_number()) return false;
  typed_array_element_to_bytes(heap, kind, raw, search);
  return is_strictly_equal(heap, typed_array_element_from_bytes(heap, kind, raw), search);
}

namespace behaviours {

Completion<Value> TypedArray_prototype_includes(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  if (len == 0) return Value::boolean(false);
  Object o = witness.typed_array;
  Value search = typed_array_argument(arguments, 0);
  QW_TRY(start, search_start(agent, o, search, typed_array_argument(arguments, 1), len));
  if (!start) return Value::boolean(false);
  for (std::uint64_t k = *start; k < len; ++k) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // Elements lost to a shrink or detach during the conversion read as
    // undefined.
    Value element = typed_array_element_or_undefined(agent, o, static_cast<std::int64_t>(k));
    if (same_value_zero_inline(agent, search, element)) return Value::boolean(true);
  }
  return Value::boolean(false);
}

Completion<Value> TypedArray_prototype_indexOf(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  if (len == 0) return Value::integer(-1);
  Object o = witness.typed_array;
  Value search = typed_array_argument(arguments, 0);
  QW_TRY(start, search_start(agent, o, search, typed_array_argument(arguments, 1), len));
  if (!start || *start >= len) return Value::integer(-1);
  std::uint8_t raw[8] = {};
  if (!search_raw_value(agent.heap, o.tag(), search, raw)) return Value::integer(-1);
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(agent.heap, o);
  if (!view) return Value::integer(-1);
  std::uint64_t count = std::min(view->length, len);
  if (count <= *start) return Value::integer(-1);
  return Value::integer(typed_array_kind_switch(o.tag(), [&](auto k) {
    using T = typename ElementTraits<decltype(k)::value>::Raw;
    T needle;
    std::memcpy(&needle, raw, sizeof(T));
    return scan_elements<T>(view->data, *start, count, needle);
  }));
}

}  // namespace behaviours

}  // namespace kelvo
