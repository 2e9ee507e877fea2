// The statement dispatcher and the simple statements: expression, empty,
// debugger, block, if, return, throw, with and variable declarations.
// Statement lists stop at the first statement that never completes; code
// after it is not compiled.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

StatementResult compile_statement(const azu::Statement& statement, CompileContext& ctx);
// The statements in order, stopping after the first abrupt one.
StatementResult compile_statement_list(const azu::List<azu::Statement>& statements, CompileContext& ctx);
// A script's or eval code's statements: those before the last expression
// statement are compiled without their completion values, which that
// statement's value replaces.
StatementResult compile_script_statement_list(const azu::List<azu::Statement>& statements, CompileContext& ctx);
// var, let and const declarations: each declarator's initialiser into its
// binding (let and const without one get undefined).
StatementResult compile_variable_declaration(const azu::VariableDeclaration& declaration, CompileContext& ctx);

}  // namespace kelvo
