#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_environment_use.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_table.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/kept_captures.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/lazy_function.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/split_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace sem = azu::semantic;

namespace {

// Gives back a list the rest of a body's compile no longer reads, so that
// it is not held while the nested functions and the body compile.
template <class... Lists>
void give_back(Lists&... lists) {
  (Lists().swap(lists), ...);
}

// The compile budget as the analyses' walk budget: true stops the walk.
class ContextWalkBudget final : public sdo::WalkBudget {
 public:
  explicit ContextWalkBudget(CompileContext& ctx) : ctx_(ctx) {}
  bool charge_node() override { return !compile_budget_poll(ctx_); }
  bool stack_exhausted() override { return !compile_budget_enter(ctx_); }

 private:
  CompileContext& ctx_;
};

struct FunctionParts {
  const azu::FormalParameters* params = nullptr;
  const azu::FunctionBody* body = nullptr;
  azu::ScopeId scope;
  bool arrow_expression = false;
};

FunctionParts parts_of(const FunctionCompileRecord& record) {
  FunctionParts p;
  if (record.kind == FunctionKind::Arrow || record.kind == FunctionKind::AsyncArrow) {
    const auto* arrow = static_cast<const azu::ArrowFunction*>(record.node);
    p.params = arrow->params;
    p.body = arrow->body;
    p.scope = arrow->scope_id;
    p.arrow_expression = arrow->expression;
  } else {
    const auto* function = static_cast<const azu::Function*>(record.node);
    p.params = function->params;
    p.body = function->body;
    p.scope = function->scope_id;
  }
  if (p.body == nullptr) engine_fatal("ECMAScriptFunction cannot refer to a TypeScript function declaration");
  // Only the functions compiled apart leave their parameters out, and only
  // in the parse of the code around them.
  if (p.params != nullptr && p.params->left_out) engine_fatal("a function compiled without its parameters");
  return p;
}

bool contains_name(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void push_counted_slot(CompileContext& ctx, std::uint32_t& slots, azu::SymbolId symbol, std::string_view name) {
  push_local_binding(ctx, symbol, binding_name_value(ctx, name), false);
  ++slots;
}

void emit_create_binding(CompileContext& ctx, std::string_view name, bool immutable) {
  emit_instruction_with_identifier(ctx, immutable ? Op::CreateImmutableBinding : Op::CreateMutableBinding,
                                   binding_name_key(ctx, name));
}

}  // namespace

std::vector<const azu::Function*> function_declarations_in(const azu::List<azu::Statement>& statements) {
  const azu::List<azu::Statement>* lists[] = {&statements};
  return function_declarations_in(lists);
}

std::vector<const azu::Function*> function_declarations_in(std::span<const azu::List<azu::Statement>* const> lists) {
  std::vector<const azu::Function*> all;
  for (const azu::List<azu::Statement>* statements : lists) {
    for (azu::Statement s : *statements) {
      while (s.tag == azu::stmt_tag::LabelledStatement) s = s.as<azu::LabelledStatement>()->body;
      if (s.tag != azu::stmt_tag::FunctionDeclaration) continue;
      const auto* f = s.as<azu::Function>();
      if (!f->id) engine_fatal("function declaration without a name");
      all.push_back(f);
    }
  }
  std::vector<const azu::Function*> last;
  for (std::size_t i = 0; i < all.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < all.size() && !later; ++j) later = all[j]->id->name == all[i]->id->name;
    if (!later) last.push_back(all[i]);
  }
  return last;
}

FunctionKind function_kind_of(const azu::Function& f) {
  if (f.generator) return f.is_async ? FunctionKind::AsyncGenerator : FunctionKind::Generator;
  return f.is_async ? FunctionKind::Async : FunctionKind::Normal;
}

FunctionKind arrow_kind_of(const azu::ArrowFunction& a) { return a.is_async ? FunctionKind::AsyncArrow : FunctionKind::Arrow; }

FunctionDefinition instantiate_ordinary_function_object(FunctionKind kind, const azu::Node& node,
                                                        std::uint32_t executable, bool strict) {
  const azu::FormalParameters* params = kind == FunctionKind::Arrow || kind == FunctionKind::AsyncArrow
                                            ? static_cast<const azu::ArrowFunction&>(node).params
                                            : static_cast<const azu::Function&>(node).params;
  FunctionDefinition d;
  d.span_start = node.span.start;
  d.span_end = node.span.end;
  d.executable = executable;
  d.kind = static_cast<std::uint8_t>(kind);
  d.strict = strict ? 1 : 0;
  // The parameters before the first default value or rest parameter.
  if (params != nullptr && params->left_out) {
    d.expected_argument_count = params->leading;
  } else if (params != nullptr) {
    for (const azu::FormalParameter& p : params->items) {
      if (p.initializer || p.pattern.tag == azu::misc_tag::DefaultedBinding) break;
      ++d.expected_argument_count;
    }
  }
  return d;
}

