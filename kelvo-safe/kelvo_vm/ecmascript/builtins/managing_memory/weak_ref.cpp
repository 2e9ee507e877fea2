// WeakRef and WeakRef.prototype.deref. Construction and every successful
// deref set the WeakRef's kept-alive mark and the agent's kept-objects flag;
// clear_kept_objects resets both when the running evaluation ends.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/keyed_collections/weak_target.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/weak_collections.h"

namespace kelvo {

namespace behaviours {

// Takes the checks in order: the missing new first, then the target, so an unusable target throws
// before the prototype of new_target is looked up. A call with no arguments tests undefined as the
// target.
Completion<Value> WeakRef_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (new_target.is_none()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError,
                                            "calling a builtin WeakRef constructor without new is forbidden")};
  }
  Value target = arguments.empty() ? Value::undefined() : arguments[0];
  if (!can_be_held_weakly(agent, target)) return Thrown{weak_target_error(agent, target)};
  RootScope scope(agent);
  // The prototype lookup can run user code through a getter on new_target, so the target waits in
  // a root word and is read back from it when the record is filled in.
  RootWord target_root = scoped_root_value_word(agent, target);
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::WeakRefPrototype));
  Object ref = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::WeakRefPrototype, prototype);
  // The object exists before its target is set, because ordinary_create_from_constructor makes the
  // record and only its handle leads back to it.
  WeakRefRecord& r = agent.heap.get(BaseIndex<WeakRefRecord>::from_raw(ref.handle()));
  r.target = WeakKey::of(scoped_value_get(agent, target_root));
  r.kept_alive = true;
  agent.kept_objects = true;
  return ref.value();
}

// Throws for a receiver of another tag before its handle is used as a WeakRefRecord index.
Completion<Value> WeakRef_prototype_deref(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::WeakRef) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Receiver of WeakRef.deref call is not a WeakRef")};
  }
  WeakRefRecord& r = agent.heap.get(BaseIndex<WeakRefRecord>::from_raw(this_value.handle()));
  // An emptied target answers undefined and leaves both marks as they were, as there is nothing to
  // keep alive.
  if (r.target.is_empty()) return Value::undefined();
  r.kept_alive = true;
  agent.kept_objects = true;
  return r.target.value();
}

}  // namespace behaviours

}  // namespace kelvo
