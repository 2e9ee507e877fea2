#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"

#include <algorithm>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"

namespace kelvo {

namespace {

template <class T>
[[gnu::always_inline]] inline void shrink_saved(MeterVec<T>& v) {
  // Most saved stacks are small and already within their bound.
  const std::size_t keep = v.empty() ? 0 : std::max<std::size_t>(2 * v.size(), 8);
  if (v.capacity() <= keep + (v.empty() ? 0 : 8)) [[likely]] return;
  if (v.empty()) {
    MeterVec<T> none;
    std::swap(v, none);
    return;
  }
  v.shrink_to(keep);
}

// How far a saved stack's buffer exceeds what is certainly within its
// bound (0 when within it): an empty stack may keep no buffer, one in use
// at most 16 entries of room (the least bound). In bytes, so that the four
// stacks' tests fold into one.
template <class T>
[[gnu::always_inline]] inline std::uint64_t room_over(const MeterVec<T>& v, bool in_use) {
  const std::uint64_t room = v.capacity() * sizeof(T);
  const std::uint64_t bound = in_use ? 16 * sizeof(T) : 0;
  return room > bound ? room : 0;
}
template <class T>
[[gnu::always_inline]] inline std::uint64_t saved_room_over(const MeterVec<T>& v) {
  return room_over(v, !v.empty());
}

void shrink_state(SuspendedVmState& s) {
  shrink_saved(s.stack);
  shrink_saved(s.reference_stack);
  shrink_saved(s.iterator_stack);
  shrink_saved(s.exception_handler_stack);
}

// Trims a saved state's buffers past their bound; the common state, within
// it, costs one folded test.
[[gnu::always_inline]] inline void shrink_state_if_over(SuspendedVmState& s) {
  if ((saved_room_over(s.stack) | saved_room_over(s.reference_stack) | saved_room_over(s.iterator_stack) |
       saved_room_over(s.exception_handler_stack)) != 0) [[unlikely]] {
    shrink_state(s);
  }
}

// A generator frame's part of one stack (from `at` on, when `moves`) moved
// into its saved stack, which the entry left empty. Answers saved_room_over
// of the saved stack, whose emptiness the move decides. A part of one or two
// entries, the usual size, goes by single pushes: the block move's steps
// cost more.
template <class T>
[[gnu::always_inline]] inline std::uint64_t save_frame_part(MeterVec<T>& from, bool moves, std::size_t at,
                                                            MeterVec<T>& to) {
  if (!moves) return room_over(to, false);
  const std::size_t n = from.size() - at;
  if (n <= 2) [[likely]] {
    to.clear();
    to.emplace_back(std::move(from[at]));
    if (n == 2) to.emplace_back(std::move(from[at + 1]));
    from.pop_back();
    if (n == 2) from.pop_back();
  } else {
    from.move_tail_to(at, to);
  }
  return room_over(to, true);
}

// A saved stack moved onto the end of the frame's stack at an entry, which
// leaves its buffer empty; one or two entries go by single pushes.
template <class T>
[[gnu::always_inline]] inline void restore_frame_part(MeterVec<T>& to, MeterVec<T>& from) {
  if (from.empty()) return;
  // In bytes: no division by the entry size.
  const std::uint64_t bytes = stack_bytes(from);
  if (bytes <= 2 * sizeof(T)) [[likely]] {
    to.emplace_back(std::move(from[0]));
    if (bytes == 2 * sizeof(T)) to.emplace_back(std::move(from[1]));
    from.clear();
    return;
  }
  to.append_moved(from);
}

bool poolable(std::size_t capacity) { return capacity >= 1 && capacity <= VmPools::kMaxBufferCapacity; }

template <class T>
void offer_buffer(MeterVec<MeterVec<T>>& pool, MeterVec<T>& buffer) {
  if (!poolable(buffer.capacity()) || pool.size() >= VmPools::kMaxStackBuffers) return;
  buffer.clear();
  pool.push_back(std::move(buffer));
}

// The four stacks and `ip`, between a `Vm` and a saved state.
template <class To, class From>
void move_stacks(To& to, From& from) {
  to.stack = std::move(from.stack);
  to.reference_stack = std::move(from.reference_stack);
  to.iterator_stack = std::move(from.iterator_stack);
  to.exception_handler_stack = std::move(from.exception_handler_stack);
  to.ip = from.ip;
}

// A resumed generator's frame holds the generator and its (emptied) state.
void check_generator_frame(const InlineCallFrame& frame) {
  if (frame.return_kind != InlineCallFrame::Generator || frame.generator == 0 || frame.generator_run == nullptr) {
    engine_fatal("the frame of a resumed generator has it");
  }
  if (!frame.generator_run->saved) engine_fatal("the frame of a resumed generator has the record of its state");
}

InlineCallFrame& innermost_generator_frame(Agent& agent, const Vm& vm) {
  VmPools& pools = agent.pools;
  if (vm.depth == 0 || pools.frames_in_use == 0) fatal_unreachable("an inline frame is active");
  InlineCallFrame& frame = pools.frames[pools.frames_in_use - 1];
  check_generator_frame(frame);
  return frame;
}

}  // namespace

namespace {

// Empties what a saved state does not keep: every register but `ip`.
[[gnu::always_inline]] inline void clear_registers(Vm& vm) {
  const std::uint64_t ip = vm.ip;
  vm_reset_moved_from(vm);
  vm.ip = ip;
}

// Moves the stacks of `vm` (left empty) into `s`, trimmed.
void save_vm_into(SuspendedVmState& s, Vm& vm) {
  move_stacks(s, vm);
  vm_reset_moved_from(vm);
  shrink_state_if_over(s);
}

// The agent's spare saved-state box (which keeps nothing), or a new empty one.
std::unique_ptr<SuspendedVmState> empty_suspended_vm_box(Agent& agent) {
  VmPools& pools = agent.pools;
  if (pools.spare_state_count == 0) return std::make_unique<SuspendedVmState>();
  return std::move(pools.spare_states[--pools.spare_state_count]);
}

}  // namespace

SuspendedVmState suspended_vm_state_from_vm(Vm& vm) {
  SuspendedVmState s;
  save_vm_into(s, vm);
  return s;
}

std::unique_ptr<SuspendedVmState> take_suspended_vm_box(Agent& agent, SuspendedVmState&& state) {
  std::unique_ptr<SuspendedVmState> box = empty_suspended_vm_box(agent);
  *box = std::move(state);
  return box;
}

void give_suspended_vm_box(Agent& agent, std::unique_ptr<SuspendedVmState>&& box) {
  VmPools& pools = agent.pools;
  if (!box || pools.spare_state_count == VmPools::kSpareStates) {
    box.reset();
    return;
  }
  // Whatever the box still holds is released now (a run that ended in it
  // leaves its registers too): the spare keeps nothing.
  SuspendedVmState& s = *box;
  if (s.stack.capacity() != 0 || s.reference_stack.capacity() != 0 || s.iterator_stack.capacity() != 0 ||
      s.exception_handler_stack.capacity() != 0) {
    s = SuspendedVmState();
  } else {
    vm_reset_moved_from(s);
  }
  pools.spare_states[pools.spare_state_count++] = std::move(box);
}

void drop_suspended_vm(Agent& agent, SuspendedVmState&& state) {
  SuspendedVmState s = std::move(state);
  release_vm_stacks(agent, s);
}

void release_vm_stacks(Agent& agent, Vm& s) {
  VmPools& pools = agent.pools;
  offer_buffer(pools.reference_buffers, s.reference_stack);
  offer_buffer(pools.handler_buffers, s.exception_handler_stack);
  // Iterator records own payloads: they go before their buffer is pooled.
  s.iterator_stack.clear();
  if (poolable(s.stack.capacity()) && s.iterator_stack.capacity() <= VmPools::kMaxBufferCapacity &&
      pools.value_buffers.size() < VmPools::kMaxStackBuffers) {
    s.stack.clear();
    pools.value_buffers.push_back(VmPools::ValueBuffers{std::move(s.stack), std::move(s.iterator_stack)});
  }
}

void drop_suspended_vm_box(Agent& agent, std::unique_ptr<SuspendedVmState>&& box) {
  if (box) drop_suspended_vm(agent, std::move(*box));
  give_suspended_vm_box(agent, std::move(box));
}

std::optional<Status> op_suspend(Agent& agent, Vm& vm, const Insn& insn) {
  switch (insn.op) {
    case Op::Await: {
      Value awaited = vm_take_result(vm);
      // A value that is no object is awaited as is: the promise
      // PromiseResolve would make of it is fulfilled and unreachable, and
      // the outcome's consumer queues its reaction.
      if (!awaited.is_object()) {
        vm.result = awaited;
        return Status{Status::Await, Value()};
      }
      // Parked only when the promise's "constructor" or "then" may run
      // script code.
      std::optional<Value> ready = promise_resolve_without_user_code(agent, awaited);
      Completion<Value> promise =
          ready ? Completion<Value>(*ready)
                : vm_park_and_run(vm, agent, [&] { return promise_resolve_intrinsic(agent, awaited); });
      if (promise.is_throw()) return Status::raise(promise.error().value);
      vm.result = promise.value();
      return Status{Status::Await, Value()};
    }
    case Op::Yield:
      return Status{Status::Yield, Value()};
    case Op::YieldValue:
      return Status{Status::YieldDelegated, Value()};
    default:
      return std::nullopt;
  }
}

ExecutionOutcome vm_suspension_outcome(Agent& agent, Vm& vm, Status status) {
  ExecutionOutcome out;
  if (status.code == Status::Await) {
    if (vm_tracing(agent)) vm_trace(agent, "Awaiting value in function\n\n");
    Value awaited = vm_take_result(vm);
    // An async generator stands for its waiting direct request.
    if (awaited.is_object() && awaited.tag() != Tag::Promise && awaited.tag() != Tag::AsyncGenerator) {
      engine_fatal("assertion failed: an awaited value is a Promise or no object");
    }
    out.kind = ExecutionOutcome::Kind::Await;
    out.value = awaited;
  } else {
    Value yielded = vm_take_result(vm);
    if (vm_tracing(agent)) vm_trace(agent, "Yielding value from function " + value_debug_format(yielded) + "\n\n");
    out.kind = ExecutionOutcome::Kind::Yield;
    out.value = yielded;
    out.delegated = status.code == Status::YieldDelegated;
  }
  vm_return_budget(agent, vm.limit, vm.ip);
  // A resumption runs in the box it was saved in: the stacks stay there and
  // the resumer hands the box on with the outcome.
  if (&vm == agent.pools.boxed_run) [[likely]] {
    SuspendedVmState& in_box = static_cast<SuspendedVmState&>(vm);
    clear_registers(in_box);
    shrink_state_if_over(in_box);
    return out;
  }
  // A first run's stacks go straight into a box.
  std::unique_ptr<SuspendedVmState> box = empty_suspended_vm_box(agent);
  save_vm_into(*box, vm);
  out.state = std::move(box);
  return out;
}

namespace {

// Runs `run` on the state in `box` as the innermost boxed run. A suspension
// leaves the stacks in the box, which the outcome carries on; a run that
// ends gives the box back.
template <class Run>
[[gnu::always_inline]] inline ExecutionOutcome run_in_box(Agent& agent, std::unique_ptr<SuspendedVmState>&& box,
                                                          Run&& run) {
  if (!box) [[unlikely]] fatal_unreachable("a resumption has its saved state");
  std::unique_ptr<SuspendedVmState> held = std::move(box);
  const Vm* const outer = agent.pools.boxed_run;
  agent.pools.boxed_run = held.get();
  ExecutionOutcome out = run(static_cast<Vm&>(*held));
  agent.pools.boxed_run = outer;
  if (out.kind == ExecutionOutcome::Kind::Await || out.kind == ExecutionOutcome::Kind::Yield) [[likely]] {
    if (out.state) [[unlikely]] engine_fatal("a run in its box suspends in it");
    out.state = std::move(held);
  } else {
    give_suspended_vm_box(agent, std::move(held));
  }
  return out;
}

}  // namespace

ExecutionOutcome vm_resume_with_value(Agent& agent, std::unique_ptr<SuspendedVmState>&& box, ScopedIndex executable,
                                      Value value) {
  return run_in_box(agent, std::move(box), [&](Vm& vm) {
    vm.result = value;
    return vm_execute(vm, agent, executable);
  });
}

ExecutionOutcome vm_resume_with_throw(Agent& agent, std::unique_ptr<SuspendedVmState>&& box, ScopedIndex executable,
                                      Value thrown) {
  return run_in_box(agent, std::move(box),
                    [&](Vm& vm) { return vm_resume_suspended(vm, agent, executable, thrown); });
}

ExecutionOutcome vm_resume_with_return(Agent& agent, std::unique_ptr<SuspendedVmState>&& box, ScopedIndex executable,
                                       Value value) {
  return run_in_box(agent, std::move(box), [&](Vm& vm) {
    const ExecutableRecord& exe = vm_executable(agent, executable);
    constexpr auto kJump = static_cast<std::uint8_t>(Op::Jump);
    // Every yield but the generator's start is followed by the Jump over its
    // return path.
    if (vm.ip >= exe.stream_length() || exe.bytes()[vm.ip] != kJump) {
      engine_fatal("a yield resumed with a return is followed by its Jump");
    }
    vm.ip += 1 + kOperandSize[kJump];
    vm.result = value;
    return vm_execute(vm, agent, executable);
  });
}

namespace {

// The entry of vm_enter_generator_frame, inlined into the call and step
// paths that resume a generator on every next(). Their callers found the
// generator suspended (`generator_suspended_run`); `counters` is the agent's.
[[gnu::always_inline]] inline InlineCallFrame& enter_generator_frame(Agent& agent, Vm& vm, ScopedIndex caller_root,
                                                         std::uint32_t generator, GeneratorSuspension& suspension,
                                                         bool from_step, CallerCode caller, VmCounters* counters) {
  if (!suspension.saved) [[unlikely]] fatal_unreachable("a suspended generator has its saved state");
  if (!suspension.context) [[unlikely]] engine_fatal("a suspended generator has its execution context");

  // Every field of the record is written here, so the idle record needs no
  // reset first.
  VmPools& pools = agent.pools;
  if (pools.frames_in_use == pools.frames.size()) vm_grow_frame_pool(agent);
  InlineCallFrame& frame = pools.frames[pools.frames_in_use];
  frame.function_environment = 0;
  frame.step_done_ip = 0;
  frame.context_pending = false;
  frame.next_call = 0;
  frame.saved_reference_bytes = stack_bytes(vm.reference_stack);
  frame.saved_iterator_bytes = stack_bytes(vm.iterator_stack);
  frame.saved_handler_base = vm.handler_base;
  frame.return_ip = vm.ip;
  frame.caller_frame_base = vm.frame_base;
  frame.caller_stack_top = vm.stack.size();
  if (caller.executable == 0) caller = vm_caller_of_root(agent, caller_root);
  frame.caller_executable = caller.executable;
  frame.caller_view = caller.view;
  const std::uint64_t roots = agent.scoped_roots.height();
  const std::uint64_t collections = agent.scoped_collections.bytes();
  frame.saved_root_length = roots;
  frame.saved_collections_bytes = collections;
  frame.return_kind = InlineCallFrame::Generator;
  frame.reference_flag = from_step;
  frame.generator = generator;
  frame.generator_run = &suspension;

  // The generator's handlers sit above the resumer's and are searched first.
  SuspendedVmState& saved = *suspension.saved;
  vm.handler_base = vm.exception_handler_stack.size();
  vm.frame_base = vm.stack.size();
  restore_frame_part(vm.stack, saved.stack);
  restore_frame_part(vm.reference_stack, saved.reference_stack);
  restore_frame_part(vm.iterator_stack, saved.iterator_stack);
  restore_frame_part(vm.exception_handler_stack, saved.exception_handler_stack);
  vm.ip = saved.ip;
  vm.reference = Reference{};
  // The emptied state stays in the run; its buffers take the generator's
  // stacks back at the next yield.

  // Made in place: a push would copy the context through a temporary.
  agent.execution_contexts.emplace_back(std::move(*suspension.context));
  suspension.context.reset();
  suspension.phase = GeneratorPhase::Running;
  ++agent.pools.frames_in_use;
  ++vm.depth;
  // Nothing is rooted for the frame, as for a plain call: its executable is
  // `callee_executable`, which the collector keeps current (so does the
  // run, which holds it while the generator runs), and the general path
  // roots it when it first needs a root. The yield has no root to cut.
  frame.callee_executable_root = InlineCallFrame::kUnrooted;
  frame.callee_executable = suspension.executable;
  frame.frame_root_length = roots;
  frame.frame_collections_bytes = collections;
  if (counters != nullptr) {
    ++counters->inline_generator_resumes;
    ++counters->inline_calls;
    counters->max_depth = std::max<std::uint64_t>(counters->max_depth, vm.depth);
  }
  return frame;
}

// Leaving a generator frame at a yield, once its part of every stack has
// been moved out: the caller's stacks are at their saved heights already
// (the value stack at the frame base, which was the caller's top), so only
// the registers, the context and the root stacks go back.
[[gnu::always_inline]] inline void restore_caller_after_yield(Agent& agent, Vm& vm, InlineCallFrame& frame) {
  const std::uint64_t caller_frame_base = frame.caller_frame_base, return_ip = frame.return_ip;
  const std::uint64_t handler_base = frame.saved_handler_base;
  const std::uint64_t roots = frame.saved_root_length, collections = frame.saved_collections_bytes;
  frame.caller_view = nullptr;
  frame.reference_flag = false;
  frame.next_call = 0;
  vm.frame_base = caller_frame_base;
  vm.ip = return_ip;
  vm.handler_base = handler_base;
  // The generator's context, its contents already moved out (the yield
  // checked that it is there).
  agent.execution_contexts.pop_back();
  vm_leave_frame_record(agent, vm, roots, collections);
}

// The yield of vm_yield_from_generator_frame from its innermost frame
// `frame`, inlined into the step and call paths.
[[gnu::always_inline]] inline Value yield_from_generator_frame(Agent& agent, Vm& vm, InlineCallFrame& frame,
                                                               GeneratorSuspension& suspension) {
  if (vm.result.is_empty()) engine_fatal("a generator yields a value");
  // Taken here: the test above is the one vm_take_result would make.
  const Value yielded = vm.result;
  vm.result = Value();
  if (agent.execution_contexts.empty()) engine_fatal("a generator that runs has its execution context");
  suspension.context.emplace(std::move(agent.execution_contexts[agent.execution_contexts.size() - 1]));

  // The entry left each saved stack empty: a part of the frame's that is
  // empty moves nothing. Each move tells whether its saved buffer may be
  // past its bound; the trim runs only then.
  SuspendedVmState& saved = *suspension.saved;
  std::uint64_t over = save_frame_part(vm.stack, vm.stack.size() > vm.frame_base, vm.frame_base, saved.stack);
  over |= save_frame_part(vm.reference_stack, stack_bytes(vm.reference_stack) > frame.saved_reference_bytes,
                          stack_length_of(vm.reference_stack, frame.saved_reference_bytes), saved.reference_stack);
  over |= save_frame_part(vm.iterator_stack, stack_bytes(vm.iterator_stack) > frame.saved_iterator_bytes,
                          stack_length_of(vm.iterator_stack, frame.saved_iterator_bytes), saved.iterator_stack);
  over |= save_frame_part(vm.exception_handler_stack, vm.exception_handler_stack.size() > vm.handler_base,
                          vm.handler_base, saved.exception_handler_stack);
  saved.ip = vm.ip;
  if (over != 0) [[unlikely]] shrink_state(saved);
  suspension.phase = GeneratorPhase::SuspendedYield;
  frame.generator = 0;

  // Left without a return rule; the exit pops the generator's context,
  // kept above, and a step's resumer gets its reference back.
  frame.return_kind = InlineCallFrame::Plain;
  if (frame.caller_view == nullptr) engine_fatal("the frame of the calling code is in use");
  const bool from_step = frame.reference_flag;
  restore_caller_after_yield(agent, vm, frame);
  if (from_step) {
    if (vm.reference_stack.empty()) panic_pop_empty_stack();
    vm.reference = std::move(vm.reference_stack.back());
    vm.reference_stack.pop_back();
  }
  vm.result = yielded;
  return yielded;
}

// vm_generator_call_result, inlined into the yield of a resumed next call.
[[gnu::always_inline]] inline Status generator_call_result(Agent& agent, Vm& vm, Value value, bool done) {
  Completion<Value> result = create_iter_result_object(agent, agent_current_realm(agent), value, done);
  if (result.is_throw()) {
    vm.result = Value();
    return Status::raise(result.error().value);
  }
  vm.result = result.value();
  return Status::ok();
}

}  // namespace

void vm_enter_generator_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, std::uint32_t generator,
                              GeneratorSuspension& suspension, bool from_step, CallerCode caller) {
  if ((suspension.phase != GeneratorPhase::SuspendedStart && suspension.phase != GeneratorPhase::SuspendedYield) ||
      generator == 0) {
    fatal_unreachable("the generator was seen to be suspended");
  }
  enter_generator_frame(agent, vm, caller_root, generator, suspension, from_step, caller, agent.vm_counters);
}

