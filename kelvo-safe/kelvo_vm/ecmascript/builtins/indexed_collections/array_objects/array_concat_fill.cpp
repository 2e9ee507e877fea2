// Array.prototype.concat, copyWithin and fill.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

namespace {

// IsConcatSpreadable of the rooted value: Symbol.isConcatSpreadable when
// defined, else IsArray (of the value read back after the getter).
Completion<bool> is_concat_spreadable(Agent& agent, RootWord value) {
  Value v = scoped_value_get(agent, value);
  if (!v.is_object()) return false;
  PropertyKey key = PropertyKey::from_value_unchecked(
      Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::IsConcatSpreadable)));
  QW_TRY(spreadable, get_try_first(agent, Object::make(v.tag(), v.handle()), key));
  if (!spreadable.is_undefined()) return to_boolean(agent.heap, spreadable);
  return is_array(agent, scoped_value_get(agent, value));
}

// The direct copy of a spreadable E onto the result A: when both are plain
// Arrays (A exactly n long and writable, E dense without descriptors and
// still `length` long), E's values are appended to A's storage as data
// elements, charged a step an element as the element loop would be (one
// tick when E is empty). None when the copy does not apply.
std::optional<Completion<std::uint64_t>> concat_direct(Agent& agent, Object result, Object element, std::uint64_t n,
                                                       std::uint64_t length) {
  std::optional<Object> a = direct_path_array(agent, result.value());
  std::optional<Object> e = direct_path_array(agent, element.value());
  if (!a || !e || *a == *e || n + length > 0xFFFFFFFEull) return std::nullopt;
  if (array_length(agent, *a) != n || array_length(agent, *e) != length) return std::nullopt;
  if (!array_has_no_element_descriptors(agent, *e) || !array_is_dense(agent, *e) || !array_is_fast_writable(agent, *a)) {
    return std::nullopt;
  }
  if (auto error = agent_charge_bulk(agent, std::max<std::uint64_t>(length, 1))) {
    return Completion<std::uint64_t>(Thrown{*error});
  }
  if (length == 0) return Completion<std::uint64_t>(n);
  if (auto error = array_reserve_checked(agent, *a, static_cast<std::uint32_t>(length))) {
    return Completion<std::uint64_t>(Thrown{*error});
  }
  Heap& heap = agent.heap;
  array_set_length_in_capacity(agent, *a, static_cast<std::uint32_t>(n + length));
  ArrayElements source = array_elements(heap, *e);
  std::span<Value> slots = elements_get_mut(heap.elements, array_element_vector(heap, *a));
  if (source.slots.size() < length) engine_fatal("a dense Array has every element up to its length");
  for (std::uint64_t k = 0; k < length; ++k) {
    if (source.slots[k].is_empty()) engine_fatal("a dense Array has every element up to its length");
    slots[n + k] = source.slots[k];
  }
  return Completion<std::uint64_t>(n + length);
}

// Appends E (its elements when spreadable, holes kept as holes) to the
// rooted result from index n: the next index.
Completion<std::uint64_t> concat_one(Agent& agent, ScopedIndex a, std::uint64_t n, RootWord element) {
  QW_TRY(spreadable, is_concat_spreadable(agent, element));
  if (!spreadable) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    if (n >= kMaxSafeLength) return Thrown{array_type_error(agent, "Array overflow")};
    QW_TRY_VOID(rooted_write_result(agent, a, n, scoped_value_get(agent, element)));
    return n + 1;
  }
  Value e = scoped_value_get(agent, element);
  ScopedIndex source = scoped_root_object(agent, Object::make(e.tag(), e.handle()));
  QW_TRY(length, length_of_array_like(agent, scoped_object_get(agent, source)));
  if (n + length > kMaxSafeLength) return Thrown{array_type_error(agent, "Array overflow")};
  if (auto copied = concat_direct(agent, scoped_object_get(agent, a), scoped_object_get(agent, source), n, length)) {
    return *copied;
  }
  for (std::uint64_t k = 0; k < length; ++k, ++n) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    std::uint64_t next = array_next_maybe_present(agent, scoped_object_get(agent, source), k, length);
    n += next - k;
    k = next;
    if (k >= length) break;
    QW_TRY(present, object_get_if_present(agent, scoped_object_get(agent, source), k));
    if (present) QW_TRY_VOID(rooted_write_result(agent, a, n, *present));
  }
  return n;
}

