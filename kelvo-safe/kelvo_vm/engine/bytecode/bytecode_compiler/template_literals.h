// Untagged template literals: one constant when the template has no
// substitution, else a ConcatStrings of its parts and substitutions.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_template_literal(const azu::TemplateLiteral& node, CompileContext& ctx);

}  // namespace kelvo
