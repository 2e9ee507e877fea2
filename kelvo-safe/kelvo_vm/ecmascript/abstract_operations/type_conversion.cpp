#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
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
      return Thrown{create_error_object(agent, ErrorKind::TypeError, "cannot convert symbol to number")};
    case Tag::BigInt:
    case Tag::SmallBigInt:
      return Thrown{create_error_object(agent, ErrorKind::TypeError, "cannot convert bigint to number")};
    default:
      fatal_unreachable("to_number_primitive of an object");
  }
}

Completion<Value> to_numeric_primitive(Agent& agent, Value v) {
  if (v.is_bigint()) return v;
  return to_number_primitive(agent, v);
}

}  // namespace kelvo
