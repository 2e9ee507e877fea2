// Typeof, ToObject, ToPropertyKey, the string conversions of template and + operands,
// ConcatStrings, the type tests and JumpIfResultComparesWithConstant.
// Objects reach ToPrimitive only through the object model; until it exists
// those paths stop with their not-implemented text.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

// The texts of the type-name indexes 0 to 7.
constexpr std::string_view kTypeNames[] = {"undefined", "boolean", "string", "symbol",
                                           "number",    "bigint",  "object", "function"};

}  // namespace

// Tests a value against a typeof name given by index, mostly from predicates and tags, so that the
// name string is needed only for proxies. An index above 7 matches nothing.
bool value_typeof_is(Heap& heap, Value v, std::uint16_t type_name) {
  switch (type_name) {
    case 0: return v.is_undefined();
    case 1: return v.tag() == Tag::Boolean;
    case 2: return v.is_string();
    case 3: return v.tag() == Tag::Symbol;
    case 4: return v.is_number();
    case 5: return v.is_bigint();
    case 6:
    case 7: {
      // Decided by the tag, but for a proxy, whose callability answers.
      const TypeofClass c = tag_info(v.tag()).typeof_class;
      // The index is 6 or 7 here, so a tag of class Object answers true for "object" and false for
      // "function"; the next line mirrors this.
      if (c == TypeofClass::Object) return type_name == 6;
      if (c == TypeofClass::Function) return type_name == 7;
      if (c != TypeofClass::Proxy) return false;
      Value t = typeof_value(heap, v);
      return string_bytes(heap, t) == kTypeNames[type_name];
    }
    default: return false;
  }
}

// Runs the conversions, string concatenation and type tests that leave their answer in the result
// register. Apart from Typeof and ConcatStrings, the operand is taken from that register too.
Status op_conversion(Agent& agent, Vm& vm, const Insn& insn) {
  switch (insn.op) {
    case Op::Typeof: {
      Value operand;
      Status read = vm_typeof_operand(agent, vm, operand);
      // Reading the operand can itself end in another status, which is passed on before any result
      // is written.
      if (read.code != Status::Continue) return read;
      vm.result = typeof_value(agent.heap, operand);
      return Status::ok();
    }
    case Op::ToObject: {
      Value v = vm_take_result(vm);
      // An object passes through unchanged and keeps its identity. Undefined and null have no
      // wrapper object and raise a TypeError, while other primitives get a new wrapper.
      if (v.is_object()) {
        vm.result = v;
      } else if (v.is_undefined() || v.is_null()) {
        return Status::raise(error_from_static_message(agent, ErrorKind::TypeError, "Argument cannot be converted into an object"));
      } else {
        vm.result = object_made_in_running_realm(agent, heap_push_primitive_object(agent.heap, v));
      }
      return Status::ok();
    }
    case Op::ToPropertyKey: {
      // The key comes back as a string or symbol value, so that defining a
      // property with it later runs no script code.
      Completion<PropertyKey> key = vm_property_key_of(agent, vm, vm_take_result(vm));
      if (key.is_throw()) return Status::raise(key.error().value);
      vm.result = property_key_into_value(agent.heap, key.value());
      return Status::ok();
    }
    case Op::ToStringOperand:
    case Op::ToStringSubstitution: {
      Value v = vm_take_result(vm);
      // The object has to become a primitive first, since to_string_primitive takes only those.
      // The hint matters: if valueOf gives 1 and toString gives "x", the + operand becomes "1" and
      // the template text "x".
      if (v.is_object()) {
        // An operand of + converts with no hint, a template substitution
        // with the string hint.
        PreferredType hint = insn.op == Op::ToStringOperand ? PreferredType::None : PreferredType::String;
        Completion<Value> p = vm_to_primitive(agent, vm, v, hint);
        if (p.is_throw()) return Status::raise(p.error().value);
        v = p.value();
      }
      // This can still throw for a primitive, as a symbol has no implicit string conversion.
      Completion<Value> s = to_string_primitive(agent, v);
      if (s.is_throw()) return Status::raise(s.error().value);
      vm.result = s.value();
      return Status::ok();
    }
    case Op::ConcatStrings: {
      std::size_t n = insn.a;
      // The pieces must all lie inside the current frame. With base 10, 15 values and n equal to
      // 3, the span covers indexes 12 to 14, oldest first, which is the order of the text.
      if (vm.stack.size() < vm.frame_base + n) [[unlikely]] panic_pop_empty_stack();
      std::span<const Value> pieces(vm.stack.data() + vm.stack.size() - n, n);
      ConcatOutcome out = concat_strings(agent, pieces, false);
      // The span points into the stack, so the pieces have to stay there until the second attempt
      // is over.
      if (out.kind == ConcatOutcome::Kind::NotDone) out = concat_strings(agent, pieces, true);
      // The pieces are dropped before the outcome is examined, so a throw leaves the stack at the
      // same height as a success.
      vm.stack.truncate(vm.stack.size() - n);
      vm.result = Value();
      if (out.kind == ConcatOutcome::Kind::Thrown) return Status::raise(out.value);
      vm.result = out.value;
      return Status::ok();
    }
    case Op::IsNullOrUndefined:
    case Op::IsNull:
    case Op::IsUndefined:
    case Op::IsObject: {
      Value v = vm_take_result(vm);
      bool b = insn.op == Op::IsNullOrUndefined ? (v.is_null() || v.is_undefined())
               : insn.op == Op::IsNull          ? v.is_null()
               : insn.op == Op::IsUndefined     ? v.is_undefined()
                                                : v.is_object();
      vm.result = Value::boolean(b);
      return Status::ok();
    }
    default:
      fatal_unreachable("a conversion opcode out of range");
  }
}

// Fuses a test of one value with a jump, the test chosen by insn.a: 0 to 3 jump when a relation
// holds, 4 to 7 when the same relation fails, 8 and 9 on strict equality and inequality, 10 when a
// typeof name matches and higher kinds when it does not.
Status op_jump_if_result_compares(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn) {
  std::uint16_t kind = insn.a;
  Value v;
  // The typeof kinds fetch their operand as Op::Typeof does, and for them insn.b is a type-name
  // index instead of a constant index.
  if (kind >= 10) {
    Status read = vm_typeof_operand(agent, vm, v);
    if (read.code != Status::Continue) return read;
  } else {
    v = vm_take_result(vm);
  }
  bool jump;
  if (kind < 8) {
    constexpr RelationalOp kOrder[] = {RelationalOp::LessThan, RelationalOp::LessThanEquals, RelationalOp::GreaterThan,
                                       RelationalOp::GreaterThanEquals};
    // Kind 5 gives 5 % 4 = 1, LessThanEquals, and since 5 is not below 4 the jump is taken when
    // that comparison is false. A NaN operand therefore jumps, which a switch to GreaterThan would
    // not do.
    Completion<bool> c = relational_compare(agent, vm, kOrder[kind % 4], v, vm_constant(agent, executable, insn.b));
    if (c.is_throw()) return Status::raise(c.error().value);
    jump = c.value() == (kind < 4);
  } else if (kind < 10) {
    jump = is_strictly_equal(agent.heap, v, vm_constant(agent, executable, insn.b)) == (kind == 8);
  } else {
    jump = value_typeof_is(agent.heap, v, insn.b) == (kind == 10);
  }
  // Conversions that throw have already returned, so ip changes only after a completed test.
  if (jump) vm.ip = insn.target;
  return Status::ok();
}

}  // namespace kelvo
