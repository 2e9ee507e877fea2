// The constructor of a class without an explicit constructor method: its
// record push and its [[Construct]].
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// Appends the record (48 bytes charged) and answers the function value.
FunctionValue heap_push_builtin_constructor(Heap& heap, BuiltinConstructorRecord record);

// The instance fields and private elements of the default constructor's
// class on a new instance (its field-initializer executable, run in a
// class-element environment whose this is the instance). A proxy instance
// throws the Error "can't access private field or method: proxy private
// fields are not supported yet", with or without fields.
Completion<void> class_field_initializer_run(Agent& agent, Value this_value, FunctionValue constructor);

// [[Construct]]: a base class makes an ordinary object from the new
// target's "prototype" (%Object.prototype% by default); a derived class
// constructs its parent (the constructor's [[Prototype]]) with the same
// arguments and new target, TypeError "Expected callable function" when
// that is no constructor. Runs in the constructor's execution context,
// behind the call-depth guard (a chain of derived default constructors
// recurses natively); the class's field initializer runs on the instance.
Completion<Value> builtin_constructor_construct(Agent& agent, FunctionValue f, ArgumentsList arguments,
                                                Object new_target);

}  // namespace kelvo
