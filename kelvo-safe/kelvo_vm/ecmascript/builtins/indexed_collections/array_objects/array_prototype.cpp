/*
 * Implements push and pop in two tiers, together with the argument and bound conversions that
 * other Array methods use. Each method first tries a direct function working on an Array's own
 * storage; an empty optional from it means the case was not handled, while a completion, normal or
 * thrown, is the final answer. The generic tier then goes through property operations on a rooted
 * object, and since these can run user code, it fetches the object from its root for each one.
 * Both tiers must give the same visible results, including the order of element and length
 * changes.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Value could_not_set_property(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "Could not set property.");
}

PropertyKey index_key(std::uint64_t k) { return PropertyKey::integer(static_cast<std::int64_t>(k)); }

ArrayRecordRef array_record_of(Heap& heap, Value array) {
  return heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle()));
}

// False for a sparse array, such as one of length 1000 with storage reserved for 4 slots; push
// then skips its up-front reservation.
bool array_covers_length(Agent& agent, Object array) {
  ElementsVector v = array_record_of(agent.heap, array.value()).elements;
  return array_reserved_slots(agent.heap, v) >= v.length;
}

}  // namespace

// An inline integer returns at once and cannot run user code; any other value goes through
// `to_number`, which may call into user code or throw. Callers read INT64_MIN and INT64_MAX as the
// infinities.
Completion<std::int64_t> array_integer_argument(Agent& agent, Value argument) {
  if (argument.tag() == Tag::Integer) return argument.int_payload();
  QW_TRY(n, to_number(agent, argument));
  return number_to_integer_or_infinity(agent.heap, n);
}

std::uint64_t relative_index(std::int64_t relative, std::uint64_t length) {
  if (relative < 0) {
    // Handled apart because negating INT64_MIN overflows a signed 64-bit integer. Otherwise, with
    // length 5, -2 gives 3, -9 gives 0 and 7 gives 5, so the result stays within 0 to length.
    if (relative == INT64_MIN) return 0;
    std::uint64_t back = static_cast<std::uint64_t>(-relative);
    return back >= length ? 0 : length - back;
  }
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(relative), length);
}

Value array_storage_error(Agent& agent, AllocError failure) { return storage_failure_error(agent, failure); }

std::optional<Completion<Value>> array_push_direct(Agent& agent, Value this_value, std::span<const Value> items) {
  if (this_value.tag() != Tag::Array) return std::nullopt;
  Object array = Object::make(Tag::Array, this_value.handle());
  if (items.size() == 1) {
    std::uint32_t new_length = 0;
    // Two layers of failure: an empty outer optional means the array does not qualify for the
    // direct push, while a set inner status means storage could not be obtained, which is thrown.
    std::optional<AllocStatus> pushed = array_push_if_fast_settable(agent, array, items[0], new_length);
    if (!pushed) return std::nullopt;
    if (*pushed) return Completion<Value>(Thrown{array_storage_error(agent, **pushed)});
    return Completion<Value>(Value::integer(new_length));
  }
  std::optional<std::uint32_t> length = array_fast_settable_length(agent, array);
  if (!length) return std::nullopt;
  std::uint64_t new_length = std::uint64_t{*length} + items.size();
  // The sum is taken in 64 bits so it cannot wrap at 32. Keeping the item count below 2^32 also
  // makes the narrowing cast for the reservation exact.
  if (items.size() >= (1ull << 32) || new_length > kLargestDirectPushLength) return std::nullopt;
  // One item has returned above, so this only leaves out `push()` without arguments, which just
  // reports the length. Reserving for the whole batch makes a failed reservation throw before the
  // first item is written.
  if (items.size() > 1) {
    if (AllocStatus failed = array_reserve(agent, array, static_cast<std::uint32_t>(items.size()))) {
      return Completion<Value>(Thrown{array_storage_error(agent, *failed)});
    }
  }
  for (Value item : items) {
    if (AllocStatus failed = array_push_value(agent, array, item)) {
      return Completion<Value>(Thrown{array_storage_error(agent, *failed)});
    }
  }
  return Completion<Value>(Value::integer(static_cast<std::int64_t>(new_length)));
}

std::optional<Completion<Value>> array_pop_direct(Agent& agent, Value this_value) {
  if (this_value.tag() != Tag::Array) return std::nullopt;
  Object array = Object::make(Tag::Array, this_value.handle());
  if (!array_has_no_element_descriptors(agent, array)) return std::nullopt;
  Heap& heap = agent.heap;
  ElementsVector v = array_record_of(heap, this_value).elements;
  // Popping an empty array still counts as writing its length, so a read-only length throws here
  // instead of giving undefined.
  if (v.length == 0) {
    if (v.length_writable) return Completion<Value>(Value::undefined());
    return Completion<Value>(Thrown{could_not_set_property(agent)});
  }
  std::uint32_t last = v.length - 1;
  if (last >= array_reserved_slots(heap, v)) return std::nullopt;
  std::span<Value> slots = elements_get_mut(heap.elements, v);
  Value element = slots[last];
  // A hole may have a value on the prototype chain, so the generic path must do the Get. No slot
  // or length has been changed up to here, which makes falling back possible.
  if (element.is_empty()) return std::nullopt;
  // Cleared before the writability test to match the generic order, delete first and then set
  // length: with a read-only length the element is gone although the call throws.
  slots[last] = Value();
  if (!v.length_writable) return Completion<Value>(Thrown{could_not_set_property(agent)});
  // Written through the record because `v` is a copy; changing `v.length` would leave the array's
  // length as it was.
  array_record_of(heap, this_value).elements.length = last;
  return Completion<Value>(element);
}

namespace behaviours {

Completion<Value> Array_prototype_push(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (auto direct = array_push_direct(agent, this_value, arguments)) return std::move(*direct);
  return with_scoped(agent, arguments, [&](ScopedArgumentsIndex items) -> Completion<Value> {
    RootScope scope(agent);
    QW_TRY(o, to_object(agent, this_value));
    ScopedIndex o_root = scoped_root_object(agent, o);
    QW_TRY(length, length_of_array_like(agent, o));
    std::uint64_t count = arguments.size();
    // Tested before any item is written, so an overflowing push throws with no element added. A
    // sum equal to the limit is still accepted.
    if (length + count > kMaxSafeLength) {
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Array length overflow")};
    }
    // Fetched again because reading the length may have run a getter.
    o = scoped_object_get(agent, o_root);
    // One reservation for all items, when the storage covers the length (a
    // sparse array stays sparse: its storage grows as elements are written).
    if (o.tag() == Tag::Array && count > 0 && array_covers_length(agent, o)) {
      std::uint64_t room = std::min<std::uint64_t>(count, 0xFFFFFFFFull);
      if (AllocStatus failed = array_reserve(agent, o, static_cast<std::uint32_t>(room))) {
        return Thrown{array_storage_error(agent, *failed)};
      }
    }
    // Each Set may run a setter or throw; items written before a throw stay in place, and the
    // final length write is then not reached.
    while (std::optional<Value> item = scoped_arguments_list_next(agent, items)) {
      QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, o_root), index_key(length), *item));
      ++length;
    }
    Value new_length = number_from_u64(agent.heap, length);
    // Runs even with no items, so `push` on an object whose length is "2" stores the number 2.
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, o_root), kLengthKey, new_length));
    return new_length;
  });
}

Completion<Value> Array_prototype_pop(Agent& agent, Value this_value, ArgumentsList) {
  if (auto direct = array_pop_direct(agent, this_value)) return std::move(*direct);
  RootScope scope(agent);
  QW_TRY(o, to_object(agent, this_value));
  ScopedIndex o_root = scoped_root_object(agent, o);
  QW_TRY(length, length_of_array_like(agent, o));
  if (length == 0) {
    // An object without a length gets `length: 0` from an empty pop.
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, o_root), kLengthKey, Value::integer(0)));
    return Value::undefined();
  }
  std::uint64_t index = length - 1;
  QW_TRY(element, get_try_first(agent, scoped_object_get(agent, o_root), index_key(index)));
  // The delete and the length write can run user code, so the element is kept in a root until it
  // is returned. For `{0: "a", 1: "b", length: 2}`, index 1 is read and deleted, length becomes 1
  // and "b" is returned.
  RootWord element_root = scoped_root_value_word(agent, element);
  QW_TRY_VOID(delete_property_or_throw(agent, scoped_object_get(agent, o_root), index_key(index)));
  QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, o_root), kLengthKey, number_from_u64(agent.heap, index)));
  return scoped_value_get(agent, element_root);
}

}  // namespace behaviours

}  // namespace kelvo
