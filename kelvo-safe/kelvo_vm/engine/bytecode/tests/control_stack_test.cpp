/*
 * Drives the emit helpers by hand, with no parser, and compares the listing of the bytes they
 * leave. The tests push control entries in nesting order; compile_break, compile_continue and the
 * return walk then go from the innermost entry outwards, emit what leaving each one takes and
 * record the jump in the entry it goes to. A jump that a test leaves unbound is listed as Jump(0).
 * finish_listing moves the context out of the fixture, so its depth, stacks and errors have to be
 * checked before that call.
 */
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

using testing_support::EmitFixture;
using testing_support::fatal_message;

// Fills in only the kind and the labels. The loop, break_jumps and finally parts that the tests
// read later are not set here, so they come from the control stack's own code.
ControlStackEntry entry(ControlKind kind, std::optional<std::vector<std::string_view>> labels = std::nullopt) {
  ControlStackEntry e;
  e.kind = kind;
  e.label_set = std::move(labels);
  return e;
}

// Runs the same break twice. With statement_body false the value of the statement can be observed,
// so undefined is pushed and UpdateEmpty settles it before the jump; with it true the break is a
// bare Jump.
TEST(ControlStack, BreakFromAnIfBranchSettlesTheValueOnlyInScripts) {
  for (bool function_body : {false, true}) {
    EmitFixture f;
    auto& c = *f.ctx;
    c.statement_body = function_body;
    std::uint32_t head = enter_loop(c, std::nullopt);
    // Binds the loop's handler at once, just past the five-byte instruction, which gives the 5 in
    // PushExceptionJumpTarget(5).
    bind_jump_here(c, head);
    push_control(c, entry(ControlKind::IfBranch));
    compile_break(c, std::nullopt);
    pop_control(c, ControlKind::IfBranch);
    // Popping hands the entry back with its collected breaks. Nothing binds them here, so the
    // listing keeps Jump(0).
    ControlStackEntry loop = pop_control(c, ControlKind::Loop);
    ASSERT_TRUE(loop.loop);
    EXPECT_EQ(loop.loop->breaks.size(), 1u);
    EXPECT_EQ(f.finish_listing(), function_body ? "0: PushExceptionJumpTarget(5); 5: Jump(0)"
                                                : "0: PushExceptionJumpTarget(5); 5: LoadConstant(undefined); "
                                                  "8: UpdateEmpty; 9: Jump(0)");
  }
}

// Each block sets up one nesting and compiles a return from its innermost point. A plain loop
// costs nothing to leave, while a for-of loop has to drop its handler and close its iterator
// before the Return.
TEST(ControlStack, ReturnWalks) {
  {  // A bare return inside a while loop.
    EmitFixture f;
    push_control(*f.ctx, entry(ControlKind::Loop));
    compile_return_exit(*f.ctx, true);
    EXPECT_EQ(f.finish_listing(), "0: Return");
  }
  {  // Through a for-of loop.
    EmitFixture f;
    push_control(*f.ctx, entry(ControlKind::ForOfLoop));
    compile_return_exit(*f.ctx, true);
    EXPECT_EQ(f.finish_listing(), "0: PopExceptionJumpTarget; 1: UpdateEmpty; 2: IteratorClose; 3: Return");
  }
  {  // Into a finally copy: the block inside the try is exited, the one outside is not.
    EmitFixture f;
    auto& c = *f.ctx;
    push_control(c, entry(ControlKind::DeclarativeEnvironment));
    push_control(c, entry(ControlKind::Finally));
    push_control(c, entry(ControlKind::DeclarativeEnvironment));
    compile_return_exit(c, true);
    // The walk starts at index 2, exits that environment and stops at the finally entry at index
    // 1. There it records a Jump in place of a Return, and the environment at index 0 is left
    // alone.
    EXPECT_EQ(c.control_stack[1].finally->returns.size(), 1u);
    EXPECT_EQ(f.finish_listing(), "0: ExitDeclarativeEnvironment; 1: Jump(0)");
  }
  {  // An async generator awaits the value first.
    EmitFixture f;
    f.ctx->async_generator = true;
    compile_return_exit(*f.ctx, true);
    EXPECT_EQ(f.finish_listing(), "0: Await; 1: Return");
  }
}

