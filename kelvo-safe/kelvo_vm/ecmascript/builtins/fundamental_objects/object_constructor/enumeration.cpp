// Object.keys, Object.values, Object.entries and Object.fromEntries.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_constructor/object_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/spread.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/intrinsic_guards.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

bool is_symbol_key(PropertyKey k) { return k.tag_byte() == static_cast<std::uint8_t>(Tag::Symbol); }

Object running_object_prototype(Agent& agent) {
  return realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                           PrototypeIntrinsicId::ObjectPrototype);
}

// The value of an own enumerable property without user code: none when the
// key must be handled by the full forms.
enum class FirstPass : std::uint8_t { Skip, Take, Stop };
FirstPass try_enumerable_value(Agent& agent, Object o, PropertyKey key, Value& out) {
  auto d = object_try_get_own_property(agent, o, key);
  using K = TryResult<std::optional<PropertyDescriptor>>::Kind;
  if (d.kind() != K::Answer) return FirstPass::Stop;
  if (!d.value() || !d.value()->is_enumerable()) return FirstPass::Skip;
  if (d.value()->has_value() && o.tag() != Tag::Proxy) {
    out = d.value()->value;
    return FirstPass::Take;
  }
  TryResult<TryGetResult> got = object_try_get(agent, o, key);
  if (got.kind() != TryResult<TryGetResult>::Kind::Answer) return FirstPass::Stop;
  if (got.value().kind == TryGetResult::Kind::Value) {
    out = got.value().value;
  } else if (got.value().kind == TryGetResult::Kind::Unset) {
    out = Value::undefined();
  } else {
    return FirstPass::Stop;
  }
  return FirstPass::Take;
}

// An Array whose elements are read straight from its slots: iterating it
// with the intrinsic iterator would run no user code.
bool array_reads_plainly(Agent& agent, Value v) {
  if (v.tag() != Tag::Array) return false;
  Object array = Object::make(Tag::Array, v.handle());
  return array_is_dense(agent, array) && array_has_no_accessor_elements(agent, array);
}

// A word that two keys share exactly when they are equal: the tag with the
// handle (heap kinds) or with the payload (inline kinds).
std::uint64_t key_identity(PropertyKey k) {
  const std::uint8_t t = k.tag_byte();
  if (t == 4 || t == 6 || t == PropertyKey::kPrivateNameTag) return (std::uint64_t{k.handle()} << 8) | t;
  return ((k.bits() >> 8) << 8) | t;
}

// Object.fromEntries of an Array of two-element Arrays with primitive keys:
// the entries merged by key (first position, last value) and the object
// made in one step. None when any element needs the iterator path; nothing
// observable has happened then.
std::optional<Completion<Value>> from_entries_of_pairs(Agent& agent, Value iterable) {
  if (!array_reads_plainly(agent, iterable)) return std::nullopt;
  if (!array_property_is_intrinsic(agent, BaseIndex<ArrayRecord>::from_raw(iterable.handle()))) return std::nullopt;
  std::vector<PropertyEntry> entries;
  // Each key's position among the entries, so that merging stays linear.
  std::unordered_map<std::uint64_t, std::size_t> positions;
  std::uint32_t length = array_elements(agent.heap, Object::make(Tag::Array, iterable.handle())).vector.length;
  for (std::uint32_t i = 0; i < length; ++i) {
    Value pair = array_elements(agent.heap, Object::make(Tag::Array, iterable.handle())).slots[i];
    if (!array_reads_plainly(agent, pair)) return std::nullopt;
    ArrayElements p = array_elements(agent.heap, Object::make(Tag::Array, pair.handle()));
    if (p.vector.length != 2) return std::nullopt;
    Value value = p.slots[1];
    std::optional<PropertyKey> key = primitive_try_to_property_key(agent, p.slots[0]);
    if (!key) return std::nullopt;
    if (auto e = agent_charge(agent, 1)) return Completion<Value>(Thrown{*e});
    const auto [same, fresh] = positions.try_emplace(key_identity(*key), entries.size());
    if (!fresh) {
      entries[same->second].value = value;
      continue;
    }
    PropertyEntry e;
    e.key = *key;
    e.value = value;
    entries.push_back(e);
  }
  AllocResult<BaseIndex<ObjectRecord>> made =
      object_create_with_property_list(agent, running_object_prototype(agent), entries);
  if (!made.ok()) return Completion<Value>(Thrown{storage_failure_error(agent, made.error())});
  return Completion<Value>(Value::heap(Tag::Object, made.value().raw()));
}

// What Object.keys, Object.values and Object.entries list.
enum class Listing : std::uint8_t { Keys, Values, Entries };

