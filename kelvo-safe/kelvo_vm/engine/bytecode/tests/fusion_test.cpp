/*
 * Replays short sequences of instruction requests through the emitter and compares the resulting
 * listing with an expected string, with fusion on and, where a plain listing is given, with it
 * off. Each case is a function that emits into the fixture it is handed, so both modes get
 * identical requests. The listings give byte offsets, one opcode byte plus operand bytes per
 * instruction, so a changed instruction size fails a case just as a changed choice of instruction
 * does.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

using testing_support::EmitFixture;

struct Case {
  const char* what;
  // Called once per fixture, so it must draw its context, strings and keys from the fixture passed
  // in and keep nothing between calls.
  std::function<void(EmitFixture&)> requests;
  const char* fused;
  // Null skips the run with fusion off.
  const char* unfused;
};

// Binds the jump to the position right after itself, so the listed target is the end of the jump:
// a JumpIfNot at 9 takes 5 bytes and shows 14. If the jump fuses, the target moves with the
// shorter code.
void jump_to_end(EmitFixture& f, Op op) { bind_jump_here(*f.ctx, emit_jump(*f.ctx, op)); }

const Case kCases[] = {
    {"a + 1 with a in slot 3, then pushed",
     [](EmitFixture& f) {
       // Unfused, the five requests take 9 bytes; fused they take 5. The last Load survives only
       // as the pushed mark of the fused operator.
       auto& c = *f.ctx;
       emit_instruction_with_index(c, Op::GetValueFromIndex, 3);
       emit_instruction(c, Op::Load);
       emit_instruction_with_constant(c, Op::StoreConstant, Value::integer(1));
       emit_instruction(c, Op::ApplyAdditionBinaryOperator);
       emit_instruction(c, Op::Load);
     },
     "0: ApplyBinaryOperatorToIndexWithConstant(3, 1, ApplyAdditionBinaryOperator, pushed)",
     "0: GetValueFromIndex(3); 3: Load; 4: StoreConstant(1); 7: ApplyAdditionBinaryOperator; 8: Load"},
    {"StoreConstant, Load without history stay two; after a Load they fuse",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction_with_constant(c, Op::StoreConstant, Value::integer(7));
       emit_instruction(c, Op::Load);
       // The same two requests as before, but the Load at 3 now precedes them, so 4 bytes shrink
       // to the 3 of LoadConstant(8).
       emit_instruction_with_constant(c, Op::StoreConstant, Value::integer(8));
       emit_instruction(c, Op::Load);
     },
     "0: StoreConstant(7); 3: Load; 4: LoadConstant(8)",
     "0: StoreConstant(7); 3: Load; 4: StoreConstant(8); 7: Load"},
    {"typeof x === \"string\" tested for false",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction_with_index(c, Op::GetValueFromIndex, 0);
       emit_instruction(c, Op::Typeof);
       // From the Typeof to the jump everything becomes one 9-byte instruction at 3, hence the
       // target 12. The slot read before it stays, as the fused jump has no slot operand.
       emit_instruction(c, Op::Load);
       emit_instruction_with_constant(c, Op::StoreConstant, f.str("string"));
       emit_instruction(c, Op::IsStrictlyEqual);
       jump_to_end(f, Op::JumpIfNot);
     },
     "0: GetValueFromIndex(0); 3: JumpIfResultComparesWithConstant(11, 2, 12)",
     "0: GetValueFromIndex(0); 3: Typeof; 4: Load; 5: StoreConstant(\"string\"); 8: IsStrictlyEqual; 9: JumpIfNot(14)"},
    {"trailing PopStacks vanish before Return",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction(c, Op::Load);
       // A Return may run with values still on the stack, so these pops can go; the Load before
       // them is kept.
       emit_instruction(c, Op::PopStack);
       emit_instruction(c, Op::PopStack);
       emit_instruction(c, Op::Return);
     },
     "0: Load; 1: Return", "0: Load; 1: PopStack; 2: PopStack; 3: Return"},
    {"nothing fuses across a bound target",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction_with_index(c, Op::GetValueFromIndex, 1);
       jump_to_end(f, Op::JumpIfTrue);
       emit_instruction_with_index(c, Op::GetValueFromIndex, 2);
       // This jump would only reach the next instruction, so it is dropped even with fusion off.
       // Its target still counts as bound: the Load at 12 is not joined to the slot read that ends
       // there.
       bind_jump_here(c, emit_jump(c, Op::Jump));
       emit_instruction(c, Op::Load);
     },
     "0: JumpIfIndexTrue(1, 9); 9: GetValueFromIndex(2); 12: Load",
     "0: GetValueFromIndex(1); 3: JumpIfTrue(8); 8: GetValueFromIndex(2); 11: Load"},
    {"nothing fuses across a marked target: a loop head stays an instruction start",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction_with_index(c, Op::IncrementIndex, 0);
       // The mark at 3 separates the increment from the comparison. Without it the two would
       // merge, as in the next case, and the backward jump would have no instruction start to land
       // on after the increment.
       std::uint32_t head = mark_jump_target_here(c);
       emit_instruction_with_index(c, Op::GetValueFromIndex, 0);
       emit_instruction(c, Op::Load);
       emit_instruction_with_index(c, Op::GetValueFromIndex, 1);
       emit_instruction(c, Op::LessThan);
       patch_jump(c, emit_jump(c, Op::JumpIfTrue), head);
     },
     "0: IncrementIndex(0); 3: JumpIfIndexLessThanIndex(0, 1, 3)",
     "0: IncrementIndex(0); 3: GetValueFromIndex(0); 6: Load; 7: GetValueFromIndex(1); 10: LessThan; 11: JumpIfTrue(3)"},
    {"an increment right before a true-sense < on the same slot",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction_with_index(c, Op::IncrementIndex, 0);
       emit_instruction_with_index(c, Op::GetValueFromIndex, 0);
       emit_instruction(c, Op::Load);
       emit_instruction_with_index(c, Op::GetValueFromIndex, 1);
       emit_instruction(c, Op::LessThan);
       // One instruction now increments, compares and jumps: opcode, two 2-byte slots and a 4-byte
       // target make 9 bytes, which is also the target.
       jump_to_end(f, Op::JumpIfTrue);
     },
     "0: IncrementIndexJumpIfLessThanIndex(0, 1, 9)", nullptr},
    {"a false-sense slot comparison against a constant",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction_with_index(c, Op::GetValueFromIndex, 2);
       emit_instruction(c, Op::Load);
       emit_instruction_with_constant(c, Op::StoreConstant, Value::integer(10));
       emit_instruction(c, Op::LessThan);
       // The false sense must stay "not less than" and cannot turn into "greater or equal": with
       // NaN in the slot both x < 10 and x >= 10 are false, yet this jump has to be taken.
       jump_to_end(f, Op::JumpIfNot);
     },
     "0: JumpIfIndexNotLessThanConstant(2, 10, 9)", nullptr},
    {"exponentiation never fuses",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction_with_index(c, Op::GetValueFromIndex, 3);
       emit_instruction(c, Op::Load);
       emit_instruction_with_constant(c, Op::StoreConstant, Value::integer(2));
       // The operator stays apart from its operands and from the store to slot 4, while the two
       // operand reads before it still pair up.
       emit_instruction(c, Op::ApplyExponentialBinaryOperator);
       emit_instruction(c, Op::Load);
       emit_instruction_with_index(c, Op::PutValueToIndex, 4);
     },
     "0: LoadFromIndexStoreConstant(3, 2); 5: ApplyExponentialBinaryOperator; 6: Load; 7: PutValueToIndex(4)", nullptr},
    {"binary operator into a slot, and a pushed move",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       // The left operand comes from the result register and has no slot to name, so the Load and
       // the slot read remain; the operator merges only with the move of its value.
       emit_instruction(c, Op::Load);
       emit_instruction_with_index(c, Op::GetValueFromIndex, 1);
       emit_instruction(c, Op::ApplyMultiplicationBinaryOperator);
       emit_instruction_with_index(c, Op::PutValueToIndex, 5);
       emit_instruction(c, Op::Load);
       emit_instruction_with_index(c, Op::GetValueFromIndex, 1);
       emit_instruction(c, Op::ApplySubtractionBinaryOperator);
       emit_instruction(c, Op::Load);
     },
     "0: Load; 1: GetValueFromIndex(1); 4: ApplyBinaryOperatorAndMove(ApplyMultiplicationBinaryOperator, to 5); "
     "7: Load; 8: GetValueFromIndex(1); 11: ApplyBinaryOperatorAndMove(ApplySubtractionBinaryOperator, pushed)",
     nullptr},
    {"cached reads of this and of a slot",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction(c, Op::ResolveThisBinding);
       emit_instruction_with_identifier(c, Op::EvaluatePropertyAccessWithIdentifierKey, f.key("width"));
       // Raw handles count from one: raw 1 appears as cache 0 in the listing.
       emit_instruction_with_cache(c, Op::GetValueWithCache, CacheHandle::from_raw(1));
       emit_instruction_with_index(c, Op::GetValueFromIndex, 4);
       emit_instruction_with_identifier(c, Op::EvaluatePropertyAccessWithIdentifierKey, f.key("width"));
       emit_instruction_with_cache(c, Op::GetValueWithCache, CacheHandle::from_raw(1));
       emit_instruction(c, Op::Load);
     },
     "0: GetThisPropertyWithCache(width, 0); 5: LoadIndexPropertyWithCache(4, width, 0)", nullptr},
    {"a[i] with a and i in slots reads its base into the result register",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction_with_index(c, Op::GetValueFromIndex, 2);
       // Fused, this push disappears: the base waits in the result register while
       // GetValueWithIndexKey takes the key straight from slot 5.
       emit_instruction(c, Op::Load);
       emit_instruction_with_index(c, Op::GetValueFromIndex, 5);
       emit_instruction(c, Op::EvaluatePropertyAccessWithExpressionKey);
       emit_instruction(c, Op::GetValue);
     },
     "0: GetValueFromIndex(2); 3: GetValueWithIndexKey(5)",
     "0: GetValueFromIndex(2); 3: Load; 4: GetValueFromIndex(5); 7: EvaluatePropertyAccessWithExpressionKey; 8: GetValue"},
    {"a * b of two slots: into the result register, pushed, and stored to a slot",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       // The three products are emitted back to back, so the listing also shows that none merges
       // with the one before it. In the first two the right operand, slot 5, is read first and
       // slot 2 is named as the left operand. The third, stored to slot 7, loads both in order and
       // puts the destination in the operator instead.
       for (int form = 0; form < 3; ++form) {
         emit_instruction_with_index(c, Op::GetValueFromIndex, 2);
         emit_instruction(c, Op::Load);
         emit_instruction_with_index(c, Op::GetValueFromIndex, 5);
         emit_instruction(c, Op::ApplyMultiplicationBinaryOperator);
         if (form == 1) emit_instruction(c, Op::Load);
         if (form == 2) emit_instruction_with_index(c, Op::PutValueToIndex, 7);
       }
     },
     "0: GetValueFromIndex(5); 3: ApplyBinaryOperatorToIndexWithResult(2, ApplyMultiplicationBinaryOperator); "
     "8: GetValueFromIndex(5); 11: ApplyBinaryOperatorToIndexWithResult(2, ApplyMultiplicationBinaryOperator, pushed); "
     "16: LoadFromIndexGetFromIndex(2, 5); 21: ApplyBinaryOperatorAndMove(ApplyMultiplicationBinaryOperator, to 7)",
     nullptr},
    {"a put then a get of the same binding site name",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       // Creates sites 0 and 1 before the requests below name them. The fused form keeps the put's
       // site 0 and no longer refers to site 1.
       binding_site_add(c);
       binding_site_add(c);
       emit_instruction_with_site(c, Op::PutBindingAtSite, f.key("total"), 0);
       emit_instruction_with_site(c, Op::GetBindingAtSite, f.key("total"), 1);
     },
     "0: PutBindingAtSiteAndGet(total, 0)", "0: PutBindingAtSite(total, 0); 5: GetBindingAtSite(total, 1)"},
    {"a call after PopReference, an equality with a constant",
     [](EmitFixture& f) {
       auto& c = *f.ctx;
       emit_instruction(c, Op::PopReference);
       emit_instruction_with_index(c, Op::EvaluateCall, 2);
       // The call result stays in the result register when this Load is absorbed into the
       // comparison with the constant.
       emit_instruction(c, Op::Load);
       emit_instruction_with_constant(c, Op::StoreConstant, Value::null());
       emit_instruction(c, Op::IsStrictlyEqual);
     },
     "0: PopReferenceAndEvaluateCall(2); 3: IsStrictlyEqualConstant(null)", nullptr},
};

TEST(Fusion, EachRuleAndItsUnfusedForm) {
  for (const Case& c : kCases) {
    // A fresh fixture for each run keeps offsets starting at 0 and leaves no earlier instruction
    // to fuse with.
    EmitFixture fused;
    c.requests(fused);
    EXPECT_EQ(fused.finish_listing(), c.fused) << c.what;
    if (c.unfused != nullptr) {
      // The false argument turns fusion off.
      EmitFixture plain(false);
      c.requests(plain);
      EXPECT_EQ(plain.finish_listing(), c.unfused) << c.what;
    }
  }
}

}  // namespace
}  // namespace kelvo
