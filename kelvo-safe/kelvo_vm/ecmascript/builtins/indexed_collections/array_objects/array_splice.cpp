// Array.prototype.splice and toSpliced.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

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

}  // namespace

namespace behaviours {

Completion<Value> Array_prototype_splice(Agent& agent, Value this_value, ArgumentsList arguments) {
  return with_scoped(agent, arguments, [&](ScopedArgumentsIndex items) -> Completion<Value> {
    RootScope scope(agent);
    ScopedIndex o;
    QW_TRY(range, splice_range(agent, this_value, arguments.size(), items, o));
    QW_TRY(created, array_species_create(agent, scoped_object_get(agent, o), range.removed));
    ScopedIndex a = scoped_root_object(agent, Object::make(created.tag(), created.handle()));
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
