#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"

#include <algorithm>
#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/arguments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/weak_target.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/argument_count.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

// Both columns of the arrays vector share one slot, so one bounds test
// covers them.
[[noreturn, gnu::cold, gnu::noinline]] void fatal_invalid_array() { engine_fatal("Invalid Array reference"); }

// In line: every guard reads it, most more than once.
[[gnu::always_inline]] inline ArrayRecordRef array_record(Heap& heap, Object array) {
  if (array.tag() != Tag::Array || heap.slot_of(HeapKind::Arrays, array.handle()) >= heap.arrays.size()) [[unlikely]] {
    fatal_invalid_array();
  }
  return heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle()));
}

// The descriptor map's answer alone: the slots are not located.
bool has_descriptor_map(Heap& heap, const ElementsVector& v) {
  if (v.cls == ElementArrayClass::Empty || v.cls == ElementArrayClass::EmptyIntrinsic) return false;
  const ValueClassStorage& s = heap.elements.values(v.cls);
  // The bitmap's answer in line: without its bit an array has no set.
  return descriptor_has_bit(s, v.index) && elements_descriptor_set(s, v.index) != nullptr;
}

bool shape_has_parent(Heap& heap, ShapeWord shape) { return !shape_transitions_of(heap, shape).parent.is_none(); }

[[gnu::always_inline]] inline Object shape_prototype(Heap& heap, BaseIndex<ObjectRecord> object) {
  return heap_shape(heap, heap.get(object).shape).prototype;
}

bool prototypes_have_no_index_properties(Agent& agent, ArrayRecordRef r) {
  Heap& heap = agent.heap;
  // Without a backing object the array stands on the home realm's
  // %Array.prototype%; with one, only the running realm's is checked.
  const BaseIndex<RealmRecord> realm = r.backing.is_none() ? home_realm(heap) : agent_current_realm(agent);
  const Heap::ArrayPrototypesMemo& m = heap.array_prototypes_memo;
  if (m.filled && m.realm == realm.raw() && m.epoch == heap.collection_epoch &&
      m.integer_key_additions == heap.integer_key_additions &&
      m.prototype_change_counter == heap.prototype_change_counter && !agent.array_direct_paths_disabled) [[likely]] {
    if (!r.backing.is_none() && shape_prototype(heap, r.backing.get()) != m.array_prototype) return false;
    ArrayRecordRef proto = array_record(heap, m.array_prototype);
    if (proto.elements.length == 0 && proto.backing.raw() == m.array_prototype_backing &&
        heap.get(proto.backing.get()).shape == m.array_prototype_shape &&
        heap.get(BaseIndex<ObjectRecord>::from_raw(m.object_prototype)).shape == m.object_prototype_shape) {
      return true;
    }
  }
  const RealmIntrinsics& in = heap.get(realm).intrinsics;
  Object array_prototype = intrinsic_array_prototype(in);
  if (!r.backing.is_none() && shape_prototype(heap, r.backing.get()) != array_prototype) return false;
  ArrayRecordRef proto = array_record(heap, array_prototype);
  if (proto.elements.length != 0 || !!proto.backing.is_none()) return false;
  Object object_prototype = realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ObjectPrototype);
  if (shape_prototype(heap, proto.backing.get()) != object_prototype) return false;
  auto object_prototype_record = BaseIndex<ObjectRecord>::from_raw(object_prototype.handle());
  if (!shape_prototype(heap, object_prototype_record).is_none()) return false;
  if (heap.integer_key_flag != 0) {
    if (!ordinary_has_no_integer_keys(heap, proto.backing.get()).none) return false;
    if (!ordinary_has_no_integer_keys(heap, object_prototype_record).none) return false;
  }
  heap.array_prototypes_memo = Heap::ArrayPrototypesMemo{true,
                                                         realm.raw(),
                                                         proto.backing.raw(),
                                                         object_prototype_record.raw(),
                                                         heap.get(proto.backing.get()).shape,
                                                         heap.get(object_prototype_record).shape,
                                                         array_prototype,
                                                         heap.collection_epoch,
                                                         heap.integer_key_additions,
                                                         heap.prototype_change_counter};
  return true;
}

