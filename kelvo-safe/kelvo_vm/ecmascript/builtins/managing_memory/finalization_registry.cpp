// FinalizationRegistry with register and unregister. Cells map a target to
// its held value, tokens an unregister token to its target; both are weak
// tables the collector prunes, moving the held values of dead targets to
// the pending list (the host never runs the cleanup callback).
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/weak_target.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/weak_collections.h"

namespace kelvo {

namespace {

// Does not check the tag: register and unregister do so before they call it. The reference leads
// into the heap record, so writes through it change the registry itself.
FinalizationRegistryCells& cells_of(Agent& agent, Value registry) {
  return agent.heap.get(BaseIndex<FinalizationRegistryRecord>::from_raw(registry.handle())).cells;
}

// An argument that was not passed reads as undefined, which is how register sees a missing token.
Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

}  // namespace

namespace behaviours {

// The checks of new.target and the callback come before anything is created, so a failing call
// leaves no half-made registry.
Completion<Value> FinalizationRegistry_constructor(Agent& agent, Value, ArgumentsList arguments,
                                                   OptionalObject new_target) {
  if (new_target.is_none()) {
    return Thrown{type_error(agent, "FinalizationRegistry Constructor requires 'new'")};
  }
  if (!is_function_tag(new_target.tag())) return Thrown{type_error(agent, "Function Proxies not yet supported")};
  Value callback = argument(arguments, 0);
  if (!is_function_tag(callback.tag())) return Thrown{type_error(agent, "cleanupCallback is not a function")};
  // Reading the prototype from new.target can run script, and creating the object allocates. The
  // callback is rooted across both and read back from its root afterwards.
  RootScope scope(agent);
  RootWord callback_root = scoped_root_value_word(agent, callback);
  QW_TRY(prototype,
         get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::FinalizationRegistryPrototype));
  Object registry =
      ordinary_create_from_constructor(agent, PrototypeIntrinsicId::FinalizationRegistryPrototype, prototype);
  // Taken only after the registry exists, as the reference points into its heap record.
  FinalizationRegistryCleanup& c =
      agent.heap.get(BaseIndex<FinalizationRegistryRecord>::from_raw(registry.handle())).cleanup;
  c.cleanup_callback = FunctionValue::unchecked(scoped_value_get(agent, callback_root));
  // The realm of the active function: this constructor's, the running one.
  c.realm = agent_current_realm(agent);
  return registry.value();
}

// All checks come before the first write, so a rejected token does not leave the target
// registered.
Completion<Value> FinalizationRegistry_prototype_register(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::FinalizationRegistry) {
    return Thrown{type_error(agent, "Expected this to be FinalizationRegistry")};
  }
  Value target = argument(arguments, 0);
  Value held = argument(arguments, 1);
  Value token = argument(arguments, 2);
  if (!can_be_held_weakly(agent, target)) return Thrown{type_error(agent, "expected target to be an object or symbol")};
  // The registry keeps the held value alive, so a target held for itself could never be collected.
  if (target == held) return Thrown{type_error(agent, "target cannot be the held value")};
  // Undefined means that no token was given; any other token must itself be fit to be held weakly.
  if (!token.is_undefined() && !can_be_held_weakly(agent, token)) {
    return Thrown{type_error(agent, "unregisterToken must be undefined, object, or a symbol")};
  }
  FinalizationRegistryCells& c = cells_of(agent, this_value);
  // register(t, 5, k) stores t => 5 in the cells and k => t in the tokens; without k only the
  // first entry is made, and unregister has no way to reach it.
  weak_entries_set(c.cells, c.cells_hasher, WeakKey::of(target), held);
  if (!token.is_undefined()) weak_entries_set(c.tokens, c.tokens_hasher, WeakKey::of(token), target);
  return Value::undefined();
}

// Goes from the token to the target, then from the target to its cell. After register(t, 5, k),
// unregister(k) removes both entries and answers true; a second unregister(k) finds no token and
// answers false.
Completion<Value> FinalizationRegistry_prototype_unregister(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::FinalizationRegistry) {
    return Thrown{type_error(agent, "Expected this to be FinalizationRegistry")};
  }
  Value token = argument(arguments, 0);
  // Stricter than register: here undefined is an error too, since there would be nothing to look
  // up.
  if (!can_be_held_weakly(agent, token)) {
    return Thrown{type_error(agent, "unregisterToken must be undefined, object, or a symbol")};
  }
  FinalizationRegistryCells& c = cells_of(agent, this_value);
  std::optional<Value> target = weak_entries_get(c.tokens, c.tokens_hasher, WeakKey::of(token));
  if (!target) return Value::boolean(false);
  // The token is used up whatever becomes of the cell; `target` already holds its own copy of the
  // optional's value.
  weak_entries_delete(c.tokens, c.tokens_hasher, WeakKey::of(token));
  // The stored target is a plain Value, so it is tested again before a WeakKey is formed from it.
  if (!WeakKey::can_hold(*target)) return Value::boolean(false);
  // Another token of the same target may have removed its cell already.
  return Value::boolean(weak_entries_delete(c.cells, c.cells_hasher, WeakKey::of(*target)));
}

}  // namespace behaviours

}  // namespace kelvo
