/*
 * Builds Sets for `new Set(iterable)` by handing kSet to the shared construction steps, which can
 * use set_fill_from_array to copy a plain array straight into the table.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/collection_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/set/data.h"

namespace kelvo {

namespace {

// The shortcut for a dense array with the intrinsic iteration and adder.
Completion<bool> set_fill_from_array(Agent& agent, Object set, Value iterable, Value adder) {
  // Refuses before the set is touched, so the generic loop can still start from the beginning.
  if (!is_builtin_behaviour(agent, adder, &behaviours::Set_prototype_add) || !keyed_plain_dense_array(agent, iterable)) {
    return false;
  }
  std::span<const Value> slots = array_elements(agent.heap, Object::make(Tag::Array, iterable.handle())).slots;
  // Room for the most that can be added: [1, 1, 2] reserves three and leaves two. An empty array
  // adds nothing and still counts as taken.
  keyed_entries_reserve(agent.heap, set_entries(agent.heap, set), slots.size());
  for (Value v : slots) set_add_value(agent.heap, set, v);
  return true;
}

// With `entries` false the generic loop passes each value whole to `add`, so an array element is
// stored as it is, not split.
constexpr KeyedConstructor kSet{PrototypeIntrinsicId::SetPrototype, "Cannot call Set as a function", "add",
                                "Invalid adder function", false, &set_fill_from_array};

}  // namespace

namespace behaviours {

Completion<Value> Set_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  return keyed_collection_construct(agent, arguments, new_target, kSet);
}

}  // namespace behaviours

}  // namespace kelvo
