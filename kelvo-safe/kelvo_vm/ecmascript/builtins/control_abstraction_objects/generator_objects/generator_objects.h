// Generators and async generators: their records with the boxed suspended
// run, the call that creates one from a generator function's body, and
// GeneratorResume; and the await continuation of an async function with the
// call that runs its body to its first await.
#pragma once

#include <cstdint>
#include <memory>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// Appends the record (200 bytes counted, record and suspended run) and
// answers the Generator.
Object heap_push_generator(Heap& heap, GeneratorRecord record);
// Appends the record (216 bytes counted) and answers the AsyncGenerator.
Object heap_push_async_generator(Heap& heap, AsyncGeneratorRecord record);

// Appends an await continuation (184 bytes counted) and answers its handle.
std::uint32_t heap_push_await_reaction(Heap& heap, AwaitReactionRecord record);

// A boxed run in the given phase.
GeneratorSuspensionBox make_generator_suspension(GeneratorPhase phase, std::unique_ptr<SuspendedVmState> saved,
                                                 ExecutionContext context, std::uint32_t executable);

// The generator's state (NotInitialized until its run is stored).
GeneratorPhase generator_state(Heap& heap, Object generator);
// The boxed run of a generator, for an inline resumption; a generator
// without one stops.
GeneratorSuspension& generator_suspension(Heap& heap, std::uint32_t generator);
// The boxed run of a generator suspended at its start or a yield (one read
// of its record, inline: every inline resumption asks); null in any other
// state.
[[gnu::always_inline]] inline GeneratorSuspension* generator_suspended_run(const GeneratorRecord& record) {
  GeneratorSuspension* s = record.suspension.get();
  if (s == nullptr || (s->phase != GeneratorPhase::SuspendedStart && s->phase != GeneratorPhase::SuspendedYield)) {
    return nullptr;
  }
  return s;
}
[[gnu::always_inline]] inline GeneratorSuspension* generator_suspended_run(Heap& heap, std::uint32_t generator) {
  return generator_suspended_run(heap.get_inlined(BaseIndex<GeneratorRecord>::from_raw(generator)));
}
// Marks a generator completed after its inline frame ended (its saved run
// is already released).
void generator_mark_completed(Heap& heap, std::uint32_t generator);

// What generator_resume answers. With `wrap` a yield or the end gives
// `Value` (an iterator result object, or the inner result a delegating
// yield hands on); without it `Yielded` (the raw value) or `Done` (the
// return value is dropped), so that no result object is made.
struct GeneratorOutcome {
  enum class Kind : std::uint8_t { Yielded, Value, Done, Thrown };
  Kind kind = Kind::Done;
  Value value;
};

// How a generator is resumed: `value` becomes the value of its pending
// yield (next), is thrown at that yield (throw), or returns from it (return,
// running the finally blocks around it).
enum class GeneratorResumption : std::uint8_t { Next, Throw, Return };

// GeneratorResume: runs a suspended generator from its saved state with
// `value` as the value of its pending yield. A generator that is running
// throws TypeError "The generator is currently running"; a completed one
// is done at once. An error of the body completes the generator.
GeneratorOutcome generator_resume(Agent& agent, Object generator, Value value, bool wrap);
// GeneratorResume and GeneratorResumeAbrupt. A throw or return resumption
// of a generator that has not started completes it without running its
// body; of a completed one, a throw throws `value` and a return is done
// with `value` (a result {value, true} with `wrap`, else `Done` carrying
// it). Otherwise the body runs from its yield with the completion, and may
// catch it, yield again or complete.
GeneratorOutcome generator_resume(Agent& agent, Object generator, GeneratorResumption how, Value value, bool wrap);

// The body of a generator or async generator function call, once its
// context is running: runs the parameter binding up to the body's first
// suspension and answers the new generator object (with the function's
// "prototype" object as prototype, when it is one); a throw of the binding
// is the call's throw.
Completion<Value> generator_function_body(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                          std::optional<std::span<Value>> arguments);

// The body of an async function or async arrow call, once its context is
// running: a new pending promise, then the body up to its first await (the
// function waits on the awaited promise through an await continuation), or
// to its end, which resolves the promise with its value or rejects it with
// its error. The promise is always the call's value.
Value async_function_body(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, std::optional<std::span<Value>> arguments);

}  // namespace kelvo
