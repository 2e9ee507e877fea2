// Function objects made by compiled code (ops_function.cpp).
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

namespace kelvo {

// InstantiateArrowFunctionExpression and InstantiateOrdinaryFunctionExpression;
// none for another opcode.
std::optional<Status> op_function(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);

// InstantiateOrdinaryFunctionExpression or InstantiateArrowFunctionExpression
// (`op`) of the entry `index` of the running executable `exe` in the
// interpreter loop, whose result register holds `result`: the new closure,
// or empty when its contextual name is a key to convert first or the entry
// is out of range (the general path then runs the instruction). A name
// taken from the result register is spent: the caller's register gets the
// closure. Runs no script code and never collects.
Value vm_closure_without_conversion(Agent& agent, const Vm& vm, Value result, const ExecutableRecord& exe, Op op,
                                    std::uint16_t index);

// The object and array literal instructions (ops_literals.cpp); none for
// another opcode.
std::optional<Status> op_literal(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// A key value as a property key: at once for a primitive, through
// ToPrimitive with the `Vm` parked for an object.
Completion<PropertyKey> vm_property_key_of(Agent& agent, Vm& vm, Value v);

// Runs a script function's body by its kind once its execution context and
// environment are in place ([[Call]] and [[Construct]]): a plain function's
// return value or throw. Generator and async bodies stop as not yet
// implemented until their records exist.
Completion<Value> ordinary_call_evaluate_body(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                              ArgumentsList arguments);

// A method, getter, setter or class constructor from the running
// executable's function-table entry `index`: the given function prototype
// (none: the realm's %Function.prototype%), the running lexical and private
// environments, its own this. The caller sets
// the home object and the name, and for a generator kind its "prototype"
// (vm_define_generator_prototype).
BaseIndex<ECMAScriptFunctionRecord> create_method_function(Agent& agent, ScopedIndex executable, std::uint16_t index,
                                                           Object prototype = Object::none());
// "prototype" of a generator or async generator function: a new object
// inheriting from the realm's %GeneratorFunction.prototype.prototype% (or
// the async one), writable, neither enumerable nor configurable.
void vm_define_generator_prototype(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, ECMAScriptFunctionKind kind);
// "prototype" of a function declaration or expression just made and named
// (an ordinary function: function_prototype_create; a generator kind:
// vm_define_generator_prototype; none for the async kinds). Unless the
// agent's eager switch is on, or the function already has a backing object,
// it is only marked pending: the first reader of its backing object makes
// it (ecmascript_function_make_pending_prototype), so that a function whose
// "prototype" nothing observes never gets one.
void vm_define_function_prototype(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f, ECMAScriptFunctionKind kind);

}  // namespace kelvo
