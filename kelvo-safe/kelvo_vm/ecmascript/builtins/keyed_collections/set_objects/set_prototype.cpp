/*
 * Implements the Set.prototype methods, the size getter and the direct entries the interpreter
 * uses. A behaviour gets its Set from this_set, itself or by way of set_iterator, and throws a
 * TypeError for another receiver before it touches the table in the agent's heap. The table keeps
 * the members as keys, and has and add reach it through the `_fast` routines. forEach walks it
 * with an iterator object, so that the callback may change the Set meanwhile.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/set_objects/set_prototype.h"

#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/set/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

// Neither routine looks at the tag: the caller must already know that `set` is a Set.
bool set_has_fast(Agent& agent, Object set, Value value) { return set_has_value(agent.heap, set, value); }
void set_add_fast(Agent& agent, Object set, Value value) { set_add_value(agent.heap, set, value); }

namespace {

// Only the tag counts: a WeakSet or an object that merely inherits from Set.prototype yields
// nullopt.
std::optional<Object> this_set(Value v) {
  if (v.tag() != Tag::Set) return std::nullopt;
  return Object::make(Tag::Set, v.handle());
}

Thrown not_a_set(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Object is not a Set")};
}

// Holds the receiver check for both values and entries.
Completion<Value> set_iterator(Agent& agent, Value this_value, IterationKind kind) {
  auto set = this_set(this_value);
  if (!set) return not_a_set(agent);
  return object_made_in_running_realm(agent, heap_create_set_iterator(agent.heap, *set, kind)).value();
}

}  // namespace

namespace behaviours {

Completion<Value> Set_prototype_has(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto set = this_set(this_value);
  if (!set) return not_a_set(agent);
  return Value::boolean(set_has_fast(agent, *set, argument_at(arguments, 0)));
}

// Answers the receiver, not whether the value was new, so s.add(1).add(1) chains and leaves one
// member. set_fill_from_array recognises the intrinsic adder by this behaviour.
Completion<Value> Set_prototype_add(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto set = this_set(this_value);
  if (!set) return not_a_set(agent);
  set_add_fast(agent, *set, argument_at(arguments, 0));
  return this_value;
}

// True when the value was a member, false when there was nothing to remove.
Completion<Value> Set_prototype_delete(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto set = this_set(this_value);
  if (!set) return not_a_set(agent);
  return Value::boolean(set_delete_value(agent.heap, *set, argument_at(arguments, 0)));
}

Completion<Value> Set_prototype_clear(Agent& agent, Value this_value, ArgumentsList) {
  auto set = this_set(this_value);
  if (!set) return not_a_set(agent);
  set_clear(agent.heap, *set);
  return Value::undefined();
}

Completion<Value> get_Set_prototype_size(Agent& agent, Value this_value, ArgumentsList) {
  auto set = this_set(this_value);
  if (!set) return not_a_set(agent);
  return Value::integer(set_size(agent.heap, *set));
}

// By the standard, Set.prototype.keys is the same function object as values.
Completion<Value> Set_prototype_values(Agent& agent, Value this_value, ArgumentsList) {
  return set_iterator(agent, this_value, IterationKind::Values);
}

// Entries exist for symmetry with Map: a member 7 comes out as [7, 7].
Completion<Value> Set_prototype_entries(Agent& agent, Value this_value, ArgumentsList) {
  return set_iterator(agent, this_value, IterationKind::Entries);
}

// As Map.prototype.forEach, over the value vector.
Completion<Value> Set_prototype_forEach(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto set = this_set(this_value);
  if (!set) return not_a_set(agent);
  // A callback that cannot be called throws even when the Set is empty, as this comes before the
  // walk.
  std::optional<CallableValue> callback = value_to_callable(agent, argument_at(arguments, 0));
  if (!callback) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Callback function is not a function")};
  }
  // Everything needed after a call into script is rooted here and below, because the callback may
  // cause a collection.
  RootScope scope(agent);
  RootWord callback_root = scoped_root_value_word(agent, callback->value());
  RootWord this_arg_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  // The Values kind suffices, since the loop reads the member from the key vector by position and
  // builds no pair.
  Object walk = heap_create_set_iterator(agent.heap, *set, IterationKind::Values);
  ScopedIndex walk_root = scoped_root_object(agent, object_made_in_running_realm(agent, walk));
  while (auto step = keyed_walk_next(agent.heap, scoped_object_get(agent, walk_root))) {
    // The vectors are looked up again after each call, as the callback may have added or deleted
    // members.
    KeyedEntries e = set_entries(agent.heap, step->collection);
    // The member is passed twice to match the shape of Map's callback: a Set holding 7 calls it
    // with (7, 7, set).
    Value args[3] = {e.keys[step->position], e.keys[step->position], step->collection.value()};
    CallableValue f = CallableValue::unchecked(scoped_value_get(agent, callback_root));
    // A throw from the callback stops the walk at once, with the later members unvisited.
    QW_TRY_VOID(call_function_checked(agent, f, scoped_value_get(agent, this_arg_root), ArgumentsList(args, 3)));
  }
  return Value::undefined();
}

}  // namespace behaviours

}  // namespace kelvo
