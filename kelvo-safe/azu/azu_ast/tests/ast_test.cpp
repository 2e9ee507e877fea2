/*
 * Pins the numbering of tags and operators at compile time, then tests the text helpers and the
 * tree dump with gtest. The static_asserts stop the build when a number moves, before any test can
 * run. The tests compare exact strings, so a change of dump format or message wording has to be
 * made here as well. The dump test builds its nodes by hand in a local arena, without a parser.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kelvo-safe/azu/azu_allocator/node_arena.h"
#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_ast/dump.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu {
namespace {

// The numbering consumers dispatch on.
static_assert(expr_tag::PrivateInExpression == 31 && expr_tag::ComputedMemberExpression == 48 &&
              expr_tag::PrivateMemberExpression == 50 && expr_tag::YieldExpression == 30 &&
              expr_tag::TaggedTemplate == 26 && expr_tag::ImportCall == 20);
static_assert(stmt_tag::WithStatement == 17 && stmt_tag::VariableDeclaration == 32 &&
              stmt_tag::ClassDeclaration == 34 && stmt_tag::InterfaceDeclaration == 36 &&
              stmt_tag::ImportDeclaration == 64 && stmt_tag::ExportNamedDeclaration == 67);
static_assert(target_tag::ArrayAssignmentPattern == 8 && target_tag::ObjectAssignmentPattern == 9 &&
              target_tag::WithInitializer == 16);
// These extra tags lie above 50, the highest expression number asserted here, so a sum type can
// add them to the expression numbering without a clash.
static_assert(expr_tag::SpreadElement == 64 && expr_tag::Elision == 65 && expr_tag::DefaultInterface == 66);
// Both are 3 because misc tags are numbered per sum type; such a tag has meaning only together
// with its sum.
static_assert(misc_tag::DefaultedBinding == 3 && misc_tag::AutoAccessorDefinition == 3);
// 15, 21 and 6 are also the last indexes of the matching text tables, which hold 16, 22 and 7
// entries.
static_assert(static_cast<int>(AssignmentOperator::LogicalNullish) == 15 &&
              static_cast<int>(BinaryOperator::Instanceof) == 21 && static_cast<int>(UnaryOperator::Delete) == 6);
static_assert(static_cast<int>(CommentAnnotation::CoverageHint) == 9);

TEST(Ast, OperatorTexts) {
  EXPECT_EQ(binary_operator_text(BinaryOperator::ShiftRightZeroFill), ">>>");
  EXPECT_EQ(assignment_operator_text(AssignmentOperator::LogicalNullish), "?\?=");
  EXPECT_EQ(logical_operator_text(LogicalOperator::Coalesce), "??");
  EXPECT_EQ(unary_operator_text(UnaryOperator::Typeof), "typeof");
}

TEST(Ast, InlineStringHoldsEightBytes) {
  InlineString s;
  // Fills the string to its limit, so the push inside the try block below is the ninth.
  for (char c : std::string("dgimsuvy")) s.push(c);
  EXPECT_EQ(s.view(), "dgimsuvy");
  EXPECT_EQ(regexp_flags_text(0xFF).view(), "dgimsuvy");
  kelvo::FatalBoundary boundary;
  try {
    s.push('x');
    FAIL();
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "InlineString is full");
  }
}

TEST(Ast, PositionalNumberText) {
  EXPECT_EQ(number_to_positional_text(1), "1");
  EXPECT_EQ(number_to_positional_text(0.5), "0.5");
  // JavaScript's own number text switches to an exponent at 1e21 and at 1e-7; positional text must
  // not.
  EXPECT_EQ(number_to_positional_text(1e21), "1000000000000000000000");
  EXPECT_EQ(number_to_positional_text(HUGE_VAL), "inf");
  EXPECT_EQ(number_to_positional_text(1e-7), "0.0000001");
}

TEST(Ast, DumpOfHandBuiltTree) {
  NodeArena arena;
  auto* a = arena.make<IdentifierReference>();
  // Spans are half-open offsets into the imagined source "a + 1".
  a->span = {0, 1};
  a->name = "a";
  auto* one = arena.make<NumericLiteral>();
  one->span = {4, 5};
  one->value = 1;
  auto* sum = arena.make<BinaryExpression>();
  sum->span = {0, 5};
  sum->op = BinaryOperator::Addition;
  sum->left = {expr_tag::IdentifierReference, a};
  sum->right = {expr_tag::NumericLiteral, one};
  Expression e{expr_tag::BinaryExpression, sum};
  EXPECT_EQ(dump_expression(e),
            "(BinaryExpression@0..5 + (IdentifierReference@0..1 \"a\") (NumericLiteral@4..5 1 base=1))");
  EXPECT_EQ(dump_expression(e, {.spans = false}),
            "(BinaryExpression + (IdentifierReference \"a\") (NumericLiteral 1 base=1))");
  // The input is five characters: a, quote, backslash, newline and byte 1. Newline has a short
  // escape, byte 1 a hex one.
  EXPECT_EQ(quote_text(std::string("a\"\\\n\x01", 5)), "\"a\\\"\\\\\\n\\x01\"");
}

}  // namespace
}  // namespace kelvo::azu
