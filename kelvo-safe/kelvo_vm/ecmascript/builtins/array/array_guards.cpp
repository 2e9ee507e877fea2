#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"

#include <algorithm>
#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/weak_target.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

ArrayRecordRef array_record(Heap& heap, Object array) {
  return heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle()));
}

bool has_descriptor_map(Heap& heap, const ElementsVector& v) {
  if (v.cls == ElementArrayClass::Empty || v.cls == ElementArrayClass::EmptyIntrinsic) return false;
  return elements_get_with_descriptors(heap.elements, v.index, v.cls, 0).descriptors != nullptr;
}

bool shape_has_parent(Heap& heap, ShapeWord shape) { return !shape_transitions_of(heap, shape).parent.is_none(); }

Object shape_prototype(Heap& heap, BaseIndex<ObjectRecord> object) {
  return heap_shape(heap, heap.get(object).shape).prototype;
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

bool array_is_fast_settable(Agent& agent, Object array) {
  Heap& heap = agent.heap;
  ArrayRecordRef r = array_record(heap, array);
  if (has_descriptor_map(heap, r.elements) || !r.elements.length_writable) return false;
  const RealmIntrinsics& in = heap.get(agent_current_realm(agent)).intrinsics;
  Object array_prototype = intrinsic_array_prototype(in);
  if (!r.backing.is_none()) {
    ShapeWord shape = heap.get(r.backing.get()).shape;
    if (shape.not_extensible()) return false;
    const ObjectShape& s = heap_shape(heap, shape);
    if (s.key_count != 0 && !shape_has_parent(heap, shape)) return false;
    if (s.prototype != array_prototype) return false;
  }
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
  return true;
}

bool array_is_dense(Agent& agent, Object array) {
  Heap& heap = agent.heap;
  ArrayElements e = array_elements(heap, array);
  // Slots beyond the reserved storage are holes.
  if (e.slots.size() < e.vector.length) return false;
  for (std::size_t i = 0; i < e.slots.size(); ++i) {
    if (!e.slots[i].is_empty()) continue;
    if (e.descriptors == nullptr) return false;
    std::optional<ElementDescriptor> d = e.descriptors->find(static_cast<std::uint32_t>(i));
    if (!d || !descriptor_has_getter(d->kind)) return false;
  }
  return true;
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

AllocStatus array_push_value(Agent& agent, Object array, Value value) {
  Heap& heap = agent.heap;
  ElementsVector v = array_record(heap, array).elements;
  AllocStatus status = elements_push(v, heap.elements, value, std::nullopt);
  if (!status) array_record(heap, array).elements = v;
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

bool map_entries_are_plain_pairs(Heap& heap, std::span<const Value> slots) {
  for (Value entry : slots) {
    if (entry.tag() != Tag::Array) return false;
    ArrayElements inner = array_elements(heap, Object::make(Tag::Array, entry.handle()));
    if (inner.vector.length != 2 || inner.descriptors != nullptr || inner.slots.size() < 2) return false;
    if (inner.slots[0].is_empty() || inner.slots[1].is_empty()) return false;
  }
  return true;
}

Completion<void> weak_set_add_array_values(Agent& agent, Object weak_set, Object array) {
  ArrayElements e = array_elements(agent.heap, array);
  for (std::uint64_t i = 0; i < e.vector.length; ++i) {
    Value v = i < e.slots.size() && !e.slots[i].is_empty() ? e.slots[i] : Value::undefined();
    if (!can_be_held_weakly(agent, v)) return Thrown{weak_target_error(agent, v)};
  }
  WeakSetRecord& r = agent.heap.get(BaseIndex<WeakSetRecord>::from_raw(weak_set.handle()));
  for (Value v : array_elements(agent.heap, array).slots) weak_members_add(r.members, r.hasher, WeakKey::of(v));
  return {};
}

}  // namespace kelvo
