/*
 * Converts a value to a boolean, wraps it for construct calls, and unwraps it again for toString
 * and valueOf. Both methods read their receiver through this_boolean_value, so a primitive and its
 * wrapper behave alike. The constructor writes the wrapper's value slot, which this_boolean_value
 * later reads.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/boolean.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

Completion<bool> this_boolean_value(Agent& agent, Value v) {
  if (v.tag() == Tag::Boolean) return v.boolean_value();
  if (v.tag() == Tag::PrimitiveObject) {
    // A PrimitiveObject may hold another kind of primitive, so the held tag is checked as well; a
    // non-Boolean one falls through to the TypeError.
    Value wrapped = agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(v.handle())).value;
    if (wrapped.tag() == Tag::Boolean) return wrapped.boolean_value();
  }
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Not a Boolean or Boolean object")};
}

namespace behaviours {

Completion<Value> Boolean_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  bool b = !arguments.empty() && to_boolean(agent.heap, arguments[0]);
  // A plain call returns the primitive and makes no object.
  if (new_target.is_none()) return Value::boolean(b);
  // The prototype lookup can run a getter and throw; b is a plain bool, so it needs no root across
  // it.
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::BooleanPrototype));
  Object wrapper = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::BooleanPrototype, prototype);
  agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(wrapper.handle())).value = Value::boolean(b);
  return wrapper.value();
}

Completion<Value> Boolean_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(b, this_boolean_value(agent, this_value));
  return string_from_static(agent.heap, b ? "true" : "false");
}

Completion<Value> Boolean_prototype_valueOf(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(b, this_boolean_value(agent, this_value));
  return Value::boolean(b);
}

}  // namespace behaviours

}  // namespace kelvo
