/*
 * Carries out calls and constructions by dispatching on the callee's tag to the code for each
 * function kind. call_function and call_function_checked open a root scope and go through
 * function_call or proxy_call, and proxy_call comes back to them with the trap or the target.
 * Property lookups first try a path without user code, and take the full lookup only when that
 * path cannot answer or meets a getter or a proxy. Words needed after code that may collect are
 * rooted and read back, because a collection may move what they refer to.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/bound_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/primitive_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise_finally_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/builtin_call_steps.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"

namespace kelvo {

namespace {

constexpr PropertyKey kApplyKey = small_key("apply");

const BuiltinFunctionRecord& builtin_record(Agent& agent, FunctionValue f) {
  return agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(f.handle()));
}

// [[Call]] of a proxy, its step charged by the caller: the native stack,
// then the "apply" trap (looked up without user code first) or the target.
Completion<Value> proxy_call(Agent& agent, Object proxy, Value this_value, ArgumentsList arguments) {
  // A chain of proxies recurses natively without pushing an execution context here, so the context
  // count would not stop it and the native stack is tested instead.
  if (agent_native_stack_exhausted(agent)) return Thrown{throw_stack_overflow_error(agent)};
  QW_TRY(th, proxy_get_target_and_handler(agent, proxy));
  RootScope scope(agent);
  Value trap = Value::undefined();
  ScopedIndex target_root;
  ScopedIndex handler_root;
  RootWord this_root;
  TryResult<TryGetResult> fast = object_try_get(agent, th.handler, kApplyKey);
  if (fast.kind() == TryResult<TryGetResult>::Kind::Thrown) return Thrown{fast.error()};
  // An answer that is neither a getter nor a proxy is final without user code. If the handler has
  // no "apply" property, the trap stays undefined and the call goes on to the target below.
  if (fast.kind() == TryResult<TryGetResult>::Kind::Answer && fast.value().kind != TryGetResult::Kind::Getter &&
      fast.value().kind != TryGetResult::Kind::Proxy) {
    if (fast.value().kind == TryGetResult::Kind::Value) trap = fast.value().value;
    target_root = scoped_root_object(agent, th.target);
    handler_root = scoped_root_object(agent, th.handler);
    this_root = scoped_root_value_word(agent, this_value);
  } else {
    // The full lookup may run a getter or another proxy's trap, so the target, the handler and
    // this are rooted before it, and with_scoped holds the arguments and refreshes them
    // afterwards.
    target_root = scoped_root_object(agent, th.target);
    handler_root = scoped_root_object(agent, th.handler);
    this_root = scoped_root_value_word(agent, this_value);
    Completion<Value> looked = with_scoped(agent, arguments, [&](ScopedArgumentsIndex) {
      return object_internal_get(agent, scoped_object_get(agent, handler_root), kApplyKey,
                                 scoped_object_get(agent, handler_root).value());
    });
    if (looked.is_throw()) return looked.error();
    trap = looked.value();
  }
  // Both branches have filled the roots, so the words are read back the same way whichever path
  // found the trap.
  Object target = scoped_object_get(agent, target_root);
  this_value = scoped_value_get(agent, this_root);
  // A target that is itself a proxy comes back to proxy_call through call_function, which charges
  // one step for each such link.
  if (trap.is_undefined() || trap.is_null()) return call_function(agent, target.value(), this_value, arguments);
  if (!value_to_callable(agent, trap)) return Thrown{throw_not_a_function_error(agent)};
  // Building the argument array allocates and may collect, so the trap is rooted before it, and
  // the trap, target, handler and this are all read from their roots after it.
  RootWord trap_root = scoped_root_value_word(agent, trap);
  Value list = create_array_from_list(agent, arguments);
  // The trap receives the handler as its this; the original this value travels as the second
  // argument, between the target and the argument array.
  Value trap_arguments[3] = {scoped_object_get(agent, target_root).value(), scoped_value_get(agent, this_root), list};
  return call_function_checked(agent, CallableValue::unchecked(scoped_value_get(agent, trap_root)),
                               scoped_object_get(agent, handler_root).value(), trap_arguments);
}

// [[Call]] of the function kinds and of a callable proxy: one dispatch on
// the tag, so a proxy costs the function kinds nothing (`f` is read as a
// function in the function cases only).
Completion<Value> function_call(Agent& agent, CallableValue c, Value this_value, ArgumentsList arguments) {
  FunctionValue f = FunctionValue::unchecked(c.value());
  switch (c.tag()) {
    case Tag::BuiltinFunction:
      return builtin_function_call(agent, f, this_value, arguments, Object::none());
    case Tag::BuiltinConstructorFunction: {
      // The refusal comes from the constructor, in its own realm.
      BuiltinContextScope context(
          agent, f.value(), agent.heap.get(BaseIndex<BuiltinConstructorRecord>::from_raw(f.handle())).realm);
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError,
                                              "class constructors must be invoked with 'new'")};
    }
    case Tag::BuiltinPromiseFinallyFunction:
      // The depth is tested here for this kind, whereas a BuiltinFunction is tested inside
      // builtin_call_steps_of.
      if (auto e = call_depth_guard(agent)) return Thrown{*e};
      return promise_finally_function_call(agent, f, arguments);
    case Tag::BoundFunction:
      return bound_function_call(agent, BaseIndex<BoundFunctionRecord>::from_raw(f.handle()), arguments);
    case Tag::ECMAScriptFunction:
      return ecmascript_function_call(agent, BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()), this_value,
                                      arguments);
    case Tag::BuiltinPromiseResolvingFunction:
      return promise_resolving_function_call(agent, f, arguments);
    case Tag::Proxy:
      return proxy_call(agent, Object::make(c.tag(), c.handle()), this_value, arguments);
    default:
      fatal_not_implemented();
  }
}

}  // namespace

std::optional<Value> call_depth_guard(Agent& agent) {
  if (call_depth_exceeded(agent)) return throw_stack_overflow_error(agent);
  return std::nullopt;
}

bool function_is_callable(Agent& agent, Value v) {
  // Follows the targets without running user code. For a proxy of a proxy of a function the loop
  // runs twice, and the function itself then gives the answer.
  while (v.tag() == Tag::Proxy) {
    Object target = agent.heap.get(BaseIndex<ProxyRecord>::from_raw(v.handle())).target;
    if (target.is_none()) return true;
    v = target.value();
  }
  return v.is_callable();
}

// The loop unwraps bound functions first, so a bound function over another bound function is
// judged by the innermost target, and the switch needs no case for that tag.
bool function_is_constructor(Agent& agent, FunctionValue f) {
  while (f.tag() == Tag::BoundFunction) f = agent.heap.get(BaseIndex<BoundFunctionRecord>::from_raw(f.handle())).target;
  switch (f.tag()) {
    case Tag::BuiltinFunction:
      // The same comparison with Plain decides in builtin_call_steps_of whether the routine is
      // called with a new target, so the two must stay in agreement.
      return builtin_record(agent, f).behaviour_kind != static_cast<std::uint64_t>(BehaviourKind::Plain);
    case Tag::ECMAScriptFunction:
      return agent.heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle())).constructor_kind !=
             ConstructorKind::None;
    case Tag::BuiltinConstructorFunction:
      return true;
    case Tag::BuiltinPromiseResolvingFunction:
    case Tag::BuiltinPromiseFinallyFunction:
      return false;
    default:
      fatal_not_implemented();
  }
}

// Depth is refused before the callee's context is pushed. NotConstructor is refused while the
// BuiltinContextScope in builtin_call_steps_of is still open, which is why its error is made in
// the callee's context.
Completion<Value> builtin_call_refused(Agent& agent, BuiltinCallRefusal refusal) {
  if (refusal == BuiltinCallRefusal::Depth) return Thrown{throw_stack_overflow_error(agent)};
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Not a constructor")};
}

Completion<Value> builtin_function_call(Agent& agent, FunctionValue f, Value this_value, ArgumentsList arguments,
                                        OptionalObject new_target) {
  return builtin_call_steps(agent, f, this_value, arguments, new_target);
}

Completion<Value> call_function(Agent& agent, Value f, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  if (f.is_callable()) return function_call(agent, FunctionValue::unchecked(f), this_value, arguments);
  // A proxy is judged by its target chain. Its step is charged here because proxy_call leaves the
  // charge to its callers; the function kinds above go on without one.
  if (f.tag() == Tag::Proxy && function_is_callable(agent, f)) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    return proxy_call(agent, Object::make(f.tag(), f.handle()), this_value, arguments);
  }
  return Thrown{throw_not_a_function_error(agent)};
}

Completion<Value> call_function_checked(Agent& agent, CallableValue f, Value this_value, ArgumentsList arguments) {
  // The charge comes before rooting and dispatch, so when it is refused the error is returned and
  // the callee is never entered.
  if (auto e = agent_charge(agent, 1)) return Thrown{*e};
  RootScope scope(agent);
  if (agent.gc_stress.options.period != 0) {
    // A stress point: the callee's first step may collect, so the callee,
    // this and the arguments are rooted across it and read back.
    RootWord f_root = scoped_root_value_word(agent, f.value());
    RootWord this_root = scoped_root_value_word(agent, this_value);
    // with_scoped writes moved arguments back into the caller's words, so only the callee and this
    // have to be read back by hand.
    with_scoped(agent, arguments, [&](ScopedArgumentsIndex) { gc_stress_point(agent); });
    f = CallableValue::unchecked(scoped_value_get(agent, f_root));
    this_value = scoped_value_get(agent, this_root);
  }
  return function_call(agent, f, this_value, arguments);
}

Completion<Value> construct_value(Agent& agent, FunctionValue f, ArgumentsList arguments, OptionalObject new_target) {
  RootScope scope(agent);
  // The default is set before the dispatch, so a bound function constructed without a new target
  // passes itself on as the new target, not its bound target.
  if (new_target.is_none()) new_target = Object::make(f.tag(), f.handle());
  switch (f.tag()) {
    case Tag::BuiltinFunction: {
      QW_TRY(result, builtin_function_call(agent, f, Value::undefined(), arguments, new_target));
      // A thrown completion has already been returned by QW_TRY. A normal one must hold an object,
      // and anything else stops the engine.
      if (!result.is_object()) engine_fatal("a builtin constructor answered a value that is not an object");
      return result;
    }
    case Tag::BuiltinConstructorFunction:
      return builtin_constructor_construct(agent, f, arguments, new_target);
    case Tag::BoundFunction:
      return bound_function_construct(agent, BaseIndex<BoundFunctionRecord>::from_raw(f.handle()), arguments,
                                      new_target);
    case Tag::ECMAScriptFunction:
      return ecmascript_function_construct(agent, BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()), arguments,
                                           new_target);
    // function_is_constructor answers false for both kinds, so a caller that made that test does
    // not arrive here.
    case Tag::BuiltinPromiseResolvingFunction:
    case Tag::BuiltinPromiseFinallyFunction:
      fatal_unreachable();
    default:
      fatal_not_implemented();
  }
}

Completion<Value> invoke_method(Agent& agent, Value v, PropertyKey key, ArgumentsList arguments) {
  // The call is made for its error alone: ToObject throws a TypeError for undefined and null, and
  // QW_TRY returns it before any lookup is tried.
  if (v.is_undefined() || v.is_null()) {
    QW_TRY(o, to_object(agent, v));
    (void)o;
  }
  // A primitive is looked up without being replaced by a wrapper object, so v itself is still what
  // the method receives as this.
  TryResult<TryGetResult> fast = v.is_object() ? object_try_get(agent, Object::make(v.tag(), v.handle()), key)
                                               : primitive_base_try_get(agent, key, v);
  if (fast.kind() == TryResult<TryGetResult>::Kind::Thrown) return Thrown{fast.error()};
  Value method = Value::undefined();
  // An absent property leaves the method undefined, and call_function then reports it as not a
  // function.
  if (fast.kind() == TryResult<TryGetResult>::Kind::Answer && fast.value().kind != TryGetResult::Kind::Getter &&
      fast.value().kind != TryGetResult::Kind::Proxy) {
    if (fast.value().kind == TryGetResult::Kind::Value) method = fast.value().value;
  } else {
    RootScope scope(agent);
    // get_v may run user code and collect, so v is rooted before it and read back after it. The
    // method is the lookup's own result and is passed to the call straight away, so it gets no
    // root.
    RootWord v_root = scoped_root_value_word(agent, v);
    Completion<Value> looked = with_scoped(agent, arguments, [&](ScopedArgumentsIndex) { return get_v(agent, v, key); });
    if (looked.is_throw()) return looked.error();
    method = looked.value();
    v = scoped_value_get(agent, v_root);
  }
  return call_function(agent, method, v, arguments);
}

}  // namespace kelvo
