/*
 * Builds promise jobs, hands them to the host and runs them. The new_promise_*_job functions pin
 * what a job needs in global roots, host_enqueue_promise_job passes it on, and run_promise_job
 * takes the roots back, enters the job's realm and dispatches on its kind. Reaction and
 * continuation jobs park their argument in a heap record and root that record alone. Reactions are
 * dispatched once more by handler kind, and await reactions end in resume_await, which runs the
 * suspended body until it finishes or awaits again. A job runs once, and whatever context it
 * pushes is popped before it returns.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/async_generator_objects/async_generator_abstract_operations.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/suspended_frame.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_group_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/cyclic_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"

namespace kelvo {

namespace {

// An entry is read back under the same kind it was rooted with, so the code that creates a job and
// the code that runs it share these constants.
constexpr std::uint8_t kReactionRoot = static_cast<std::uint8_t>(RootKind::PromiseReaction);
constexpr std::uint8_t kAwaitRoot = static_cast<std::uint8_t>(RootKind::AwaitReaction);
constexpr std::uint8_t kAsyncGeneratorRoot = static_cast<std::uint8_t>(Tag::AsyncGenerator);

std::uint8_t continuation_root(ReactionHandlerKind kind) {
  return kind == ReactionHandlerKind::AwaitReaction ? kAwaitRoot : kAsyncGeneratorRoot;
}

// The realm of a continuation's owner: that of its waiting context.
std::optional<BaseIndex<RealmRecord>> continuation_realm(Heap& heap, ReactionHandlerKind kind, std::uint32_t owner) {
  if (kind == ReactionHandlerKind::AsyncGenerator) return async_generator_job_realm(heap, owner);
  const AwaitReactionRecord& a = heap.get(BaseIndex<AwaitReactionRecord>::from_raw(owner));
  // While the body is running its context is on the execution stack and not in the record, so no
  // realm is found here then.
  if (a.context) return a.context->realm;
  return std::nullopt;
}

void resume_await(Agent& agent, std::uint32_t reaction_handle, ReactionType type, Value argument);

// The settlement a continuation's owner holds while its job waits.
WaitingJob& waiting_job(Heap& heap, ReactionHandlerKind kind, std::uint32_t owner) {
  if (kind == ReactionHandlerKind::AwaitReaction) {
    return heap.get(BaseIndex<AwaitReactionRecord>::from_raw(owner)).waiting;
  }
  return heap.get(BaseIndex<AsyncGeneratorRecord>::from_raw(owner)).waiting;
}
// There is a single slot per owner; a second settlement before the first is taken would overwrite
// it, so that is fatal.
void set_waiting_job(WaitingJob& w, ReactionType type, Value argument) {
  if (w.pending) engine_fatal("a continuation waits on one settlement at a time");
  w = WaitingJob{argument, type, true};
}
// Empties the slot as it reads it. The owner may await again while it runs, and set_waiting_job
// would stop the engine if the old settlement were still marked pending.
Value take_waiting_job(WaitingJob& w, ReactionType& type) {
  if (!w.pending) engine_fatal("a continuation job finds its settlement");
  type = w.type;
  Value argument = w.argument;
  w = WaitingJob{};
  return argument;
}

// Runs the owner of a continuation with the settlement.
void run_continuation(Agent& agent, ReactionHandlerKind kind, std::uint32_t owner, ReactionType type, Value argument) {
  if (kind == ReactionHandlerKind::AwaitReaction) {
    resume_await(agent, owner, type, argument);
  } else {
    async_generator_reaction(agent, owner, type, argument);
  }
}

// A root word holds either a slot position or an inline value, and only a slot owns a global
// entry. The inline undefined that reaction jobs keep in `first` therefore has nothing to take.
void take_root(Heap& heap, RootWord w) {
  if (w.is_slot()) global_take_entry(heap, w.position());
}

// Fatal when the reaction has no capability, so callers may also use it purely as a check. Only a
// flag of exactly 1 makes the capability honour the already-resolved mark.
PromiseCapability capability_of(const PromiseReactionRecord& r) {
  if (!r.has_capability()) engine_fatal("a promise reaction of this kind has a capability");
  return PromiseCapability{r.capability_promise, r.capability_flag == 1};
}

// A normal outcome resolves the capability, a throw rejects it.
void settle(Agent& agent, PromiseCapability capability, Completion<Value> outcome) {
  if (outcome.is_throw()) {
    promise_capability_reject(agent, capability, outcome.error().value);
  } else {
    promise_capability_resolve_or_defer(agent, capability, outcome.value());
  }
}

void require_no_capability(const PromiseReactionRecord& r) {
  if (r.has_capability()) engine_fatal("a promise reaction of this kind has no capability");
}

// Call of a handler with one argument, this undefined; function kinds are
// charged a step like every call from a builtin.
Completion<Value> call_handler(Agent& agent, Value handler, Value argument) {
  Value arguments[1] = {argument};
  if (handler.is_callable()) {
    return call_function_checked(agent, CallableValue::unchecked(handler), Value::undefined(), arguments);
  }
  return call_function(agent, handler, Value::undefined(), arguments);
}

// Resumes the async function an await reaction continues.
void resume_await(Agent& agent, std::uint32_t reaction_handle, ReactionType type, Value argument) {
  // The record must hold a complete suspension: state, context and an owner that is a function or
  // a module. State and context are moved out for the run, so a second resumption without an await
  // in between stops here.
  AwaitReactionRecord& r = agent.heap.get(BaseIndex<AwaitReactionRecord>::from_raw(reaction_handle));
  if (!r.context || !r.state || r.owner_kind == AwaitReactionRecord::Owner::None) {
    engine_fatal("an await reaction holds its suspended state, context and function");
  }
  const bool module_body = r.owner_kind == AwaitReactionRecord::Owner::Module;
  const std::uint32_t owner = r.owner;
  // The context goes straight onto the stack.
  agent.execution_contexts.emplace_back(std::move(*r.context));
  AwaitReactionRecord& taken = agent.heap.get(BaseIndex<AwaitReactionRecord>::from_raw(reaction_handle));
  // Moving from an optional leaves it engaged, so the reset is what marks the record as having no
  // context while the body runs.
  taken.context.reset();
  // The resumption runs in the box and hands it back with a suspension.
  std::unique_ptr<SuspendedVmState> state = std::move(taken.state);
  // A module body keeps its executable in the module record for as long as it is suspended,
  // whereas a function's belongs to the function record. Zero means there is no code to resume.
  std::uint32_t executable = module_body
                                 ? module_record(agent.heap, owner).suspended_executable
                                 : agent.heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(owner)).executable;
  if (executable == 0) engine_fatal("ECMAScript functions are created with their compiled code");

  RootScope scope(agent);
  // The resumed body can run arbitrary code and allocate, so the await record and the executable
  // are rooted and the record's handle is read back afterwards.
  ScopedIndex await_root = scoped_root_single(agent, kAwaitRoot, reaction_handle);
  ScopedIndex executable_root = scoped_root_heap_record(agent, executable);
  ExecutionOutcome outcome;
  if (type == ReactionType::Fulfil) {
    outcome = suspended_frame_resume_value(agent, std::move(state), executable_root, argument);
  } else {
    // Once the agent is stopped the body does not run again.
    outcome = suspended_frame_resume_throw(agent, std::move(state), executable_root, argument);
  }
  reaction_handle = scoped_get_single(agent, await_root, kAwaitRoot);
  // The context pushed above must still be on the stack, since the lines below move it back or pop
  // it.
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  AwaitReactionRecord& after = agent.heap.get(BaseIndex<AwaitReactionRecord>::from_raw(reaction_handle));
  // An await keeps the context in the record, straight off the stack.
  if (outcome.kind == ExecutionOutcome::Kind::Await) {
    // This has to precede the pop, which would otherwise destroy the context that the next
    // resumption requires. After the move the pop removes only an emptied shell.
    after.context.emplace(std::move(agent.execution_contexts[agent.execution_contexts.size() - 1]));
  }
  agent.execution_contexts.pop_back();
  PromiseCapability capability{after.return_promise, after.honours_already_resolved};
  // A module body that has finished gives its executable up.
  if (module_body && outcome.kind != ExecutionOutcome::Kind::Await) {
    // With the executable cleared, another attempt to resume this module body would hit the zero
    // check above.
    module_record(agent.heap, after.owner).suspended_executable = 0;
  }
  switch (outcome.kind) {
    case ExecutionOutcome::Kind::Return:
      promise_capability_resolve_or_defer(agent, capability, outcome.value);
      return;
    case ExecutionOutcome::Kind::Throw:
      promise_capability_reject(agent, capability, outcome.value);
      return;
    case ExecutionOutcome::Kind::Await:
      // A state that reached the record while the body ran is handed to drop_suspended_vm first,
      // since the assignment below would replace it.
      if (after.state) drop_suspended_vm(agent, std::move(*after.state));
      after.state = std::move(outcome.state);
      // State and context are back in the record before the wait is registered, because awaiting a
      // promise that is already settled queues the next job at once, and that job's realm comes
      // from the stored context. Both outcomes use the same handler; the reaction type later
      // selects between resuming with a value and with a throw.
      perform_await_then(agent, outcome.value, ReactionHandler::await_reaction(reaction_handle),
                         ReactionHandler::await_reaction(reaction_handle));
      return;
    case ExecutionOutcome::Kind::Yield:
      fatal_unreachable("an async function does not yield");
  }
}

// The body of a resolve-thenable job: then.call(thenable, resolve, reject)
// with a fresh pair; a throw from the call goes to the reject function.
void resolve_thenable(Agent& agent, std::uint32_t promise, Value thenable, Value then) {
  // Creating the resolving functions allocates, so thenable and then are rooted before it and read
  // back after it. The reject function is rooted as well because it is needed after the call into
  // user code.
  RootScope scope(agent);
  RootWord thenable_root = scoped_root_value_word(agent, thenable);
  RootWord then_root = scoped_root_value_word(agent, then);
  auto [resolve, reject] = create_resolving_functions(agent, promise);
  RootWord reject_root = scoped_root_value_word(agent, reject.value());
  Value arguments[2] = {resolve.value(), reject.value()};
  then = scoped_value_get(agent, then_root);
  thenable = scoped_value_get(agent, thenable_root);
  Completion<Value> called = then.is_callable()
                                 ? call_function_checked(agent, CallableValue::unchecked(then), thenable, arguments)
                                 : call_function(agent, then, thenable, arguments);
  // The value returned by then is ignored: on a normal return, the promise depends on the two
  // functions passed to it.
  if (!called.is_throw()) return;
  Value error[1] = {called.error().value};
  (void)promise_resolving_function_call(agent, FunctionValue::unchecked(scoped_value_get(agent, reject_root)), error);
}

}  // namespace

// Gives back the global entries of a job without running it. The record is rooted for each kind of
// job, the realm only when realm_present is set, and take_root skips words that hold inline
// values.
void PromiseJob::release_roots() {
  Heap& heap = *heap_;
  heap_ = nullptr;
  if (realm_present) global_take_entry(heap, realm.position);
  global_take_entry(heap, record.position);
  take_root(heap, first);
  take_root(heap, second);
}

// The default host drops the job: the parameter dies at the end of the call and nothing runs. A
// host that wants jobs to run overrides this and keeps them.
void HostHooks::enqueue_promise_job(Agent&, PromiseJob) {}

// Bound functions are unwrapped to their final target, so a bind of a bind of a function made in
// realm B yields B. A value that is neither a builtin nor an ECMAScript function gets the current
// realm.
BaseIndex<RealmRecord> job_function_realm(Agent& agent, Value function) {
  while (function.tag() == Tag::BoundFunction) {
    function = agent.heap.get(BaseIndex<BoundFunctionRecord>::from_raw(function.handle())).target.value();
  }
  switch (function.tag()) {
    case Tag::BuiltinFunction:
      return agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(function.handle())).realm;
    case Tag::ECMAScriptFunction:
      return agent.heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(function.handle())).realm;
    default:
      return agent_current_realm(agent);
  }
}

// The job runs in the realm of the then function, not that of the promise or the thenable.
// run_promise_job relies on the layout set here: promise in `record`, thenable in `first`, then in
// `second`.
PromiseJob new_promise_resolve_thenable_job(Agent& agent, std::uint32_t promise, Object thenable, Value then) {
  PromiseJob job(agent.heap);
  job.kind = PromiseJob::Kind::ResolveThenable;
  job.realm_present = true;
  job.realm = global_root_realm(agent, job_function_realm(agent, then).raw());
  job.record = global_root_promise(agent, promise);
  job.first = global_root_value(agent, thenable.value());
  job.second = global_root_value(agent, then);
  return job;
}

PromiseJob new_promise_reaction_job(Agent& agent, std::uint32_t reaction, Value argument) {
  const PromiseReactionRecord& r = agent.heap.get(BaseIndex<PromiseReactionRecord>::from_raw(reaction));
  std::optional<BaseIndex<RealmRecord>> realm;
  // The realm depends on who handles the settlement: a callback brings its function's realm, an
  // await that of its stored context, an async generator that of its owner. The other kinds leave
  // it unset for the fallback below.
  if (r.kind == ReactionHandlerKind::JobCallback) {
    realm = job_function_realm(agent, r.value);
  } else if (r.kind == ReactionHandlerKind::AwaitReaction) {
    const AwaitReactionRecord& a = agent.heap.get(BaseIndex<AwaitReactionRecord>::from_raw(r.handle));
    if (a.context) realm = a.context->realm;
  } else if (r.kind == ReactionHandlerKind::AsyncGenerator) {
    realm = async_generator_job_realm(agent.heap, r.value.handle());
  }
  // A handler without a realm of its own runs in the realm it was settled
  // in: its steps may still make objects or read prototypes.
  if (!realm && agent_has_running_context(agent)) realm = agent_current_realm(agent);
  // Argument and realm are parked in the reaction record, so rooting the reaction keeps both
  // reachable and the job needs one global entry in place of three.
  PromiseReactionRecord& w = agent.heap.get(BaseIndex<PromiseReactionRecord>::from_raw(reaction));
  w.job_argument = argument;
  w.job_realm = realm ? OptionalIndex<RealmRecord>(*realm) : OptionalIndex<RealmRecord>();
  PromiseJob job(agent.heap);
  job.kind = PromiseJob::Kind::Reaction;
  job.first = RootWord{Value::undefined().bits()};  // the inline word of undefined
  job.record = global_root_kind(agent, kReactionRoot, reaction);
  return job;
}

PromiseJob new_promise_continuation_job(Agent& agent, ReactionHandlerKind kind, std::uint32_t owner, ReactionType type,
                                        Value argument) {
  // The helpers used below treat everything other than an await reaction as an async generator, so
  // another kind would make them read the wrong record.
  if (!is_continuation_handler(kind)) fatal_unreachable();
  // The owner waits on one settlement at a time: it holds the job's
  // argument, so the job roots the owner alone.
  set_waiting_job(waiting_job(agent.heap, kind, owner), type, argument);
  PromiseJob job(agent.heap);
  job.kind = PromiseJob::Kind::Continuation;
  job.continuation = kind;
  job.first = RootWord{Value::undefined().bits()};  // the inline word of undefined
  job.record = global_root_kind(agent, continuation_root(kind), owner);
  // An owner waiting with a context runs in its realm, read when the job
  // runs (it cannot change while the owner waits); otherwise the realm it
  // was settled in.
  if (!continuation_realm(agent.heap, kind, owner) && agent_has_running_context(agent)) {
    job.realm_present = true;
    job.realm = global_root_realm(agent, agent_current_realm(agent).raw());
  }
  return job;
}

// Parks the value in `first` and the promise in `record`; the promise stays unsettled by this step
// until the job runs the full resolve.
PromiseJob new_promise_deferred_resolve_job(Agent& agent, std::uint32_t promise, Value value) {
  PromiseJob job(agent.heap);
  job.kind = PromiseJob::Kind::DeferredResolve;
  job.first = global_root_value(agent, value);
  job.record = global_root_promise(agent, promise);
  // The full resolve reads "then" through prototypes: it runs in the realm
  // it was deferred from.
  if (agent_has_running_context(agent)) {
    job.realm_present = true;
    job.realm = global_root_realm(agent, agent_current_realm(agent).raw());
  }
  return job;
}

void host_enqueue_promise_job(Agent& agent, PromiseJob&& job) {
  // Without host hooks the job is not moved from, so it stays with the caller and does not run.
  if (agent.host_hooks != nullptr) agent.host_hooks->enqueue_promise_job(agent, std::move(job));
}

void run_promise_job(Agent& agent, PromiseJob&& job) {
  if (!job.holds_roots()) engine_fatal("a promise job runs once");
  // Each global entry is emptied by its own take below, so the job gives up its claim first;
  // releasing it through the job as well would take the same entries twice.
  job.disown();
  bool pushed = false;
  // Pushes a context only when the wanted realm is not already current: with realm A running, a
  // job for A pushes nothing and a job for B pushes one. A single flag is enough because a job
  // enters at most one realm, from the job itself, the reaction record or the continuation's
  // owner.
  auto enter = [&](BaseIndex<RealmRecord> realm) {
    if (!agent_has_running_context(agent) || agent_current_realm(agent) != realm) {
      agent.execution_contexts.push_back(ExecutionContext(realm));
      pushed = true;
    }
  };
  if (job.realm_present) enter(BaseIndex<RealmRecord>::from_raw(global_take_realm(agent, job.realm)));
  switch (job.kind) {
    case PromiseJob::Kind::DeferredResolve: {
      Value value = global_take_value(agent, job.first);
      std::uint32_t promise = global_take_promise(agent, job.record);
      // The final false differs from the promise groups, which pass true to have the
      // already-resolved mark respected.
      promise_resolve_function_call(agent, promise, value, false);
      break;
    }
    case PromiseJob::Kind::ResolveThenable: {
      std::uint32_t promise = global_take_promise(agent, job.record);
      Value thenable = global_take_value(agent, job.first);
      Value then = global_take_value(agent, job.second);
      resolve_thenable(agent, promise, thenable, then);
      break;
    }
    case PromiseJob::Kind::Reaction: {
      std::uint32_t reaction = global_take_kind(agent, job.record, kReactionRoot);
      PromiseReactionRecord& r = agent.heap.get(BaseIndex<PromiseReactionRecord>::from_raw(reaction));
      // Argument and realm are copied out and the fields cleared before the handler runs, so the
      // record no longer keeps them alive and nothing depends on `r` once other code can allocate.
      Value argument = r.job_argument;
      OptionalIndex<RealmRecord> realm = r.job_realm;
      r.job_argument = Value::undefined();
      r.job_realm = OptionalIndex<RealmRecord>();
      if (!realm.is_none()) enter(realm.get());
      run_promise_reaction_job(agent, reaction, argument);
      break;
    }
    case PromiseJob::Kind::Continuation: {
      std::uint32_t owner = global_take_kind(agent, job.record, continuation_root(job.continuation));
      ReactionType type = ReactionType::Fulfil;
      Value argument = take_waiting_job(waiting_job(agent.heap, job.continuation, owner), type);
      // The owner's realm has to be read before run_continuation, because resume_await moves the
      // context out of the record. A realm stored in the job takes precedence and was entered
      // above.
      if (!job.realm_present) {
        if (std::optional<BaseIndex<RealmRecord>> realm = continuation_realm(agent.heap, job.continuation, owner)) {
          enter(*realm);
        }
      }
      run_continuation(agent, job.continuation, owner, type, argument);
      break;
    }
  }
  // Handlers push and pop their own contexts in balance, as resume_await does, so the top one here
  // is the context that `enter` pushed.
  if (pushed) agent.execution_contexts.pop_back();
}

void run_promise_reaction_job(Agent& agent, std::uint32_t reaction, Value argument) {
  // A copy, not a reference: its fields are still used after calls that may allocate and move the
  // record.
  PromiseReactionRecord r = agent.heap.get(BaseIndex<PromiseReactionRecord>::from_raw(reaction));
  switch (r.kind) {
    case ReactionHandlerKind::JobCallback: {
      // Called only for its check, so a reaction without a capability stops the engine before the
      // user's handler runs. The capability itself is read after the call, through the rooted
      // reaction, when handles may have changed.
      capability_of(r);
      RootScope scope(agent);
      ScopedIndex root = scoped_root_single(agent, kReactionRoot, reaction);
      Completion<Value> result = call_handler(agent, r.value, argument);
      reaction = scoped_get_single(agent, root, kReactionRoot);
      settle(agent, capability_of(agent.heap.get(BaseIndex<PromiseReactionRecord>::from_raw(reaction))), result);
      return;
    }
    // With no handler the settlement passes straight through to the derived promise: after
    // p.then(f) on a rejected p, the reason moves on to the promise that then returned.
    case ReactionHandlerKind::NoHandler: {
      PromiseCapability capability = capability_of(r);
      if (r.type == ReactionType::Fulfil) {
        promise_capability_resolve_or_defer(agent, capability, argument);
      } else {
        promise_capability_reject(agent, capability, argument);
      }
      return;
    }
    case ReactionHandlerKind::AsyncFromSyncIteratorUnwrap: {
      PromiseCapability capability = capability_of(r);
      // The result object needs a realm for its prototype and this kind has no function to take
      // one from, so a running context is required.
      if (!agent_has_running_context(agent)) panic_agent_corrupted();
      // The reaction's word carries the done flag: 0 gives {value: argument, done: false} and any
      // other value gives done: true.
      settle(agent, capability, create_iter_result_object(agent, agent_current_realm(agent), argument, r.word != 0));
      return;
    }
    case ReactionHandlerKind::AsyncFromSyncIteratorClose: {
      capability_of(r);
      RootScope scope(agent);
      ScopedIndex root = scoped_root_single(agent, kReactionRoot, reaction);
      // Closing the iterator can call its return method, which is user code, so the original
      // reason is rooted across it. The outcome of the close is discarded, and the promise is
      // rejected with that reason whatever return did.
      RootWord argument_word = scoped_root_value_word(agent, argument);
      (void)iterator_close_with_error_scoped(agent, Object::make(r.value.tag(), r.value.handle()), argument);
      reaction = scoped_get_single(agent, root, kReactionRoot);
      argument = scoped_value_get(agent, argument_word);
      promise_capability_reject(agent, capability_of(agent.heap.get(BaseIndex<PromiseReactionRecord>::from_raw(reaction))),
                                argument);
      return;
    }
    case ReactionHandlerKind::AwaitReaction:
      // Await reactions and async generators settle promises of their own, so a capability here
      // would mean a malformed reaction. The await record is found through `handle`, the generator
      // through `value`.
      require_no_capability(r);
      resume_await(agent, r.handle, r.type, argument);
      return;
    case ReactionHandlerKind::AsyncGenerator:
      require_no_capability(r);
      async_generator_reaction(agent, r.value.handle(), r.type, argument);
      return;
    case ReactionHandlerKind::AsyncModule:
      module_reaction_job(agent, r, argument);
      return;
    case ReactionHandlerKind::PromiseGroupElement:
      require_no_capability(r);
      // For a group element `handle` names the group and `word` is the element's index in the
      // values array, so a reaction with word 2 stores its result in the third slot.
      promise_group_element_reaction(agent, r.handle, r.word, r.type, argument);
      return;
  }
  fatal_unreachable();
}

}  // namespace kelvo
