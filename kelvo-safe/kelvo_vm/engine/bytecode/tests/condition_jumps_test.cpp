#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/condition_jumps.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

// Leaves of the tests: a, b and c are slots 0, 1 and 2; `throw` always
// throws.
ExpressionResult leaf(const azu::Expression& e, CompileContext& ctx) {
  if (e.tag != azu::expr_tag::IdentifierReference) return ExpressionResult::value();
  std::string_view name = e.as<azu::IdentifierReference>()->name;
  if (name == "boom") {
    emit_instruction(ctx, Op::Throw);
    return ExpressionResult::always_throws();
  }
  return ExpressionResult::index(static_cast<std::uint32_t>(name[0] - 'a'), true, Value());
}

// Compiles the test of the expression statement, binds the answered jumps
// to the end, and lists the code ("none" when the test never completes).
std::string condition(const std::string& source, bool jump_if_true) {
  azu::AllocationContext alloc;
  azu::ParserArguments args;
  args.source = source.data();
  args.length = source.size();
  args.alloc = &alloc;
  azu::ParseResult parsed = azu::run_parser(args);
  EXPECT_TRUE(parsed.errors.empty()) << source;
  const auto* statement = parsed.program->body[0].as<azu::ExpressionStatement>();
  testing_support::EmitFixture f;
  auto jumps = compile_condition_jumps(*f.ctx, statement->expression, jump_if_true, leaf);
  if (!jumps) return "none";
  std::string slots = std::to_string(jumps->size()) + " jumps: ";
  emit_instruction(*f.ctx, Op::Load);
  bind_jump_list(*f.ctx, *jumps);
  return slots + f.finish_listing();
}

TEST(ConditionJumps, LogicalOperatorsNotAndParentheses) {
  EXPECT_EQ(condition("a && b", false), "2 jumps: 0: JumpIfIndexNot(0, 19); 9: JumpIfIndexNot(1, 19); 18: Load");
  EXPECT_EQ(condition("a || b", false), "1 jumps: 0: JumpIfIndexTrue(0, 18); 9: JumpIfIndexNot(1, 19); 18: Load");
  EXPECT_EQ(condition("!(a && b)", true), "2 jumps: 0: JumpIfIndexNot(0, 19); 9: JumpIfIndexNot(1, 19); 18: Load");
  EXPECT_EQ(condition("a || b || c", true),
            "3 jumps: 0: JumpIfIndexTrue(0, 28); 9: JumpIfIndexTrue(1, 28); 18: JumpIfIndexTrue(2, 28); 27: Load");
  EXPECT_EQ(condition("(a && b) || c", true),
            "2 jumps: 0: JumpIfIndexNot(0, 18); 9: JumpIfIndexTrue(1, 28); 18: JumpIfIndexTrue(2, 28); 27: Load");
}

TEST(ConditionJumps, TestsThatAlwaysThrow) {
  EXPECT_EQ(condition("boom && a", true), "none");
  // The right side throwing leaves the left side's jumps.
  EXPECT_EQ(condition("a && boom", false), "1 jumps: 0: JumpIfIndexNot(0, 11); 9: Throw; 10: Load");
}

}  // namespace
}  // namespace kelvo
