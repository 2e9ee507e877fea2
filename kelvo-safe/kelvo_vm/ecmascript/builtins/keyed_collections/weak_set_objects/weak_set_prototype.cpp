/*
 * Implements add, has and delete of WeakSet.prototype on the weak members in the receiver's heap
 * record. As in WeakMap, the receiver is checked first, then the value, and a WeakKey is formed
 * only from a value that passed.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/weak_target.h"

namespace kelvo {

namespace {

// Null stands for a receiver that is not a WeakSet; otherwise the pointer leads to the live
// record, so changes through it take effect in place.
WeakSetRecord* this_weak_set(Agent& agent, Value v) {
  if (v.tag() != Tag::WeakSet) return nullptr;
  return &agent.heap.get(BaseIndex<WeakSetRecord>::from_raw(v.handle()));
}

Thrown not_a_weak_set(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be WeakSet")};
}

}  // namespace

namespace behaviours {

Completion<Value> WeakSet_prototype_add(Agent& agent, Value this_value, ArgumentsList arguments) {
  WeakSetRecord* r = this_weak_set(agent, this_value);
  if (r == nullptr) return not_a_weak_set(agent);
  Value v = argument_at(arguments, 0);
  // Only add throws for an unfit value; has(1) and delete(1) simply answer false, as 1 can never
  // be a member.
  if (!can_be_held_weakly(agent, v)) return Thrown{weak_target_error(agent, v)};
  weak_members_add(r->members, r->hasher, WeakKey::of(v));
  // The receiver is the result, so calls of add can be chained.
  return this_value;
}

Completion<Value> WeakSet_prototype_has(Agent& agent, Value this_value, ArgumentsList arguments) {
  WeakSetRecord* r = this_weak_set(agent, this_value);
  if (r == nullptr) return not_a_weak_set(agent);
  Value v = argument_at(arguments, 0);
  if (!can_be_held_weakly(agent, v)) return kFalse;
  return Value::boolean(weak_members_has(r->members, r->hasher, WeakKey::of(v)));
}

Completion<Value> WeakSet_prototype_delete(Agent& agent, Value this_value, ArgumentsList arguments) {
  WeakSetRecord* r = this_weak_set(agent, this_value);
  if (r == nullptr) return not_a_weak_set(agent);
  Value v = argument_at(arguments, 0);
  if (!can_be_held_weakly(agent, v)) return kFalse;
  return Value::boolean(weak_members_delete(r->members, r->hasher, WeakKey::of(v)));
}

}  // namespace behaviours

}  // namespace kelvo
