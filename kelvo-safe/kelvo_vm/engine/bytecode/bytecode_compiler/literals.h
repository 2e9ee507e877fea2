// Array literals: one ArrayFromStack of pushed values when every element is
// an expression, else an array grown by pushes, holes and spread loops.
// Object literals: one ObjectCreateWithShape with a shape decided here when
// every key is a distinct static name, else an object grown property by
// property.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_array_expression(const azu::ArrayLiteral& node, CompileContext& ctx);
ExpressionResult compile_object_expression(const azu::ObjectLiteral& node, CompileContext& ctx);

// A method, getter or setter whose key is on the stack top: compiles its
// function and emits the defining instruction with the entry's name state
// and the extra operand (the enumerable flag, or a private method's kind).
// The function's source text runs from `text_start` (the start of the
// method definition) to the end of its body.
void emit_define_method(CompileContext& ctx, Op op, const azu::Function* function, std::uint8_t name_state,
                        std::uint16_t extra, std::uint32_t text_start);
// The start of a class element's method definition: after the `static`
// keyword of a static element and the white space and comments behind it.
std::uint32_t method_definition_start(const CompileContext& ctx, std::uint32_t element_start, bool is_static);

}  // namespace kelvo
