// The iterator protocol steps the builtins share: GetIterator of a value
// through its Symbol.iterator method, GetIteratorDirect, and the step that
// answers the next value or done (with a direct path for generators).
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// An iterator and its "next" method, read once when the record is made;
// none when that value was not a function. Unrooted: a caller running user
// code roots both. Callers close the iterator themselves when they stop
// early.
struct IteratorRecord {
  Object iterator;
  OptionalFunction next_method;
};

// One step of a record: done, or the next value.
struct IteratorStep {
  bool done = true;
  Value value;
};

// GetIterator(value, sync): undefined and null refuse ToObject's TypeError;
// a Symbol.iterator method that is undefined or null is TypeError "Iterator
// method cannot be undefined", one that is not a function "not a function";
// then GetIteratorFromMethod (iterator_record_from_method).
Completion<IteratorRecord> get_iterator_from_method(Agent& agent, Value value);
// GetIteratorDirect(object): reads "next" and checks nothing; a record
// without a next method fails at its first step.
Completion<IteratorRecord> get_iterator_direct(Agent& agent, Object object);
// The record's "next" as a record field: none for a value that is not a
// function.
OptionalFunction iterator_next_method_of(Agent& agent, Value next);
// IteratorStepValue: calls next (one step charge) and reads "done" once and
// "value" only when not done. A generator whose next is the running realm's
// %GeneratorPrototype%.next is resumed directly, and an Array Iterator whose
// next is its %ArrayIteratorPrototype%.next stepped directly, without result
// objects.
// A record without a next method is TypeError "not a function".
Completion<IteratorStep> iterator_next_result(Agent& agent, IteratorRecord record);

}  // namespace kelvo
