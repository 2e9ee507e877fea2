// Calls from the interpreter: the general path of the call instructions
// (ops_call.cpp) and the inline call frames the loop runs them in when the
// callee qualifies (inline_frames.cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"

namespace kelvo {

// The argument count operand of a spread call: the count is the Integer in
// the result register, and a count slot below the arguments is popped.
inline constexpr std::uint16_t kDynamicArgumentCount = 0xFFFF;

// Moves the call's arguments off the stack into a pooled vector, in order.
// A dynamic count that is not a non-negative Integer is a broken compiler
// invariant; one over 65,535 is the RangeError answered here.
std::optional<Value> vm_take_arguments(Agent& agent, Vm& vm, std::uint16_t argc, MeterVec<Value>& out);

// The offer's refusals that need neither the this value nor the arguments:
// false when the callee is no builtin, has no fast-path id, is
// Function.prototype.call, or fast paths are off.
// Function.prototype.call's fast-path id, which no fast path answers.
inline constexpr std::uint8_t kFunctionCallFastPathId = 20;
inline bool vm_fast_call_may_answer(Agent& agent, Value callee) {
  if (callee.tag() != Tag::BuiltinFunction || agent.fast_paths_disabled) return false;
  const std::uint8_t id = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(callee.handle())).fast_path_id;
  return id != kFunctionCallFastPathId && id < 44;
}
// Adds an answered fast call to the agent's counters (which it has).
void vm_count_fast_call(Agent& agent);
// A builtin callee with a fast-path id (not Function.prototype.call; push
// only in its own realm) answered by its fast path, which runs no script
// code and throws nothing; the empty word declines, for the ordinary call.
// (A word comes back in one register; an optional returned from a call is
// written out and read back whole.)
// The same offer for a builtin callee by its record, read once by the caller.
[[gnu::always_inline]] inline Value vm_offer_fast_call_of(Agent& agent, const BuiltinFunctionRecord& r, Value this_value,
                                                          std::span<const Value> arguments) {
  const std::uint8_t id = r.fast_path_id;
  if (id == kFunctionCallFastPathId || id >= 44 || agent.fast_paths_disabled) return Value();
  if (id == 36 && r.realm != agent_current_realm(agent)) return Value();
  const Value answer = builtin_fast_path_value(id, agent, this_value, arguments);
  if (!answer.is_empty() && agent.vm_counters != nullptr) vm_count_fast_call(agent);
  return answer;
}
inline Value vm_offer_fast_call(Agent& agent, Value callee, Value this_value, std::span<const Value> arguments) {
  if (callee.tag() != Tag::BuiltinFunction) return Value();
  return vm_offer_fast_call_of(
      agent, agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(callee.handle())), this_value, arguments);
}
// Whether the callee is a Function.prototype.call (of any realm) and fast
// paths are on: a method call of it on a script function that qualifies
// enters that function as an inline frame.
inline bool vm_callee_is_function_call(Agent& agent, Value callee) {
  return callee.tag() == Tag::BuiltinFunction && !agent.fast_paths_disabled &&
         agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(callee.handle())).fast_path_id ==
             kFunctionCallFastPathId;
}
// Function.prototype.apply (known by its behaviour), unless the call
// shortcuts are off: its call of a script function may run inline.
inline bool vm_builtin_is_function_apply(const Agent& agent, const BuiltinFunctionRecord& r) {
  return r.behaviour == stored_plain(&behaviours::Function_prototype_apply).routine &&
         r.behaviour_kind == static_cast<std::uint64_t>(BehaviourKind::Plain) && !agent.call_shortcuts_disabled;
}
inline bool vm_callee_is_function_apply(Agent& agent, Value callee) {
  return callee.tag() == Tag::BuiltinFunction &&
         vm_builtin_is_function_apply(agent,
                                      agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(callee.handle())));
}
// The builtin callee of a method call is Function.prototype.call or apply,
// whose call of a script function may run inline.
inline bool vm_callee_is_call_or_apply(const Agent& agent, const BuiltinFunctionRecord& r) {
  return (r.fast_path_id == kFunctionCallFastPathId && !agent.fast_paths_disabled) ||
         vm_builtin_is_function_apply(agent, r);
}
// Whether a builtin callee takes none of the call instruction's other
// entries, so that it runs in place at once (fast paths on): no fast-path id,
// not %GeneratorPrototype%.next's behaviour (only that intrinsic's call may
// resume a generator as an inline frame) and not Function.prototype.apply
// while its call of a script function may run inline.
inline bool vm_builtin_runs_at_once(const Agent& agent, const BuiltinFunctionRecord& r) {
  if (agent.fast_paths_disabled) return false;
  return r.fast_path_id == 44 && r.behaviour != stored_plain(&behaviours::GeneratorPrototype_next).routine &&
         !vm_builtin_is_function_apply(agent, r);
}
inline bool vm_builtin_runs_at_once(Agent& agent, Value callee) {
  return vm_builtin_runs_at_once(agent, agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(callee.handle())));
}

