/*
 * Compiles a switch as a dispatch part followed by the case bodies in source order, so that
 * falling through is simply running on. The discriminant is kept in a stack slot. If every test is
 * a literal, one JumpToCase looks it up in a table; otherwise each test is compared in turn and
 * jumps to its body on a match. Control that matches nothing takes the fallback jump to the
 * default clause or to the end. After dispatch, where a completion value is needed, the same slot
 * holds the value so far, and the common end takes it off the stack.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/switch_statement.h"

#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::expr_tag;

namespace {

const StatementResult kThrows = StatementResult::abrupt_with(AbruptKind::Throw);

// Keeps every operand index of the table form within two bytes.
constexpr std::size_t kTableConstantRoom = 60000;

bool completion_needed(const CompileContext& ctx) { return !ctx.statement_body; }

// How control enters a case.
struct CaseEntryPoint {
  // None stays on a clause that no dispatch jump leads to, such as those from an always-throwing
  // test onwards in the comparison form. A default clause also starts as None and is marked when
  // the bodies are compiled.
  enum class Kind : std::uint8_t { None, Comparison, Table, Default } kind = Kind::None;
  std::uint32_t slot = 0;  // Comparison: the JumpIfTrue slot; Table: the entry's index.
};

// The table form applies: at least one test, every test a literal, and room
// in the tables, the slot field and the constant pool.
bool table_form_applies(const azu::SwitchStatement& node, std::uint32_t slot, const CompileContext& ctx) {
  // Counts the clauses that have a test; a switch with just a default has none and gains nothing
  // from a table. The slot and table index must each fit in 16 bits. For the pool, 59990 constants
  // and 9 tests make 59999 and pass, while 10 tests make 60000 and fall back to comparisons.
  std::size_t tests = 0;
  for (const azu::CaseClause& c : node.cases) {
    if (!c.test) continue;
    if (!is_switch_case_constant(c.test)) return false;
    ++tests;
  }
  return tests != 0 && ctx.switch_case_lists.size() < 0x10000 && slot < 0x10000 &&
         ctx.constants.size() + tests < kTableConstantRoom;
}

// Goes through the result register, so whatever it held is lost.
void store_undefined_into(CompileContext& ctx, std::uint32_t slot) {
  emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
  emit_instruction_with_index(ctx, Op::PutValueToIndex, slot);
}

}  // namespace

// Accepts tests whose value is known now and whose evaluation has no effect, so that one look-up
// can replace testing them in order. A negative number is parsed as a negation of a literal, hence
// the unary case: `-1` passes, `-x` and `+1` do not.
bool is_switch_case_constant(const azu::Expression& test) {
  switch (test.tag) {
    case tag::BooleanLiteral:
    case tag::NullLiteral:
    case tag::NumericLiteral:
    case tag::StringLiteral: return true;
    case tag::UnaryExpression: {
      const auto* u = test.as<azu::UnaryExpression>();
      return u->op == azu::UnaryOperator::UnaryNegation && u->argument.tag == tag::NumericLiteral;
    }
    default: return false;
  }
}

// Gives the values in source order and skips default clauses, so the k-th value belongs to the
// k-th clause with a test; compile_switch_statement counts on that. Each test must satisfy
// is_switch_case_constant, anything else being fatal.
std::vector<Value> switch_case_constants(const azu::List<azu::CaseClause>& cases, CompileContext& ctx) {
  Heap& heap = ctx.agent->heap;
  std::vector<Value> out;
  for (const azu::CaseClause& c : cases) {
    const azu::Expression& test = c.test;
    if (!test) continue;
    switch (test.tag) {
      case tag::BooleanLiteral: out.push_back(Value::boolean(test.as<azu::BooleanLiteral>()->value)); break;
      case tag::NullLiteral: out.push_back(Value::null()); break;
      case tag::NumericLiteral: out.push_back(number_from_f64(heap, test.as<azu::NumericLiteral>()->value)); break;
      case tag::StringLiteral: {
        const auto* s = test.as<azu::StringLiteral>();
        out.push_back(string_from_source_literal(*ctx.agent, s->value, s->lone_surrogates));
        break;
      }
      case tag::UnaryExpression: {
        if (!is_switch_case_constant(test)) fatal_unreachable();
        const auto* u = test.as<azu::UnaryExpression>();
        out.push_back(number_from_f64(heap, -u->argument.as<azu::NumericLiteral>()->value));
        break;
      }
      default: fatal_unreachable();
    }
  }
  return out;
}

StatementResult compile_switch_statement(const azu::SwitchStatement& node, std::optional<LabelSet> labels,
                                         CompileContext& ctx) {
  if (!compile_expression_value(node.discriminant, ctx)) return kThrows;
  if (node.cases.empty()) {
    // The discriminant has been evaluated for its effects, but the statement's value is undefined,
    // so the register is overwritten.
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
    return StatementResult::normal();
  }
  bool needed = completion_needed(ctx);
  std::uint32_t slot = push_stack_value(ctx, false);

  // The case block's bindings lie below the Switch entry: a break walks out
  // to the entry without dropping them, and the common end drops them once.
  BlockScopeRecords records;
  // All clauses share one scope, so a `let` in one case is declared for the others too; their
  // lists are therefore instantiated together, before any test is compiled.
  std::vector<const azu::List<azu::Statement>*> lists;
  for (const azu::CaseClause& c : node.cases) lists.push_back(&c.consequent);
  instantiate_block_declarations(lists, ctx, records);

  ControlStackEntry entry;
  entry.kind = ControlKind::Switch;
  entry.label_set = std::move(labels);
  push_control(ctx, std::move(entry));

  std::vector<CaseEntryPoint> entries(node.cases.size);
  std::optional<std::uint32_t> table;
  if (table_form_applies(node, slot, ctx)) {
    MeterVec<CaseEntry> list;
    // The cast to 16 bits loses nothing because table_form_applies has limited the size of the
    // pool. The target 0 is filled in when the clause's body is reached.
    for (Value v : switch_case_constants(node.cases, ctx)) list.push_back(CaseEntry{static_cast<std::uint16_t>(constant_pool_add(ctx, v)), 0});
    table = static_cast<std::uint32_t>(ctx.switch_case_lists.size());
    ctx.switch_case_lists.push_back(std::move(list));
    emit_instruction_with_two_indexes(ctx, Op::JumpToCase, slot, *table);
    std::uint32_t k = 0;
    std::size_t i = 0;
    for (const azu::CaseClause& c : node.cases) {
      // i counts all clauses, k just those with a test. For `case 1: default: case 2:` entries 0
      // and 2 get table indexes 0 and 1, and entry 1 is left for the default.
      if (c.test) entries[i] = {CaseEntryPoint::Kind::Table, k++};
      ++i;
    }
  } else {
    std::size_t i = 0;
    for (const azu::CaseClause& c : node.cases) {
      if (c.test) {
        // Loads the discriminant again for each test and pushes it as the left operand; the test's
        // value in the result register is the right one. A default clause is passed over, so tests
        // written after it still run before it is chosen.
        emit_instruction_with_index(ctx, Op::GetValueFromIndex, slot);
        push_result_value(ctx);
        bool ok = compile_expression_value(c.test, ctx);
        forget_stack_value(ctx);
        if (!ok) break;
        emit_instruction(ctx, Op::IsStrictlyEqual);
        entries[i] = {CaseEntryPoint::Kind::Comparison, emit_jump(ctx, Op::JumpIfTrue)};
      }
      ++i;
    }
  }

  // No case matched.
  if (needed) store_undefined_into(ctx, slot);
  std::uint32_t fallback = emit_jump(ctx, Op::Jump);
  bool has_default = false;

  // Starts as abrupt so that the first clause gets no fall-through jump.
  StatementResult previous = StatementResult::abrupt_with(AbruptKind::Break);
  std::size_t i = 0;
  for (const azu::CaseClause& c : node.cases) {
    CaseEntryPoint& at = entries[i++];
    if (!c.test) at.kind = CaseEntryPoint::Kind::Default;
    std::optional<std::uint32_t> fall_through;
    // The jump carries a falling-through case past the store of undefined below. In `switch (1) {
    // case 1: 5; case 2: }` the 5 in the slot thus survives into case 2. Where no value is needed
    // there is no store to skip.
    if (needed && previous.kind == StatementResult::Kind::Normal && ctx.terminal == 0) {
      fall_through = emit_jump(ctx, Op::Jump);
    }
    // Every case entry is a jump target: no fusion reaches into a case from
    // the code before it.
    switch (at.kind) {
      case CaseEntryPoint::Kind::None: break;
      case CaseEntryPoint::Kind::Comparison: bind_jump_here(ctx, at.slot); break;
      case CaseEntryPoint::Kind::Table:
        // The JumpToCase entry is patched by hand rather than through bind_jump_here, so
        // ctx.terminal must be cleared here too: the body can be reached even if the code before
        // it ends in a break.
        ctx.switch_case_lists[*table][at.slot].target = mark_jump_target_here(ctx);
        ctx.terminal = 0;
        break;
      case CaseEntryPoint::Kind::Default:
        has_default = true;
        bind_jump_here(ctx, fallback);
        break;
    }
    mark_jump_target_here(ctx);
    if (needed) store_undefined_into(ctx, slot);
    if (fall_through) bind_jump_here(ctx, *fall_through);
    previous = StatementResult::normal();
    if (c.consequent.empty()) continue;
    if (needed) {
      // Pushes the value so far for the UpdateEmpty after the body, which uses it if the body
      // leaves no value of its own.
      emit_instruction_with_index(ctx, Op::GetValueFromIndex, slot);
      push_result_value(ctx);
    }
    previous = compile_statement_list(c.consequent, ctx);
    if (needed) {
      forget_stack_value(ctx);
      // When the body's end cannot be reached, the compile-time stack depth is still corrected
      // above, but no code is needed.
      if (ctx.terminal == 0) {
        emit_instruction(ctx, Op::UpdateEmpty);
        emit_instruction_with_index(ctx, Op::PutValueToIndex, slot);
      }
    }
  }

  if (!has_default) bind_jump_here(ctx, fallback);
  // Breaks and the unmatched case meet here, before the scope is dropped, so both leave with the
  // block's bindings still in place.
  ControlStackEntry popped = pop_control(ctx, ControlKind::Switch);
  if (popped.break_jumps) bind_jump_list(ctx, *popped.break_jumps);
  drop_block_scope_records(ctx, records);
  forget_stack_value(ctx);
  // Takes the slot off the stack, which is why it is emitted even where no completion value is
  // needed; if the result is empty, the slot's value becomes the result.
  if (ctx.terminal == 0) emit_instruction(ctx, Op::UpdateEmpty);
  return StatementResult::normal();
}

}  // namespace kelvo
