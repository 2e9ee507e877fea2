// %ArrayIteratorPrototype%.next: one step of an Array Iterator as an
// iterator result of the running realm.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"

namespace kelvo {

namespace behaviours {

Completion<Value> ArrayIteratorPrototype_next(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::ArrayIterator) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "ArrayIterator expected")};
  }
  QW_TRY(step, array_iterator_next(agent, Object::make(Tag::ArrayIterator, this_value.handle())));
  BaseIndex<RealmRecord> realm = agent_current_realm(agent);
  if (!step) return create_iter_result_object(agent, realm, Value::undefined(), true);
  return create_iter_result_object(agent, realm, *step, false);
}

}  // namespace behaviours

}  // namespace kelvo