// A plain, method or this call of a builtin callee whose argument count is
// fixed (the loop tested the callee's tag): the behaviour runs in its
// context with the `Vm` parked and the arguments read in place on the
// stack, then the call's operands are popped and the answer is the result.
// `callee` is the callee's record, read by the loop with no heap change
// since.
Status vm_call_builtin_in_place(Agent& agent, Vm& vm, Op op, std::uint16_t argc, const BuiltinFunctionRecord& callee);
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

// The last steps of leaving an inline frame, once its context is gone: the
// depth and the frame record go back, and the root stacks are cut to the
// heights the record saved (the collections stack's in bytes).
[[gnu::always_inline]] inline void vm_leave_frame_record(Agent& agent, Vm& vm, std::uint64_t roots,
                                                         std::uint64_t collections_bytes) {
  VmPools& pools = agent.pools;
  --vm.depth;
  const std::size_t in_use = --pools.frames_in_use;
  if (in_use == 0 && pools.frames_past_kept) [[unlikely]] {
    pools.frames.truncate(VmPools::kKeptFrames);
    pools.frames_past_kept = false;
  }
  if (!vm.reference.is_none()) vm.reference = Reference{};
  // A plain frame that never rooted its executable left the height as it was.
  if (agent.scoped_roots.height() != roots) agent.scoped_roots.cut_to(roots);
  if (agent.scoped_collections.above_bytes(collections_bytes) || !agent.scoped_collections.flag.is_free()) {
    agent.scoped_collections.cut_to_bytes(collections_bytes);
  }
}
// --- Inline frames ----------------------------------------------------------------
// Enters the callee of the call instruction `op` (whose arguments are on the
// stack, `vm.ip` past the instruction) as an inline frame when it qualifies;
// false leaves everything as it was for the general path.
bool vm_enter_inline_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, Op op, std::uint16_t argc);
// The loop's form: the caller's executable handle (current: no collection
// since it was read; 0 unknown) and table view as the loop holds them, so
// that entry reads no root; answers the callee's executable handle (valid
// until the next collection), 0 when the callee does not qualify.
struct CallerCode {
  std::uint32_t executable = 0;
  const ExecutableView* view = nullptr;
};
std::uint32_t vm_enter_call_frame(Agent& agent, Vm& vm, ScopedIndex caller_root, CallerCode caller, Op op,
                                  std::uint16_t argc);
// The caller's handle and view read from its executable root (one read).
CallerCode vm_caller_of_root(Agent& agent, ScopedIndex caller_root);
// The running frame's executable handle by its root: the root's entry, or
// for an unrooted plain frame (the innermost one) its record's handle.
std::uint32_t vm_frame_executable(Agent& agent, ScopedIndex root);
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
// The arguments of a callee with a fixed argument count `n`, which stay on
// the stack from `arguments_from`: the call's `argc` of them are padded with
// undefined or cut to `n` (out of line: most calls pass `n`).
[[gnu::noinline]] void vm_fit_direct_arguments(Vm& vm, std::uint64_t arguments_from, std::uint64_t argc,
                                               std::uint64_t n);
