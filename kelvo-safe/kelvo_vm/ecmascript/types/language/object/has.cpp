// [[HasProperty]] of every kind, and its try form; both walk the chain in a
// loop, a proxy on it runs its trap (full form) or ends the walk (try form).
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/module.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// A typed array answers an element index alone: valid or not, the
// prototype is never asked.
std::optional<bool> typed_array_has_index(Agent& agent, Object o, PropertyKey key, std::int64_t& index) {
  if (!is_typed_array_tag(o.tag())) return std::nullopt;
  auto i = typed_array_index_key(agent.heap, key);
  if (!i) return std::nullopt;
  index = *i;
  return is_valid_integer_index(agent.heap, o, *i);
}

// The walk without a cache; a pending fill set by the caller is completed by
// the level that holds the key.
TryResult<TryHasResult> has_walk(Agent& agent, Object o, PropertyKey key) {
  using R = TryResult<TryHasResult>;
  for (;;) {
    check_kind_implemented(o);
    if (o.tag() == Tag::Proxy) return R::answer(TryHasResult{TryHasResult::Kind::ProxyMet, o, 0});
    if (o.tag() == Tag::Module) {
      if (!module_namespace_has_property(agent, o, key)) return R::answer(TryHasResult{});
      return R::answer(TryHasResult{TryHasResult::Kind::Found, o, 0});
    }
    std::int64_t index = 0;
    if (auto valid = typed_array_has_index(agent, o, key, index)) {
      if (!*valid) return R::answer(TryHasResult{});
      return R::answer(TryHasResult{TryHasResult::Kind::Found, o, static_cast<std::uint32_t>(index)});
    }
    OwnLookup own = kind_get_own_property(agent, o, key);
    if (own.descriptor) return R::answer(TryHasResult{TryHasResult::Kind::Found, o, own.slot});
    o = object_internal_prototype(agent, o);
    if (o.is_none()) return R::answer(TryHasResult{});
  }
}

}  // namespace

TryResult<TryHasResult> try_has_property_with_cache(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  using R = TryResult<TryHasResult>;
  Heap& heap = agent.heap;
  NoGcGuard no_gc(heap);
  if (cache.is_none() || !kind_answers_from_cache(o.tag())) return has_walk(agent, o, key);
  ShapeWord shape = object_get_shape(agent, o);
  if (CacheEntryRef e = property_lookup_cache_probe(heap, cache, shape); e.found()) {
    std::uint16_t f = heap.get(e.record()).flags[e.entry];
    std::uint32_t slot = f & PropertyLookupCacheRecord::kSlotMask;
    if ((f & PropertyLookupCacheRecord::kAbsent) != 0) return R::answer(TryHasResult{});
    if ((f & PropertyLookupCacheRecord::kPrototype) == 0) {
      return R::answer(TryHasResult{TryHasResult::Kind::Found, o, slot});
    }
    Object holder = cache_entry_holder(heap, e);
    if (!holder.is_none()) return R::answer(TryHasResult{TryHasResult::Kind::Found, holder, slot});
  } else {
    heap.pending_fill = Heap::PendingCacheFill{o.value(), key, cache, shape};
  }
  TryResult<TryHasResult> r = has_walk(agent, o, key);
  // A fill no level took: an absent entry at the end of a private chain,
  // nothing behind a proxy.
  if (!heap.pending_fill.receiver.is_empty()) {
    heap.pending_fill = Heap::PendingCacheFill{};
    if (r.kind() == R::Kind::Answer && r.value().kind == TryHasResult::Kind::Absent &&
        prototype_walk_is_private(agent, shape, Object::none())) {
      property_lookup_cache_insert_absent(agent, cache, shape);
    }
  }
  return r;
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
    if (o.tag() == Tag::Module) return module_namespace_has_property(agent, o, key);
    std::int64_t index = 0;
    if (auto valid = typed_array_has_index(agent, o, key, index)) return *valid;
    if (kind_get_own_property(agent, o, key).descriptor) return true;
    o = object_internal_prototype(agent, o);
    if (o.is_none()) return false;
  }
}

}  // namespace kelvo