Value vm_yield_from_generator_frame(Agent& agent, Vm& vm, GeneratorSuspension& suspension) {
  return yield_from_generator_frame(agent, vm, innermost_generator_frame(agent, vm), suspension);
}

std::uint32_t vm_enter_generator_step(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller) {
  VmCounters* const counters = agent.vm_counters;
  if (vm.iterator_stack.empty() || agent.execution_contexts.size() > kMaxExecutionContexts ||
      agent.step_countdown <= 1 || (counters != nullptr && counters->decline_hot_paths)) {
    return 0;
  }
  const VmIteratorRecord& record = vm.iterator_stack.back();
  if (!vm_iterator_is_direct_generator(agent, record)) return 0;
  std::uint32_t generator = record.iterator.handle();
  GeneratorSuspension* run = generator_suspended_run(agent.heap, generator);
  // The executable's handle is the answer: one without declines.
  if (run == nullptr || run->executable == 0) return 0;
  GeneratorSuspension& suspension = *run;
  --agent.step_countdown;
  if (counters != nullptr) ++counters->iterator_steps;
  // The step's target: where the resumer continues once the generator ends.
  const ExecutableRecord& caller_record = caller.executable != 0
                                              ? agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(caller.executable))
                                              : agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(
                                                    vm_frame_executable(agent, caller_root)));
  constexpr auto kStep = static_cast<std::uint8_t>(Op::IteratorStepValue);
  if (vm.ip < 5 || vm.ip > caller_record.stream_length() || caller_record.bytes()[vm.ip - 5] != kStep) {
    engine_fatal("a generator step resumes from past its IteratorStepValue");
  }
  std::uint32_t done_ip;
  std::memcpy(&done_ip, caller_record.bytes() + vm.ip - 4, 4);
  vm.reference_stack.push_back(std::move(vm.reference));
  enter_generator_frame(agent, vm, caller_root, generator, suspension, true, caller, counters).step_done_ip = done_ip;
  vm.result = Value::undefined();
  return suspension.executable;
}

