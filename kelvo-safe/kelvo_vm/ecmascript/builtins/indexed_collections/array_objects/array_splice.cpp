// Array.prototype.splice and toSpliced.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"

namespace kelvo {

namespace {

struct SpliceRange {
  std::uint64_t length;
  std::uint64_t start;
  std::uint64_t removed;
  std::uint64_t inserted;
};

// The steps splice and toSpliced share: the object rooted at `o`, its
// length, the start and the count removed, from the first two arguments
// (taken from the rooted list's cursor, which is left at the first item).
Completion<SpliceRange> splice_range(Agent& agent, Value this_value, std::size_t argument_count,
                                     ScopedArgumentsIndex arguments, ScopedIndex& o) {
  RootWord start_root = scoped_root_value_word(agent, scoped_arguments_list_next(agent, arguments).value_or(Value::undefined()));
  RootWord count_root = scoped_root_value_word(agent, scoped_arguments_list_next(agent, arguments).value_or(Value::undefined()));
  QW_TRY(object, to_object(agent, this_value));
  o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  QW_TRY(relative_start, array_integer_argument(agent, scoped_value_get(agent, start_root)));
  SpliceRange range{length, relative_index(relative_start, length), 0, argument_count > 2 ? argument_count - 2 : 0};
  if (argument_count == 1) {
    range.removed = length - range.start;
  } else if (argument_count > 1) {
    QW_TRY(count, array_integer_argument(agent, scoped_value_get(agent, count_root)));
    range.removed = count <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(count), length - range.start);
  }
  if (length + range.inserted - range.removed > kMaxSafeLength) {
    return Thrown{array_type_error(agent, "Target index overflowed")};
  }
  return range;
}

// Runs `count` element steps through `run(first, n)`, which does steps
// first to first + n - 1 in order, charging them as one array_loop_tick
// each would: a limit check falls between the same two steps, and its
// error stops the run there, with the steps before it done.
template <class Run>
std::optional<Value> charged_steps(Agent& agent, std::uint64_t count, Run&& run) {
  for (std::uint64_t done = 0; done < count;) {
    if (agent.step_countdown <= 1) {
      agent.step_countdown = 1;
      if (std::optional<Value> e = agent_check_limits(agent)) return e;
      run(done, 1);
      ++done;
      continue;
    }
    const std::uint64_t n = std::min<std::uint64_t>(count - done, agent.step_countdown - 1u);
    agent.step_countdown -= static_cast<std::uint32_t>(n);
    run(done, n);
    done += n;
  }
  return std::nullopt;
}

// splice of a dense Array without element descriptors, whose sets need no
// look-up (array_is_fast_settable), into a fresh removed-elements Array of
// exactly that room: the removed slots are copied out, the tail moves in
// place in the order the general steps move it, and the items fill the
// gap. None when it does not apply (nothing is changed and the general
// steps run); else its result, or the error of a limit check met on the way.
std::optional<Completion<Value>> splice_direct(Agent& agent, ScopedIndex o_root, ScopedIndex a_root,
                                               const SpliceRange& range, ScopedArgumentsIndex items) {
  Heap& heap = agent.heap;
  const Object o = scoped_object_get(agent, o_root), a = scoped_object_get(agent, a_root);
  const std::uint64_t length = range.length, start = range.start, removed = range.removed, inserted = range.inserted;
  if (!direct_path_array(agent, o.value()) || !direct_path_array(agent, a.value()) || o == a) return std::nullopt;
  if (array_length(agent, o) != length || length + inserted >= (1ull << 32) ||
      !array_has_no_element_descriptors(agent, o) || !array_is_dense(agent, o) || !array_is_fast_settable(agent, o)) {
    return std::nullopt;
  }
  if (array_length(agent, a) != removed || !array_is_fast_writable(agent, a)) return std::nullopt;
  if (removed != 0 && array_reserved_slots(heap, heap.get(BaseIndex<ArrayRecord>::from_raw(a.handle())).elements) < removed) {
    return std::nullopt;
  }
  const std::uint64_t new_length = length - removed + inserted;
  if (inserted > removed) {
    if (inserted - removed > kArrayUncheckedGrowth) return std::nullopt;
    if (array_reserve(agent, o, static_cast<std::uint32_t>(inserted - removed))) return std::nullopt;
  }
  auto slots_of = [&] { return elements_get_mut(heap.elements, array_element_vector(heap, o)); };
  // The removed elements, in ascending order.
  if (auto e = charged_steps(agent, removed, [&](std::uint64_t first, std::uint64_t n) {
        std::span<Value> to = elements_get_mut(heap.elements, heap.get(BaseIndex<ArrayRecord>::from_raw(a.handle())).elements);
        std::span<Value> from = slots_of();
        for (std::uint64_t k = first; k < first + n; ++k) to[k] = from[start + k];
      })) {
    return Completion<Value>(Thrown{*e});
  }
  const std::uint64_t moved = length - start - removed;
  if (inserted < removed) {
    // The tail moves down from its first element; the slots left behind
    // become holes from the last one down; the length follows at the end.
    if (auto e = charged_steps(agent, moved, [&](std::uint64_t first, std::uint64_t n) {
          std::span<Value> slots = slots_of();
          for (std::uint64_t k = start + first; k < start + first + n; ++k) slots[k + inserted] = slots[k + removed];
        })) {
      return Completion<Value>(Thrown{*e});
    }
    if (auto e = charged_steps(agent, removed - inserted, [&](std::uint64_t first, std::uint64_t n) {
          std::span<Value> slots = slots_of();
          for (std::uint64_t k = length - first; k > length - first - n; --k) slots[k - 1] = Value();
        })) {
      return Completion<Value>(Thrown{*e});
    }
  } else if (inserted > removed) {
    // The tail moves up from its last element; the first move lengthens the
    // array to its new length.
    if (auto e = charged_steps(agent, moved, [&](std::uint64_t first, std::uint64_t n) {
          if (first == 0) array_set_length_in_capacity(agent, o, static_cast<std::uint32_t>(new_length));
          std::span<Value> slots = slots_of();
          for (std::uint64_t k = length - removed - first; k > length - removed - first - n; --k) {
            slots[k + inserted - 1] = slots[k + removed - 1];
          }
        })) {
      return Completion<Value>(Thrown{*e});
    }
  }
  if (array_length(agent, o) != new_length) {
    if (new_length > array_length(agent, o)) {
      array_set_length_in_capacity(agent, o, static_cast<std::uint32_t>(new_length));
    } else {
      array_element_vector(heap, o).length = static_cast<std::uint32_t>(new_length);
    }
  }
  std::span<Value> slots = slots_of();
  std::uint64_t k = start;
  while (std::optional<Value> item = scoped_arguments_list_next(agent, items)) slots[k++] = *item;
  return Completion<Value>(a.value());
}

}  // namespace

