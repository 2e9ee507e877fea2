// Functions written in script source: creating their records from compiled
// code, naming them, making them constructors, calling them, and calling
// one repeatedly through a prepared frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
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
// The record of such a function, made in place with no backing object and
// nothing else decided (the caller names it and makes it a constructor
// while it holds the reference): for params with no prototype of their own
// and a "length" below 256. The reference lasts until the next function
// record is made.
struct MadeFunctionRecord {
  BaseIndex<ECMAScriptFunctionRecord> handle;
  ECMAScriptFunctionRecord& record;
};
MadeFunctionRecord ordinary_function_record(Agent& agent, const OrdinaryFunctionParams& params);

enum class FunctionNamePrefix : std::uint8_t { None, Get, Set, Bound };

// Names a function that has no name yet from a property key: a string as is,
// an integer as its decimal text, a symbol as "[description]" (empty without
// one), a private name as its "#" text, looked up in the running context's
// private environment; the prefix ("get ", "set ", "bound ") goes first. A
// backing object gets "name" too.
void set_function_name(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, PropertyKey key,
                       FunctionNamePrefix prefix = FunctionNamePrefix::None);
// The name value set_function_name gives for a key and prefix.
Value function_name_value(Agent& agent, PropertyKey key, FunctionNamePrefix prefix = FunctionNamePrefix::None);
// SetFunctionName with a string name and no prefix: the string itself is
// the name (ToPropertyKey leaves a string as it is, and the name of a string
// key is the key), with no conversion or copy.
void set_function_name_string(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, Value name);
// The name text of a key as SetFunctionName makes it, without a prefix (WTF-8).
std::string function_base_name(Agent& agent, PropertyKey key);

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

// A run's outcome as a completion, for runs that cannot suspend (a function
// body that is no generator or async body, a script, a callback): a yield or
// an await there is "Unexpected yield or await".
[[noreturn, gnu::cold]] void panic_unexpected_suspension();
inline Completion<Value> completion_of_run(const ExecutionOutcome& outcome) {
  if (outcome.kind == ExecutionOutcome::Kind::Return) return outcome.value;
  if (outcome.kind != ExecutionOutcome::Kind::Throw) [[unlikely]] panic_unexpected_suspension();
  return Thrown{outcome.value};
}

// A fresh interpreter state around the value stack and iterator stack last
// given back to the agent's pool (a value stack with room for 32 values
// when the pool is empty); every other stack empty, no result.
Vm vm_state_from_pool(Agent& agent);

// A callback that a built-in calls many times in a loop, prepared once.
// A plain script function or arrow with a simple parameter list, compiled
// code that needs no function environment, and no class constructor takes
// the prepared path: one interpreter frame from the pool serves every
// call, with the function and its executable rooted for the whole loop.
// A plain builtin function takes a shorter native path with the general
// call's step, guards, root scope and context, its record read once per
// collection instead of once per call. Every other callback is
// called through the general call. The record
// gives its frame back to the pool when it goes; its roots go with the
// built-in's root scope, which must outlive it.
class PreparedCall {
 public:
  PreparedCall(PreparedCall&&) noexcept = default;  // the moved-from record owns no frame
  PreparedCall& operator=(PreparedCall&&) = delete;
  ~PreparedCall();

  bool prepared() const { return frame_ != nullptr; }

 private:
  friend PreparedCall prepare_callback_call(Agent& agent, ScopedIndex callee);
  friend Completion<Value> call_prepared_callback(Agent& agent, PreparedCall& call, Value this_value,
                                                  ArgumentsList arguments);
  PreparedCall(Agent& agent, ScopedIndex callee) : agent_(agent), callee_(callee) {}
  // A plain builtin's value, behaviour and realm, read from its root and
  // record; a collection may renumber both handles, so they are kept with
  // the collection count they were read at.
  void read_plain_builtin();
  // The callee context every prepared call pushes (its environment the
  // closure's, no this binding yet), with the function's this mode and
  // closure environment, made from the function's record at the collection
  // count it was read at (a collection may renumber its handles).
  void read_context();

  Agent& agent_;
  ScopedIndex callee_;  // the callback as the built-in received it
  // Prepared only:
  std::unique_ptr<Vm> frame_;
  ScopedIndex function_;    // root kind 15
  ScopedIndex executable_;  // root kind 128
  std::uint16_t parameter_count_ = 0;
  bool fresh_declarative_environment_ = false;
  std::optional<ExecutionContext> context_;
  ThisMode this_mode_ = ThisMode::Lexical;
  EnvironmentHandle closure_environment_;
  std::uint64_t context_read_at_ = 0;
  // Whether the copied context holds the this binding of `bound_this_value_`.
  bool bound_this_ = false;
  Value bound_this_value_;
  bool plain_builtin_ = false;
  // Plain builtin only:
  Value builtin_value_;
  PlainBehaviour builtin_behaviour_ = nullptr;
  std::uint32_t builtin_realm_ = 0;
  std::uint64_t builtin_read_at_ = 0;
};

// Prepares the callback rooted at `callee` (a root of a function kind, or of
// a callable proxy, which takes the general call; another kind is
// "Attempted to convert mismatched Scoped").
PreparedCall prepare_callback_call(Agent& agent, ScopedIndex callee);
// Calls the callback once: for a plain builtin the step, the call guard,
// a context and the behaviour (the general call under collector stress, for
// its collection point); the general call for another callback that was
// not prepared; otherwise the call guard ("Maximum call stack size exceeded"),
// a context for the function, exactly its parameter count of argument
// slots (missing ones undefined, extra ones not passed), the run on the
// prepared frame, and the frame emptied and the context popped again
// whatever the outcome.
Completion<Value> call_prepared_callback(Agent& agent, PreparedCall& call, Value this_value, ArgumentsList arguments);

// [[Call]] of a script function. Plain functions and arrows whose code needs
// no function environment run in their closure's environment (or one new
// declarative environment over it) with the this value in the context; the
// others get a function environment. A class constructor throws TypeError
// "class constructors must be invoked with 'new'". Those whose plain call
// the interpreter runs inline take a one-call entry on the agent's spare
// interpreter state; the roots it pushes stay until the caller's root scope
// (call_function's) ends.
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