std::uint32_t vm_enter_generator_call(Agent& agent, Vm& vm, ScopedIndex caller_root, Op op, std::uint16_t argc,
                                      CallerCode caller) {
  if (op != Op::EvaluateCall && op != Op::PopReferenceAndEvaluateCall && op != Op::EvaluateCallOnThis) return 0;
  VmCounters* const counters = agent.vm_counters;
  if (argc == kDynamicArgumentCount || agent.execution_contexts.size() > kMaxExecutionContexts ||
      agent.step_countdown <= 1 || vm_tracing(agent) || agent.termination_state != TerminationState::Running ||
      (counters != nullptr && counters->decline_hot_paths)) {
    return 0;
  }
  const std::uint64_t below = argc + 1 + (op == Op::EvaluateCallOnThis ? 1 : 0);
  if (vm.stack.size() < vm.frame_base + below) return 0;
  const std::uint64_t arguments_from = vm.stack.size() - argc;
  const std::uint64_t consumed_from = vm.stack.size() - below;
  const RealmIntrinsics& in = agent.heap.get(agent_current_realm(agent)).intrinsics;
  if (!is_intrinsic_function(in, IntrinsicFunction::GeneratorPrototype_next, vm.stack[arguments_from - 1])) return 0;
  Value this_value;
  switch (op) {
    case Op::EvaluateCallOnThis:
      this_value = vm.stack[consumed_from];
      break;
    case Op::PopReferenceAndEvaluateCall:
      if (vm.reference_stack.empty()) return 0;
      this_value = vm_call_this_value(agent, vm.reference_stack.back());
      break;
    default:
      this_value = vm_call_this_value(agent, vm.reference);
      break;
  }
  if (this_value.tag() != Tag::Generator) return 0;
  GeneratorSuspension* run = generator_suspended_run(agent.heap, this_value.handle());
  // The executable's handle is the answer: one without declines.
  if (run == nullptr || run->executable == 0) return 0;
  GeneratorSuspension& suspension = *run;
  --agent.step_countdown;
  const Value received = argc > 0 ? vm.stack[arguments_from] : Value::undefined();
  if (op == Op::PopReferenceAndEvaluateCall) vm.reference_stack.pop_back();
  vm.stack.truncate(consumed_from);
  enter_generator_frame(agent, vm, caller_root, this_value.handle(), suspension, false, caller, counters).next_call =
      InlineCallFrame::kNextCall;
  vm.result = received;
  return suspension.executable;
}