// Checks which entry each jump ends up in: control_stack[0] is the outer entry and
// control_stack[1] the inner one.
TEST(ControlStack, LabelsSwitchAndContinue) {
  {  // continue inside a switch inside a loop leaves the switch.
    EmitFixture f;
    auto& c = *f.ctx;
    c.statement_body = true;
    push_control(c, entry(ControlKind::Loop));
    push_control(c, entry(ControlKind::Switch));
    // The unlabelled break belongs to the switch, the innermost entry that takes one. The continue
    // has to pass the switch to reach the loop, and leaving it costs the UpdateEmpty at 5.
    compile_break(c, std::nullopt);
    compile_continue(c, std::nullopt);
    EXPECT_EQ(c.control_stack[1].break_jumps->size(), 1u);
    EXPECT_EQ(c.control_stack[0].loop->continues.size(), 1u);
    EXPECT_EQ(f.finish_listing(), "0: Jump(0); 5: UpdateEmpty; 6: Jump(0)");
  }
  {  // a: while (x) { b: { continue a; } } passes b without code.
    EmitFixture f;
    auto& c = *f.ctx;
    c.statement_body = true;
    push_control(c, entry(ControlKind::Loop, std::vector<std::string_view>{"a"}));
    ControlStackEntry b = entry(ControlKind::Label);
    // A labelled block carries its name in label, while a loop carries its names in label_set, so
    // that continue can tell the two apart.
    b.label = std::string_view("b");
    push_control(c, std::move(b));
    compile_continue(c, "a");
    compile_break(c, "b");
    EXPECT_EQ(c.control_stack[0].loop->continues.size(), 1u);
    EXPECT_EQ(c.control_stack[1].break_jumps->size(), 1u);
    // Continuing to a label that is not on a loop is a syntax error in ECMAScript, so the compiler
    // treats the request as an internal error and not as a user error.
    EXPECT_EQ(fatal_message([&] { compile_continue(c, "b"); }), "internal error: entered unreachable code");
  }
  {  // A break inside a finally's try goes to the finally record.
    EmitFixture f;
    auto& c = *f.ctx;
    push_control(c, entry(ControlKind::Loop, std::vector<std::string_view>{"outer"}));
    push_control(c, entry(ControlKind::Finally));
    compile_break(c, "outer");
    ASSERT_EQ(c.control_stack[1].finally->breaks.size(), 1u);
    // The label is kept with the jump because the finally entry stands between the break and its
    // loop; the jump alone would not tell which loop was meant.
    EXPECT_EQ(c.control_stack[1].finally->breaks[0].label, "outer");
  }
}

// After the Throw the pops still undo the bookkeeping, and stack_depth returns to 0, but they add
// no code: the listing ends at 10. The pops mirror the pushes in reverse order.
TEST(ControlStack, PopsCheckTheirKindAndEmitNothingAfterATerminal) {
  EmitFixture f;
  auto& c = *f.ctx;
  enter_declarative_environment(c);
  std::uint32_t slot = push_stack_value(c, true);
  EXPECT_EQ(slot, 0u);
  push_result_value(c);
  std::uint32_t handler = enter_exception_handler(c);
  emit_instruction(c, Op::Throw);
  exit_exception_handler(c);
  pop_stack_discard(c);
  pop_stack_value(c);
  exit_declarative_environment(c);
  EXPECT_EQ(c.stack_depth, 0u);
  // The handler lands at 11, one byte past the Throw at 10.
  bind_jump_here(c, handler);
  // Everything pushed has been popped by now, so both of these pops must fail instead of going
  // below zero.
  EXPECT_EQ(fatal_message([&] { pop_control(c, ControlKind::Loop); }), "internal error: entered unreachable code");
  EXPECT_EQ(fatal_message([&] { pop_stack_discard(c); }), "internal error: entered unreachable code");
  EXPECT_EQ(f.finish_listing(),
            "0: EnterDeclarativeEnvironment; 1: LoadConstant(undefined); 4: Load; 5: PushExceptionJumpTarget(11); "
            "10: Throw");
}

