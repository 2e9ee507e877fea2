/*
 * Takes compile contexts to their limits and through finishing, then checks the executable that
 * results. A broken limit is noted once in first_error; finishing then swaps the whole body for
 * code that throws that message and hands it to the agent as the pending error, unless one is
 * already waiting. The other tests cover what finishing builds: constants, switch tables, binding
 * sites and shortened jumps. The source position tests at the end need no context. Since finish
 * moves the context away, its fields are read before it.
 */
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

using testing_support::EmitFixture;
namespace msg = compile_messages;

TEST(Limits, TheFirstBrokenLimitThrowsAndBecomesThePendingError) {
  EmitFixture f;
  auto& c = *f.ctx;
  // The integers 0 to 65535 use up every 16-bit index, so the next name has nowhere to go.
  for (std::int64_t i = 0; i < 65536; ++i) constant_pool_add(c, Value::integer(i));
  emit_instruction_with_identifier(c, Op::ResolveBinding, f.key("sixty-five thousand"));
  // The instruction keeps its full three bytes with a zero operand, so offsets stay consistent
  // although the error is already recorded.
  EXPECT_EQ(c.length(), 3u);
  EXPECT_EQ(c.instructions[1], 0);
  EXPECT_EQ(c.instructions[2], 0);
  // Breaks a second limit, the one on slots; first_error must still hold the first.
  emit_instruction_with_index(c, Op::GetValueFromIndex, 65536);
  EXPECT_EQ(c.first_error, msg::kTooManyConstants);
  std::uint32_t exe = f.finish();
  EXPECT_EQ(f.listing(exe), "0: StoreConstant(\"too many identifiers and constants in one function or script\"); "
                            "3: ThrowError(65535)");
  EXPECT_EQ(f.agent->pending_compile_error, msg::kTooManyConstants);
}

TEST(Limits, SlotsPastSixteenBitsAndAnEarlierPendingErrorStays) {
  EmitFixture f;
  // Stands for an error left by an earlier compile. This context records its own in first_error,
  // but finishing must not replace the pending one.
  f.agent->pending_compile_error = msg::kTooManyClasses;
  emit_instruction_with_index(*f.ctx, Op::LoadFromIndex, 65536);
  EXPECT_EQ(f.ctx->first_error, msg::kTooManyValues);
  f.finish();
  EXPECT_EQ(f.agent->pending_compile_error, msg::kTooManyClasses);
}

// Equal strings and equal numbers share one pool entry. Once the pool holds 60000 entries, a new
// constant goes to a separate wide list and takes a five-byte instruction in place of a three-byte
// one.
TEST(Constants, DeduplicationAndTheWideForm) {
  EmitFixture f;
  auto& c = *f.ctx;
  Value text = f.str("a longer string");
  EXPECT_EQ(constant_pool_add(c, text), constant_pool_add(c, f.str("a longer string")));
  Value one_and_half = Value::small_f64(1.5);
  EXPECT_EQ(constant_pool_add(c, one_and_half), constant_pool_add(c, Value::small_f64(1.5)));
  // The pool already holds the string and 1.5, so this adds 59998 integers, 1000 to 60997.
  for (std::int64_t i = 0; c.constants.size() < 60000; ++i) constant_pool_add(c, Value::integer(1000 + i));
  emit_instruction_with_constant(c, Op::LoadConstant, f.str("new after sixty thousand"));
  // This string is already pooled, so it keeps the short form even now.
  emit_instruction_with_constant(c, Op::LoadConstant, text);
  // A new name still gets a 16-bit index at this size, so only one constant ends up in the wide
  // list.
  emit_instruction_with_identifier(c, Op::ResolveBinding, f.key("a new name"));
  std::uint32_t exe = f.finish();
  EXPECT_EQ(f.listing(exe),
            "0: LoadConstantWide(\"new after sixty thousand\"); 5: LoadConstant(\"a longer string\"); "
            "8: ResolveBinding(a new name)");
  EXPECT_EQ(f.executable(exe).wide_constants.size(), 1u);
}

