// Array.prototype.concat, copyWithin and fill.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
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

// Appends E (its elements when spreadable, holes kept as holes) to the
// rooted result from index n: the next index.
Completion<std::uint64_t> concat_one(Agent& agent, ScopedIndex a, std::uint64_t n, RootWord element) {
  QW_TRY(spreadable, is_concat_spreadable(agent, element));
  if (!spreadable) {
    if (n >= kMaxSafeLength) return Thrown{array_type_error(agent, "Array overflow")};
    QW_TRY_VOID(rooted_write_result(agent, a, n, scoped_value_get(agent, element)));
    return n + 1;
  }
  Value e = scoped_value_get(agent, element);
  ScopedIndex source = scoped_root_object(agent, Object::make(e.tag(), e.handle()));
  QW_TRY(length, length_of_array_like(agent, scoped_object_get(agent, source)));
  if (n + length > kMaxSafeLength) return Thrown{array_type_error(agent, "Array overflow")};
  for (std::uint64_t k = 0; k < length; ++k, ++n) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    QW_TRY(present, object_get_if_present(agent, scoped_object_get(agent, source), k));
    if (present) QW_TRY_VOID(rooted_write_result(agent, a, n, *present));
  }
  return n;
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
