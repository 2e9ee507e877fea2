// Nested finally blocks: each level compiles the blocks inside it once per
// way of reaching them, so the code doubles per level and only the compile
// budget bounds it. The script then throws the budget's message.
#include <gtest/gtest.h>

#include <optional>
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

// The byte count, stop message and listing of a script's statements under
// a byte limit.
struct BudgetRun {
  std::uint64_t bytes = 0;
  std::optional<std::string_view> stopped;
  std::string listing;
};
BudgetRun compile_under(const testing_support::AnalysedScript& script, std::uint64_t byte_limit) {
  testing_support::EmitFixture f;
  f.budget.byte_limit = byte_limit;
  f.ctx->tables = &script.analysis.tables;
  f.ctx->global_rooted = true;
  compile_statement_list(script.parsed.program->body, *f.ctx);
  emit_instruction(*f.ctx, Op::Return);
  BudgetRun run{f.budget.bytes, f.budget.stopped, ""};
  run.listing = f.finish_listing();
  return run;
}

std::string nested(int levels, const std::string& open, const std::string& close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// Stopping before the copies still to come are emitted changes nothing for
// code that fits: at a limit of exactly its bytes it compiles as without
// one, a byte less stops it.
TEST(StatementBudget, FinallyCopiesThatFitCompileUnchangedAtATightLimit) {
  const std::string sources[] = {
      nested(8, "try { f(); } finally { g(); ", "}"),
      nested(6, "try { a(() => 1); } finally { b(function () { return 2; }); ", "}"),
      "for (let i = 0; i < 3; i++) { try { if (i) break; else continue; } finally {" +
          nested(5, "try { g(i); } finally { h(i, i + 1); ", "}") + "} }",
      "(function () { try { return 1; } finally {" + nested(5, "try { x(); } catch (e) { y(e); } finally { z(); ", "}") +
          "} })",
      nested(5, "try { } finally { for (const x of y) { try { break; } finally { w(x); ", "} } }"),
      "outer: for (;;) { try { try { continue outer; } finally { a(); } } finally { b(); " +
          nested(4, "try { c(); } finally { d(); ", "}") + "} break; }",
  };
  for (const std::string& source : sources) {
    testing_support::AnalysedScript script(source);
    ASSERT_TRUE(script.parsed_cleanly()) << source;
    BudgetRun free = compile_under(script, kCompileByteLimit);
    ASSERT_FALSE(free.stopped) << source;
    BudgetRun tight = compile_under(script, free.bytes);
    EXPECT_FALSE(tight.stopped) << source;
    EXPECT_EQ(tight.listing, free.listing) << source;
    EXPECT_EQ(compile_under(script, free.bytes - 1).stopped, msg::kTooLargeToCompile) << source;
  }
}

// Code that cannot fit stops once the copies still to come are known to
// pass the limit, long before it emits the limit's worth of copies.
TEST(StatementBudget, NestedFinallyCopiesStopBeforeEmittingTheLimit) {
  testing_support::AnalysedScript script(nested(40, "try {} finally {", "}"));
  ASSERT_TRUE(script.parsed_cleanly());
  BudgetRun run = compile_under(script, kCompileByteLimit);
  EXPECT_EQ(run.stopped, msg::kTooLargeToCompile);
  EXPECT_LT(run.bytes, kCompileByteLimit / 64);
  EXPECT_EQ(run.listing, "0: StoreConstant(\"function or script is too large to compile\"); 3: ThrowError(65535)");
}

}  // namespace
}  // namespace kelvo