// The plain append of `elements_push` in line, where it needs no growth: a
// flat array with room in its class and its storage, or a large array's own
// slot vector with a reserved slot or room for one more (where no element
// entry could hold a value for it). False, with nothing changed, when the
// push must take `elements_push`.
[[gnu::always_inline]] inline bool elements_push_in_room(ElementsVector& v, ElementStore& store, Value value) {
  const auto c = static_cast<std::uint8_t>(v.cls);
  if (v.index == 0 || c < static_cast<std::uint8_t>(ElementArrayClass::E1) || v.length >= kElementArrayCapacity[c]) {
    return false;
  }
  const Value stored = value.tag() == Tag::Empty ? Value() : value;
  ValueClassStorage& s = store.values(v.cls);
  if (c <= static_cast<std::uint8_t>(ElementArrayClass::E16)) {
    const std::uint64_t at = elements_flat_position(c, v.index, v.length);
    if (at >= s.flat.size()) return false;
    s.flat[at] = stored;
    ++v.length;
    return true;
  }
  if (!s.separate_mode || v.index - 1u >= s.separate.size()) return false;
  MeterVec<Value>& slots = s.separate[v.index - 1u];
  const std::uint32_t len = v.length;
  if (len < slots.size()) {
    slots[len] = stored;
  } else if (len == slots.size() && len < slots.capacity() && !descriptor_has_bit(s, v.index)) {
    slots.push_back_in_room(stored);
  } else {
    return false;
  }
  v.length = len + 1;
  return true;
}

// The memo's test of `prototypes_have_no_index_properties` for an array
// without a backing object, in line: the memo is the home realm's and none
// of what it watches changed.
[[gnu::always_inline]] inline bool home_prototypes_memo_holds(Agent& agent) {
  Heap& heap = agent.heap;
  const Heap::ArrayPrototypesMemo& m = heap.array_prototypes_memo;
  if (!m.filled || m.realm != BaseIndex<RealmRecord>::from_position(0).raw() || m.epoch != heap.collection_epoch ||
      m.integer_key_additions != heap.integer_key_additions ||
      m.prototype_change_counter != heap.prototype_change_counter || agent.array_direct_paths_disabled) {
    return false;
  }
  // Array.prototype's two columns read by slot, each bounded by its own
  // length in bytes (a short column answers no, and the general test stops
  // on it).
  if (m.array_prototype.tag() != Tag::Array) [[unlikely]] return false;
  const std::uint64_t slot = heap.slot_of(HeapKind::Arrays, m.array_prototype.handle());
  const auto& elements = heap.arrays.column<0>();
  const auto& backings = heap.arrays.column<1>();
  if (slot >= heap.arrays.size() || slot * sizeof(ElementsVector) >= elements.size() * sizeof(ElementsVector) ||
      slot * sizeof(BackingSlot) >= backings.size() * sizeof(BackingSlot)) [[unlikely]] {
    return false;
  }
  const BackingSlot backing = backings.data()[slot];
  return elements.data()[slot].length == 0 && backing.raw() == m.array_prototype_backing &&
         heap.get_inlined(backing.get()).shape == m.array_prototype_shape &&
         heap.get_inlined(BaseIndex<ObjectRecord>::from_raw(m.object_prototype)).shape == m.object_prototype_shape;
}

std::optional<std::uint32_t> fast_settable_length(Agent& agent, ArrayRecordRef r) {
  Heap& heap = agent.heap;
  if (has_descriptor_map(heap, r.elements) || !r.elements.length_writable) return std::nullopt;
  if (!r.backing.is_none()) {
    ShapeWord shape = heap.get(r.backing.get()).shape;
    if (shape.not_extensible()) return std::nullopt;
    const ObjectShape& s = heap_shape(heap, shape);
    if (s.key_count != 0 && !shape_has_parent(heap, shape)) return std::nullopt;
  }
  const std::uint32_t length = r.elements.length;
  if (!prototypes_have_no_index_properties(agent, r)) return std::nullopt;
  return length;
}

}  // namespace

std::uint32_t array_length(Agent& agent, Object array) { return array_record(agent.heap, array).elements.length; }