namespace behaviours {

Completion<Value> Array_prototype_splice(Agent& agent, Value this_value, ArgumentsList arguments) {
  return with_scoped(agent, arguments, [&](ScopedArgumentsIndex items) -> Completion<Value> {
    RootScope scope(agent);
    ScopedIndex o;
    QW_TRY(range, splice_range(agent, this_value, arguments.size(), items, o));
    QW_TRY(created, array_species_create(agent, scoped_object_get(agent, o), range.removed));
    ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
    if (std::optional<Completion<Value>> done = splice_direct(agent, o, a, range, items)) return *done;
    for (std::uint64_t k = 0; k < range.removed; ++k) {
      if (auto e = array_loop_tick(agent)) return Thrown{*e};
      QW_TRY(present, object_get_if_present(agent, scoped_object_get(agent, o), range.start + k));
      if (present) QW_TRY_VOID(rooted_write_result(agent, a, k, *present));
    }
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, a), kLengthKey, number_from_u64(agent.heap, range.removed)));
    std::uint64_t length = range.length, start = range.start, removed = range.removed, inserted = range.inserted;
    if (inserted < removed) {
      for (std::uint64_t k = start; k < length - removed; ++k) {
        if (auto e = array_loop_tick(agent)) return Thrown{*e};
        QW_TRY_VOID(rooted_move_index(agent, o, k + removed, k + inserted));
      }
      for (std::uint64_t k = length; k > length - removed + inserted; --k) {
        if (auto e = array_loop_tick(agent)) return Thrown{*e};
        QW_TRY_VOID(rooted_delete_index(agent, o, k - 1));
      }
    } else if (inserted > removed) {
      for (std::uint64_t k = length - removed; k > start; --k) {
        if (auto e = array_loop_tick(agent)) return Thrown{*e};
        QW_TRY_VOID(rooted_move_index(agent, o, k + removed - 1, k + inserted - 1));
      }
    }
    std::uint64_t k = start;
    while (std::optional<Value> item = scoped_arguments_list_next(agent, items)) {
      QW_TRY_VOID(rooted_set_index(agent, o, k, *item));
      ++k;
    }
    Value new_length = number_from_u64(agent.heap, length - removed + inserted);
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, o), kLengthKey, new_length));
    return scoped_object_get(agent, a).value();
  });
}

Completion<Value> Array_prototype_toSpliced(Agent& agent, Value this_value, ArgumentsList arguments) {
  return with_scoped(agent, arguments, [&](ScopedArgumentsIndex items) -> Completion<Value> {
    RootScope scope(agent);
    ScopedIndex o;
    QW_TRY(range, splice_range(agent, this_value, arguments.size(), items, o));
    std::uint64_t new_length = range.length + range.inserted - range.removed;
    QW_TRY(created, array_create_default(agent, new_length));
    ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
    std::uint64_t i = 0;
    for (; i < range.start; ++i) {
      if (auto e = array_loop_tick(agent)) return Thrown{*e};
      QW_TRY(element, rooted_get_index(agent, o, i));
      QW_TRY_VOID(rooted_write_result(agent, a, i, element));
    }
    while (std::optional<Value> item = scoped_arguments_list_next(agent, items)) {
      QW_TRY_VOID(rooted_write_result(agent, a, i, *item));
      ++i;
    }
    for (std::uint64_t r = range.start + range.removed; i < new_length; ++i, ++r) {
      if (auto e = array_loop_tick(agent)) return Thrown{*e};
      QW_TRY(element, rooted_get_index(agent, o, r));
      QW_TRY_VOID(rooted_write_result(agent, a, i, element));
    }
    return scoped_object_get(agent, a).value();
  });
}

}  // namespace behaviours

}  // namespace kelvo
