// The records of the interpreter's iterator stack (`VmIteratorRecord`,
// vm.h): choosing a record, stepping it, forwarding `return` and `throw` to
// its iterator, and the closes other subsystems share.
//
// Operations that run script code run with the `Vm` parked: they find the
// iterator stack through the agent's parked-`Vm` stack and look the top
// record up again after every call that can run script code, since that code
// may collect and move every handle (the parked `Vm` roots the records).
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The outcome of a step: a value, none when the iterator is done, or a
// thrown value. Forwarding `return` and `throw` answers the method's result,
// or none when the iterator has no such method.
using IteratorStepOutcome = Completion<std::optional<Value>>;

// The parked `Vm` ("No VM found") and the top record of an iterator stack
// ("Iterator stack is empty").
Vm& vm_parked(Agent& agent);
VmIteratorRecord& vm_top_iterator(Vm& vm);
inline VmIteratorRecord& vm_parked_top_iterator(Agent& agent) { return vm_top_iterator(vm_parked(agent)); }

// Whether an Array of the running realm iterates without observable reads:
// its Symbol.iterator is the realm's %Array.prototype.values% as a data
// value, and %ArrayIteratorPrototype%.next is the intrinsic one (both found
// without script code). The second form is given the method already read.
bool array_has_pristine_iteration(Agent& agent, Value value);
bool array_method_is_pristine(Agent& agent, Value value, Value method);

// Calls a method with the value as its one argument when there is one.
Completion<Value> vm_call_with_optional(Agent& agent, Value method, Value this_value, std::optional<Value> argument);

// Whether the record is a Generator with the running realm's intrinsic
// %GeneratorPrototype%.next, which the steps resume directly (runs no
// script code).
bool vm_iterator_is_direct_generator(Agent& agent, const VmIteratorRecord& record);
// Whether the record's next is %AsyncGeneratorPrototype%.next of the running
// realm on an async generator, with room for the call: the request is then
// made without the call.
bool vm_iterator_is_direct_async_generator(Agent& agent, const VmIteratorRecord& record);

// The step that advances a String, Map or Set iterator whose next is its
// kind's built-in one without the call or a result object (it runs no
// script code; none at the end); null when the step needs the call.
using VmDirectStep = std::optional<Value> (*)(Agent&, Object);
VmDirectStep vm_builtin_iterator_direct_step(Agent& agent, const VmIteratorRecord& record);

// The record for synchronous / asynchronous iteration over `value`, pushed on
// the parked `Vm`'s iterator stack.
Completion<void> vm_get_iterator_sync(Agent& agent, Value value);
Completion<void> vm_get_iterator_async(Agent& agent, Value value);

// Charges one unit of the step countdown for an iterator step; the
// termination error when the limits check stops the run.
std::optional<Value> vm_charge_iterator_step(Agent& agent);

// The general step of the parked `Vm`'s top record; the second form marks the
// record done when the step throws.
IteratorStepOutcome vm_iterator_step_value(Agent& agent);
IteratorStepOutcome vm_iterator_step_value_or_mark_done(Agent& agent);
// The step of the top `ArrayValues` record: the live length, the element at
// the index (a hole read through the array's [[Get]]).
IteratorStepOutcome array_values_step(Agent& agent);
// The element of an `ArrayValues` record readable without script code: a
// value, none at the end, or cannot-answer for a hole or an accessor (the
// index is advanced only for an answer with a value).
TryResult<std::optional<Value>> array_values_try_step(Agent& agent, VmIteratorRecord& record, bool read_holes);
// The next argument of a `SliceIterator` record, none at the end.
std::optional<Value> slice_iterator_next(Agent& agent, const VmIteratorRecord& record);
// "done", then "value" unless done, of an iterator result.
IteratorStepOutcome iterator_result_done_and_value(Agent& agent, Value result);

// The top record becomes `EmptySliceIterator` (a for-in state is freed).
void vm_iterator_mark_done(MeterVec<VmIteratorRecord>& stack);
// Whether closing the record can call a `return` method (runs no script code).
bool vm_iterator_may_have_return(Agent& agent, const VmIteratorRecord& record);

// Forwards `return` (with the received value when there is one) or `throw`
// to the parked top record's iterator.
IteratorStepOutcome vm_iterator_return(Agent& agent, std::optional<Value> received);
IteratorStepOutcome iterator_call_return(Agent& agent, Object iterator, std::optional<Value> received);
IteratorStepOutcome vm_iterator_throw(Agent& agent, Value received);
// Replaces the parked top `ArrayValues` record by a real Array Iterator at
// the record's index, with the realm's %ArrayIteratorPrototype%.next.
void array_values_into_array_iterator(Agent& agent);

// IteratorClose for a normal completion: the completion value, or the error
// of `return` (TypeError "Invalid iterator 'return' method return value" for
// a result that is not an object).
Completion<Value> iterator_close_scoped(Agent& agent, Object iterator, Value completion);

// Frees what the record owns (a for-in state); the record becomes exhausted.
inline void drop_vm_iterator_record(VmIteratorRecord& record) { record.drop(); }

// --- For-in (for_in.cpp) ---------------------------------------------------------
// The step of an `ObjectProperties` record that runs no script code: the
// next name, none when done, the termination error, or cannot-answer with
// every bit of progress kept in the record.
TryResult<std::optional<Value>> object_properties_try_step(Agent& agent, VmIteratorRecord& record);
// The general step of the parked top `ObjectProperties` record.
IteratorStepOutcome object_properties_step(Agent& agent);
// The answer of the in-place step: the next name, the end of the walk, or
// none when the full step must answer.
struct ListedStep {
  enum Kind : std::uint8_t { None, Key, Finished } kind = None;
  Value key;
  static ListedStep none() { return ListedStep{}; }
  static ListedStep finished() { return ListedStep{Finished, Value()}; }
  static ListedStep key_of(Value v) { return ListedStep{Key, v}; }
};
// The next name of an in-place for-in walk that is listing the own keys of
// an object still on the listed shape, or the end of the walk once those are
// done and the prototype chain is the remembered one without enumerable
// names, with the step charged (the caller has checked that the countdown is
// above 1 and that no counters run); none when the full step must answer (a
// walk not yet begun may have taken its listed shape, as the full step
// would).
ListedStep object_properties_listed_next(Agent& agent, VmIteratorRecord& record);
// The number of keys of the walked object still to be checked.
std::uint64_t object_properties_remaining_count(Heap& heap, const VmIteratorRecord& record);

// --- Async-from-sync (async_from_sync.cpp) ----------------------------------------------
// The three requests of an `AsyncFromSyncGenericIterator` record on top of the
// parked `Vm`; each answers a promise and never throws itself.
Completion<Value> async_from_sync_next(Agent& agent, std::optional<Value> value);
Completion<Value> async_from_sync_return(Agent& agent, std::optional<Value> value);
Completion<Value> async_from_sync_throw(Agent& agent, Value value);

}  // namespace kelvo