// The listing of a small plain object whose every key is a name and every
// property an enumerable data property (no descriptor set): its keys in
// storage order, which is their creation order, and their values. None for
// anything else. The keys and values are copied out first, since making
// the arrays may move the storage they are read from.
std::optional<Value> plain_object_listing(Agent& agent, Value v, Listing listing) {
  if (v.tag() != Tag::Object) return std::nullopt;
  Heap& heap = agent.heap;
  PropertyStorageRef ref = shape_keys(heap, BaseIndex<ObjectRecord>::from_raw(v.handle()));
  constexpr std::size_t kMost = 16;
  const std::size_t n = ref.keys.size();
  if (ref.descriptors != nullptr || n > kMost || ref.values.size() != n) return std::nullopt;
  Value names[kMost];
  Value values[kMost];
  for (std::size_t i = 0; i < n; ++i) {
    PropertyKey k = ref.keys[i];
    if (k.is_private_name() || (k.tag_byte() != static_cast<std::uint8_t>(Tag::String) &&
                                k.tag_byte() != static_cast<std::uint8_t>(Tag::SmallString))) {
      return std::nullopt;
    }
    if (ref.values[i].is_empty()) return std::nullopt;
    names[i] = k.as_value();
    values[i] = ref.values[i];
  }
  switch (listing) {
    case Listing::Keys:
      return create_array_from_list(agent, std::span<const Value>(names, n));
    case Listing::Values:
      return create_array_from_list(agent, std::span<const Value>(values, n));
    case Listing::Entries:
      break;
  }
  Value pairs[kMost];
  for (std::size_t i = 0; i < n; ++i) {
    const Value pair[2] = {names[i], values[i]};
    pairs[i] = create_array_from_list(agent, std::span<const Value>(pair, 2));
  }
  return create_array_from_list(agent, std::span<const Value>(pairs, n));
}

// The key list `shape_plain_name_keys` gives, with a flat key array found in
// line by its class's stride (a shape's key array is never separate in
// practice; a separate one, or a list its block cannot hold, takes the
// out-of-line read, which stops on a broken list as before).
std::optional<std::span<const PropertyKey>> plain_name_keys(Heap& heap, const ObjectRecord& r) {
  if (!shape_is_named_tree(heap, r.shape)) return std::nullopt;
  const ObjectShape& s = heap_shape(heap, r.shape);
  if (static_cast<std::uint8_t>(s.values_class) >= 2 &&
      descriptor_has_bit(heap.elements.values(s.values_class), r.values)) {
    return std::nullopt;
  }
  const auto c = static_cast<std::uint8_t>(s.keys.cls);
  if (static_cast<std::uint8_t>(c - 2u) <= 9u) {
    const KeyClassStorage& ks = heap.elements.keys(s.keys.cls);
    const unsigned stride_log2 = kElementArrayStrideLog2[c];
    const std::uint64_t end = std::uint64_t{s.keys.index} << stride_log2;
    if (!ks.separate_mode && s.keys.index != 0 && end <= ks.flat.size() && s.key_count <= (std::uint64_t{1} << stride_log2)) {
      return std::span<const PropertyKey>(ks.flat.data() + (end - (std::uint64_t{1} << stride_log2)), s.key_count);
    }
  }
  return property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count);
}

// Object.keys of a plain object whose keys are a named tree shape's list as
// it stands: the list copied into the array as it is made. None for anything
// else. With the fast paths off, the list is read out of line.
std::optional<Value> named_tree_keys(Agent& agent, Value v) {
  if (v.tag() != Tag::Object) return std::nullopt;
  Heap& heap = agent.heap;
  const ObjectRecord& r = heap.get(BaseIndex<ObjectRecord>::from_raw(v.handle()));
  const std::optional<std::span<const PropertyKey>> keys =
      agent.fast_paths_disabled ? shape_plain_name_keys(heap, r) : plain_name_keys(heap, r);
  if (!keys) return std::nullopt;
  return create_array_from_names(agent, *keys);
}

}  // namespace

