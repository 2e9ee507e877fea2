#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/set/data.h"

namespace kelvo {

namespace behaviours {

Completion<Value> Set_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  RootScope scope(agent);
  RootWord iterable_root = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(set, keyed_collection_create(agent, new_target, PrototypeIntrinsicId::SetPrototype, "Cannot call Set as a function"));
  Value iterable = scoped_value_get(agent, iterable_root);
  if (iterable.is_undefined() || iterable.is_null()) return set.value();
  ScopedIndex set_root = scoped_root_object(agent, set);
  QW_TRY(adder, keyed_collection_adder(agent, set_root, "add", "Invalid adder function"));
  iterable = scoped_value_get(agent, iterable_root);
  if (is_builtin_behaviour(agent, adder, &Set_prototype_add) && keyed_plain_dense_array(agent, iterable)) {
    Object s = scoped_object_get(agent, set_root);
    std::span<const Value> slots = array_elements(agent.heap, Object::make(Tag::Array, iterable.handle())).slots;
    keyed_entries_reserve(agent.heap, set_entries(agent.heap, s), slots.size());
    for (Value v : slots) set_add_value(agent.heap, s, v);
    return s.value();
  }
  QW_TRY_VOID(add_values_from_iterable(agent, set_root, iterable, adder));
  return scoped_object_get(agent, set_root).value();
}

}  // namespace behaviours

}  // namespace kelvo