// The entry of a body that keeps its arguments (kKeptArguments), whose
// call's arguments lie on the stack from `arguments_from`: they stay there,
// below the frame, which starts above them with their count and then the
// `n` parameters (each its argument or undefined). Answers the frame base.
std::uint64_t vm_keep_arguments(Vm& vm, std::uint64_t arguments_from, std::uint64_t n);
// The running frame's kept arguments (its body keeps them).
std::span<const Value> vm_kept_arguments(const Vm& vm);
// EvaluateApplyOfArguments, with the operands f, apply and thisArg of the
// call `f.apply(thisArg, arguments)` on the stack and the arguments object's
// slot `slot` (undefined until the object is made): makes the stack the
// operands of the EvaluateCallOnThis the call stands for and answers its
// argument count. While the object is not made, apply is
// Function.prototype.apply and f is callable, that is f's call with thisArg
// and the kept arguments, which is what apply would read from the object;
// otherwise the object is made once, kept in its slot and passed to apply.
Completion<std::uint16_t> vm_forward_arguments(Agent& agent, Vm& vm, std::uint16_t slot);
// Appends an idle record to the frame pool (every record is in use).
[[gnu::cold, gnu::noinline]] void vm_grow_frame_pool(Agent& agent);
// Roots the callee's executable and records the new frame's root-stack
// lengths (the last step of every entry).
[[gnu::always_inline]] inline void vm_root_frame_executable(Agent& agent, InlineCallFrame& frame, std::uint32_t executable) {
  frame.callee_executable_root =
      agent.scoped_roots.push(RootEntry{static_cast<std::uint32_t>(RootKind::Executable), executable});
  frame.callee_executable = executable;
  frame.frame_root_length = agent.scoped_roots.height();
  frame.frame_collections_bytes = agent.scoped_collections.bytes();
}
// A script function that may run as an inline frame by its record: neither
// async nor a generator, with compiled code (each call form tests the
// constructor kind itself).
[[gnu::always_inline]] inline bool vm_callable_inline(const ECMAScriptFunctionRecord& r) {
  switch (r.function_kind) {
    case ECMAScriptFunctionKind::Normal:
    case ECMAScriptFunctionKind::ClassConstructor:
    case ECMAScriptFunctionKind::Arrow:
      return r.executable != 0;
    default:
      return false;
  }
}
// The entry steps every call form shares: saves the caller's state in
// `frame` (the record after the active ones), whose call operands start at
// `consumed_from`, and makes the `Vm` run the callee's region from
// `arguments_from` at ip 0. `caller` is current (no collection since it was
// read).
[[gnu::always_inline]] inline void vm_save_caller(Agent& agent, Vm& vm, InlineCallFrame& frame, CallerCode caller,
                           std::uint64_t consumed_from, std::uint64_t arguments_from, std::uint8_t return_kind) {
  frame.return_ip = vm.ip;
  frame.saved_reference_bytes = stack_bytes(vm.reference_stack);
  frame.saved_iterator_bytes = stack_bytes(vm.iterator_stack);
  frame.saved_handler_base = vm.handler_base;
  frame.caller_frame_base = vm.frame_base;
  frame.caller_stack_top = consumed_from;
  frame.caller_view = caller.view;
  frame.caller_executable = caller.executable;
  frame.saved_root_length = agent.scoped_roots.height();
  frame.saved_collections_bytes = agent.scoped_collections.bytes();
  frame.return_kind = return_kind;
  frame.reference_flag = false;
  vm.handler_base = vm.exception_handler_stack.size();
  ++agent.pools.frames_in_use;
  ++vm.depth;
  vm.frame_base = arguments_from;
  vm.ip = 0;
  vm.reference = Reference{};
}
// Pushes the callee's execution context (PrepareForOrdinaryCall): its
// realm, function, script or module and code state, with `lexical` as the
// lexical and variable environment; the this shortcut is the caller's to
// fill. The fields come by value, read from the function record before
// the caller allocates an environment.
[[gnu::always_inline]] inline ExecutionContext& vm_push_callee_context(Agent& agent, Value callee,
                                                                       BaseIndex<RealmRecord> realm,
                                                                       ScriptOrModule script_or_module,
                                                                       ExecutionContext::CodeState code,
                                                                       EnvironmentHandle lexical) {
  ExecutionContext& context = agent.execution_contexts.emplace_back(realm);
  context.function = callee;
  context.script_or_module = script_or_module;
  code.lexical = lexical;
  code.variable = lexical;
  context.code.emplace(code);
  return context;
}
// Makes the innermost context, pushed for a plain entry's callee whose code
// binds names of its own, run in a fresh declarative environment over its
// closure one (its this environment too, unless the callee's this is
// lexical). It allocates, but never collects.
[[gnu::noinline]] void vm_enter_fresh_environment(Agent& agent, ExecutionContext& context, bool this_binding);
// The same over `outer`, the closure environment the context was just given
// (passed on rather than read back from the context's fresh stores).
[[gnu::noinline]] void vm_enter_fresh_environment(Agent& agent, ExecutionContext& context, EnvironmentHandle outer,
                                                bool this_binding);
