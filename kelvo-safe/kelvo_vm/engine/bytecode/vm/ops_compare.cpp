// The general paths of the relational comparisons and of loose equality, and
// the compare-and-jump forms. Only primitives reach them until the object
// model brings ToPrimitive.
#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/testing_and_comparison.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

// Answers how the BigInt stands to the double: -1 below, 1 above, 0 equal and 2 when the double is
// NaN and no order exists. For 3n against 3.5 the truncated value 3 ties, so the fraction decides
// and gives -1; for -3n against -3.5 the tie at -3 gives 1.
int number_classify_for_compare(Heap& heap, Value bigint, double d) {
  if (std::isnan(d)) return 2;
  // Infinities are settled before the truncation, since they have no integer value that could
  // become a BigInt.
  if (std::isinf(d)) return d > 0 ? -1 : 1;
  numerus::SignedBigInt b = bigint_value(heap, bigint);
  double t = std::trunc(d);
  // The comparison is made exactly, between BigInts. Turning the BigInt into a double instead
  // would round it, so 9007199254740993n would wrongly equal 9007199254740992.
  std::strong_ordering c = numerus::bigint_cmp(b, numerus::bigint_from_f64_trunc(t));
  if (c < 0) return -1;
  if (c > 0) return 1;
  // Equal to the truncated value: the fraction decides.
  return d > t ? -1 : d < t ? 1 : 0;
}

// NaN classifies as 2 and a fractional double as -1 or 1, so neither can equal a BigInt.
bool bigint_equals_f64(Heap& heap, Value bigint, double d) { return number_classify_for_compare(heap, bigint, d) == 0; }

// Two Integer values compare by payload. Any other pair is widened to double, so an Integer 1
// equals a double 1.0, NaN differs from itself and the two zeros are equal.
bool number_equal(const Heap& heap, Value x, Value y) {
  if (x.tag() == Tag::Integer && y.tag() == Tag::Integer) return x.int_payload() == y.int_payload();
  return number_to_f64(heap, x) == number_to_f64(heap, y);
}

