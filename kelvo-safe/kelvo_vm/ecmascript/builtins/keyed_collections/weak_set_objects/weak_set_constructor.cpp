#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"

namespace kelvo {

namespace behaviours {

Completion<Value> WeakSet_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  RootScope scope(agent);
  RootWord iterable_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(set, keyed_collection_create(agent, new_target, PrototypeIntrinsicId::WeakSetPrototype,
                                      "calling a builtin WeakSet constructor without new is forbidden"));
  Value iterable = scoped_value_get(agent, iterable_root);
  if (iterable.is_undefined() || iterable.is_null()) return set.value();
  ScopedIndex set_root = scoped_root_object(agent, set);
  QW_TRY(adder, keyed_collection_adder(agent, set_root, "add", "not a function"));
  iterable = scoped_value_get(agent, iterable_root);
  if (is_builtin_behaviour(agent, adder, &WeakSet_prototype_add) && keyed_plain_dense_array(agent, iterable)) {
    QW_TRY_VOID(weak_set_add_array_values(agent, scoped_object_get(agent, set_root), Object::make(Tag::Array, iterable.handle())));
    return scoped_object_get(agent, set_root).value();
  }
  QW_TRY_VOID(add_values_from_iterable(agent, set_root, iterable, adder));
  return scoped_object_get(agent, set_root).value();
}

}  // namespace behaviours

}  // namespace kelvo
