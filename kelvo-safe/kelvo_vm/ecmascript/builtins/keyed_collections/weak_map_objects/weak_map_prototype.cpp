/*
 * Implements get, has, set and delete of WeakMap.prototype on the weak entries in the receiver's
 * heap record. The behaviours share one order: check the receiver, check that the key can be held
 * weakly, and only then form a WeakKey and go to the table.
 */
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/weak_target.h"

namespace kelvo {

namespace {

// Answers a pointer into the heap record, or null for a receiver of another tag; the caller must
// test it before use.
WeakMapRecord* this_weak_map(Agent& agent, Value v) {
  if (v.tag() != Tag::WeakMap) return nullptr;
  return &agent.heap.get(BaseIndex<WeakMapRecord>::from_raw(v.handle()));
}

Thrown not_a_weak_map(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Object is not a WeakMap")};
}

}  // namespace

namespace behaviours {

Completion<Value> WeakMap_prototype_get(Agent& agent, Value this_value, ArgumentsList arguments) {
  WeakMapRecord* r = this_weak_map(agent, this_value);
  if (r == nullptr) return not_a_weak_map(agent);
  Value key = argument_at(arguments, 0);
  // A number or string can never have been stored as a key, so the lookup ends here without an
  // error.
  if (!can_be_held_weakly(agent, key)) return Value::undefined();
  std::optional<Value> v = weak_entries_get(r->entries, r->hasher, WeakKey::of(key));
  // An absent key and a stored undefined look the same here; has tells them apart.
  return v ? *v : Value::undefined();
}

Completion<Value> WeakMap_prototype_has(Agent& agent, Value this_value, ArgumentsList arguments) {
  WeakMapRecord* r = this_weak_map(agent, this_value);
  if (r == nullptr) return not_a_weak_map(agent);
  Value key = argument_at(arguments, 0);
  if (!can_be_held_weakly(agent, key)) return kFalse;
  return Value::boolean(weak_entries_get(r->entries, r->hasher, WeakKey::of(key)).has_value());
}

Completion<Value> WeakMap_prototype_set(Agent& agent, Value this_value, ArgumentsList arguments) {
  WeakMapRecord* r = this_weak_map(agent, this_value);
  if (r == nullptr) return not_a_weak_map(agent);
  Value key = argument_at(arguments, 0);
  // Unlike get, has and delete, set throws for an unfit key: get(1) is undefined, set(1, x) a
  // TypeError.
  if (!can_be_held_weakly(agent, key)) return Thrown{weak_target_error(agent, key)};
  weak_entries_set(r->entries, r->hasher, WeakKey::of(key), argument_at(arguments, 1));
  return this_value;
}

Completion<Value> WeakMap_prototype_delete(Agent& agent, Value this_value, ArgumentsList arguments) {
  WeakMapRecord* r = this_weak_map(agent, this_value);
  if (r == nullptr) return not_a_weak_map(agent);
  Value key = argument_at(arguments, 0);
  // Nothing can be stored under such a key, so nothing is removed.
  if (!can_be_held_weakly(agent, key)) return kFalse;
  return Value::boolean(weak_entries_delete(r->entries, r->hasher, WeakKey::of(key)));
}

}  // namespace behaviours

}  // namespace kelvo
