// PerformEval, the global eval and the declaration instantiation of eval
// code.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// What the code around a direct eval allows: all false for an indirect eval
// and for a this-environment that is not a function environment.
struct FunctionContextFlags {
  bool in_function = false;
  bool in_method = false;
  bool in_derived_constructor = false;
  bool in_class_field_initializer = false;
};
FunctionContextFlags function_context_flags(Agent& agent);

// Evaluates `x` as eval code: a value that is not a string comes back as
// is. `direct` is set by the interpreter's direct eval, `strict_caller`
// when that caller is strict (never without `direct`).
Completion<Value> perform_eval(Agent& agent, Value x, bool direct, bool strict_caller);

}  // namespace kelvo
