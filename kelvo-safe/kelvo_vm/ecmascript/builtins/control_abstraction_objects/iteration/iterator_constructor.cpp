// The Iterator constructor: an abstract base that only a subclass
// constructs.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"

namespace kelvo {

namespace behaviours {

Completion<Value> Iterator_constructor(Agent& agent, Value, ArgumentsList, OptionalObject new_target) {
  if (new_target.is_none()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Iterator Constructor requires 'new'")};
  }
  // The innermost context is this call's own, so its function is the Iterator constructor itself.
  // `new Iterator()` passes that same function as new target and throws; `class A extends
  // Iterator` passes A and goes on.
  Value active = agent.execution_contexts[agent.execution_contexts.size() - 1].function;
  if (new_target.value() == active) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Iterator constructor can't be used directly")};
  }
  // Reading "prototype" from the new target can run user code, and its throw ends the construction
  // before an object is made.
  QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::IteratorPrototype));
  return ordinary_create_from_constructor(agent, PrototypeIntrinsicId::IteratorPrototype, prototype).value();
}

}  // namespace behaviours

}  // namespace kelvo
