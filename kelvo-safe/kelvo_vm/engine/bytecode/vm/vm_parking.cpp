// The interpreter's out-of-line paths around the loop: parking, the budget,
// collection safepoints, unwinding to a handler and the ends of a run.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"

namespace kelvo {

// Stops the engine on broken machine state, and carries a `Vm` through the events its loop leaves
// to slower code. Byte budget moves from the agent or the top parked machine into a new run and
// back when that run ends, so nested runs draw on one allowance. A collection runs with the
// machine parked. An abnormal `Status` goes to `vm_finish_frame`, which tries the handlers of the
// current frame, then those of each inline caller, and yields an outcome only when the run itself
// is over.
void panic_vm_stack_misused() { engine_fatal("VM Stack was misused"); }
void panic_index_out_of_bounds(std::string_view table, std::uint64_t index, std::uint64_t length) {
  engine_fatal("index out of bounds: the " + std::string(table) + " length is " + std::to_string(length) +
               " but the index is " + std::to_string(index));
}
void panic_empty_result() { engine_fatal("Expected result value to not be empty"); }
void panic_pop_empty_stack() { engine_fatal("Trying to pop from empty stack"); }
void panic_get_empty_stack() { engine_fatal("Trying to get from empty stack"); }
void panic_replace_empty_stack() { engine_fatal("Trying to replace top of empty stack"); }
void panic_not_yet_implemented(Op op) { fatal_not_implemented(instruction_debug_format(op)); }

// --- Parking -------------------------------------------------------------------

void vm_count_park(Agent& agent) {
  // Needs `agent.vm_counters` to be set, since the pointer is used without a test. `max_parked` is
  // a high-water mark of the parked stack's size.
  VmCounters* c = agent.vm_counters;
  ++c->parks;
  c->max_parked = std::max<std::uint64_t>(c->max_parked, agent.vm_stack.size());
}

// --- Budget ----------------------------------------------------------------------

std::uint64_t vm_entry_limit(Agent& agent, std::uint64_t ip) {
  // What the new run may still spend. A limit is position + 8 + budget: with the top parked
  // machine at ip 200 and limit 1000, 792 bytes are left, so a run entering at ip 0 gets limit
  // 800.
  std::uint64_t b;
  if (!agent.vm_stack.empty()) {
    const Vm& parked = *agent.vm_stack.back();
    // Comparing before subtracting keeps the unsigned difference from wrapping; a spent budget
    // becomes 0.
    b = parked.limit > parked.ip + 8 ? parked.limit - parked.ip - 8 : 0;
  } else {
    b = agent.byte_budget;
  }
  return ip + b + 8;
}

void vm_return_budget(Agent& agent, std::uint64_t limit, std::uint64_t ip) {
  // The inverse of `vm_entry_limit`. If that run ends at ip 300 with limit 800, 492 bytes are
  // left, and the parked machine at ip 200 gets limit 700: its limit drops by exactly the 300
  // bytes spent.
  std::uint64_t r = limit > ip + 8 ? limit - ip - 8 : 0;
  if (!agent.vm_stack.empty()) {
    Vm& parked = *agent.vm_stack.back();
    parked.limit = parked.ip + 8 + r;
  } else {
    // With no machine parked the rest goes back to the agent, capped at one renewal before it is
    // narrowed to 32 bits.
    agent.byte_budget = static_cast<std::uint32_t>(std::min<std::uint64_t>(r, kLimitsRenewal));
  }
}

// Returns the error that must end the run, or none when the loop may go on with a fresh allowance.
std::optional<Value> vm_renew_byte_budget(Vm& vm, Agent& agent, std::uint64_t ip) {
  if (VmCounters* c = agent.vm_counters) ++c->limit_checks;
  // Written back first, because the collection below parks this machine and the limit after it is
  // computed from `vm.ip`.
  vm.ip = ip;
  if (std::optional<Value> error = agent_check_limits(agent)) return error;
  vm.limit = ip + 8 + kLimitsRenewal;
  if (vm_collection_due(agent)) {
    vm_collection_step(vm, agent);
    if (agent.termination_state != TerminationState::Running) {
      // The agent can stop running during the collection. A limit of ip + 8 stands for a budget of
      // zero, so the renewal just granted is not handed on by `vm_return_budget`.
      vm.limit = vm.ip + 8;
      return agent_termination_error(agent);
    }
  }
  return std::nullopt;
}

// --- Collection --------------------------------------------------------------------

void vm_collection_step(Vm& vm, Agent& agent) {
  // A safepoint skipped under stress returns before the counter, so only collections really run
  // are counted.
  if (agent.gc_stress.options.period > 1 && gc_stress_skips_safepoint(agent)) return;
  if (VmCounters* c = agent.vm_counters) ++c->collections;
  vm_park_and_run(vm, agent, [&] { gc_collect(agent); });
}

// True tells the caller to stop: the agent is no longer running, whether or not a collection was
// due here.
bool vm_safepoint(Vm& vm, Agent& agent) {
  if (vm_collection_due(agent)) vm_collection_step(vm, agent);
  return agent.termination_state != TerminationState::Running;
}

// --- Unwinding ------------------------------------------------------------------------

void vm_note_throw(Agent& agent, Value thrown, std::uint32_t executable, std::uint64_t end) {
  Agent::ThrowSite& site = agent.throw_site;
  // The same value passing through again keeps its first site, so a rethrow does not move the
  // reported place.
  if (site.live && site.value.bits() == thrown.bits()) return;
  site.value = thrown;
  // Handle 0 means no executable; the null positions then make `agent_take_throw_place` report no
  // place.
  site.positions =
      executable != 0 ? agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(executable)).positions : nullptr;
  site.end = static_cast<std::uint32_t>(end);
  site.live = true;
}

