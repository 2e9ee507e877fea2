#include "kelvo-safe/kelvo_vm/ecmascript/builtins/arguments.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"

namespace kelvo {

namespace {

constexpr std::size_t kCachedShapes = 9;

constexpr PropertyKey kCalleeKey = small_key("callee");

PropertyKey iterator_key() {
  return PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
}

// The shape of an arguments object of `count` arguments on `prototype`.
AllocResult<ShapeWord> arguments_shape(Agent& agent, Object prototype, std::uint32_t count) {
  Heap& heap = agent.heap;
  if (count < kCachedShapes) {
    const Heap::ArgumentsShapeMemo& m = heap.arguments_shapes[count];
    if (m.epoch == heap.collection_epoch && m.prototype == prototype && !m.shape.is_none()) return m.shape;
  }
  ShapeWord shape = shape_root_for_prototype(agent, prototype);
  auto add = [&](PropertyKey key) -> AllocStatus {
    auto next = shape_add_key(heap, shape, key);
    if (!next.ok()) return next.error();
    shape = next.value();
    return std::nullopt;
  };
  for (PropertyKey key : {kLengthKey, kCalleeKey, iterator_key()}) {
    if (auto e = add(key)) return *e;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (auto e = add(PropertyKey::integer(i))) return *e;
  }
  if (count < kCachedShapes) heap.arguments_shapes[count] = Heap::ArgumentsShapeMemo{heap.collection_epoch, prototype, shape};
  return shape;
}

}  // namespace

Completion<void> create_unmapped_arguments_object(Agent& agent, Vm& vm) {
  if (vm.iterator_stack.empty()) fatal_unreachable();
  const VmIteratorRecord& top = vm.iterator_stack.back();
  ScopedCollections& sc = agent.scoped_collections;
  // A call without arguments pushes the empty record, which has no list.
  ScopedArgumentsList* list = nullptr;
  std::uint32_t cursor = 0;
  std::uint32_t count = 0;
  if (top.kind != VmIteratorRecord::EmptySliceIterator) {
    if (top.kind == VmIteratorRecord::SliceIterator && top.index < sc.height()) {
      list = std::get_if<ScopedArgumentsList>(&sc.at_mut(static_cast<std::size_t>(top.index)));
    }
    if (list == nullptr) engine_fatal("ScopedArgumentsList used outside of its with_scoped call");
    cursor = list->cursor;
    count = list->values.size() > cursor ? static_cast<std::uint32_t>(list->values.size() - cursor) : 0;
  }
  return create_unmapped_arguments_object_of(
      agent, vm, count == 0 ? std::span<const Value>() : std::span<const Value>(list->values.data() + cursor, count));
}

Completion<void> create_unmapped_arguments_object_of(Agent& agent, Vm& vm, std::span<const Value> arguments) {
  Heap& heap = agent.heap;
  const std::uint32_t count = static_cast<std::uint32_t>(arguments.size());
  const RealmIntrinsics& in = heap.get(agent_current_realm(agent)).intrinsics;
  Object prototype = realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ObjectPrototype);
  Value thrower = intrinsic_function(in, IntrinsicFunction::ThrowTypeError).value();
  Value values = intrinsic_function(in, IntrinsicFunction::ArrayPrototype_values).value();
  AllocResult<ShapeWord> shape = arguments_shape(agent, prototype, count);
  if (!shape.ok()) return Thrown{storage_failure_error(agent, shape.error())};

