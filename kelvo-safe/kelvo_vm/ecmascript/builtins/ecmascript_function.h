// Functions written in script source: creating their records from compiled
// code, naming them, making them constructors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

// What the creator of a script function passes. The source code 0 means the
// running context's (which must then be running script code).
struct OrdinaryFunctionParams {
  Object prototype;  // none: the realm's %Function.prototype%
  EnvironmentHandle environment;
  std::uint32_t source_start = 0, source_end = 0;
  // Formal parameters before the first one with a default; a rest
  // parameter does not count.
  std::uint32_t expected_argument_count = 0;
  std::uint32_t executable = 0;
  ECMAScriptFunctionKind kind = ECMAScriptFunctionKind::Normal;
  bool strict = false;
  std::uint32_t source_code = 0;
  std::uint32_t private_environment = 0;
  bool lexical_this = false;
};

// A new script function: unnamed, not a constructor, no home object. Its
// realm is the running context's, its script or module the innermost
// context's that has one. A prototype other than %Function.prototype% or a
// "length" of 256 or more gets the backing object at once (holding "length").
BaseIndex<ECMAScriptFunctionRecord> ordinary_function_create(Agent& agent, const OrdinaryFunctionParams& params);

enum class FunctionNamePrefix : std::uint8_t { None, Get, Set, Bound };

// Names a function that has no name yet from a property key: a string as is,
// an integer as its decimal text, a symbol as "[description]" (empty without
// one), a private name as its "#" text, looked up in the running context's
// private environment; the prefix ("get ", "set ", "bound ") goes first. A
// backing object gets "name" too.
void set_function_name(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, PropertyKey key,
                       FunctionNamePrefix prefix = FunctionNamePrefix::None);

// Makes a function a base constructor with "prototype": the given object, or
// a new object of %Object.prototype% whose "constructor" is the function.
// Both properties are writable when `writable_prototype` is.
void function_prototype_create(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, bool writable_prototype = true,
                               OptionalIndex<ObjectRecord> prototype = OptionalIndex<ObjectRecord>());

// Runs compiled code (a function body, a field initialiser, a script or eval
// body) on a fresh interpreter state whose value stack comes from the
// agent's pool. `executable` is a root of the executable kind. A simple
// parameter list takes its arguments straight onto the value stack (padded
// with undefined, cut to the parameter count) and the caller's words are
// overwritten with undefined: a caller must not read an argument list after
// passing it. Any other list is rooted for the run, read through an
// argument-slice record on the iterator stack, and copied back after it.
ExecutionOutcome vm_execute_executable(Agent& agent, ScopedIndex executable,
                                       std::optional<std::span<Value>> arguments = std::nullopt);

// [[Call]] of a script function. Plain functions and arrows whose code needs
// no function environment run in their closure's environment (or one new
// declarative environment over it) with the this value in the context; the
// others get a function environment. A class constructor throws TypeError
// "class constructors must be invoked with 'new'".
Completion<Value> ecmascript_function_call(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, Value this_argument,
                                           ArgumentsList arguments);
// [[Construct]]: a base constructor binds a new object of the new target's
// prototype and answers it unless the body returns an object; a derived one
// answers the this binding its super() call made.
Completion<Value> ecmascript_function_construct(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                                ArgumentsList arguments, Object new_target);

// After super(...) returns: runs the instance field initialisers of the
// running constructor on `object` with the interpreter's state parked, then
// leaves `object` in the interpreter's result register.
Completion<void> ecmascript_function_initialize_instance_fields(Agent& agent, Vm& vm, Object object);

inline Object ecmascript_function_object(BaseIndex<ECMAScriptFunctionRecord> f) {
  return Object::make(Tag::ECMAScriptFunction, f.raw());
}

}  // namespace kelvo