FunctionEnvironmentNeed compile_function_body(CompileContext& ctx, const FunctionCompileRecord& record) {
  if (ctx.agent->internal_tracing != 0 && ctx.agent->host_hooks != nullptr) {
    ctx.agent->host_hooks->write_trace("\n=== Compiling Function ===\n\n");
  }
  const sem::SemanticTables& tables = *record.tables;
  FunctionParts parts = parts_of(record);
  ContextWalkBudget budget(ctx);
  bool is_arrow = record.kind == FunctionKind::Arrow || record.kind == FunctionKind::AsyncArrow;
  ctx.statement_body = !is_arrow || !parts.arrow_expression;
  // Normal functions, class constructors and arrows keep captures; the
  // environment-use walk gathers their candidates on its way.
  bool keeps_captures = record.kind == FunctionKind::Normal || record.kind == FunctionKind::ClassConstructor ||
                        record.kind == FunctionKind::Arrow;
  std::vector<azu::ReferenceId> loop_references;
  bc::FunctionEnvironmentUse use = bc::analyse_function_environment_use(
      parts.params, parts.body, &budget, keeps_captures && parts.body != nullptr ? &loop_references : nullptr);
  if (!parts.scope.has()) fatal_unreachable("function without a scope");
  std::uint16_t scope_flags = tables.scoping.scope_flags(parts.scope);
  bool direct_eval = (scope_flags & sem::scope_bits::HasDirectEval) != 0;
  // A sloppy direct eval of the function's own code (not of a function
  // inside it) may declare vars in the call's var environment: the lexical
  // declarations then get an environment of their own.
  bool eval_declares_vars = !ctx.strict && (scope_flags & sem::scope_bits::ResolvesByName) != 0;
  bool needs_function_environment = use.uses_this_environment || direct_eval;
  bool environment_bindings_made = false;

  std::uint32_t parameter_count = parts.params != nullptr ? parts.params->items.size : 0;
  const azu::BindingRestElement* rest = parts.params != nullptr && parts.params->rest != nullptr
                                            ? &parts.params->rest->rest
                                            : nullptr;
  // Parameters and their patterns, the rest parameter's last.
  std::vector<azu::BindingPattern> patterns;
  bool has_parameter_expressions = rest != nullptr && binding_pattern_contains_expression(rest->argument);
  bool plain_parameters = true;
  if (parts.params != nullptr) {
    for (const azu::FormalParameter& p : parts.params->items) {
      patterns.push_back(p.pattern);
      has_parameter_expressions = has_parameter_expressions || p.initializer || binding_pattern_contains_expression(p.pattern);
      plain_parameters = plain_parameters && !p.initializer && p.pattern.tag == azu::misc_tag::BindingIdentifier;
    }
  }

  // A separate variable environment keeps the body's var names apart from
  // parameter expressions; made only when something can observe it: a direct
  // eval, or a closure in the parameters, which reads names by their place in
  // the environments and must not meet the body's. Without one the body's
  // names cannot be seen from the parameters, which have all been evaluated
  // before the first var binding is made.
  bool separate_var_environment = false;
  if (has_parameter_expressions) {
    separate_var_environment = direct_eval || eval_declares_vars || sdo::parameters_contain_closure(*parts.params, &budget);
    needs_function_environment = needs_function_environment || separate_var_environment;
  }

  std::vector<const azu::Function*> functions = function_declarations_in(parts.body->statements);
  std::vector<std::string_view> function_names;
  for (const azu::Function* f : functions) function_names.push_back(f->id->name);
  std::vector<sdo::ScopedDeclaration> lexical = sdo::top_level_lexically_scoped_declarations(parts.body->statements);

  // The arguments object is made only when the code can observe it.
  bool arguments_needed = !record.lexical_this;
  for (azu::BindingPattern p : patterns) binding_pattern_clear_if_arguments(p, arguments_needed);
  if (rest != nullptr) binding_pattern_clear_if_arguments(rest->argument, arguments_needed);
  if (arguments_needed && !has_parameter_expressions) {
    arguments_needed = !contains_name(function_names, "arguments");
    for (const sdo::ScopedDeclaration& d : lexical) {
      if (d.kind == sdo::ScopedDeclarationKind::VariableDeclarator) {
        binding_pattern_clear_if_arguments(static_cast<const azu::VariableDeclarator*>(d.node)->id, arguments_needed);
      } else {
        const auto* k = static_cast<const azu::Class*>(d.node);
        arguments_needed = arguments_needed && !(k->id && k->id->name == "arguments");
      }
    }
  }
  arguments_needed = arguments_needed && (direct_eval || use.uses_arguments);
  bool arguments_in_slot = use.uses_arguments && !use.arguments_captured && !direct_eval &&
                           !sem::scope_has_binding(tables.scoping, parts.scope, "arguments");

  // Parameter names.
  std::vector<std::string_view> parameter_names;
  std::vector<const azu::BindingIdentifier*> local_parameters;
  std::vector<std::string_view> environment_parameters;
  // Every parameter in order, and whether it lives in a slot.
  std::vector<std::pair<const azu::BindingIdentifier*, bool>> ordered_parameters;
  bool has_duplicates = false;
  // Arguments objects are unmapped: their elements are copies and never
  // alias the parameters, so the parameters may stay in stack slots. Only an
  // "arguments" binding outside a slot needs the function environment.
  if (arguments_needed && !arguments_in_slot) needs_function_environment = true;
  auto collect = [&](const azu::BindingIdentifier& id) {
    if (contains_name(parameter_names, id.name)) {
      has_duplicates = true;
      return;
    }
    parameter_names.push_back(id.name);
    const bool local = !scoping_find_symbol_binding(tables, id.symbol_id, &ctx);
    if (local) {
      local_parameters.push_back(&id);
    } else {
      environment_parameters.push_back(id.name);
    }
    ordered_parameters.emplace_back(&id, local);
  };
  for (azu::BindingPattern p : patterns) sdo::bound_names(p, collect);
  if (rest != nullptr) sdo::bound_names(rest->argument, collect);

  if (has_parameter_expressions && eval_declares_vars) emit_instruction(ctx, Op::EnterDeclarativeEnvironment);

  // The arguments stay where the call left them, one slot per parameter; a
  // parameter that closures capture is copied from its slot into its
  // environment binding below. A rest parameter that is a plain name takes
  // the slot after them.
  const bool rest_identifier = rest != nullptr && rest->argument.tag == azu::misc_tag::BindingIdentifier;
  const bool simple_direct = !has_parameter_expressions && !has_duplicates && (rest == nullptr || rest_identifier) &&
                             (environment_parameters.empty() || ctx.direct_captured_parameters()) &&
                             ctx.stack_depth == 0 && plain_parameters &&
                             ordered_parameters.size() == parameter_count + (rest != nullptr ? 1 : 0) &&
                             parameter_count < 65536;
  // A body whose arguments object lives in a slot, or that has a rest
  // parameter, keeps the call's arguments below its frame instead of a list
  // of their own: slot 0 holds their count and the parameters follow, as in
  // a direct body; the object and the rest array are made from them. Only
  // the kinds whose calls run as frames keep them.
  const bool keeping_kind = record.kind == FunctionKind::Normal || record.kind == FunctionKind::ClassConstructor ||
                            record.kind == FunctionKind::Arrow;
  const bool arguments_kept = arguments_needed && arguments_in_slot;
  const bool may_keep = keeping_kind && (rest == nullptr || rest_identifier) && (!arguments_needed || arguments_kept);
  const bool keeps_arguments = simple_direct && may_keep && (rest != nullptr || arguments_kept);
  bool direct_arguments = simple_direct && (keeps_arguments || (rest == nullptr && !arguments_needed));
  // Patterns and defaults without an arguments object: the arguments stay
  // in their slots as plain parameters do, and each parameter is bound from
  // its argument's slot in order, its default evaluated where the argument
  // is undefined (nothing can observe the arguments list being stepped); a
  // captured name gets its binding made first, as below, so that a default
  // reading a later parameter meets it uninitialised. Parameters with
  // expressions take this form only without a separate variable
  // environment (a direct eval or a closure in the parameters).
  // An arguments object or a rest parameter keeps the arguments as above.
  const bool pattern_direct = !direct_arguments && (!has_parameter_expressions || !separate_var_environment) &&
                              !has_duplicates && ((rest == nullptr && !arguments_needed) || may_keep) &&
                              ctx.stack_depth == 0 && (parameter_count > 0 || rest != nullptr) &&
                              parameter_count < 65536;
  const bool pattern_keeps = pattern_direct && (rest != nullptr || arguments_needed);
  auto is_local = [&](const azu::BindingIdentifier* id) {
    return std::find(local_parameters.begin(), local_parameters.end(), id) != local_parameters.end();
  };
  std::vector<std::uint32_t> argument_slots;
  std::uint32_t slots = 0;
  if (keeps_arguments || pattern_keeps) {
    ControlStackEntry entry;
    entry.kind = ControlKind::StackValue;
    push_control(ctx, std::move(entry));
    ++ctx.stack_depth;
    ++slots;
  }
  if (pattern_direct) {
    for (const azu::FormalParameter& p : parts.params->items) {
      ControlStackEntry entry;
      entry.kind = ControlKind::StackValue;
      push_control(ctx, std::move(entry));
      const std::uint32_t slot = ctx.stack_depth++;
      ++slots;
      argument_slots.push_back(slot);
      if (p.pattern.tag != azu::misc_tag::BindingIdentifier) continue;
      const auto* id = p.pattern.as<azu::BindingIdentifier>();
      if (!is_local(id)) continue;
      LocalBinding binding;
      binding.name = binding_name_value(ctx, id->name);
      binding.slot = slot;
      binding.symbol = id->symbol_id;
      ctx.locals.push_back(binding);
    }
    for (const azu::BindingIdentifier* id : local_parameters) {
      if (find_local_binding(ctx, id->symbol_id, kLocalSlotBinding) == nullptr) {
        push_counted_slot(ctx, slots, id->symbol_id, id->name);
      }
    }
  }
  if (direct_arguments) {
    for (const auto& [id, local] : ordered_parameters) {
      std::uint32_t slot = 0;
      if (rest != nullptr && id == ordered_parameters.back().first) {
        // The rest array is made into the slot after the parameters.
        emit_instruction_with_index(ctx, Op::CreateRestArgumentsArray, parameter_count);
        slot = push_stack_value(ctx, false);
        ctx.control_stack.back().kind = ControlKind::StackValue;
      } else {
        ControlStackEntry entry;
        entry.kind = ControlKind::StackValue;
        push_control(ctx, std::move(entry));
        slot = ctx.stack_depth++;
      }
      ++slots;
      if (!local) continue;
      LocalBinding binding;
      binding.name = binding_name_value(ctx, id->name);
      binding.slot = slot;
      binding.symbol = id->symbol_id;
      ctx.locals.push_back(binding);
    }
  } else if (!pattern_direct) {
    for (const azu::BindingIdentifier* id : local_parameters) push_counted_slot(ctx, slots, id->symbol_id, id->name);
  }
  if (direct_arguments) {
    // A captured parameter's binding is made holding its argument's slot.
    const std::uint32_t first = keeps_arguments ? 1 : 0;
    for (std::uint32_t i = 0; i < ordered_parameters.size(); ++i) {
      if (ordered_parameters[i].second) continue;
      emit_instruction_with_identifier_and_index(ctx, Op::CreateBindingFromIndex,
                                                 binding_name_key(ctx, ordered_parameters[i].first->name), first + i);
    }
  } else {
    for (std::string_view name : environment_parameters) {
      emit_create_binding(ctx, name, false);
      if (has_duplicates) emit_initialize_named_undefined(ctx, binding_name_key(ctx, name), false);
    }
  }
  if (!environment_parameters.empty()) environment_bindings_made = true;

  // A body whose every use of the object is `E.apply(T, arguments)` makes it
  // only when such a call cannot pass the kept arguments on as they are.
  const bool made_lazily = (keeps_arguments || pattern_keeps) && use.arguments_applied != 0 &&
                           use.arguments_applied == use.arguments_references;
  if (arguments_needed) {
    if (made_lazily) {
      emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
    } else {
      emit_instruction(ctx, Op::CreateUnmappedArgumentsObject);
    }
    if (arguments_in_slot) {
      std::uint32_t slot = push_stack_value(ctx, false);
      LocalBinding binding;
      binding.name = binding_name_value(ctx, "arguments");
      binding.slot = slot;
      binding.kind = kArgumentsObjectBinding;
      binding.arguments_object = true;
      ctx.locals.push_back(binding);
      ctx.arguments_register = slot;
      ctx.arguments_scope = parts.scope;
      ctx.arguments_made_lazily = made_lazily;
      ++slots;
    } else {
      emit_create_binding(ctx, "arguments", ctx.strict);
      emit_instruction_with_identifier(ctx, Op::ResolveBinding, binding_name_key(ctx, "arguments"));
      emit_instruction(ctx, Op::InitializeReferencedBinding);
    }
    parameter_names.push_back("arguments");
  }

  // Binding the arguments.
  if (direct_arguments) {
    ctx.direct_arguments = keeps_arguments ? kKeptArguments : kDirectArguments;
    ctx.direct_argument_count = static_cast<std::uint16_t>(parameter_count);
    ctx.entry = EntryKind::DirectArgumentsFunction;
  } else if (pattern_direct) {
    ctx.direct_arguments = pattern_keeps ? kKeptArguments : kDirectArguments;
    ctx.direct_argument_count = static_cast<std::uint16_t>(parameter_count);
    ctx.entry = EntryKind::DirectArgumentsFunction;
    bool saved = ctx.initialize_bindings;
    ctx.initialize_bindings = true;
    std::uint32_t i = 0;
    bool throws = false;
    for (const azu::FormalParameter& p : parts.params->items) {
      const std::uint32_t slot = argument_slots[i++];
      if (!p.initializer && p.pattern.tag == azu::misc_tag::BindingIdentifier &&
          is_local(p.pattern.as<azu::BindingIdentifier>())) {
        continue;
      }
      emit_instruction_with_index(ctx, Op::GetValueFromIndex, slot);
      throws = p.initializer ? compile_binding_element_with_default(p.pattern, p.initializer, ctx)
                             : compile_binding_initialization(p.pattern, ctx);
      if (throws) break;
    }
    if (!throws && rest != nullptr) {
      // The rest array, made after the parameters before it are bound.
      emit_instruction_with_index(ctx, Op::CreateRestArgumentsArray, parameter_count);
      compile_binding_initialization(rest->argument, ctx);
    }
    ctx.initialize_bindings = saved;
  } else if (has_parameter_expressions) {
    bool saved = ctx.initialize_bindings;
    ctx.initialize_bindings = !has_duplicates;
    bool throws = false;
    for (const azu::FormalParameter& p : parts.params->items) {
      emit_instruction(ctx, Op::IteratorStepValueOrUndefined);
      throws = p.initializer ? compile_binding_element_with_default(p.pattern, p.initializer, ctx)
                             : compile_binding_initialization(p.pattern, ctx);
      if (throws) break;
    }
    if (!throws && rest != nullptr) {
      emit_instruction(ctx, Op::IteratorRestIntoArray);
      compile_binding_initialization(rest->argument, ctx);
    } else if (!throws) {
      emit_instruction(ctx, Op::IteratorClose);
    }
    ctx.initialize_bindings = saved;
  } else if (parameter_count > 0 || rest != nullptr) {
    bool consecutive = plain_parameters && !has_duplicates && rest == nullptr && local_parameters.size() == parameter_count;
    for (std::size_t i = 1; consecutive && i < local_parameters.size(); ++i) {
      consecutive = find_local_binding(ctx, local_parameters[i]->symbol_id, kLocalSlotBinding)->slot ==
                    find_local_binding(ctx, local_parameters[i - 1]->symbol_id, kLocalSlotBinding)->slot + 1;
    }
    if (consecutive) {
      emit_instruction_with_two_indexes(ctx, Op::BindArguments,
                                        find_local_binding(ctx, local_parameters[0]->symbol_id, kLocalSlotBinding)->slot,
                                        parameter_count);
    } else {
      compile_simple_array_binding_pattern(ctx, patterns, rest != nullptr ? &rest->argument : nullptr, parameter_count,
                                           !has_duplicates);
    }
  }
  if (!direct_arguments && !pattern_direct) emit_instruction(ctx, Op::IteratorPop);

  // var bindings: var declarators anywhere in the body, the body's function
  // declarations and the hoisted block functions, in source order.
  std::vector<std::pair<std::string_view, azu::SymbolId>> var_names;
  auto add_var = [&](const azu::BindingIdentifier& id) { var_names.emplace_back(id.name, id.symbol_id); };
  for (const sdo::ScopedDeclaration& d : sdo::top_level_var_scoped_declarations(parts.body->statements)) {
    if (d.kind == sdo::ScopedDeclarationKind::VariableDeclarator) {
      sdo::bound_names(static_cast<const azu::VariableDeclarator*>(d.node)->id, add_var);
    } else if (d.kind == sdo::ScopedDeclarationKind::FunctionDeclaration) {
      const auto* f = static_cast<const azu::Function*>(d.node);
      if (f->id) add_var(*f->id);
    }
  }
  std::size_t hoisted_count = 0;
  for (azu::SymbolId symbol : hoisted_block_function_names(tables, parts.scope)) {
    var_names.emplace_back(tables.scoping.symbol_name(symbol), symbol);
    ++hoisted_count;
  }
  if (separate_var_environment) {
    std::vector<std::string_view> instantiated;
    VarEnvironmentState state{instantiated, parameter_names, function_names};
    std::uint32_t count = 0;
    // Without a direct eval, a var that no closure, with body or field
    // initialiser reaches and that no parameter shares a name with is read
    // only by the body's own code: a stack slot holding undefined serves. A
    // hoisted block function's var keeps its binding.
    // The slots follow the instruction, which takes its pairs off the stack.
    const std::size_t declared_vars = var_names.size() - hoisted_count;
    std::vector<std::pair<std::string_view, azu::SymbolId>> slot_vars;
    for (std::size_t i = 0; i < var_names.size(); ++i) {
      const auto& [name, symbol] = var_names[i];
      if (!direct_eval && !eval_declares_vars && i < declared_vars && symbol.has() && name != "arguments" &&
          !contains_name(parameter_names, name) && !contains_name(instantiated, name) &&
          !scoping_find_symbol_binding(tables, symbol, &ctx)) {
        instantiated.push_back(name);
        slot_vars.emplace_back(name, symbol);
        continue;
      }
      count += push_var_environment_entry(state, ctx, name) ? 1 : 0;
    }
    emit_instruction_with_two_indexes(ctx, Op::InitializeVariableEnvironment, count, eval_declares_vars ? 0 : 1);
    for (const auto& [name, symbol] : slot_vars) push_counted_slot(ctx, slots, symbol, name);
  } else {
    std::vector<std::string_view> instantiated = parameter_names;
    VarBindingState state{instantiated, environment_bindings_made, slots};
    for (const auto& [name, symbol] : var_names) instantiate_var_binding(state, ctx, name, symbol);
    if (eval_declares_vars) emit_instruction(ctx, Op::EnterDeclarativeEnvironment);
  }

  // Lexical bindings of the top-level declarations.
  for (const sdo::ScopedDeclaration& d : lexical) {
    auto lexical_name = [&](const azu::BindingIdentifier& id, bool constant) {
      if (scoping_find_symbol_binding(tables, id.symbol_id, &ctx)) {
        environment_bindings_made = true;
        emit_create_binding(ctx, id.name, constant);
      } else {
        push_counted_slot(ctx, slots, id.symbol_id, id.name);
      }
    };
    if (d.kind == sdo::ScopedDeclarationKind::VariableDeclarator) {
      const auto* v = static_cast<const azu::VariableDeclarator*>(d.node);
      bool constant = v->kind == azu::VariableDeclarationKind::Const;
      sdo::bound_names(v->id, [&](const azu::BindingIdentifier& id) { lexical_name(id, constant); });
    } else if (const auto* k = static_cast<const azu::Class*>(d.node); k->id) {
      lexical_name(*k->id, false);
    }
  }

  // Sloppy block functions whose block binding needs no environment: one
  // slot for the whole body, set on each entry to the block.
  if (auto it = tables.scoping.block_functions_of_var_scope.find(parts.scope);
      it != tables.scoping.block_functions_of_var_scope.end()) {
    for (azu::SymbolId symbol : it->second) {
      if (!scoping_find_symbol_binding(tables, symbol, &ctx)) {
        push_counted_slot(ctx, slots, symbol, tables.scoping.symbol_name(symbol));
      }
    }
  }

  give_back(patterns, function_names, lexical, parameter_names, local_parameters, environment_parameters,
            ordered_parameters, argument_slots, var_names);

  // Function declarations.
  for (const azu::Function* f : functions) {
    instantiate_function_expression(ctx, *f);
    emit_put_value(semantic_symbol_reference_resolve(*f->id, ctx), ctx);
  }
  give_back(functions);

  if (record.kind == FunctionKind::Generator || record.kind == FunctionKind::AsyncGenerator) {
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
    emit_instruction(ctx, Op::Yield);
  }

  if (keeps_captures && parts.body != nullptr) {
    for (azu::SymbolId symbol : bc::select_kept_captures(loop_references, parts.scope, tables.scoping, tables.nodes)) {
      std::uint32_t slot = push_stack_value(ctx, true);
      LocalBinding binding;
      binding.name = binding_name_value(ctx, tables.scoping.symbol_name(symbol));
      binding.slot = slot;
      binding.kind = kKeptCaptureBinding;
      binding.symbol = symbol;
      ctx.locals.push_back(binding);
      ++slots;
    }
  }
  give_back(loop_references);

  compile_statement_list(parts.body->statements, ctx);
  for (std::uint32_t i = 0; i < slots; ++i) pop_stack_value(ctx);

  if (needs_function_environment) return FunctionEnvironmentNeed::FunctionEnvironment;
  return environment_bindings_made ? FunctionEnvironmentNeed::DeclarativeEnvironment
                                   : FunctionEnvironmentNeed::NoEnvironment;
}

