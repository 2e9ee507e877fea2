// The steps the Map, Set, WeakMap and WeakSet constructors share: the new
// target checks and the new object, the adder lookup, the generic loops
// over an iterable, and the test for an intrinsic adder.
#pragma once

#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// TypeError `without_new` for a call without new; "Function Proxies not yet
// supported" for a new target that is not a function value; else the new
// collection with the prototype new.target asks for.
Completion<Object> keyed_collection_create(Agent& agent, OptionalObject new_target, PrototypeIntrinsicId id,
                                           std::string_view without_new);
// Get(collection, name) (the no-user-code lookup first); TypeError
// `not_callable` when it is not a function value (a function value answered).
Completion<Value> keyed_collection_adder(Agent& agent, ScopedIndex collection, std::string_view name,
                                                 std::string_view not_callable);
// Whether an iterable is an array a constructor may read straight from its
// slots: the intrinsic iteration, no element descriptors and no holes.
bool keyed_plain_dense_array(Agent& agent, Value iterable);
// Whether `f` is a plain builtin function running behaviour `b`.
bool is_builtin_behaviour(Agent& agent, Value f, PlainBehaviour b);
// GetIterator(iterable), then `each(value, k)` for every value with its
// index; an abrupt completion of `each` closes the iterator and is passed
// on, as is one of the steps (without a close).
template <class Each>
Completion<void> keyed_for_each_value(Agent& agent, Value iterable, Each&& each) {
  QW_TRY(record, get_iterator_from_method(agent, iterable));
  RootScope scope(agent);
  ScopedIndex iterator_root = scoped_root_object(agent, record.iterator);
  RootWord next_root = scoped_root_value_word(agent, record.next_method.is_none() ? Value::undefined() : record.next_method.get()->value());
  for (std::uint64_t k = 0;; ++k) {
    RootScope step_scope(agent);
    Value next = scoped_value_get(agent, next_root);
    IteratorRecord current{scoped_object_get(agent, iterator_root),
                           next.is_undefined() ? OptionalFunction() : OptionalFunction(FunctionValue::unchecked(next))};
    QW_TRY(step, iterator_next_result(agent, current));
    if (step.done) return {};
    Completion<void> r = each(step.value, k);
    if (r.is_throw()) {
      return Thrown{iterator_close_with_error_scoped(agent, scoped_object_get(agent, iterator_root), r.error().value)};
    }
  }
}

// AddEntriesFromIterable: for each item, adder(collection, item[0], item[1]);
// an item that is no object is TypeError "Invalid iterator next return
// value". Abrupt completions after the step close the iterator.
Completion<void> add_entries_from_iterable(Agent& agent, ScopedIndex collection, Value iterable, Value adder);
// The same with adder(collection, value) for each value.
Completion<void> add_values_from_iterable(Agent& agent, ScopedIndex collection, Value iterable, Value adder);

}  // namespace kelvo
