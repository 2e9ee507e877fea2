// The executors: the general path of every instruction the loop does not
// finish. The route column of the instruction table decides which executor
// refuses what, so a broken loop stops with the executor's own text.
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/verifier.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/argument_count.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_iteration.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// A spread call takes its arguments and the count entry below them; the
// load check's depth bounds count on that leaving at least the count slot's
// depth (the slot the instruction before it read): code whose count reaches
// below that slot is broken. A count the call refuses itself (no integer,
// too many, more than the stack holds) is left to it.
void check_spread_count_slot(Agent& agent, const Vm& vm, ScopedIndex executable, const Insn& insn) {
  const Value n = vm.result;
  if (n.tag() != Tag::Integer || n.int_payload() < 0) return;
  const auto count = static_cast<std::uint64_t>(n.int_payload());
  if (count > kMaxCallArguments || vm.stack.size() < vm.frame_base + count + 1) return;
  const std::uint32_t slot = spread_count_slot_before(vm_executable(agent, executable).bytes(), insn.pos);
  if (vm.stack.size() - count - 1 < vm.frame_base + slot) [[unlikely]] {
    engine_fatal("a spread call takes values below its count slot");
  }
}

}  // namespace

Status execute_instruction(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  // A plain binary operator the loop's own paths left (an operand that is
  // no integer, `bits & undefined` of a table read past its end) goes to its
  // executor ahead of the route dispatch.
  if (const auto code = static_cast<std::uint8_t>(insn.op);
      code >= static_cast<std::uint8_t>(Op::ApplyAdditionBinaryOperator) &&
      code <= static_cast<std::uint8_t>(Op::ApplyBitwiseAndBinaryOperator)) {
    return op_binary_operator(agent, vm, code);
  }
  const OpInfo& info = insn.info();
  if (!info.valid) [[unlikely]] panic_invalid_bytecode_instruction();
  switch (info.route) {
    case Route::FastOnly:
      panic_instruction_route(Route::FastOnly);
    case Route::Hot:
      if (std::optional<Status> done = execute_operator_instruction(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_binding_site(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_property(agent, vm, executable, insn)) return *done;
      return execute_hot_instruction(agent, vm, executable, hot_instruction_word(insn.op, insn.word));
    case Route::General:
      break;
    default:
      return execute_cold_instruction(agent, vm, executable, insn);
  }
  switch (insn.op) {
    case Op::Return:
      return Status{Status::Return, Value()};
    case Op::Throw:
      return op_throw(vm);
    case Op::PushExceptionJumpTarget:
      return op_push_exception_jump_target(agent, vm, insn.word);
    case Op::PopExceptionJumpTarget:
      return op_pop_exception_jump_target(vm);
    case Op::TruncateStack:
      return op_truncate_stack(vm, insn.a);
    case Op::LessThan:
    case Op::LessThanEquals:
    case Op::GreaterThan:
    case Op::GreaterThanEquals:
    case Op::IsLooselyEqual:
      return op_compare(agent, vm, insn);
    case Op::StoreCopy:
    case Op::LoadReplace:
    case Op::UpdateEmpty:
    case Op::Empty:
      return op_stack_move(agent, vm, executable, insn);
    case Op::Delete:
    case Op::HasProperty:
      return *op_delete_in_instanceof(agent, vm, insn);
    default:
      return execute_cold_instruction(agent, vm, executable, insn);
  }
}

std::optional<Status> execute_operator_instruction(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  auto code = static_cast<std::uint8_t>(insn.op);
  if (code >= static_cast<std::uint8_t>(Op::ApplyAdditionBinaryOperator) &&
      code <= static_cast<std::uint8_t>(Op::ApplyBitwiseAndBinaryOperator)) {
    return op_binary_operator(agent, vm, code);
  }
  if (code >= static_cast<std::uint8_t>(Op::JumpIfIndexNotLessThanConstant) &&
      code <= static_cast<std::uint8_t>(Op::DecrementIndexJumpIfGreaterThanEqualsIndex)) {
    return op_slot_compare_jump(agent, vm, executable, insn);
  }
  switch (insn.op) {
    case Op::ApplyBinaryOperatorWithConstant:
    case Op::ApplyBinaryOperatorToIndexWithConstant:
    case Op::ApplyBinaryOperatorToIndexWithResult:
    case Op::ApplyBinaryOperatorAndMove:
      return op_fused_binary_operator(agent, vm, executable, insn);
    case Op::LogicalNot:
    case Op::Increment:
    case Op::Decrement:
    case Op::UnaryMinus:
    case Op::BitwiseNot:
    case Op::ToNumber:
    case Op::ToNumeric:
      return op_unary_operator(agent, vm, insn.op);
    case Op::Typeof:
    case Op::ToObject:
    case Op::ToPropertyKey:
    case Op::ToStringOperand:
    case Op::ToStringSubstitution:
    case Op::ConcatStrings:
    case Op::IsNullOrUndefined:
    case Op::IsNull:
    case Op::IsUndefined:
    case Op::IsObject:
      return op_conversion(agent, vm, insn);
    case Op::JumpIfResultComparesWithConstant:
      return op_jump_if_result_compares(agent, vm, executable, insn);
    case Op::IsStrictlyEqual:
    case Op::JumpIfLessThan:
    case Op::JumpIfLessThanEquals:
    case Op::JumpIfGreaterThan:
    case Op::JumpIfGreaterThanEquals:
    case Op::JumpIfNotLessThan:
    case Op::JumpIfNotLessThanEquals:
    case Op::JumpIfNotGreaterThan:
    case Op::JumpIfNotGreaterThanEquals:
    case Op::JumpIfStrictlyEqual:
    case Op::JumpIfNotStrictlyEqual:
    case Op::JumpIfLooselyEqual:
    case Op::JumpIfNotLooselyEqual:
      return op_compare(agent, vm, insn);
    default:
      return std::nullopt;
  }
}

Status execute_cold_instruction(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  const OpInfo& info = insn.info();
  if (info.route == Route::PatternBody) panic_instruction_route(Route::PatternBody);
  if (info.route != Route::General) panic_instruction_route(Route::FastHot);
  switch (insn.op) {
    case Op::LoadConstantWide:
    case Op::StoreConstantWide:
    case Op::LoadStoreSwap:
    case Op::Swap:
      return op_stack_move(agent, vm, executable, insn);
    case Op::ThrowError:
      return op_throw_error(agent, vm, insn.a);
    case Op::VerifyIsObject:
      return op_verify_is_object(agent, vm, executable, insn.a);
    case Op::Debug:
      return op_debug(agent, vm);
    case Op::IsStrictlyEqualConstant: {
      Value l = vm_take_result(vm);
      vm.result = Value::boolean(is_strictly_equal(agent.heap, l, vm_constant(agent, executable, insn.a)));
      return Status::ok();
    }
    // The call instructions go to their family at once.
    case Op::EvaluateCall:
    case Op::PopReferenceAndEvaluateCall:
    case Op::EvaluateCallOnThis:
    case Op::EvaluateApplyOfArguments:
    case Op::EvaluateNew:
    case Op::EvaluateSuper:
    case Op::DirectEvalCall:
      if (insn.a == kDynamicArgumentCount) check_spread_count_slot(agent, vm, executable, insn);
      if (std::optional<Status> done = op_call(agent, vm, insn)) return *done;
      fatal_unreachable();
    // So do the suspending ones and the iterator steps of for-await and
    // yield*: each runs on every step of its loop.
    case Op::Await:
    case Op::Yield:
    case Op::YieldValue:
      if (std::optional<Status> done = op_suspend(agent, vm, insn)) return *done;
      fatal_unreachable();
    case Op::IteratorCallNextMethod:
    case Op::IteratorComplete:
    case Op::IteratorValue:
      if (std::optional<Status> done = op_iteration(agent, vm, executable, insn)) return *done;
      fatal_unreachable();
    // And the closures, made on every call of the code that holds them.
    case Op::InstantiateArrowFunctionExpression:
    case Op::InstantiateOrdinaryFunctionExpression:
      if (std::optional<Status> done = op_function(agent, vm, executable, insn)) return *done;
      fatal_unreachable();
    default:
      if (std::optional<Status> done = execute_operator_instruction(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_binding(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_environment(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_binding_site(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_property(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_call(agent, vm, insn)) return *done;
      if (std::optional<Status> done = op_function(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_literal(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_suspend(agent, vm, insn)) return *done;
      if (std::optional<Status> done = op_delete_in_instanceof(agent, vm, insn)) return *done;
      if (std::optional<Status> done = op_class(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_iteration(agent, vm, executable, insn)) return *done;
      if (std::optional<Status> done = op_binding_pattern(agent, vm, executable, insn)) return *done;
      // The handlers of the remaining families come with their subsystems.
      panic_not_yet_implemented(insn.op);
  }
}

Status execute_hot_instruction(Agent& agent, Vm& vm, ScopedIndex, std::uint64_t word) {
  auto code = static_cast<std::uint32_t>((word >> 32) & 0xFFFF);
  if (code >= kOpcodeCount || kOpInfo[code].route != Route::Hot) [[unlikely]] fatal_unreachable();
  auto op = static_cast<Op>(code);
  auto operand = static_cast<std::uint32_t>(word);
  auto a = static_cast<std::uint16_t>(operand);
  switch (op) {
    case Op::IncrementIndex:
      return op_step_slot(agent, vm, a, false, 0);
    case Op::DecrementIndex:
      return op_step_slot(agent, vm, a, true, 0);
    case Op::StepIndex:
      return op_step_slot(agent, vm, a & 0x1FFF, (a & 0x2000) != 0, (a & 0x8000) != 0 ? 2 : 1);
    default:
      panic_not_yet_implemented(op);
  }
}

}  // namespace kelvo
