// [[HasProperty]] of every kind, and its try form; both walk the chain in a
// loop, a proxy on it runs its trap (full form) or ends the walk (try form).
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

TryResult<TryHasResult> try_has_property_with_cache(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  using R = TryResult<TryHasResult>;
  NoGcGuard no_gc(agent.heap);
  for (;;) {
    check_kind_implemented(o);
    if (o.tag() == Tag::Proxy) return R::answer(TryHasResult{TryHasResult::Kind::ProxyMet, o, 0});
    if (o.tag() == Tag::Module) fatal_not_implemented();
    OwnLookup own = kind_get_own_property(agent, o, key, cache);
    if (own.descriptor) return R::answer(TryHasResult{TryHasResult::Kind::Found, o, own.slot});
    o = object_internal_prototype(agent, o);
    if (o.is_none()) return R::answer(TryHasResult{});
  }
}

TryResult<TryHasResult> object_try_has_property(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  return try_has_property_with_cache(agent, o, key, cache);
}

Completion<bool> object_internal_has_property(Agent& agent, Object o, PropertyKey key) {
  for (;;) {
    check_kind_implemented(o);
    if (o.tag() == Tag::Proxy) {
      RootScope scope(agent);
      return proxy_has_property(agent, o, key);
    }
    if (o.tag() == Tag::Module) fatal_not_implemented();
    if (kind_get_own_property(agent, o, key).descriptor) return true;
    o = object_internal_prototype(agent, o);
    if (o.is_none()) return false;
  }
}

}  // namespace kelvo
