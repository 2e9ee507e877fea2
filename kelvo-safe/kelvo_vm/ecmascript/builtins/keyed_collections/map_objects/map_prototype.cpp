/*
 * Implements the Map.prototype methods, the size getter and the direct entries the interpreter
 * uses. A behaviour first turns its receiver into a Map object through this_map, itself or by way
 * of map_iterator, and throws a TypeError if that fails; then it works on the table in the agent's
 * heap. keys, values and entries differ only in the iteration kind, and forEach drives an iterator
 * object of its own. get, has and set end in the `_fast` routines, so both ways in share one
 * lookup and one store.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/map_objects/map_prototype.h"

#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

// None of these three looks at the tag: the caller must already know that `map` is a Map.
Value map_get_fast(Agent& agent, Object map, Value key) { return map_get_entry_value(agent.heap, map, key); }
bool map_has_fast(Agent& agent, Object map, Value key) { return map_has_key(agent.heap, map, key); }
void map_set_fast(Agent& agent, Object map, Value key, Value value) { map_set_key(agent.heap, map, key, value); }

namespace {

// Goes by the tag, not the prototype chain: a WeakMap or an object made with
// Object.create(Map.prototype) yields nullopt.
std::optional<Object> this_map(Value v) {
  if (v.tag() != Tag::Map) return std::nullopt;
  return Object::make(Tag::Map, v.handle());
}

Thrown not_a_map(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Object is not a Map")};
}

// Checks the receiver for keys, values and entries alike, so those three need no test of their
// own.
Completion<Value> map_iterator(Agent& agent, Value this_value, IterationKind kind) {
  auto map = this_map(this_value);
  if (!map) return not_a_map(agent);
  return object_made_in_running_realm(agent, heap_create_map_iterator(agent.heap, *map, kind)).value();
}

}  // namespace

namespace behaviours {

Completion<Value> Map_prototype_get(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto map = this_map(this_value);
  if (!map) return not_a_map(agent);
  return map_get_fast(agent, *map, argument_at(arguments, 0));
}

// Tells a key stored with the value undefined from an absent one, which get cannot do.
Completion<Value> Map_prototype_has(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto map = this_map(this_value);
  if (!map) return not_a_map(agent);
  return Value::boolean(map_has_fast(agent, *map, argument_at(arguments, 0)));
}

// Answers the receiver so that calls chain, as in m.set(1, 2).set(3, 4). map_fill_from_pairs
// compares the adder with this very behaviour, so a replaced `set` turns the shortcut off.
Completion<Value> Map_prototype_set(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto map = this_map(this_value);
  if (!map) return not_a_map(agent);
  map_set_fast(agent, *map, argument_at(arguments, 0), argument_at(arguments, 1));
  return this_value;
}

// The boolean says whether the key was present, so a second delete of the same key answers false.
Completion<Value> Map_prototype_delete(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto map = this_map(this_value);
  if (!map) return not_a_map(agent);
  return Value::boolean(map_delete_key(agent.heap, *map, argument_at(arguments, 0)));
}

Completion<Value> Map_prototype_clear(Agent& agent, Value this_value, ArgumentsList) {
  auto map = this_map(this_value);
  if (!map) return not_a_map(agent);
  map_clear(agent.heap, *map);
  return Value::undefined();
}

Completion<Value> get_Map_prototype_size(Agent& agent, Value this_value, ArgumentsList) {
  auto map = this_map(this_value);
  if (!map) return not_a_map(agent);
  return Value::integer(map_size(agent.heap, *map));
}

Completion<Value> Map_prototype_keys(Agent& agent, Value this_value, ArgumentsList) {
  return map_iterator(agent, this_value, IterationKind::Keys);
}

Completion<Value> Map_prototype_values(Agent& agent, Value this_value, ArgumentsList) {
  return map_iterator(agent, this_value, IterationKind::Values);
}

Completion<Value> Map_prototype_entries(Agent& agent, Value this_value, ArgumentsList) {
  return map_iterator(agent, this_value, IterationKind::Entries);
}

// The walk re-reads the vector length after every call, so entries added
// by the callback are visited and deleted ones skipped.
Completion<Value> Map_prototype_forEach(Agent& agent, Value this_value, ArgumentsList arguments) {
  auto map = this_map(this_value);
  if (!map) return not_a_map(agent);
  // Tested before the walk starts, so a bad callback throws on an empty Map too.
  std::optional<CallableValue> callback = value_to_callable(agent, argument_at(arguments, 0));
  if (!callback) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Callback function parameter is not callable")};
  }
  // The callback can run any script and so cause a collection. The callback, its this value and
  // the walk are therefore kept in roots and read back on each round instead of being held in
  // locals.
  RootScope scope(agent);
  RootWord callback_root = scoped_root_value_word(agent, callback->value());
  RootWord this_arg_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  // The walk is a Map iterator that is never handed to the script; it carries the position from
  // one call to the next.
  Object walk = heap_create_map_iterator(agent.heap, *map, IterationKind::Entries);
  ScopedIndex walk_root = scoped_root_object(agent, object_made_in_running_realm(agent, walk));
  while (auto step = keyed_walk_next(agent.heap, scoped_object_get(agent, walk_root))) {
    // Fetched anew on each round, as the previous call may have changed the vectors.
    KeyedEntries e = map_entries(agent.heap, step->collection);
    // The value comes before the key: for {a => 1} the callback gets (1, a, map).
    Value args[3] = {(*e.values)[step->position], e.keys[step->position], step->collection.value()};
    CallableValue f = CallableValue::unchecked(scoped_value_get(agent, callback_root));
    // A throw from the callback ends the walk and is passed on; a normal result is dropped.
    QW_TRY_VOID(call_function_checked(agent, f, scoped_value_get(agent, this_arg_root), ArgumentsList(args, 3)));
  }
  return Value::undefined();
}

}  // namespace behaviours

}  // namespace kelvo