bool array_has_no_element_descriptors(Agent& agent, Object array) {
  Heap& heap = agent.heap;
  return !has_descriptor_map(heap, array_record(heap, array).elements);
}

bool array_is_fast_writable(Agent& agent, Object array) {
  Heap& heap = agent.heap;
  ArrayRecordRef r = array_record(heap, array);
  if (has_descriptor_map(heap, r.elements) || !r.elements.length_writable) return false;
  if (!!r.backing.is_none()) return true;
  ShapeWord shape = heap.get(r.backing.get()).shape;
  if (shape.not_extensible()) return false;
  if (heap_shape(heap, shape).key_count == 0) return true;
  return shape_has_parent(heap, shape);
}

std::optional<std::uint32_t> array_fast_settable_length(Agent& agent, Object array) {
  return fast_settable_length(agent, array_record(agent.heap, array));
}

bool array_is_fast_settable(Agent& agent, Object array) { return array_fast_settable_length(agent, array).has_value(); }

bool array_prototypes_have_no_index_properties(Agent& agent, Object array) {
  return prototypes_have_no_index_properties(agent, array_record(agent.heap, array));
}

bool array_is_dense(Agent& agent, Object array) {
  Heap& heap = agent.heap;
  ArrayElements e = array_elements(heap, array);
  // Slots beyond the reserved storage are holes.
  if (e.slots.size() < e.vector.length) return false;
  if (e.descriptors == nullptr) {
    // Blocks of 64 slots, each tested without a branch per slot.
    constexpr std::size_t kBlock = 64;
    for (std::size_t at = 0; at < e.slots.size(); at += kBlock) {
      std::size_t end = std::min(e.slots.size(), at + kBlock);
      bool hole = false;
      for (std::size_t i = at; i < end; ++i) hole |= e.slots[i].is_empty();
      if (hole) return false;
    }
    return true;
  }
  for (std::size_t i = 0; i < e.slots.size(); ++i) {
    if (!e.slots[i].is_empty()) continue;
    std::optional<ElementDescriptor> d = e.descriptors->find(static_cast<std::uint32_t>(i));
    if (!d || !descriptor_has_getter(d->kind)) return false;
  }
  return true;
}

bool array_range_is_dense(Agent& agent, Object array, std::uint64_t from, std::uint64_t to) {
  ArrayElements e = array_elements(agent.heap, array);
  if (e.descriptors != nullptr || to > e.vector.length || to > e.slots.size()) return false;
  bool hole = false;
  for (std::uint64_t i = from; i < to; ++i) hole |= e.slots[i].is_empty();
  return !hole;
}

bool array_holes_read_undefined(Agent& agent, Object array) {
  ArrayElements e = array_elements(agent.heap, array);
  if (e.slots.size() == e.vector.length) {
    bool hole_without_entry = false;
    for (std::size_t i = 0; i < e.slots.size() && !hole_without_entry; ++i) {
      hole_without_entry = e.slots[i].is_empty() &&
                           (e.descriptors == nullptr || !e.descriptors->find(static_cast<std::uint32_t>(i)));
    }
    if (!hole_without_entry) return true;
  }
  return array_prototypes_have_no_index_properties(agent, array);
}

bool array_has_no_accessor_elements(Agent& agent, Object array) {
  ArrayElements e = array_elements(agent.heap, array);
  if (!e.descriptors) return true;
  bool none = true;
  e.descriptors->for_each([&](std::uint32_t, const ElementDescriptor& d) {
    if (descriptor_has_getter(d.kind) || descriptor_has_setter(d.kind)) none = false;
  });
  return none;
}

TryResult<TryGetResult> ecmascript_function_try_get_prototype(Agent& agent, Object function, CacheHandle cache) {
  if (function.tag() != Tag::ECMAScriptFunction) [[unlikely]] engine_fatal("Invalid ECMAScriptFunction reference");
  const BackingSlot backing =
      ecmascript_function_backing(agent, BaseIndex<ECMAScriptFunctionRecord>::from_raw(function.handle()));
  static constexpr PropertyKey kPrototype = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrPrototype));
  // The usual constructor: "prototype" an own data property of its backing
  // object, read there without the general walk.
  if (!backing.is_none()) {
    if (std::optional<Value> v = storage_small_get_own(agent.heap, backing.get(), kPrototype)) {
      TryGetResult g;
      g.kind = TryGetResult::Kind::Value;
      g.value = *v;
      return TryResult<TryGetResult>::answer(g);
    }
  }
  return object_try_get(agent, function, kPrototype, cache);
}

