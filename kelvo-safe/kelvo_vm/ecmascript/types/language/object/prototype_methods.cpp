// [[GetPrototypeOf]], [[SetPrototypeOf]] and [[IsExtensible]] of every kind.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

// Answers every implemented kind except Proxy without running user code. Object::none() stands for
// a null prototype, which is what a module always gives.
TryResult<Object> object_try_get_prototype_of(Agent& agent, Object o) {
  check_kind_implemented(o);
  if (o.tag() == Tag::Proxy) return TryResult<Object>::cannot_answer();
  if (o.tag() == Tag::Module) return TryResult<Object>::answer(Object::none());
  switch (o.tag()) {
    case Tag::BoundFunction:
    case Tag::BuiltinFunction:
    case Tag::ECMAScriptFunction:
    case Tag::BuiltinConstructorFunction:
    case Tag::BuiltinPromiseResolvingFunction:
    case Tag::BuiltinPromiseFinallyFunction:
      // The function kinds listed above have their own reader, while all others go through the
      // slot entry in object_internal_prototype.
      return TryResult<Object>::answer(function_kind_get_prototype_of(agent, o));
    default:
      return TryResult<Object>::answer(object_internal_prototype(agent, o));
  }
}

Completion<Object> object_internal_get_prototype_of(Agent& agent, Object o) {
  if (o.tag() == Tag::Proxy) return proxy_get_prototype_of(agent, o);
  TryResult<Object> r = object_try_get_prototype_of(agent, o);
  // With proxies already handled, the try form either answers or stops the engine, so another
  // result here means that the two functions no longer agree.
  if (r.kind() != TryResult<Object>::Kind::Answer) fatal_unreachable();
  return r.value();
}

Completion<bool> object_internal_set_prototype_of(Agent& agent, Object o, Object v) {
  if (o.tag() == Tag::BuiltinProxyRevokerFunction) fatal_not_implemented();
  if (o.tag() == Tag::Proxy) return proxy_set_prototype_of(agent, o, v);
  // A module's prototype is fixed at null, so setting null succeeds as no change and setting an
  // object reports false without throwing.
  if (o.tag() == Tag::Module) return v.is_none();
  return ordinary_set_prototype_of(agent, o, v);
}

Completion<bool> object_internal_is_extensible(Agent& agent, Object o) {
  check_kind_implemented(o);
  if (o.tag() == Tag::Proxy) return proxy_is_extensible(agent, o);
  // Must be answered before the call below, whose module branch has no slot to read.
  if (o.tag() == Tag::Module) return false;
  return object_internal_extensible(agent, o);
}

}  // namespace kelvo
