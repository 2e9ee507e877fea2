// Cached-slot access over every kind: the read of a slot a lookup cache
// named, and the object environment's binding write that uses it.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

CachedSlotAnswer object_read_cached_slot(Agent& agent, Object holder, std::uint16_t flags) {
  check_kind_implemented(holder);
  if (holder.tag() == Tag::Proxy) return CachedSlotAnswer{CachedSlotAnswer::Kind::ProxyMet, holder.value()};
  if (holder.tag() == Tag::Module) fatal_unreachable();
  // A holder kind's own special properties have no reader here: a miss, and
  // the caller's general path answers.
  if ((flags & PropertyLookupCacheRecord::kKindReader) != 0) return CachedSlotAnswer{};
  auto record = object_get_backing_object(agent, holder);
  if (!record) engine_fatal("called `Option::unwrap()` on a `None` value");
  CachedSlotRead read = ordinary_read_cached_slot(agent.heap, *record, flags & PropertyLookupCacheRecord::kSlotMask);
  if (auto getter = read.getter.get()) return CachedSlotAnswer{CachedSlotAnswer::Kind::Getter, getter->value()};
  return CachedSlotAnswer{CachedSlotAnswer::Kind::Value, read.value};
}

TryResult<SetOutcome> object_environment_set_mutable_binding(Agent& agent, BaseIndex<ObjectEnvironmentRecord> env,
                                                             Value name, Value value, CacheHandle cache, bool strict) {
  using R = TryResult<SetOutcome>;
  Heap& heap = agent.heap;
  // After a collection has moved handles, a handle is no longer its slot
  // plus one: the slot decides.
  if (heap.slot_of(HeapKind::ObjectEnvironments, env.raw()) >= heap.object_environments.size()) {
    engine_fatal("Invalid environment handle");
  }
  Object binding = heap.get(env).binding_object;
  PropertyKey key = property_key_from_str(heap, StringValue::unchecked(name));
  TryResult<TryHasResult> exists = object_try_has_property(agent, binding, key, cache);
  if (exists.kind() == TryResult<TryHasResult>::Kind::Thrown) return R::thrown(exists.error());
  if (exists.kind() == TryResult<TryHasResult>::Kind::CannotAnswer ||
      exists.value().kind == TryHasResult::Kind::ProxyMet) {
    return R::cannot_answer();
  }
  const TryHasResult& found = exists.value();
  if (found.kind == TryHasResult::Kind::Absent && strict) {
    return R::thrown(throw_property_missing_error(agent, string_from_text(heap, "object"), key));
  }
  // The binding object's own slot found by the lookup: the set at that
  // offset, one store for a writable data property.
  R outcome = R::cannot_answer();
  if (found.kind == TryHasResult::Kind::Found && found.slot < 8192 && found.holder == binding &&
      (binding.tag() == Tag::Object || binding.tag() == Tag::Arguments)) {
    outcome = ordinary_set_at_offset(agent, SetAtOffsetRequest{binding.value(), value, key, cache}, binding,
                                     BaseIndex<ObjectRecord>::from_raw(binding.handle()),
                                     static_cast<std::uint16_t>(found.slot));
  } else {
    outcome = object_try_set(agent, binding, key, value, binding.value(), cache);
  }
  if (outcome.kind() != R::Kind::Answer) return outcome;
  SetOutcome::Kind k = outcome.value().kind;
  if (strict && (k == SetOutcome::Kind::Unwritable || k == SetOutcome::Kind::Accessor)) {
    return R::thrown(throw_cannot_set_property_key(agent, key));
  }
  return outcome;
}

}  // namespace kelvo
