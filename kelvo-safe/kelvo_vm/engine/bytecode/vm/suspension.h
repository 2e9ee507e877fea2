// Saving, resuming and dropping the state of a suspended async function or
// generator (`SuspendedVmState`, vm.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

namespace kelvo {


// Moves the stacks out of `vm` (leaving it empty) and trims them: a stack
// in use keeps at most 2 x length (at least 8) plus 8 spare entries, an
// empty one gives its buffer up.
SuspendedVmState suspended_vm_state_from_vm(Vm& vm);
// A box for a new saved state: the agent's spare one when it has it.
std::unique_ptr<SuspendedVmState> take_suspended_vm_box(Agent& agent, SuspendedVmState&& state);
// Keeps a box whose state was moved out (or dropped) as the agent's spare.
void give_suspended_vm_box(Agent& agent, std::unique_ptr<SuspendedVmState>&& box);
// Releases a state no longer resumable; its buffers go back to the agent's
// pools when they fit the pools' bounds, else they are freed.
void drop_suspended_vm(Agent& agent, SuspendedVmState&& state);
// The same for the stacks of a finished run, in place: what the pools do
// not take stays in `vm` until it goes.
void release_vm_stacks(Agent& agent, Vm& vm);
// The same for a boxed state; the emptied box becomes a spare.
void drop_suspended_vm_box(Agent& agent, std::unique_ptr<SuspendedVmState>&& box);

// Await, Yield and YieldValue: the general path's suspension statuses (an
// awaited value becomes a Promise first, with the `Vm` parked); none for
// another opcode.
std::optional<Status> op_suspend(Agent& agent, Vm& vm, const Insn& insn);
// The outcome of a suspension status at depth 0: the promise (`Await`) or
// the yielded value (`Yield`, delegated for `YieldValue`) is taken out of the
// result register and the `Vm` becomes the outcome's saved state (a run in
// its box, `VmPools::boxed_run`, stays there and the outcome has no state:
// its resumer hands the box on).
ExecutionOutcome vm_suspension_outcome(Agent& agent, Vm& vm, Status status);

// Resumptions of a saved state with the function's executable: a normal one
// delivers `value` as the value of the await or yield; a throw one raises
// `thrown` at the suspension point, where the suspended code's handlers may
// catch it (otherwise the outcome is that throw at once). Each takes the
// box and runs in it: an `Await` or `Yield` outcome carries the same box
// with the stacks where they were, any other gives it to the agent's spares.
ExecutionOutcome vm_resume_with_value(Agent& agent, std::unique_ptr<SuspendedVmState>&& box, ScopedIndex executable,
                                      Value value);
ExecutionOutcome vm_resume_with_throw(Agent& agent, std::unique_ptr<SuspendedVmState>&& box, ScopedIndex executable,
                                      Value thrown);
// A return resumption of a state saved at a yield: the compiled return path
// after the yield's Jump runs with `value` in the result register, so the
// finally blocks around the yield run before the function returns.
ExecutionOutcome vm_resume_with_return(Agent& agent, std::unique_ptr<SuspendedVmState>&& box, ScopedIndex executable,
                                       Value value);

// --- Generators resumed inline ------------------------------------------------------
// What a generator's state record lends an inline resumption: its phase,
// its saved interpreter state and execution context (both held only while
// suspended) and its executable.
enum class GeneratorPhase : std::uint8_t { SuspendedStart, SuspendedYield, Running, Completed, NotInitialized };
struct GeneratorSuspension {
  GeneratorPhase phase = GeneratorPhase::SuspendedStart;
  std::unique_ptr<SuspendedVmState> saved;
  std::optional<ExecutionContext> context;
  std::uint32_t executable = 0;
  // The executable's table view as the loop read it at an inline yield, and
  // the collection epoch then: an inline entry in the same epoch sets the
  // loop's tables from it without looking the executable up.
  const ExecutableView* view = nullptr;
  std::uint64_t view_epoch = kNoViewEpoch;
  static constexpr std::uint64_t kNoViewEpoch = ~std::uint64_t{0};
};

// A generator's boxed run holds its saved stacks, context and executable
// while it is suspended; while it runs only its executable (its stacks and
// context are out, in the run); a completed run holds nothing.
template <class V>
void visit_generator_suspension(GeneratorSuspension& s, V& v) {
  if (s.phase == GeneratorPhase::Completed || s.phase == GeneratorPhase::NotInitialized) return;
  if (s.saved) visit_handles(*s.saved, v);
  if (s.context) visit_handles(*s.context, v);
  v.executable(s.executable);
}

// Resumes the suspended generator `generator` as an inline frame of the
// running loop: its saved stacks go on top of the resumer's (its values
// become the frame's stack, its handlers are searched first), its context is
// pushed back, `ip` becomes its saved one and it is marked running. With
// `from_step` leaving the frame moves the reference stack's top entry into
// the reference register. `vm.ip` is the resumer's return address; `caller`,
// when its executable is not 0, is the resumer's current code (else it is
// read through `caller_root`).
void vm_enter_generator_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, std::uint32_t generator,
                              GeneratorSuspension& suspension, bool from_step, CallerCode caller = {});
