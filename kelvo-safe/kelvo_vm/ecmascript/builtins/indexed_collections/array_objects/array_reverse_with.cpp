// Array.prototype.reverse, toReversed and with.
#include <algorithm>
#include <span>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

// A fresh Array of `length` whose element k is `element(k)`.
template <class Element>
Completion<Value> fresh_copy(Agent& agent, std::uint64_t length, Element element) {
  // The new Array is rooted before the loop because element(k) can run user code, and every write
  // goes through that root. An error from element(k) or the tick abandons the half-filled Array,
  // which no script has seen yet.
  QW_TRY(created, array_create_default(agent, length));
  ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
  for (std::uint64_t k = 0; k < length; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    QW_TRY(v, element(k));
    QW_TRY_VOID(rooted_write_result(agent, a, k, v));
  }
  return scoped_object_get(agent, a).value();
}

// The this value as a non-empty dense Array without element descriptors,
// whose storage reverse, toReversed and with use directly.
std::optional<Object> dense_plain_array(Agent& agent, Value this_value) {
  // An empty Array declines as well, so the callers' generic paths deal with length 0. Density
  // matters because a hole would have to be looked up on the prototypes, which raw slots cannot
  // do.
  std::optional<Object> array = direct_path_array(agent, this_value);
  if (!array || array_length(agent, *array) == 0 || !array_has_no_element_descriptors(agent, *array) ||
      !array_is_dense(agent, *array)) {
    return std::nullopt;
  }
  return array;
}

// A fresh Array (the running realm's %Array.prototype%)
// holding a copy of the array's storage, and its slots. The copy is charged
// as the element loop it stands for, a step an element, before it is made.
Completion<std::pair<Object, std::span<Value>>> storage_copy(Agent& agent, Object array) {
  // Charging first means that a run ended by the limits never makes the copy.
  if (auto e = agent_charge_bulk(agent, array_length(agent, array))) return Thrown{*e};
  Heap& heap = agent.heap;
  ElementsVector source = array_element_vector(heap, array);
  ElementsVector copy = elements_clone_in_class(heap.elements, source);
  Object fresh = object_made_in_running_realm(agent, heap_push_array(heap, ArrayRecord{copy, BackingSlot()}));
  // The span points straight into element storage, so callers finish writing through it before
  // they do anything that could allocate elements.
  return std::pair<Object, std::span<Value>>{fresh, elements_get_mut(heap.elements, copy)};
}

}  // namespace

namespace behaviours {

// A dense Array is reversed in place in its slots. Anything else swaps pairs from the outside in,
// through has, get, set and delete, each of which may run user code; hence the roots and the fresh
// existence checks for each pair.
Completion<Value> Array_prototype_reverse(Agent& agent, Value this_value, ArgumentsList) {
  if (std::optional<Object> array = dense_plain_array(agent, this_value)) {
    std::span<Value> slots = elements_get_mut(agent.heap.elements, array_elements(agent.heap, *array).vector);
    std::reverse(slots.begin(), slots.end());
    return this_value;
  }
  RootScope scope(agent);
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  // Both root words are made once and refilled for each pair, so a long loop adds no roots.
  RootWord lower_value = scoped_root_value_word(agent, Value::undefined());
  RootWord upper_value = scoped_root_value_word(agent, Value::undefined());
  // The middle element of an odd length stays where it is: length 5 swaps 0 with 4 and 1 with 3,
  // and never touches 2.
  for (std::uint64_t lower = 0; lower < length / 2; ++lower) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    // A pair whose two indexes are both absent swaps nothing: step to the
    // next pair with a present index.
    Object source = scoped_object_get(agent, o);
    std::uint64_t next_lower = array_next_maybe_present(agent, source, lower, length / 2);
    std::int64_t upper_present = array_previous_maybe_present(agent, source, static_cast<std::int64_t>(length - lower - 1));
    // The present upper index is turned back into the pair it belongs to: with length 100, a
    // present index 80 belongs to pair 19, as 100 - 1 - 19 = 80. A negative result means nothing
    // is left on that side, so only next_lower can name another pair.
    std::uint64_t next_upper_pair =
        upper_present < 0 ? length / 2 : length - 1 - static_cast<std::uint64_t>(upper_present);
    lower = std::min(next_lower, next_upper_pair);
    if (lower >= length / 2) break;
    std::uint64_t upper = length - lower - 1;
    // Both sides are read before either is written, lower first, since getters and proxy traps can
    // observe the order. The lower value is rooted because reading the upper one may run user
    // code.
    QW_TRY(lower_exists, rooted_has_index(agent, o, lower));
    if (lower_exists) {
      QW_TRY(v, rooted_get_index(agent, o, lower));
      scoped_value_replace(agent, lower_value, v);
    }
    QW_TRY(upper_exists, rooted_has_index(agent, o, upper));
    if (upper_exists) {
      QW_TRY(v, rooted_get_index(agent, o, upper));
      scoped_value_replace(agent, upper_value, v);
    }
    // Both present is a plain swap; one present moves its value across and deletes the index it
    // came from, so the hole moves too. Neither present does nothing, which can still happen
    // because the skip above only finds indexes that may be present.
    if (upper_exists) {
      QW_TRY_VOID(rooted_set_index(agent, o, lower, scoped_value_get(agent, upper_value)));
    } else if (lower_exists) {
      QW_TRY_VOID(rooted_delete_index(agent, o, lower));
    }
    if (lower_exists) {
      QW_TRY_VOID(rooted_set_index(agent, o, upper, scoped_value_get(agent, lower_value)));
    } else if (upper_exists) {
      QW_TRY_VOID(rooted_delete_index(agent, o, upper));
    }
  }
  return scoped_object_get(agent, o).value();
}