std::optional<AllocStatus> array_push_if_fast_settable(Agent& agent, Object array, Value value,
                                                       std::uint32_t& new_length) {
  Heap& heap = agent.heap;
  ArrayRecordRef r = array_record(heap, array);
  // The common case in line: an array without a backing object or element
  // descriptors, a writable length and room for the value, on prototypes the
  // memo found without index properties (the general test's answer while the
  // memo holds).
  if (r.backing.is_none() && r.elements.length_writable && r.elements.index != 0 &&
      r.elements.cls >= ElementArrayClass::E1 &&
      !descriptor_has_bit(heap.elements.values(r.elements.cls), r.elements.index) &&
      r.elements.length < kLargestDirectPushLength && home_prototypes_memo_holds(agent)) [[likely]] {
    ElementsVector v = r.elements;
    if (elements_push_in_room(v, heap.elements, value)) [[likely]] {
      // Only the length moved, and it is stored alone: copying the whole
      // vector back read the length just written through a wider load (a
      // store-forwarding stall on every push).
      new_length = v.length;
      r.elements.length = v.length;
      return AllocStatus();
    }
  }
  std::optional<std::uint32_t> length = fast_settable_length(agent, r);
  if (!length || *length >= kLargestDirectPushLength) return std::nullopt;
  new_length = *length + 1;
  // The record stays where it is: only the element store grows.
  ElementsVector v = r.elements;
  AllocStatus status = elements_push(v, heap.elements, value, std::nullopt);
  if (!status) r.elements = v;
  return status;
}

bool array_hole_reads_undefined(Agent& agent, Object array, std::uint32_t i) {
  Heap& heap = agent.heap;
  ArrayRecordRef r = array_record(heap, array);
  const ElementsVector v = r.elements;
  if (agent.array_direct_paths_disabled || !r.backing.is_none()) return false;
  if (v.index != 0 && v.cls >= ElementArrayClass::E1 && descriptor_has_bit(heap.elements.values(v.cls), v.index)) {
    return false;
  }
  // A hole inside the storage is the empty word; one past it is no element.
  if (const Value* slot = i < v.length ? elements_try_read(heap.elements, v.cls, v.index, i) : nullptr) {
    if (!slot->is_empty()) return false;
  }
  return home_prototypes_memo_holds(agent) || prototypes_have_no_index_properties(agent, r);
}

bool array_store_hole_if_fast_settable(Agent& agent, Object array, std::uint32_t i, Value value) {
  Heap& heap = agent.heap;
  ArrayRecordRef r = array_record(heap, array);
  const ElementsVector v = r.elements;
  if (agent.array_direct_paths_disabled || v.index == 0 || v.cls < ElementArrayClass::E1 || i >= v.length) return false;
  // The slot first (the tests below change no storage): a flat class's
  // block in line, the other layouts through the general slot lookup.
  const auto c = static_cast<std::uint8_t>(v.cls);
  ValueClassStorage& s = heap.elements.values(v.cls);
  Value* slot = nullptr;
  if (c - 2u <= 10u && !s.separate_mode) {
    const std::uint64_t at = elements_flat_position(c, v.index, i);
    if (at < s.flat.size()) slot = &s.flat[at];
  } else {
    slot = elements_try_slot(heap.elements, v.cls, v.index, i);
  }
  if (slot == nullptr || !slot->is_empty()) return false;
  // The common case: no backing object or element descriptors, on
  // prototypes the memo found without index properties; else the general
  // test (which fills the memo).
  const bool plain =
      r.backing.is_none() && v.length_writable && !descriptor_has_bit(s, v.index) && home_prototypes_memo_holds(agent);
  if (!plain && !fast_settable_length(agent, r)) return false;
  *slot = value;
  return true;
}

