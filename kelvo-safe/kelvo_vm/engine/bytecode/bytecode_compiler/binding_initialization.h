// Initialising declared bindings: storing the result register into the
// binding or bindings a declaration target names (an identifier or a
// destructuring pattern), the stack slots of bindings that need no
// environment record, and the var bindings of a function's prologue.
//
// Patterns come in two forms. The general form evaluates defaults and
// computed keys with ordinary instructions and walks array patterns with the
// iterator instructions. The simple form, for patterns without any default
// or computed key, is one group of binding-pattern instructions that the
// interpreter runs by itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_index/index.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

// Binds the value in the result register to the target; initialises or
// assigns by the context's `initialize_bindings`. True when the store always
// throws (callers stop compiling the rest of their list).
bool compile_binding_initialization(azu::BindingPattern target, CompileContext& ctx);
// A binding element with an initialiser: the default replaces undefined.
bool compile_binding_element_with_default(azu::BindingPattern target, const azu::Expression& init, CompileContext& ctx);

// An initialiser for an identifier target already resolved: a resolved
// reference is kept on the reference stack while it runs, and an anonymous
// function gets the binding's name. False when it always throws.
bool compile_initialiser_for_binding(const ExpressionResult& target, const azu::BindingIdentifier& id,
                                     const azu::Expression& init, CompileContext& ctx);
// The references kept in the reference register.
bool lives_in_reference_register(ResultKind kind);
// An arrow, or a function or class expression without a name (through
// parentheses): it takes the name of the binding it initialises.
bool is_anonymous_function_definition(azu::Expression expression);

// Initialises the binding the result designates with the result register.
// `skip_local`: a stack slot already holds the value.
Outcome emit_initialize_binding(const ExpressionResult& result, CompileContext& ctx, bool skip_local = false);

// Starts the test whether the result register holds undefined; answers the
// jump slot taken when it does not. The caller compiles the default, emits
// Load, binds the slot and emits Store: the result register then holds the
// value or its default.
std::uint32_t emit_default_value_test(CompileContext& ctx);

// A reference to the named property of the value in the result register.
ExpressionResult emit_static_property_reference(std::string_view name, CompileContext& ctx);

// The simple form over an element list (holes are null patterns) whose
// source is the open iterator or the argument list; `rest` may be null.
void compile_simple_array_binding_pattern(CompileContext& ctx, std::span<const azu::BindingPattern> elements,
                                          const azu::BindingPattern* rest, std::uint32_t count, bool initialise);
// The simple form over the object in the result register.
void compile_simple_object_binding_pattern(const azu::ObjectBindingPattern& pattern, CompileContext& ctx,
                                           bool initialise);

// A new stack slot for the symbol, filled from the result register or with
// undefined; answers the slot.
std::uint32_t push_local_binding(CompileContext& ctx, azu::SymbolId symbol, Value name, bool from_result);

// Creates a mutable binding for the name and initialises it to undefined
// (`create` false: the binding exists already).
void emit_initialize_named_undefined(CompileContext& ctx, PropertyKey name, bool create);

// The var names of a function's prologue.
struct VarBindingState {
  std::vector<std::string_view>& instantiated;
  // Set when a name got an environment binding.
  bool& environment_binding;
  // Counts the stack slots taken.
  std::uint32_t& slots;
};
// One var name: an environment binding initialised to undefined, or a stack
// slot; nothing when the name is already instantiated.
void instantiate_var_binding(VarBindingState& state, CompileContext& ctx, std::string_view name, azu::SymbolId symbol);

// The entries of a separate variable environment: (initial value, name)
// pairs on the stack that InitializeVariableEnvironment takes.
struct VarEnvironmentState {
  std::vector<std::string_view>& instantiated;
  const std::vector<std::string_view>& parameter_names;
  const std::vector<std::string_view>& function_names;
};
// Pushes one pair unless the name is already instantiated; answers whether it
// pushed. A parameter's var starts with the parameter's value.
bool push_var_environment_entry(VarEnvironmentState& state, CompileContext& ctx, std::string_view name);

// A default value or a computed key anywhere in the target.
bool binding_pattern_contains_expression(azu::BindingPattern target);
// Clears `flag` when the target binds the name "arguments".
void binding_pattern_clear_if_arguments(azu::BindingPattern target, bool& flag);

}  // namespace kelvo
