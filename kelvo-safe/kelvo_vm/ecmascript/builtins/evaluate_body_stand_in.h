// Stand-in for the interpreter's evaluation of a function body by kind,
// which the interpreter's call support replaces: this version runs the body
// of plain functions (kinds 0, 4, 5) only.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// Runs the function's executable with the arguments once its execution
// context and environment are in place.
Completion<Value> ordinary_call_evaluate_body(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                              ArgumentsList arguments);

}  // namespace kelvo
