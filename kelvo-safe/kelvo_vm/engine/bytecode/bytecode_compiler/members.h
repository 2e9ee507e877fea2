// Member access: `object.name`, `object[key]`, `object.#name`, `super.name`
// and `super[key]` become property references the caller reads, writes,
// deletes, calls or updates; an optional link also tests its object and
// adds its short-circuit jump to the chain being compiled.
#pragma once

#include <optional>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_static_member_expression(const azu::StaticMemberExpression& node, CompileContext& ctx);
ExpressionResult compile_computed_member_expression(const azu::ComputedMemberExpression& node, CompileContext& ctx);
ExpressionResult compile_private_member_expression(const azu::PrivateMemberExpression& node, CompileContext& ctx);
// The object of a member expression into the result register; an optional
// link leaves a copy on the value stack and jumps to the chain's end when it
// is null or undefined. False when the object always throws.
bool compile_member_object(const azu::Expression& object, bool optional, CompileContext& ctx);
// The property key a compile-time constant converts to (none for values
// that are not primitives).
std::optional<PropertyKey> constant_property_key(CompileContext& ctx, const KnownConstant& constant);
// A private name operand (the text without `#`).
PropertyKey private_name_operand(CompileContext& ctx, std::string_view name);

}  // namespace kelvo
