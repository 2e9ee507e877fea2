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

// A block function's own binding, made and set on entering its block.
void instantiate_function_declaration(CompileContext& ctx, ScopeRecords& records, const azu::Function& f) {
  const azu::BindingIdentifier& id = *f.id;
  // A slot the function body set aside.
  if (const LocalBinding* local = find_local_binding(ctx, id.symbol_id, kLocalSlotBinding)) {
    instantiate_function_expression(ctx, f);
    emit_put_value(ExpressionResult::index(local->slot, true, local->name), ctx);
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
    } else if (*it == kRecordKeptValue) {
      pop_stack_discard(ctx);
    } else {
      exit_declarative_environment(ctx);
    }
  }
}

namespace {

// In function code a block function's var binding that nothing reads (no
// reference, no direct eval that could name it) is left out.
bool block_function_var_observed(const azu::semantic::ScopingTables& s, azu::SymbolId var) {
  constexpr std::uint16_t kObserving = azu::semantic::scope_bits::ProgramScope | azu::semantic::scope_bits::HasDirectEval;
  return (s.scope_flags(s.symbol_scope(var)) & kObserving) != 0 || !s.symbol_references(var).empty();
}

// Whether the block function's name, resolved from its block, reaches the
// global binding: no with or direct eval around, the block's own binding in
// a slot, and no binding of the name (a catch parameter) in a scope between.
bool global_site_reaches(const azu::semantic::SemanticTables& tables, const azu::BindingIdentifier& id,
                         CompileContext& ctx) {
  const azu::semantic::ScopingTables& s = tables.scoping;
  azu::ScopeId root = azu::ScopeId::from_index(0);
  if (!scope_chain_is_plain(tables, id.node_id, root, &ctx) || scoping_find_symbol_binding(tables, id.symbol_id, &ctx)) {
    return false;
  }
  for (azu::ScopeId scope = s.scope_parent(s.symbol_scope(id.symbol_id)); scope.has() && scope != root;
       scope = s.scope_parent(scope)) {
    if (s.bindings[scope.index()].find(id.name, s.symbol_names)) return false;
  }
  return true;
}

}  // namespace

azu::SymbolId block_function_var(const azu::semantic::SemanticTables& tables, azu::SymbolId symbol) {
  const azu::semantic::ScopingTables& s = tables.scoping;
  if (s.block_function_vars.empty()) return {};
  auto it = s.block_function_vars.find(symbol);
  if (it == s.block_function_vars.end() || !block_function_var_observed(s, it->second)) return {};
  return it->second;
}

std::vector<azu::SymbolId> hoisted_block_function_names(const azu::semantic::SemanticTables& tables,
                                                        azu::ScopeId scope) {
  std::vector<azu::SymbolId> out;
  const azu::semantic::ScopingTables& s = tables.scoping;
  if (s.block_function_made_vars.empty()) return out;
  for (azu::SymbolId symbol : azu::semantic::collect_binding_symbols(s.bindings[scope.index()], s.symbol_names)) {
    if (s.block_function_made_vars.contains(symbol) && block_function_var_observed(s, symbol)) out.push_back(symbol);
  }
  std::sort(out.begin(), out.end(), [](azu::SymbolId a, azu::SymbolId b) { return a.index() < b.index(); });
  return out;
}

void compile_block_function_var_write(const azu::Function& f, CompileContext& ctx) {
  if (!f.id || !f.id->symbol_id.has() || ctx.tables == nullptr) return;
  azu::SymbolId var = block_function_var(*ctx.tables, f.id->symbol_id);
  if (!var.has()) return;
  emit_get_value(semantic_symbol_reference_resolve(*f.id, ctx), ctx);
  if (const LocalBinding* local = find_local_binding(ctx, var, kLocalSlotBinding)) {
    emit_put_value(ExpressionResult::index(local->slot, true, local->name), ctx);
    return;
  }
  // A script's global var, where its name resolves to it from the block:
  // its global site.
  if (ctx.global_rooted && f.id->node_id != azu::kUnsetNodeId && global_site_reaches(*ctx.tables, *f.id, ctx)) {
    azu::BindingIdentifier target = *f.id;
    target.symbol_id = var;
    ExpressionResult r = semantic_symbol_reference_resolve(target, ctx);
    if (r.kind == ResultKind::SiteResolvedReference) {
      emit_put_value(r, ctx);
      return;
    }
    // No site was left: the reference the variable environment gives below
    // replaces the one just made.
  }
  // Straight to the variable environment: a catch parameter or the block's
  // own binding of the name may lie between.
  emit_instruction_with_identifier(ctx, Op::ResolveVariableBinding, binding_name_key(ctx, f.id->name));
  emit_put_value(ExpressionResult::stack(binding_name_value(ctx, f.id->name)), ctx);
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
  // Block entry makes its functions through the result register: in script
  // and eval code the completion value so far is set aside meanwhile.
  bool keep = !ctx.statement_body && ctx.entry != EntryKind::Module && !function_declarations_in(lists).empty();
  std::uint32_t kept = 0;
  if (keep) {
    kept = push_stack_value(ctx, true);
    emit_instruction(ctx, Op::LoadReplace);
    records.push_back(kRecordKeptValue);
  }
  instantiate_block_declarations(lists, ctx, records);
  if (keep) emit_instruction_with_index(ctx, Op::GetValueFromIndex, kept);
  StatementResult result = compile_statement_list(block.body, ctx);
  drop_block_scope_records(ctx, records);
  return result;
}

}  // namespace kelvo