// copyWithin over the storage with inline-integer bounds: the run moved as
// one overlap-safe move, holes as holes (the prototype chain holds no
// index properties, or there are no holes). False when it does not apply.
bool copy_within_direct(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value target_argument = argument_at(arguments, 0), start_argument = argument_at(arguments, 1);
  if (target_argument.tag() != Tag::Integer || start_argument.tag() != Tag::Integer) return false;
  std::optional<Object> array = array_storage_for_writes(agent, this_value);
  if (!array) return false;
  Heap& heap = agent.heap;
  std::uint64_t length = array_element_vector(heap, *array).length;
  std::optional<std::uint64_t> final_index = inline_relative_bound(argument_at(arguments, 2), length, length);
  if (!final_index) return false;
  std::uint64_t to = relative_index(target_argument.int_payload(), length);
  std::uint64_t from = relative_index(start_argument.int_payload(), length);
  if (*final_index <= from || to >= length) return true;
  std::uint64_t count = std::min(*final_index - from, length - to);
  std::span<Value> slots = elements_get_mut(heap.elements, array_element_vector(heap, *array));
  if (from < to) {
    std::copy_backward(slots.begin() + static_cast<std::ptrdiff_t>(from),
                       slots.begin() + static_cast<std::ptrdiff_t>(from + count),
                       slots.begin() + static_cast<std::ptrdiff_t>(to + count));
  } else {
    std::copy(slots.begin() + static_cast<std::ptrdiff_t>(from), slots.begin() + static_cast<std::ptrdiff_t>(from + count),
              slots.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return true;
}

// fill over the storage with undefined or inline-integer bounds (its slots
// were counted when the storage was reserved). False when it does not apply.
bool fill_direct(Agent& agent, Value this_value, ArgumentsList arguments) {
  std::optional<Object> array = array_storage_for_writes(agent, this_value);
  if (!array) return false;
  Heap& heap = agent.heap;
  std::uint64_t length = array_element_vector(heap, *array).length;
  std::optional<std::uint64_t> start = inline_relative_bound(argument_at(arguments, 1), length, 0);
  std::optional<std::uint64_t> final_index = inline_relative_bound(argument_at(arguments, 2), length, length);
  if (!start || !final_index) return false;
  if (*start >= *final_index) return true;
  std::span<Value> slots = elements_get_mut(heap.elements, array_element_vector(heap, *array));
  Value value = argument_at(arguments, 0);
  for (std::uint64_t k = *start; k < *final_index; ++k) slots[k] = value;
  return true;
}

}  // namespace

namespace behaviours {

Completion<Value> Array_prototype_concat(Agent& agent, Value this_value, ArgumentsList arguments) {
  return with_scoped(agent, arguments, [&](ScopedArgumentsIndex items) -> Completion<Value> {
    RootScope scope(agent);
    QW_TRY(object, to_object(agent, this_value));
    ScopedIndex o = scoped_root_object(agent, object);
    QW_TRY(created, array_species_create(agent, object, 0));
    ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
    RootWord element = scoped_root_value_word(agent, scoped_object_get(agent, o).value());
    QW_TRY(next, concat_one(agent, a, 0, element));
    std::uint64_t n = next;
    while (std::optional<Value> item = scoped_arguments_list_next(agent, items)) {
      RootScope step(agent);
      RootWord item_root = scoped_root_value_word(agent, *item);
      QW_TRY(after, concat_one(agent, a, n, item_root));
      n = after;
    }
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, a), kLengthKey, number_from_u64(agent.heap, n)));
    return scoped_object_get(agent, a).value();
  });
}

Completion<Value> Array_prototype_copyWithin(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord target_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord start_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  RootWord end_root = scoped_root_value_word(agent, argument_at(arguments, 2));
  if (copy_within_direct(agent, this_value, arguments)) {
    // The storage move, charged as a step per four elements.
    if (this_value.tag() == Tag::Array) {
      const std::uint64_t length = array_elements(agent.heap, Object::make(Tag::Array, this_value.handle())).vector.length;
      if (auto e = agent_charge_bulk(agent, length / 4)) return Thrown{*e};
    }
    return this_value;
  }
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  QW_TRY(target, rooted_relative_bound(agent, target_root, length, 0));
  QW_TRY(start, rooted_relative_bound(agent, start_root, length, 0));
  QW_TRY(final_index, rooted_relative_bound(agent, end_root, length, length));
  std::uint64_t to = target, from = start;
  std::uint64_t count = final_index > from ? std::min(final_index - from, length - to) : 0;
  bool backwards = from < to && to < from + count;
  if (backwards) {
    from += count - 1;
    to += count - 1;
  }
  for (; count > 0; --count) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    QW_TRY_VOID(rooted_move_index(agent, o, from, to));
    if (backwards) {
      --from;
      --to;
    } else {
      ++from;
      ++to;
    }
  }
  return scoped_object_get(agent, o).value();
}

Completion<Value> Array_prototype_fill(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord value = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord start_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  RootWord end_root = scoped_root_value_word(agent, argument_at(arguments, 2));
  if (fill_direct(agent, this_value, arguments)) return this_value;
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  QW_TRY(start, rooted_relative_bound(agent, start_root, length, 0));
  QW_TRY(final_index, rooted_relative_bound(agent, end_root, length, length));
  for (std::uint64_t k = start; k < final_index; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    QW_TRY_VOID(rooted_set_index(agent, o, k, scoped_value_get(agent, value)));
  }
  return scoped_object_get(agent, o).value();
}

}  // namespace behaviours

}  // namespace kelvo
