/*
 * Advances a Set iterator by one step and wraps the outcome in a result object, after a TypeError
 * for any other receiver.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"

namespace kelvo {

namespace behaviours {

Completion<Value> SetIteratorPrototype_next(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::SetIterator) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "SetIterator expected")};
  }
  std::optional<Value> v = set_iterator_step(agent, Object::make(Tag::SetIterator, this_value.handle()));
  // An empty step means the end: it gives {value: undefined, done: true}, while a member that is
  // undefined gives done false.
  return create_iter_result_object(agent, agent_current_realm(agent), v ? *v : Value::undefined(), !v);
}

}  // namespace behaviours

}  // namespace kelvo
