#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/sorting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/run_merge_sort.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// A default-order key: the string's bytes and, when its first (up to)
// seven bytes all lie below 0xED, those bytes as one big-endian word with
// zeros after the end. Below 0xED byte order is UTF-16 order, so two such
// words that differ order their strings; equal ones leave the decision to
// the lengths (both strings within the word) or to the full comparison.
struct SortKey {
  std::string_view bytes;
  std::uint64_t prefix = 0;
  bool simple = true;
};

SortKey sort_key(std::string_view bytes) {
  SortKey key{bytes};
  for (std::size_t i = 0; i < bytes.size() && i < 7; ++i) {
    auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte >= 0xED) key.simple = false;
    key.prefix |= std::uint64_t{byte} << (56 - 8 * i);
  }
  return key;
}

bool key_less(const SortKey& x, const SortKey& y) {
  if (x.simple && y.simple) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    std::size_t common = std::min(x.bytes.size(), y.bytes.size());
    if (common <= 7) return x.bytes.size() < y.bytes.size();
    // The first seven bytes agree, so the first byte that differs lies at
    // the same place in both characters: when both bytes lie below 0xED
    // (two code points below U+D000, or the same lead byte) byte order is
    // UTF-16 order.
    std::size_t i = 7;
    while (i < common && x.bytes[i] == y.bytes[i]) ++i;
    if (i == common) return x.bytes.size() < y.bytes.size();
    auto a = static_cast<std::uint8_t>(x.bytes[i]), b = static_cast<std::uint8_t>(y.bytes[i]);
    if (a < 0xED && b < 0xED) return a < b;
  }
  return wtf8_compare_utf16(x.bytes, y.bytes) < 0;
}

Value list_at(Agent& agent, std::uint32_t list, std::uint32_t i) {
  return agent.scoped_collections.value_vector_at(list)[i];
}

}  // namespace

Completion<double> sort_compare(Agent& agent, PreparedCall& comparator, Value x, Value y) {
  if (x.is_undefined()) return y.is_undefined() ? 0.0 : 1.0;
  if (y.is_undefined()) return -1.0;
  Value arguments[2] = {x, y};
  QW_TRY(result, call_prepared_callback(agent, comparator, Value::undefined(), arguments));
  Value number = result;
  if (!result.is_number()) {
    QW_TRY(converted, to_number(agent, result));
    number = converted;
  }
  double v = number_to_f64(agent.heap, number);
  return std::isnan(v) ? 0.0 : v;
}

Completion<std::uint32_t> sort_indexed_properties(Agent& agent, ScopedIndex object, std::uint64_t length,
                                                  SortHoles holes, RootWord comparefn) {
  std::uint32_t items = scoped_collection_push(agent, MeterVec<Value>());
  MeterVec<std::uint32_t> order;
  std::uint32_t undefined_count = 0;
  std::uint64_t k = 0;
  // A dense Array without element descriptors gives its values without any
  // property access (so without user code), for the same ticks.
  Object source = scoped_object_get(agent, object);
  std::optional<Object> array = direct_path_array(agent, source.value());
  if (array && array_length(agent, *array) == length && array_has_no_element_descriptors(agent, *array) &&
      array_is_dense(agent, *array)) {
    if (auto e = agent_charge(agent, length)) return Thrown{*e};
    ArrayElements e = array_elements(agent.heap, *array);
    ExclusiveBorrow borrow(agent.scoped_collections.flag);
    MeterVec<Value>& values = agent.scoped_collections.value_vector_at(items);
    values.reserve_exact(length);
    order.reserve_exact(length);
    for (Value v : e.slots) {
      if (v.is_undefined()) {
        ++undefined_count;
        continue;
      }
      order.push_back_reserved(static_cast<std::uint32_t>(values.size()));
      values.push_back_reserved(v);
    }
    k = length;
  }
  for (; k < length; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    Value v;
    if (holes == SortHoles::Skip) {
      k = array_next_maybe_present(agent, scoped_object_get(agent, object), k, length);
      if (k >= length) break;
      QW_TRY(present, object_get_if_present(agent, scoped_object_get(agent, object), k));
      if (!present) continue;
      v = *present;
    } else {
      QW_TRY(element, rooted_get_index(agent, object, k));
      v = element;
    }
    if (v.is_undefined()) {
      ++undefined_count;
      continue;
    }
    order.push_back(value_vec_len(agent, items));
    value_vec_push(agent, items, v);
  }
  MeterVec<std::uint32_t> scratch;
  scratch.resize(order.size() / 2 + 1, 0);
  Value function = scoped_value_get(agent, comparefn);
  if (order.size() < 2) {
    // Nothing is compared, so nothing is converted or called.
  } else if (function.is_undefined()) {
    // The default order: every value's string first (user code may run),
    // then a sort that runs none, so the strings stay where they are.
    std::uint32_t keys = scoped_collection_push(agent, MeterVec<Value>());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      QW_TRY(key, to_string(agent, list_at(agent, items, i)));
      value_vec_push(agent, keys, key);
    }
    // The sort runs no user code and allocates nothing on the heap, so the
    // keys' bytes (inline ones inside the rooted list) stay in place.
    MeterVec<Value>& key_list = agent.scoped_collections.value_vector_at(keys);
    Heap& heap = agent.heap;
    MeterVec<SortKey> sort_keys;
    sort_keys.reserve_exact(key_list.size());
    for (const Value& key : key_list) sort_keys.push_back_reserved(sort_key(string_bytes(heap, key)));
    const SortKey* key_of = sort_keys.data();
    QW_TRY_VOID(run_merge_sort(order.data(), order.size(), scratch.data(),
                               [key_of](std::uint32_t x, std::uint32_t y) -> Completion<bool> {
                                 return key_less(key_of[x], key_of[y]);
                               }));
  } else {
    std::optional<CallableValue> f = value_to_callable(agent, function);
    if (!f) fatal_unreachable("sort without a callable comparator");
    ScopedIndex callee = scoped_value_set_object(agent, comparefn, Object::make(f->tag(), f->handle()));
    PreparedCall call = prepare_callback_call(agent, callee);
    QW_TRY_VOID(run_merge_sort(order.data(), order.size(), scratch.data(),
                               [&](std::uint32_t x, std::uint32_t y) -> Completion<bool> {
                                 const MeterVec<Value>& values = agent.scoped_collections.value_vector_at(items);
                                 QW_TRY(v, sort_compare(agent, call, values[x], values[y]));
                                 return v < 0;
                               }));
  }
  MeterVec<Value> sorted;
  sorted.reserve_exact(order.size() + undefined_count);
  MeterVec<Value>& values = agent.scoped_collections.value_vector_at(items);
  for (std::uint32_t p : order) sorted.push_back_reserved(values[p]);
  for (std::uint32_t i = 0; i < undefined_count; ++i) sorted.push_back_reserved(Value::undefined());
  values = std::move(sorted);
  return items;
}

