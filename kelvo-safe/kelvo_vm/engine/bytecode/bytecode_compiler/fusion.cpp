// Peephole fusion: the emitters look back at the last complete instructions
// of the recent-instruction ring and replace recognised sequences by fused
// instructions that do the same to the value stack, the slots and the
// references. Nothing looks across a jump target (binding or marking one
// empties the ring).
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"

namespace kelvo::fusion {

namespace {

// Entries count back from the newest at 0, and the result is empty when the ring holds no entry k.
// The Insn is a copy, so its operands can still be read after the bytes it describes have been
// removed.
std::optional<Insn> at(const ExecutableContext& ctx, std::uint32_t k) { return recent_instruction(ctx, k); }

// An absent entry matches no opcode, so a pattern can be tested without first checking how much
// the ring holds.
bool is(const std::optional<Insn>& in, Op op) { return in && in->op == op; }

// Rewrites the opcode byte and leaves the operands in place, so the new form must have the same
// operand layout and length as the old one.
void set_opcode(ExecutableContext& ctx, const Insn& in, Op op) {
  ctx.instructions[in.pos] = static_cast<std::uint8_t>(op);
}

// Operands are 16-bit words, low byte first, right after the opcode byte: field 1 of an
// instruction at position 10 is bytes 13 and 14. The caller's Insn copy keeps the old value.
void set_field(ExecutableContext& ctx, const Insn& in, std::uint32_t field, std::uint16_t v) {
  std::uint8_t* p = ctx.instructions.data() + in.pos + 1 + 2 * field;
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Removes ring entries 0..n-1 and their bytes.
void remove_newest(ExecutableContext& ctx, std::uint32_t n) { truncate_instructions(ctx, ctx.recent_start(n - 1), n); }

// Exponentiation is kept out of the operator-word forms and stays a plain instruction.
bool is_fusible_binary(Op op) { return is_binary_operator(op) && binary_operator_code(op) != kExponentOperator; }

// The field holding the operator word of the three flagged arithmetic forms.
std::optional<std::uint32_t> operator_field(Op op) {
  // The constant form has its constant in field 0 and the word in field 1; the two index forms
  // lead with the word, which also carries the slot.
  switch (op) {
    case Op::ApplyBinaryOperatorToIndexWithConstant:
    case Op::ApplyBinaryOperatorToIndexWithResult: return 0;
    case Op::ApplyBinaryOperatorWithConstant: return 1;
    default: return std::nullopt;
  }
}
std::uint16_t field_value(const Insn& in, std::uint32_t field) { return field == 0 ? in.a : in.b; }

// Turns ring entry k from its pushing form into the form that leaves the
// value in the result register and discards everything after it.
bool unload(ExecutableContext& ctx, std::uint32_t k) {
  // All entries are checked before anything is cut, so a false answer leaves the code untouched
  // and the caller can try another form. On success the entries newer than k are gone, so callers
  // read the operands they need from them first.
  for (std::uint32_t i = 0; i <= k; ++i) {
    if (!at(ctx, i)) return false;
  }
  Insn in = *at(ctx, k);
  auto cut_after = [&] { truncate_instructions(ctx, in.next(), k); };
  switch (in.op) {
    // The value was already in the result register before this Load moved it, so the Load itself
    // goes too.
    case Op::Load: truncate_instructions(ctx, in.pos, k + 1); return true;
    case Op::LoadFromIndex: cut_after(); set_opcode(ctx, in, Op::GetValueFromIndex); return true;
    case Op::LoadBindingAtSite: cut_after(); set_opcode(ctx, in, Op::GetBindingAtSite); return true;
    case Op::LoadBindingAtSiteOnce: cut_after(); set_opcode(ctx, in, Op::GetBindingAtSiteOnce); return true;
    case Op::PushReferenceAndLoad: cut_after(); set_opcode(ctx, in, Op::PushReference); return true;
    case Op::LoadIndexPropertyWithCache: cut_after(); set_opcode(ctx, in, Op::GetIndexPropertyWithCache); return true;
    // This form stands for three steps. Undoing the push means splitting it again into the
    // property read and the PushReference, without the final Load.
    case Op::LoadPropertyWithCachePushReference:
      cut_after();
      set_opcode(ctx, in, Op::GetPropertyWithCacheKeepReference);
      emit_raw(ctx, Op::PushReference);
      return true;
    case Op::ApplyBinaryOperatorAndMove:
      // Without the push flag the result went to a slot, not to the stack, so there is no push to
      // undo.
      if (!operator_word_pushes(in.a)) return false;
      truncate_instructions(ctx, in.pos, k + 1);
      emit_raw(ctx, binary_operator_op(operator_word_code(in.a)));
      return true;
    default: {
      auto f = operator_field(in.op);
      // The flagged forms only need their push flag cleared; the operator, slot and constant stay
      // as they are. Any other instruction cannot be unloaded.
      if (!f || !operator_word_pushes(field_value(in, *f))) return false;
      cut_after();
      set_field(ctx, in, *f, static_cast<std::uint16_t>(field_value(in, *f) & ~kOperatorPushFlag));
      return true;
    }
  }
}

// True for instructions that move their value out of the result register or bypass it, leaving the
// register empty. PutValueToIndex and ApplyBinaryOperatorAndMove count even when the value goes to
// a slot, since what matters here is the register and not the stack.
bool pushes_result(const Insn& in) {
  switch (in.op) {
    case Op::Load:
    case Op::LoadFromIndex:
    case Op::LoadBindingAtSite:
    case Op::LoadBindingAtSiteOnce:
    case Op::PushReferenceAndLoad:
    case Op::LoadPropertyWithCachePushReference:
    case Op::LoadIndexPropertyWithCache:
    case Op::PutValueToIndex:
    case Op::ApplyBinaryOperatorAndMove: return true;
    default: {
      auto f = operator_field(in.op);
      return f && operator_word_pushes(field_value(in, *f));
    }
  }
}

// Whether the result register is free before ring entry 0: the nearest
// entry before it that is not a LoadConstant left it empty.
bool result_register_free(const ExecutableContext& ctx) {
  // Entry 0 is the StoreConstant being considered, so the search starts at 1. A LoadConstant
  // leaves the register as it was and is looked through: with Load, LoadConstant, StoreConstant in
  // the ring, entry 1 is skipped and entry 2 answers true. Running out of entries, or seven
  // LoadConstants in a row, gives the cautious answer false.
  for (std::uint32_t k = 1; k < 8; ++k) {
    auto in = at(ctx, k);
    if (!in) return false;
    if (in->op != Op::LoadConstant) return pushes_result(*in);
  }
  return false;
}

// The constant's position in kTypeofNames, which the typeof comparison jumps carry instead of a
// constant index. An index past the table, a value that is not a string and a string that is no
// typeof name all give none.
std::optional<std::uint16_t> typeof_code(const ExecutableContext& ctx, std::uint16_t constant) {
  if (constant >= ctx.constants.size()) return std::nullopt;
  Value v = ctx.constants[constant];
  if (!v.is_string()) return std::nullopt;
  std::string_view text = string_bytes(ctx.agent->heap, v);
  for (std::uint16_t i = 0; i < kTypeofNames.size(); ++i) {
    if (text == kTypeofNames[i]) return i;
  }
  return std::nullopt;
}

std::uint32_t append_jump(ExecutableContext& ctx, Op op, std::uint16_t a = 0, std::uint16_t b = 0) {
  emit_raw(ctx, op, a, b);
  // The position of the jump's last four bytes, its target field, which is handed back through
  // fuse_jump.
  return ctx.length() - 4;
}

// The four relations that have true-sense jumps able to absorb a loop step; equality goes through
// JumpForms alone.
enum class Relation : std::uint8_t { LessThan, LessThanEquals, GreaterThan, GreaterThanEquals };

std::optional<Relation> relation_of(Op op) {
  switch (op) {
    case Op::LessThan: return Relation::LessThan;
    case Op::LessThanEquals: return Relation::LessThanEquals;
    case Op::GreaterThan: return Relation::GreaterThan;
    case Op::GreaterThanEquals: return Relation::GreaterThanEquals;
    default: return std::nullopt;
  }
}

// The fused forms of one conditional-jump request.
struct JumpForms {
  // The plain jump, used when no operand pattern matches; it takes both operands as the unfused
  // code left them.
  Op request;
  std::optional<Op> index_constant, index_index;
  // The first operand of JumpIfResultComparesWithConstant. The tables here use 0 to 3 for the
  // relations, 4 to 7 for their negations, and 8 and 9 for strictly equal and not strictly equal.
  std::uint16_t compare_kind;
};

// Despite the name this also covers both strict-equality jumps and the true-sense relations. An
// empty result tells fuse_jump that the request is a plain truth test or something it does not
// fuse.
std::optional<JumpForms> negative_forms(Op request) {
  switch (request) {
    case Op::JumpIfNotLessThan:
      return JumpForms{request, Op::JumpIfIndexNotLessThanConstant, Op::JumpIfIndexNotLessThanIndex, 4};
    case Op::JumpIfNotLessThanEquals:
      return JumpForms{request, Op::JumpIfIndexNotLessThanEqualsConstant, Op::JumpIfIndexNotLessThanEqualsIndex, 5};
    case Op::JumpIfNotGreaterThan:
      return JumpForms{request, Op::JumpIfIndexNotGreaterThanConstant, Op::JumpIfIndexNotGreaterThanIndex, 6};
    case Op::JumpIfNotGreaterThanEquals:
      return JumpForms{request, Op::JumpIfIndexNotGreaterThanEqualsConstant, Op::JumpIfIndexNotGreaterThanEqualsIndex,
                       7};
    case Op::JumpIfNotStrictlyEqual:
      return JumpForms{request, Op::JumpIfIndexNotStrictlyEqualConstant, Op::JumpIfIndexNotStrictlyEqualIndex, 9};
    case Op::JumpIfStrictlyEqual:
      return JumpForms{request, Op::JumpIfIndexStrictlyEqualConstant, Op::JumpIfIndexStrictlyEqualIndex, 8};
    // True-sense relations requested directly have no slot forms here, so they can fuse only with
    // a constant whose left operand can be unloaded. The slot forms of these relations are reached
    // through jump_table_a.
    case Op::JumpIfLessThan: return JumpForms{request, std::nullopt, std::nullopt, 0};
    case Op::JumpIfLessThanEquals: return JumpForms{request, std::nullopt, std::nullopt, 1};
    case Op::JumpIfGreaterThan: return JumpForms{request, std::nullopt, std::nullopt, 2};
    case Op::JumpIfGreaterThanEquals: return JumpForms{request, std::nullopt, std::nullopt, 3};
    default: return std::nullopt;
  }
}

// Table B: the request looks at the last instruction.
std::uint32_t jump_table_b(ExecutableContext& ctx, const JumpForms& f) {
  // With slot 2 compared to constant 7, LoadFromIndexStoreConstant 2, 7 and a JumpIfNotLessThan
  // request become the single JumpIfIndexNotLessThanConstant 2, 7.
  auto e0 = at(ctx, 0);
  if (f.index_constant && is(e0, Op::LoadFromIndexStoreConstant)) {
    remove_newest(ctx, 1);
    return append_jump(ctx, *f.index_constant, e0->a, e0->b);
  }
  if (f.index_index && is(e0, Op::LoadFromIndexGetFromIndex)) {
    remove_newest(ctx, 1);
    return append_jump(ctx, *f.index_index, e0->a, e0->b);
  }
  if (is(e0, Op::StoreConstant)) {
    // The constant is read first because unload drops the StoreConstant along with the push of the
    // left operand. If the operand cannot be unloaded, nothing has changed and the plain jump
    // below still fits.
    std::uint16_t k = e0->a;
    if (unload(ctx, 1)) return append_jump(ctx, Op::JumpIfResultComparesWithConstant, f.compare_kind, k);
  }
  return append_jump(ctx, f.request);
}

struct PositiveForms {
  Op index_constant, step_constant, index_index, step_index, plain;
  // Upward relations pair with IncrementIndex and downward ones with DecrementIndex, so a loop
  // that steps the other way keeps its separate step instruction.
  Op step;  // the step instruction the step forms absorb
  std::uint16_t compare_kind;
};

PositiveForms positive_forms(Relation r) {
  switch (r) {
    case Relation::LessThan:
      return {Op::JumpIfIndexLessThanConstant, Op::IncrementIndexJumpIfLessThanConstant, Op::JumpIfIndexLessThanIndex,
              Op::IncrementIndexJumpIfLessThanIndex, Op::JumpIfLessThan, Op::IncrementIndex, 0};
    case Relation::LessThanEquals:
      return {Op::JumpIfIndexLessThanEqualsConstant, Op::IncrementIndexJumpIfLessThanEqualsConstant,
              Op::JumpIfIndexLessThanEqualsIndex, Op::IncrementIndexJumpIfLessThanEqualsIndex,
              Op::JumpIfLessThanEquals, Op::IncrementIndex, 1};
    case Relation::GreaterThan:
      return {Op::JumpIfIndexGreaterThanConstant, Op::DecrementIndexJumpIfGreaterThanConstant,
              Op::JumpIfIndexGreaterThanIndex, Op::DecrementIndexJumpIfGreaterThanIndex, Op::JumpIfGreaterThan,
              Op::DecrementIndex, 2};
    case Relation::GreaterThanEquals:
      return {Op::JumpIfIndexGreaterThanEqualsConstant, Op::DecrementIndexJumpIfGreaterThanEqualsConstant,
              Op::JumpIfIndexGreaterThanEqualsIndex, Op::DecrementIndexJumpIfGreaterThanEqualsIndex,
              Op::JumpIfGreaterThanEquals, Op::DecrementIndex, 3};
  }
  return {};
}

// The negation must stay a "not" form. With NaN both `a < b` and `a >= b` are false, so replacing
// "not less than" by "greater than or equal" would miss the jump.
Op negative_request(Relation r) {
  switch (r) {
    case Relation::LessThan: return Op::JumpIfNotLessThan;
    case Relation::LessThanEquals: return Op::JumpIfNotLessThanEquals;
    case Relation::GreaterThan: return Op::JumpIfNotGreaterThan;
    case Relation::GreaterThanEquals: return Op::JumpIfNotGreaterThanEquals;
  }
  return Op::JumpIfNotLessThan;
}

// Table A: a true-sense jump on the relation that is ring entry 0.
std::uint32_t jump_table_a(ExecutableContext& ctx, Relation r) {
  PositiveForms f = positive_forms(r);
  auto e1 = at(ctx, 1);
  auto e2 = at(ctx, 2);
  bool pair_const = is(e1, Op::LoadFromIndexStoreConstant);
  bool pair_index = is(e1, Op::LoadFromIndexGetFromIndex);
  if (pair_const || pair_index) {
    // The step is absorbed only if it changes the left operand's slot and the right operand is not
    // that same slot. For `i++` followed by `i < n` with i in slot 1 and n in slot 4,
    // IncrementIndex 1, LoadFromIndexGetFromIndex 1, 4 and LessThan become
    // IncrementIndexJumpIfLessThanIndex 1, 4.
    bool step = is(e2, f.step) && e2->a == e1->a && (pair_const || e1->b != e1->a);
    // The relation and the operand pair always go; the step goes as a third entry only when the
    // new jump performs it.
    remove_newest(ctx, step ? 3 : 2);
    Op op = pair_const ? (step ? f.step_constant : f.index_constant) : (step ? f.step_index : f.index_index);
    return append_jump(ctx, op, e1->a, e1->b);
  }
  if (is(e1, Op::StoreConstant)) {
    std::uint16_t k = e1->a;
    // Entry 2 is the push of the left operand; unloading it also discards the constant and the
    // relation after it.
    if (unload(ctx, 2)) return append_jump(ctx, Op::JumpIfResultComparesWithConstant, f.compare_kind, k);
  }
  // Only the relation is dropped, so its operands remain in place for the plain jump.
  remove_newest(ctx, 1);
  return append_jump(ctx, f.plain);
}

}  // namespace

// Called with an instruction that is about to be appended. True means its effect is already in the
// code and it must not be emitted again; false means nothing was changed and the caller still has
// to emit it.
bool fuse_instruction(ExecutableContext& ctx, Op op) {
  if (op != Op::Load && op != Op::GetValue && op != Op::Return && op != Op::IsStrictlyEqual && !is_fusible_binary(op)) {
    return false;
  }
  auto e0 = at(ctx, 0);
  switch (op) {
    case Op::Load: {
      if (!e0) return false;
      switch (e0->op) {
        case Op::GetValueFromIndex: set_opcode(ctx, *e0, Op::LoadFromIndex); return true;
        case Op::LoadFromIndexGetFromIndex: set_opcode(ctx, *e0, Op::LoadFromIndexLoadFromIndex); return true;
        case Op::PushReference: {
          auto e1 = at(ctx, 1);
          // The property read, the reference push and this Load collapse into one instruction. The
          // PushReference bytes go first, then the property read is rewritten in place.
          if (is(e1, Op::GetPropertyWithCacheKeepReference)) {
            remove_newest(ctx, 1);
            set_opcode(ctx, *e1, Op::LoadPropertyWithCachePushReference);
          } else {
            set_opcode(ctx, *e0, Op::PushReferenceAndLoad);
          }
          return true;
        }
        case Op::GetBindingAtSite: set_opcode(ctx, *e0, Op::LoadBindingAtSite); return true;
        case Op::GetBindingAtSiteOnce: set_opcode(ctx, *e0, Op::LoadBindingAtSiteOnce); return true;
        case Op::GetIndexPropertyWithCache: set_opcode(ctx, *e0, Op::LoadIndexPropertyWithCache); return true;
        case Op::StoreConstant:
          // StoreConstant and Load would leave the result register empty, while LoadConstant does
          // not touch it. The swap is therefore made only when the register was empty beforehand.
          if (!result_register_free(ctx)) return false;
          set_opcode(ctx, *e0, Op::LoadConstant);
          return true;
        default: break;
      }
      // A flagged operator form takes over the push by setting its own flag, with no change in
      // length; unload clears the flag again when a later pattern wants the value in the register.
      if (auto f = operator_field(e0->op); f && !operator_word_pushes(field_value(*e0, *f))) {
        set_field(ctx, *e0, *f, static_cast<std::uint16_t>(field_value(*e0, *f) | kOperatorPushFlag));
        return true;
      }
      if (is_fusible_binary(e0->op)) {
        remove_newest(ctx, 1);
        // The slot part of the word is 0 and has no meaning while the push flag is set.
        emit_raw(ctx, Op::ApplyBinaryOperatorAndMove, operator_word(binary_operator_code(e0->op), true, 0));
        return true;
      }
      return false;
    }
    case Op::GetValue: {
      if (!is(e0, Op::EvaluatePropertyAccessWithExpressionKey)) return false;
      auto e1 = at(ctx, 1);
      if (is(e1, Op::GetValueFromIndex)) {
        // The key is a slot, so it can be read after the base. Unloading entry 2 leaves the base
        // in the result register and drops both the key read and the property access. If the base
        // has no form that can be unloaded, the general rewrite at the end of this case applies.
        std::uint16_t s = e1->a;
        if (unload(ctx, 2)) {
          emit_raw(ctx, Op::GetValueWithIndexKey, s);
          return true;
        }
      }
      // `a[i]` of two slots: the base goes to the result register instead
      // of the stack (reading a slot has no effect, so the order is free).
      if (is(e1, Op::LoadFromIndexGetFromIndex)) {
        remove_newest(ctx, 2);
        emit_raw(ctx, Op::GetValueFromIndex, e1->a);
        emit_raw(ctx, Op::GetValueWithIndexKey, e1->b);
        return true;
      }
      set_opcode(ctx, *e0, Op::GetValueWithExpressionKey);
      return true;
    }
    // Return ends the function's run, so values still on its stack need no popping first.
    case Op::Return:
      while (is(at(ctx, 0), Op::PopStack)) remove_newest(ctx, 1);
      emit_raw(ctx, Op::Return);
      return true;
    case Op::IsStrictlyEqual:
      // The left operand goes to the result register and the constant moves into the comparison.
      // This is the shape fuse_jump looks for when a conditional jump follows.
      if (is(e0, Op::StoreConstant)) {
        std::uint16_t k = e0->a;
        if (unload(ctx, 1)) {
          emit_raw(ctx, Op::IsStrictlyEqualConstant, k);
          return true;
        }
      }
      if (is(e0, Op::LoadFromIndexStoreConstant)) {
        remove_newest(ctx, 1);
        emit_raw(ctx, Op::GetValueFromIndex, e0->a);
        emit_raw(ctx, Op::IsStrictlyEqualConstant, e0->b);
        return true;
      }
      return false;
    default: break;
  }
  if (!is_fusible_binary(op)) return false;
  std::uint8_t o = binary_operator_code(op);
  if (is(e0, Op::StoreConstant)) {
    std::uint16_t k = e0->a;
    // `x.p + 1` takes this path: the pushed property value stays in the register and the constant
    // becomes an operand of the operator.
    if (unload(ctx, 1)) {
      emit_raw(ctx, Op::ApplyBinaryOperatorWithConstant, k, operator_word(o, false, 0));
      return true;
    }
    auto e1 = at(ctx, 1);
    // The pair pushes two slots and only the second is the left operand, so it is split. For `x +
    // y * 2` with x in slot 1 and y in slot 2, slot 1 is still pushed and the multiplication reads
    // slot 2 directly. The slot shares a 16-bit word with the operator code and push flag, so 2047
    // is the highest that is packed.
    if (is(e1, Op::LoadFromIndexLoadFromIndex) && e1->b < 2048) {
      remove_newest(ctx, 2);
      emit_raw(ctx, Op::LoadFromIndex, e1->a);
      emit_raw(ctx, Op::ApplyBinaryOperatorToIndexWithConstant, operator_word(o, false, e1->b), k);
      return true;
    }
    return false;
  }
  if (is(e0, Op::LoadFromIndexStoreConstant) && e0->a < 2048) {
    remove_newest(ctx, 1);
    emit_raw(ctx, Op::ApplyBinaryOperatorToIndexWithConstant, operator_word(o, false, e0->a), e0->b);
    return true;
  }
  // `a OP b` of two registers: b goes to the result register and the
  // operator reads a from its register, so nothing passes the stack.
  if (is(e0, Op::LoadFromIndexGetFromIndex) && e0->a < 2048) {
    remove_newest(ctx, 1);
    emit_raw(ctx, Op::GetValueFromIndex, e0->b);
    emit_raw(ctx, Op::ApplyBinaryOperatorToIndexWithResult, operator_word(o, false, e0->a), 0);
    return true;
  }
  return false;
}

// Called before a StoreConstant is appended. Once merged, the constant is no longer a separate
// StoreConstant entry, which is why the operator and jump patterns test for both shapes.
bool fuse_store_constant(ExecutableContext& ctx, std::uint16_t constant) {
  auto e0 = at(ctx, 0);
  if (!is(e0, Op::LoadFromIndex)) return false;
  remove_newest(ctx, 1);
  emit_raw(ctx, Op::LoadFromIndexStoreConstant, e0->a, constant);
  return true;
}

// Reading a binding right after writing the same name becomes one instruction. Only the opcode
// changes, so the operands of the write are the ones kept.
bool fuse_site(ExecutableContext& ctx, Op op, std::uint16_t name) {
  auto e0 = at(ctx, 0);
  if (op != Op::GetBindingAtSite || !is(e0, Op::PutBindingAtSite) || e0->a != name) return false;
  set_opcode(ctx, *e0, Op::PutBindingAtSiteAndGet);
  return true;
}

// Handles a cached read of a named property, choosing the form by where the base came from. Once
// the property access is entry 0 the answer is always true, because the general form at the end
// needs nothing from entry 1.
bool fuse_cache(ExecutableContext& ctx, Op op, std::uint16_t cache) {
  bool keep = op == Op::GetValueWithCacheKeepReference;
  if (op != Op::GetValueWithCache && !keep) return false;
  auto e0 = at(ctx, 0);
  if (!is(e0, Op::EvaluatePropertyAccessWithIdentifierKey)) return false;
  std::uint16_t n = e0->a;
  auto e1 = at(ctx, 1);
  if (is(e1, Op::ResolveThisBinding)) {
    remove_newest(ctx, 2);
    emit_raw(ctx, keep ? Op::GetThisPropertyWithCacheKeepReference : Op::GetThisPropertyWithCache, n, cache);
    return true;
  }
  if (is(e1, Op::GetValueFromIndex)) {
    remove_newest(ctx, 2);
    emit_raw(ctx, keep ? Op::GetIndexPropertyWithCacheKeepReference : Op::GetIndexPropertyWithCache, n, cache, e1->a,
             0);
    return true;
  }
  // The binding read is absorbed only when repeat_marker points at exactly this instruction, and
  // there is no variant that keeps the reference.
  if (!keep && is(e1, Op::GetBindingAtSiteOnce) && ctx.repeat_marker == e1->pos) {
    remove_newest(ctx, 2);
    emit_raw(ctx, Op::GetKeptPropertyWithCache, n, cache, e1->c, e1->b);
    return true;
  }
  // Only the second slot is the base; the first is an earlier operand that must still be pushed.
  // For `x + y.p` with x in slot 1 and y in slot 2, this gives LoadFromIndex 1 and a property read
  // on slot 2.
  if (is(e1, Op::LoadFromIndexGetFromIndex)) {
    remove_newest(ctx, 2);
    emit_raw(ctx, Op::LoadFromIndex, e1->a);
    emit_raw(ctx, keep ? Op::GetIndexPropertyWithCacheKeepReference : Op::GetIndexPropertyWithCache, n, cache, e1->b,
             0);
    return true;
  }
  remove_newest(ctx, 1);
  emit_raw(ctx, keep ? Op::GetPropertyWithCacheKeepReference : Op::GetPropertyWithCache, n, cache);
  return true;
}

// The meaning of `index` depends on op: a slot for the register reads and writes, the call's own
// operand for EvaluateCall.
bool fuse_index(ExecutableContext& ctx, Op op, std::uint16_t index) {
  auto e0 = at(ctx, 0);
  if (!e0) return false;
  if (op == Op::GetValueFromIndex && e0->op == Op::LoadFromIndex) {
    remove_newest(ctx, 1);
    emit_raw(ctx, Op::LoadFromIndexGetFromIndex, e0->a, index);
    return true;
  }
  if (op == Op::EvaluateCall && e0->op == Op::PopReference) {
    remove_newest(ctx, 1);
    emit_raw(ctx, Op::PopReferenceAndEvaluateCall, index);
    return true;
  }
  // The two-register operator stored to a register moves its result there
  // itself, which needs its left operand on the stack.
  if (op == Op::PutValueToIndex && index < 2048 && e0->op == Op::ApplyBinaryOperatorToIndexWithResult &&
      !operator_word_pushes(e0->a) && is(at(ctx, 1), Op::GetValueFromIndex)) {
    // For `c = a + b` in slots 3, 1 and 2, the code held GetValueFromIndex 2 and an operator
    // reading slot 1. It becomes LoadFromIndexGetFromIndex 1, 2 and an operator that moves its
    // result to slot 3.
    const std::uint16_t right = at(ctx, 1)->a;
    remove_newest(ctx, 2);
    emit_raw(ctx, Op::LoadFromIndexGetFromIndex, operator_word_slot(e0->a), right);
    emit_raw(ctx, Op::ApplyBinaryOperatorAndMove, operator_word(operator_word_code(e0->a), false, index));
    return true;
  }
  if (op == Op::PutValueToIndex && index < 2048 && is_fusible_binary(e0->op)) {
    remove_newest(ctx, 1);
    // With the push flag clear, the slot in the word is the destination of the result.
    emit_raw(ctx, Op::ApplyBinaryOperatorAndMove, operator_word(binary_operator_code(e0->op), false, index));
    return true;
  }
  return false;
}

// Returns the target position of a jump it has appended. An empty result means the code is
// unchanged and the caller must emit the requested jump itself.
std::optional<std::uint32_t> fuse_jump(ExecutableContext& ctx, Op op) {
  if (auto forms = negative_forms(op)) return jump_table_b(ctx, *forms);
  if (op != Op::JumpIfTrue && op != Op::JumpIfNot) return std::nullopt;
  bool sense = op == Op::JumpIfTrue;
  auto e0 = at(ctx, 0);
  // A jump tests truth only, so a negation before it can be dropped by flipping the sense. This
  // comes first so that the patterns below see the comparison under the `!`, as in `!(a < b)`.
  if (is(e0, Op::LogicalNot)) {
    remove_newest(ctx, 1);
    sense = !sense;
    e0 = at(ctx, 0);
  }
  if (is(e0, Op::IsStrictlyEqual)) {
    remove_newest(ctx, 1);
    return jump_table_b(ctx, *negative_forms(sense ? Op::JumpIfStrictlyEqual : Op::JumpIfNotStrictlyEqual));
  }
  if (is(e0, Op::IsLooselyEqual)) {
    auto e1 = at(ctx, 1);
    auto e2 = at(ctx, 2);
    auto e3 = at(ctx, 3);
    // `typeof x == "string"` compares two strings, where loose and strict equality agree, so kinds
    // 10 (equal) and 11 (not equal) serve both. Their second operand is a typeof code, not a
    // constant index.
    if (is(e1, Op::StoreConstant) && is(e2, Op::Load) && is(e3, Op::Typeof)) {
      if (auto code = typeof_code(ctx, e1->a)) {
        remove_newest(ctx, 4);
        return append_jump(ctx, Op::JumpIfResultComparesWithConstant, sense ? 10 : 11, *code);
      }
    }
    remove_newest(ctx, 1);
    return append_jump(ctx, sense ? Op::JumpIfLooselyEqual : Op::JumpIfNotLooselyEqual);
  }
  if (is(e0, Op::IsStrictlyEqualConstant)) {
    std::uint16_t k = e0->a;
    auto e1 = at(ctx, 1);
    if (is(e1, Op::GetValueFromIndex)) {
      remove_newest(ctx, 2);
      return append_jump(ctx, sense ? Op::JumpIfIndexStrictlyEqualConstant : Op::JumpIfIndexNotStrictlyEqualConstant,
                         e1->a, k);
    }
    // The comparison has to go before the next test, so that entry 0 is the instruction that
    // produced the compared value.
    remove_newest(ctx, 1);
    auto code = typeof_code(ctx, k);
    if (code && is(at(ctx, 0), Op::Typeof)) {
      remove_newest(ctx, 1);
      return append_jump(ctx, Op::JumpIfResultComparesWithConstant, sense ? 10 : 11, *code);
    }
    return append_jump(ctx, Op::JumpIfResultComparesWithConstant, sense ? 8 : 9, k);
  }
  if (e0) {
    if (auto r = relation_of(e0->op)) {
      // Jumping on true can use the step-absorbing forms. Jumping on false drops the relation and
      // asks for its negated jump instead.
      if (sense) return jump_table_a(ctx, *r);
      remove_newest(ctx, 1);
      return jump_table_b(ctx, *negative_forms(negative_request(*r)));
    }
  }
  if (is(e0, Op::GetValueFromIndex)) {
    remove_newest(ctx, 1);
    emit_raw(ctx, sense ? Op::JumpIfIndexTrue : Op::JumpIfIndexNot, e0->a, 0);
    return ctx.length() - 4;
  }
  // Only the sense changed: append the flipped request.
  if (sense != (op == Op::JumpIfTrue)) return append_jump(ctx, sense ? Op::JumpIfTrue : Op::JumpIfNot);
  return std::nullopt;
}

}  // namespace kelvo::fusion