// The source is never changed. The direct path needs a dense Array because the generic one reads
// holes as ordinary properties, so they turn into undefined or a prototype's value instead of
// staying holes.
Completion<Value> Array_prototype_toReversed(Agent& agent, Value this_value, ArgumentsList) {
  if (std::optional<Object> array = dense_plain_array(agent, this_value)) {
    QW_TRY(copied, storage_copy(agent, *array));
    auto [fresh, slots] = copied;
    std::reverse(slots.begin(), slots.end());
    return fresh.value();
  }
  RootScope scope(agent);
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  // For length 3, k = 0, 1, 2 reads the indexes 2, 1, 0.
  return fresh_copy(agent, length, [&](std::uint64_t k) { return rooted_get_index(agent, o, length - k - 1); });
}

Completion<Value> Array_prototype_with(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value index_argument = argument_at(arguments, 0);
  std::optional<Object> array = dense_plain_array(agent, this_value);
  // Only an inline integer index goes direct, as converting another value may run user code that
  // changes the Array. A missing index is undefined and so takes the generic path.
  if (array && index_argument.tag() == Tag::Integer) {
    std::int64_t length = array_length(agent, *array);
    std::int64_t relative = index_argument.int_payload();
    // With length 4, -1 gives 3, while -5 gives -1 and throws. The range is checked before the
    // copy, so a bad index costs no allocation.
    std::int64_t actual = relative >= 0 ? relative : length + relative;
    if (actual < 0 || actual >= length) {
      return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "invalid or out-of-range index")};
    }
    QW_TRY(copied, storage_copy(agent, *array));
    auto [fresh, slots] = copied;
    slots[static_cast<std::size_t>(actual)] = argument_at(arguments, 1);
    return fresh.value();
  }
  RootScope scope(agent);
  RootWord index = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord value = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  // The length is read before the index is converted, so user code in that conversion cannot alter
  // the bound checked below or the length of the result.
  QW_TRY(relative, array_integer_argument(agent, scoped_value_get(agent, index)));
  std::int64_t actual = relative >= 0 ? relative : static_cast<std::int64_t>(length) + relative;
  if (relative == INT64_MIN || actual < 0 || static_cast<std::uint64_t>(actual) >= length) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "invalid or out-of-range index")};
  }
  return fresh_copy(agent, length, [&](std::uint64_t k) -> Completion<Value> {
    // The replaced index is never read from the source, so a getter there does not run.
    if (k == static_cast<std::uint64_t>(actual)) return scoped_value_get(agent, value);
    return rooted_get_index(agent, o, k);
  });
}

}  // namespace behaviours

}  // namespace kelvo
