// Promise reactions and settlement: PerformPromiseThen's core,
// FulfillPromise and RejectPromise. Settlement never runs a reaction: each
// becomes a job for the host, in registration order.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// A derived promise a reaction settles, and whether that settlement
// respects the promise's already-resolved mark.
struct PromiseCapability {
  std::uint32_t promise = 0;
  bool honours_already_resolved = false;
};

// A reaction's handler: its kind and payload (see PromiseReactionRecord).
struct ReactionHandler {
  ReactionHandlerKind kind = ReactionHandlerKind::NoHandler;
  Value value = Value::undefined();
  std::uint32_t handle = 0;
  std::uint32_t word = 0;
  static ReactionHandler callback(Value f) { return {ReactionHandlerKind::JobCallback, f, 0, 0}; }
  static ReactionHandler none() { return {}; }
  static ReactionHandler await_reaction(std::uint32_t h) { return {ReactionHandlerKind::AwaitReaction, Value::undefined(), h, 0}; }
};

// Stores a reaction (24 bytes counted); past 2^32 - 2 records is fatal.
std::uint32_t heap_push_promise_reaction(Heap& heap, PromiseReactionRecord record);

// Registers a fulfil and a reject reaction on `promise`: kept while it is
// pending, else one job at once (a rejected promise without a handler
// becomes handled and the tracker hears "handle" first).
void perform_promise_then(Agent& agent, std::uint32_t promise, ReactionHandler on_fulfilled,
                          ReactionHandler on_rejected, std::optional<PromiseCapability> capability);

// The reactions of an await, on what its outcome awaits: a promise, or a
// value that is no object, which stands for the promise PromiseResolve
// would make fulfilled with it (nothing else can reach that promise, so it
// is not made: the fulfil reaction's job is queued at once), or an async
// generator, which stands for the promise of its waiting direct request
// (for-await's own next): the continuation waits in the request.
void perform_await_then(Agent& agent, Value awaited, const ReactionHandler& on_fulfilled,
                        const ReactionHandler& on_rejected);

// Settle a pending promise (anything else is a broken invariant) and queue
// one job per reaction of the matching list.
void fulfill_promise(Agent& agent, std::uint32_t promise, Value value);
void reject_promise(Agent& agent, std::uint32_t promise, Value reason);

}  // namespace kelvo
