/*
 * Creates and runs the functions behind a promise's finally steps. A then-finally or catch-finally
 * record holds the callback in `first`; calling it runs the callback, resolves the result to a
 * promise and chains a second function of the same record type. That one holds the original value
 * or reason in `first` and returns or throws it.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise_finally_function.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

FunctionValue heap_push_promise_finally_function(Heap& heap, PromiseFinallyFunctionRecord record) {
  BaseIndex<PromiseFinallyFunctionRecord> h = heap.push(std::move(record));
  heap.charge(24);
  return FunctionValue::unchecked(Value::heap(Tag::BuiltinPromiseFinallyFunction, h.raw()));
}

FunctionValue push_promise_finally_function(Agent& agent, PromiseFinallyFunctionRecord record) {
  FunctionValue f = heap_push_promise_finally_function(agent.heap, std::move(record));
  object_made_in_running_realm(agent, Object::make(f.tag(), f.handle()));
  return f;
}

Completion<Value> promise_finally_function_call(Agent& agent, FunctionValue f, ArgumentsList arguments) {
  using Kind = PromiseFinallyFunctionRecord::Kind;
  // Kind and `first` are copied out because the path below pushes another record of this type,
  // after which `r` is not relied on.
  const PromiseFinallyFunctionRecord& r =
      agent.heap.get(BaseIndex<PromiseFinallyFunctionRecord>::from_raw(f.handle()));
  Kind kind = r.kind;
  Value first = r.first;
  switch (kind) {
    case Kind::ValueThunk:
      return first;
    case Kind::Thrower:
      return Thrown{first};
    case Kind::ThenFinally:
    case Kind::CatchFinally:
      break;
  }
  RootScope scope(agent);
  // The settled value is rooted before the callback runs, since it is needed again only after user
  // code has finished.
  RootWord argument_root = scoped_root_value_word(agent, arguments.empty() ? Value::undefined() : arguments[0]);
  QW_TRY(result, call_function_checked(agent, CallableValue::unchecked(first), Value::undefined(), {}));
  QW_TRY(promise, promise_resolve_intrinsic(agent, result));
  RootWord promise_root = scoped_root_value_word(agent, promise);
  PromiseFinallyFunctionRecord next;
  // The callback's own result only delays the outcome: after a rejection with 7 and a callback
  // returning 1, the new function is a thrower holding 7.
  next.kind = kind == Kind::ThenFinally ? Kind::ValueThunk : Kind::Thrower;
  next.first = scoped_value_get(agent, argument_root);
  Value then_arguments[1] = {push_promise_finally_function(agent, next).value()};
  return invoke_method(agent, scoped_value_get(agent, promise_root), property_key_from_text(agent.heap, "then"),
                       then_arguments);
}

}  // namespace kelvo