TEST(Constants, BigIntAndLoneSurrogateLiterals) {
  EmitFixture f;
  auto& c = *f.ctx;
  // The digits are read in the given radix: "10" in base 16 is 16, which fits the small form. The
  // thirty-digit number below does not fit and is stored as a heap BigInt.
  Value sixteen = emit_bigint_literal(c, "10", 16);
  EXPECT_EQ(sixteen, Value::small_bigint(16));
  Value big = emit_bigint_literal(c, "123456789012345678901234567890", 10);
  EXPECT_EQ(big.tag(), Tag::BigInt);
  // With the flag set, U+FFFD followed by four hex digits stands for a surrogate. A lone one is
  // stored as its own three bytes, here D800 as ED A0 80.
  Value lone = string_from_source_literal(*f.agent, "\xEF\xBF\xBD" "d800", true);
  EXPECT_EQ(string_bytes(f.agent->heap, lone), "\xED\xA0\x80");
  // Two halves that belong together must join into one four-byte character: D83D and DE00 give
  // U+1F600.
  Value pair = string_from_source_literal(*f.agent, "\xEF\xBF\xBD" "d83d" "\xEF\xBF\xBD" "de00", true);
  EXPECT_EQ(string_bytes(f.agent->heap, pair), "\xF0\x9F\x98\x80");
  EXPECT_EQ(property_key_from_source_text(*f.agent, "42"), PropertyKey::integer(42));
  EXPECT_EQ(property_key_from_source_text(*f.agent, "12345678"), PropertyKey::integer(12345678));
  // A leading zero is not how the number 42 is written, and 9007199254740992 is 2^53, one past the
  // largest safe integer, so both stay string keys.
  EXPECT_FALSE(property_key_from_source_text(*f.agent, "042").is_integer());
  EXPECT_FALSE(property_key_from_source_text(*f.agent, "9007199254740992").is_integer());
}

// A list of integer cases that lie close together gets a dense table indexed by the value minus
// the minimum. The others keep only their case list.
TEST(Finishing, SwitchTables) {
  EmitFixture f;
  auto& c = *f.ctx;
  // Each case is a pair of constant index and jump target, added in source order.
  auto list = [&](std::initializer_list<std::pair<Value, std::uint32_t>> cases) {
    MeterVec<CaseEntry> l;
    for (auto [v, t] : cases) l.push_back(CaseEntry{static_cast<std::uint16_t>(constant_pool_add(c, v)), t});
    c.switch_case_lists.push_back(std::move(l));
  };
  list({{Value::integer(1), 10}, {Value::integer(3), 30}});
  // The values 0 and 256 would need 257 slots for two cases, so no dense table is made.
  list({{Value::integer(0), 10}, {Value::integer(256), 20}});
  list({{Value::integer(1), 10}, {Value::integer(1), 20}});
  list({});
  list({{f.str("a string case"), 5}});
  std::uint32_t exe = f.finish();
  const SwitchTables& t = *f.executable(exe).switch_tables;
  ASSERT_EQ(t.size(), 5u);
  ASSERT_TRUE(t[0].dense);
  EXPECT_EQ(t[0].minimum, 1);
  // Index 0 is the value 1 and index 2 is the value 3; the 0 between them means that 2 has no
  // case.
  EXPECT_EQ(std::vector<std::uint32_t>(t[0].dense->begin(), t[0].dense->end()), (std::vector<std::uint32_t>{10, 0, 30}));
  EXPECT_FALSE(t[1].dense);
  ASSERT_TRUE(t[2].dense);
  // For a repeated value the first case wins, as it does when cases are compared in order; the
  // case list still holds both.
  EXPECT_EQ((*t[2].dense)[0], 10u);
  EXPECT_EQ(t[2].cases.size(), 2u);
  EXPECT_FALSE(t[3].dense);
  EXPECT_FALSE(t[4].dense);
}

