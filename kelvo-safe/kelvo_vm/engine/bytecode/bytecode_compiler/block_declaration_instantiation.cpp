#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"

#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// What the block created, in order: 0 a stack slot, 1 its environment.
using ScopeRecords = std::vector<std::uint8_t>;

void instantiate_lexical_name(CompileContext& ctx, ScopeRecords& records, const azu::BindingIdentifier& id,
                              bool constant) {
  if (scoping_find_symbol_binding(*ctx.tables, id.symbol_id, &ctx)) {
    bool entered = false;
    for (std::uint8_t r : records) entered = entered || r == 1;
    if (!entered) {
      enter_declarative_environment(ctx);
      records.push_back(1);
    }
    emit_instruction_with_identifier(ctx, constant ? Op::CreateImmutableBinding : Op::CreateMutableBinding,
                                     binding_name_key(ctx, id.name));
  } else {
    push_local_binding(ctx, id.symbol_id, binding_name_value(ctx, id.name), false);
    records.push_back(0);
  }
}

}  // namespace

StatementResult compile_block_scope_analysis(const azu::BlockStatement& block, CompileContext& ctx) {
  ScopeRecords records;
  for (const azu::Statement& statement : block.body) {
    switch (statement.tag) {
      case azu::stmt_tag::VariableDeclaration: {
        const auto* declaration = statement.as<azu::VariableDeclaration>();
        if (declaration->kind == azu::VariableDeclarationKind::Var) break;
        bool constant = declaration->kind == azu::VariableDeclarationKind::Const;
        for (const azu::VariableDeclarator& d : declaration->declarations) {
          sdo::bound_names(d.id, [&](const azu::BindingIdentifier& id) {
            instantiate_lexical_name(ctx, records, id, constant);
          });
        }
        break;
      }
      case azu::stmt_tag::ClassDeclaration: {
        const auto* k = statement.as<azu::Class>();
        if (k->id) instantiate_lexical_name(ctx, records, *k->id, false);
        break;
      }
      case azu::stmt_tag::FunctionDeclaration:
        record_unsupported_syntax(ctx, "not yet implemented: block functions");
        break;
      case azu::stmt_tag::LabelledStatement: {
        azu::Statement body = statement.as<azu::LabelledStatement>()->body;
        while (body.tag == azu::stmt_tag::LabelledStatement) body = body.as<azu::LabelledStatement>()->body;
        if (body.tag == azu::stmt_tag::FunctionDeclaration) {
          record_unsupported_syntax(ctx, "not yet implemented: block functions");
        }
        break;
      }
      default:
        if (statement.tag >= azu::stmt_tag::InterfaceDeclaration) fatal_unreachable();  // type syntax, module items
        break;
    }
  }
  StatementResult result = compile_statement_list(block.body, ctx);
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (*it == 0) {
      pop_stack_value(ctx);
    } else {
      exit_declarative_environment(ctx);
    }
  }
  return result;
}

}  // namespace kelvo