namespace {

// The raw elements of a typed array, one representation per width and
// signedness: Uint8Array and Uint8ClampedArray share theirs.
template <class T>
constexpr Tag representation_kind() {
  if constexpr (std::is_same_v<T, std::int8_t>) {
    return Tag::Int8Array;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return Tag::Uint8Array;
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return Tag::Int16Array;
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return Tag::Uint16Array;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return Tag::Int32Array;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return Tag::Uint32Array;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return Tag::BigInt64Array;
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return Tag::BigUint64Array;
  } else if constexpr (std::is_same_v<T, float>) {
    return Tag::Float32Array;
  } else {
    static_assert(std::is_same_v<T, double>);
    return Tag::Float64Array;
  }
}

// The view of a typed array that validation accepted, holding at least n
// elements; anything else is a broken invariant.
TypedArrayBytes validated_view(Heap& heap, Object typed_array, std::uint64_t n) {
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(heap, typed_array);
  if (!view || n > view->length) [[unlikely]] engine_fatal("typed-array sort beyond the view");
  return *view;
}

// Counting sort of the 1-byte kinds: the counts, then each value as often.
template <class T>
void counting_sort(T* data, std::uint64_t n) {
  std::uint64_t counts[256] = {};
  for (std::uint64_t i = 0; i < n; ++i) ++counts[static_cast<std::uint8_t>(data[i] - std::numeric_limits<T>::min())];
  T* out = data;
  for (int v = 0; v < 256; ++v) {
    std::fill_n(out, counts[v], static_cast<T>(v + std::numeric_limits<T>::min()));
    out += counts[v];
  }
}

// Floats, as their bits: the NaNs move to the end in their order; the rest
// become unsigned keys in the same order (-0 before +0) and back. Equal
// keys are equal bits, so the unstable sort of the keys is stable in effect.
template <class U>
void float_sort(U* data, std::uint64_t n) {
  static constexpr U sign = U{1} << (8 * sizeof(U) - 1);
  static constexpr U infinity = static_cast<U>(sizeof(U) == 4 ? 0x7F800000ull : 0x7FF0000000000000ull);
  auto not_nan = [](U bits) { return (bits & ~sign) <= infinity; };
  U* end = data + n;
  if (!std::all_of(data, end, not_nan)) end = std::stable_partition(data, end, not_nan);
  for (U* p = data; p != end; ++p) *p = (*p & sign) ? ~*p : *p | sign;
  std::sort(data, end);
  for (U* p = data; p != end; ++p) *p = (*p & sign) ? *p & ~sign : ~*p;
}

template <class T>
void numeric_sort(std::uint8_t* bytes, std::uint64_t n) {
  if constexpr (sizeof(T) == 1) {
    counting_sort(reinterpret_cast<T*>(bytes), n);
  } else if constexpr (std::is_same_v<T, float>) {
    float_sort(reinterpret_cast<std::uint32_t*>(bytes), n);
  } else if constexpr (std::is_same_v<T, double>) {
    float_sort(reinterpret_cast<std::uint64_t*>(bytes), n);
  } else {
    T* data = reinterpret_cast<T*>(bytes);
    std::sort(data, data + n);
  }
}

enum class Ordering : std::uint8_t { Less, Equal, Greater };

// The comparator of a typed-array sort, prepared once for the whole sort.
// Every comparison makes its arguments afresh (a heap Number or BigInt
// where the element needs one), as the element readers give them.
template <class T>
class SortComparator {
 public:
  // `callee` is the rooted comparator; the caller's root scope outlives
  // this record.
  SortComparator(Agent& agent, ScopedIndex callee) : call_(prepare_callback_call(agent, callee)) {}