namespace {

// Whether the memo says that a generator whose backing object has `shape`
// finds the running realm's intrinsic next through `cache`.
bool generator_next_memo_holds(Heap& heap, ShapeWord shape, CacheHandle cache, BaseIndex<RealmRecord> realm) {
  const Heap::GeneratorNextMemo& m = heap.generator_next_memo;
  if (m.epoch != heap.lookup_cache_epoch || m.shape != shape || m.cache != cache.raw() || m.realm != realm.raw()) {
    return false;
  }
  if (m.object_slot >= heap.objects.size()) return false;
  static_assert(sizeof(ObjectRecord) == sizeof(std::uint64_t));
  const ObjectRecord r = heap.objects.data()[m.object_slot];
  std::uint64_t word;
  std::memcpy(&word, &r, sizeof word);
  if (word != m.record || heap_shape(heap, r.shape).values_class != m.values_class) {
    return false;
  }
  const ValueClassStorage& s = *m.storage;
  return !s.separate_mode && m.at < s.flat.size() && s.flat[m.at] == m.next;
}

// Fills the memo from the cache's entry for `shape` when it is a prototype
// hit on an ordinary holder whose slot holds the realm's intrinsic next (the
// answer the ordinary read would give); false when it is not.
[[gnu::noinline]] bool generator_next_memo_note(Agent& agent, ShapeWord shape, Value key_constant, CacheHandle cache,
                                                BaseIndex<RealmRecord> realm) {
  Heap& heap = agent.heap;
  // Only the key "next" has its bits: no other constant needs converting.
  if (PropertyKey::from_value_unchecked(key_constant) != small_key("next") || cache.is_none()) return false;
  const CacheEntryRef e = property_lookup_cache_probe(heap, cache, shape);
  if (!e.found()) return false;
  const std::uint16_t f = heap.get(e.record()).flags[e.entry];
  const Object holder = cache_entry_holder(heap, e);
  constexpr std::uint16_t kKind =
      PropertyLookupCacheRecord::kPrototype | PropertyLookupCacheRecord::kKindReader | PropertyLookupCacheRecord::kAbsent;
  if ((f & kKind) != PropertyLookupCacheRecord::kPrototype || holder.tag() != Tag::Object || holder.handle() == 0) {
    return false;
  }
  const std::uint32_t slot = f & PropertyLookupCacheRecord::kSlotMask;
  const Value v = plain_slot_read(heap, BaseIndex<ObjectRecord>::from_raw(holder.handle()), slot, 0);
  if (!is_intrinsic_function(heap.get(realm).intrinsics, IntrinsicFunction::GeneratorPrototype_next, v)) return false;
  Heap::GeneratorNextMemo& m = heap.generator_next_memo;
  m.epoch = heap.lookup_cache_epoch;
  m.shape = shape;
  m.cache = cache.raw();
  m.realm = realm.raw();
  m.next = v;
  // Where the re-read finds the value (see the memo). The holder read just
  // succeeded, so its record and values class are in range.
  const BaseIndex<ObjectRecord> h = BaseIndex<ObjectRecord>::from_raw(holder.handle());
  m.object_slot = heap.slot_of(HeapKind::OrdinaryObjects, h.raw());
  const ObjectRecord r = heap.objects[m.object_slot];
  std::memcpy(&m.record, &r, sizeof m.record);
  m.values_class = heap_shape(heap, r.shape).values_class;
  m.storage = &heap.elements.values(m.values_class);
  m.at = elements_flat_position(static_cast<std::uint8_t>(m.values_class), r.values, slot);
  return true;
}

}  // namespace

