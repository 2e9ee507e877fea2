// The interpreter's cached property reads and writes over the agent's
// property lookup caches: `cached_property_read` answers a read of any base
// value from the key's cache chain without running script code, allocating
// or throwing (the empty word is a miss, which sends the instruction to its
// general path), and the cached writes store into an own slot the cache
// names. The object model fills and invalidates the caches; nothing here
// adds an entry.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// The cached read of `base`[`key`]: the value, or the empty word for a miss.
Value cached_property_read(Agent& agent, Value base, PropertyKey key, CacheHandle cache);
// The out-of-line form the general paths use: the same answers, counted in
// the attached counters.
Value vm_cached_property_get(Agent& agent, Value base, PropertyKey key, CacheHandle cache);

// The cached write of an ordinary object.
enum class CachedSet : std::uint8_t { Written, Absent, Other };
// An own-slot entry holding a plain writable value is overwritten (Written);
// an absent entry answers Absent; a prototype entry, no entry or a
// restricted slot answers Other. Runs no script code.
CachedSet ordinary_cached_set(Agent& agent, BaseIndex<ObjectRecord> object, CacheHandle cache, Value value);

// Before the general write of `base`.`key`: an ordinary object whose shape
// the key's cache does not know gets a no-script lookup through the cache,
// so that the object model records where the key lives.
void vm_cached_write_prepare(Agent& agent, Value base, PropertyKey key, CacheHandle cache);
// Before the general read of a number or string primitive: the method
// lookup on its realm prototype through the cache, which records it; the
// value when that lookup answers without script code, else empty.
Value vm_primitive_cached_fill(Agent& agent, Value base, PropertyKey key, CacheHandle cache);

}  // namespace kelvo