  PreparedCall& call() { return call_; }

  Value argument(Heap& heap, T raw) {
    // The element readers' conversion, the kinds without an allocation or
    // with a Number made without a kind dispatch.
    if constexpr (std::is_floating_point_v<T>) {
      return number_from_f64(heap, static_cast<double>(raw));
    } else if constexpr (sizeof(T) <= 4) {
      return Value::integer(raw);
    } else {
      std::uint8_t bytes[sizeof(T)];
      std::memcpy(bytes, &raw, sizeof(T));
      return typed_array_element_from_bytes(heap, representation_kind<T>(), bytes);
    }
  }

 private:
  PreparedCall call_;
};

// The comparator's ordering of x (the earlier element) and y: both as the
// element readers give them (a fresh heap BigInt or Number when needed), a call
// with undefined as this that charges its step as every checked call does,
// the result through ToNumber.
template <class T>
Completion<Ordering> typed_array_sort_compare(Agent& agent, SortComparator<T>& comparator, T x, T y) {
  Value arguments[2] = {comparator.argument(agent.heap, x), comparator.argument(agent.heap, y)};
  PreparedCall& call = comparator.call();
  // The general call charges inside call_function_checked.
  if (call.prepared()) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
  }
  QW_TRY(result, call_prepared_callback(agent, call, Value::undefined(), arguments));
  Value number = result;
  if (!result.is_number()) {
    QW_TRY(converted, to_number(agent, result));
    number = converted;
  }
  double v = number_to_f64(agent.heap, number);
  return v > 0 ? Ordering::Greater : v < 0 ? Ordering::Less : Ordering::Equal;
}

// A metered buffer of n elements, after the heap-limit test for its bytes.
template <class T>
Completion<void> sort_buffer_alloc(Agent& agent, MeterVec<T>& buffer, std::uint64_t n) {
  if (auto e = agent_check_allocation(agent, n * sizeof(T))) return Thrown{*e};
  if (AllocStatus failed = buffer.try_reserve_exact(n)) return Thrown{storage_failure_error(agent, *failed)};
  buffer.resize(n, T{});
  return {};
}

template <class T>
Completion<void> comparator_sort(Agent& agent, Object typed_array, std::uint64_t n, RootWord comparefn) {
  MeterVec<T> elements, merge;
  // Both buffers are allocated before the first call, so that their
  // refusal leaves the array as it was and calls no script.
  QW_TRY_VOID(sort_buffer_alloc(agent, elements, n));
  if (n > 1) QW_TRY_VOID(sort_buffer_alloc(agent, merge, n / 2 + 1));
  if (n != 0) std::memcpy(elements.data(), validated_view(agent.heap, typed_array, n).data, n * sizeof(T));
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, typed_array);
  std::optional<CallableValue> f = value_to_callable(agent, scoped_value_get(agent, comparefn));
  if (!f) [[unlikely]] fatal_unreachable("typed-array sort without a callable comparator");
  SortComparator<T> comparator(agent, scoped_value_set_object(agent, comparefn, Object::make(f->tag(), f->handle())));
  QW_TRY_VOID(run_merge_sort(elements.data(), static_cast<std::size_t>(n), merge.data(),
                             [&](T x, T y) -> Completion<bool> {
                               // x before y as the call (y, x) answering
                               // positive: the run scans and insertions,
                               // which ask about a later x and an earlier y,
                               // pass the earlier element first.
                               QW_TRY(order, typed_array_sort_compare<T>(agent, comparator, y, x));
                               return order == Ordering::Greater;
                             }));
  // The comparator may have detached, shrunk or grown the buffer: the view
  // is read afresh and receives what it still holds.
  Object current = scoped_typed_array_get(agent, root);
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(agent.heap, current);
  if (view) {
    std::uint64_t count = std::min(view->length, n);
    if (count != 0) std::memcpy(view->data, elements.data(), count * sizeof(T));
  }
  return {};
}

}  // namespace

void sort_typed_array_elements_numeric(Agent& agent, Object typed_array, std::uint64_t n) {
  TypedArrayBytes view = validated_view(agent.heap, typed_array, n);
  if (n < 2) return;
  typed_array_kind_switch(typed_array.tag(), [&](auto kind) {
    numeric_sort<typename ElementTraits<decltype(kind)::value>::Raw>(view.data, n);
  });
}

Completion<void> sort_typed_array_elements(Agent& agent, Object typed_array, std::uint64_t n, RootWord comparefn) {
  (void)validated_view(agent.heap, typed_array, n);
  return typed_array_kind_switch(typed_array.tag(), [&](auto kind) {
    return comparator_sort<typename ElementTraits<decltype(kind)::value>::Raw>(agent, typed_array, n, comparefn);
  });
}

}  // namespace kelvo
