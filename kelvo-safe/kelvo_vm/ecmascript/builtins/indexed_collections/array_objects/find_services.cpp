/*
 * Searches an indexed object with a caller's predicate, and compares two values under
 * SameValueZero. Both exported searches pass a small element reader to one shared loop, so the
 * callable check, rooting, budget ticks and predicate calls are common to them and just the read
 * of element k differs. The predicate can run user code on every turn, so the loop keeps what it
 * needs later in roots and fetches it again after each call. The comparison settles strings and
 * numbers itself and leaves other pairs to the general routine.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/find_services.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

template <class ReadElement>
Completion<FindResult> find_with(Agent& agent, ScopedIndex object, std::uint64_t length, FindDirection direction,
                                 RootWord predicate, Value this_arg, ReadElement read) {
  std::optional<CallableValue> f = value_to_callable(agent, scoped_value_get(agent, predicate));
  if (!f) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Predicate is not a function")};
  RootScope scope(agent);
  RootWord this_root = scoped_root_value_word(agent, this_arg);
  // The caller's own root slot is rewritten with the checked callable and then serves as the
  // callee's root.
  ScopedIndex callee = scoped_value_set_object(agent, predicate, Object::make(f->tag(), f->handle()));
  PreparedCall call = prepare_callback_call(agent, callee);
  RootWord element_root = scoped_root_value_word(agent, Value::undefined());
  for (std::uint64_t i = 0; i < length; ++i) {
    // With length 5, a descending search maps i = 0 to k = 4 and i = 4 to k = 0; since i < length,
    // the unsigned subtraction cannot wrap.
    std::uint64_t k = direction == FindDirection::Ascending ? i : length - 1 - i;
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    QW_TRY(element, read(scoped_object_get(agent, object), k));
    scoped_value_replace(agent, element_root, element);
    Value arguments[3] = {element, number_from_u64(agent.heap, k), scoped_object_get(agent, object).value()};
    QW_TRY(result, call_prepared_callback(agent, call, scoped_value_get(agent, this_root), arguments));
    if (to_boolean(agent.heap, result)) {
      // The element comes from its root, because the predicate has run since the local copy was
      // read.
      return FindResult{static_cast<std::int64_t>(k), scoped_value_get(agent, element_root)};
    }
  }
  return FindResult{-1, Value::undefined()};
}

}  // namespace

Completion<FindResult> find_via_predicate(Agent& agent, ScopedIndex object, std::uint64_t length,
                                          FindDirection direction, RootWord predicate, Value this_arg) {
  return find_with(agent, object, length, direction, predicate, this_arg, [&](Object o, std::uint64_t k) -> Completion<Value> {
    // A stored element of an Array is its own data property: [[Get]] answers
    // its value.
    if (!agent.array_direct_paths_disabled) {
      // No answer here, as for a hole, falls through to the full lookup, which can still find an
      // inherited value.
      if (std::optional<Value> slot = array_present_slot(agent.heap, o, k)) return *slot;
    }
    return get_try_first(agent, o, PropertyKey::integer(static_cast<std::int64_t>(k)));
  });
}

Completion<FindResult> typed_array_find_via_predicate(Agent& agent, ScopedIndex typed_array, std::uint64_t length,
                                                      FindDirection direction, RootWord predicate, Value this_arg) {
  return find_with(agent, typed_array, length, direction, predicate, this_arg,
                   [&](Object o, std::uint64_t k) -> Completion<Value> {
                     return typed_array_element_or_undefined(agent, o, static_cast<std::int64_t>(k));
                   });
}

bool same_value_zero_inline(Agent& agent, Value x, Value y) {
  Heap& heap = agent.heap;
  if (x.tag() == Tag::String && y.tag() == Tag::String) {
    return x.handle() == y.handle() || string_bytes(heap, x) == string_bytes(heap, y);
  }
  if (x.tag() == Tag::SmallString && y.tag() == Tag::SmallString) return x == y;
  // One operand is a heap String and the other a SmallString; answering false relies on a given
  // text never existing in both forms.
  if (x.is_string() && y.is_string()) return false;
  if (x.is_number() && y.is_number()) {
    if (x.tag() == Tag::Integer && y.tag() == Tag::Integer) return x == y;
    double a = number_to_f64(heap, x), b = number_to_f64(heap, y);
    // NaN matches NaN, and == already makes +0 equal to -0; an Integer 1 matches a double 1.0
    // here.
    return a == b || (std::isnan(a) && std::isnan(b));
  }
  return same_value_zero(heap, x, y);
}

}  // namespace kelvo
