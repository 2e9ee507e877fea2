// The handlers the loop and the executors share (ops_control.cpp,
// ops_stack.cpp). Each takes the `Vm` as written back by the loop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/verifier.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

namespace kelvo {

// --- Control flow and exceptions ---------------------------------------------------
// The target `JumpToCase` takes for the slot's value, or none to fall through.
[[gnu::noinline]] std::optional<std::uint32_t> op_jump_to_case(Agent& agent, Vm& vm, ScopedIndex executable,
                                                               std::uint16_t slot, std::uint16_t table);
Status op_throw(Vm& vm);
Status op_throw_error(Agent& agent, Vm& vm, std::uint16_t kind);
Status op_verify_is_object(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t message);
Status op_push_exception_jump_target(Agent& agent, Vm& vm, std::uint32_t target);
// The catch entry for `target` over the running code's environments and
// the frame's stack depth, pushed onto a handler stack that has room (the
// interpreter loop's form; the instruction above also finds the stack a
// buffer first).
inline void vm_push_catch_entry(Agent& agent, Vm& vm, std::uint32_t target) {
  const ExecutionContext::CodeState& code = agent_running_code_state(agent);
  vm.exception_handler_stack.push_back(
      ExceptionHandlerEntry{ExceptionHandlerEntry::CatchBlock, target, code.lexical, code.variable,
                            code.private_environment,
                            static_cast<std::uint16_t>(std::min<std::uint64_t>(vm.stack.size() - vm.frame_base,
                                                                               kHandlerDepthFloorMax))});
}
Status op_pop_exception_jump_target(Vm& vm);
Status op_truncate_stack(Vm& vm, std::uint16_t length);
Status op_debug(Agent& agent, Vm& vm);

// --- Stack, register and constants ------------------------------------------------
Status op_stack_move(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// IncrementIndex / DecrementIndex (keep: 0) and StepIndex (keep: 1 the new
// value, 2 the old one) past their fast cases.
Status op_step_slot(Agent& agent, Vm& vm, std::uint32_t slot, bool decrement, std::uint8_t keep);

// --- Literals (ops_literals.cpp) ----------------------------------------------------
// ObjectCreateWithShape with entry `index` of the executable's shape table:
// the object made from the shape's count of values on the stack top, which
// are popped. The interpreter loop and the general path both make it here.
Value vm_object_create_with_shape(Heap& heap, Vm& vm, const ExecutableRecord& exe, std::uint16_t index);
// ObjectCreate: a fresh ordinary object of the running realm's
// %Object.prototype% with no keys.
Value vm_object_create_empty(Agent& agent);
// CreateUnmappedArgumentsObject of the running code `exe`: its arguments
// are those its frame keeps, or the list its top argument record names.
Completion<void> vm_create_arguments_object(Agent& agent, Vm& vm, const ExecutableRecord& exe);

// --- Operators (ops_arith.cpp, ops_compare.cpp) ---------------------------------
// The operator and comparison instructions, or none for another opcode.
std::optional<Status> execute_operator_instruction(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// Takes the result register (an empty one is fatal); pops the stack top.
Value vm_take_result(Vm& vm);
Value vm_pop(Vm& vm);
// The primitive operands' paths stop fatally at an object: the callers
// convert objects first.
void vm_require_primitive(Value v);
// ToPrimitive of an operand with the Vm parked, the one way an operator
// runs script code; primitives come back unchanged.
Completion<Value> vm_to_primitive(Agent& agent, Vm& vm, Value v, PreferredType hint);
// A plain binary operator but + (opcode 0x6E to 0x78) where each operand is a
// Number, undefined, null or a boolean (`table[c] & bits` of an absent key):
// the Number operation on their ToNumber, no conversion call made; the empty
// word for every other operand.
Value binary_oddball_operands(Heap& heap, std::uint8_t opcode, Value left, Value right);
// A plain binary operator (opcode 0x6D to 0x78) on two primitive operands.
Completion<Value> apply_binary_operator(Agent& agent, std::uint8_t opcode, Value left, Value right);
// The same on any operands: objects convert with the Vm parked, the left
// one first (and, but for +, the left one's ToNumeric before the right one's
// ToPrimitive).
Completion<Value> apply_binary_operator_vm(Agent& agent, Vm& vm, std::uint8_t opcode, Value left, Value right);
Status op_binary_operator(Agent& agent, Vm& vm, std::uint8_t opcode);
// ApplyBinaryOperatorWithConstant, ...ToIndexWithConstant, ...ToIndexWithResult, ...AndMove.
Status op_fused_binary_operator(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// LogicalNot, Increment, Decrement, UnaryMinus, BitwiseNot, ToNumber, ToNumeric.
Status op_unary_operator(Agent& agent, Vm& vm, Op op);

enum class RelationalOp : std::uint8_t { LessThan, LessThanEquals, GreaterThan, GreaterThanEquals };
// A BigInt against a Number: -1 less, 0 equal, 1 greater, 2 unordered (NaN).
int number_classify_for_compare(Heap& heap, Value bigint, double d);
bool bigint_equals_f64(Heap& heap, Value bigint, double d);
bool number_equal(const Heap& heap, Value x, Value y);
Completion<Ordering3> is_less_than_primitive(Agent& agent, Value x, Value y);
// Objects convert with the Vm parked (the left operand first).
Completion<bool> relational_compare(Agent& agent, Vm& vm, RelationalOp op, Value left, Value right);
Completion<bool> is_loosely_equal(Agent& agent, Vm& vm, Value x, Value y);
// What a slot compare-and-jump form (0x49 to 0x64) does: an optional step of
// slot A, then a relation or strict equality of slot A with constant or slot
// B, jumping when the outcome is `jump_when`.
struct SlotCompareForm {
  RelationalOp relation = RelationalOp::LessThan;
  bool strict = false;
  bool jump_when = true;
  bool b_is_slot = false;
  int step = 0;
};
constexpr SlotCompareForm slot_compare_form(Op op) {
  constexpr RelationalOp kOrder[] = {RelationalOp::LessThan, RelationalOp::LessThanEquals, RelationalOp::GreaterThan,
                                     RelationalOp::GreaterThanEquals};
  auto code = static_cast<std::uint8_t>(op);
  SlotCompareForm f;
  f.b_is_slot = ((code - 0x49) & 1) != 0;
  if (code >= 0x5D) {
    // ++ then <, ++ then <=, -- then >, -- then >=; each jumps when true.
    int k = (code - 0x5D) / 2;
    f.step = k < 2 ? 1 : -1;
    f.relation = kOrder[k];
    return f;
  }
  int k = (code - 0x49) / 2;
  if (k < 4) {
    f.relation = kOrder[k];
    f.jump_when = false;
  } else if (k < 6) {
    f.strict = true;
    f.jump_when = k == 5;
  } else {
    f.relation = kOrder[k - 6];
  }
  return f;
}
Status op_slot_compare_jump(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// The relational, equality and compare-and-jump instructions on L (popped) and R.
Status op_compare(Agent& agent, Vm& vm, const Insn& insn);

// --- Conversions, typeof and strings (ops_convert.cpp) -----------------------------
// The typeof test of JumpIfResultComparesWithConstant: type-name index 0 to 7
// ("undefined" … "function"); a larger index names no type.
bool value_typeof_is(Heap& heap, Value v, std::uint16_t type_name);
// Typeof, ToObject, ToStringOperand, ToStringSubstitution, ConcatStrings and
// the type tests IsNullOrUndefined, IsNull, IsUndefined and IsObject.
Status op_conversion(Agent& agent, Vm& vm, const Insn& insn);
Status op_jump_if_result_compares(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);

// --- Bindings and environments (ops_binding.cpp, ops_environment.cpp) -------------
// The general-path binding and environment instructions, or none for another
// opcode.
std::optional<Status> op_binding(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// The entry binding run starting at `pos` of the running executable `exe`,
// made in one step from the interpreter loop: the position past the run, or
// 0 when no run starts there (the general path then runs the instruction).
// Pushes the run's constants and runs no script code; never collects.
std::uint32_t vm_entry_bindings_in_loop(Agent& agent, Vm& vm, const ExecutableRecord& exe, std::uint32_t pos);
std::optional<Status> op_environment(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// The loop's own binding instructions; their failures are broken invariants.
// A binding of the running environment, or the whole run of binding
// instructions it starts (vm.ip then the position one instruction before
// the run's end).
Status op_create_binding(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t name, bool immutable);
Status op_initialize_referenced_binding(Agent& agent, Vm& vm);
void op_push_reference(Vm& vm);
void op_pop_reference(Vm& vm);
[[noreturn, gnu::cold]] void panic_empty_reference();
// ResolveBinding into the reference register, GetValue of the register into
// the result (emptying the register unless kept) and PutValue of the result
// through it: short forms first, the full form with the machine parked.
Status vm_resolve_binding(Agent& agent, Vm& vm, Value name, CacheHandle cache);
Status vm_get_value(Agent& agent, Vm& vm, CacheHandle cache, bool keep);
Status vm_put_value(Agent& agent, Vm& vm, CacheHandle cache);
// The operand of typeof: the pending reference's value (undefined for an
// unresolvable name, which is no error) or the result register.
Status vm_typeof_operand(Agent& agent, Vm& vm, Value& out);
// The binding and global site instructions (binding_sites.cpp).
std::optional<Status> op_binding_site(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// The hit paths the loop takes before the general path: the value of the
// initialized binding (or cached global data property) a filled site names,
// empty otherwise; and the store into it, false when the site cannot take it.
Value binding_site_cached_read(Agent& agent, const BindingSiteCache& site);
bool binding_site_cached_write(Agent& agent, const BindingSiteCache& site, Value value);
// The same for the reference forms: the reference a valid site names
// (ResolveGlobalAtSite), whether it is valid (CheckGlobalAtSite), and
// PutValueAtSite's global write through `reference`, false on a miss.
std::optional<Reference> binding_site_cached_reference(Agent& agent, const BindingSiteCache& site, Value name);
// The initialisation of the binding a hop-count site names, when its entry
// is found and still uninitialised: stored, true; false, nothing changed,
// for every other site or entry (the resolve and initialise steps decide).
bool binding_site_initialize_uninitialized(Agent& agent, const BindingSiteCache& site, Value value);
bool binding_site_cached_check(Agent& agent, const BindingSiteCache& site);
bool binding_site_cached_put_value(Agent& agent, const BindingSiteCache& site, const Reference& reference, Value value);

// --- Property access (ops_property.cpp) -------------------------------------------
// The general path of the property instructions, or none for another opcode.
std::optional<Status> op_property(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);

// --- Delete, in and instanceof (ops_delete_in_instanceof.cpp) --------------------
std::optional<Status> op_delete_in_instanceof(Agent& agent, Vm& vm, const Insn& insn);
// The TypeError of an in operator whose right-hand side is not an object.
Value in_operand_type_error(Agent& agent, Value value);

// --- Classes and private elements (ops_class.cpp) ----------------------------------
std::optional<Status> op_class(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);

}  // namespace kelvo
