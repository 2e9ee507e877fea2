// Value-stack, result-register and constant instructions of the general
// path, and the numeric step of a slot past its Integer fast case.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// The top of the running frame's stack, or none when the frame's part is
// empty.
Value* top(Vm& vm) { return vm.stack.size() > vm.frame_base ? &vm.stack.back() : nullptr; }

// Going through `top` keeps the pop within the running frame: at `frame_base` it panics instead of
// taking a value that belongs to the frame below.
Value pop(Vm& vm) {
  Value* t = top(vm);
  if (t == nullptr) [[unlikely]] panic_pop_empty_stack();
  Value v = *t;
  vm.stack.pop_back();
  return v;
}

}  // namespace

Status op_stack_move(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  switch (insn.op) {
    case Op::StoreCopy: {
      Value* t = top(vm);
      if (t == nullptr) [[unlikely]] panic_get_empty_stack();
      vm.result = *t;
      break;
    }
    case Op::LoadReplace: {
      // The exchange leaves the register empty on both paths; an empty result leaves the stack top
      // as it was.
      Value v = std::exchange(vm.result, Value());
      if (v.is_empty()) break;
      Value* t = top(vm);
      if (t == nullptr) [[unlikely]] panic_replace_empty_stack();
      *t = v;
      break;
    }
    // The depth stays the same: with 7 in the register and 3 on top, 3 ends in the register and 7
    // on top.
    case Op::LoadStoreSwap: {
      Value v = std::exchange(vm.result, Value());
      if (v.is_empty()) [[unlikely]] panic_empty_result();
      vm.result = pop(vm);
      vm.stack.push_back(v);
      break;
    }
    case Op::UpdateEmpty: {
      // The pop comes first because the stack must shrink by one even when the register already
      // holds a value and the popped one is dropped.
      Value v = pop(vm);
      if (vm.result.is_empty()) vm.result = v;
      break;
    }
    case Op::Swap: {
      if (vm.stack.size() < vm.frame_base + 2) [[unlikely]] panic_pop_empty_stack();
      std::swap(vm.stack[vm.stack.size() - 1], vm.stack[vm.stack.size() - 2]);
      break;
    }
    case Op::Empty:
      vm.result = Value();
      break;
    case Op::LoadConstantWide:
      vm.stack.push_back(executable_load_wide_constant(vm_executable(agent, executable), insn.word));
      break;
    case Op::StoreConstantWide:
      vm.result = executable_load_wide_constant(vm_executable(agent, executable), insn.word);
      break;
    default:
      fatal_unreachable();
  }
  return Status::ok();
}

// Steps the slot in place and sets the result by `keep`: 0 empties it, 1 gives the new value, any
// other the old value after numeric conversion. A slot holding the string "5", incremented with
// `keep` 2, becomes 6 and the result is the number 5.
Status op_step_slot(Agent& agent, Vm& vm, std::uint32_t slot, bool decrement, std::uint8_t keep) {
  Value old = vm_slot(vm, slot);
  if (old.is_object()) [[unlikely]] {
    // Conversion can run script code and throw, so the slot is written only after it succeeds.
    Completion<Value> p = vm_to_primitive(agent, vm, old, PreferredType::Number);
    if (p.is_throw()) return Status::raise(p.error().value);
    old = p.value();
  }
  Completion<Value> numeric = to_numeric_primitive(agent, old);
  if (numeric.is_throw()) return Status::raise(numeric.error().value);
  Value n = numeric.value();
  std::int64_t d = decrement ? -1 : 1;
  Value stepped;
  // BigInt arithmetic does not mix with Numbers, so the step must itself be a BigInt one.
  if (n.is_bigint()) {
    stepped = decrement ? bigint_subtract(agent, n, Value::small_bigint(1)) : bigint_add(agent, n, Value::small_bigint(1));
  } else if (n.tag() == Tag::Integer) {
    stepped = number_from_i64(agent.heap, n.int_payload() + d);
  } else {
    stepped = number_from_f64(agent.heap, number_to_f64(agent.heap, n) + static_cast<double>(d));
  }
  vm_slot(vm, slot) = stepped;
  vm.result = keep == 0 ? Value() : keep == 1 ? stepped : n;
  return Status::ok();
}

}  // namespace kelvo