// Writes an environment handle as one word: a read of it soon after (a
// fresh environment's outer, a binding site's walk) then comes from a
// single store, where member-wise stores of its kind and handle would
// stall the wider load.
[[gnu::always_inline]] inline void vm_store_environment(EnvironmentHandle& to, const EnvironmentHandle& from) {
  static_assert(sizeof(EnvironmentHandle) == 8 && std::is_trivially_copyable_v<EnvironmentHandle>);
  std::memcpy(static_cast<void*>(&to), &from, sizeof(EnvironmentHandle));
}
// The optional parts of a closure's context as its plain entry sets them:
// a this environment ([0], its handle filled in; [1] none for a lexical
// this) and a code state. Copied whole (they are plain), so that each
// field is a store in the loop: the loop would call the context's
// constructor and the optionals' assignments out of line.
extern const std::optional<EnvironmentHandle> kClosureThisEnvironments[2];
extern const std::optional<ExecutionContext::CodeState> kClosureCodeState;
// Room for one more execution context.
[[gnu::cold, gnu::noinline]] void vm_grow_execution_contexts(Agent& agent);
// The this shortcut of a closure context for the this value of its call,
// whose objectness the caller worked out once (`object_this`): a strict
// callee's value itself, a sloppy callee's object (ToObject of an object is
// the object); a sloppy callee's undefined or null stays empty and reads the
// global this value when first used (the caller converts any other value
// for a sloppy callee), as does a lexical this.
[[gnu::always_inline]] inline Value vm_closure_cached_this(const ECMAScriptFunctionRecord& r, Value this_value,
                                                           bool object_this) {
  const bool cached = r.this_mode == ThisMode::Strict || (r.this_mode == ThisMode::Global && object_this);
  return cached ? this_value : Value();
}
// The context of a callee that runs in its closure environment (mode 2, or
// mode 1 in a fresh declarative one over it) with the this shortcut
// `cached_this` as the caller decided it (vm_closure_cached_this). Every
// field is written.
[[gnu::always_inline]] inline ExecutionContext& vm_push_closure_context(Agent& agent, Value callee,
                                                                        const ECMAScriptFunctionRecord& r,
                                                                        Value cached_this) {
  static_assert(std::is_trivially_copyable_v<ExecutionContext>);
  MeterVec<ExecutionContext>& contexts = agent.execution_contexts;
  if (contexts.size() == contexts.capacity()) [[unlikely]] vm_grow_execution_contexts(agent);
  ExecutionContext& context = *contexts.extend_in_room(1);
  const bool lexical_this = r.this_mode == ThisMode::Lexical;
  context.realm = r.realm;
  context.function = callee;
  context.script_or_module = r.script_or_module;
  context.this_environment = kClosureThisEnvironments[lexical_this ? 1 : 0];
  if (!lexical_this) vm_store_environment(*context.this_environment, r.environment);
  context.cached_this = cached_this;
  context.code = kClosureCodeState;
  ExecutionContext::CodeState& code = *context.code;
  vm_store_environment(code.lexical, r.environment);
  vm_store_environment(code.variable, r.environment);
  code.private_environment = r.private_environment;
  code.strict = r.strict;
  code.source_code = r.source_code;
  if (r.plain_fresh_environment) [[unlikely]] vm_enter_fresh_environment(agent, context, r.environment, !lexical_this);
  return context;
}
// Whether the executable's instructions only move values between slots,
// the stack and the result register, and return: such a callee reads no
// execution context on its hot paths (worked out on first use, then read
// from the record).
bool vm_find_slot_only_code(ExecutableRecord& exe);
[[gnu::always_inline]] inline bool vm_slot_only_code(ExecutableRecord& exe) {
  return exe.slot_only == 0 ? vm_find_slot_only_code(exe) : exe.slot_only == 2;
}
// Compiles the function of a stub executable (defined with the script
// compile); nothing for compiled code.
void compile_lazy_function(Agent& agent, std::uint32_t executable);
[[gnu::always_inline]] inline void vm_ensure_compiled(Agent& agent, std::uint32_t executable) {
  if (agent.heap.get_inlined(BaseIndex<ExecutableRecord>::from_raw(executable)).lazy) [[unlikely]] {
    compile_lazy_function(agent, executable);
  }
}
// The function's plain call entry, worked out and stored in its record.
// Inline: a closure made by each run of its enclosing code works it out at
// its first call, from its own kind and its executable's fields (whose code
// scan is done once per executable).
[[gnu::always_inline]] inline PlainCallEntry vm_work_out_plain_entry(Heap& heap, ECMAScriptFunctionRecord& r) {
  PlainCallEntry entry = PlainCallEntry::General;
  if (vm_callable_inline(r) && r.constructor_kind < ConstructorKind::BaseClass) {
    ExecutableRecord& exe = heap.get_inlined(BaseIndex<ExecutableRecord>::from_raw(r.executable));
    // Code not compiled yet takes the general path, which compiles it; the
    // entry is worked out at the call after that.
    if (exe.lazy) [[unlikely]] return PlainCallEntry::General;
    const bool keeps = exe.direct_arguments == kKeptArguments;
    if ((exe.direct_arguments == kDirectArguments || keeps) &&
        (exe.environment_need == 2 || exe.environment_need == 1)) {
      const bool fresh = exe.environment_need == 1;
      // Code that binds names of its own never defers its context.
      entry = !fresh && !keeps && vm_slot_only_code(exe) ? PlainCallEntry::InlineSlotOnly : PlainCallEntry::Inline;
      r.plain_fresh_environment = fresh;
      r.plain_keeps_arguments = keeps;
      r.plain_argument_count = exe.direct_argument_count;
      r.plain_view = &exe.code->view;
    }
  }
  r.plain_entry = entry;
  return entry;
}
// Pushes the context the innermost frame deferred, when it did: before
// anything that may read the context stack (the general path, an error, a
// collection, the budget's renewal, the end of the code) runs in it.
[[gnu::cold]] void vm_push_pending_context(Agent& agent, Vm& vm);
[[gnu::always_inline]] inline void vm_ensure_context(Agent& agent, Vm& vm) {
  const VmPools& pools = agent.pools;
  if (vm.depth > 0 && pools.frames_in_use > 0 && pools.frames[pools.frames_in_use - 1].context_pending) [[unlikely]] {
    vm_push_pending_context(agent, vm);
  }
}
// The exit steps every return kind shares: the caller's region, stacks,
// handler base and context come back, the innermost record goes idle and
// the root stacks are cut to the caller's lengths. The return rule and
// `ip` are the caller's (the loop's plain return keeps the return point in
// `pc` and never writes `vm.ip`).
[[gnu::always_inline]] inline void vm_restore_caller(Agent& agent, Vm& vm, InlineCallFrame& frame) {
  // Each field is read where it is written back: keeping them all in locals
  // across the stack cuts costs more than the reloads.
  const std::uint64_t handlers = vm.handler_base;
  vm.frame_base = frame.caller_frame_base;
  // Most calls leave these stacks as they found them (cut out of line).
  if (stack_bytes(vm.reference_stack) > frame.saved_reference_bytes) [[unlikely]] {
    vm.reference_stack.truncate(stack_length_of(vm.reference_stack, frame.saved_reference_bytes));
  }
  if (stack_bytes(vm.iterator_stack) > frame.saved_iterator_bytes) [[unlikely]] {
    vm.iterator_stack.truncate(stack_length_of(vm.iterator_stack, frame.saved_iterator_bytes));
  }
  if (stack_bytes(vm.exception_handler_stack) > handlers * sizeof(ExceptionHandlerEntry)) [[unlikely]] {
    vm.exception_handler_stack.truncate(handlers);
  }
  vm.handler_base = frame.saved_handler_base;
  if (!frame.context_pending && !agent.execution_contexts.empty()) agent.execution_contexts.pop_back();
  vm.stack.truncate(frame.caller_stack_top);
  // Idle: every entry writes the fields its return kind reads again.
  frame.caller_view = nullptr;
  vm_leave_frame_record(agent, vm, frame.saved_root_length, frame.saved_collections_bytes);
}

// The running frame's executable root and the root-stack heights its
// instructions cut back to (the collections stack's in bytes); `outermost`
// at depth 0.
struct FrameView {
  ScopedIndex root;
  std::uint64_t roots_height = 0;
  std::uint64_t collections_bytes = 0;
};
// Roots the executable of the innermost frame, an unrooted plain one, for
// the instructions that read it through a root (the general path): the
// root goes on top of the root stack, and the frame's instructions cut back
// to just above it. Answers the frame's new view.
[[gnu::always_inline]] inline FrameView vm_root_plain_frame(Agent& agent) {
  InlineCallFrame& frame = agent.pools.frames[agent.pools.frames_in_use - 1];
  frame.callee_executable_root =
      agent.scoped_roots.push(RootEntry{static_cast<std::uint32_t>(RootKind::Executable), frame.callee_executable});
  frame.frame_root_length = std::uint64_t{frame.callee_executable_root} + 1;
  return FrameView{ScopedIndex{frame.callee_executable_root}, frame.frame_root_length, frame.frame_collections_bytes};
}

// The general path of the call instructions, or none for another opcode.
std::optional<Status> op_call(Agent& agent, Vm& vm, const Insn& insn);

}  // namespace kelvo