bool array_store_hole_given_elements(Agent& agent, Object array, ElementsVector v, std::uint32_t i, Value value) {
  Heap& heap = agent.heap;
  const auto c = static_cast<std::uint8_t>(v.cls);
  // A flat class's block without element descriptors, a writable length and
  // no backing object, on prototypes the memo finds without index
  // properties: every other array takes the full test below.
  if (c - 2u <= 10u && v.index != 0 && v.length_writable && i < v.length && !agent.array_direct_paths_disabled) [[likely]] {
    ValueClassStorage& s = heap.elements.values(v.cls);
    const std::uint64_t at = elements_flat_position(c, v.index, i);
    const std::uint64_t slot = heap.slot_of(HeapKind::Arrays, array.handle());
    const auto& backings = heap.arrays.column<1>();
    if (!s.separate_mode && at < s.flat.size() && !descriptor_has_bit(s, v.index) && array.tag() == Tag::Array &&
        slot < heap.arrays.size() && slot * sizeof(BackingSlot) < backings.size() * sizeof(BackingSlot) &&
        backings.data()[slot].is_none() && home_prototypes_memo_holds(agent)) [[likely]] {
      Value& hole = s.flat[at];
      if (!hole.is_empty()) return false;
      hole = value;
      return true;
    }
  }
  return array_store_hole_if_fast_settable(agent, array, i, value);
}

AllocStatus array_push_value(Agent& agent, Object array, Value value) {
  Heap& heap = agent.heap;
  // The push grows the element store only: the record stays where it is.
  ArrayRecordRef r = array_record(heap, array);
  ElementsVector v = r.elements;
  AllocStatus status = elements_push(v, heap.elements, value, std::nullopt);
  if (!status) r.elements = v;
  return status;
}

AllocStatus array_reserve(Agent& agent, Object array, std::uint32_t additional) {
  Heap& heap = agent.heap;
  ElementsVector v = array_record(heap, array).elements;
  std::uint64_t wanted = std::min<std::uint64_t>(std::uint64_t{v.length} + additional, 0xFFFFFFFFull);
  AllocStatus status = elements_reallocate(heap.elements, v, wanted);
  if (!status) array_record(heap, array).elements = v;
  return status;
}

void array_set_length_in_capacity(Agent& agent, Object array, std::uint32_t new_length) {
  Heap& heap = agent.heap;
  ElementsVector& v = array_record(heap, array).elements;
  auto c = static_cast<std::size_t>(v.cls);
  if (v.cls != ElementArrayClass::E32 && new_length > kElementArrayCapacity[c]) {
    engine_fatal("Array length exceeds its capacity");
  }
  if (elements_storage_reserve(heap.elements, v.cls, v.index, new_length)) {
    engine_fatal("Array length exceeds its allocated storage");
  }
  v.length = new_length;
}

bool array_length_same_value_zero(Agent& agent, std::uint32_t length, Value argument) {
  if (!argument.is_number()) return false;
  if (argument.tag() == Tag::Integer) return argument.int_payload() == static_cast<std::int64_t>(length);
  double d = number_to_f64(agent.heap, argument);
  return d == static_cast<double>(length);
}

Completion<Value> array_create_default(Agent& agent, std::uint64_t length) {
  if (length > 0xFFFFFFFFull) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "invalid array length")};
  }
  return array_create(agent, length, std::min<std::uint64_t>(length, kArrayUncheckedGrowth));
}

bool map_entries_are_plain_pairs(Heap& heap, const Value*& cursor, const Value* end) {
  for (; cursor != end; ++cursor) {
    Value entry = *cursor;
    if (entry.tag() != Tag::Array) return false;
    ArrayElements inner = array_elements(heap, Object::make(Tag::Array, entry.handle()));
    if (inner.vector.length != 2 || inner.descriptors != nullptr || inner.slots.size() < 2) return false;
    if (inner.slots[0].is_empty() || inner.slots[1].is_empty()) return false;
  }
  return true;
}

