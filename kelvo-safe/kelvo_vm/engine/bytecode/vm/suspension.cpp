#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"

namespace kelvo {

namespace {

template <class T>
void shrink_saved(MeterVec<T>& v) {
  if (v.empty()) {
    MeterVec<T> none;
    std::swap(v, none);
    return;
  }
  std::size_t keep = std::max<std::size_t>(2 * v.size(), 8);
  if (v.capacity() > keep + 8) v.shrink_to(keep);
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

}  // namespace

SuspendedVmState suspended_vm_state_from_vm(Vm& vm) {
  SuspendedVmState s;
  move_stacks(s, vm);
  vm = Vm();
  shrink_saved(s.stack);
  shrink_saved(s.reference_stack);
  shrink_saved(s.iterator_stack);
  shrink_saved(s.exception_handler_stack);
  return s;
}

Vm vm_from_suspended_vm_state(SuspendedVmState&& state) {
  Vm vm;
  move_stacks(vm, state);
  state = SuspendedVmState();
  return vm;
}

void drop_suspended_vm(Agent& agent, SuspendedVmState&& state) {
  SuspendedVmState s = std::move(state);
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

std::optional<Status> op_suspend(Agent& agent, Vm& vm, const Insn& insn) {
  switch (insn.op) {
    case Op::Await: {
      Value awaited = vm_take_result(vm);
      Completion<Value> promise = vm_park_and_run(vm, agent, [&] { return promise_resolve_intrinsic(agent, awaited); });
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
    Value promise = vm_take_result(vm);
    if (promise.tag() != Tag::Promise) engine_fatal("assertion failed: an awaited value is a Promise");
    out.kind = ExecutionOutcome::Kind::Await;
    out.value = promise;
  } else {
    Value yielded = vm_take_result(vm);
    if (vm_tracing(agent)) vm_trace(agent, "Yielding value from function " + value_debug_format(yielded) + "\n\n");
    out.kind = ExecutionOutcome::Kind::Yield;
    out.value = yielded;
    out.delegated = status.code == Status::YieldDelegated;
  }
  vm_return_budget(agent, vm.limit, vm.ip);
  out.state = std::make_unique<SuspendedVmState>(suspended_vm_state_from_vm(vm));
  return out;
}

ExecutionOutcome vm_resume_with_value(Agent& agent, SuspendedVmState&& state, ScopedIndex executable, Value value) {
  Vm vm = vm_from_suspended_vm_state(std::move(state));
  vm.result = value;
  return vm_execute(vm, agent, executable);
}

ExecutionOutcome vm_resume_with_throw(Agent& agent, SuspendedVmState&& state, ScopedIndex executable, Value thrown) {
  return vm_resume_suspended(vm_from_suspended_vm_state(std::move(state)), agent, executable, thrown);
}

}  // namespace kelvo
