// The async generator state machine: its request queue, resuming the body
// with a request's completion, what the body's run ends in (an await, a
// yield, its end), the completion of requests and the drain after the body
// finished, and the promise reactions that continue it.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_reaction_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"

namespace kelvo {

// The completion a request carries, numbered as the queue stores it.
enum class AsyncGeneratorCompletion : std::uint32_t { Normal = 0, Throw = 1, Return = 2 };

// The state of an async generator.
AsyncGeneratorState async_generator_state(Heap& heap, std::uint32_t generator);

// AsyncGeneratorEnqueue: appends a request settling `promise` (which
// honours its already-resolved mark) to the end of the queue.
void async_generator_enqueue(Agent& agent, std::uint32_t generator, AsyncGeneratorCompletion completion, Value value,
                             std::uint32_t promise);

// AsyncGeneratorResume: runs a generator suspended at its start or at a
// yield with the completion, then handles what the run ended in.
void async_generator_resume(Agent& agent, std::uint32_t generator, AsyncGeneratorCompletion completion, Value value);

// %AsyncGeneratorPrototype%.next on an async generator: a request on a new
// promise (honouring its already-resolved mark), answered at once with
// {undefined, done} by a completed generator, else queued, and the body run
// when it is suspended at its start or at a yield. Answers the promise.
Value async_generator_next(Agent& agent, std::uint32_t generator, Value value);

// The next request of the engine's own for-await, whose await follows at
// once: as async_generator_next, but the request has no promise. Answers
// the generator itself while the request waits (the loop's await then
// hands its continuation to async_generator_await_direct), or the promise
// that settled it when the run answered it at once.
Value async_generator_next_direct(Agent& agent, std::uint32_t generator, Value value);
// Gives the waiting direct request a promise (answered) after all: the
// loop's await takes the general path.
Value async_generator_direct_promise(Agent& agent, std::uint32_t generator);
// The loop's await on its waiting direct request: the continuation waits
// in the request, and answering it queues the continuation's job.
void async_generator_await_direct(Agent& agent, std::uint32_t generator, const ReactionHandler& continuation);

// Frees the unrun body of a generator suspended at its start; the state
// becomes `state` (completed, or draining-queue for a return).
void async_generator_discard_start(Agent& agent, std::uint32_t generator, AsyncGeneratorState state);

// What a run of the body ended in, with the generator's context on top of
// the context stack: an await waits on its promise (the run kept in the
// record), a yield answers the first request and goes on with the next one
// when more are queued, and the body's end answers the first request with
// done true and drains the queue.
void async_generator_handle_frame_outcome(Agent& agent, std::uint32_t generator, ExecutionOutcome outcome);

// AsyncGeneratorCompleteStep: removes the first request and settles its
// promise: a throw rejects it, a normal completion resolves it with
// {value, done}, made in `realm` (else the current realm) without running
// script code; when that cannot be decided without script code, a job
// resolves it later.
void async_generator_complete_step(Agent& agent, std::uint32_t generator, AsyncGeneratorCompletion completion,
                                   Value value, bool done, std::optional<BaseIndex<RealmRecord>> realm = std::nullopt);

// AsyncGeneratorDrainQueue: with the body finished, answers the queued
// requests in order (next: {undefined, true}; throw: rejected) until a
// return, whose value is awaited first; an empty queue completes the
// generator.
void async_generator_drain_queue(Agent& agent, std::uint32_t generator);

// AsyncGeneratorAwaitReturn and the drain after it: the first request is a
// return; its value goes through PromiseResolve and the request is
// answered once that promise settles.
void async_generator_await_return(Agent& agent, std::uint32_t generator);

// The job runner's entry for a reaction of handler kind AsyncGenerator: a
// draining generator answers its pending return with the settlement and
// drains on; an awaiting one resumes its body with the value or the reason.
void async_generator_reaction(Agent& agent, std::uint32_t generator, ReactionType type, Value value);
// The realm a reaction job of the generator runs in: that of its body while
// the body waits at an await, else none of its own.
std::optional<BaseIndex<RealmRecord>> async_generator_job_realm(Heap& heap, std::uint32_t generator);

}  // namespace kelvo
