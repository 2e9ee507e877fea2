// Calls from the interpreter: the general path of the call instructions
// (ops_call.cpp) and the inline call frames the loop runs them in when the
// callee qualifies (inline_frames.cpp).
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The argument count operand of a spread call: the count is the Integer in
// the result register, and a count slot below the arguments is popped.
inline constexpr std::uint16_t kDynamicArgumentCount = 0xFFFF;

// Moves the call's arguments off the stack into a pooled vector, in order.
// A dynamic count that is not a non-negative Integer is a broken compiler
// invariant; one over 65,535 is the RangeError answered here.
std::optional<Value> vm_take_arguments(Agent& agent, Vm& vm, std::uint16_t argc, MeterVec<Value>& out);

// The this value of a call from a reference: a property or super reference
// its base (a super reference's saved this), a `with` object environment its
// binding object, anything else undefined.
Value vm_call_this_value(Agent& agent, const Reference& r);

// TypeError "'<callee>' is not a constructor." (the text may run script
// code, so the `Vm` is parked for it).
Value vm_not_a_constructor_error(Agent& agent, Vm& vm, Value callee);
// A function environment's new target (none for a class element's).
OptionalObject vm_new_target_of(Agent& agent, EnvironmentHandle env);
// The parent constructor of a super call: the prototype of the function of
// the this environment, read without script code (null when it has none).
Value vm_super_constructor(Agent& agent, EnvironmentHandle env);
// The super-call completion in the running context: binds the new object as
// this of its this environment (a second binding is its ReferenceError),
// initialises the running constructor's instance fields and leaves the
// object in the result register.
Completion<void> vm_super_call_complete(Agent& agent, Vm& vm, Value object);

// --- Inline frames ----------------------------------------------------------------
// Enters the callee of the call instruction `op` (whose arguments are on the
// stack, `vm.ip` past the instruction) as an inline frame when it qualifies;
// false leaves everything as it was for the general path.
bool vm_enter_inline_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, Op op, std::uint16_t argc);
// The loop's form: the caller's executable handle and instruction bytes as
// the loop holds them (current: no collection since they were read), so
// that entry reads no root; answers the callee's executable handle (valid
// until the next collection), 0 when the callee does not qualify.
struct CallerCode {
  std::uint32_t executable = 0;
  const std::uint8_t* code = nullptr;
};
std::uint32_t vm_enter_call_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller, Op op,
                                  std::uint16_t argc);
// Enters the getter (setter) on the stack top (below its one argument) as an
// inline frame whose this value is the base of the reference register: return
// kind 0 (1). False leaves everything as it was.
bool vm_enter_accessor_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, bool setter);
// Leaves the innermost inline frame: the caller's stacks, frame base,
// handler base and `ip` come back and the call form's return rule runs (not
// the derived-constructor rule or the this binding when `unwinding`). An
// error of the return rule is answered (empty for none), to be raised in
// the caller.
Value vm_leave_inline_frame(Agent& agent, Vm& vm, bool unwinding);
void vm_leave_every_inline_frame(Agent& agent, Vm& vm);
// The next idle frame record, appended when every record is in use.
InlineCallFrame& vm_take_frame_record(Agent& agent);
// Roots the callee's executable and records the new frame's root-stack
// lengths (the last step of every entry).
void vm_root_frame_executable(Agent& agent, InlineCallFrame& frame, std::uint32_t executable);
// The running frame's executable root and the root-stack lengths its
// instructions cut back to; `outermost` at depth 0.
struct FrameView {
  ScopedIndex root;
  std::uint64_t roots_height = 0;
  std::uint64_t collections_height = 0;
};
inline FrameView vm_frame_view(const Agent& agent, const Vm& vm, const FrameView& outermost) {
  if (vm.depth == 0) return outermost;
  const InlineCallFrame& frame = agent.pools.frames[agent.pools.frames_in_use - 1];
  return FrameView{ScopedIndex{frame.callee_executable_root}, frame.frame_root_length, frame.frame_collections_length};
}

// The general path of the call instructions, or none for another opcode.
std::optional<Status> op_call(Agent& agent, Vm& vm, const Insn& insn);

}  // namespace kelvo