namespace behaviours {

Completion<Value> Object_keys(Agent& agent, Value, ArgumentsList arguments) {
  const Value target = argument(arguments, 0);
  if (std::optional<Value> named = named_tree_keys(agent, target)) {
    // The key list copied in one stretch: a step per four keys.
    const std::uint64_t length = array_elements(agent.heap, Object::make(Tag::Array, named->handle())).vector.length;
    if (auto e = agent_charge_bulk(agent, length / 4)) return Thrown{*e};
    return *named;
  }
  if (std::optional<Value> plain = plain_object_listing(agent, target, Listing::Keys)) return *plain;
  QW_TRY(obj, to_object(agent, target));
  QW_TRY(keys, enumerable_own_properties(agent, obj));
  if (auto e = agent_charge_bulk(agent, keys.size() / 4)) return Thrown{*e};
  MeterVec<Value> values;
  values.reserve_exact(keys.size());
  for (PropertyKey k : keys) values.push_back(k.as_value());
  return key_values_to_array(agent, std::move(values));
}

Completion<Value> Object_entries(Agent& agent, Value, ArgumentsList arguments) {
  if (std::optional<Value> plain = plain_object_listing(agent, argument(arguments, 0), Listing::Entries)) return *plain;
  QW_TRY(obj, to_object(agent, argument(arguments, 0)));
  QW_TRY(entries, enumerable_own_entries(agent, obj));
  return create_array_from_list(agent, entries);
}

Completion<Value> Object_values(Agent& agent, Value, ArgumentsList arguments) {
  if (std::optional<Value> plain = plain_object_listing(agent, argument(arguments, 0), Listing::Values)) return *plain;
  QW_TRY(obj, to_object(agent, argument(arguments, 0)));
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, obj);
  KeyVector keys;
  TryResult<KeyVector> fast = object_try_own_property_keys(agent, obj);
  if (fast.kind() == TryResult<KeyVector>::Kind::Thrown) return Thrown{fast.error()};
  if (fast.kind() == TryResult<KeyVector>::Kind::Answer) {
    keys = fast.take_value();
  } else {
    QW_TRY(full, object_internal_own_property_keys(agent, obj));
    keys = std::move(full);
  }
  obj = scoped_object_get(agent, root);
  MeterVec<Value> values;
  std::size_t i = 0;
  for (; i < keys.size(); ++i) {
    if (is_symbol_key(keys[i])) continue;
    Value v;
    FirstPass step = try_enumerable_value(agent, obj, keys[i], v);
    if (step == FirstPass::Stop) break;
    if (step == FirstPass::Take) values.push_back(v);
  }
  if (i == keys.size()) return create_array_from_list(agent, values);
  std::uint32_t list = root_remaining_keys(agent, keys, i);
  std::uint32_t collected = scoped_collection_push(agent, std::move(values));
  std::uint32_t count = scoped_key_vec_len(agent, list);
  for (std::uint32_t j = 0; j < count; ++j) {
    if (is_symbol_key(scoped_key_vec_get(agent, list, j))) continue;
    QW_TRY(d, object_internal_get_own_property(agent, scoped_object_get(agent, root), scoped_key_vec_get(agent, list, j)));
    if (!d || !d->is_enumerable()) continue;
    QW_TRY(v, get_try_first(agent, scoped_object_get(agent, root), scoped_key_vec_get(agent, list, j)));
    value_vec_push(agent, collected, v);
  }
  MeterVec<Value> out = scoped_collection_take(agent, collected);
  return create_array_from_list(agent, out);
}

Completion<Value> Object_fromEntries(Agent& agent, Value, ArgumentsList arguments) {
  Value iterable = argument(arguments, 0);
  if (iterable.is_undefined() || iterable.is_null()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Argument cannot be converted into an object")};
  }
  if (auto made = from_entries_of_pairs(agent, iterable)) return *made;
  RootScope scope(agent);
  RootWord iterable_root = scoped_root_value_word(agent, iterable);
  ScopedIndex obj = scoped_root_object(
      agent, Object::make(Tag::Object, ordinary_object_create_empty(agent, running_object_prototype(agent)).raw()));
  QW_TRY(record, get_rooted_iterator(agent, scoped_value_get(agent, iterable_root)));
  for (;;) {
    RootScope step(agent);
    QW_TRY(entry, rooted_iterator_step_value(agent, record));
    if (!entry) return scoped_object_get(agent, obj).value();
    auto close = [&](Value error) {
      return Thrown{iterator_close_with_error_scoped(agent, scoped_object_get(agent, record.iterator), error)};
    };
    if (!entry->is_object()) {
      std::string text = "Invalid iterator next return value: " + value_message_text(agent, *entry) + " is not an object";
      return close(error_from_owned_message(agent, ErrorKind::TypeError, std::move(text)));
    }
    ScopedIndex entry_root = scoped_root_object(agent, Object::make(entry->tag(), entry->handle()));
    Completion<Value> k = get_try_first(agent, scoped_object_get(agent, entry_root), PropertyKey::integer(0));
    if (k.is_throw()) return close(k.error().value);
    RootWord k_root = scoped_root_value_word(agent, k.value());
    Completion<Value> v = get_try_first(agent, scoped_object_get(agent, entry_root), PropertyKey::integer(1));
    if (v.is_throw()) return close(v.error().value);
    RootWord v_root = scoped_root_value_word(agent, v.value());
    Completion<PropertyKey> key = to_property_key(agent, scoped_value_get(agent, k_root));
    if (key.is_throw()) return close(key.error().value);
    QW_TRY_VOID(define_property_or_throw(agent, scoped_object_get(agent, obj), key.value(), scoped_value_get(agent, v_root)));
  }
}

}  // namespace behaviours

}  // namespace kelvo