// A Yield or YieldValue (`delegated`) in the innermost frame, a resumed
// generator: its context and its part of each stack go back into
// `suspension` (trimmed as at any suspension, `ip` after the yield), it is
// marked suspended, and the resumer continues at its return address with
// the yielded value in the result register, which is also answered.
Value vm_yield_from_generator_frame(Agent& agent, Vm& vm, GeneratorSuspension& suspension);
// IteratorStepValue over a Generator with the running realm's intrinsic
// next, suspended at its start or a yield, with the context stack below its
// bound: the step is charged, the reference register is saved on the
// reference stack, and the generator is entered as an inline frame with
// undefined as its received value (`vm.ip` is past the step). Answers the
// generator's executable handle (valid until the next collection); 0 leaves
// everything as it was.
std::uint32_t vm_enter_generator_step(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller = {});
// EvaluateCall, PopReferenceAndEvaluateCall or EvaluateCallOnThis of the
// running realm's intrinsic %GeneratorPrototype%.next on a Generator
// suspended at its start or a yield (`vm.ip` past the call, the context
// stack below its bound, not tracing): the call operands are consumed and
// the generator is entered as an inline frame with the first argument (or
// undefined) as its received value. A plain yield gives the call
// {value, done: false}, a yield* the inner result, the end {value, true}; an
// error is the call's throw. Answers the generator's executable handle; 0
// leaves everything as it was.
std::uint32_t vm_enter_generator_call(Agent& agent, Vm& vm, ScopedIndex caller_root, Op op, std::uint16_t argc,
                                      CallerCode caller = {});
// Whether `callee` is the running realm's intrinsic %GeneratorPrototype%.next
// (true when no context runs, leaving that to vm_enter_generator_call): the
// one callee that call enters, tested before its other conditions.
inline bool vm_callee_may_be_generator_next(Agent& agent, Value callee) {
  if (agent.execution_contexts.empty()) [[unlikely]] return true;
  return is_intrinsic_function(agent.heap.get(agent_current_realm(agent)).intrinsics,
                               IntrinsicFunction::GeneratorPrototype_next, callee);
}
// The cached read `generator.next` (its key operand's constant
// `key_constant`, the key's cache `cache`) followed at
// once by its call with no arguments, on a Generator whose "next" is found
// on its prototype chain as the running realm's intrinsic
// %GeneratorPrototype%.next and which is suspended at its start or a yield
// (`vm.ip` past the call, the context stack below its bound, not tracing):
// the generator is entered as an inline frame of that call with undefined as
// its received value, as `vm_enter_generator_call` enters it. Where "next"
// is found is remembered by the backing object's shape (`Heap::
// GeneratorNextMemo`, filled from the cache's prototype entry); an own
// "next", a changed %GeneratorPrototype%.next, another realm's or another
// chain's generator declines. Answers the generator's executable handle; 0
// leaves everything as it was. `value_read`: the call is followed at once by
// a GetPropertyWithCache of "value" on its result, which a plain yield then
// answers (InlineCallFrame::kNextCallValueRead); the caller tests it
// without counters, which count that read.
std::uint32_t vm_enter_generator_next(Agent& agent, Vm& vm, ScopedIndex caller_root, Value generator,
                                      Value key_constant, CacheHandle cache, CallerCode caller = {},
                                      bool value_read = false);
// The iterator result {value, done} of a generator resumed by a call, made
// in the running realm, in the result register (its error is raised).
Status vm_generator_call_result(Agent& agent, Vm& vm, Value value, bool done);
// Whether the innermost inline frame is a resumed generator (inline: every
// yield asks).
inline bool vm_in_generator_frame(const Agent& agent, const Vm& vm) {
  const VmPools& pools = agent.pools;
  return vm.depth > 0 && pools.frames_in_use > 0 &&
         pools.frames[pools.frames_in_use - 1].return_kind == InlineCallFrame::Generator;
}
// A Yield (`Status::Yield`, an inner result handed on by yield*) or
// YieldValue of a generator resumed by a step: the resumer continues after
// its step with the value, or at the step's target with the register empty
// when the inner result is done. A throw of reading the inner result marks
// the step's record done and is answered. A generator resumed by a call
// gives the call its result object.
Status vm_yield_to_step(Agent& agent, Vm& vm, Status status);
// The same for the interpreter loop, which has seen that `frame`, the
// innermost inline frame, is a generator's (vm_in_generator_frame); `view`
// is the generator's table view, kept for its next inline entry.
Status vm_yield_to_step_from(Agent& agent, Vm& vm, InlineCallFrame& frame, Status status,
                             const ExecutableView* view);

// The generator's end, when its frame is left by a return, the end of its
// code or an uncaught error: its saved state is released. Answers the
// generator, which its state record marks completed.
std::uint32_t vm_end_generator_frame(Agent& agent, InlineCallFrame& frame);


}  // namespace kelvo
