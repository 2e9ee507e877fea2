// The GeneratorFunction constructor: a generator function from source text,
// with its own "prototype" object.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/function_constructor.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"

namespace kelvo::behaviours {

Completion<Value> GeneratorFunction_constructor(Agent& agent, Value, ArgumentsList args, OptionalObject new_target) {
  QW_TRY(f, function_constructor_from_arguments(agent, args, new_target, DynamicFunctionKind::Generator));
  vm_define_generator_prototype(agent, BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()),
                                ECMAScriptFunctionKind::Generator);
  return f;
}

}  // namespace kelvo::behaviours
