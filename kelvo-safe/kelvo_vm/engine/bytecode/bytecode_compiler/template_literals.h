// Template literals. Untagged: one constant when the template has no
// substitution, else a ConcatStrings of its parts and substitutions. Tagged:
// a call of the tag with the site's template object, built once at compile
// time and kept as a constant, then the substitutions.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_template_literal(const azu::TemplateLiteral& node, CompileContext& ctx);
ExpressionResult compile_tagged_template_expression(const azu::TaggedTemplate& node, CompileContext& ctx);

}  // namespace kelvo