  // Once the first arguments object of its values class has lent the class
  // its three descriptors as the class's second kept set (the first is
  // the function objects'), the later ones of the class are made from their
  // values alone, sharing that set.
  constexpr std::size_t kDirectValues = 16;
  const ElementArrayClass direct_class = class_for_length(3 + std::size_t{count});
  if (!agent.call_shortcuts_disabled && 3 + std::size_t{count} <= kDirectValues &&
      static_cast<std::uint8_t>(direct_class) >= 2) {
    // "length" and Symbol.iterator: writable, not enumerable, configurable;
    // "callee": the thrower as getter and setter, neither enumerable nor
    // configurable.
    const ElementDescriptor descriptors[3] = {{2, Value(), Value()}, {23, thrower, thrower}, {2, Value(), Value()}};
    Heap::ArgumentsKeptMemo& kept = heap.arguments_kept[static_cast<std::size_t>(direct_class)];
    bool equal = kept.epoch_plus_one == heap.collection_epoch + 1 && kept.thrower == thrower;
    if (!equal && elements_kept_descriptors_equal(heap.elements.values(direct_class), descriptors, 3, true)) {
      equal = true;
      kept = Heap::ArgumentsKeptMemo{heap.collection_epoch + 1, thrower};
    }
    if (equal) {
      Value direct[kDirectValues];
      direct[0] = Value::integer(count);
      direct[1] = Value();
      direct[2] = values;
      std::copy(arguments.begin(), arguments.end(), direct + 3);
      const BaseIndex<ObjectRecord> object = ordinary_object_create_sharing_kept(
          agent, shape.value(), std::span<const Value>(direct, 3 + std::size_t{count}), 3, true);
      vm.result = Value::heap(Tag::Arguments, object.raw());
      return {};
    }
  }

  // The three named entries, then the arguments as plain data entries.
  PropertyEntry named[3];
  named[0].key = kLengthKey;
  named[0].value = Value::integer(count);
  named[0].enumerable = false;
  named[1].key = kCalleeKey;
  named[1].kind = 4;
  named[1].getter = thrower;
  named[1].setter = thrower;
  named[1].enumerable = false;
  named[1].configurable = false;
  named[2].key = iterator_key();
  named[2].value = values;
  named[2].enumerable = false;
  BaseIndex<ObjectRecord> object = ordinary_object_create_with_plain_tail(agent, shape.value(), named, arguments);
  // The three descriptors are the same on every arguments object of the
  // realm: the first one made in a values class lends its set to the
  // class as its second kept set, and later ones share it instead of a copy
  // each.
  const ObjectRecord made = heap.get(object);
  const ElementArrayClass cls = heap_shape(heap, made.shape).values_class;
  if (static_cast<std::uint8_t>(cls) >= 2) elements_keep_own_descriptors(heap.elements.values(cls), made.values, true);
  vm.result = Value::heap(Tag::Arguments, object.raw());
  return {};
}

namespace {

// The argument count of a record whose shape `s` is the made shape of its
// count, else none.
std::optional<std::uint32_t> made_count_of(const Heap& heap, ShapeWord shape, const ObjectShape& s) {
  const std::uint32_t count = s.key_count >= 3 ? s.key_count - 3 : 0;
  if (count >= heap.arguments_shapes.size()) return std::nullopt;
  const Heap::ArgumentsShapeMemo& m = heap.arguments_shapes[count];
  if (m.epoch != heap.collection_epoch || !(m.shape == shape) || m.shape.is_none()) return std::nullopt;
  return count;
}

}  // namespace

std::optional<std::uint32_t> arguments_made_count(Heap& heap, BaseIndex<ObjectRecord> object) {
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, object.raw());
  if (at >= heap.objects.size()) return std::nullopt;
  const ShapeWord shape = heap.objects[at].shape;
  return made_count_of(heap, shape, heap_shape(heap, shape));
}

Value arguments_made_element(Heap& heap, BaseIndex<ObjectRecord> object, std::uint64_t i) {
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, object.raw());
  if (at >= heap.objects.size()) return Value();
  const ObjectRecord r = heap.objects[at];
  const ObjectShape& s = heap_shape(heap, r.shape);
  const std::optional<std::uint32_t> count = made_count_of(heap, r.shape, s);
  if (!count || i >= *count) return Value();
  return elements_try_get(heap.elements, s.values_class, r.values, static_cast<std::uint32_t>(3 + i));
}

std::optional<std::uint32_t> arguments_plain_length(Heap& heap, Value arguments) {
  if (arguments.tag() != Tag::Arguments) return std::nullopt;
  const BaseIndex<ObjectRecord> o = BaseIndex<ObjectRecord>::from_raw(arguments.handle());
  const std::optional<std::uint32_t> count = arguments_made_count(heap, o);
  if (!count) return std::nullopt;
  if (!(plain_slot_read(heap, o, 0, 0) == Value::integer(*count))) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (plain_slot_read(heap, o, 3 + i, 0).is_empty()) return std::nullopt;
  }
  return count;
}

}  // namespace kelvo