std::uint32_t vm_enter_generator_next(Agent& agent, Vm& vm, ScopedIndex caller_root, Value generator,
                                      Value key_constant, CacheHandle cache, CallerCode caller, bool value_read) {
  VmCounters* const counters = agent.vm_counters;
  if (agent.execution_contexts.size() > kMaxExecutionContexts || agent.step_countdown <= 1 || vm_tracing(agent) ||
      agent.termination_state != TerminationState::Running || (counters != nullptr && counters->decline_hot_paths)) {
    return 0;
  }
  Heap& heap = agent.heap;
  // Both records are read by the slots just tested.
  const std::uint32_t generator_slot = heap.slot_of(HeapKind::Generators, generator.handle());
  if (generator.tag() != Tag::Generator || generator_slot >= heap.generators.size()) return 0;
  const GeneratorRecord& record = heap.generators.data()[generator_slot];
  // A generator without a backing object has its home realm's prototype and
  // no own properties: the ordinary read answers it.
  if (record.backing.is_none()) return 0;
  // The run box stays put; the memo's note below allocates nothing.
  GeneratorSuspension* const run = generator_suspended_run(record);
  const std::uint32_t backing = record.backing.get().raw();
  const std::uint32_t backing_slot = heap.slot_of(HeapKind::OrdinaryObjects, backing);
  if (backing_slot >= heap.objects.size()) return 0;
  const ShapeWord shape = heap.objects.data()[backing_slot].shape;
  const BaseIndex<RealmRecord> realm = agent_current_realm(agent);
  if (!generator_next_memo_holds(heap, shape, cache, realm) && !generator_next_memo_note(agent, shape, key_constant, cache, realm)) {
    return 0;
  }
  if (run == nullptr || run->executable == 0) return 0;
  --agent.step_countdown;
  enter_generator_frame(agent, vm, caller_root, generator.handle(), *run, false, caller, counters).next_call =
      value_read ? InlineCallFrame::kNextCallValueRead : InlineCallFrame::kNextCall;
  vm.result = Value::undefined();
  return run->executable;
}

