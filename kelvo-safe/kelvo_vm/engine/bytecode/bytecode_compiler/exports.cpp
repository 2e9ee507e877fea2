/*
 * Compiles module export statements to bytecode and tells the caller whether control goes on after
 * them. A default export that declares its own name is bound to that name. Any other default value
 * is first brought into the result register and then written to the `*default*` binding. A named
 * export forwards its variable or class declaration to the statement compiler.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/exports.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

namespace etag = azu::expr_tag;
namespace stag = azu::stmt_tag;

// Answered when the exported value always throws; the code that would initialise the binding is
// then left out, since nothing can reach it.
constexpr std::uint8_t kExportThrows = static_cast<std::uint8_t>(AbruptKind::Throw);

// An abrupt kind is passed on as its own number, so a throw answers 0, while normal completion
// answers 4, which no abrupt kind uses.
std::uint8_t result_code(const StatementResult& r) {
  return r.kind == StatementResult::Kind::Normal ? kExportContinues : static_cast<std::uint8_t>(r.abrupt);
}

// The anonymous value that follows is named "default" (named evaluation
// takes the name from the result register).
void name_default(CompileContext& ctx) {
  emit_instruction_with_constant(ctx, Op::StoreConstant, string_from_text(ctx.agent->heap, "default"));
  ctx.naming = 0;
}

// The value in the result register initialises the module's default binding.
void initialize_default_binding(CompileContext& ctx) {
  // The asterisks make this a name no source identifier can spell, so the binding cannot clash
  // with a variable in the module.
  Value name = string_from_text(ctx.agent->heap, "*default*");
  emit_instruction_with_identifier(ctx, Op::ResolveBinding, PropertyKey::from_value_unchecked(name));
  emit_instruction(ctx, Op::InitializeReferencedBinding);
}

// Wraps the node without copying it, so the class must outlive the statement. The cast is needed
// because the statement holds a non-const pointer.
azu::Statement class_declaration(const azu::Class& node) {
  return azu::Statement{stag::ClassDeclaration, const_cast<azu::Class*>(&node)};
}

}  // namespace

std::uint8_t compile_export_default_declaration(const azu::ExportDefaultDeclaration& node, CompileContext& ctx) {
  azu::ExportDefaultValue v = node.declaration;
  if (!v) fatal_unreachable("an export default without a value");
  switch (v.tag) {
    case etag::DefaultFunction: {
      const auto& function = *v.as<azu::Function>();
      // For `export default function f() {}` the closure goes to the binding `f`, and `*default*`
      // is not touched here.
      if (function.id) {
        instantiate_function_expression(ctx, function);
        emit_put_value(semantic_symbol_reference_resolve(*function.id, ctx), ctx);
      } else {
        // The name has to be in the result register before the closure is created, because
        // creating the closure puts the function there in its place.
        name_default(ctx);
        instantiate_function_expression(ctx, function);
        initialize_default_binding(ctx);
      }
      return kExportContinues;
    }
    case etag::DefaultClass: {
      const auto& c = *v.as<azu::Class>();
      // A named class is a class declaration; an anonymous one is a class
      // expression named "default".
      if (c.id) return result_code(compile_statement(class_declaration(c), ctx));
      name_default(ctx);
      // The same node is retagged as a class expression, so it takes the ordinary expression path.
      if (!compile_expression_value(azu::Expression{etag::ClassExpression, v.node}, ctx)) return kExportThrows;
      initialize_default_binding(ctx);
      return kExportContinues;
    }
    case etag::DefaultInterface: fatal_unreachable();
    default: {
      azu::Expression e = azu::retag<azu::Expression>(v);
      // Only anonymous function definitions take the name: `export default () => 1` is named
      // "default", while for `export default a + b` no name is stored.
      if (is_anonymous_function_definition(e)) name_default(ctx);
      if (!compile_expression_value(e, ctx)) return kExportThrows;
      initialize_default_binding(ctx);
      return kExportContinues;
    }
  }
}

std::uint8_t compile_export_named_declaration(const azu::ExportNamedDeclaration& node, CompileContext& ctx) {
  // A list such as `export { a, b }` has no declaration, so there is nothing to run.
  if (!node.declaration) return kExportContinues;
  switch (node.declaration.tag) {
    case stag::VariableDeclaration:
    case stag::ClassDeclaration:
      // Any abrupt result is answered as a throw here, whereas result_code keeps the kind.
      return compile_statement(node.declaration, ctx).kind == StatementResult::Kind::Normal ? kExportContinues
                                                                                           : kExportThrows;
    // Function declarations are hoisted: their bindings are filled before the module body runs.
    case stag::FunctionDeclaration: return kExportContinues;
    default: fatal_unreachable();  // type-syntax declarations
  }
}

}  // namespace kelvo
