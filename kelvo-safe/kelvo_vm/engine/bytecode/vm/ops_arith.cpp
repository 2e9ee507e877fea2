// The general paths of the binary operators, the unary operators and the
// numeric conversions. Objects need ToPrimitive, which comes with the object
// model; until then an object operand stops with its not-implemented text.
#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// Binary operator opcodes run from 0x6D to 0x78, twelve in all. Addition comes first and is often
// split off below, because it alone may join strings.
constexpr std::uint8_t kAddOpcode = 0x6D;
// From here to 0x78 come the six operators that work on 32-bit words: the three shifts, then or,
// xor and and.
constexpr std::uint8_t kShiftLeftOpcode = 0x73;

// Reached once both operands are numeric but of different kinds, as in `1n + 1` or `1n + true`.
Completion<Value> mixed_types_error(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "The left and right-hand sides do not have the same type.")};
}

// The length check comes first because it is the step that reports a result too long; its error
// becomes the thrown value and nothing is joined.
Completion<Value> concat_checked(Agent& agent, Value l, Value r) {
  if (std::optional<Value> error = string_concat_check_length(agent, l, r)) return Thrown{*error};
  return string_concat(agent.heap, l, r);
}

// Expects operands already converted to numeric. A BigInt sum gets its size check here, while the
// other BigInt operators answer a completion of their own.
Completion<Value> numeric_pair_op(Agent& agent, std::uint8_t opcode, Value l, Value r) {
  if (l.is_number() && r.is_number()) {
    return opcode == kAddOpcode ? number_add(agent.heap, l, r) : number_binary_op(agent.heap, opcode, l, r);
  }
  if (l.is_bigint() && r.is_bigint()) {
    if (opcode == kAddOpcode) return bigint_check_size(agent, bigint_add(agent, l, r));
    return bigint_binary_operator(agent, opcode, l, r);
  }
  return mixed_types_error(agent);
}

// Numbers, undefined, null and booleans: operands whose ToNumeric is a
// Number found without a conversion call (undefined, null and booleans are
// tags 1 to 3).
bool number_or_oddball(Value v) { return static_cast<std::uint8_t>(v.tag()) - 1u < 3u || v.is_number(); }

// An Integer, undefined, null or a boolean: the words whose ToInt32 is the
// low 32 bits of the payload (undefined and null carry 0, a boolean 0 or 1).
bool int32_word(Value v) { return v.tag() == Tag::Integer || static_cast<std::uint8_t>(v.tag()) - 1u < 3u; }

// The Number that undefined (NaN), null (0) or a boolean (0 or 1) converts to. Other values come
// back unchanged, so callers test with `number_or_oddball` first.
Value oddball_number(Value v) {
  if (v.is_undefined()) return kNaN;
  if (v.is_null()) return Value::integer(0);
  if (v.tag() == Tag::Boolean) return Value::integer(v.boolean_value() ? 1 : 0);
  return v;
}

}  // namespace

// Guards paths that cannot run script code: an object here is an engine error and stops the run
// instead of throwing to the script.
void vm_require_primitive(Value v) {
  if (v.is_object()) [[unlikely]] fatal_unreachable("an object operand on the primitive path");
}

// Only an object parks the machine, since its conversion can call script code. That code may
// collect, so a caller must root any other value it still needs afterwards.
Completion<Value> vm_to_primitive(Agent& agent, Vm& vm, Value v, PreferredType hint) {
  if (!v.is_object()) return v;
  return vm_park_and_run(vm, agent, [&] { return value_to_primitive(agent, v, hint); });
}

// Converts object operands in the order the language makes observable, then leaves the rest to
// `apply_binary_operator`. Two primitives go there directly, without roots.
Completion<Value> apply_binary_operator_vm(Agent& agent, Vm& vm, std::uint8_t opcode, Value l, Value r) {
  if (!l.is_object() && !r.is_object()) return apply_binary_operator(agent, opcode, l, r);
  bool add = opcode == kAddOpcode;
  PreferredType hint = add ? PreferredType::None : PreferredType::Number;
  RootScope scope(agent);
  // The right operand is rooted before the left one converts, because that conversion may run
  // script code and move handles.
  RootWord right = scoped_root_value_word(agent, r);
  QW_TRY(left, vm_to_primitive(agent, vm, l, hint));
  // Except for +, the left operand becomes numeric before the right one's conversion runs: in
  // `Symbol() - obj` the error comes before `obj.valueOf` is called. For + both must be primitive
  // first, as either may turn out to be a string.
  if (!add) {
    Completion<Value> numeric = to_numeric_primitive(agent, left);
    if (numeric.is_throw()) return numeric.error();
    left = numeric.value();
  }
  RootWord left_root = scoped_root_value_word(agent, left);
  QW_TRY(right_primitive, vm_to_primitive(agent, vm, scoped_value_get(agent, right), hint));
  return apply_binary_operator(agent, opcode, scoped_value_get(agent, left_root), right_primitive);
}

