// Realms: creation (the reserved intrinsic block, its population, the
// running context, the global object and the default global bindings) and
// the accessors other parts read a realm through.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The most realms one agent holds.
inline constexpr std::uint32_t kMaxRealms = 256;

// Creates a realm and leaves its execution context running (the engine's
// base context). Answers the realm, or the value a default binding threw.
Completion<OptionalIndex<RealmRecord>> create_realm(Agent& agent);

// Defines the 58 default global properties on the realm's global object.
Completion<Value> set_default_global_bindings(Agent& agent, BaseIndex<RealmRecord> realm);

Object realm_global_object(Agent& agent, BaseIndex<RealmRecord> realm);
std::uint32_t realm_global_environment(Agent& agent, BaseIndex<RealmRecord> realm);
const RealmIntrinsics& realm_intrinsics(Agent& agent, BaseIndex<RealmRecord> realm);

}  // namespace kelvo
