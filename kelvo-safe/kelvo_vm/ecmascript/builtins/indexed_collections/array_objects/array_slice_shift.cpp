// Array.prototype.slice, shift and unshift.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/arguments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// shift on a dense Array without element descriptors: the slots move down
// by one and the last becomes a hole. A read-only length then throws from
// the length Set (the elements stay moved). None when it does not apply.
std::optional<Completion<Value>> shift_direct(Agent& agent, Value this_value) {
  std::optional<Object> array = direct_path_array(agent, this_value);
  // An empty array is left to the general steps, so slot 0 and slot length - 1 both exist below.
  if (!array || array_length(agent, *array) == 0 || !array_has_no_element_descriptors(agent, *array) ||
      !array_is_dense(agent, *array)) {
    return std::nullopt;
  }
  Heap& heap = agent.heap;
  // This is a copy of the vector: its `length` keeps the old value, and the new length has to be
  // stored through array_element_vector again.
  ElementsVector v = array_element_vector(heap, *array);
  std::span<Value> slots = elements_get_mut(heap.elements, v);
  Value first = slots[0];
  // Copying upward from slot 1 is correct for the overlap, because a slot is read before it is
  // overwritten. [a, b, c] becomes [b, c, c], and the next statement turns the stale last c into a
  // hole.
  std::move(slots.begin() + 1, slots.end(), slots.begin());
  slots[v.length - 1] = Value();
  if (v.length_writable) {
    array_element_vector(heap, *array).length = v.length - 1;
    return Completion<Value>(first);
  }
  // With a read-only length the array keeps its old length and now ends in a hole. The Set is made
  // for its error, which is the result in place of `first`; a Set that succeeded would contradict
  // the flag just tested, so it is fatal.
  Completion<void> set = set_or_throw(agent, *array, kLengthKey, number_from_u64(heap, v.length - 1));
  if (!set.is_throw()) engine_fatal("a read-only Array length accepted a new value");
  return Completion<Value>(set.error());
}

// unshift on a dense Array that passes the growth test: the storage grows
// by the item count, the slots move up and the items fill the front. None
// when it does not apply.
std::optional<Completion<Value>> unshift_direct(Agent& agent, Value this_value, ScopedArgumentsIndex items,
                                                std::uint64_t count) {
  std::optional<Object> array = direct_path_array(agent, this_value);
  if (!array) return std::nullopt;
  std::uint64_t length = array_length(agent, *array);
  // The sum must fit an Array length, at most 2^32 - 1, which also keeps the 32-bit casts below
  // lossless. Returning none here leaves both the array and the item cursor untouched.
  if (length + count >= (1ull << 32) || !array_is_dense(agent, *array) || !array_is_fast_settable(agent, *array)) {
    return std::nullopt;
  }
  if (count > 0) {
    // Room is reserved before the length or a slot changes, so an error here leaves the elements
    // as they were. The span is taken after this, since growth may replace the storage.
    if (auto e = array_reserve_checked(agent, *array, static_cast<std::uint32_t>(count))) {
      return Completion<Value>(Thrown{*e});
    }
    Heap& heap = agent.heap;
    // The length is raised before the span is taken, because the move below uses the span's end as
    // the new end of the array.
    array_set_length_in_capacity(agent, *array, static_cast<std::uint32_t>(length + count));
    std::span<Value> slots = elements_get_mut(heap.elements, array_element_vector(heap, *array));
    // Moving from the last element down keeps the overlapping slots intact. With length 3 and two
    // items, slot 2 goes to 4, 1 to 3 and 0 to 2, which frees slots 0 and 1 for the items.
    std::move_backward(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(length), slots.end());
    std::uint64_t j = 0;
    while (std::optional<Value> item = scoped_arguments_list_next(agent, items)) slots[j++] = *item;
  }
  return Completion<Value>(number_from_u64(agent.heap, length + count));
}

}  // namespace