// The short form for Numbers, undefined, null and booleans, without script code or errors. An
// empty Value means no answer, and the caller must take the full path; + is left to that path too.
Value binary_oddball_operands(Heap& heap, std::uint8_t opcode, Value l, Value r) {
  if (opcode <= kAddOpcode || opcode > 0x78) return Value();
  if (opcode >= kShiftLeftOpcode && int32_word(l) && int32_word(r)) {
    // ToInt32 of each is the low 32 bits of its payload.
    const auto a = static_cast<std::uint32_t>(l.payload()), b = static_cast<std::uint32_t>(r.payload());
    // Shift counts wrap at 32, so `1 << 33` shifts by 1 and gives 2.
    const std::uint32_t shift = b & 31;
    switch (opcode) {
      // Shifting the unsigned word and then casting gives the signed wrap: `1 << 31` is
      // -2147483648.
      case 0x73: return Value::integer(static_cast<std::int32_t>(a << shift));
      case 0x74: return Value::integer(static_cast<std::int32_t>(a) >> shift);
      // The word stays unsigned here, unlike in the other cases: `-1 >>> 0` is 4294967295.
      case 0x75: return Value::integer(a >> shift);
      case 0x76: return Value::integer(static_cast<std::int32_t>(a | b));
      case 0x77: return Value::integer(static_cast<std::int32_t>(a ^ b));
      default: return Value::integer(static_cast<std::int32_t>(a & b));
    }
  }
  if (!number_or_oddball(l) || !number_or_oddball(r)) return Value();
  return number_binary_op(heap, opcode, oddball_number(l), oddball_number(r));
}

// Takes primitives only. Operands convert left before right throughout, which decides whose error
// is thrown.
Completion<Value> apply_binary_operator(Agent& agent, std::uint8_t opcode, Value l, Value r) {
  if (opcode < kAddOpcode || opcode > 0x78) [[unlikely]] fatal_unreachable("a binary operator opcode out of range");
  // A Number beside undefined, null or a boolean (a table read past its end,
  // `mask[c] & bits`), or two of those: no operand is a string, so even +
  // adds the numbers.
  if (number_or_oddball(l) && number_or_oddball(r)) {
    l = oddball_number(l);
    r = oddball_number(r);
    return opcode == kAddOpcode ? number_add(agent.heap, l, r) : number_binary_op(agent.heap, opcode, l, r);
  }
  if (opcode == kAddOpcode) {
    if (l.is_number() && r.is_number()) return number_add(agent.heap, l, r);
    if (l.is_string() && r.is_string()) return concat_checked(agent, l, r);
    if (l.is_bigint() && r.is_bigint()) return bigint_check_size(agent, bigint_add(agent, l, r));
    vm_require_primitive(l);
    vm_require_primitive(r);
    // One string is enough to make + a concatenation: `1 + "a"` turns 1 into "1" and gives "1a".
    if (l.is_string() || r.is_string()) {
      // The left operand converts first, so its error wins.
      Completion<Value> ls = to_string_primitive(agent, l);
      if (ls.is_throw()) return ls.error();
      Completion<Value> rs = to_string_primitive(agent, r);
      if (rs.is_throw()) return rs.error();
      return concat_checked(agent, ls.value(), rs.value());
    }
  } else if ((l.is_number() && r.is_number()) || (l.is_bigint() && r.is_bigint())) {
    return numeric_pair_op(agent, opcode, l, r);
  }
  vm_require_primitive(l);
  vm_require_primitive(r);
  // What remains needs a real conversion, as in `"6" - 2`, which becomes 6 - 2 = 4. Mixed kinds
  // are found only after both have converted.
  Completion<Value> ln = to_numeric_primitive(agent, l);
  if (ln.is_throw()) return ln.error();
  Completion<Value> rn = to_numeric_primitive(agent, r);
  if (rn.is_throw()) return rn.error();
  return numeric_pair_op(agent, opcode, ln.value(), rn.value());
}

// Empties the register as it reads, so taking a result twice without a new one panics.
Value vm_take_result(Vm& vm) {
  if (vm.result.is_empty()) [[unlikely]] panic_empty_result();
  Value v = vm.result;
  vm.result = Value();
  return v;
}

// The frame base is the floor: popping at or below it would take values belonging to the frame
// beneath.
Value vm_pop(Vm& vm) {
  if (vm.stack.size() <= vm.frame_base) [[unlikely]] panic_pop_empty_stack();
  Value v = vm.stack.back();
  vm.stack.pop_back();
  return v;
}

// The right operand is in the result register and the left on the stack. A throw leaves both
// consumed and the result empty.
Status op_binary_operator(Agent& agent, Vm& vm, std::uint8_t opcode) {
  Value r = vm_take_result(vm);
  Value l = vm_pop(vm);
  if (const Value v = binary_oddball_operands(agent.heap, opcode, l, r); !v.is_empty()) {
    vm.result = v;
    return Status::ok();
  }
  Completion<Value> out = apply_binary_operator_vm(agent, vm, opcode, l, r);
  if (out.is_throw()) return Status::raise(out.error().value);
  vm.result = out.value();
  return Status::ok();
}

