/*
 * Turns statement nodes into bytecode, one switch on the node's tag choosing the compiler for
 * each. Results travel in two ways: the returned StatementResult says whether control can run on
 * past the statement, and ctx.terminal says whether the code just emitted has an end that can be
 * reached. Statement lists stop on the first and the dispatcher checks the second before each
 * node. Where ctx.statement_body is false the result register also carries the completion value,
 * so branches and declarations emit extra code to supply or keep it. Functions that push a control
 * entry or set a context flag undo it before they return.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/class_definition_evaluation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/condition_jumps.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/exports.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/for_in_of_statement.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/loops.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/switch_statement.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/try_statement.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::stmt_tag;

namespace {

// Shared answer for code that always throws, whether a `throw` statement or an expression that
// cannot finish.
const StatementResult kThrows = StatementResult::abrupt_with(AbruptKind::Throw);

// True where a statement's value can still be seen. compile_script_statement_list sets
// statement_body for a while to turn this off for part of a script.
bool completion_needed(const CompileContext& ctx) { return !ctx.statement_body; }

// The two expression compilers answer with opposite senses: the one for effect returns true when
// the expression always throws, the one for a value returns true when it completes. Keep the arms
// of the two conditionals swapped accordingly.
StatementResult compile_expression_statement(const azu::ExpressionStatement& s, CompileContext& ctx) {
  if (!completion_needed(ctx)) {
    return compile_expression_for_effect(s.expression, ctx) ? kThrows : StatementResult::normal();
  }
  return compile_expression_value(s.expression, ctx) ? StatementResult::normal() : kThrows;
}

// Compiles the body of an `if` arm or of a `with`. The control entry is pushed and popped around
// the body whatever its result, so the control stack stays balanced even when the body ends in a
// return.
StatementResult compile_branch(const azu::Statement& branch, CompileContext& ctx) {
  ControlStackEntry entry;
  entry.kind = ControlKind::IfBranch;
  push_control(ctx, std::move(entry));
  StatementResult r = compile_statement(branch, ctx);
  pop_control(ctx, ControlKind::IfBranch);
  // Gives undefined as the value of a body that left none, as with `if (a) {}`. When the body's
  // end cannot be reached there is nothing to complete, so the pair is left out.
  if (completion_needed(ctx) && !ctx.terminal) {
    emit_instruction_with_constant(ctx, Op::LoadConstant, Value::undefined());
    emit_instruction(ctx, Op::UpdateEmpty);
  }
  return r;
}

// The test is compiled straight into jumps taken when it is false, gathered in a list that is
// bound where the false path starts. No list at all means that the test always throws, so neither
// arm is compiled.
StatementResult compile_if_statement(const azu::IfStatement& s, CompileContext& ctx) {
  std::optional<JumpList> false_jumps = compile_condition_jumps(ctx, s.test, false, compile_expression);
  if (!false_jumps) return kThrows;
  StatementResult consequent = compile_branch(s.consequent, ctx);
  // With no value to supply and no `else`, the false path starts right after the consequent, so no
  // jump over it is needed.
  if (!completion_needed(ctx) && !s.alternate) {
    bind_jump_list(ctx, *false_jumps);
    return StatementResult::normal();
  }
  std::optional<std::uint32_t> end_jump;
  // Skips the false path after the consequent has run. A consequent that ends in a return, throw,
  // break or continue never gets here, so it needs no jump.
  if (consequent.kind == StatementResult::Kind::Normal && !ctx.terminal) end_jump = emit_jump(ctx, Op::Jump);
  bind_jump_list(ctx, *false_jumps);
  if (!s.alternate) {
    // The false path of an `if` without `else` completes with undefined: `1; if (x) 2;` gives
    // undefined, not 1, when x is false.
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
  } else {
    compile_branch(s.alternate, ctx);
  }
  if (end_jump) bind_jump_here(ctx, *end_jump);
  // Normal is returned even if both arms leave. In that case it is ctx.terminal, if still set,
  // that makes compile_statement_node stop at the next statement.
  return StatementResult::normal();
}

// The value to return is put in the result register first, undefined for a bare `return`, and
// compile_return_exit then emits the way out. Its flag tells whether the statement had an
// argument.
StatementResult compile_return_statement(const azu::ReturnStatement& s, CompileContext& ctx) {
  if (!s.argument) {
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
    compile_return_exit(ctx, false);
  } else {
    if (!compile_expression_value(s.argument, ctx)) return kThrows;
    compile_return_exit(ctx, true);
  }
  return StatementResult::abrupt_with(AbruptKind::Return);
}

// Op::Throw is left out when the argument itself always throws, since it could never be reached;
// the answer is the same either way.
StatementResult compile_throw_statement(const azu::ThrowStatement& s, CompileContext& ctx) {
  if (compile_expression_value(s.argument, ctx)) emit_instruction(ctx, Op::Throw);
  return kThrows;
}

// The body runs in an object environment over ToObject of the value; the
// analysis has already sent every name the body (or a function inside it)
// uses to a lookup by name. Its completion is the body's, undefined when
// empty.
StatementResult compile_with_statement(const azu::WithStatement& s, CompileContext& ctx) {
  // The object expression is compiled before the environment is entered, so its own names are
  // looked up in the scope outside the `with`.
  if (!compile_expression_value(s.object, ctx)) return kThrows;
  emit_instruction(ctx, Op::ToObject);
  enter_object_environment(ctx);
  StatementResult r = compile_branch(s.body, ctx);
  // Runs whatever the body's result, so that the environment entered above is matched by one exit
  // here.
  exit_declarative_environment(ctx);
  return r;
}

// A var, let or const declarator with an identifier and an initialiser;
// false when the initialiser or the store always throws.
bool compile_declarator_initialiser(const azu::BindingIdentifier& id, const azu::Expression& init,
                                    CompileContext& ctx, bool initialise) {
  // The target is resolved before the initialiser is compiled, as the language orders it: in `with
  // (o) { var x = f(); }` the place x refers to is settled before f runs and can change o.
  ExpressionResult target =
      initialise ? semantic_symbol_reference_resolve(id, ctx) : var_declarator_reference_resolve(id, ctx);
  if (!compile_initialiser_for_binding(target, id, init, ctx)) return false;
  // let and const initialise a fresh binding; var assigns to one that exists already and goes
  // through the ordinary store.
  Outcome out = initialise ? emit_initialize_binding(target, ctx) : emit_put_value(target, ctx);
  return out == Outcome::Normal;
}

// A declarator with a pattern: the initialiser's value bound to the
// pattern, initialising (let, const) or assigning (var).
bool compile_declarator_pattern(const azu::VariableDeclarator& d, CompileContext& ctx, bool initialise) {
  if (!d.init) fatal_unreachable("binding pattern declarator without an initialiser");
  if (!compile_expression_value(d.init, ctx)) return false;
  // The flag tells the pattern's compiler whether its leaves initialise or assign. It is put back
  // afterwards, on the throwing path too, so that a declaration inside another construct does not
  // change the mode of the code around it.
  bool saved = ctx.initialize_bindings;
  ctx.initialize_bindings = initialise;
  bool throws = compile_binding_initialization(d.id, ctx);
  ctx.initialize_bindings = saved;
  // compile_binding_initialization answers true for "always throws", the reverse of what this
  // function returns.
  return !throws;
}

// A declaration completes with no value, yet its stores run through the
// accumulator. In script and eval code, whose completion value is seen, the
// value so far is set aside on the stack (undefined when there is none yet)
// and restored after; a module's completion value is never read. After a
// statement known to leave a value the plain push serves. A declaration
// that emitted nothing (a let held in a stack slot) drops the set-aside
// instructions again.
class CompletionKept {
 public:
  // Emits the set-aside code at once, so the object must be built before the declaration is
  // compiled. start_ and body_ mark the code offsets before and after that code, and emitted_
  // counts its instructions: one when the value is known, two with LoadReplace. No destructor
  // undoes the push, so each object needs one call of finish.
  CompletionKept(CompileContext& ctx, bool emits_code, bool value_known)
      : ctx_(ctx), kept_(emits_code && completion_needed(ctx) && ctx.entry != EntryKind::Module) {
    if (!kept_) return;
    start_ = ctx_.length();
    push_stack_value(ctx_, !value_known);
    if (!value_known) emit_instruction(ctx_, Op::LoadReplace);
    emitted_ = value_known ? 1 : 2;
    body_ = ctx_.length();
  }
  StatementResult finish(StatementResult r) {
    if (!kept_) return r;
    // An unchanged length means that the declaration emitted nothing, so the one or two
    // instructions go and the stack depth is corrected without any code. Once the compile has
    // stopped, the length is no longer taken as a sign of that.
    if (ctx_.length() == body_ && !ctx_.stopped()) {
      truncate_instructions(ctx_, start_, emitted_);
      forget_stack_value(ctx_);
    } else {
      pop_stack_into_result(ctx_);
    }
    return r;
  }

 private:
  CompileContext& ctx_;
  bool kept_;
  std::uint32_t start_ = 0, body_ = 0, emitted_ = 0;
};

// Tells CompletionKept whether it is worth setting the value aside. `var a, b;` emits nothing,
// `var a, b = 1;` does because of b. The other kinds answer true without a closer look, since
// finish drops the set-aside code if it proves needless.
bool declaration_emits_code(const azu::VariableDeclaration& declaration) {
  if (declaration.kind != azu::VariableDeclarationKind::Var) return true;
  for (const azu::VariableDeclarator& d : declaration.declarations) {
    if (d.init) return true;
  }
  return false;
}

}  // namespace

// Goes through the declarators in source order and stops at the first that always throws, as the
// later ones could never run. The kinds not supported are recorded in the context and still answer
// Normal.
StatementResult compile_variable_declaration(const azu::VariableDeclaration& declaration, CompileContext& ctx) {
  using Kind = azu::VariableDeclarationKind;
  if (declaration.kind == Kind::Using) {
    record_unsupported_syntax(ctx, "using declarations are not supported");
    return StatementResult::normal();
  }
  if (declaration.kind == Kind::AwaitUsing) {
    record_unsupported_syntax(ctx, "await using declarations are not supported");
    return StatementResult::normal();
  }
  bool lexical = declaration.kind != Kind::Var;
  for (const azu::VariableDeclarator& d : declaration.declarations) {
    if (d.id.tag != azu::misc_tag::BindingIdentifier) {
      if (!compile_declarator_pattern(d, ctx, lexical)) return kThrows;
      continue;
    }
    const auto& id = *d.id.as<azu::BindingIdentifier>();
    if (!d.init) {
      // A var without an initialiser leaves its binding alone: after `var x = 1; var x;` x is
      // still 1.
      if (!lexical) continue;
      ExpressionResult target = semantic_symbol_reference_resolve(id, ctx);
      // A binding held in a stack slot gets no store here, so `let x;` may emit nothing at all;
      // this is the case in which CompletionKept takes its instructions back.
      if (target.kind == ResultKind::IndexReference) continue;
      // For a binding elsewhere, `let x;` must still store undefined, because until it is
      // initialised any read of x throws.
      emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
      emit_initialize_binding(target, ctx);
      continue;
    }
    if (!compile_declarator_initialiser(id, d.init, ctx, lexical)) return kThrows;
  }
  return StatementResult::normal();
}

namespace {

// The export compilers' 8-bit answer: 4 continues, else the abrupt kind.
StatementResult statement_result_of(std::uint8_t code) {
  if (code == kExportContinues) return StatementResult::normal();
  // A code above the last abrupt kind names none of them, so it is fatal rather than cast to a
  // value outside the enum.
  if (code > static_cast<std::uint8_t>(AbruptKind::Continue)) fatal_unreachable();
  return StatementResult::abrupt_with(static_cast<AbruptKind>(code));
}

// A statement; `value_known` tells that the result register holds the
// value of an expression statement just before it.
StatementResult compile_statement_node(const azu::Statement& s, CompileContext& ctx, bool value_known);

// The instructions of a statement not placed by its expressions keep the
// statement's place.
StatementResult compile_statement_after(const azu::Statement& s, CompileContext& ctx, bool value_known) {
  StatementResult r = compile_statement_node(s, ctx, value_known);
  note_source_position(ctx, s.node->span.start);
  return r;
}

StatementResult compile_statement_node(const azu::Statement& s, CompileContext& ctx, bool value_known) {
  // Catches statements that follow one whose result was Normal although its end cannot be reached.
  // The kind matters less than its being abrupt, which ends the list in compile_statements.
  if (ctx.terminal) return StatementResult::abrupt_with(AbruptKind::Return);
  // When either budget check fails, the statement emits nothing and still answers Normal, so the
  // result alone does not tell a caller that the compile was cut short.
  if (!compile_budget_enter(ctx) || !compile_budget_poll(ctx)) return StatementResult::normal();
  switch (s.tag) {
    case tag::BlockStatement: {
      const auto* block = s.as<azu::BlockStatement>();
      // An empty block has no declarations and no value, so no scope is set up for it.
      if (block->body.empty()) return StatementResult::normal();
      return compile_block_scope_analysis(*block, ctx);
    }
    case tag::DebuggerStatement: emit_instruction(ctx, Op::Debug); return StatementResult::normal();
    case tag::EmptyStatement: return StatementResult::normal();
    case tag::ExpressionStatement: return compile_expression_statement(*s.as<azu::ExpressionStatement>(), ctx);
    case tag::IfStatement: return compile_if_statement(*s.as<azu::IfStatement>(), ctx);
    case tag::ReturnStatement: return compile_return_statement(*s.as<azu::ReturnStatement>(), ctx);
    case tag::ThrowStatement: return compile_throw_statement(*s.as<azu::ThrowStatement>(), ctx);
    case tag::WithStatement: return compile_with_statement(*s.as<azu::WithStatement>(), ctx);
    case tag::VariableDeclaration: {
      const auto& declaration = *s.as<azu::VariableDeclaration>();
      CompletionKept kept(ctx, declaration_emits_code(declaration), value_known);
      return kept.finish(compile_variable_declaration(declaration, ctx));
    }
    // The empty optional is the label set: this path collects no labels for a loop or a switch.
    case tag::DoWhileStatement: return compile_do_while_statement(*s.as<azu::DoWhileStatement>(), std::nullopt, ctx);
    case tag::WhileStatement: return compile_while_statement(*s.as<azu::WhileStatement>(), std::nullopt, ctx);
    case tag::ForStatement: return compile_for_statement(*s.as<azu::ForStatement>(), std::nullopt, ctx);
    case tag::ForInStatement: return compile_for_in_statement(*s.as<azu::ForInStatement>(), std::nullopt, ctx);
    case tag::ForOfStatement: return compile_for_of_statement(*s.as<azu::ForOfStatement>(), std::nullopt, ctx);
    case tag::SwitchStatement: return compile_switch_statement(*s.as<azu::SwitchStatement>(), std::nullopt, ctx);
    case tag::TryStatement: return compile_try_statement(*s.as<azu::TryStatement>(), ctx);
    case tag::LabelledStatement:
      return compile_labelled_statement(*s.as<azu::LabelledStatement>(), std::nullopt, ctx);
    case tag::BreakStatement: {
      const auto* b = s.as<azu::BreakStatement>();
      // An empty optional stands for a `break` without a label. The abrupt answer keeps the
      // statements after it in the same list from being compiled.
      compile_break(ctx, b->label ? std::optional<std::string_view>(b->label->name) : std::nullopt);
      return StatementResult::abrupt_with(AbruptKind::Break);
    }
    case tag::ContinueStatement: {
      const auto* c = s.as<azu::ContinueStatement>();
      compile_continue(ctx, c->label ? std::optional<std::string_view>(c->label->name) : std::nullopt);
      return StatementResult::abrupt_with(AbruptKind::Continue);
    }
    case tag::ClassDeclaration: {
      // C++ evaluates finish's argument before finish runs, so the class's code falls between the
      // set-aside push and its undoing.
      CompletionKept kept(ctx, true, value_known);
      return kept.finish(compile_class_definition(*s.as<azu::Class>(), ctx) == Outcome::AlwaysThrows
                             ? kThrows
                             : StatementResult::normal());
    }
    case tag::ExportDefaultDeclaration:
      return statement_result_of(compile_export_default_declaration(*s.as<azu::ExportDefaultDeclaration>(), ctx));
    case tag::ExportNamedDeclaration:
      return statement_result_of(compile_export_named_declaration(*s.as<azu::ExportNamedDeclaration>(), ctx));
    case tag::FunctionDeclaration: {
      const auto& f = *s.as<azu::Function>();
      // A function declaration emits code here in one case: its symbol has a paired var in the
      // analysis tables, as for a function in a sloppy-mode block, and reaching the statement
      // copies the function to that var.
      bool writes = f.id && f.id->symbol_id.has() && ctx.tables && block_function_var(*ctx.tables, f.id->symbol_id).has();
      CompletionKept kept(ctx, writes, value_known);
      if (writes) compile_block_function_var_write(f, ctx);
      return kept.finish(StatementResult::normal());
    }
    case tag::ImportDeclaration:
    case tag::ExportAllDeclaration: return StatementResult::normal();
    default: fatal_unreachable();
  }
}

}  // namespace

StatementResult compile_statement(const azu::Statement& s, CompileContext& ctx) {
  // Nothing is known of the statement before, so a declaration compiled this way takes the longer
  // set-aside form.
  return compile_statement_after(s, ctx, false);
}

namespace {

// The statements from `from` to before `to`, as compile_statement_list.
StatementResult compile_statements(const azu::List<azu::Statement>& statements, CompileContext& ctx,
                                   std::uint32_t from, std::uint32_t to) {
  // An empty range returns this default result.
  StatementResult result;
  bool value_known = false;
  for (std::uint32_t i = from; i < to; ++i) {
    const azu::Statement& s = statements[i];
    result = compile_statement_after(s, ctx, value_known);
    if (result.kind == StatementResult::Kind::Abrupt) break;
    // A declaration keeps the value before it.
    if (s.tag != tag::VariableDeclaration && s.tag != tag::ClassDeclaration) {
      // In `1; let a = f(); let b = g();` the flag stays true across both declarations, as each
      // restores the 1. Any other kind of statement, even an empty one, sets it back to false.
      value_known = s.tag == tag::ExpressionStatement;
    }
  }
  return result;
}

}  // namespace

StatementResult compile_statement_list(const azu::List<azu::Statement>& statements, CompileContext& ctx) {
  return compile_statements(statements, ctx, 0, statements.size);
}

// Splits the list at the last top-level expression statement. With `a(); if (b) c(); 5; let d =
// 1;` the index is 2: statements 0 and 1 are compiled without completion values, 2 and 3 with
// them.
StatementResult compile_script_statement_list(const azu::List<azu::Statement>& statements, CompileContext& ctx) {
  // Control leaves a script or eval statement list only at its end or by a
  // throw, so the completion value of every statement before the last
  // expression statement, which always gives a value, is never read: they
  // are compiled as a function body's are.
  std::uint32_t last_expression = 0;
  for (std::uint32_t i = 0; i < statements.size; ++i) {
    if (statements[i].tag == tag::ExpressionStatement) last_expression = i;
  }
  // Index 0 means either that there is no expression statement or that it comes first; both leave
  // no part before it to treat differently. A context that already has statement_body set must
  // also take this way, since the code below would clear the flag.
  if (last_expression == 0 || ctx.statement_body) return compile_statement_list(statements, ctx);
  ctx.statement_body = true;
  const StatementResult dead = compile_statements(statements, ctx, 0, last_expression);
  // Cleared before the early return as well, so that the caller gets its context back as it was.
  ctx.statement_body = false;
  if (dead.kind == StatementResult::Kind::Abrupt) return dead;
  return compile_statements(statements, ctx, last_expression, statements.size);
}

}  // namespace kelvo
