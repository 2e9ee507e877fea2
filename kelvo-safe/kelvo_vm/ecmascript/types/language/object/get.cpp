// [[Get]] of every kind, and its try form. The prototype walk is a loop:
// each level asks the kind's own answer without user code, then moves to
// the prototype; only a getter call or a proxy's trap leaves the loop.
#include <cassert>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/module.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

TryGetResult answer_of(const PropertyDescriptor& d) {
  TryGetResult r;
  if (d.is_accessor_descriptor()) {
    if (d.has_get() && !d.get.is_undefined()) {
      r.kind = TryGetResult::Kind::Getter;
      r.value = d.get;
    }
    return r;
  }
  r.kind = TryGetResult::Kind::Value;
  r.value = d.value;
  return r;
}

}  // namespace

TryResult<TryGetResult> object_try_get(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  using R = TryResult<TryGetResult>;
  NoGcGuard no_gc(agent.heap);
  if (is_typed_array_tag(o.tag())) return any_typed_array_try_get(agent, o, key, cache);
  if (!cache.is_none() && kind_answers_from_cache(o.tag())) {
    Value v = o.tag() == Tag::Object || o.tag() == Tag::Arguments
                  ? ordinary_cached_get(agent, BaseIndex<ObjectRecord>::from_raw(o.handle()), cache)
                  : kind_cached_get(agent, o, key, cache);
    if (!v.is_empty()) {
      TryGetResult r;
      r.kind = TryGetResult::Kind::Value;
      r.value = v;
      return R::answer(r);
    }
    // A generator, a promise, a map or a set has no own properties but its
    // backing object's, so the same walk fills its caches (a method read on
    // it, next above all, and a promise's constructor).
    if (o.tag() == Tag::Object || o.tag() == Tag::Arguments || o.tag() == Tag::Generator ||
        o.tag() == Tag::Promise || o.tag() == Tag::Map || o.tag() == Tag::Set) {
      // The walk that fills the key's cache; a miss there may still be
      // answered by a kind's record further up, which the general walk finds.
      ChainLookup found = property_lookup_with_cache(agent, o, key, cache);
      if (found.descriptor) return R::answer(answer_of(*found.descriptor));
    }
  }
  return ordinary_try_get(agent, o, key);
}

TryResult<TryGetResult> ordinary_try_get(Agent& agent, Object o, PropertyKey key) {
  using R = TryResult<TryGetResult>;
  for (;;) {
    check_kind_implemented(o);
    if (o.tag() == Tag::Proxy) {
      TryGetResult r;
      r.kind = TryGetResult::Kind::Proxy;
      r.value = o.value();
      return R::answer(r);
    }
    if (o.tag() == Tag::Module) {
      TryResult<Value> v = module_namespace_get(agent, o, key);
      if (v.kind() == TryResult<Value>::Kind::Thrown) return R::thrown(v.error());
      TryGetResult r;
      r.kind = TryGetResult::Kind::Value;
      r.value = v.value();
      return R::answer(r);
    }
    if (is_typed_array_tag(o.tag())) {
      // An element index ends the walk with the kind's answer.
      if (auto index = typed_array_index_key(agent.heap, key)) {
        return any_typed_array_try_get(agent, o, PropertyKey::integer(*index), CacheHandle());
      }
    }
    OwnLookup own = kind_get_own_property(agent, o, key);
    if (own.descriptor) return R::answer(answer_of(*own.descriptor));
    o = object_internal_prototype(agent, o);
    if (o.is_none()) {
      assert(agent.heap.pending_fill.receiver.is_empty());
      return R::answer(TryGetResult{});
    }
  }
}

Completion<Value> object_internal_get(Agent& agent, Object o, PropertyKey key, Value receiver) {
  for (;;) {
    check_kind_implemented(o);
    if (o.tag() == Tag::Proxy) {
      RootScope scope(agent);
      return proxy_get(agent, o, key, receiver);
    }
    if (o.tag() == Tag::Module) {
      TryResult<Value> v = module_namespace_get(agent, o, key);
      if (v.kind() == TryResult<Value>::Kind::Thrown) return Thrown{v.error()};
      return v.value();
    }
    if (is_typed_array_tag(o.tag())) {
      if (auto index = typed_array_index_key(agent.heap, key)) return typed_array_element_or_undefined(agent, o, *index);
    }
    OwnLookup own = kind_get_own_property(agent, o, key);
    if (own.descriptor) {
      const PropertyDescriptor& d = *own.descriptor;
      if (!d.is_accessor_descriptor()) return d.value;
      if (!d.has_get() || d.get.is_undefined()) return Value::undefined();
      return call_function_checked(agent, CallableValue::unchecked(d.get), receiver, {});
    }
    o = object_internal_prototype(agent, o);
    if (o.is_none()) return Value::undefined();
  }
}

}  // namespace kelvo