namespace {

// The function's code in a context of its own, not yet finished.
std::unique_ptr<CompileContext> compile_function_code(CompileContext& outer, const FunctionCompileRecord& record) {
  auto ctx = compile_context_new(*outer.agent, outer.budget);
  ctx->tables = record.tables;
  ctx->global_rooted = record.global_rooted;
  ctx->free_names = record.free_names;
  ctx->strict = record.strict;
  ctx->entry = EntryKind::Function;
  ctx->async_generator = record.kind == FunctionKind::AsyncGenerator;
  if (!compile_budget_enter(*ctx)) return ctx;
  FunctionEnvironmentNeed need = compile_function_body(*ctx, record);
  if (record.kind == FunctionKind::Normal || record.kind == FunctionKind::ClassConstructor ||
      record.kind == FunctionKind::Arrow) {
    ctx->environment_need = static_cast<std::uint8_t>(need);
  }
  if (!ctx->statement_body && !ctx->terminal) emit_instruction(*ctx, Op::Return);
  return ctx;
}

}  // namespace

std::uint32_t compile_function_executable(CompileContext& outer, const FunctionCompileRecord& record) {
  return compile_context_finish(compile_function_code(outer, record));
}

namespace {

// A function analysed apart: each name its body leaves unresolved takes the
// class a reference at the top of the body has here (the names body holds one
// of each).
BindingClass split_function_class(CompileContext& ctx, const azu::IdentifierReference& read) {
  BindingClass c = classify_reference(read, ctx);
  c.cached_slot.reset();
  // A name the function reads is held in an environment, never in the
  // enclosing frame's slots; by name if the tables ever said otherwise.
  if (c.kind == BindingClassKind::LocalSlot || c.kind == BindingClassKind::Uninitialized) {
    c = BindingClass{};
    c.kind = BindingClassKind::ResolveWithCache;
  }
  return c;
}

// The function is parsed again from the script's text, analysed on its own
// and compiled with the classes of its free names; its tree and tables live
// only until its code is made. Answers its executable (0 when the compile
// stopped).
std::uint32_t compile_split_body(CompileContext& ctx, std::uint32_t start, azu::FunctionForm form, SplitForm split_form,
                                 bool strict_context, const FreeNameClasses& classes, FunctionCompileRecord record) {
  const SplitFunctions& all = *ctx.budget->split;
  const azu::Node* copy = nullptr;
  auto reparsed_store = std::make_unique<azu::AllocationContext>();
  auto scratch_store = std::make_unique<azu::NodeArena>();
  azu::AllocationContext& reparsed = *reparsed_store;
  azu::NodeArena& scratch = *scratch_store;
  azu::semantic::SemanticResult analysis;
  bool parsed = false;
  if (split_form == SplitForm::Arrow) {
    const azu::ArrowFunction* arrow_copy = nullptr;
    azu::ArrowFunction* arrow = reparse_split_arrow_at(start, all, reparsed);
    parsed = arrow != nullptr;
    if (parsed) analysis = analyse_split_arrow(*arrow, strict_context, all, scratch, &arrow_copy);
    copy = arrow_copy;
  } else {
    const azu::Function* function_copy = nullptr;
    azu::Function* function = reparse_split_function_at(start, all, reparsed, split_form);
    parsed = function != nullptr;
    if (parsed) {
      // A declaration is read as a named expression: its name stays the code
      // around it's.
      function->kind = form;
      analysis = analyse_split_function(*function, function->body, strict_context, all, scratch, &function_copy,
                                          split_form);
    }
    copy = function_copy;
  }
  if (parsed && !analysis.interrupted && !analysis.diagnostics.empty()) {
    engine_fatal("a function analysed apart reports an error only when compiled");
  }
  if (!parsed || analysis.interrupted) {
    if (ctx.agent->termination_state == TerminationState::Running) {
      engine_fatal("a function analysed apart fails to parse again");
    }
    bool memory = ctx.agent->termination_state == TerminationState::OutOfMemory;
    compile_budget_stop(ctx, memory ? compile_messages::kOutOfMemory : compile_messages::kInterrupted);
    return 0;
  }
  analysis.tables.scoping.release_unresolved_names();
  record.node = copy;
  record.tables = &analysis.tables;
  record.global_rooted = false;
  record.free_names = &classes;
  // The bodies inside are regions of the new parse's arena, given back there.
  azu::NodeArena* script_tree = ctx.budget->tree;
  ctx.budget->tree = &reparsed.nodes;
  std::unique_ptr<CompileContext> code = compile_function_code(ctx, record);
  ctx.budget->tree = script_tree;
  // The code is made: its tree and tables go before its tables are packed.
  code->tables = nullptr;
  analysis = {};
  scratch_store.reset();
  reparsed_store.reset();
  std::uint32_t executable = compile_context_finish(std::move(code));
  return executable;
}

// A split function or arrow: `node` starts at `start`, its body at
// `body_start`.
FunctionDefinition compile_split_function(CompileContext& ctx, const azu::Node& node, std::uint32_t body_start,
                                          azu::FunctionForm form, const SplitFunction& split,
                                          FunctionCompileRecord record) {
  std::uint32_t start = node.span.start;
  if (ctx.budget->lazy) {
    // Compiled at its first call: the stub keeps what that compile reads.
    const SplitTable& table = ctx.budget->lazy->split;
    const SplitTable::Entry* entry = table.find(body_start);
    if (entry == nullptr) engine_fatal("a split function missing from its script's table");
    auto lazy = std::make_shared<LazyFunction>();
    lazy->script = ctx.budget->lazy;
    lazy->entry = static_cast<std::uint32_t>(entry - table.entries.data());
    lazy->function_start = start;
    LineColumn place = ctx.budget->lines->at(start);
    lazy->line = place.line;
    lazy->column = place.column;
    lazy->form = form;
    lazy->kind = static_cast<std::uint8_t>(record.kind);
    lazy->strict = record.strict;
    // The names body is the table's entry, in the same order.
    std::vector<const azu::IdentifierReference*> reads = split_function_names(split);
    if (reads.size() != entry->name_count) engine_fatal("a split function's names differ from its table's");
    if (!reads.empty()) {
      lazy->classes = std::make_unique<std::uint8_t[]>(reads.size());
      for (std::size_t i = 0; i < reads.size(); ++i) lazy->classes[i] = pack_free_name_class(split_function_class(ctx, *reads[i]));
    }
    ExecutableRecord stub;
    stub.wide_constants.push_back(ctx.budget->source);
    stub.lazy = std::move(lazy);
    std::uint32_t executable = heap_push_executable(ctx.agent->heap, std::move(stub));
    // A finally block's function is met again in the block's next copy.
    if (ctx.budget->finally_copies.empty()) ctx.budget->split->release(body_start);
    return instantiate_ordinary_function_object(record.kind, node, executable, record.strict);
  }
  FreeNameClasses classes;
  const std::vector<const azu::IdentifierReference*> reads = split_function_names(split);
  classes.names.reserve(reads.size());
  for (const azu::IdentifierReference* read : reads) {
    classes.names.emplace_back(read->name, split_function_class(ctx, *read));
  }
  classes.seal();
  std::uint32_t executable = compile_split_body(ctx, start, form, split.form, split.strict_context, classes, record);
  return instantiate_ordinary_function_object(record.kind, node, executable, record.strict);
}

}  // namespace