std::optional<ThrowPlace> agent_take_throw_place(Agent& agent, Value thrown) {
  Agent::ThrowSite& site = agent.throw_site;
  std::optional<ThrowPlace> out;
  if (site.live && site.value.bits() == thrown.bits() && site.positions) {
    if (std::optional<LineColumn> place = site.positions->at(site.end)) out = ThrowPlace{site.positions->script, *place};
  }
  // Cleared even when the value did not match, so a site is taken at most once and cannot be
  // reported for a later throw.
  site.live = false;
  site.positions.reset();
  return out;
}

// True means the machine is set to go on at `vm.ip`; false means this frame has no handler to run.
bool vm_unwind_to_handler(Vm& vm, Agent& agent, Value thrown) {
  // Once the agent is stopping, no handler runs, so script code cannot catch the termination.
  if (agent.termination_state != TerminationState::Running) return false;
  // Entries below `handler_base` are left alone; `vm_finish_frame` leaves the inline frame before
  // it tries again.
  if (vm.exception_handler_stack.size() <= vm.handler_base) return false;
  // A caught object keeps its site: the code's own handlers (a finally, an
  // iterator's close) throw it on, and an author's catch that throws it again
  // is reported where it was first thrown. A primitive carries no identity,
  // so the same value thrown later is a new throw.
  if (!thrown.is_object()) agent.throw_site.live = false;
  ExceptionHandlerEntry entry = vm.exception_handler_stack.back();
  // Popped before the jump, so a throw inside the catch block reaches the next handler out and not
  // this one again.
  vm.exception_handler_stack.pop_back();
  if (entry.kind == ExceptionHandlerEntry::IgnoreErrorAndNextInstruction) {
    // This kind only steps past the instruction: the result register and the environments stay as
    // they are.
    vm.ip += 1;
    if (vm_tracing(agent)) vm_trace(agent, "Ignoring throw error and skipping to " + std::to_string(vm.ip) + "\n\n");
    return true;
  }
  if (vm_tracing(agent)) {
    vm_trace(agent, "Error: " + value_debug_format(thrown) + "\n");
    vm_trace(agent, "Jumping to catch block in " + std::to_string(entry.ip) + "\n\n");
  }
  // Code that popped below the depth its handler was installed at is
  // broken: the catch block's slot reads count on that depth.
  if (vm.stack.size() < vm.frame_base + entry.depth_floor) [[unlikely]] {
    // The floor counts from `frame_base`: with base 10 and floor 3, a stack of 12 stops here and
    // one of 13 goes on. Surplus values are not popped here.
    engine_fatal("the value stack is below the depth of its exception handler");
  }
  ExecutionContext::CodeState& code = agent_running_code_state(agent);
  // The throw may come from inside nested scopes, so the environments saved when the handler was
  // installed are put back before the catch block resolves names.
  code.lexical = entry.lexical;
  code.variable = entry.variable;
  code.private_environment = entry.private_environment;
  vm.ip = entry.ip;
  vm.result = thrown;
  return true;
}

