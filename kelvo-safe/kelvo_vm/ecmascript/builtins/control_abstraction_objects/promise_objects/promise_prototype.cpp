// %Promise.prototype%'s then, catch and finally.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_reaction_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise_finally_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

constexpr PropertyKey kThenKey = small_key("then");

// A missing argument reads as undefined, so the methods below can be called with fewer arguments
// than they use.
Value argument(ArgumentsList arguments, std::size_t i) { return i < arguments.size() ? arguments[i] : Value::undefined(); }

// A callable runs as a callback; anything else passes the settlement
// through.
ReactionHandler handler_for(Agent& agent, Value v) {
  return value_to_callable(agent, v) ? ReactionHandler::callback(v) : ReactionHandler::none();
}

}  // namespace

namespace behaviours {

// Takes promise records only: any other receiver gets a TypeError before an argument is looked at.
Completion<Value> Promise_prototype_then(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::Promise) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "'this' is not a promise")};
  }
  // The result promise has to exist before the reactions are recorded, because the capability
  // passed along holds its handle. The same promise is then returned to the caller.
  Object result = push_pending_promise(agent);
  perform_promise_then(agent, this_value.handle(), handler_for(agent, argument(arguments, 0)), handler_for(agent, argument(arguments, 1)),
                       PromiseCapability{result.handle(), true});
  return result.value();
}

Completion<Value> Promise_prototype_catch(Agent& agent, Value this_value, ArgumentsList arguments) {
  // The callback goes in the second position, the rejection handler, and undefined in the first
  // lets a fulfilment through. There is no receiver check here, since the work goes through the
  // receiver's own "then" property.
  Value then_arguments[2] = {Value::undefined(), argument(arguments, 0)};
  return invoke_method(agent, this_value, kThenKey, then_arguments);
}

Completion<Value> Promise_prototype_finally(Agent& agent, Value this_value, ArgumentsList arguments) {
  // Looser than then's check: an object that is not a promise is accepted, since only its
  // constructor and its "then" are used.
  if (!this_value.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "'this' is not an Object")};
  }
  RootScope scope(agent);
  // The species lookup below can run user code through a "constructor" getter, so the receiver and
  // the callback are rooted first and read back from their roots afterwards.
  RootWord this_root = scoped_root_value_word(agent, this_value);
  RootWord on_finally_root = scoped_root_value_word(agent, argument(arguments, 0));
  Object promise_constructor =
      intrinsic_function(realm_intrinsics(agent, agent_current_realm(agent)), IntrinsicFunction::Promise);
  QW_TRY(constructor, species_constructor(agent, Object::make(this_value.tag(), this_value.handle()),
                                          promise_constructor.value()));
  Value on_finally = scoped_value_get(agent, on_finally_root);
  // A value that cannot be called is handed to "then" unchanged in both positions. Only a callable
  // is replaced by the two wrapper functions.
  Value then_arguments[2] = {on_finally, on_finally};
  if (value_to_callable(agent, on_finally)) {
    PromiseFinallyFunctionRecord r;
    // Both wrappers share the callback and the species constructor; the record is reused with just
    // its kind changed, one for fulfilment and one for rejection.
    r.kind = PromiseFinallyFunctionRecord::Kind::ThenFinally;
    r.first = on_finally;
    r.second = constructor;
    then_arguments[0] = push_promise_finally_function(agent, r).value();
    r.kind = PromiseFinallyFunctionRecord::Kind::CatchFinally;
    then_arguments[1] = push_promise_finally_function(agent, r).value();
  }
  return invoke_method(agent, scoped_value_get(agent, this_root), kThenKey, then_arguments);
}

}  // namespace behaviours

}  // namespace kelvo
