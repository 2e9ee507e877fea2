#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

Completion<Value> to_number_primitive(Agent& agent, Value v) {
  switch (v.tag()) {
    case Tag::Undefined:
      return kNaN;
    case Tag::Null:
      return Value::integer(0);
    case Tag::Boolean:
      return Value::integer(v.boolean_value() ? 1 : 0);
    case Tag::Integer:
    case Tag::SmallF64:
    case Tag::Number:
      return v;
    case Tag::String:
    case Tag::SmallString:
      return string_to_number(agent.heap, v);
    case Tag::Symbol:
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "cannot convert symbol to number")};
    case Tag::BigInt:
    case Tag::SmallBigInt:
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "cannot convert bigint to number")};
    default:
      fatal_unreachable("to_number_primitive of an object");
  }
}

Completion<Value> to_numeric_primitive(Agent& agent, Value v) {
  if (v.is_bigint()) return v;
  return to_number_primitive(agent, v);
}

Completion<Value> to_string_primitive(Agent& agent, Value v) {
  switch (v.tag()) {
    case Tag::String:
    case Tag::SmallString:
      return v;
    case Tag::Undefined:
      return string_from_static(agent.heap, "undefined");
    case Tag::Null:
      return string_from_static(agent.heap, "null");
    case Tag::Boolean:
      return string_from_static(agent.heap, v.boolean_value() ? "true" : "false");
    case Tag::Integer:
    case Tag::SmallF64:
    case Tag::Number:
      return number_to_string_value(agent.heap, v);
    case Tag::BigInt:
    case Tag::SmallBigInt:
      return bigint_to_decimal_string(agent, v);
    case Tag::Symbol:
      return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Cannot turn Symbol into string")};
    default:
      fatal_unreachable("to_string_primitive of an object");
  }
}

}  // namespace kelvo