namespace {

// Turns a comparison code into the answer to "is x less than y". Pass less as true when the code
// describes x against y, and as false when it describes y against x, where a positive code means
// that x is the smaller one.
Ordering3 from_code(int c, bool less) {
  if (c == 2) return Ordering3::Undefined;
  return (less ? c < 0 : c > 0) ? Ordering3::True : Ordering3::False;
}

// A string parsed as a BigInt, or none when it does not parse or is too large.
std::optional<Value> string_as_bigint(Agent& agent, Value s) {
  // A failed parse is an answer here, not an exception: the ordering callers turn none into
  // Undefined, the equality callers into false.
  Completion<Value> b = string_to_big_int(agent, s);
  if (b.is_throw()) return std::nullopt;
  return b.value();
}

// Uses the same -1, 0 and 1 as number_classify_for_compare but never 2, because two BigInts always
// have an order.
int bigint_order(Agent& agent, Value x, Value y) {
  std::strong_ordering c = numerus::bigint_cmp(bigint_value(agent.heap, x), bigint_value(agent.heap, y));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// Evaluates x < y for two primitives. Undefined is a third answer, given when NaN or an unparsable
// BigInt string leaves no order, and must be kept apart from False by callers that negate or swap
// the comparison.
Completion<Ordering3> is_less_than_primitive(Agent& agent, Value x, Value y) {
  vm_require_primitive(x);
  vm_require_primitive(y);
  // Text order applies only when both sides are strings: "10" is less than "9" here, while 10n
  // against "9" is compared by value below.
  if (x.is_string() && y.is_string()) return string_compare_code_units(agent.heap, x, y) < 0 ? Ordering3::True : Ordering3::False;
  // A BigInt paired with a string has to be caught before the numeric conversion, which would make
  // the string a Number and lose digits beyond double precision.
  if (x.is_bigint() && y.is_string()) {
    std::optional<Value> ny = string_as_bigint(agent, y);
    if (!ny) return Ordering3::Undefined;
    return from_code(bigint_order(agent, x, *ny), true);
  }
  if (x.is_string() && y.is_bigint()) {
    std::optional<Value> nx = string_as_bigint(agent, x);
    if (!nx) return Ordering3::Undefined;
    return from_code(bigint_order(agent, *nx, y), true);
  }
  // The left operand converts first, so its error is the one reported when both conversions would
  // throw.
  Completion<Value> nx = to_numeric_primitive(agent, x);
  if (nx.is_throw()) return nx.error();
  Completion<Value> ny = to_numeric_primitive(agent, y);
  if (ny.is_throw()) return ny.error();
  Value a = nx.value(), b = ny.value();
  if (a.is_number() && b.is_number()) return number_less_than(agent.heap, a, b);
  if (a.is_bigint() && b.is_bigint()) return from_code(bigint_order(agent, a, b), true);
  if (a.is_bigint()) return from_code(number_classify_for_compare(agent.heap, a, number_to_f64(agent.heap, b)), true);
  // The BigInt is on the right here, so the code describes y against x. For 2.5 < 3n it is 1, and
  // from_code with less set to false reads that as True.
  return from_code(number_classify_for_compare(agent.heap, b, number_to_f64(agent.heap, a)), false);
}

// Primitives are compared directly. An object operand may run script during its conversion, so
// that case goes through vm_park_and_run.
Completion<bool> relational_compare(Agent& agent, Vm& vm, RelationalOp op, Value l, Value r) {
  if (!l.is_object() && !r.is_object()) return relational_operator(agent, op, l, r);
  // The comparison roots both operands and converts the left one first.
  return vm_park_and_run(vm, agent, [&] { return relational_operator(agent, op, l, r); });
}

// Each pass either answers or replaces one operand with a simpler one and starts again. For true
// == "1" the first pass makes x the integer 1, and the second converts the string to a number and
// finds them equal.
Completion<bool> is_loosely_equal(Agent& agent, Vm& vm, Value x, Value y) {
  for (;;) {
    // Numbers, strings, BigInts and objects are matched by predicate because two values of one
    // language type may carry different tags. The plain tag test covers the remaining types, such
    // as two booleans.
    bool same = (x.is_number() && y.is_number()) || (x.is_string() && y.is_string()) ||
                (x.is_bigint() && y.is_bigint()) || (x.is_object() && y.is_object()) || x.tag() == y.tag();
    if (same) return is_strictly_equal(agent.heap, x, y);
    bool x_nullish = x.is_undefined() || x.is_null(), y_nullish = y.is_undefined() || y.is_null();
    // Null and undefined equal each other and nothing else, so null == 0 is false and an object
    // compared with null is never converted.
    if (x_nullish || y_nullish) return x_nullish && y_nullish;
    if (x.tag() == Tag::Boolean) {
      x = Value::integer(x.boolean_value() ? 1 : 0);
      continue;
    }
    if (y.tag() == Tag::Boolean) {
      y = Value::integer(y.boolean_value() ? 1 : 0);
      continue;
    }
    if (x.is_number() && y.is_string()) return number_equal(agent.heap, x, string_to_number(agent.heap, y));
    if (x.is_string() && y.is_number()) return number_equal(agent.heap, string_to_number(agent.heap, x), y);
    if (x.is_bigint() && y.is_string()) {
      std::optional<Value> b = string_as_bigint(agent, y);
      // A string that is no BigInt is simply unequal; no error is raised.
      return b && bigint_order(agent, x, *b) == 0;
    }
    if (x.is_string() && y.is_bigint()) {
      std::optional<Value> b = string_as_bigint(agent, x);
      return b && bigint_order(agent, *b, y) == 0;
    }
    if (x.is_object() || y.is_object()) {
      if (x.tag() == Tag::Symbol || y.tag() == Tag::Symbol || x.is_string() || y.is_string() || x.is_number() ||
          y.is_number() || x.is_bigint() || y.is_bigint()) {
        // The object becomes its primitive (no hint), the other operand
        // rooted meanwhile; then the comparison starts again.
        bool left = x.is_object();
        // One side alone is an object here, as a pair of objects was answered at the top of the
        // loop. The scope lasts for one pass, so the other operand must be read back from its root
        // before continue closes it.
        RootScope scope(agent);
        RootWord other = scoped_root_value_word(agent, left ? y : x);
        QW_TRY(p, vm_to_primitive(agent, vm, left ? x : y, PreferredType::None));
        (left ? x : y) = p;
        (left ? y : x) = scoped_value_get(agent, other);
        continue;
      }
      return false;
    }
    if (x.is_bigint() && y.is_number()) return bigint_equals_f64(agent.heap, x, number_to_f64(agent.heap, y));
    if (x.is_number() && y.is_bigint()) return bigint_equals_f64(agent.heap, y, number_to_f64(agent.heap, x));
    return false;
  }
}

// The right operand comes from the result register and the left one from the stack. Value forms
// write a boolean to the result, jump forms only change ip, and an exception returns before either
// happens.
Status op_compare(Agent& agent, Vm& vm, const Insn& insn) {
  Value r = vm_take_result(vm);
  Value l = vm_pop(vm);
  bool jump_when = true;
  bool outcome;
  switch (insn.op) {
    case Op::IsStrictlyEqual:
    case Op::JumpIfStrictlyEqual:
    case Op::JumpIfNotStrictlyEqual:
      outcome = is_strictly_equal(agent.heap, l, r);
      jump_when = insn.op != Op::JumpIfNotStrictlyEqual;
      break;
    case Op::IsLooselyEqual:
    case Op::JumpIfLooselyEqual:
    case Op::JumpIfNotLooselyEqual: {
      Completion<bool> e = is_loosely_equal(agent, vm, l, r);
      if (e.is_throw()) return Status::raise(e.error().value);
      outcome = e.value();
      jump_when = insn.op != Op::JumpIfNotLooselyEqual;
      break;
    }
    default: {
      RelationalOp rel;
      switch (insn.op) {
        case Op::LessThan: case Op::JumpIfLessThan: rel = RelationalOp::LessThan; break;
        // The negated forms flip the jump, not the operator. With a NaN operand both < and >= are
        // false, so replacing "not less than" by >= would miss the jump.
        case Op::JumpIfNotLessThan: rel = RelationalOp::LessThan; jump_when = false; break;
        case Op::LessThanEquals: case Op::JumpIfLessThanEquals: rel = RelationalOp::LessThanEquals; break;
        case Op::JumpIfNotLessThanEquals: rel = RelationalOp::LessThanEquals; jump_when = false; break;
        case Op::GreaterThan: case Op::JumpIfGreaterThan: rel = RelationalOp::GreaterThan; break;
        case Op::JumpIfNotGreaterThan: rel = RelationalOp::GreaterThan; jump_when = false; break;
        case Op::GreaterThanEquals: case Op::JumpIfGreaterThanEquals: rel = RelationalOp::GreaterThanEquals; break;
        case Op::JumpIfNotGreaterThanEquals: rel = RelationalOp::GreaterThanEquals; jump_when = false; break;
        default: fatal_unreachable("a comparison opcode out of range");
      }
      Completion<bool> c = relational_compare(agent, vm, rel, l, r);
      if (c.is_throw()) return Status::raise(c.error().value);
      outcome = c.value();
    }
  }
  if ((op_info(insn.op).flags & op_flags::JumpForm) != 0) {
    if (outcome == jump_when) vm.ip = insn.target;
  } else {
    vm.result = Value::boolean(outcome);
  }
  return Status::ok();
}

// Runs an optional step of slot A, a comparison and a jump as one instruction, with operands read
// from slots or constants instead of the stack top and the result register.
Status op_slot_compare_jump(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  SlotCompareForm f = slot_compare_form(insn.op);
  if (f.step != 0) {
    // The step has to come before slot A is read, so that the comparison sees the new value. If it
    // throws, nothing is compared.
    Status stepped = op_step_slot(agent, vm, insn.a, f.step < 0, 0);
    if (stepped.is_thrown()) return stepped;
  }
  Value l = vm_slot(vm, insn.a);
  Value r;
  if (!f.b_is_slot) {
    // insn.b is a constant index or a slot number depending on the form. As a slot it may lie one
    // past the stack: with frame base 10, 14 values and b equal to 4, index 14 does not exist and
    // must not be read.
    r = vm_constant(agent, executable, insn.b);
  } else if (vm.frame_base + insn.b == vm.stack.size()) {
    // Slot B names the copy of slot A the unfused sequence would have pushed.
    r = l;
  } else {
    r = vm_slot(vm, insn.b);
  }
  // Clearing the result before the comparison leaves no stale value behind on the jump,
  // fall-through or throw path.
  vm.result = Value();
  bool outcome;
  if (f.strict) {
    outcome = is_strictly_equal(agent.heap, l, r);
  } else {
    Completion<bool> c = relational_compare(agent, vm, f.relation, l, r);
    if (c.is_throw()) return Status::raise(c.error().value);
    outcome = c.value();
  }
  if (outcome == f.jump_when) vm.ip = insn.target;
  return Status::ok();
}

}  // namespace kelvo
