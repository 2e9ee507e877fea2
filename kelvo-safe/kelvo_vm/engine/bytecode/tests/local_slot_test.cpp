// Reading a local directly while another operand is evaluated is allowed
// only when no write to it lies inside that operand.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

TEST(LocalSlot, AWriteInsideTheSpanForbidsTheDirectRead) {
  testing_support::AnalysedScript script("let a; [a, (a = 1)]; [a, b]; [(a = 2), a];");
  ASSERT_TRUE(script.parsed_cleanly());
  const azu::ParseResult& parsed = script.parsed;
  testing_support::EmitFixture f;
  f.ctx->tables = &script.analysis.tables;
  const azu::BindingIdentifier& a =
      *parsed.program->body[0].as<azu::VariableDeclaration>()->declarations[0].id.as<azu::BindingIdentifier>();
  LocalBinding local;
  local.slot = 3;
  local.symbol = a.symbol_id;
  f.ctx->locals.push_back(local);
  auto array = [&](std::uint32_t i) {
    return parsed.program->body[i].as<azu::ExpressionStatement>()->expression.as<azu::ArrayLiteral>();
  };
  auto first = [&](std::uint32_t i) { return azu::retag<azu::Expression>(array(i)->elements[0]); };
  // The write of the second element lies inside the whole literal.
  EXPECT_EQ(local_slot_if_not_written_within(*f.ctx, first(1), array(1)->span), std::nullopt);
  EXPECT_EQ(local_slot_if_not_written_within(*f.ctx, first(2), array(2)->span), 3u);
  // A span that ends before the write.
  EXPECT_EQ(local_slot_if_not_written_within(*f.ctx, first(1), array(1)->elements[0].node->span), 3u);
  // `b` has no local slot.
  EXPECT_EQ(local_slot_if_not_written_within(*f.ctx, azu::retag<azu::Expression>(array(2)->elements[1]), array(2)->span),
            std::nullopt);
}

}  // namespace
}  // namespace kelvo
