/*
 * Answers property questions about functions by handing them to the generic object code under the
 * same tag and handle, and creates the backing object of each function kind. A caller can first
 * use function_try_get, which runs no user code, and then pass its result to function_get_finish,
 * which turns it into a value or falls back to the full lookup.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/property_access.h"

#include <type_traits>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"

namespace kelvo {

namespace {

void check_function_tag(FunctionValue f) {
  if (f.tag() == Tag::BuiltinProxyRevokerFunction) fatal_not_implemented();
}

// The tag must be the one that belongs to record type R: the object passed on is built from the
// tag and the raw index, and nothing here compares the two.
template <class R>
BaseIndex<ObjectRecord> create_backing(Agent& agent, Tag tag, BaseIndex<R> f) {
  bool has_backing;
  // ECMAScript function records keep the link in backing_slot and the other kinds in backing, so
  // the field is chosen at compile time.
  if constexpr (std::is_same_v<R, ECMAScriptFunctionRecord>) {
    has_backing = !agent.heap.get(f).backing_slot.is_none();
  } else {
    has_backing = !agent.heap.get(f).backing.is_none();
  }
  // The call below is a get-or-create and could hand back an existing object, so this test is what
  // makes a second creation stop the engine.
  if (has_backing) {
    engine_fatal("assertion failed: self.get_backing_object(agent).is_none()");
  }
  return object_get_or_create_backing_object(agent, Object::make(tag, f.raw()));
}

}  // namespace

BaseIndex<ObjectRecord> bound_function_create_backing_object(Agent& agent, BaseIndex<BoundFunctionRecord> f) {
  return create_backing(agent, Tag::BoundFunction, f);
}
BaseIndex<ObjectRecord> builtin_function_create_backing_object(Agent& agent, BaseIndex<BuiltinFunctionRecord> f) {
  return create_backing(agent, Tag::BuiltinFunction, f);
}
BaseIndex<ObjectRecord> ecmascript_function_create_backing_object(Agent& agent,
                                                                  BaseIndex<ECMAScriptFunctionRecord> f) {
  return create_backing(agent, Tag::ECMAScriptFunction, f);
}
BaseIndex<ObjectRecord> builtin_promise_resolving_function_create_backing_object(
    Agent& agent, BaseIndex<PromiseResolvingFunctionRecord> f) {
  return create_backing(agent, Tag::BuiltinPromiseResolvingFunction, f);
}
BaseIndex<ObjectRecord> builtin_promise_finally_function_create_backing_object(
    Agent& agent, BaseIndex<PromiseFinallyFunctionRecord> f) {
  return create_backing(agent, Tag::BuiltinPromiseFinallyFunction, f);
}

TryResult<TryGetResult> function_try_get(Agent& agent, FunctionValue f, PropertyKey key) {
  check_function_tag(f);
  return object_try_get(agent, Object::make(f.tag(), f.handle()), key);
}

// The lookup should be finished before anything else runs that may collect or change the function,
// since its value, getter or proxy is used as it was found.
Completion<Value> function_get_finish(Agent& agent, FunctionValue f, PropertyKey key,
                                      const TryResult<TryGetResult>& lookup) {
  switch (lookup.kind()) {
    case TryResult<TryGetResult>::Kind::Thrown:
      return Thrown{lookup.error()};
    case TryResult<TryGetResult>::Kind::CannotAnswer:
      // The fast lookup gave no answer, so the whole [[Get]] starts again with the function as
      // receiver, and this time user code may run.
      return function_internal_get(agent, f, key, f.value());
    case TryResult<TryGetResult>::Kind::Answer:
      break;
  }
  const TryGetResult& r = lookup.value();
  switch (r.kind) {
    case TryGetResult::Kind::Unset:
      return Value::undefined();
    case TryGetResult::Kind::Value:
      return r.value;
    case TryGetResult::Kind::Getter:
      // The getter runs with the function as this and without arguments, and call_function_checked
      // charges its step.
      return call_function_checked(agent, r.getter(), f.value(), {});
    case TryGetResult::Kind::Proxy:
      // The function stays the receiver, so a getter reached through the proxy still sees the
      // function as this and not the proxy.
      return proxy_get(agent, r.proxy(), key, f.value());
  }
  fatal_unreachable();
}

Completion<Value> function_internal_get(Agent& agent, FunctionValue f, PropertyKey key, Value receiver) {
  check_function_tag(f);
  return object_internal_get(agent, Object::make(f.tag(), f.handle()), key, receiver);
}

Object function_try_get_prototype_of(Agent& agent, FunctionValue f) {
  check_function_tag(f);
  return function_kind_get_prototype_of(agent, Object::make(f.tag(), f.handle()));
}

}  // namespace kelvo
