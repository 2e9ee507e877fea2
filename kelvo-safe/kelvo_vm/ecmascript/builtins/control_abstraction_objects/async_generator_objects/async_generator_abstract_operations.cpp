/*
 * Drives async generators as a state machine over a record holding a request queue and a boxed
 * suspended run. A request is queued and, if the body is suspended, take_run moves the run out and
 * run_body executes it. The outcome then parks the run on an await, answers the first request on a
 * yield, or ends the body and drains the queue. async_generator_complete_step pops and settles one
 * request, and settled awaits come back through async_generator_reaction. Around a run of the body
 * the generator is rooted and its index read back afterwards.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/async_generator_objects/async_generator_abstract_operations.h"

#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/suspended_frame.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Bare indexes are rooted under these tag bytes, and a root must be read back with the byte it was
// made with.
constexpr std::uint8_t kAsyncGeneratorRoot = static_cast<std::uint8_t>(Tag::AsyncGenerator);
constexpr std::uint8_t kPromiseRoot = static_cast<std::uint8_t>(Tag::Promise);

// The functions below look the record up again by index after running other code instead of
// holding on to the reference.
AsyncGeneratorRecord& record(Heap& heap, std::uint32_t generator) {
  return heap.get(BaseIndex<AsyncGeneratorRecord>::from_raw(generator));
}

// The boxed run; a generator past its start always has one until it ends.
GeneratorSuspension& suspension(AsyncGeneratorRecord& r) {
  if (!r.suspension) engine_fatal("an async generator that runs has its suspended state");
  return *r.suspension;
}

// Slots before `head` are answered requests, and the live ones run from `head` to the end: with
// head 2 and size 5, three requests wait.
bool queue_empty(const AsyncGeneratorRecord& r) { return r.head >= r.queue.size(); }

AsyncGeneratorRequest& queue_front(AsyncGeneratorRecord& r) {
  if (queue_empty(r)) engine_fatal("assertion failed: the async generator queue is not empty");
  return r.queue[r.head];
}

void queue_pop_front(AsyncGeneratorRecord& r) {
  // The answered slot is blanked, so that it no longer refers to its value and target while it
  // waits to be reused.
  queue_front(r) = AsyncGeneratorRequest{};
  // Once the last live request is gone the queue starts over at slot 0, so a generator asked for
  // one value at a time keeps using the same slot.
  if (++r.head == r.queue.size()) {
    r.queue.clear();
    r.head = 0;
  }
}

// A state only a transition in progress may hold: meeting it elsewhere is a
// broken invariant.
void check_not_taken_out(AsyncGeneratorState state) {
  if (state == AsyncGeneratorState::TakenOut) fatal_unreachable();
}

// The generator itself travels in the value field of the handler, and async_generator_await_direct
// reads the owner back from there. The same handler serves fulfilment and rejection; the reaction
// type tells them apart.
ReactionHandler generator_handler(std::uint32_t generator) {
  return {ReactionHandlerKind::AsyncGenerator, Object::make(Tag::AsyncGenerator, generator).value(), 0, 0};
}

// Ends the boxed run of a body that returned or threw: nothing of it is kept.
void release_run(AsyncGeneratorRecord& r) {
  if (!r.suspension) return;
  GeneratorSuspension& s = *r.suspension;
  // The box stays in the record, only emptied, so later readers find a suspension without a
  // context instead of no suspension at all.
  s.phase = GeneratorPhase::Completed;
  s.saved.reset();
  s.context.reset();
  s.executable = 0;
}

// Takes the saved run (in its box, which the resumption empties) out of the
// record and pushes its context: the state becomes executing.
std::unique_ptr<SuspendedVmState> take_run(Agent& agent, std::uint32_t generator) {
  AsyncGeneratorRecord& r = record(agent.heap, generator);
  GeneratorSuspension& s = suspension(r);
  if (!s.context) engine_fatal("a suspended generator has its execution context");
  if (!s.saved) engine_fatal("a suspended generator has its saved state");
  // This state lasts only for the moves below. async_generator_state treats meeting it as fatal,
  // so no caller can act on a half-moved run.
  r.state = AsyncGeneratorState::TakenOut;
  // The move leaves `saved` null, so taking the same run a second time without a suspension in
  // between ends in the check above.
  std::unique_ptr<SuspendedVmState> state = std::move(s.saved);
  agent.execution_contexts.emplace_back(std::move(*s.context));
  // Moving out of an optional leaves it engaged. Without this reset async_generator_job_realm
  // would read a moved-from context.
  s.context.reset();
  s.phase = GeneratorPhase::Running;
  r.state = AsyncGeneratorState::Executing;
  return state;
}

// Pops the generator's context off the stack, back into its record.
void park_context(Agent& agent, GeneratorSuspension& s) {
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  s.context.emplace(std::move(agent.execution_contexts.back()));
  agent.execution_contexts.pop_back();
}

// Resumes a saved run (in its box) with a completion.
ExecutionOutcome resume_frame(Agent& agent, std::unique_ptr<SuspendedVmState>&& state, ScopedIndex executable,
                              AsyncGeneratorCompletion completion, Value value) {
  switch (completion) {
    case AsyncGeneratorCompletion::Normal:
      return suspended_frame_resume_value(agent, std::move(state), executable, value);
    case AsyncGeneratorCompletion::Return:
      return suspended_frame_resume_return(agent, std::move(state), executable, value);
    case AsyncGeneratorCompletion::Throw:
      return suspended_frame_resume_throw(agent, std::move(state), executable, value);
  }
  fatal_unreachable();
}

// Declared early because run_body ends in it, while its definition needs the yield and queue steps
// that follow.
void handle_outcome(Agent& agent, ScopedIndex generator_root, std::optional<ScopedIndex> executable,
                    ExecutionOutcome&& outcome);

// Runs the body from its saved state (already taken out, its context
// pushed) with the completion, and on through every queued request that a
// yield answers without suspending. One scope roots the generator and its
// code for the run and for handling what it answers, and with them `held`,
// a promise the caller answers afterwards (the request's, which the run may
// already settle and drop from the queue); it is answered read back, and
// so is the generator when the caller asks for it (`generator` stays 0
// otherwise). The run executes in the state's box, which a suspension hands
// back with its outcome.
struct RunBodyAfter {
  std::uint32_t generator = 0;
  std::optional<std::uint32_t> held;
};
RunBodyAfter run_body(Agent& agent, std::uint32_t generator, std::unique_ptr<SuspendedVmState> state,
                      AsyncGeneratorCompletion completion, Value value, bool read_generator,
                      std::optional<std::uint32_t> held = std::nullopt) {
  RootScope scope(agent);
  ScopedIndex generator_root = scoped_root_single(agent, kAsyncGeneratorRoot, generator);
  // Read and rooted before the body starts, so the code is still at hand when a yield resumes the
  // body again within the same run.
  ScopedIndex executable = scoped_root_heap_record(agent, suspension(record(agent.heap, generator)).executable);
  std::optional<ScopedIndex> held_root;
  if (held) held_root = scoped_root_promise(agent, *held);
  ExecutionOutcome outcome = resume_frame(agent, std::move(state), executable, completion, value);
  handle_outcome(agent, generator_root, executable, std::move(outcome));
  RunBodyAfter after;
  if (read_generator) after.generator = scoped_get_single(agent, generator_root, kAsyncGeneratorRoot);
  // The promise is read from its root and not from the queue, as a body that yields at once has
  // already popped the request.
  if (held_root) after.held = scoped_get_single(agent, *held_root, kPromiseRoot);
  return after;
}

// AsyncGeneratorYield's answer to the first request; true when the body
// goes on at once with the next request's completion (left in `next`).
bool yield_step(Agent& agent, std::uint32_t generator, Value yielded, std::unique_ptr<SuspendedVmState> state,
                AsyncGeneratorRequest& next) {
  if (agent.execution_contexts.size() < 2) {
    engine_fatal("assertion failed: an async generator yields with its caller's context below its own");
  }
  // The iterator result of a yield is made in the realm of the context below the generator's, not
  // in the generator's own. It is read now, while the generator's context is still on top.
  BaseIndex<RealmRecord> caller_realm = agent.execution_contexts[agent.execution_contexts.size() - 2].realm;
  // The saved run goes back into the record first, so that it is traced
  // while the request is answered.
  suspension(record(agent.heap, generator)).saved = std::move(state);
  async_generator_complete_step(agent, generator, AsyncGeneratorCompletion::Normal, yielded, false, caller_realm);
  AsyncGeneratorRecord& r = record(agent.heap, generator);
  GeneratorSuspension& s = suspension(r);
  if (!queue_empty(r)) {
    // This is a copy: the request stays at the front of the queue until a later yield or the end
    // of the body answers it. The generator also stays executing, with its context on the stack.
    next = queue_front(r);
    return true;
  }
  // With no request left the body really suspends, and only now does its context leave the stack.
  // State, phase and context change together, as take_run expects to find all of them in place.
  r.state = AsyncGeneratorState::SuspendedYield;
  s.phase = GeneratorPhase::SuspendedYield;
  park_context(agent, s);
  return false;
}

// AsyncGeneratorAwaitReturn's first steps; true when the request was
// answered at once (PromiseResolve threw), so that the drain goes on.
bool await_return_step(Agent& agent, std::uint32_t generator) {
  AsyncGeneratorRecord& r = record(agent.heap, generator);
  if (r.state != AsyncGeneratorState::DrainingQueue) {
    engine_fatal("assertion failed: an async generator awaits a return value while draining its queue");
  }
  const AsyncGeneratorRequest& request = queue_front(r);
  if (request.completion != static_cast<std::uint32_t>(AsyncGeneratorCompletion::Return)) {
    engine_fatal("assertion failed: the request an async generator awaits is a return");
  }
  RootScope scope(agent);
  ScopedIndex generator_root = scoped_root_single(agent, kAsyncGeneratorRoot, generator);
  // Resolving can run user code, such as a "constructor" getter on a promise, and that code can
  // throw. The generator is therefore rooted before the call and read back after it.
  Completion<Value> promise = promise_resolve(agent, request.value);
  generator = scoped_get_single(agent, generator_root, kAsyncGeneratorRoot);
  if (promise.is_throw()) {
    // The throw becomes the rejection of the return request itself; it does not reach the caller
    // of this function.
    async_generator_complete_step(agent, generator, AsyncGeneratorCompletion::Throw, promise.error().value, true);
    return true;
  }
  // The request is not popped here and the state stays draining. When the promise settles,
  // async_generator_reaction finds that state, completes the request with the settled value and
  // goes on draining.
  perform_promise_then(agent, promise.value().handle(), generator_handler(generator), generator_handler(generator),
                       std::nullopt);
  return false;
}

}  // namespace

AsyncGeneratorState async_generator_state(Heap& heap, std::uint32_t generator) {
  AsyncGeneratorState state = record(heap, generator).state;
  check_not_taken_out(state);
  return state;
}

namespace {

void enqueue_request(AsyncGeneratorRecord& r, AsyncGeneratorCompletion completion, Value value,
                     AsyncGeneratorRequestTarget target) {
  // Answered requests before the head make room before the buffer grows.
  if (r.head > 0 && r.queue.size() == r.queue.capacity()) {
    // With capacity 4, size 4 and head 3, the one live request moves to slot 0, the size becomes 1
    // and the push needs no new buffer.
    std::size_t live = r.queue.size() - r.head;
    // Copying upwards is right for overlapping ranges, since each destination slot lies below its
    // source.
    for (std::size_t i = 0; i < live; ++i) r.queue[i] = r.queue[r.head + i];
    r.queue.truncate(live);
    r.head = 0;
  }
  r.queue.push_back(AsyncGeneratorRequest{static_cast<std::uint32_t>(completion), value, target});
}

}  // namespace

// Only queues the request. Resuming a suspended body or draining the queue is a separate step for
// the caller.
void async_generator_enqueue(Agent& agent, std::uint32_t generator, AsyncGeneratorCompletion completion, Value value,
                             std::uint32_t promise) {
  enqueue_request(record(agent.heap, generator), completion, value,
                  AsyncGeneratorRequestTarget::promise(promise, true));
}

// The request must be in the queue before this call: the body's next yield or its end answers the
// front of the queue and is fatal on an empty one. The completion and value given here should be
// those of that request, as the body receives them and not the queued copy.
void async_generator_resume(Agent& agent, std::uint32_t generator, AsyncGeneratorCompletion completion, Value value) {
  // The raw state is read, so a run that is taken out fails the check below like every other state
  // that is no suspension.
  AsyncGeneratorState state = record(agent.heap, generator).state;
  if (state != AsyncGeneratorState::SuspendedStart && state != AsyncGeneratorState::SuspendedYield) {
    engine_fatal("assertion failed: an async generator resumes from a suspension");
  }
  run_body(agent, generator, take_run(agent, generator), completion, value, false);
}

Value async_generator_next(Agent& agent, std::uint32_t generator, Value value) {
  std::uint32_t promise = push_pending_promise(agent).handle();
  const AsyncGeneratorState state = async_generator_state(agent.heap, generator);
  if (state == AsyncGeneratorState::Completed) {
    // A completed generator bypasses the queue: the promise is settled here with {undefined,
    // true}. It is rooted because making the result object allocates, and is read back for the
    // settlement and again for the return.
    RootScope scope(agent);
    ScopedIndex promise_root = scoped_root_promise(agent, promise);
    Completion<Value> result = create_iter_result_object(agent, agent_current_realm(agent), Value::undefined(), true);
    PromiseCapability capability{scoped_get_single(agent, promise_root, kPromiseRoot), true};
    if (result.is_throw()) {
      promise_capability_reject(agent, capability, result.error().value);
    } else {
      promise_capability_resolve_or_defer(agent, capability, result.value());
    }
    return Value::heap(Tag::Promise, scoped_get_single(agent, promise_root, kPromiseRoot));
  }
  // Queued in each remaining state. If the body is executing, awaiting or draining, nothing more
  // happens here, and the code that finishes that work reaches the request in turn.
  async_generator_enqueue(agent, generator, AsyncGeneratorCompletion::Normal, value, promise);
  if (state == AsyncGeneratorState::SuspendedStart || state == AsyncGeneratorState::SuspendedYield) {
    // The promise was passed as `held`, so the result always has one to dereference.
    promise = *run_body(agent, generator, take_run(agent, generator), AsyncGeneratorCompletion::Normal, value, false,
                        promise)
                   .held;
  }
  return Value::heap(Tag::Promise, promise);
}

// Like async_generator_next, but with no promise made up front unless the generator is completed.
// A promise comes back if the request was answered during the call; otherwise the generator itself
// comes back as the sign that the request still waits, to be bound by one of the two functions
// below.
Value async_generator_next_direct(Agent& agent, std::uint32_t generator, Value value) {
  const AsyncGeneratorState state = async_generator_state(agent.heap, generator);
  if (state == AsyncGeneratorState::Completed) return async_generator_next(agent, generator, value);
  AsyncGeneratorRecord& r = record(agent.heap, generator);
  // The record has room for one direct answer, with 0 for empty. An answer left from an earlier
  // request would be taken for this one's.
  if (r.direct_answer != 0) engine_fatal("assertion failed: a direct request's answer was taken");
  enqueue_request(r, AsyncGeneratorCompletion::Normal, value, AsyncGeneratorRequestTarget::direct());
  if (state == AsyncGeneratorState::SuspendedStart || state == AsyncGeneratorState::SuspendedYield) {
    generator = run_body(agent, generator, take_run(agent, generator), AsyncGeneratorCompletion::Normal, value, true)
                    .generator;
  }
  // The record is looked up again with the index read back from the root, since the body may have
  // run in between.
  AsyncGeneratorRecord& after = record(agent.heap, generator);
  if (after.direct_answer == 0) return Value::heap(Tag::AsyncGenerator, generator);
  const std::uint32_t promise = after.direct_answer;
  // Emptying the place hands the promise out once and lets the check at the next direct request
  // pass.
  after.direct_answer = 0;
  return Value::heap(Tag::Promise, promise);
}

namespace {

AsyncGeneratorRequest& waiting_direct_request(AsyncGeneratorRecord& r) {
  // The search runs from the newest request back, so an older direct request that is still queued
  // is not picked first. The index stays one above its slot, so the unsigned counter cannot wrap
  // when head is 0.
  for (std::size_t i = r.queue.size(); i > r.head; --i) {
    if (r.queue[i - 1].target.kind() == AsyncGeneratorRequestTarget::Kind::Direct) return r.queue[i - 1];
  }
  engine_fatal("assertion failed: an async generator holds the direct request awaited");
}

}  // namespace

Value async_generator_direct_promise(Agent& agent, std::uint32_t generator) {
  // The promise is pushed before the request is looked up, so no reference into the queue is held
  // across the allocation.
  const std::uint32_t promise = push_pending_promise(agent).handle();
  AsyncGeneratorRequest& request = waiting_direct_request(record(agent.heap, generator));
  // From here on the request is an ordinary one: async_generator_complete_step settles this
  // promise, and direct_answer is not used.
  request.target = AsyncGeneratorRequestTarget::promise(promise, true);
  return Value::heap(Tag::Promise, promise);
}

void async_generator_await_direct(Agent& agent, std::uint32_t generator, const ReactionHandler& continuation) {
  AsyncGeneratorRequest& request = waiting_direct_request(record(agent.heap, generator));
  // The two kinds keep their owner in different fields: an await reaction in `handle`, a generator
  // in `value`.
  if (continuation.kind == ReactionHandlerKind::AwaitReaction) {
    request.target = AsyncGeneratorRequestTarget::await_reaction(continuation.handle);
  } else if (continuation.kind == ReactionHandlerKind::AsyncGenerator) {
    request.target = AsyncGeneratorRequestTarget::generator(continuation.value.handle());
  } else {
    fatal_unreachable("a direct request is awaited by an async function or generator");
  }
}

// Ends a generator whose body has not run a single step. The caller chooses the state that
// follows, so the same routine can lead into draining or straight to completion.
void async_generator_discard_start(Agent& agent, std::uint32_t generator, AsyncGeneratorState state) {
  AsyncGeneratorRecord& r = record(agent.heap, generator);
  if (r.state != AsyncGeneratorState::SuspendedStart) {
    engine_fatal("assertion failed: an async generator discards an unstarted body");
  }
  GeneratorSuspension& s = suspension(r);
  // The saved run goes through drop_suspended_vm while its box still exists; release_run then
  // frees the box.
  if (s.saved) drop_suspended_vm(agent, std::move(*s.saved));
  release_run(r);
  r.state = state;
}

// Takes an outcome that did not come through run_body. The code is left unrooted here, and
// handle_outcome fetches it only if a yield has to resume the body.
void async_generator_handle_frame_outcome(Agent& agent, std::uint32_t generator, ExecutionOutcome outcome) {
  RootScope scope(agent);
  handle_outcome(agent, scoped_root_single(agent, kAsyncGeneratorRoot, generator), std::nullopt, std::move(outcome));
}

namespace {

// The outcome handling with the generator (and, once known, its code)
// rooted in the caller's scope.
void handle_outcome(Agent& agent, ScopedIndex generator_root, std::optional<ScopedIndex> executable,
                    ExecutionOutcome&& outcome) {
  std::uint32_t generator = scoped_get_single(agent, generator_root, kAsyncGeneratorRoot);
  // Each turn handles one outcome, and only a yield that finds another request goes round again. A
  // body that answers a long queue thus runs in this loop instead of nesting one native call per
  // request.
  for (;;) {
    switch (outcome.kind) {
      case ExecutionOutcome::Kind::Await: {
        // The run waits in the record; the reaction continues it.
        AsyncGeneratorRecord& r = record(agent.heap, generator);
        GeneratorSuspension& s = suspension(r);
        s.saved = std::move(outcome.state);
        park_context(agent, s);
        r.state = AsyncGeneratorState::ExecutingAwaiting;
        // Registered last: the run, context and state are already in the record, so if code run by
        // this call asks for next(), it finds an awaiting generator and the request is only
        // queued.
        perform_await_then(agent, outcome.value, generator_handler(generator), generator_handler(generator));
        return;
      }
      case ExecutionOutcome::Kind::Yield: {
        AsyncGeneratorRequest next;
        if (!yield_step(agent, generator, outcome.value, std::move(outcome.state), next)) return;
        // More requests wait: the body goes on with the first of them.
        std::unique_ptr<SuspendedVmState> box = std::move(suspension(record(agent.heap, generator)).saved);
        if (!box) engine_fatal("a suspended generator has its saved state");
        // Absent when the outcome came from async_generator_handle_frame_outcome. Once fetched it
        // is kept for the later turns.
        if (!executable) {
          executable = scoped_root_heap_record(agent, suspension(record(agent.heap, generator)).executable);
        }
        outcome = resume_frame(agent, std::move(box), *executable,
                               static_cast<AsyncGeneratorCompletion>(next.completion), next.value);
        generator = scoped_get_single(agent, generator_root, kAsyncGeneratorRoot);
        continue;
      }
      case ExecutionOutcome::Kind::Return:
      case ExecutionOutcome::Kind::Throw: {
        if (agent.execution_contexts.empty()) panic_agent_corrupted();
        // A finished body's context is dropped, not parked. That makes the context below the
        // running one, whose realm the final result object is made in, as no realm is passed on.
        agent.execution_contexts.pop_back();
        AsyncGeneratorRecord& r = record(agent.heap, generator);
        release_run(r);
        // Set before the request is answered, so that a next() made meanwhile is only queued and
        // the drain below reaches it.
        r.state = AsyncGeneratorState::DrainingQueue;
        const bool threw = outcome.kind == ExecutionOutcome::Kind::Throw;
        // A plain return is a normal completion with done set: `return 7` answers the first
        // request with {7, true}. A throw rejects it, and the requests behind it are left to the
        // drain.
        async_generator_complete_step(agent, generator,
                                      threw ? AsyncGeneratorCompletion::Throw : AsyncGeneratorCompletion::Normal,
                                      outcome.value, true);
        async_generator_drain_queue(agent, generator);
        return;
      }
    }
    fatal_unreachable();
  }
}

}  // namespace

namespace {

// The settlement of a completed request: a throw or the iterator result
// {value, done} (an error making it rejects).
struct RequestAnswer {
  bool fulfilled = false;
  Value value;
};

RequestAnswer request_answer(Agent& agent, AsyncGeneratorCompletion completion, Value value, bool done,
                             std::optional<BaseIndex<RealmRecord>> realm) {
  // A throw needs neither a result object nor a realm, so it is decided before a running context
  // is asked for.
  if (completion == AsyncGeneratorCompletion::Throw) return {false, value};
  if (!realm) {
    if (!agent_has_running_context(agent)) panic_agent_corrupted();
    realm = agent_current_realm(agent);
  }
  Completion<Value> result = create_iter_result_object(agent, *realm, value, done);
  // An error while making the result object settles the request as a rejection, so a request that
  // was popped still gets an answer.
  if (result.is_throw()) return {false, result.error().value};
  return {true, result.value()};
}

void settle_capability(Agent& agent, PromiseCapability capability, const RequestAnswer& answer) {
  if (answer.fulfilled) {
    promise_capability_resolve_or_defer(agent, capability, answer.value);
  } else {
    promise_capability_reject(agent, capability, answer.value);
  }
}

// Answers a direct request. One its loop waits on queues the loop's
// continuation at once when the promise would have done so: a rejection,
// or an iterator result known to have no "then"; otherwise (and for a
// request answered before its loop waits) a promise stands in and settles
// as any request's, with the continuation as its reaction.
void answer_direct(Agent& agent, std::uint32_t generator, const AsyncGeneratorRequest& request,
                   const RequestAnswer& answer) {
  const AsyncGeneratorRequestTarget target = request.target;
  // Still plain Direct means that nobody has bound the request yet. The promise is left in
  // direct_answer, where async_generator_next_direct looks for it once the run is over.
  if (target.kind() == AsyncGeneratorRequestTarget::Kind::Direct) {
    const std::uint32_t promise = push_pending_promise(agent).handle();
    record(agent.heap, generator).direct_answer = promise;
    settle_capability(agent, PromiseCapability{promise, true}, answer);
    return;
  }
  const std::uint32_t owner = target.continuation_owner();
  const ReactionHandler continuation = target.kind() == AsyncGeneratorRequestTarget::Kind::DirectAwait
                                           ? ReactionHandler::await_reaction(owner)
                                           : generator_handler(owner);
  // The shortcut depends on the "then" check because resolving a promise looks that property up: a
  // "then" added to Object.prototype would be called with the result object, and skipping the
  // promise would hide that.
  if (!answer.fulfilled || promise_then_known_absent(agent.heap, object_try_from_value(answer.value))) {
    host_enqueue_promise_job(agent, new_promise_continuation_job(agent, continuation.kind, owner,
                                                                 answer.fulfilled ? ReactionType::Fulfil
                                                                                  : ReactionType::Reject,
                                                                 answer.value));
    return;
  }
  const std::uint32_t promise = push_pending_promise(agent).handle();
  // The continuation is attached before the settlement, which then finds it as a waiting reaction.
  perform_promise_then(agent, promise, continuation, continuation, std::nullopt);
  settle_capability(agent, PromiseCapability{promise, true}, answer);
}

}  // namespace

void async_generator_complete_step(Agent& agent, std::uint32_t generator, AsyncGeneratorCompletion completion,
                                   Value value, bool done, std::optional<BaseIndex<RealmRecord>> realm) {
  AsyncGeneratorRecord& r = record(agent.heap, generator);
  // Copied, since the pop blanks the slot. The request leaves the queue before it is settled, so
  // code that the settlement runs does not find it at the front any more.
  const AsyncGeneratorRequest request = queue_front(r);
  queue_pop_front(r);
  const RequestAnswer answer = request_answer(agent, completion, value, done, realm);
  if (request.target.is_direct()) {
    answer_direct(agent, generator, request, answer);
    return;
  }
  settle_capability(agent, PromiseCapability{request.target.promise(), request.target.honours_already_resolved()},
                    answer);
}

// Answers requests left after the body has ended, one per turn, and completes the generator once
// the queue is empty. For next, return(5), next the first gets {undefined, true}, the second
// starts to wait on 5 and ends this call; its reaction answers {5, true} and drains the third.
void async_generator_drain_queue(Agent& agent, std::uint32_t generator) {
  for (;;) {
    AsyncGeneratorRecord& r = record(agent.heap, generator);
    if (r.state != AsyncGeneratorState::DrainingQueue) {
      engine_fatal("assertion failed: an async generator drains its queue after its body");
    }
    if (queue_empty(r)) {
      r.state = AsyncGeneratorState::Completed;
      return;
    }
    const AsyncGeneratorRequest& request = queue_front(r);
    switch (static_cast<AsyncGeneratorCompletion>(request.completion)) {
      case AsyncGeneratorCompletion::Return: {
        // The scope belongs to this turn, so a queue with many returns does not pile up roots.
        RootScope scope(agent);
        ScopedIndex generator_root = scoped_root_single(agent, kAsyncGeneratorRoot, generator);
        const bool answered = await_return_step(agent, generator);
        generator = scoped_get_single(agent, generator_root, kAsyncGeneratorRoot);
        // The return request is waiting on its promise and stays at the front. Going on would
        // answer later requests before it.
        if (!answered) return;
        break;
      }
      case AsyncGeneratorCompletion::Throw:
        // With no body left to catch it, the thrown value goes straight back as the rejection of
        // its own request.
        async_generator_complete_step(agent, generator, AsyncGeneratorCompletion::Throw, request.value, true);
        break;
      case AsyncGeneratorCompletion::Normal:
        async_generator_complete_step(agent, generator, AsyncGeneratorCompletion::Normal, Value::undefined(), true);
        break;
    }
  }
}

// Starts the wait for a return request that is already at the front of the queue, with the
// generator in the draining state. The rest of the queue is drained here only if that request was
// answered at once.
void async_generator_await_return(Agent& agent, std::uint32_t generator) {
  RootScope scope(agent);
  ScopedIndex generator_root = scoped_root_single(agent, kAsyncGeneratorRoot, generator);
  if (!await_return_step(agent, generator)) return;
  async_generator_drain_queue(agent, scoped_get_single(agent, generator_root, kAsyncGeneratorRoot));
}

void async_generator_reaction(Agent& agent, std::uint32_t generator, ReactionType type, Value value) {
  const AsyncGeneratorCompletion completion =
      type == ReactionType::Fulfil ? AsyncGeneratorCompletion::Normal : AsyncGeneratorCompletion::Throw;
  switch (async_generator_state(agent.heap, generator)) {
    case AsyncGeneratorState::DrainingQueue:
      // The value a return request awaited has settled.
      async_generator_complete_step(agent, generator, completion, value, true);
      async_generator_drain_queue(agent, generator);
      return;
    case AsyncGeneratorState::ExecutingAwaiting: {
      // An awaited value answers no request by itself. It only resumes the body, which is still
      // working on the request at the front of the queue.
      run_body(agent, generator, take_run(agent, generator), completion, value, false);
      return;
    }
    default:
      // A reaction is registered only while awaiting or draining, and the generator keeps that
      // state until it arrives, so another state here is a broken invariant.
      engine_fatal("assertion failed: an async generator reaction finds it awaiting");
  }
}

std::optional<BaseIndex<RealmRecord>> async_generator_job_realm(Heap& heap, std::uint32_t generator) {
  const AsyncGeneratorRecord& r = record(heap, generator);
  // The context is in the record only while the body is parked. While it executes and after it
  // ends there is none, and no realm is answered.
  if (r.suspension && r.suspension->context) return r.suspension->context->realm;
  return std::nullopt;
}

}  // namespace kelvo
