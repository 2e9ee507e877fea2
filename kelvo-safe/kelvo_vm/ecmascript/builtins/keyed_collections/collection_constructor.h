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

// What one constructor of the four does with its argument.
struct KeyedConstructor {
  PrototypeIntrinsicId prototype;
  std::string_view without_new;
  std::string_view adder_name;
  std::string_view adder_not_callable;
  // The adder takes (item[0], item[1]) of each item, else each value.
  bool entries = false;
  // The array shortcut when the adder is the intrinsic one: whether it took
  // the iterable (no user code runs in it). Null for none.
  Completion<bool> (*shortcut)(Agent& agent, Object collection, Value iterable, Value adder) = nullptr;
};
// The constructor steps: TypeError `without_new` for a call without new,
// "Function Proxies not yet supported" for a new target that is not a
// function value; the collection with the prototype new.target asks for;
// for an iterable other than undefined and null, adder = Get(collection,
// adder_name) (TypeError `adder_not_callable` when it is not a function
// value), then the shortcut or the loop over the iterable calling the
// adder. Abrupt completions after a step close the iterator.
Completion<Value> keyed_collection_construct(Agent& agent, ArgumentsList arguments, OptionalObject new_target,
                                            const KeyedConstructor& c);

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
                           next.is_undefined() ? OptionalFunction() : OptionalFunction(CallableValue::unchecked(next))};
    QW_TRY(step, iterator_next_result(agent, current));
    if (step.done) return {};
    Completion<void> r = each(step.value, k);
    if (r.is_throw()) {
      return Thrown{iterator_close_with_error_scoped(agent, scoped_object_get(agent, iterator_root), r.error().value)};
    }
  }
}

}  // namespace kelvo