Status vm_yield_to_step_from(Agent& agent, Vm& vm, InlineCallFrame& frame, Status status,
                             const ExecutableView* view) {
  check_generator_frame(frame);
  const std::uint64_t done_target = frame.step_done_ip;
  const std::uint8_t next_call = frame.next_call;
  GeneratorSuspension& suspension = *frame.generator_run;
  suspension.view = view;
  suspension.view_epoch = view != nullptr ? agent.heap.collection_epoch : GeneratorSuspension::kNoViewEpoch;
  Value yielded = yield_from_generator_frame(agent, vm, frame, suspension);
  if (next_call != 0) {
    // The call's value: a result object for a plain yield; yield* hands on
    // the inner iterator's result as it is.
    if (status.code != Status::YieldDelegated) return Status::ok();
    if (next_call == InlineCallFrame::kNextCallValueRead) {
      // The read of "value" that follows the call is answered here: it would
      // find the yielded value as the own data property of a fresh result
      // object. The register holds the value; the read's reset of the
      // reference is made here too.
      vm.ip += 1 + kOperandSize[static_cast<std::uint8_t>(Op::GetPropertyWithCache)];
      vm.reference.kind = Reference::kNone;
      return Status::ok();
    }
    return generator_call_result(agent, vm, yielded, false);
  }
  if (status.code == Status::YieldDelegated) return Status::ok();
  IteratorStepOutcome out = vm_park_and_run(vm, agent, [&] { return iterator_result_done_and_value(agent, yielded); });
  if (out.is_throw()) {
    vm_iterator_mark_done(vm.iterator_stack);
    return Status::raise(out.error().value);
  }
  if (!out.value()) {
    vm.result = Value();
    if (done_target != 0) vm.ip = done_target;
    return Status::ok();
  }
  vm.result = *out.value();
  return Status::ok();
}

Status vm_yield_to_step(Agent& agent, Vm& vm, Status status) {
  return vm_yield_to_step_from(agent, vm, innermost_generator_frame(agent, vm), status, nullptr);
}

Status vm_generator_call_result(Agent& agent, Vm& vm, Value value, bool done) {
  return generator_call_result(agent, vm, value, done);
}

std::uint32_t vm_end_generator_frame(Agent& agent, InlineCallFrame& frame) {
  check_generator_frame(frame);
  GeneratorSuspension& run = *frame.generator_run;
  drop_suspended_vm(agent, std::move(*run.saved));
  give_suspended_vm_box(agent, std::move(run.saved));
  std::uint32_t generator = frame.generator;
  frame.generator = 0;
  return generator;
}

}  // namespace kelvo
