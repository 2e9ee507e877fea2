/*
 * Compiles for-in, for-of and for-await-of into one shared loop shape. The left side is classified
 * first, then compile_for_head evaluates the right side and opens the iterator, compile_for_body
 * emits stepping, binding, body and exception paths, and finish_iteration drops the iterator. On
 * the control stack the Iterator entry lies lowest, then the accumulator holding the completion
 * value, then the loop entry. There are two exception targets to match: the loop's, which handles
 * failures in binding and body, and the iterator's, which just drops it and rethrows. Both must be
 * removed on each way out.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/for_in_of_statement.h"

#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/destructuring.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/loops.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

const StatementResult kThrows = StatementResult::abrupt_with(AbruptKind::Throw);

// In a statement body nobody reads the loop's completion value, so the instructions that maintain
// it are omitted.
bool completion_needed(const CompileContext& ctx) { return !ctx.statement_body; }

const azu::VariableDeclaration* left_declaration(const azu::ForInOfLeft& left) {
  if (left.tag != azu::target_tag::ForInOfVariable) return nullptr;
  return left.as<azu::VariableDeclaration>();
}

// The single declarator of a head declaration (the parser admits no other).
const azu::VariableDeclarator& single_declarator(const azu::VariableDeclaration& declaration) {
  if (declaration.declarations.size != 1) fatal_unreachable("for-in/of head with several declarators");
  return *declaration.declarations.begin();
}

// A pattern with a default is judged by the pattern beneath it, so a defaulted array pattern still
// counts as destructuring.
bool is_destructuring(azu::BindingPattern pattern) {
  if (pattern.tag == azu::misc_tag::DefaultedBinding) pattern = pattern.as<azu::DefaultedBinding>()->left;
  return pattern.tag == azu::misc_tag::ObjectBindingPattern || pattern.tag == azu::misc_tag::ArrayBindingPattern;
}

// using and await using heads are refused, as elsewhere.
bool refuse_disposable_head(const azu::ForInOfLeft& left, CompileContext& ctx) {
  const azu::VariableDeclaration* d = left_declaration(left);
  if (d == nullptr) return false;
  if (d->kind == azu::VariableDeclarationKind::Using) {
    record_unsupported_syntax(ctx, "using declarations are not supported");
    return true;
  }
  if (d->kind == azu::VariableDeclarationKind::AwaitUsing) {
    record_unsupported_syntax(ctx, "await using declarations are not supported");
    return true;
  }
  return false;
}

// for-in gets the plain Loop kind because leaving it early requires no call into the iterator; the
// other two kinds make emit_exit_action close it.
ControlKind loop_kind_of(ForIterationKind kind) {
  switch (kind) {
    case ForIterationKind::Enumerate: return ControlKind::Loop;
    case ForIterationKind::Sync: return ControlKind::ForOfLoop;
    case ForIterationKind::Async: return ControlKind::ForAwaitOfLoop;
  }
  fatal_unreachable();
}

// Like enter_loop, but with the kind chosen by the caller. The returned slot is bound to the code
// that runs when the body throws.
std::uint32_t enter_iteration_loop(CompileContext& ctx, ControlKind kind, std::optional<LabelSet> labels) {
  ControlStackEntry entry;
  entry.kind = kind;
  entry.label_set = std::move(labels);
  push_control(ctx, std::move(entry));
  return emit_jump(ctx, Op::PushExceptionJumpTarget);
}

// The value in the result register bound to the left-hand side; true when
// that always throws. Per-iteration bindings are recorded for dropping.
bool bind_left(CompileContext& ctx, const azu::ForInOfLeft& left, ForLeftClass left_class,
               BlockScopeRecords& records) {
  if (left_class == ForLeftClass::Assignment) {
    return assign_to_destructuring_target(azu::retag<azu::AssignmentTarget>(left), ctx);
  }
  const azu::VariableDeclaration& declaration = *left_declaration(left);
  const azu::VariableDeclarator& d = single_declarator(declaration);
  bool destructuring = is_destructuring(d.id);
  if (left_class == ForLeftClass::Var) {
    if (destructuring) return compile_binding_initialization(d.id, ctx);
    if (d.id.tag != azu::misc_tag::BindingIdentifier) fatal_unreachable("for-in/of var head without an identifier");
    // The identifier is resolved in each iteration and the step's value, already in the result
    // register, is stored through it.
    ExpressionResult target = semantic_symbol_reference_resolve(*d.id.as<azu::BindingIdentifier>(), ctx);
    return emit_put_value(target, ctx) == Outcome::AlwaysThrows;
  }
  bool constant = declaration.kind == azu::VariableDeclarationKind::Const;
  if (!destructuring) {
    if (d.id.tag != azu::misc_tag::BindingIdentifier || d.init) fatal_unreachable("for-in/of lexical head");
    bind_for_in_of_identifier(ctx, records, *d.id.as<azu::BindingIdentifier>(), constant);
    return false;
  }
  if (d.init) fatal_unreachable("for-in/of destructuring head with an initialiser");
  sdo::bound_names(d.id,
                   [&](const azu::BindingIdentifier& id) { bind_for_in_of_pattern_name(ctx, records, id, constant); });
  // While the flag is set, the pattern initialises the bindings just created instead of assigning
  // to existing ones. The old value is restored because the surrounding code may be compiling
  // under either setting.
  bool saved = ctx.initialize_bindings;
  ctx.initialize_bindings = true;
  bool throws = compile_binding_initialization(d.id, ctx);
  ctx.initialize_bindings = saved;
  return throws;
}

// Containment is judged by source span, so a reference inside a closure written in the right-hand
// side counts as well.
bool referenced_within(const CompileContext& ctx, azu::SymbolId symbol, azu::Span span) {
  const azu::semantic::SemanticTables& tables = *ctx.tables;
  for (azu::ReferenceId id : tables.scoping.symbol_references(symbol)) {
    azu::Span at = tables.nodes.item(tables.scoping.reference(id).node)->span;
    if (at.start >= span.start && at.end <= span.end) return true;
  }
  return false;
}

}  // namespace

// In `for (let x of x)` the right side reads x, so x is listed and the read meets an uninitialised
// binding. In `for (let x of list)` with x needing no environment binding, the list stays empty
// and compile_for_head makes no environment.
ForLeftClass for_left_class(const azu::ForInOfLeft& left, azu::Span right, std::vector<std::string_view>& names,
                            CompileContext& ctx) {
  const azu::VariableDeclaration* declaration = left_declaration(left);
  if (declaration == nullptr) return ForLeftClass::Assignment;
  if (declaration->kind == azu::VariableDeclarationKind::Var) return ForLeftClass::Var;
  for (const azu::VariableDeclarator& d : declaration->declarations) {
    sdo::bound_names(d.id, [&](const azu::BindingIdentifier& id) {
      if (scoping_find_symbol_binding(*ctx.tables, id.symbol_id, &ctx) || referenced_within(ctx, id.symbol_id, right)) {
        names.push_back(id.name);
      }
    });
  }
  return ForLeftClass::Lexical;
}

// On return with state 0 or 1 an Iterator entry is on top of the control stack and its exception
// target is installed; the caller passes handler on to compile_for_body. With state 2 nothing is
// left open.
ForHeadResult compile_for_head(CompileContext& ctx, const std::vector<std::string_view>& names,
                               const azu::Expression& right, ForIterationKind kind) {
  ForHeadResult head;
  if (!names.empty()) {
    enter_declarative_environment(ctx);
    for (std::string_view name : names) {
      emit_instruction_with_identifier(ctx, Op::CreateMutableBinding, binding_name_key(ctx, name));
    }
  }
  // The value is read while the head's names are still in scope, so that a
  // read of one of them meets its uninitialised binding.
  ExpressionResult r = compile_expression(right, ctx);
  // A result already in the register needs no read, only a check that its known constant is not a
  // certain throw; anything else is read now, and that read may itself be certain to throw.
  bool throws = r.kind == ResultKind::AlwaysThrows ||
                (r.kind == ResultKind::ResultValue ? r.constant.kind == KnownConstant::Kind::AlwaysThrows
                                                   : emit_get_value(r, ctx) == Outcome::AlwaysThrows);
  // Done before the throw check so that the environment's entry is popped on that path too.
  if (!names.empty()) exit_declarative_environment(ctx);
  if (throws) {
    head.state = 2;
    return head;
  }
  if (kind != ForIterationKind::Enumerate) {
    head.handler = kind == ForIterationKind::Sync ? enter_sync_iterator(ctx) : enter_async_iterator(ctx);
    return head;
  }
  // A right side known to be null or undefined skips the runtime test and takes the jump outright.
  bool nullish = r.kind == ResultKind::ResultValue && r.constant.kind == KnownConstant::Kind::Value &&
                 (r.constant.value.is_undefined() || r.constant.value.is_null());
  if (!nullish) {
    // The test overwrites the result register, so the object is kept on the value stack meanwhile.
    // From depth d the copy makes d+1, and the null path pops it back to d. The object path starts
    // from the same copy, so it is counted again to d+1 and then popped, and both paths end at d.
    push_result_copy(ctx);
    emit_instruction(ctx, Op::IsNullOrUndefined);
    std::uint32_t object = emit_jump(ctx, Op::JumpIfNot);
    pop_stack_into_result(ctx);
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
    head.null_jump = emit_jump(ctx, Op::Jump);
    bind_jump_here(ctx, object);
    // The copy is still on the stack on this path.
    track_stack_value(ctx);
    pop_stack_into_result(ctx);
  } else {
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
    head.null_jump = emit_jump(ctx, Op::Jump);
  }
  ControlStackEntry iterator;
  iterator.kind = ControlKind::Iterator;
  push_control(ctx, std::move(iterator));
  emit_instruction(ctx, Op::EnumerateObjectProperties);
  head.handler = emit_jump(ctx, Op::PushExceptionJumpTarget);
  head.state = 1;
  return head;
}

StatementResult compile_for_body(CompileContext& ctx, const azu::ForInOfLeft& left, const azu::Statement& body,
                                 ForIterationKind kind, ForLeftClass left_class, std::optional<LabelSet> labels,
                                 std::uint32_t handler) {
  bool needed = completion_needed(ctx);
  // The accumulator, starting as undefined. It lies below the loop entry and is what the loop
  // yields when no iteration supplies a value.
  push_stack_value(ctx, true);
  ControlKind loop_kind = loop_kind_of(kind);
  std::uint32_t loop_handler = 0;
  // Sync loops and for-in install the loop's target once, ahead of the loop head, so the jump back
  // does not push it again.
  if (kind != ForIterationKind::Async) loop_handler = enter_iteration_loop(ctx, loop_kind, std::move(labels));
  std::uint32_t head = loop_target_here(ctx);
  std::uint32_t done = 0;
  if (kind != ForIterationKind::Async) {
    done = emit_jump(ctx, Op::IteratorStepValue);
  } else {
    // These steps run before the loop's own target exists. If next() fails or its promise rejects,
    // control goes to the iterator's handler, which drops the iterator without closing it.
    emit_instruction(ctx, Op::IteratorCallNextMethod);
    emit_instruction(ctx, Op::Await);
    done = emit_jump(ctx, Op::IteratorComplete);
    emit_instruction(ctx, Op::IteratorValue);
    // Pushed anew in every iteration, after the next value has been awaited.
    loop_handler = enter_iteration_loop(ctx, loop_kind, std::move(labels));
  }

  BlockScopeRecords records;
  bool binding_throws = bind_left(ctx, left, left_class, records);
  // When binding is certain to throw, the body can never run and is not compiled; the exception
  // path below still is.
  if (!binding_throws) {
    // The body's completion starts empty, not as the bound value.
    if (needed) emit_instruction(ctx, Op::Empty);
    compile_statement(body, ctx);
  }
  // Must leave the loop entry on top again, which the check below enforces.
  drop_block_scope_records(ctx, records);

  // The continue point.
  const ControlStackEntry& entry = ctx.control_stack.back();
  if (entry.kind != loop_kind) fatal_unreachable();
  // A body ending in a throw or return leaves this point unreachable by falling through, but a
  // recorded continue still arrives here.
  if (entry.loop && !entry.loop->continues.empty()) ctx.terminal = 0;
  std::uint32_t next = mark_jump_target_here(ctx);
  if (ctx.terminal == 0) {
    // The async target is pushed in each iteration, so it comes off before jumping back; otherwise
    // one more would pile up every time round.
    if (kind == ForIterationKind::Async) emit_instruction(ctx, Op::PopExceptionJumpTarget);
    // Replaces the accumulator with this iteration's completion value, leaving the stack depth as
    // it was.
    if (needed) emit_instruction(ctx, Op::LoadReplace);
    jump_to(ctx, head);
  }

  // An exception in the body: drop the accumulator, close the iterator.
  bind_jump_here(ctx, loop_handler);
  // Entering a handler has already used up its target, so the loop's is gone here. What remains is
  // the iterator's, removed further down before falling into the shared drop and rethrow.
  emit_instruction(ctx, Op::UpdateEmpty);
  if (kind == ForIterationKind::Sync) emit_instruction(ctx, Op::IteratorCloseWithError);
  if (kind == ForIterationKind::Async) {
    emit_instruction(ctx, Op::AsyncIteratorCloseWithError);
    emit_instruction(ctx, Op::PopExceptionJumpTarget);
    emit_instruction(ctx, Op::Store);
  }
  emit_instruction(ctx, Op::PopExceptionJumpTarget);
  // An exception reaching the iterator's own handler only drops it.
  bind_jump_here(ctx, handler);
  emit_instruction(ctx, Op::IteratorPop);
  emit_instruction(ctx, Op::Throw);

  close_loop(ctx, next, loop_kind);
  // The exit code of the loop has consumed the accumulator, so only its record goes. The exhausted
  // path below takes its own copy off with Store.
  forget_stack_value(ctx);
  std::optional<std::uint32_t> end;
  // Breaks skip the exhausted path, where the target and the accumulator would be removed a second
  // time. If no control gets here, no jump is needed.
  if (ctx.terminal == 0) end = emit_jump(ctx, Op::Jump);
  bind_jump_here(ctx, done);
  // An exhausted async iterator leaves from the loop head, where the loop's target is not
  // installed, so there is none to remove.
  if (kind != ForIterationKind::Async) emit_instruction(ctx, Op::PopExceptionJumpTarget);
  emit_instruction(ctx, Op::Store);
  if (end) bind_jump_here(ctx, *end);
  return binding_throws ? kThrows : StatementResult::normal();
}

namespace {

// Closes the statement: drops the iterator and binds the jump of a null or
// undefined object. The iterator is always exhausted by some path, so the
// statement completes normally.
StatementResult finish_iteration(CompileContext& ctx, const ForHeadResult& head) {
  pop_control(ctx, ControlKind::Iterator);
  if (ctx.terminal == 0) exit_iterator(ctx);
  // Bound after the iterator's exit code: the null path never opened an iterator or pushed a
  // handler, and running that code would remove ones belonging to an outer construct.
  if (head.state == 1) bind_jump_here(ctx, head.null_jump);
  return StatementResult::normal();
}

}  // namespace

StatementResult compile_for_in_statement(const azu::ForInStatement& node, std::optional<LabelSet> labels,
                                         CompileContext& ctx) {
  // The refusal has been recorded on the context, so the statement is abandoned before any code or
  // entry exists for it.
  if (refuse_disposable_head(node.left, ctx)) return StatementResult::normal();
  std::vector<std::string_view> names;
  ForLeftClass left_class = for_left_class(node.left, node.right.node->span, names, ctx);
  // A sloppy `for (var x = init in o)` evaluates and stores the initialiser
  // before the object expression.
  if (left_class == ForLeftClass::Var && single_declarator(*left_declaration(node.left)).init) {
    if (compile_variable_declaration(*left_declaration(node.left), ctx).kind != StatementResult::Kind::Normal) {
      return kThrows;
    }
  }
  ForHeadResult head = compile_for_head(ctx, names, node.right, ForIterationKind::Enumerate);
  if (head.state == 2) return kThrows;
  // The answer is ignored on purpose: even if binding always throws, an object with nothing to
  // enumerate never reaches the binding, and the code after the loop must still be compiled.
  compile_for_body(ctx, node.left, node.body, ForIterationKind::Enumerate, left_class, std::move(labels), head.handler);
  return finish_iteration(ctx, head);
}

StatementResult compile_for_of_statement(const azu::ForOfStatement& node, std::optional<LabelSet> labels,
                                         CompileContext& ctx) {
  if (refuse_disposable_head(node.left, ctx)) return StatementResult::normal();
  std::vector<std::string_view> names;
  ForLeftClass left_class = for_left_class(node.left, node.right.node->span, names, ctx);
  ForIterationKind kind = node.is_await ? ForIterationKind::Async : ForIterationKind::Sync;
  ForHeadResult head = compile_for_head(ctx, names, node.right, kind);
  // The head has closed its own environment by now, so returning here leaves the control stack as
  // it was found.
  if (head.state == 2) return kThrows;
  compile_for_body(ctx, node.left, node.body, kind, left_class, std::move(labels), head.handler);
  return finish_iteration(ctx, head);
}

}  // namespace kelvo
