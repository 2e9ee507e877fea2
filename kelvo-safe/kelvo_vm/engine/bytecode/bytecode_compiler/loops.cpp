/*
 * Emits the bytecode for do-while, while, for and labelled statements. Each loop runs through the
 * same stages: loop_prologue pushes the completion accumulator and opens the Loop entry, a head
 * position is marked, test and body are compiled, and loop_epilogue binds the handler and the
 * exits and closes the entry. Once the prologue has run, the epilogue must follow on every path,
 * even when the test always throws, or the control stack and the tracked value stack go out of
 * step. The head is the target of back edges and continues, so whatever must happen between two
 * rounds is emitted right after it. ctx.terminal is shared by these stages: zero means that the
 * current position can be reached, and back edges are emitted only then.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/loops.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/condition_jumps.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/for_in_of_statement.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/switch_statement.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::expr_tag;

namespace {

const StatementResult kThrows = StatementResult::abrupt_with(AbruptKind::Throw);

// When this is false, the loops leave out the Empty and LoadReplace instructions that maintain a
// completion value, which also makes the inverted for loop possible.
bool completion_needed(const CompileContext& ctx) { return !ctx.statement_body; }

bool is_boolean_literal(const azu::Expression& e, bool value) {
  // Parentheses are skipped, so `while ((true))` is treated like `while (true)`.
  azu::Expression inner = skip_parentheses(e);
  return inner.tag == tag::BooleanLiteral && inner.as<azu::BooleanLiteral>()->value == value;
}

struct LoopStart {
  std::uint32_t handler = 0;
};

// The accumulator and the Loop entry with its exception handler.
LoopStart loop_prologue(CompileContext& ctx, std::optional<LabelSet> labels) {
  if (completion_needed(ctx)) emit_instruction(ctx, Op::Empty);
  // The push happens with or without completion values, so the stack has the same depth in both
  // modes and the single forget_stack_value in loop_epilogue matches it.
  push_stack_value(ctx, true);
  return {enter_loop(ctx, std::move(labels))};
}

// The handler that drops the accumulator, the exits, the loop end. Answers
// whether the loop end is reachable through a break.
bool loop_epilogue(CompileContext& ctx, const LoopStart& start, std::uint32_t head, JumpList& exits) {
  // The handler's code sits between the body and the loop end, so nothing may fall into it: bodies
  // end with a jump to the head, and the inverted for loop adds an exit jump of its own. The exits
  // are bound after the Throw, and close_loop then binds the breaks at the same place, so both
  // kinds of exit share one piece of exit code.
  bind_jump_here(ctx, start.handler);
  emit_instruction(ctx, Op::UpdateEmpty);
  emit_instruction(ctx, Op::Throw);
  bind_jump_list(ctx, exits);
  bool breaks = close_loop(ctx, head);
  forget_stack_value(ctx);
  return breaks;
}

// The test's jumps taken when it is false (or true); none when the test
// never completes.
std::optional<JumpList> test_jumps(CompileContext& ctx, const azu::Expression& test, bool jump_if_true) {
  return compile_condition_jumps(ctx, test, jump_if_true, compile_expression);
}

// An operand of the inverted form's test.
bool is_simple_operand(const azu::Expression& e, int depth) {
  switch (e.tag) {
    case tag::BooleanLiteral:
    case tag::NullLiteral:
    case tag::NumericLiteral:
    case tag::StringLiteral:
    case tag::IdentifierReference:
    case tag::ThisExpression: return true;
    case tag::UnaryExpression: {
      const auto* u = e.as<azu::UnaryExpression>();
      // `-1` counts as simple, while `-x` does not, since only a numeric literal may follow the
      // minus.
      return u->op == azu::UnaryOperator::UnaryNegation && u->argument.tag == tag::NumericLiteral;
    }
    case tag::StaticMemberExpression: {
      const auto* m = e.as<azu::StaticMemberExpression>();
      // At most three member links are accepted: in `a.b.c.d` the links are checked at depths 0, 1
      // and 2 and the name `a` at depth 3, which passes. `a.b.c.d.e` has a fourth link at depth 3
      // and is refused.
      return depth < 3 && !m->optional && is_simple_operand(m->object, depth + 1);
    }
    default: return false;
  }
}

// Selects the tests that the inverted for loop may compile twice. A missing test answers false, so
// `for (;;)` takes the general form.
bool is_simple_comparison(const azu::Expression& test) {
  if (!test || test.tag != tag::BinaryExpression) return false;
  const auto* b = test.as<azu::BinaryExpression>();
  using B = azu::BinaryOperator;
  switch (b->op) {
    case B::Equality:
    case B::Inequality:
    case B::StrictEquality:
    case B::StrictInequality:
    case B::LessThan:
    case B::LessEqualThan:
    case B::GreaterThan:
    case B::GreaterEqualThan: return is_simple_operand(b->left, 0) && is_simple_operand(b->right, 0);
    default: return false;
  }
}

// An endless loop without a break, such as `while (true) {}`, still answers normal here; only a
// test that always throws makes the result abrupt.
StatementResult loop_result(bool test_throws, bool breaks) {
  // A break makes the loop end reachable even when the test always throws
  // (a do-while body runs before its test).
  return test_throws && !breaks ? kThrows : StatementResult::normal();
}

bool is_normal(const StatementResult& r) { return r.kind == StatementResult::Kind::Normal; }

// The loop head; with completion values it folds the last round's value
// into the accumulator, and the first round enters past it.
std::uint32_t loop_head_with_replace(CompileContext& ctx) {
  // The returned position is that of the LoadReplace and not of the test, so both back edges and
  // continues fold the finished round's value before the next test.
  if (!completion_needed(ctx)) return loop_target_here(ctx);
  std::uint32_t first = emit_jump(ctx, Op::Jump);
  std::uint32_t head = loop_target_here(ctx);
  emit_instruction(ctx, Op::LoadReplace);
  bind_jump_here(ctx, first);
  return head;
}

// A test at the head (none: no test) and the body with its back edge;
// false when the test never completes (no body is compiled).
bool compile_test_and_body(CompileContext& ctx, const azu::Expression& test, const azu::Statement& body,
                           std::uint32_t head, JumpList& exits) {
  // An empty test emits nothing and records no exit, so the loop can then be left only by a break
  // or another abrupt completion.
  if (test) {
    std::optional<JumpList> jumps = test_jumps(ctx, test, false);
    if (!jumps) return false;
    exits = std::move(*jumps);
  }
  StatementResult result = compile_statement(body, ctx);
  // The back edge is left out when the body cannot reach its end; continues inside it are still
  // patched to the head by close_loop.
  if (is_normal(result) && ctx.terminal == 0) jump_to(ctx, head);
  return true;
}

}  // namespace

std::uint32_t loop_target_here(CompileContext& ctx) {
  std::uint32_t at = mark_jump_target_here(ctx);
  ctx.terminal = 0;
  return at;
}

void jump_to(CompileContext& ctx, std::uint32_t target) {
  // Once emission has stopped there is no jump whose slot could be patched.
  if (ctx.stopped()) return;
  patch_jump(ctx, emit_jump(ctx, Op::Jump), target);
}

bool close_loop(CompileContext& ctx, std::uint32_t head, ControlKind kind) {
  ControlStackEntry entry = pop_control(ctx, kind);
  bool breaks = false;
  if (entry.loop) {
    // Continues are kept as slots until now because the head may lie behind the body: in the
    // inverted for loop it is the update, whose position is known only after the body is compiled.
    for (std::uint32_t slot : entry.loop->continues) patch_jump(ctx, slot, head);
    breaks = !entry.loop->breaks.empty();
    bind_jump_list(ctx, entry.loop->breaks);
  }
  if (ctx.terminal == 0) emit_exit_action(kind, ctx, true);
  return breaks;
}

// Gives each round its own environment, so a closure made in one round keeps that round's values.
// All values must be read before the old environment is exited. Callers here skip the call when
// there are no names, since the environment would be exchanged even for an empty list.
void copy_iteration_bindings(CompileContext& ctx, const std::vector<std::string_view>& names) {
  auto key = [&](std::string_view name) { return binding_name_key(ctx, name); };
  // A single value needs no stack slot: it stays in the result register from GetValue to
  // InitializeReferencedBinding, so no instruction between them may overwrite that register.
  if (names.size() == 1) {
    emit_instruction_with_identifier(ctx, Op::ResolveBinding, key(names[0]));
    emit_instruction(ctx, Op::GetValue);
    emit_instruction(ctx, Op::ExitDeclarativeEnvironment);
    emit_instruction(ctx, Op::EnterDeclarativeEnvironment);
    emit_instruction_with_identifier(ctx, Op::CreateMutableBinding, key(names[0]));
    emit_instruction_with_identifier(ctx, Op::ResolveBinding, key(names[0]));
    emit_instruction(ctx, Op::InitializeReferencedBinding);
    return;
  }
  for (std::string_view name : names) {
    emit_instruction_with_identifier(ctx, Op::ResolveBinding, key(name));
    emit_instruction(ctx, Op::GetValue);
    push_result_value(ctx);
  }
  emit_instruction(ctx, Op::ExitDeclarativeEnvironment);
  emit_instruction(ctx, Op::EnterDeclarativeEnvironment);
  // The names are walked backwards because the stack gives the last value first: for `let i = 0, j
  // = 5` the pushes are 0 then 5, so 5 is popped into j and then 0 into i.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    emit_instruction_with_identifier(ctx, Op::CreateMutableBinding, key(*it));
    emit_instruction_with_identifier(ctx, Op::ResolveBinding, key(*it));
    pop_stack_into_result(ctx);
    emit_instruction(ctx, Op::InitializeReferencedBinding);
  }
}

// The test is placed ahead of the body: the code order is a jump to the body, the head with its
// test, the body, and a jump back to the head. The first round skips the test, and a continue
// lands on it.
StatementResult compile_do_while_statement(const azu::DoWhileStatement& node, std::optional<LabelSet> labels,
                                           CompileContext& ctx) {
  LoopStart start = loop_prologue(ctx, std::move(labels));
  bool needed = completion_needed(ctx);
  bool always = is_boolean_literal(node.test, true);
  std::optional<std::uint32_t> skip_test;
  // With a literal `true` test and no completion value nothing is emitted between head and body,
  // so there is nothing to jump over.
  if (needed || !always) skip_test = emit_jump(ctx, Op::Jump);
  std::uint32_t head = loop_target_here(ctx);
  if (needed) emit_instruction(ctx, Op::LoadReplace);
  JumpList exits;
  bool test_throws = false;
  if (is_boolean_literal(node.test, false)) {
    // For `while (false)` the test becomes a plain jump out. The end of the body and any continue
    // still go to the head and leave from there.
    exits.push_back(emit_jump(ctx, Op::Jump));
  } else if (!always) {
    std::optional<JumpList> jumps = test_jumps(ctx, node.test, false);
    if (jumps) {
      exits = std::move(*jumps);
    } else {
      // The body is compiled all the same, because it runs once before the test and may break out.
      test_throws = true;
    }
  }
  if (skip_test) bind_jump_here(ctx, *skip_test);
  StatementResult body = compile_statement(node.body, ctx);
  if (is_normal(body) && ctx.terminal == 0) jump_to(ctx, head);
  bool breaks = loop_epilogue(ctx, start, head, exits);
  return loop_result(test_throws, breaks);
}

StatementResult compile_while_statement(const azu::WhileStatement& node, std::optional<LabelSet> labels,
                                        CompileContext& ctx) {
  LoopStart start = loop_prologue(ctx, std::move(labels));
  std::uint32_t head = loop_head_with_replace(ctx);
  JumpList exits;
  // A literal `true` is replaced by an empty expression, so no test code is emitted for it.
  bool test_throws = !compile_test_and_body(ctx, is_boolean_literal(node.test, true) ? azu::Expression{} : node.test,
                                            node.body, head, exits);
  bool breaks = loop_epilogue(ctx, start, head, exits);
  return loop_result(test_throws, breaks);
}

namespace {

// The head declaration or expression of a for loop; false when it always
// throws. Lexical names get their bindings first.
bool compile_for_init(const azu::ForStatement& node, CompileContext& ctx, BlockScopeRecords& records,
                      std::vector<std::string_view>& per_iteration) {
  if (!node.init) return true;
  if (node.init.tag != tag::ForInitVariable) {
    // The called function answers true when the expression always throws, hence the negation.
    return !compile_expression_for_effect(azu::retag<azu::Expression>(node.init), ctx);
  }
  const auto& declaration = *node.init.as<azu::VariableDeclaration>();
  using Kind = azu::VariableDeclarationKind;
  // A `var` declaration creates no bindings here and goes straight to its initializers.
  if (declaration.kind == Kind::Let || declaration.kind == Kind::Const) {
    bool constant = declaration.kind == Kind::Const;
    // All names are bound before any initializer is compiled, so in `let a = b, b = 1` the first
    // initializer meets the loop's own uninitialized `b` and not an outer one.
    for (const azu::VariableDeclarator& d : declaration.declarations) {
      sdo::bound_names(d.id, [&](const azu::BindingIdentifier& id) {
        // Constant names are never added to per_iteration: they cannot change between rounds, so
        // they need no copy.
        if (constant) {
          bind_for_const_name(ctx, records, id);
        } else {
          bind_for_let_name(ctx, records, per_iteration, id);
        }
      });
    }
  }
  return is_normal(compile_variable_declaration(declaration, ctx));
}

}  // namespace

StatementResult compile_for_statement(const azu::ForStatement& node, std::optional<LabelSet> labels,
                                      CompileContext& ctx) {
  BlockScopeRecords records;
  std::vector<std::string_view> per_iteration;
  if (!compile_for_init(node, ctx, records, per_iteration)) {
    // No Loop entry has been opened yet, so the scope records are all that has to be undone.
    drop_block_scope_records(ctx, records);
    return kThrows;
  }
  // This copy before the first test separates the first round from closures made in the
  // initializer, which keep the original environment.
  if (!per_iteration.empty()) copy_iteration_bindings(ctx, per_iteration);
  bool needed = completion_needed(ctx);
  LoopStart start;
  JumpList exits;
  bool test_throws = false;
  bool breaks = false;
  // The inverted form has no place for a per-iteration copy or a LoadReplace, so it is limited to
  // loops that need neither. For `i = 0; i < 3; i++` the upper test sees 0, the lower one sees 1
  // and 2 and jumps back to the body, then sees 3 and falls through: one jump per round instead of
  // two.
  if (per_iteration.empty() && !needed && is_simple_comparison(node.test)) {
    // Inverted: the test before the loop and again at the bottom, where it
    // jumps back to the body start.
    start = loop_prologue(ctx, std::move(labels));
    std::optional<JumpList> jumps = test_jumps(ctx, node.test, false);
    std::uint32_t head = 0;
    if (!jumps) {
      // The head stays 0 here, which is harmless because the body is not compiled and so records
      // no continue.
      test_throws = true;
    } else {
      exits = std::move(*jumps);
      std::uint32_t body_start = loop_target_here(ctx);
      // The body's result is not used: the update position below is marked as reachable whether
      // the body falls through to it or only continues.
      compile_statement(node.body, ctx);
      head = loop_target_here(ctx);
      if (node.update) compile_expression_for_effect(node.update, ctx);
      if (std::optional<JumpList> again = test_jumps(ctx, node.test, true)) {
        for (std::uint32_t slot : *again) patch_jump(ctx, slot, body_start);
        // A false test falls through: past the handler to the loop end.
        ctx.terminal = 0;
        exits.push_back(emit_jump(ctx, Op::Jump));
      }
    }
    breaks = loop_epilogue(ctx, start, head, exits);
  } else {
    start = loop_prologue(ctx, std::move(labels));
    std::optional<std::uint32_t> skip_update;
    std::uint32_t head;
    if (node.update) {
      // The first round jumps over the update. Later rounds and continues enter at the head and
      // run LoadReplace, the copy and the update before the test.
      skip_update = emit_jump(ctx, Op::Jump);
      head = loop_target_here(ctx);
      if (needed) emit_instruction(ctx, Op::LoadReplace);
    } else {
      head = loop_head_with_replace(ctx);
    }
    // The copy precedes the update, so the update changes only the new round's bindings: with `let
    // i = 0` a closure from the first round still reads 0 after `i++`.
    if (!per_iteration.empty()) copy_iteration_bindings(ctx, per_iteration);
    if (node.update) {
      if (!needed) {
        compile_expression_for_effect(node.update, ctx);
      } else {
        compile_expression_value(node.update, ctx);
      }
    }
    if (skip_update) bind_jump_here(ctx, *skip_update);
    test_throws = !compile_test_and_body(ctx, node.test, node.body, head, exits);
    breaks = loop_epilogue(ctx, start, head, exits);
  }
  // The records are dropped only after the loop is closed, so the body, the update and the loop's
  // exit code are all compiled with the head's names in scope.
  drop_block_scope_records(ctx, records);
  return loop_result(test_throws, breaks);
}

StatementResult compile_labelled_statement(const azu::LabelledStatement& node, std::optional<LabelSet> labels,
                                           CompileContext& ctx) {
  // Nested labels recurse through this function, so the budget is checked before anything is
  // pushed or emitted.
  if (!compile_budget_enter(ctx)) return StatementResult::normal();
  ControlStackEntry entry;
  entry.kind = ControlKind::Label;
  entry.label = node.label.name;
  push_control(ctx, std::move(entry));
  // Labels gather on the way in: for `a: b: while (x)` the set is {a}, then {a, b}, and the loop
  // receives both, so that a `continue a` can be matched to it.
  LabelSet set = labels ? std::move(*labels) : LabelSet{};
  set.push_back(node.label.name);
  StatementResult result;
  const azu::Statement& body = node.body;
  switch (body.tag) {
    case azu::stmt_tag::DoWhileStatement:
      result = compile_do_while_statement(*body.as<azu::DoWhileStatement>(), std::move(set), ctx);
      break;
    case azu::stmt_tag::WhileStatement:
      result = compile_while_statement(*body.as<azu::WhileStatement>(), std::move(set), ctx);
      break;
    case azu::stmt_tag::ForStatement:
      result = compile_for_statement(*body.as<azu::ForStatement>(), std::move(set), ctx);
      break;
    case azu::stmt_tag::ForInStatement:
      result = compile_for_in_statement(*body.as<azu::ForInStatement>(), std::move(set), ctx);
      break;
    case azu::stmt_tag::ForOfStatement:
      result = compile_for_of_statement(*body.as<azu::ForOfStatement>(), std::move(set), ctx);
      break;
    case azu::stmt_tag::SwitchStatement:
      result = compile_switch_statement(*body.as<azu::SwitchStatement>(), std::move(set), ctx);
      break;
    case azu::stmt_tag::LabelledStatement:
      result = compile_labelled_statement(*body.as<azu::LabelledStatement>(), std::move(set), ctx);
      break;
    // Other statements receive no label set; for them the Label entry pushed above is what a break
    // can refer to.
    default: result = compile_statement(body, ctx); break;
  }
  ControlStackEntry popped = pop_control(ctx, ControlKind::Label);
  // A recorded break makes the end reachable even if the body is abrupt: `a: { break a; }`
  // completes normally. Without one the body's own result is passed on.
  if (popped.break_jumps && !popped.break_jumps->empty()) {
    bind_jump_list(ctx, *popped.break_jumps);
    return StatementResult::normal();
  }
  return result;
}

}  // namespace kelvo
