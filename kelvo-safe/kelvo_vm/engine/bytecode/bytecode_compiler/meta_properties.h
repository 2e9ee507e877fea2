// new.target, import.meta and import(): each ends in one operand-free
// instruction whose work belongs to the interpreter; the compiler only
// arranges the operands.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

void compile_meta_property(const azu::MetaProperty& node, CompileContext& ctx);
ExpressionResult compile_import_expression(const azu::ImportCall& node, CompileContext& ctx);

}  // namespace kelvo