std::uint32_t compile_lazy_function_body(CompileContext& ctx, const LazyFunction& lazy) {
  FunctionCompileRecord record;
  record.kind = static_cast<FunctionKind>(lazy.kind);
  record.strict = lazy.strict;
  const LazyScript& script = *lazy.script;
  const SplitTable::Entry& entry = script.split.entries[lazy.entry];
  auto split_form = static_cast<SplitForm>(entry.form);
  // An arrow's this and arguments are those of the code around it.
  record.lexical_this = split_form == SplitForm::Arrow;
  FreeNameClasses classes;
  classes.names.reserve(entry.name_count);
  for (std::uint32_t i = 0; i < entry.name_count; ++i) {
    std::string_view name = script.split.name(script.split.names[entry.first_name + i], ctx.budget->split->source_text);
    classes.names.emplace_back(name, unpack_free_name_class(lazy.classes[i]));
  }
  classes.seal();
  std::uint32_t executable =
      compile_split_body(ctx, lazy.function_start, lazy.form, split_form,
                         (entry.flags & SplitTable::kStrictContext) != 0, classes, record);
  if (executable == 0) executable = compile_context_finish(compile_context_new(*ctx.agent, ctx.budget));
  return executable;
}

namespace {

// Compiles a nested function or arrow into its executable and answers its
// definition.
FunctionDefinition compile_nested_function(CompileContext& ctx, FunctionKind kind, const azu::Node& node,
                                           const azu::FunctionBody* body, bool lexical_this) {
  if (body == nullptr) engine_fatal("ECMAScriptFunction cannot refer to a TypeScript function declaration");
  FunctionCompileRecord record;
  record.kind = kind;
  record.node = &node;
  record.tables = ctx.tables;
  record.global_rooted = ctx.global_rooted;
  record.free_names = ctx.free_names;
  record.strict = ctx.strict || azu::directives_contain_use_strict(body->directives);
  record.lexical_this = lexical_this;
  const SplitFunction* split = nullptr;
  if (ctx.budget != nullptr && ctx.budget->split != nullptr && ctx.budget->tree != nullptr) {
    split = lexical_this ? ctx.budget->split->find(static_cast<const azu::ArrowFunction&>(node))
                         : ctx.budget->split->find(static_cast<const azu::Function&>(node));
  }
  if (split != nullptr) {
    azu::FunctionForm form = lexical_this ? azu::FunctionForm::Expression : static_cast<const azu::Function&>(node).kind;
    return compile_split_function(ctx, node, body->span.start, form, *split, record);
  }
  std::uint32_t executable = compile_function_executable(ctx, record);
  FunctionDefinition definition = instantiate_ordinary_function_object(kind, node, executable, record.strict);
  // The body is compiled once, unless it sits in a finally block, which is
  // compiled once for each way out of its try.
  if (ctx.budget != nullptr && ctx.budget->tree != nullptr && ctx.budget->finally_copies.empty()) {
    ctx.budget->tree->release_region(body->region);
  }
  return definition;
}

}  // namespace

