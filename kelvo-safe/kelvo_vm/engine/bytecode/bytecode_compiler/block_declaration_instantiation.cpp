#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"

#include <algorithm>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

using ScopeRecords = BlockScopeRecords;

void instantiate_lexical_name(CompileContext& ctx, ScopeRecords& records, const azu::BindingIdentifier& id,
                              bool constant) {
  create_block_binding_or_slot(ctx, records, id, constant);
}

// A block function whose binding the analysis moved to the enclosing var
// scope, or joined to a var binding there (sloppy code): the function is
// stored into that var binding.
void instantiate_function_declaration(CompileContext& ctx, ScopeRecords& records, const azu::Function& f) {
  const azu::BindingIdentifier& id = *f.id;
  const azu::semantic::ScopingTables& s = ctx.tables->scoping;
  if (is_hoisted_block_function(*ctx.tables, id.symbol_id) ||
      (s.block_function_targets.contains(id.symbol_id) &&
       s.symbol_scope(id.symbol_id) != s.scope_parent(f.scope_id))) {
    instantiate_function_expression(ctx, f);
    emit_put_value(semantic_symbol_reference_resolve(id, ctx), ctx);
    return;
  }
  if (scoping_find_symbol_binding(*ctx.tables, id.symbol_id, &ctx)) {
    instantiate_lexical_name(ctx, records, id, false);
    instantiate_function_expression(ctx, f);
    emit_initialize_binding(semantic_symbol_reference_resolve(id, ctx), ctx);
  } else {
    instantiate_function_expression(ctx, f);
    push_local_binding(ctx, id.symbol_id, binding_name_value(ctx, id.name), true);
    records.push_back(kRecordSlot);
  }
}

}  // namespace

void drop_block_scope_records(CompileContext& ctx, const BlockScopeRecords& records) {
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (*it == kRecordSlot) {
      pop_stack_value(ctx);
    } else {
      exit_declarative_environment(ctx);
    }
  }
}

bool is_hoisted_block_function(const azu::semantic::SemanticTables& tables, azu::SymbolId symbol) {
  const azu::semantic::ScopingTables& s = tables.scoping;
  if ((s.symbol_bits_of(symbol) & azu::semantic::symbol_bits::FunctionBinding) == 0) return false;
  azu::NodeId node = s.symbol_node(symbol);
  // A function expression's own name lives in its scope too.
  if (tables.nodes.kind(node) != azu::semantic::NodeKind::Function) return false;
  if (static_cast<const azu::Function*>(tables.nodes.item(node))->kind != azu::FunctionForm::Declaration) return false;
  return tables.nodes.scope(node) != s.symbol_scope(symbol);
}

std::vector<azu::SymbolId> hoisted_block_function_names(const azu::semantic::SemanticTables& tables,
                                                        azu::ScopeId scope) {
  std::vector<azu::SymbolId> out;
  for (azu::SymbolId symbol : azu::semantic::collect_binding_symbols(tables.scoping.bindings[scope.index()])) {
    if (is_hoisted_block_function(tables, symbol)) out.push_back(symbol);
  }
  std::sort(out.begin(), out.end(), [](azu::SymbolId a, azu::SymbolId b) { return a.index() < b.index(); });
  return out;
}

void instantiate_block_declarations(std::span<const azu::List<azu::Statement>* const> lists, CompileContext& ctx,
                                    BlockScopeRecords& records) {
  for (const azu::List<azu::Statement>* list : lists) {
    for (const azu::Statement& statement : *list) {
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
        case azu::stmt_tag::LabelledStatement: break;
        default:
          if (statement.tag >= azu::stmt_tag::InterfaceDeclaration) fatal_unreachable();  // type syntax, module items
          break;
      }
    }
  }
  for (const azu::Function* f : function_declarations_in(lists)) instantiate_function_declaration(ctx, records, *f);
}

StatementResult compile_block_scope_analysis(const azu::BlockStatement& block, CompileContext& ctx) {
  ScopeRecords records;
  const azu::List<azu::Statement>* lists[] = {&block.body};
  instantiate_block_declarations(lists, ctx, records);
  StatementResult result = compile_statement_list(block.body, ctx);
  drop_block_scope_records(ctx, records);
  return result;
}

}  // namespace kelvo
