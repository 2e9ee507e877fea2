#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_object.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_parser.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

namespace {

Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

}  // namespace

namespace behaviours {

Completion<Value> JSON_parse(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(text, to_string(agent, argument(arguments, 0)));
  // A private copy: making the result's strings may move the text's record.
  std::string bytes(string_bytes(agent.heap, text));
  return json_parse_text(agent, bytes);
}

}  // namespace behaviours

}  // namespace kelvo
