// Destructuring assignment: the value in the result register assigned to
// an array or object assignment pattern. Array patterns run the iterator
// and close it on every abrupt exit; object patterns read by key and build
// the rest object without the keys already read.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

// Each answers true when the assignment always throws.
bool compile_array_destructuring_assignment(const azu::ArrayAssignmentPattern& pattern, CompileContext& ctx);
bool compile_object_destructuring_assignment(const azu::ObjectAssignmentPattern& pattern, CompileContext& ctx);
// Assigns the result register to any target (a pattern recurses); a member
// target is evaluated after the value.
bool assign_to_destructuring_target(const azu::AssignmentTarget& target, CompileContext& ctx);
// The reference of an identifier or member target; a var or undeclared
// global is resolved at once.
ExpressionResult compile_simple_assignment_target(const azu::AssignmentTarget& target, CompileContext& ctx);

}  // namespace kelvo