TEST(ControlStack, SavedResultAndTruncate) {
  EmitFixture f;
  auto& c = *f.ctx;
  push_saved_result(c, false);
  emit_truncate_stack(c);
  pop_saved_result(c);
  // Set by hand to save pushing that many values. 65536 is one more than a 16-bit operand can
  // hold, so truncating to this depth records an error.
  c.stack_depth = 65536;
  emit_truncate_stack(c);
  EXPECT_EQ(c.first_error, compile_messages::kTooManyValues);
}

// Checks three ways of using each kind of reference: a plain read, a read that leaves the
// reference usable for a later write, and the write. NaN, undefined and Infinity become constants
// in a plain read only, since the keeping read still needs the global.
TEST(References, ReadsKeepReferenceReadsAndWrites) {
  EmitFixture f;
  Value x = f.str("x");
  Value nan = f.str("NaN");
  Value und = f.str("undefined");
  Value inf = f.str("Infinity");
  // The expected text for one reference; a null put means that no write is tried for it.
  struct Row {
    ExpressionResult ref;
    const char *get, *keep, *put;
  };
  for (int i = 0; i < 2; ++i) binding_site_add(*f.ctx);
  const Row rows[] = {
      {ExpressionResult::index(2, true, x), "GetValueFromIndex(2)", "GetValueFromIndex(2)", "PutValueToIndex(2)"},
      {ExpressionResult::stack(x), "GetValue", "GetValueKeepReference", "PutValue"},
      {ExpressionResult::site_binding(x, 1, false, 0), "GetBindingAtSite(x, 1)", "GetBindingAtSite(x, 1)",
       "PutBindingAtSite(x, 1)"},
      {ExpressionResult::site_global(x, 0, true), "GetGlobalAtSite(x, 0)", "GetGlobalAtSite(x, 0)",
       "PutGlobalAtSite(x, 0)"},
      {ExpressionResult::site_global(x, 0, false), "GetGlobalAtSite(x, 0)", "GetGlobalAtSite(x, 0)",
       "ResolveGlobalAtSite(x, 0); PutValueAtSite(x, 0)"},
      {ExpressionResult::site_global(nan, 0, false), "StoreConstant(NaN)", "GetGlobalAtSite(NaN, 0)", nullptr},
      {ExpressionResult::site_global(und, 0, false), "StoreConstant(undefined)", "GetGlobalAtSite(undefined, 0)",
       nullptr},
      {ExpressionResult::site_global(inf, 0, false), "StoreConstant(Infinity)", "GetGlobalAtSite(Infinity, 0)", nullptr},
      {ExpressionResult::site_resolved(x, 1), "GetValue", "GetValueKeepReference", "PutValueAtSite(x, 1)"},
      {ExpressionResult::cached_binding(x), "GetValueWithCache(0)", "GetValueWithCacheKeepReference(0)",
       "PutValueWithCache(0)"},
      {ExpressionResult::cached_property(std::nullopt), "GetValue", "GetValueKeepReference", "PutValue"},
  };
  // Turns "0: GetValue; 1: Return" into "GetValue; Return", so the table does not depend on
  // instruction widths. In the first round the colon is at 1 and the separator at 11, which gives
  // 8 characters from position 3. It relies on no operand containing "; ".
  auto strip = [](std::string s) {
    // Drop the "pos: " prefixes.
    std::string out;
    std::size_t at = 0;
    while (at < s.size()) {
      std::size_t colon = s.find(": ", at);
      std::size_t end = s.find("; ", colon);
      out += (out.empty() ? "" : "; ") + s.substr(colon + 2, end == std::string::npos ? std::string::npos : end - colon - 2);
      if (end == std::string::npos) break;
      at = end + 2;
    }
    return out;
  };
  for (const Row& r : rows) {
    // Uses a new agent and context for each emitter, because finishing consumes the context and
    // the expected cache numbers start again at 0.
    auto run = [&](auto&& emit) {
      EmitFixture g;
      // The rows name sites 0 and 1, so both must exist in the new context as well.
      for (int i = 0; i < 2; ++i) binding_site_add(*g.ctx);
      ExpressionResult ref = r.ref;
      // The row's name belongs to the heap of f, so its text is read there and made again in the
      // heap of g. References without a string name are passed on as they are.
      if (ref.name.is_string()) ref.name = g.str(string_bytes(f.agent->heap, ref.name));
      EXPECT_EQ(emit(ref, *g.ctx), Outcome::Normal);
      return strip(g.finish_listing());
    };
    EXPECT_EQ(run(emit_get_value), r.get);
    EXPECT_EQ(run(emit_get_value_keep_reference), r.keep);
    if (r.put != nullptr) {
      EXPECT_EQ(run(emit_put_value), r.put);
    }
  }
}

