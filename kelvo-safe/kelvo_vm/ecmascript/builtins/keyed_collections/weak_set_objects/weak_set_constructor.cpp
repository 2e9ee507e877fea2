#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"

namespace kelvo {

namespace {

// The shortcut for a dense array with the intrinsic iteration and adder:
// every element is checked before any is added.
Completion<bool> weak_set_fill_from_array(Agent& agent, Object set, Value iterable, Value adder) {
  if (!is_builtin_behaviour(agent, adder, &behaviours::WeakSet_prototype_add) || !keyed_plain_dense_array(agent, iterable)) {
    return false;
  }
  QW_TRY_VOID(weak_set_add_array_values(agent, set, Object::make(Tag::Array, iterable.handle())));
  return true;
}

constexpr KeyedConstructor kWeakSet{PrototypeIntrinsicId::WeakSetPrototype,
                                    "calling a builtin WeakSet constructor without new is forbidden", "add",
                                    "not a function", false, &weak_set_fill_from_array};

}  // namespace

namespace behaviours {

Completion<Value> WeakSet_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  return keyed_collection_construct(agent, arguments, new_target, kWeakSet);
}

}  // namespace behaviours

}  // namespace kelvo
