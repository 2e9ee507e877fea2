/*
 * Runs generator bodies and starts async functions by moving a run's saved VM state and execution
 * context between the agent and heap records. generator_function_body runs a call up to the
 * suspension before its first statement and stores that run in a new generator; generator_resume
 * takes the run out, continues it and either stores the next suspension or marks the generator
 * completed. The phase kept with the run decides what a resume may do. async_function_body starts
 * its body at once and, at an await, leaves the run in a reaction record. Handles needed after a
 * run are read back from roots.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"

#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/suspended_frame.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

void GeneratorSuspensionDeleter::operator()(GeneratorSuspension* s) const noexcept { delete s; }

// Counts the saved stack alone, so the estimate is 0 while the body runs and after it ended, when
// saved is empty.
std::uint64_t estimate_generator_suspension(const GeneratorSuspension& s) {
  return s.saved ? estimate_stack_bytes(*s.saved) : 0;
}

namespace {

constexpr std::uint64_t kGeneratorCounted = 200;
constexpr std::uint64_t kAsyncGeneratorCounted = 216;
constexpr std::uint64_t kAwaitReactionCounted = 184;

GeneratorRecord& generator_record(Heap& heap, std::uint32_t generator) {
  return heap.get(BaseIndex<GeneratorRecord>::from_raw(generator));
}

GeneratorOutcome thrown_outcome(Value error) { return {GeneratorOutcome::Kind::Thrown, error}; }

// Making the result object can itself fail; the error then replaces the value, so callers see the
// same Thrown kind as for an error from the body.
GeneratorOutcome result_outcome(Agent& agent, Value value, bool done) {
  Completion<Value> result = create_iter_result_object(agent, agent_current_realm(agent), value, done);
  if (result.is_throw()) return thrown_outcome(result.error().value);
  return {GeneratorOutcome::Kind::Value, result.value()};
}

}  // namespace

Object heap_push_generator(Heap& heap, GeneratorRecord record) {
  return Object::make(Tag::Generator,
                      heap_push_counted(heap, std::move(record), kGeneratorCounted, "Generator").raw());
}

Object heap_push_async_generator(Heap& heap, AsyncGeneratorRecord record) {
  return Object::make(Tag::AsyncGenerator,
                      heap_push_counted(heap, std::move(record), kAsyncGeneratorCounted, "AsyncGenerator").raw());
}

std::uint32_t heap_push_await_reaction(Heap& heap, AwaitReactionRecord record) {
  return heap_push_counted(heap, std::move(record), kAwaitReactionCounted, "AwaitReaction").raw();
}

// Takes over the saved state and the context, so the box owns the whole run until a resume moves
// them out again.
GeneratorSuspensionBox make_generator_suspension(GeneratorPhase phase, std::unique_ptr<SuspendedVmState> saved,
                                                 ExecutionContext context, std::uint32_t executable) {
  GeneratorSuspensionBox box(new GeneratorSuspension);
  box->phase = phase;
  box->saved = std::move(saved);
  box->context.emplace(std::move(context));
  box->executable = executable;
  return box;
}

// A record without a suspension reads as NotInitialized, so this can be asked of a generator in
// any phase, where generator_suspension would stop the engine.
GeneratorPhase generator_state(Heap& heap, Object generator) {
  const GeneratorRecord& r = generator_record(heap, generator.handle());
  return r.suspension ? r.suspension->phase : GeneratorPhase::NotInitialized;
}

// The reference is to the boxed suspension, not to the record in the heap. It is valid as long as
// the record keeps that box.
GeneratorSuspension& generator_suspension(Heap& heap, std::uint32_t generator) {
  GeneratorRecord& r = generator_record(heap, generator);
  if (!r.suspension || r.suspension->phase == GeneratorPhase::NotInitialized) {
    engine_fatal("a generator that is resumed was initialized");
  }
  return *r.suspension;
}

// The box itself stays, with its phase as the only thing that matters from now on: later resumes
// see Completed and answer without looking for a saved state or context.
void generator_mark_completed(Heap& heap, std::uint32_t generator) {
  GeneratorSuspension& s = generator_suspension(heap, generator);
  s.phase = GeneratorPhase::Completed;
  s.saved.reset();
  s.context.reset();
  // Nothing of the run is kept once it ended.
  s.executable = 0;
}

GeneratorOutcome generator_resume(Agent& agent, Object generator, Value value, bool wrap) {
  return generator_resume(agent, generator, GeneratorResumption::Next, value, wrap);
}

// With wrap, values come back as {value, done} objects; without it they come back bare and the
// outcome's kind tells Done from Yielded. A generator must be initialized, else the engine stops.
GeneratorOutcome generator_resume(Agent& agent, Object generator, GeneratorResumption how, Value value, bool wrap) {
  GeneratorSuspension& s = generator_suspension(agent.heap, generator.handle());
  // The phase is Running while the body is on the stack, so a body that calls next() on its own
  // generator lands here. The check precedes every change, which leaves the running generator's
  // state as it was.
  if (s.phase == GeneratorPhase::Running) {
    return thrown_outcome(error_from_static_message(agent, ErrorKind::TypeError, "The generator is currently running"));
  }
  // An abrupt completion before the first statement ends the generator
  // without running it.
  if (s.phase == GeneratorPhase::SuspendedStart && how != GeneratorResumption::Next) {
    // s refers to the suspension changed here, so the next test sees Completed. For example,
    // return(7) before the first next() frees the unrun body and answers {7, true} when wrapped,
    // while throw(e) gives e back as thrown.
    generator_mark_completed(agent.heap, generator.handle());
  }
  if (s.phase == GeneratorPhase::Completed) {
    switch (how) {
      case GeneratorResumption::Next:
        if (!wrap) return {GeneratorOutcome::Kind::Done, Value::undefined()};
        return result_outcome(agent, Value::undefined(), true);
      case GeneratorResumption::Throw:
        return thrown_outcome(value);
      case GeneratorResumption::Return:
        if (!wrap) return {GeneratorOutcome::Kind::Done, value};
        return result_outcome(agent, value, true);
    }
  }
  if (!s.context) engine_fatal("a suspended generator has its execution context");
  if (!s.saved) engine_fatal("a suspended generator has its saved state");
  // The run is taken out of the suspension before it continues, since a yield stores a fresh state
  // later. The context goes on the agent's stack for the body to run in, and the phase must be
  // Running before the body starts, or a nested resume would get past the check above.
  std::unique_ptr<SuspendedVmState> saved = std::move(s.saved);
  agent.execution_contexts.push_back(std::move(*s.context));
  s.context.reset();
  s.phase = GeneratorPhase::Running;

  // The body can run script and allocate, so the generator and its executable are held by roots
  // during the run and the generator's handle is read back after it.
  RootScope scope(agent);
  ScopedIndex generator_root = scoped_root_object(agent, generator);
  ScopedIndex executable = scoped_root_heap_record(agent, s.executable);
  ExecutionOutcome out;
  // The three ways continue the same saved state and differ in how the value enters the body.
  // Throw and Return get here only from SuspendedYield, as the other phases were answered above.
  switch (how) {
    case GeneratorResumption::Next:
      out = suspended_frame_resume_value(agent, std::move(saved), executable, value);
      break;
    case GeneratorResumption::Throw:
      out = suspended_frame_resume_throw(agent, std::move(saved), executable, value);
      break;
    case GeneratorResumption::Return:
      out = suspended_frame_resume_return(agent, std::move(saved), executable, value);
      break;
  }

  generator = scoped_object_get(agent, generator_root);
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  // Pops the context pushed before the run, ahead of every return below, so that the stack is
  // balanced for each outcome. It is moved out because a yield keeps it for the next resume.
  ExecutionContext context = std::move(agent.execution_contexts.back());
  agent.execution_contexts.pop_back();
  GeneratorSuspension& after = generator_suspension(agent.heap, generator.handle());
  switch (out.kind) {
    case ExecutionOutcome::Kind::Return:
      // Completed before the result object is made, so the run is released even when making that
      // object throws.
      generator_mark_completed(agent.heap, generator.handle());
      if (!wrap) return {GeneratorOutcome::Kind::Done, out.value};
      return result_outcome(agent, out.value, true);
    case ExecutionOutcome::Kind::Throw:
      generator_mark_completed(agent.heap, generator.handle());
      return thrown_outcome(out.value);
    case ExecutionOutcome::Kind::Yield:
      // Puts back the three things the next resume relies on: saved state, context and a suspended
      // phase. The executable has stayed in place since the generator was made.
      after.saved = std::move(out.state);
      after.context.emplace(std::move(context));
      after.phase = GeneratorPhase::SuspendedYield;
      // A plain yield (YieldValue, the outcome's delegated flag) still
      // needs its result object; `Yield` hands on the result of yield*.
      if (!out.delegated) return {GeneratorOutcome::Kind::Value, out.value};
      // Only an outcome with the flag set gets here: a yielded 5 comes back as Yielded with 5, or
      // as {5, false} when wrapped. The case above ignores wrap, so a caller passing false must
      // still handle kind Value.
      if (!wrap) return {GeneratorOutcome::Kind::Yielded, out.value};
      return result_outcome(agent, out.value, false);
    // An await is no valid end for a run resumed here, so it leaves the switch for the fatal stop.
    case ExecutionOutcome::Kind::Await:
      break;
  }
  fatal_unreachable();
}

Completion<Value> generator_function_body(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                          std::optional<std::span<Value>> arguments) {
  Heap& heap = agent.heap;
  const ECMAScriptFunctionRecord& r = heap.get(f);
  const bool async = r.function_kind == ECMAScriptFunctionKind::AsyncGenerator;
  RootScope scope(agent);
  ScopedIndex function_root = scoped_root_ecmascript_function(agent, f.raw());
  ScopedIndex executable = scoped_root_heap_record(agent, r.executable);
  ExecutionOutcome outcome = vm_execute_executable(agent, executable, arguments);
  // Parameters are bound in this first stretch, so an error there is thrown by the call itself,
  // before any generator exists.
  if (outcome.kind == ExecutionOutcome::Kind::Throw) return Thrown{outcome.value};
  // The compiled body binds its parameters and suspends once before its
  // first statement.
  if (outcome.kind != ExecutionOutcome::Kind::Yield || !outcome.state) {
    fatal_unreachable("a generator body suspends before its first statement");
  }
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  // The context is copied, not moved: the entry stays on the stack for the rest of this call,
  // unlike in generator_resume, which pops the one it pushed.
  GeneratorSuspensionBox box =
      make_generator_suspension(GeneratorPhase::SuspendedStart, std::move(outcome.state),
                                agent.execution_contexts.back(), scoped_get_single(agent, executable, 0x80));
  Object generator;
  // Both kinds hold the same sort of suspension. An async generator also has a state of its own in
  // the record, set here to agree with the phase in the box.
  if (async) {
    AsyncGeneratorRecord record;
    record.state = AsyncGeneratorState::SuspendedStart;
    record.suspension = std::move(box);
    generator = heap_push_async_generator(heap, std::move(record));
  } else {
    GeneratorRecord record;
    record.suspension = std::move(box);
    generator = heap_push_generator(heap, std::move(record));
  }
  generator = object_made_in_running_realm(agent, generator);

  // Its prototype: the function's "prototype" when it is an object, else
  // the realm's generator prototype, which a generator has by default.
  ScopedIndex generator_root = scoped_root_object(agent, generator);
  f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(scoped_get_single(agent, function_root, 15));
  // A failed lookup ends the call with that throw and the new generator is dropped. Otherwise the
  // generator's handle is read from its root again, as the lookup may allocate.
  QW_TRY(prototype, get_try_first(agent, ecmascript_function_object(f), property_key_from_text(heap, "prototype")));
  generator = scoped_object_get(agent, generator_root);
  if (prototype.is_object()) {
    Object p = Object::make(prototype.tag(), prototype.handle());
    // A generator that already has this prototype by default is left untouched. With a "prototype"
    // of 3, say, this is not reached and the default stays.
    if (p != object_default_prototype(agent, generator)) object_internal_set_prototype(agent, generator, p);
  }
  return generator.value();
}

// The promise is made before the body runs and is the answer whether the body returned, threw or
// stopped at an await; in the last case it is handed out still pending.
Value async_function_body(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, std::optional<std::span<Value>> arguments) {
  Heap& heap = agent.heap;
  RootScope scope(agent);
  ScopedIndex function_root = scoped_root_ecmascript_function(agent, f.raw());
  ScopedIndex executable = scoped_root_heap_record(agent, heap.get(f).executable);
  constexpr std::uint8_t kPromise = static_cast<std::uint8_t>(Tag::Promise);
  ScopedIndex promise_root = scoped_root_promise(agent, push_pending_promise(agent).handle());

  ExecutionOutcome outcome = vm_execute_executable(agent, executable, arguments);
  // Built only after the run, with the handle read from the root, because the body may have
  // allocated.
  PromiseCapability capability{scoped_get_single(agent, promise_root, kPromise), true};
  switch (outcome.kind) {
    case ExecutionOutcome::Kind::Return:
      promise_capability_resolve_or_defer(agent, capability, outcome.value);
      break;
    case ExecutionOutcome::Kind::Throw:
      // Never escapes the call: it rejects the promise instead.
      promise_capability_reject(agent, capability, outcome.value);
      break;
    case ExecutionOutcome::Kind::Await: {
      if (agent.execution_contexts.empty()) panic_agent_corrupted();
      // The record carries what the body needs to go on after this call has returned: its saved
      // state, its function, a copy of its context and the promise to settle at the end.
      AwaitReactionRecord r;
      r.state = std::move(outcome.state);
      r.owner_kind = AwaitReactionRecord::Owner::Function;
      r.owner = scoped_get_single(agent, function_root, 15);
      r.context.emplace(agent.execution_contexts.back());
      r.return_promise = capability.promise;
      r.honours_already_resolved = capability.honours_already_resolved;
      std::uint32_t continuation = heap_push_await_reaction(heap, std::move(r));
      // One record serves as both handlers: a promise is either fulfilled or rejected, and only
      // once, so the saved state is resumed by just one of them.
      perform_await_then(agent, outcome.value, ReactionHandler::await_reaction(continuation),
                         ReactionHandler::await_reaction(continuation));
      break;
    }
    case ExecutionOutcome::Kind::Yield:
      engine_fatal("Unexpected yield or await");
  }
  return Value::heap(Tag::Promise, scoped_get_single(agent, promise_root, kPromise));
}

}  // namespace kelvo