// One 16-bit word packs the operator (top four bits), a push flag (0x800) and a slot (low eleven
// bits). For example 0x6803 is operator 6, so opcode 0x73, pushed, with slot 3.
Status op_fused_binary_operator(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  // The constant's index takes operand `a` in this form, so the packed word moves to `b`.
  std::uint16_t word = insn.op == Op::ApplyBinaryOperatorWithConstant ? insn.b : insn.a;
  std::uint32_t code = word >> 12;
  // Four bits could hold 16 codes, but only 0 to 11 map onto 0x6D to 0x78.
  if (code >= 12) [[unlikely]] fatal_unreachable("a fused instruction without its operator");
  auto opcode = static_cast<std::uint8_t>(kAddOpcode + code);
  bool push = (word & 0x800) != 0;
  std::uint32_t slot = word & 0x7FF;
  Value l, r;
  switch (insn.op) {
    case Op::ApplyBinaryOperatorWithConstant:
      l = vm_take_result(vm);
      r = vm_constant(agent, executable, insn.a);
      break;
    case Op::ApplyBinaryOperatorToIndexWithConstant:
      l = vm_slot(vm, slot);
      r = vm_constant(agent, executable, insn.b);
      break;
    case Op::ApplyBinaryOperatorToIndexWithResult:
      l = vm_slot(vm, slot);
      r = vm_take_result(vm);
      break;
    case Op::ApplyBinaryOperatorAndMove:
      r = vm_take_result(vm);
      l = vm_pop(vm);
      break;
    default:
      fatal_unreachable();
  }
  Value v = binary_oddball_operands(agent.heap, opcode, l, r);
  if (v.is_empty()) {
    Completion<Value> out = apply_binary_operator_vm(agent, vm, opcode, l, r);
    if (out.is_throw()) return Status::raise(out.error().value);
    v = out.value();
  }
  // The push flag outranks the other destinations. Without it, the move form writes to the slot,
  // which in the two index forms names the left operand instead.
  if (push) {
    vm.stack.push_back(v);
  } else if (insn.op == Op::ApplyBinaryOperatorAndMove) {
    vm_slot(vm, slot) = v;
  } else {
    vm.result = v;
  }
  return Status::ok();
}

Status op_unary_operator(Agent& agent, Vm& vm, Op op) {
  Value v = vm_take_result(vm);
  // Truthiness needs no conversion, so objects are answered here without parking.
  if (op == Op::LogicalNot) {
    vm.result = Value::boolean(!to_boolean(agent.heap, v));
    return Status::ok();
  }
  // The operand must already be numeric; anything else is an engine error. The 1 is chosen to
  // match its kind, as the kinds cannot mix.
  if (op == Op::Increment || op == Op::Decrement) {
    bool up = op == Op::Increment;
    if (v.is_number()) {
      vm.result = up ? number_add(agent.heap, v, Value::integer(1)) : number_subtract(agent.heap, v, Value::integer(1));
    } else if (v.is_bigint()) {
      Value one = Value::small_bigint(1);
      Completion<Value> n = bigint_check_size(agent, up ? bigint_add(agent, v, one) : bigint_subtract(agent, v, one));
      if (n.is_throw()) return Status::raise(n.error().value);
      vm.result = n.value();
    } else {
      fatal_unreachable("an increment of a value that is not numeric");
    }
    return Status::ok();
  }
  if (v.is_object()) {
    Completion<Value> p = vm_to_primitive(agent, vm, v, PreferredType::Number);
    if (p.is_throw()) return Status::raise(p.error().value);
    v = p.value();
  }
  // ToNumber wants a Number, while the other operators also accept a BigInt and keep its kind.
  Completion<Value> n = op == Op::ToNumber ? to_number_primitive(agent, v) : to_numeric_primitive(agent, v);
  if (n.is_throw()) return Status::raise(n.error().value);
  Value x = n.value();
  switch (op) {
    case Op::ToNumber:
    case Op::ToNumeric:
      vm.result = x;
      return Status::ok();
    case Op::UnaryMinus:
      vm.result = numeric_unary_minus(agent.heap, x);
      return Status::ok();
    case Op::BitwiseNot: {
      if (x.is_number()) {
        vm.result = Value::integer(~number_to_int32_bits(agent.heap, x));
        return Status::ok();
      }
      // Uses the identity ~x = -x - 1, so ~5n is -6n, with no big arithmetic for a small payload.
      if (x.tag() == Tag::SmallBigInt) {
        vm.result = bigint_from_i64(agent.heap, -x.int_payload() - 1);
        return Status::ok();
      }
      // The same identity on the full value. The magnitude can grow by a bit, as ~(2^64 - 1) is
      // -2^64, hence the size check.
      numerus::SignedBigInt b = bigint_value(agent.heap, x);
      numerus::bigint_negate(b);
      Completion<Value> c = bigint_check_size(agent, bigint_into_value(agent.heap, numerus::bigint_sub_u64(std::move(b), 1)));
      if (c.is_throw()) return Status::raise(c.error().value);
      vm.result = c.value();
      return Status::ok();
    }
    default:
      fatal_unreachable();
  }
}

}  // namespace kelvo
