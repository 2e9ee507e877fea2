// RegExp.prototype.exec and RegExp.prototype.test.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace behaviours {

// Runs a regexp against a string, giving either the match result or just whether there was one.
// Both entry points check the receiver, convert a non-string argument with the receiver rooted,
// then start the matcher. exec insists on a real RegExp and goes straight to the built-in matcher,
// while test takes any object and honours a replaced exec.
Completion<Value> RegExp_prototype_exec(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::RegExp) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be RegExp")};
  }
  Value s = argument_at(arguments, 0);
  if (!s.is_string()) {
    RootScope scope(agent);
    RootWord r_root = scoped_root_value_word(agent, this_value);
    QW_TRY(converted, to_string(agent, s));
    s = converted;
    this_value = scoped_value_get(agent, r_root);
  }
  return regexp_builtin_exec(agent, Object::make(Tag::RegExp, this_value.handle()), s);
}

Completion<Value> RegExp_prototype_test(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be an object")};
  }
  Value s = argument_at(arguments, 0);
  if (!s.is_string()) {
    RootScope scope(agent);
    RootWord r_root = scoped_root_value_word(agent, this_value);
    QW_TRY(converted, to_string(agent, s));
    s = converted;
    // to_string can run user code and collect, so the receiver is taken back from its root.
    this_value = scoped_value_get(agent, r_root);
  }
  Object regexp = Object::make(this_value.tag(), this_value.handle());
  // Asked only after the conversion, which could itself have replaced exec. The built-in route
  // yields a bool directly, with no result object to inspect.
  if (regexp_exec_is_builtin(agent, regexp)) {
    QW_TRY(matched, regexp_builtin_test(agent, regexp, s));
    return Value::boolean(matched);
  }
  QW_TRY(result, regexp_exec(agent, regexp, s));
  // On the generic route any result other than null counts as a match.
  return Value::boolean(!result.is_null());
}

}  // namespace behaviours

}  // namespace kelvo
