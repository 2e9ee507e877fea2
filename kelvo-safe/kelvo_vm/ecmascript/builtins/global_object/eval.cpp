/*
 * Runs source text as eval code, for direct and indirect calls. perform_eval parses and analyses
 * the text, gathers its declarations, compiles the body and its functions while the tree is alive,
 * pushes an execution context, makes the bindings and runs the body. Collection is held off until
 * that context is pushed; after that, environments and executables are reached through roots.
 * Parse, analysis and context errors return before a binding is made, while a compile error is
 * held back until the declarations have been instantiated.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/eval.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environment_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_nesting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/contains.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// These are compared with the kind of an EnvironmentHandle, so they have to agree with the numbers
// the handles carry.
constexpr std::uint8_t kDeclarativeEnvironmentKind = 1;
constexpr std::uint8_t kFunctionEnvironmentKind = 2;
constexpr std::uint8_t kGlobalEnvironmentKind = 3;
constexpr std::uint8_t kObjectEnvironmentKind = 5;

Thrown syntax_error(Agent& agent, std::string_view message) {
  return Thrown{error_from_static_message(agent, ErrorKind::SyntaxError, message)};
}
// The name is known only at run time, so the message is built as an owned string. For a variable x
// the three parts join to "Redeclaration of variable 'x'".
Thrown named_error(Agent& agent, ErrorKind kind, std::string_view head, std::string_view name, std::string_view tail) {
  return Thrown{error_from_owned_message(agent, kind, std::string(head) + std::string(name) + std::string(tail))};
}

// A function declaration of the eval body, compiled before the bindings
// are made; its executable is rooted until the eval is done.
struct EvalFunction {
  std::string name;
  FunctionTableEntry entry;
  ScopedIndex executable_root;
};

// The declarations of an eval body, gathered while the tree is alive.
struct EvalDeclarations {
  std::vector<std::string> var_names;             // VarDeclaredNames
  std::vector<EvalFunction> functions;            // last declaration of each name, in source order
  std::vector<std::string> var_declaration_names;  // bound names of the var declarations, hoisted functions after
  std::vector<std::pair<std::string, bool>> lexical;  // name, constant
};

bool same_environment(EnvironmentHandle a, EnvironmentHandle b) { return a.kind == b.kind && a.handle == b.handle; }

// EvalDeclarationInstantiation: every check before the first binding.
Completion<void> eval_declaration_instantiation(Agent& agent, EvalDeclarations& d, ScopedIndex var_root,
                                                ScopedIndex lex_root, std::uint32_t source_code, bool strict) {
  Heap& heap = agent.heap;
  // Both environments are read through their roots at each use, because the operations below may
  // collect and a handle kept in a local could go stale.
  auto var_env = [&] { return scoped_environment_get(agent, var_root); };
  auto lex_env = [&] { return scoped_environment_get(agent, lex_root); };
  bool global = var_env().kind == kGlobalEnvironmentKind;
  // For strict code perform_eval roots the same new environment twice, so no outer binding can
  // clash with a var and none of these checks is needed. Its kind is not the global one either, so
  // global is false.
  if (!strict) {
    if (global) {
      // A global let, const or class blocks a var of the same name: after a script's `let x`, a
      // sloppy global eval of "var x" throws here.
      for (const std::string& n : d.var_names) {
        if (declarative_env_has_binding(global_env_declarative_bindings(heap, var_env()), string_from_text(heap, n))) {
          return named_error(agent, ErrorKind::SyntaxError, "Redeclaration of lexical declaration '", n, "'");
        }
      }
    }
    // The walk goes outward from the eval's own lexical environment, still empty at this point,
    // and stops before the variable environment. In `function g() { { let x; eval("var x"); } }`
    // it meets the block that holds x and throws, since the var would have to be hoisted past it.
    ScopedIndex this_root = scoped_root_environment(agent, lex_env());
    while (!same_environment(scoped_environment_get(agent, this_root), var_env())) {
      EnvironmentHandle this_env = scoped_environment_get(agent, this_root);
      if (this_env.is_none()) engine_fatal("an eval's lexical environment does not reach its variable environment");
      if (this_env.kind == kDeclarativeEnvironmentKind) {
        // A simple catch parameter lets a var of its name through.
        for (const std::string& n : d.var_names) {
          if (declarative_env_has_binding_besides_catch_parameter(declarative_env_bindings(heap, this_env),
                                                                  string_from_text(heap, n))) {
            return named_error(agent, ErrorKind::SyntaxError, "Redeclaration of variable '", n, "'");
          }
        }
      } else if (this_env.kind != kObjectEnvironmentKind) {
        // Object environments, such as that of a with statement, are passed over: a property of
        // the same name is not a declaration and does not block a var.
        for (const std::string& n : d.var_names) {
          QW_TRY(has, environment_has_binding(agent, scoped_environment_get(agent, this_root), string_from_text(heap, n)));
          if (has) return named_error(agent, ErrorKind::SyntaxError, "Redeclaration of variable '", n, "'");
        }
      }
      EnvironmentHandle outer = environment_outer(heap, scoped_environment_get(agent, this_root));
      if (outer.is_none()) engine_fatal("an eval's lexical environment does not reach its variable environment");
      (void)scoped_environment_take(agent, this_root);
      // The previous root was given up just before this one is made, so the walk keeps a single
      // root however long the chain is.
      this_root = scoped_root_environment(agent, outer);
    }
  }
  std::unordered_set<std::string> declared_functions;
  for (const EvalFunction& f : d.functions) {
    // Names are collected even when the target is not global, because the var loop below uses them
    // to drop a var that shares its name with a function.
    declared_functions.insert(f.name);
    if (!global) continue;
    QW_TRY(can, global_env_can_declare_global_function(agent, var_env(), string_from_text(heap, f.name)));
    if (!can) return named_error(agent, ErrorKind::TypeError, "Cannot declare global function '", f.name, "'.");
  }
  std::unordered_set<std::string> declared_var_set;
  // Holds the names without the hoisted block functions that gather_declarations appends to
  // var_declaration_names. The loop uses it to tell a required var, whose failure throws, from an
  // optional hoisted name, which is skipped.
  std::unordered_set<std::string_view> var_declared(d.var_names.begin(), d.var_names.end());
  std::vector<std::string_view> declared_vars;
  for (const std::string& n : d.var_declaration_names) {
    if (declared_functions.contains(n)) continue;
    if (global) {
      QW_TRY(can, global_env_can_declare_global_var(agent, var_env(), string_from_text(heap, n)));
      // A block function's name that the global object cannot take gets no
      // binding; its block still declares it.
      if (!can && !var_declared.contains(n)) continue;
      if (!can) return named_error(agent, ErrorKind::TypeError, "Cannot declare global variable '", n, "'.");
    }
    // Repeats are dropped and the first position is kept: `var a, b, a` leaves a, b.
    if (declared_var_set.insert(n).second) declared_vars.push_back(n);
  }
  // The checks are over and bindings are made from here on. The lexical ones are created but not
  // initialised, so reading a let, const or class before its declaration has run throws.
  for (const auto& [n, constant] : d.lexical) {
    Value name = string_from_text(heap, n);
    if (constant) {
      QW_TRY_VOID(environment_create_immutable_binding(agent, lex_env(), name));
    } else {
      QW_TRY_VOID(environment_create_mutable_binding(agent, lex_env(), name, false));
    }
  }
  // This is the context perform_eval pushed just before the call, so it must already be on the
  // stack here.
  std::uint32_t private_environment = agent.execution_contexts.back().code->private_environment;
  for (const EvalFunction& f : d.functions) {
    OrdinaryFunctionParams params;
    // The closure is made over the lexical environment although its name is bound in the variable
    // one. That is how a function of the eval text can see the let and const names beside it.
    params.environment = lex_env();
    params.private_environment = private_environment;
    params.source_start = f.entry.span_start;
    params.source_end = f.entry.span_end;
    params.expected_argument_count = f.entry.expected_arguments;
    params.executable = scoped_get_single(agent, f.executable_root, 128);
    params.kind = static_cast<ECMAScriptFunctionKind>(f.entry.kind);
    params.strict = f.entry.strict != 0;
    params.source_code = source_code;
    BaseIndex<ECMAScriptFunctionRecord> made = ordinary_function_create(agent, params);
    set_function_name(agent, made, property_key_from_text(heap, f.name));
    if (params.kind == ECMAScriptFunctionKind::Normal) function_prototype_create(agent, made);
    Value function = ecmascript_function_object(made).value();
    Value name = string_from_text(heap, f.name);
    if (global) {
      QW_TRY_VOID(global_env_create_global_function_binding(agent, var_env(), name, function, true));
      continue;
    }
    // The binding operations below may collect, so the function is kept in a root and its name
    // string is made afresh for each call.
    RootWord function_root = scoped_root_value_word(agent, function);
    QW_TRY(has, environment_has_binding(agent, var_env(), name));
    // A new binding is created as deletable, as eval's vars are, and then initialised. An existing
    // one is overwritten: in `var f = 1; eval("function f() {}")` inside a function, f ends up as
    // the new function.
    if (!has) {
      QW_TRY_VOID(environment_create_mutable_binding(agent, var_env(), string_from_text(heap, f.name), true));
      QW_TRY_VOID(environment_initialize_binding(agent, var_env(), string_from_text(heap, f.name),
                                                 scoped_value_get(agent, function_root)));
    } else {
      QW_TRY_VOID(environment_set_mutable_binding(agent, var_env(), string_from_text(heap, f.name),
                                                  scoped_value_get(agent, function_root), false));
    }
  }
  for (std::string_view n : declared_vars) {
    if (global) {
      QW_TRY_VOID(global_env_create_global_var_binding(agent, var_env(), string_from_text(heap, n), true));
      continue;
    }
    QW_TRY(has, environment_has_binding(agent, var_env(), string_from_text(heap, n)));
    // Unlike a function, a var leaves an existing binding and its value alone: with `var x = 1` in
    // the function, eval("var x") keeps 1.
    if (has) continue;
    QW_TRY_VOID(environment_create_mutable_binding(agent, var_env(), string_from_text(heap, n), true));
    QW_TRY_VOID(environment_initialize_binding(agent, var_env(), string_from_text(heap, n), Value::undefined()));
  }
  return {};
}

// The four context checks of a direct eval, each over the top-level
// statements in order.
std::optional<std::string_view> context_check_failure(const azu::List<azu::Statement>& body,
                                                      const FunctionContextFlags& flags) {
  // A row is tested only when applies is true, that is, when the caller's context does not permit
  // the construct.
  struct Check {
    bool applies;
    sdo::ContainsTarget target;
    std::string_view message;
  };
  const Check checks[] = {
      {!flags.in_function, sdo::ContainsTarget::ContainsNewTarget, "new.target only allowed within functions"},
      {!flags.in_method, sdo::ContainsTarget::ContainsSuperProperty,
       "use of super property accesses only valid within methods or eval code within methods"},
      {!flags.in_derived_constructor, sdo::ContainsTarget::ContainsSuperCall,
       "super() is only valid in derived class constructors"},
      {flags.in_class_field_initializer, sdo::ContainsTarget::ContainsArguments, "arguments is not valid in fields"},
  };
  // The order of the rows decides which message wins, not the order of the text. Outside a
  // function, "super.x; new.target" reports new.target, because that row is searched through the
  // whole body first.
  for (const Check& c : checks) {
    if (!c.applies) continue;
    for (azu::Statement s : body) {
      if (sdo::statement_contains(s, c.target)) return c.message;
    }
  }
  return std::nullopt;
}

Thrown parse_failure(Agent& agent, const azu::DiagList& diagnostics) {
  return dynamic_code_failure(agent, diagnostics, "Invalid eval source text: ");
}

// Names are copied out of the tree. For `let a; const {b, c} = o; var d;` the lexical list gets a
// as not constant and b and c as constant, and var_declaration_names gets d. The functions list is
// left empty here; perform_eval fills it from the compiled body.
void gather_declarations(const azu::AstProgram& program, const azu::semantic::SemanticTables& tables,
                         EvalDeclarations& d) {
  for (std::string_view name : sdo::top_level_var_declared_names(program.body)) d.var_names.emplace_back(name);
  for (const sdo::ScopedDeclaration& decl : sdo::top_level_lexically_scoped_declarations(program.body)) {
    if (decl.kind == sdo::ScopedDeclarationKind::ClassDeclaration) {
      const auto& cls = static_cast<const azu::Class&>(*decl.node);
      if (!cls.id) engine_fatal("a class declaration without a name");
      // A class declaration binds its name like let, so it is not constant.
      d.lexical.emplace_back(std::string(cls.id->name), false);
    } else if (decl.kind == sdo::ScopedDeclarationKind::VariableDeclarator) {
      const auto& declarator = static_cast<const azu::VariableDeclarator&>(*decl.node);
      bool constant = declarator.kind == azu::VariableDeclarationKind::Const;
      sdo::bound_names(declarator.id,
                       [&](const azu::BindingIdentifier& id) { d.lexical.emplace_back(std::string(id.name), constant); });
    } else {
      // Top-level functions of eval code count as var scoped, so one in the lexical list means the
      // analysis and this code disagree.
      engine_fatal("eval code declares a function lexically");
    }
  }
  for (const sdo::ScopedDeclaration& decl : sdo::top_level_var_scoped_declarations(program.body)) {
    if (decl.kind != sdo::ScopedDeclarationKind::VariableDeclarator) continue;
    sdo::bound_names(static_cast<const azu::VariableDeclarator&>(*decl.node).id,
                     [&](const azu::BindingIdentifier& id) { d.var_declaration_names.emplace_back(id.name); });
  }
  // Sloppy block functions hoisted to the eval's var scope are declared
  // like a `var` without initialiser.
  for (azu::SymbolId symbol : hoisted_block_function_names(tables, program.scope_id)) {
    // These go after the real vars and are not added to var_names, which is what marks them as
    // optional during instantiation.
    d.var_declaration_names.emplace_back(tables.scoping.symbol_name(symbol));
  }
}

}  // namespace

// Describes the place a direct eval is called from. The answer comes from the environment that
// supplies `this`, so an eval in an arrow function gets the flags of the function around the
// arrow. Outside a function all flags stay false, which refuses new.target and both forms of
// super.
FunctionContextFlags function_context_flags(Agent& agent) {
  FunctionContextFlags flags;
  EnvironmentHandle env = get_this_environment(agent);
  if (env.kind != kFunctionEnvironmentKind) return flags;
  Heap& heap = agent.heap;
  const FunctionEnvironmentRecord& r = function_env_record(heap, env);
  flags.in_function = true;
  // A class element's environment keeps its home object in the record itself, so no function
  // object is consulted. in_function stays true, so new.target is accepted there, while arguments
  // is refused.
  if (r.class_element) {
    flags.in_method = r.this_status != ThisStatus::Lexical && !r.new_target_or_home.is_none();
    flags.in_class_field_initializer = true;
    return flags;
  }
  if (r.function.tag() == Tag::ECMAScriptFunction) {
    const ECMAScriptFunctionRecord& f = heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(r.function.handle()));
    // A home object is what super.x is looked up from, so a function without one does not count as
    // a method.
    flags.in_method = r.this_status != ThisStatus::Lexical && !f.home_object.is_none();
    flags.in_derived_constructor = f.constructor_kind == ConstructorKind::Derived;
  } else if (r.function.tag() == Tag::BuiltinConstructorFunction) {
    // For this kind in_method stays false; only the derived test is taken, from the constructor's
    // own record.
    flags.in_derived_constructor =
        heap.get(BaseIndex<BuiltinConstructorRecord>::from_raw(r.function.handle())).is_derived();
  }
  return flags;
}

CompiledEvalBody compile_eval_body(Agent& agent, const azu::AstProgram& program,
                                   const azu::semantic::SemanticTables& tables, bool strict, CompileBudget& budget) {
  CompiledEvalBody out;
  auto ctx = compile_context_new(agent, &budget);
  ctx->tables = &tables;
  ctx->entry = EntryKind::Eval;
  ctx->strict = strict;
  compile_budget_enter(*ctx);
  // Functions compile last declaration first, so a repeated name keeps its
  // last declaration.
  std::unordered_set<std::string_view> seen;
  std::vector<sdo::ScopedDeclaration> var_scoped = sdo::top_level_var_scoped_declarations(program.body);
  for (auto it = var_scoped.rbegin(); it != var_scoped.rend(); ++it) {
    if (it->kind != sdo::ScopedDeclarationKind::FunctionDeclaration) continue;
    const auto& function = static_cast<const azu::Function&>(*it->node);
    if (!function.id || function.body == nullptr) engine_fatal("a function declaration without a name or a body");
    if (!seen.insert(function.id->name).second) continue;
    FunctionTableEntry entry = compile_function_entry(*ctx, function);
    // The loop runs backwards and inserts at the front, which restores source order. For
    // declarations a, b, a it compiles the last a, then b, and skips the first a, leaving b, a.
    out.functions.insert(out.functions.begin(), CompiledEvalFunction{std::string(function.id->name), entry});
  }
  if ((agent.internal_tracing & 1) != 0 && agent.host_hooks != nullptr) {
    agent.host_hooks->write_trace("\n=== Compiling Eval Body ===\n\n");
  }
  // Directives are not part of program.body, yet the last one is the eval's value until a
  // statement gives another: "'p'; var x" answers 'p'. Earlier directives could not be observed,
  // so they are not stored.
  const azu::StringLiteral* last_directive = nullptr;
  for (const azu::Directive& d : program.directives) last_directive = &d.expression;
  if (last_directive != nullptr) {
    emit_instruction_with_constant(
        *ctx, Op::StoreConstant,
        string_from_source_literal(agent, last_directive->value, last_directive->lone_surrogates));
  }
  compile_script_statement_list(program.body, *ctx);
  // A body whose code already ends control needs no further Return.
  if (!ctx->terminal) emit_instruction(*ctx, Op::Return);
  out.executable = compile_context_finish(std::move(ctx));
  return out;
}

Completion<Value> perform_eval(Agent& agent, Value x, bool direct, bool strict_caller) {
  if (strict_caller && !direct) engine_fatal("a strict caller of an indirect eval");
  // Only strings are compiled; eval(5) answers 5 and an object comes back as it is.
  if (!x.is_string()) return x;
  Heap& heap = agent.heap;
  BaseIndex<RealmRecord> realm = agent_current_realm(agent);
  RootScope scope(agent);
  RootWord x_root = scoped_root_value_word(agent, x);
  // The host can refuse before any text is parsed. The source is read again through its root
  // afterwards.
  if (agent.host_hooks != nullptr) {
    if (std::optional<Value> refused = agent.host_hooks->ensure_can_compile_strings(agent, realm)) {
      return Thrown{*refused};
    }
  }
  // This reads the caller's environment, so it must come before the eval's own context is pushed.
  // An indirect eval gets all flags false, whatever function it was called from.
  FunctionContextFlags flags = direct ? function_context_flags(agent) : FunctionContextFlags{};
  CompileWatch watch(agent);
  SourceText text = source_text_to_utf8(agent, scoped_value_get(agent, x_root));
  // The compile, charged as a step per 16 bytes of source before it runs
  // (the parser also asks the host to interrupt it as it goes).
  if (auto e = agent_charge_bulk(agent, text.text().size() / 16)) return Thrown{*e};
  ParseKind kind = direct ? ParseKind::DirectEval : ParseKind::IndirectEval;
  azu::InterruptHook hook = watch.hook();
  // The tree is built in this store, so the store has to outlive the uses of program and tables
  // below, the compile included.
  azu::AllocationContext store;
  ParseOutcome parsed = parse_source_text(store, text.text(), kind, strict_caller, hook);
  if (auto* failed = std::get_if<azu::DiagList>(&parsed)) return parse_failure(agent, *failed);
  azu::AstProgram& program = *std::get<azu::AstProgram*>(parsed);
  // Filled by the analysis with the private names the text uses but does not declare itself; a
  // direct eval checks them against the enclosing classes further down.
  std::vector<std::string> private_names;
  // A block function of the text gets no var binding where that binding
  // would meet a lexical one: in a scope between the caller's lexical and
  // variable environments, or a global lexical declaration.
  std::function<bool(std::string_view)> outer_lexical;
  // Block functions are hoisted to a var in sloppy code only, so a strict caller needs no such
  // test. For `let f; eval("{ function f() {} }")` in a function, the test finds f and the block
  // function simply stays in its block, where a var f would have thrown.
  if (!strict_caller) {
    EnvironmentHandle from, to;
    if (direct) {
      const ExecutionContext& running = agent.execution_contexts.back();
      if (!running.code) engine_fatal("a direct eval from a context without script code");
      from = running.code->lexical;
      to = running.code->variable;
    } else {
      if (heap.get(realm).global_environment == 0) engine_fatal("a realm without a global environment");
      // With both ends at the global environment there are no scopes in between, which leaves the
      // global lexical declarations to test.
      from = to = realm_global_environment_handle(agent, realm);
    }
    outer_lexical = [&agent, from, to](std::string_view name) { return bound_lexically_around(agent, from, to, name); };
  }
  AnalysisOutcome analysed =
      analyse_program(program, kind, strict_caller, hook, &private_names, std::move(outer_lexical));
  if (auto* failed = std::get_if<azu::DiagList>(&analysed)) return parse_failure(agent, *failed);
  const azu::semantic::SemanticTables& tables = std::get<azu::semantic::SemanticResult>(analysed).tables;

  // Nothing collects from here until the eval context, which holds the new
  // source code record, is pushed.
  std::optional<NoGcGuard> no_gc(std::in_place, heap);
  BaseIndex<SourceCodeRecord> code = heap_create_source_code(heap, text.source, false);
  bool strict = strict_caller || azu::directives_contain_use_strict(program.directives);
  const azu::StringLiteral* last_directive = nullptr;
  for (const azu::Directive& d : program.directives) last_directive = &d.expression;
  // Without statements there is nothing to declare or run, so no context is pushed: "" answers
  // undefined and "'p'" answers 'p'. The source record is taken back at once, which relies on it
  // still being the newest one.
  if (program.body.empty()) {
    Value result = last_directive == nullptr
                       ? Value::undefined()
                       : string_from_source_literal(agent, last_directive->value, last_directive->lone_surrogates);
    source_code_pop_newest(heap, code);
    return result;
  }
  if (std::optional<std::string_view> refused = context_check_failure(program.body, flags)) {
    return syntax_error(agent, *refused);
  }

  // The environments, rooted: every environment operation may collect.
  EnvironmentHandle lexical, variable;
  std::uint32_t private_environment = 0;
  if (direct) {
    const ExecutionContext& running = agent.execution_contexts.back();
    if (!running.code) engine_fatal("a direct eval from a context without script code");
    // The new environment sits on the caller's lexical one, so the text sees the caller's names
    // while its own let, const and class bindings stay out of the caller's scope. Its vars go to
    // the caller's variable environment instead and remain there after the eval.
    lexical = new_declarative_environment(heap, agent.execution_contexts.back().code->lexical);
    variable = agent.execution_contexts.back().code->variable;
    private_environment = agent.execution_contexts.back().code->private_environment;
    // Every private name the text references outside its own classes must
    // be one of the enclosing classes'.
    for (const std::string& name : private_names) {
      // With `class A { #p; m() { return eval("this.#p"); } }` the name p resolves. An undeclared
      // one throws before the context is pushed or a binding is made.
      if (!private_env_resolve(agent, private_environment, string_from_text(heap, name))) {
        return Thrown{error_from_owned_message(agent, ErrorKind::SyntaxError,
                                               "Private field '#" + name + "' must be declared in an enclosing class")};
      }
    }
  } else {
    if (heap.get(realm).global_environment == 0) engine_fatal("a realm without a global environment");
    EnvironmentHandle global = realm_global_environment_handle(agent, realm);
    lexical = new_declarative_environment(heap, global);
    variable = realm_global_environment_handle(agent, realm);
  }
  // In strict code vars and functions live in the eval's own environment too, so nothing is added
  // to the caller's scope.
  if (strict) variable = lexical;
  ScopedIndex lex_root = scoped_root_environment(agent, lexical);
  ScopedIndex var_root = scoped_root_environment(agent, variable);

  // The body and its functions are compiled while the tree is alive; the
  // executables stay rooted until the run is over.
  EvalDeclarations declarations;
  gather_declarations(program, tables, declarations);
  ScopedIndex executable_root;
  std::optional<std::string_view> compile_error;
  {
    CompileBudget budget;
    budget.memory = watch.memory;
    budget.tree = &store.nodes;
    CompiledEvalBody compiled = compile_eval_body(agent, program, tables, strict, budget);
    for (CompiledEvalFunction& f : compiled.functions) {
      // Each executable is rooted here because it is needed again only at instantiation, after the
      // guard against collection has ended.
      ScopedIndex root = scoped_root_heap_record(agent, f.entry.executable);
      declarations.functions.push_back(EvalFunction{std::move(f.name), f.entry, root});
    }
    executable_root = scoped_root_heap_record(agent, compiled.executable);
    // The error is kept rather than thrown, so that a redeclaration or another instantiation error
    // is reported ahead of it. The budget's error is preferred to the agent's pending one.
    compile_error = budget.stopped;
    if (!compile_error && agent.pending_compile_error) compile_error = agent.pending_compile_error;
  }
  // Cleared in either case, so that an error of this compile is not taken for one of a later
  // compile.
  agent.pending_compile_error.reset();

  ExecutionContext context{realm};
  // Until the push below, the last context is still the caller's, and the eval code takes over its
  // script or module.
  context.script_or_module = agent.execution_contexts.back().script_or_module;
  context.code = ExecutionContext::CodeState{lexical, variable, private_environment, strict, code.raw()};
  agent.execution_contexts.push_back(std::move(context));
  no_gc.reset();
  // Pops the context on each way out below, thrown errors included. It is declared right after the
  // push, so the two stay paired.
  struct PopContext {
    Agent& agent;
    ~PopContext() { agent.execution_contexts.pop_back(); }
  } pop{agent};

  Completion<void> declared =
      eval_declaration_instantiation(agent, declarations, var_root, lex_root, code.raw(), strict);
  if (declared.is_throw()) return declared.error();
  if (compile_error) {
    // These two mean that the compile was stopped, not that the text is wrong, so the agent is put
    // into its interrupted state before the failure is returned.
    if (*compile_error == compile_messages::kInterrupted || *compile_error == compile_messages::kOutOfMemory) {
      agent_enter_interrupted(agent);
      return parse_failure(agent, single_diagnostic(*compile_error));
    }
    return Thrown{error_from_owned_message(agent, ErrorKind::SyntaxError, std::string(*compile_error))};
  }
  ExecutionOutcome outcome = vm_execute_executable(agent, executable_root);
  // The body runs once, so its executable is released here. Those of the declared functions are
  // not, since closures made from them may live on after the eval.
  release_executable(heap, scoped_heap_record_take(agent, executable_root));
  switch (outcome.kind) {
    // A body that produces no value leaves the empty word, which must not reach user code: "var x
    // = 1" answers undefined.
    case ExecutionOutcome::Kind::Return: return outcome.value.is_empty() ? Value::undefined() : outcome.value;
    case ExecutionOutcome::Kind::Throw: return Thrown{outcome.value};
    default: engine_fatal("Unexpected yield or await");
  }
}

namespace behaviours {

// Called as an ordinary function, eval is indirect: (0, eval)("x") reads the global x, not a local
// of the caller, and the strictness of the caller does not carry over.
Completion<Value> eval(Agent& agent, Value, ArgumentsList args) {
  return perform_eval(agent, args.empty() ? Value::undefined() : args[0], false, false);
}

}  // namespace behaviours

}  // namespace kelvo
