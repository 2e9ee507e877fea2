// Does a function's own code reach its this environment or its arguments
// object? One read-only walk over the parameters and the body, nested arrow
// functions included, nested ordinary functions and class element bodies not.
#pragma once

#include <cstdint>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/tree_walk.h"

namespace kelvo::bc {

// Zero-filled by the caller; the flags only ever turn true and `arrow_depth`
// is back at its value after every complete visit.
struct FunctionEnvironmentUse {
  uint32_t arrow_depth = 0;
  // A `super`, a `new.target`, or a `this` inside a nested arrow function.
  bool uses_this_environment = false;
  // An identifier reference `arguments` at any depth, or a direct-eval-shaped call.
  bool uses_arguments = false;
  // `arguments` inside a nested arrow function, or a direct-eval-shaped call.
  bool arguments_captured = false;
  // The `arguments` references, and the calls `E.apply(T, arguments)`
  // among them (none when the walk stopped early).
  uint32_t arguments_references = 0, arguments_applied = 0;
};

// The four visits; `budget` is the compile's (null outside a compile).
void function_environment_use_visit_formal_parameter(FunctionEnvironmentUse& use, const azu::FormalParameter& parameter,
                                                     sdo::WalkBudget* budget = nullptr);
void function_environment_use_visit_binding_rest_element(FunctionEnvironmentUse& use,
                                                         const azu::BindingRestElement& rest,
                                                         sdo::WalkBudget* budget = nullptr);
void function_environment_use_visit_statement(FunctionEnvironmentUse& use, azu::Statement statement,
                                              sdo::WalkBudget* budget = nullptr);
void function_environment_use_visit_expression(FunctionEnvironmentUse& use, azu::Expression expression,
                                               sdo::WalkBudget* budget = nullptr);

// The function-body compiler's drive: each formal parameter, the rest
// parameter's decorators and pattern, then each body statement (the directive
// prologue is not visited). Either part may be absent. With
// `loop_references`, the same walk also gathers what the kept-capture walk
// gathers over the body: the references inside the body's own loops, in walk
// order, nested functions, arrow functions and classes not entered (empty
// when the budget stopped the walk).
FunctionEnvironmentUse analyse_function_environment_use(const azu::FormalParameters* params,
                                                        const azu::FunctionBody* body,
                                                        sdo::WalkBudget* budget = nullptr,
                                                        std::vector<azu::ReferenceId>* loop_references = nullptr);

}  // namespace kelvo::bc
