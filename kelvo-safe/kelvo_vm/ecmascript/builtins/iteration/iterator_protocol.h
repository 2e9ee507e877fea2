// The iterator protocol steps the builtins share: GetIterator of a value
// through its Symbol.iterator method, GetIteratorFromMethod, and the next
// step that refuses a result that is not an object.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// An iterator and its "next" method (read once; not checked for being
// callable until it is called). Unrooted: a caller running user code roots
// both.
struct IteratorRecord {
  Object iterator;
  Value next_method;
  bool done = false;
};

// GetIteratorFromMethod(obj, method): calls the method on obj; a result that
// is no object is TypeError "Iterator is not an object".
Completion<IteratorRecord> get_iterator_from_method(Agent& agent, Value object, Value method);
// GetIterator(obj, sync): undefined and null refuse ToObject's TypeError; a
// method that is undefined or null is TypeError "Iterator method cannot be
// undefined", one that is not callable "not a function".
Completion<IteratorRecord> get_iterator(Agent& agent, Value object);
// IteratorNext without a value: the result object, or TypeError "The
// iterator result was not an object".
Completion<Object> iterator_next_result(Agent& agent, const IteratorRecord& record);

}  // namespace kelvo
