// Settling a promise through a capability: the no-user-code resolve, the
// full resolve with a deferred job when the first cannot decide, and the
// reject.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_reaction_records.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The resolve steps without user code. With `check`, a promise already
// marked resolved is left alone (as is a settled one). Self-resolution
// rejects with TypeError, a non-object or an object without a callable
// "then" fulfils, a callable "then" queues a resolve-thenable job, a
// throwing "then" lookup rejects; a getter or a proxy answers
// cannot-answer with nothing changed.
TryResult<bool> promise_capability_resolve(Agent& agent, std::uint32_t promise, Value resolution, bool check);

// Resolves a capability: the no-user-code form, else a deferred-resolve job
// that runs the full steps later.
void promise_capability_resolve_or_defer(Agent& agent, PromiseCapability capability, Value resolution);

// The memo of objects without "then": whether `object` is an ordinary
// object of the remembered shape while no lookup-cache entry changed, and
// the note after a read found none (remembered only when the key's cache
// holds an absent entry for its shape).
bool promise_then_known_absent(Heap& heap, Object object);
void promise_then_note_absent(Heap& heap, Object object);

// The steps both resolve forms share: TypeError "Tried to resolve a
// promise with itself.", and what a marked promise does with the "then" it
// read (fulfil unless it is a function value, else a resolve-thenable job).
Value promise_self_resolution_error(Agent& agent);
void promise_settle_with_then(Agent& agent, std::uint32_t promise, Object resolution, Value then);

// Rejects a capability unless its promise is settled, or marked resolved
// while the capability honours the mark.
void promise_capability_reject(Agent& agent, PromiseCapability capability, Value reason);

}  // namespace kelvo
