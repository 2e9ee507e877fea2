// Array.prototype.sort and toSorted over the shared sort machinery.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/sorting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

// Undefined is accepted and selects the default order; null is not callable and is refused.
bool is_comparator(Agent& agent, Value v) { return v.is_undefined() || value_to_callable(agent, v).has_value(); }

}  // namespace

namespace behaviours {

Completion<Value> Array_prototype_sort(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value comparefn = argument_at(arguments, 0);
  // The comparator is tested before the this value is converted or its length read, so a bad one
  // throws with no effect a script could observe.
  if (!is_comparator(agent, comparefn)) return Thrown{array_type_error(agent, "")};
  RootScope scope(agent);
  RootWord compare_root = scoped_root_value_word(agent, comparefn);
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  // The values are collected and sorted in a separate list, so the comparator never sees a
  // half-written array. Holes are left out, so `count` may be below `length`: [3, hole, 1] gives
  // the list 1, 3.
  QW_TRY(list, sort_indexed_properties(agent, o, length, SortHoles::Skip, compare_root));
  std::uint64_t count = value_vec_len(agent, list);
  // The comparator may have changed the array: the storage test is taken
  // after the sort. The sorted values, then holes, go straight into the
  // slots, for the ticks the generic write-back would charge.
  std::optional<Object> array = array_storage_for_writes(agent, scoped_object_get(agent, o).value());
  // The length must still be the one read before the sort: the loops below write `length` slots,
  // and a comparator that shortened the array would leave fewer.
  if (array && array_length(agent, *array) == length) {
    // Charging comes before the first write, so a limit error on this path leaves the slots as
    // they were.
    if (auto e = agent_charge(agent, length)) return Thrown{*e};
    Heap& heap = agent.heap;
    std::span<Value> slots = elements_get_mut(heap.elements, array_element_vector(heap, *array));
    for (std::uint32_t k = 0; k < count; ++k) slots[k] = *value_vec_get(agent, list, k);
    // The skipped holes gather at the end: [3, hole, 1] with count 2 ends as 1, 3, hole.
    for (std::uint64_t k = count; k < length; ++k) slots[k] = Value();
    return array->value();
  }
  std::uint64_t j = 0;
  for (; j < count; ++j) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    QW_TRY_VOID(rooted_set_index(agent, o, j, *value_vec_get(agent, list, static_cast<std::uint32_t>(j))));
  }
  // `j` carries on from the last sorted value, so what remains up to the old length is deleted.
  // Without this, an array with holes would keep stale copies of values already moved to the
  // front.
  for (; j < length; ++j) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    // Long runs of holes are jumped over in one step; reaching `length` means nothing is left to
    // delete.
    j = array_next_maybe_present(agent, scoped_object_get(agent, o), j, length);
    if (j >= length) break;
    QW_TRY_VOID(rooted_delete_index(agent, o, j));
  }
  return scoped_object_get(agent, o).value();
}

Completion<Value> Array_prototype_toSorted(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value comparefn = argument_at(arguments, 0);
  if (!is_comparator(agent, comparefn)) {
    return Thrown{array_type_error(agent, "The comparison function must be either a function or undefined")};
  }
  RootScope scope(agent);
  RootWord compare_root = scoped_root_value_word(agent, comparefn);
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  // The fresh array reserves its length at once; the sorted values are then
  // written straight into its storage (no script can reach it meanwhile).
  bool direct = !agent.array_direct_paths_disabled && length < kArrayLengthLimit;
  // On the direct path the array starts with length 0 and room for `length` elements; its length
  // is raised once the sorted list exists. Either way it is created before the comparator first
  // runs, so a failure to create it comes first.
  QW_TRY(created, direct ? array_create(agent, 0, length) : array_create_default(agent, length));
  ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
  // Holes are read as ordinary elements here, unlike in sort, so the list has exactly `length`
  // entries: [3, hole, 1] gives 1, 3, undefined when no prototype supplies index 1.
  QW_TRY(list, sort_indexed_properties(agent, o, length, SortHoles::ReadThrough, compare_root));
  if (direct) {
    Object fresh = scoped_object_get(agent, a);
    if (value_vec_len(agent, list) != length) engine_fatal("the sorted list holds every element");
    // The length has to be set before the span is taken, since the span's size bounds the copy
    // loop; the slots are then all filled with no allocation between.
    array_set_length_in_capacity(agent, fresh, static_cast<std::uint32_t>(length));
    Heap& heap = agent.heap;
    std::span<Value> slots = elements_get_mut(heap.elements, array_element_vector(heap, fresh));
    for (std::uint32_t j = 0; j < slots.size(); ++j) slots[j] = *value_vec_get(agent, list, j);
    return fresh.value();
  }
  for (std::uint64_t j = 0; j < length; ++j) {
    QW_TRY_VOID(rooted_write_result(agent, a, j, *value_vec_get(agent, list, static_cast<std::uint32_t>(j))));
  }
  return scoped_object_get(agent, a).value();
}

}  // namespace behaviours

}  // namespace kelvo
