// Object.assign: per source, a whole-storage copy into an empty target (path
// A), then pair writes through the no-user-code [[Set]] (path B), and the
// standard per-key algorithm whenever either path declines.
#include <algorithm>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

BaseIndex<ObjectRecord> record_of(Object o) { return BaseIndex<ObjectRecord>::from_raw(o.handle()); }

bool is_string_like(PropertyKey k) {
  std::uint8_t t = k.tag_byte();
  return t == 4 || t == 5 || t == 8;
}

// An ordinary object without a descriptor side table whose keys are all
// string-like.
bool is_plain_string_keyed(Heap& heap, Object o) {
  if (o.tag() != Tag::Object) return false;
  PropertyStorageRef ref = shape_keys(heap, record_of(o));
  if (ref.descriptors) return false;
  return std::all_of(ref.keys.begin(), ref.keys.end(), is_string_like);
}

bool has_no_keys(Heap& heap, Object o) {
  ShapeWord w = heap.get(record_of(o)).shape;
  return w.bits() == 1 || heap_shape(heap, w).key_count == 0;
}

// Path A: from has keys, to has none, and no prototype of to (all of them
// ordinary) owns one of from's keys, so no setter or read-only property can
// be in the way.
bool try_copy_into_empty(Heap& heap, Object from, Object to) {
  if (from.tag() != Tag::Object || has_no_keys(heap, from)) return false;
  if (to.tag() != Tag::Object || !has_no_keys(heap, to)) return false;
  if (!is_plain_string_keyed(heap, from)) return false;
  std::span<const PropertyKey> keys = shape_keys(heap, record_of(from)).keys;
  // The search is keys x prototype keys: past a few thousand comparisons the
  // charged generic path copies instead.
  constexpr std::uint64_t kMostComparisons = 4096;
  std::uint64_t comparisons = 0;
  for (Object p = heap_shape(heap, heap.get(record_of(to)).shape).prototype; !p.is_none();) {
    if (p.tag() != Tag::Object) return false;
    comparisons += std::uint64_t{keys.size()} * shape_keys(heap, record_of(p)).keys.size();
    if (comparisons > kMostComparisons) return false;
    for (PropertyKey k : shape_keys(heap, record_of(p)).keys) {
      if (std::find(keys.begin(), keys.end(), k) != keys.end()) return false;
    }
    p = heap_shape(heap, heap.get(record_of(p)).shape).prototype;
  }
  return object_assign_fast_copy(heap, record_of(from), record_of(to));
}

// Path B: every pair written by the no-user-code [[Set]] in the order of
// [[OwnPropertyKeys]] (array indices ascending first). False hands the
// source to the generic path, which writes the same values again.
bool try_set_pairs(Agent& agent, Object from, Object to) {
  Heap& heap = agent.heap;
  if (!is_plain_string_keyed(heap, from)) return false;
  PropertyStorageRef ref = shape_keys(heap, record_of(from));
  std::vector<std::pair<PropertyKey, Value>> pairs;
  pairs.reserve(ref.keys.size());
  bool any_index = false;
  for (std::size_t i = 0; i < ref.keys.size(); ++i) {
    if (ref.values[i].is_empty()) return false;
    any_index = any_index || array_index_of(ref.keys[i]).has_value();
    pairs.emplace_back(ref.keys[i], ref.values[i]);
  }
  if (any_index && pairs.size() > 1) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
      auto ia = array_index_of(a.first);
      auto ib = array_index_of(b.first);
      if (ia && ib) return *ia < *ib;
      return ia.has_value() && !ib.has_value();
    });
  }
  for (const auto& [key, value] : pairs) {
    TryResult<SetOutcome> r = object_try_set(agent, to, key, value, to.value());
    if (r.kind() != TryResult<SetOutcome>::Kind::Answer || r.value().kind != SetOutcome::Kind::Done) return false;
  }
  return true;
}

// The standard per-key copy of one source, with to and from rooted.
Completion<void> assign_generic(Agent& agent, ScopedIndex to, ScopedIndex from) {
  QW_TRY(keys, object_internal_own_property_keys(agent, scoped_object_get(agent, from)));
  RootScope scope(agent);
  std::uint32_t list = scoped_root_property_key(agent, std::move(keys));
  std::uint32_t count = scoped_key_vec_len(agent, list);
  for (std::uint32_t i = 0; i < count; ++i) {
    Object source = scoped_object_get(agent, from);
    PropertyKey key = scoped_key_vec_get(agent, list, i);
    std::optional<PropertyDescriptor> d;
    auto fast = object_try_get_own_property(agent, source, key);
    using K = TryResult<std::optional<PropertyDescriptor>>::Kind;
    if (fast.kind() == K::Thrown) return Thrown{fast.error()};
    if (fast.kind() == K::Answer) {
      d = fast.value();
    } else {
      QW_TRY(full, object_internal_get_own_property(agent, source, key));
      d = full;
    }
    if (!d || !d->is_enumerable()) continue;
    QW_TRY(value, get_try_first(agent, scoped_object_get(agent, from), scoped_key_vec_get(agent, list, i)));
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, to), scoped_key_vec_get(agent, list, i), value));
  }
  return {};
}

}  // namespace

namespace behaviours {

Completion<Value> Object_assign(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(target, to_object(agent, arguments.empty() ? Value::undefined() : arguments[0]));
  if (arguments.size() < 2) return target.value();
  RootScope scope(agent);
  MeterVec<Value> sources;
  sources.reserve_exact(arguments.size() - 1);
  for (std::size_t i = 1; i < arguments.size(); ++i) sources.push_back(arguments[i]);
  std::uint32_t list = scoped_collection_push(agent, std::move(sources));
  ScopedIndex to = scoped_root_object(agent, target);
  std::uint32_t count = value_vec_len(agent, list);
  for (std::uint32_t i = 0; i < count; ++i) {
    Value source = *value_vec_get(agent, list, i);
    if (source.is_undefined() || source.is_null()) continue;
    QW_TRY(from_object, to_object(agent, source));
    Object to_object_now = scoped_object_get(agent, to);
    if (from_object.tag() == Tag::Object) {
      // The shortcuts copy every key without a step: a step per key,
      // charged before (the check does not collect).
      if (auto e = agent_charge_bulk(agent, shape_keys(agent.heap, record_of(from_object)).keys.size())) return Thrown{*e};
      if (try_copy_into_empty(agent.heap, from_object, to_object_now)) continue;
      if (try_set_pairs(agent, from_object, to_object_now)) continue;
    }
    RootScope per_source(agent);
    ScopedIndex from = scoped_root_object(agent, from_object);
    QW_TRY_VOID(assign_generic(agent, to, from));
  }
  return scoped_object_get(agent, to).value();
}

}  // namespace behaviours

}  // namespace kelvo