TEST(Finishing, InstructionsSitesAndTheConstructorPlaceholder) {
  EmitFixture f;
  auto& c = *f.ctx;
  // The fourth site is never used by an instruction, so it finishes without a known name.
  for (int i = 0; i < 4; ++i) binding_site_add(c);
  Value heap_name = f.str("a heap string name");
  emit_instruction_with_site(c, Op::GetGlobalAtSite, PropertyKey::from_value_unchecked(heap_name), 0);
  emit_instruction_with_site(c, Op::GetGlobalAtSite, f.key("abc"), 1);
  emit_instruction_with_site(c, Op::GetGlobalAtSite, PropertyKey::integer(5), 2);
  emit_instruction_with_function(c, Op::ClassDefineConstructor, FunctionTableEntry{}, 0);
  emit_instruction(c, Op::Return);
  std::uint32_t exe = f.finish();
  const ExecutableRecord& r = f.executable(exe);
  // The code takes 21 bytes and finishing adds eight zero bytes after it. A change to the width of
  // an instruction used here changes the 21.
  EXPECT_EQ(r.instructions->size(), 21u + 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ((*r.instructions)[21 + i], 0);
  const auto& sites = r.code->sites;
  ASSERT_EQ(sites.size(), 4u);
  EXPECT_EQ(sites[0].descriptor, 0x0000FFFF00000000ull);
  // A site remembers its name in one of two forms: a heap string as its handle less one in the
  // upper half, a short string as its own bits with the low byte set to 1. The integer key 5 is
  // neither and counts as unknown.
  EXPECT_EQ(sites[0].name_key, static_cast<std::uint64_t>(heap_name.handle() - 1) << 32);
  EXPECT_EQ(sites[1].name_key, (f.str("abc").bits() & ~0xFFull) | 1);
  EXPECT_EQ(sites[2].name_key, BindingSiteCache::kUnknownSiteName);
  EXPECT_EQ(sites[3].name_key, BindingSiteCache::kUnknownSiteName);
  // The constructor entry was added without an executable, so finishing supplies one that throws
  // when it is run.
  std::uint32_t placeholder = r.functions[0].executable;
  ASSERT_NE(placeholder, 0u);
  EXPECT_EQ(f.listing(placeholder), "0: StoreConstant(\"Class constructor was not compiled\"); 3: ThrowError(6)");
}

// The Jump at 6 would go to 11, its own end, so it is removed. The JumpIfTrue bound in the same
// list must then go to 6, the shortened end, and not to 11.
TEST(Jumps, AJumpToItsOwnEndDisappearsAndOtherSlotsGetTheShortenedLength) {
  EmitFixture f;
  auto& c = *f.ctx;
  std::uint32_t first = emit_jump(c, Op::JumpIfTrue);
  emit_instruction(c, Op::Load);
  std::uint32_t last = emit_jump(c, Op::Jump);
  JumpList list = {first, last};
  bind_jump_list(c, list);
  emit_instruction(c, Op::Return);
  EXPECT_EQ(f.finish_listing(), "0: JumpIfTrue(6); 5: Load; 6: Return");

  // A conditional jump emitted after a Return still reaches the point where it is bound, so
  // binding it clears terminal and the code there counts as reachable again.
  EmitFixture g;
  emit_instruction(*g.ctx, Op::Return);
  std::uint32_t after_return = emit_jump(*g.ctx, Op::JumpIfNot);
  emit_instruction(*g.ctx, Op::Return);
  bind_jump_here(*g.ctx, after_return);
  EXPECT_EQ(g.ctx->terminal, 0);
  EXPECT_EQ(g.finish_listing(), "0: Return; 1: JumpIfNot(7); 6: Return");
}

TEST(Budget, TooManyBytesAndAnInterruptStopTheCompile) {
  {
    EmitFixture f;
    f.budget.byte_limit = 1 << 16;
    // Copies of a finally block, one per exit: the code doubles per level.
    for (int level = 0; level < 40 && !f.ctx->stopped(); ++level) {
      // Read once per level, since the length grows while the inner loop runs. It goes 1, 2, 4 and
      // so on, and reaches the limit of 65536 at level 16.
      std::uint32_t length = f.ctx->length();
      for (std::uint32_t i = 0; i < (length == 0 ? 1 : length) && !f.ctx->stopped(); ++i) {
        emit_instruction(*f.ctx, Op::PopStack);
      }
    }
    EXPECT_TRUE(f.ctx->stopped());
    // Emitting after the stop does no harm, because finishing replaces the body anyway.
    emit_instruction(*f.ctx, Op::Return);
    std::uint32_t exe = f.finish();
    EXPECT_EQ(f.listing(exe), "0: StoreConstant(\"function or script is too large to compile\"); 3: ThrowError(65535)");
    EXPECT_EQ(f.agent->pending_compile_error, msg::kTooLargeToCompile);
  }
  {  // Too many executables: the one past the limit throws, and so does
     // everything after it.
    EmitFixture f;
    // The nested contexts share this budget with the outer one. The two executables finished first
    // use it up, and the third one's failure also stops f.ctx, which has emitted nothing.
    f.budget.executable_limit = 2;
    for (int i = 0; i < 2; ++i) {
      auto nested = compile_context_new(*f.agent, &f.budget);
      emit_instruction(*nested, Op::Return);
      EXPECT_EQ(f.listing(compile_context_finish(std::move(nested))), "0: Return");
    }
    auto third = compile_context_new(*f.agent, &f.budget);
    emit_instruction(*third, Op::Return);
    EXPECT_EQ(f.listing(compile_context_finish(std::move(third))),
              "0: StoreConstant(\"function or script is too large to compile\"); 3: ThrowError(65535)");
    EXPECT_TRUE(f.ctx->stopped());
  }
  {
    // Declared before the fixture so that it outlives the agent that points to it.
    testing_support::TestHostHooks hooks;
    hooks.interrupt = true;
    EmitFixture f;
    f.agent->host_hooks = &hooks;
    bool running = true;
    // The host is asked once in kCompilePollInterval polls, so this loop reaches exactly one call,
    // and its answer ends the loop.
    for (std::uint32_t i = 0; i < kCompilePollInterval && running; ++i) running = compile_budget_poll(*f.ctx);
    EXPECT_FALSE(running);
    EXPECT_EQ(hooks.interrupt_calls, 1);
    f.finish();
    EXPECT_EQ(f.agent->pending_compile_error, msg::kInterrupted);
  }
}

// The position table answers, for the offset past an instruction, the place
// of the first mark at or after it; rewritten instructions drop their marks.
TEST(SourcePositionTable, LooksUpTheMarkThatEndsEachRange) {
  const std::vector<PositionMark> marks = {
      {4, {3, 7}},
      {4, {1, 1}},          // a second mark at one end: the first (inner) stays
      {20, {2, 200}},
      {12, {1, 5}},         // the tail past 12 was rewritten: the mark at 20 goes; lines may fall back
      {300, {70000, 1}},    // numbers past one byte of LEB128
  };
  // The marks are taken in the order given, so a later mark with a smaller end drops earlier ones
  // beyond it: 4, 12 and 300 remain.
  std::shared_ptr<const SourcePositions> table = encode_source_positions(5, marks);
  EXPECT_EQ(table->script, 5u);
  struct Case {
    std::uint32_t end;
    std::optional<LineColumn> place;
  } cases[] = {
      {0, LineColumn{3, 7}},   {4, LineColumn{3, 7}},      {5, LineColumn{1, 5}},
      {12, LineColumn{1, 5}},  {13, LineColumn{70000, 1}}, {300, LineColumn{70000, 1}},
      {301, std::nullopt},
  };
  // The offset 5 finds the mark at 12 and 13 finds the one at 300, while 301 lies past the last
  // mark and has no place.
  for (const Case& c : cases) EXPECT_EQ(table->at(c.end), c.place) << c.end;
  EXPECT_EQ(encode_source_positions(0, {})->at(0), std::nullopt);
}

TEST(SourcePositionTable, CountsLinesAndUtf16Columns) {
  SourceLines lines("a\nb\rc\r\nd\u2028e\u2029\u00e9\U0001F600x");
  struct Case {
    std::uint32_t offset;
    LineColumn place;
  } cases[] = {
      {0, {1, 1}}, {2, {2, 1}}, {4, {3, 1}}, {5, {3, 2}}, {6, {3, 2}}, {7, {4, 1}}, {11, {5, 1}},
      {15, {6, 1}}, {21, {6, 4}}, {17, {6, 2}},  // asked for after a later offset on its line
      {8, {4, 2}},  {999, {6, 5}},                // past the end: the end
  };
  // One SourceLines object answers every case, so the order of the cases matters: it checks that
  // going back to an earlier offset or line still gives the right place.
  for (const Case& c : cases) EXPECT_EQ(lines.at(c.offset), c.place) << c.offset;
}

}  // namespace
}  // namespace kelvo
