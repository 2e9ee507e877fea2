// The control stack: one entry per open construct that must emit code when
// control leaves it early, receives break and continue, or intercepts every
// exit (finally). break, continue and return walk it from the top; each
// entry left contributes its exit code and the target records the jump.
#pragma once

#include <optional>
#include <string_view>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"

namespace kelvo {

void push_control(CompileContext& ctx, ControlStackEntry entry);
// Pops the top entry, which must be of the kind (a mismatch or an empty
// stack is a fatal internal error).
ControlStackEntry pop_control(CompileContext& ctx, ControlKind expected);

// --- Entries opened with their instructions ------------------------------------
void enter_declarative_environment(CompileContext& ctx);
// A with body's environment over the object in the result register; left
// as a declarative one is (the control entry is the same).
void enter_object_environment(CompileContext& ctx);
void exit_declarative_environment(CompileContext& ctx);
void push_result_value(CompileContext& ctx);
void push_result_copy(CompileContext& ctx);
// Answers the value's stack slot (the depth before the push).
std::uint32_t push_stack_value(CompileContext& ctx, bool with_undefined);
void pop_stack_value(CompileContext& ctx);
void pop_stack_into_result(CompileContext& ctx);
void pop_stack_discard(CompileContext& ctx);
void forget_stack_value(CompileContext& ctx);
// A value some earlier instruction left on the value stack: one more stack
// value and its entry, no instruction.
void track_stack_value(CompileContext& ctx);
std::uint32_t enter_exception_handler(CompileContext& ctx);
void exit_exception_handler(CompileContext& ctx);
std::uint32_t enter_loop(CompileContext& ctx, std::optional<LabelSet> label_set);
std::uint32_t enter_sync_iterator(CompileContext& ctx);
std::uint32_t enter_async_iterator(CompileContext& ctx);
void exit_iterator(CompileContext& ctx);

// --- Exits --------------------------------------------------------------------
void emit_exit_action(ControlKind kind, CompileContext& ctx, bool value_settled);
void compile_break(CompileContext& ctx, std::optional<std::string_view> label);
void compile_continue(CompileContext& ctx, std::optional<std::string_view> label);
// After a return value (or none) is in the result register.
void compile_return_exit(CompileContext& ctx, bool has_value);
void exit_loop(CompileContext& ctx);
void exit_iterator_to_close(CompileContext& ctx);
void exit_for_await(CompileContext& ctx);
// Closes the async iterator on top and checks that return() gave an object.
void emit_async_iterator_close(CompileContext& ctx);
// Binds every slot of the list to the current end (newest first, with the
// jump-removal rule) and empties it.
void bind_jump_list(CompileContext& ctx, JumpList& list);
void emit_truncate_stack(CompileContext& ctx);
void push_saved_result(CompileContext& ctx, bool value_settled);
void pop_saved_result(CompileContext& ctx);

}  // namespace kelvo