// None means the loop goes on with the machine as left here; an outcome ends the run.
std::optional<ExecutionOutcome> vm_finish_frame(Vm& vm, Agent& agent, Status status) {
  switch (status.code) {
    case Status::Thrown: {
      // Handlers of the innermost frame first, then of each caller in turn.
      Value thrown = status.thrown;
      for (;;) {
        if (vm_unwind_to_handler(vm, agent, thrown)) return std::nullopt;
        // Depth 0 is the run's own frame, with no inline caller left to try.
        if (vm.depth == 0) break;
        (void)vm_leave_inline_frame(agent, vm, true);
      }
      if (vm_tracing(agent)) vm_trace(agent, "Exiting function with error\n\n");
      vm_return_budget(agent, vm.limit, vm.ip);
      return ExecutionOutcome::thrown(thrown);
    }
    case Status::Return:
      if (agent.termination_state != TerminationState::Running) {
        vm_return_budget(agent, vm.limit, vm.ip);
        vm_leave_every_inline_frame(agent, vm);
        // A return reached while the agent is stopping does not count as a result: the run ends as
        // thrown, with undefined as a placeholder value.
        return ExecutionOutcome::thrown(Value::undefined());
      }
      if (vm.depth > 0) {
        // Filled in before the frame is left, so the caller does not receive an empty register.
        if (vm.result.is_empty()) vm.result = Value::undefined();
        Value error = vm_leave_inline_frame(agent, vm, false);
        // Leaving the frame can itself produce an error; it is then raised from the caller's
        // frame, whose handlers are tried first.
        if (!error.is_empty()) return vm_finish_frame(vm, agent, Status::raise(error));
        return std::nullopt;
      }
      vm_return_budget(agent, vm.limit, vm.ip);
      if (vm_tracing(agent)) vm_trace(agent, "Exiting function with result\n\n");
      return ExecutionOutcome::returned(vm.result.is_empty() ? Value::undefined() : vm.result);
    case Status::Yield:
    case Status::YieldDelegated:
    case Status::Await:
      if (vm.depth == 0) return vm_suspension_outcome(agent, vm, status);
      // A generator resumed by an iterator step yields to that step.
      if (status.code != Status::Await && vm_in_generator_frame(agent, vm)) {
        Status to_step = vm_yield_to_step(agent, vm, status);
        // An error from handing the value to the step unwinds like any other throw.
        if (to_step.is_thrown()) return vm_finish_frame(vm, agent, to_step);
        return std::nullopt;
      }
      // Suspension inside an inline frame that is not a resumed generator:
      // only a compiler or eligibility fault reaches this, as on the general
      // call path.
      engine_fatal("Unexpected yield or await");
    case Status::SuperCall:
      fatal_unreachable("`super(\u2026)` is executed where it is met");
    default:
      fatal_unreachable("only called with an abnormal result");
  }
}

// Throws into suspended code: a handler there continues the run at its target, otherwise the value
// ends it at once.
ExecutionOutcome vm_resume_suspended(Vm& vm, Agent& agent, ScopedIndex executable, Value thrown) {
  if (vm_unwind_to_handler(vm, agent, thrown)) return vm_execute(vm, agent, executable);
  if (vm_tracing(agent)) vm_trace(agent, "Exiting function with error\n\n");
  return ExecutionOutcome::thrown(thrown);
}

// --- Operand access ---------------------------------------------------------------

const ExecutableRecord& vm_executable(Agent& agent, ScopedIndex executable) {
  std::uint32_t handle = scoped_get_single(agent, executable, 0x80);
  return agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(handle));
}

Value vm_constant(Agent& agent, ScopedIndex executable, std::uint32_t index) {
  const ExecutableRecord& exe = vm_executable(agent, executable);
  const auto& constants = exe.code->constants;
  // Valid indexes run from 0 to size - 1; an index equal to the size stops the engine.
  if (index >= constants.size()) [[unlikely]] panic_index_out_of_bounds("constant pool", index, constants.size());
  return constants[index];
}

Value& vm_slot(Vm& vm, std::uint32_t slot) {
  // Slots are relative to the running frame: with base 10, slot 3 is entry 13 and needs a stack of
  // at least 14.
  std::uint64_t i = vm.frame_base + slot;
  if (i >= vm.stack.size()) [[unlikely]] panic_index_out_of_bounds("value stack", i, vm.stack.size());
  return vm.stack[i];
}

}  // namespace kelvo