namespace behaviours {

Completion<Value> Array_prototype_slice(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  // Both bounds are rooted before to_object and the length read, which can allocate or run script.
  // Their conversion to integers waits until after the length, in the order start then end, since
  // a script can observe it.
  RootWord end_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  RootWord start_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  QW_TRY(start, rooted_relative_bound(agent, start_root, length, 0));
  // An absent end falls back to the length, as an absent start falls back to 0. For length 5,
  // slice(-2) gives start 3 and end 5, so two elements are copied.
  QW_TRY(final_index, rooted_relative_bound(agent, end_root, length, length));
  std::uint64_t k = start;
  // The comparison prevents an unsigned wrap: start 4 with end 2 gives 0 instead of a huge count.
  std::uint64_t count = final_index > k ? final_index - k : 0;
  // A species constructor is user code and may change the source, so the direct copies below test
  // both objects after this call and do not rely on the length read earlier.
  QW_TRY(created, array_species_create(agent, scoped_object_get(agent, o), count));
  ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
  Object fresh = scoped_object_get(agent, a);
  Object source = scoped_object_get(agent, o);
  // Block copy: a dense source without element descriptors into a plain
  // writable Array of exactly that room.
  if (direct_path_array(agent, source.value()) && direct_path_array(agent, fresh.value()) && count > 0 &&
      count <= 0xFFFFFFFEull && final_index <= array_length(agent, source) &&
      array_range_is_dense(agent, source, k, final_index) && array_is_fast_writable(agent, fresh) &&
      array_length(agent, fresh) == count) {
    Heap& heap = agent.heap;
    ElementsVector v = heap.get(BaseIndex<ArrayRecord>::from_raw(fresh.handle())).elements;
    // A length of `count` does not prove there is storage for it, since an Array may be longer
    // than its reserved slots; the copy needs real slots.
    if (array_reserved_slots(heap, v) >= count) {
      // The whole copy is charged at once in place of the general loop's tick per step, and before
      // anything is written.
      if (auto e = agent_charge(agent, count)) return Thrown{*e};
      array_copy_element_range(agent, source, fresh, static_cast<std::uint32_t>(k),
                               static_cast<std::uint32_t>(final_index));
      return fresh.value();
    }
  }
  // An arguments object on the shape it was made with, every element a data
  // property (`Array.prototype.slice.call(arguments, 1)`): its slots copied.
  if (count > 0 && source.tag() == Tag::Arguments && direct_path_array(agent, fresh.value()) &&
      array_is_fast_writable(agent, fresh) && array_length(agent, fresh) == count) {
    Heap& heap = agent.heap;
    const std::optional<std::uint32_t> plain = arguments_plain_length(heap, source.value());
    ElementsVector v = heap.get(BaseIndex<ArrayRecord>::from_raw(fresh.handle())).elements;
    // The end is tested against the arguments object's own plain length, because the length used
    // for the bounds came from a property read.
    if (plain && final_index <= *plain && array_reserved_slots(heap, v) >= count) {
      if (auto e = agent_charge(agent, count)) return Thrown{*e};
      const auto from = BaseIndex<ObjectRecord>::from_raw(source.handle());
      std::span<Value> slots = elements_get_mut(heap.elements, v);
      for (std::uint64_t i = 0; i < count; ++i) {
        // Element e is read from property slot 3 + e. For a slice from 1 to 3, slots 4 and 5 land
        // in result slots 0 and 1.
        slots[i] = plain_slot_read(heap, from, static_cast<std::uint32_t>(3 + k + i), 0);
      }
      return fresh.value();
    }
  }
  std::uint64_t n = 0;
  for (; k < final_index; ++k, ++n) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    std::uint64_t next = array_next_maybe_present(agent, scoped_object_get(agent, o), k, final_index);
    // The result index advances by the same distance as the source index, so skipped holes keep
    // their width: a jump from k = 2 to 7 adds 5 to `n`. An absent element met further down
    // likewise advances both without a write.
    n += next - k;
    k = next;
    if (k >= final_index) break;
    QW_TRY(present, object_get_if_present(agent, scoped_object_get(agent, o), k));
    if (!present) continue;
    QW_TRY_VOID(rooted_create_index(agent, a, n, *present));
  }
  // Holes write nothing, so a result with trailing holes would not get its length from the element
  // writes alone; a species object may not track a length at all.
  QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, a), kLengthKey, number_from_u64(agent.heap, n)));
  return scoped_object_get(agent, a).value();
}

Completion<Value> Array_prototype_shift(Agent& agent, Value this_value, ArgumentsList) {
  // When the direct path returns none it has changed nothing, so the general steps can start from
  // the beginning.
  if (auto shifted = shift_direct(agent, this_value)) return *shifted;
  RootScope scope(agent);
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  if (length == 0) {
    // The length is written even when it is already 0: a script can observe the Set, and it can
    // throw.
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, o), kLengthKey, Value::integer(0)));
    return Value::undefined();
  }
  QW_TRY(first, rooted_get_index(agent, o, 0));
  // The result must survive the moves below, which can run accessors or proxy traps and allocate.
  RootWord first_root = scoped_root_value_word(agent, first);
  // Ascending order matters: index k - 1 has already been moved down when k is written over it.
  for (std::uint64_t k = 1; k < length; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    QW_TRY_VOID(rooted_move_index(agent, o, k, k - 1));
  }
  // After the moves the last index still holds its old element. It is deleted explicitly because
  // setting the length of an object that is not an Array removes no elements.
  QW_TRY_VOID(rooted_delete_index(agent, o, length - 1));
  QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, o), kLengthKey, number_from_u64(agent.heap, length - 1)));
  return scoped_value_get(agent, first_root);
}

Completion<Value> Array_prototype_unshift(Agent& agent, Value this_value, ArgumentsList arguments) {
  return with_scoped(agent, arguments, [&](ScopedArgumentsIndex items) -> Completion<Value> {
    // If this returns none, the cursor in `items` still stands at the first item, and the general
    // steps below read the items from there.
    if (auto done = unshift_direct(agent, this_value, items, arguments.size())) return *done;
    RootScope scope(agent);
    QW_TRY(object, to_object(agent, this_value));
    ScopedIndex o = scoped_root_object(agent, object);
    QW_TRY(length, length_of_array_like(agent, object));
    std::uint64_t count = arguments.size();
    if (count > 0) {
      // Tested before the first move, so an overflow leaves the object unchanged; a sum of exactly
      // 2^53 - 1 is still accepted.
      if (length + count > kMaxSafeLength) return Thrown{array_type_error(agent, "Array length overflow")};
      // The moves run from the top down so that no unmoved element is overwritten. With length 3
      // and count 2 they are 2 to 4, 1 to 3 and 0 to 2.
      for (std::uint64_t k = length; k > 0; --k) {
        if (auto e = array_loop_tick(agent)) return Thrown{*e};
        QW_TRY_VOID(rooted_move_index(agent, o, k - 1, k + count - 1));
      }
      std::uint64_t j = 0;
      while (std::optional<Value> item = scoped_arguments_list_next(agent, items)) {
        QW_TRY_VOID(rooted_set_index(agent, o, j, *item));
        ++j;
      }
    }
    Value new_length = number_from_u64(agent.heap, length + count);
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, o), kLengthKey, new_length));
    return new_length;
  });
}

}  // namespace behaviours

}  // namespace kelvo
