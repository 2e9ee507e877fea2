#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"

namespace kelvo {

namespace behaviours {

Completion<Value> WeakMap_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  RootScope scope(agent);
  RootWord iterable_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(map, keyed_collection_create(agent, new_target, PrototypeIntrinsicId::WeakMapPrototype,
                                      "WeakMap Constructor requires 'new'"));
  Value iterable = scoped_value_get(agent, iterable_root);
  if (iterable.is_undefined() || iterable.is_null()) return map.value();
  ScopedIndex map_root = scoped_root_object(agent, map);
  QW_TRY(adder, keyed_collection_adder(agent, map_root, "set", "WeakMap.prototype.set is not callable"));
  QW_TRY_VOID(add_entries_from_iterable(agent, map_root, scoped_value_get(agent, iterable_root), adder));
  return scoped_object_get(agent, map_root).value();
}

}  // namespace behaviours

}  // namespace kelvo
