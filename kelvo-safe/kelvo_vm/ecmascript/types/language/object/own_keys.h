// [[OwnPropertyKeys]] of every kind and the enumerable own string keys.
//
// Every kind but Proxy lists its keys in one order: array indices
// (0 to 2^32 - 2) ascending, then the other string keys (integer keys
// outside the index range among them) in creation order, then symbols in
// creation order. The vectors are owned and unrooted: a caller that runs
// user code or allocates while it walks one roots it first.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The keys of an ordinary record's shape in the order above; private names
// never appear.
KeyVector ordinary_own_property_keys(Agent& agent, BaseIndex<ObjectRecord> record);

// The try form answers every kind but Proxy; the full form runs a proxy's
// ownKeys trap with its invariant checks.
TryResult<KeyVector> object_try_own_property_keys(Agent& agent, Object object);
Completion<KeyVector> object_internal_own_property_keys(Agent& agent, Object object);
Completion<KeyVector> proxy_own_property_keys(Agent& agent, Object proxy);

// EnumerableOwnProperties(O, key): the own enumerable string keys in
// [[OwnPropertyKeys]] order. Ordinary objects are answered from their shape;
// the other kinds through the try forms, then the full ones with the keys
// rooted.
Completion<KeyVector> enumerable_own_properties(Agent& agent, Object object);

}  // namespace kelvo