FunctionTableEntry compile_function_entry(CompileContext& ctx, const azu::Function& function) {
  FunctionDefinition d = compile_nested_function(ctx, function_kind_of(function), function, function.body, false);
  FunctionTableEntry entry;
  entry.name = function.id ? binding_name_value(ctx, function.id->name) : Value();
  entry.executable = d.executable;
  entry.kind = d.kind;
  entry.strict = d.strict;
  entry.span_start = d.span_start;
  entry.span_end = d.span_end;
  entry.expected_arguments = d.expected_argument_count;
  entry.node_flag = static_cast<std::uint8_t>(static_cast<std::uint8_t>(function.kind) & 1);
  return entry;
}

void instantiate_function_expression(CompileContext& ctx, const azu::Function& function) {
  std::uint8_t name_state = ctx.naming;
  ctx.naming = 2;
  FunctionTableEntry entry = compile_function_entry(ctx, function);
  entry.name_state = name_state;
  compile_context_push_function(ctx, entry);
}

void instantiate_arrow_function(CompileContext& ctx, const azu::ArrowFunction& arrow) {
  std::uint8_t name_state = ctx.naming;
  ctx.naming = 2;
  FunctionDefinition d = compile_nested_function(ctx, arrow_kind_of(arrow), arrow, arrow.body, true);
  ArrowFunctionRecord entry;
  entry.executable = d.executable;
  entry.kind = d.kind;
  entry.strict = d.strict;
  entry.span_start = d.span_start;
  entry.span_end = d.span_end;
  entry.expected_arguments = d.expected_argument_count;
  entry.name_state = name_state;
  emit_instantiate_arrow_function(ctx, entry);
}

}  // namespace kelvo