Completion<void> weak_set_add_array_values(Agent& agent, Object weak_set, Object array) {
  ArrayElements elements = array_elements(agent.heap, array);
  std::span<const Value> slots = elements.slots;
  // The registry's symbols, sorted once at the first symbol element: each
  // symbol is then one search, not a scan of the whole registry.
  MeterVec<Value> registered;
  bool registered_ready = false;
  auto by_bits = [](Value x, Value y) { return x.bits() < y.bits(); };
  std::optional<Value> failed;
  for (Value slot : slots) {
    Value v = slot.is_empty() ? Value::undefined() : slot;
    if (v.is_object()) continue;
    bool weak = false;
    if (v.tag() == Tag::Symbol) {
      if (!registered_ready) {
        registered = agent.value_vector_pool.take();
        registered.reserve_for(agent.global_symbol_registry.size());
        for (const GlobalSymbolEntry& entry : agent.global_symbol_registry) registered.push_back(entry.symbol);
        std::sort(registered.begin(), registered.end(), by_bits);
        registered_ready = true;
      }
      weak = !std::binary_search(registered.begin(), registered.end(), v, by_bits);
    }
    if (!weak) {
      failed = v;
      break;
    }
  }
  // Slots beyond the reserved storage are holes, read as undefined.
  if (!failed && slots.size() < elements.vector.length) failed = Value::undefined();
  if (registered_ready) agent.value_vector_pool.give(std::move(registered));
  if (failed) return Thrown{weak_target_error(agent, *failed)};
  WeakSetRecord& r = agent.heap.get(BaseIndex<WeakSetRecord>::from_raw(weak_set.handle()));
  for (Value v : slots) weak_members_add(r.members, r.hasher, WeakKey::of(v));
  return {};
}

Completion<MeterVec<Value>> create_list_from_array_like(Agent& agent, Value array_like) {
  if (array_like.tag() == Tag::Array) {
    Object array = Object::make(Tag::Array, array_like.handle());
    if (array_has_no_accessor_elements(agent, array) && array_holes_read_undefined(agent, array)) {
      ArrayElements e = array_elements(agent.heap, array);
      if (auto error = check_argument_count(agent, e.vector.length)) return Thrown{*error};
      MeterVec<Value> list = agent.value_vector_pool.take();
      list.reserve_for(e.vector.length);
      for (Value v : e.slots) list.push_back(v.is_empty() ? Value::undefined() : v);
      for (std::size_t i = e.slots.size(); i < e.vector.length; ++i) list.push_back(Value::undefined());
      return list;
    }
  }
  if (array_like.tag() == Tag::Arguments) {
    // An arguments object on the shape it was made with, every element a
    // data property (`f.apply(this, arguments)`): its slots copied, charged
    // as the element reads below are.
    Heap& heap = agent.heap;
    if (const std::optional<std::uint32_t> count = arguments_plain_length(heap, array_like)) {
      if (auto error = check_argument_count(agent, *count)) return Thrown{*error};
      if (*count > 0) {
        if (std::optional<Value> stop = agent_charge(agent, *count)) return Thrown{*stop};
      }
      MeterVec<Value> list = agent.value_vector_pool.take();
      list.reserve_for(*count);
      const auto from = BaseIndex<ObjectRecord>::from_raw(array_like.handle());
      for (std::uint32_t i = 0; i < *count; ++i) list.push_back(plain_slot_read(heap, from, 3 + i, 0));
      return list;
    }
  }
  if (!array_like.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Not an object")};
  }
  RootScope scope(agent);
  Object object = Object::make(array_like.tag(), array_like.handle());
  ScopedIndex object_root = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  if (auto error = check_argument_count(agent, length)) return Thrown{*error};
  MeterVec<Value> values = agent.value_vector_pool.take();
  values.reserve_for(static_cast<std::size_t>(length));
  std::uint32_t position = scoped_collection_push(agent, std::move(values));
  for (std::uint64_t i = 0; i < length; ++i) {
    if (std::optional<Value> stop = agent_charge(agent, 1)) return Thrown{*stop};
    QW_TRY(v, get_try_first(agent, scoped_object_get(agent, object_root),
                            PropertyKey::integer(static_cast<std::int64_t>(i))));
    value_vec_push(agent, position, v);
  }
  return scoped_collection_take(agent, position);
}

}  // namespace kelvo
