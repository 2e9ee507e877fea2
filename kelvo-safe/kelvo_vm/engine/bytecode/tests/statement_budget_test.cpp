// Nested finally blocks: each level compiles the blocks inside it once per
// way of reaching them, so the code doubles per level and only the compile
// budget bounds it. The script then throws the budget's message.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

namespace msg = compile_messages;

TEST(StatementBudget, NestedFinallyCopiesStopAtTheByteLimit) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += "try { f(); } finally {";
  source += std::string(40, '}');
  testing_support::AnalysedScript script(source);
  ASSERT_TRUE(script.parsed_cleanly());
  testing_support::EmitFixture f;
  // A smaller limit than a real compile entry's, so that the test stays
  // quick in sanitizer builds; the doubling reaches any limit.
  f.budget.byte_limit = 1 << 20;
  f.ctx->tables = &script.analysis.tables;
  f.ctx->global_rooted = true;
  compile_statement_list(script.parsed.program->body, *f.ctx);
  EXPECT_EQ(f.budget.stopped, msg::kTooLargeToCompile);
  EXPECT_LE(f.budget.bytes, f.budget.byte_limit + 64);
  emit_instruction(*f.ctx, Op::Return);
  EXPECT_EQ(f.finish_listing(), "0: StoreConstant(\"function or script is too large to compile\"); 3: ThrowError(65535)");
  EXPECT_EQ(f.agent->pending_compile_error, msg::kTooLargeToCompile);
}

}  // namespace
}  // namespace kelvo