TEST(References, ThrowingAccessesAndKeptSlots) {
  {
    EmitFixture f;
    // The false marks the binding as not assignable, so the write becomes a throw whose message
    // uses the name.
    EXPECT_EQ(emit_put_value(ExpressionResult::index(0, false, f.str("limit")), *f.ctx), Outcome::AlwaysThrows);
    EXPECT_EQ(f.finish_listing(), "0: StoreConstant(\"invalid assignment to const 'limit'\"); 3: ThrowError(6)");
  }
  {
    EmitFixture f;
    EXPECT_EQ(emit_get_value(ExpressionResult::uninitialized("later"), *f.ctx), Outcome::AlwaysThrows);
    // The throw ends the reachable code, which the context notes in terminal.
    EXPECT_EQ(f.ctx->terminal, 1);
    EXPECT_EQ(f.finish_listing(),
              "0: StoreConstant(\"can't access lexical declaration 'later' before initialization\"); 3: ThrowError(4)");
  }
  {  // A repeated kept read sets the repeat marker, which lets the cached
     // property read fuse; a jump target in between makes it a first read.
    EmitFixture f;
    auto& c = *f.ctx;
    binding_site_add(c);
    ExpressionResult kept = ExpressionResult::site_binding(f.str("o"), 0, true, 3);
    emit_get_value(kept, c);
    EXPECT_FALSE(c.repeat_marker);
    emit_get_value(kept, c);
    EXPECT_TRUE(c.repeat_marker);
    // The second read, this property access and the cached read after it end up as the single
    // instruction at 9; the first read stays at 0.
    emit_instruction_with_identifier(c, Op::EvaluatePropertyAccessWithIdentifierKey, f.key("p"));
    emit_instruction_with_cache(c, Op::GetValueWithCache, CacheHandle::from_raw(7));
    // Code that jumps here may not have run the read at 0, so slot 3 cannot be relied on and the
    // next read must fill it again.
    mark_jump_target_here(c);
    emit_get_value(kept, c);
    EXPECT_FALSE(c.repeat_marker);
    EXPECT_EQ(f.finish_listing(),
              "0: GetBindingAtSiteOnce(o, 0, kept in 3); 9: GetKeptPropertyWithCache(p, 0, of site 0 kept in 3); "
              "18: GetBindingAtSiteOnce(o, 0, kept in 3)");
  }
}

// Joins what is known about the results of two branches. Equal values survive, a branch that
// always throws gives way to the other one because it delivers no value, and an unknown side makes
// the result unknown.
TEST(References, JoinKnownConstants) {
  EmitFixture f;
  auto one = KnownConstant::of(Value::integer(1));
  EXPECT_EQ(join_known_constants(one, KnownConstant::of(Value::integer(1))), one);
  // The integer 1 and the string "1" are different constants; nothing is converted before
  // comparing.
  EXPECT_EQ(join_known_constants(one, KnownConstant::of(f.str("1"))), KnownConstant::none());
  EXPECT_EQ(join_known_constants(KnownConstant::always_throws(), KnownConstant::of(Value::integer(2))),
            KnownConstant::of(Value::integer(2)));
  EXPECT_EQ(join_known_constants(KnownConstant::always_throws(), KnownConstant::always_throws()),
            KnownConstant::always_throws());
  EXPECT_EQ(join_known_constants(one, KnownConstant::none()), KnownConstant::none());
}

}  // namespace
}  // namespace kelvo
