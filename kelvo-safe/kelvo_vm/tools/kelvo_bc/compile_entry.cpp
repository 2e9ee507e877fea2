/*
 * Turns source text into executables on a tool agent's heap and prints them as a listing. Scripts
 * and modules go to the engine's compile entries; eval code and function bodies are parsed,
 * analysed and compiled here inside the agent's realm. In each case the outcome holds either a
 * refusal with its diagnostics, or the heap index of the top executable with the top-level
 * functions, and possibly a compile error. Those indices and roles can serve as roots for the walk
 * that collects the reachable executables, and its list is what the text is made from.
 */
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/compile_entry.h"

#include <cstdio>
#include <set>

#include "kelvo-safe/azu/azu_parser/debug_dump.h"
#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/eval.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/source_text_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo::tools {

namespace {

class StderrTraceHooks : public HostHooks {
 public:
  // Written by length, since a string_view need not end in a zero byte.
  void write_trace(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
};

// The semantic analysis of the parsed program: what it reports refuses the
// source like the parser's diagnostics do.
bool analyse_program(azu::AstProgram& program, azu::semantic::SemanticResult& analysis, CompileOutcome& out) {
  // The result goes into the caller's object because the compile reads its tables later; it has to
  // live until the compile is finished.
  analysis = azu::semantic::semantic_build(program, {});
  if (analysis.diagnostics.empty()) return true;
  out.refused = std::string(analysis.diagnostics.front()->text());
  out.diagnostics = azu::dump_diagnostics(analysis.diagnostics);
  return false;
}

}  // namespace

// The agent is given a raw pointer to the hooks. The struct declares hooks before agent, so the
// hooks are destroyed after the agent; keep that order.
ToolAgent::ToolAgent() : hooks(std::make_unique<StderrTraceHooks>()) {
  agent = testing_support::make_test_agent(hooks.get());
  testing_support::TestRealm realm = testing_support::make_test_realm(*agent);
  testing_support::make_test_global(*agent, realm.realm);
  // The local variable hides the member of the same name, hence the explicit this.
  this->realm = realm.realm;
  function_prototype = realm_intrinsic_default_prototype(realm_intrinsics(*agent, realm.realm),
                                                         PrototypeIntrinsicId::FunctionPrototype)
                           .value();
}

namespace {

// Scripts go through the engine's script compile entry; the listing shows
// the body, then the top-level functions in the source order of their last
// declarations.
CompileOutcome compile_script(ToolAgent& tool, std::string_view source, const CompileRequest& request) {
  Agent& agent = *tool.agent;
  CompileOutcome out;
  out.top_role = "script";
  std::optional<std::string_view> unsupported;
  // The listing shows every function's code, so none waits for its call.
  CompileOptions options = request.options;
  options.lazy_functions = false;
  auto compiled = compile_script_executable(agent, string_from_text(agent.heap, source), tool.realm, options,
                                            &unsupported);
  // The result is either a diagnostics list or a handle to the script record. On refusal top stays
  // 0, which the listing walk treats as no executable.
  if (auto* failed = std::get_if<azu::DiagList>(&compiled)) {
    out.refused = std::string((*failed).front()->text());
    out.diagnostics = azu::dump_diagnostics(*failed);
    return out;
  }
  const ScriptRecord& script = agent.heap.get(std::get<ScriptHandle>(compiled));
  out.top = script.executable;
  // The record holds the functions in the reverse of the listing order, so it is walked from the
  // back. The test comes before the decrement: with three entries the body sees 2, 1 and 0, and
  // the unsigned index never wraps inside it.
  for (std::size_t i = script.functions_to_initialize.size(); i-- > 0;) {
    const FunctionToInitialize& f = script.functions_to_initialize[i];
    out.top_level_functions.push_back(f.data.executable);
    out.top_level_roles.push_back("function " + std::string(f.name.view()) + " " + std::to_string(f.data.span_start) +
                                  ".." + std::to_string(f.data.span_end));
  }
  // An unsupported construct is not a refusal: top and the functions are already filled in and
  // stay usable beside the error. The text is copied because the outcome keeps its own string.
  if (unsupported) out.compile_error = std::string(*unsupported);
  return out;
}

// Modules go through the engine's module compile entry; the listing shows
// the body, then the function declarations in source order.
CompileOutcome compile_module(ToolAgent& tool, std::string_view source, const CompileRequest& request) {
  Agent& agent = *tool.agent;
  CompileOutcome out;
  out.top_role = "module";
  std::optional<std::string_view> unsupported;
  ModuleCompileOptions options;
  options.realm = tool.realm;
  options.compile = request.options;
  // The options are moved into the call, but this pointer still leads to the local variable, which
  // is read after the compile.
  options.first_unsupported = &unsupported;
  auto compiled = compile_module_executable(agent, string_from_text(agent.heap, source), std::move(options));
  if (auto* failed = std::get_if<azu::DiagList>(&compiled)) {
    out.refused = std::string((*failed).front()->text());
    out.diagnostics = azu::dump_diagnostics(*failed);
    return out;
  }
  const SourceTextModuleRecord& module = module_record(agent.heap, std::get<ModuleIndex>(compiled));
  out.top = module.executable;
  for (const ModuleLexicalDeclaration& d : module.lexical_declarations) {
    // Declarations without a function have no executable of their own to list.
    if (!d.function) continue;
    out.top_level_functions.push_back(d.function->executable);
    out.top_level_roles.push_back("function " + std::string(d.binding_name.view()) + " " +
                                  std::to_string(d.function->span_start) + ".." + std::to_string(d.function->span_end));
  }
  if (unsupported) out.compile_error = std::string(*unsupported);
  return out;
}

}  // namespace

// Script and module requests leave at once; what follows serves eval code and function bodies
// only. The steps depend on each other: parse, analyse, enter the realm, compile, then read the
// errors from the budget and the agent. The strict flag of the request matters only for function
// bodies; eval code is strict only through its own directives.
CompileOutcome compile_source(ToolAgent& tool, std::string_view source, const CompileRequest& request) {
  if (request.kind == SourceKind::Script) return compile_script(tool, source, request);
  if (request.kind == SourceKind::Module) return compile_module(tool, source, request);
  Agent& agent = *tool.agent;
  CompileOutcome out;
  std::string text(source);
  if (request.kind == SourceKind::FunctionBody) {
    // The newline keeps a line comment at the end of the source, as in `return 1 // x`, from
    // swallowing the closing brace. The directive stands inside the function, so it makes that
    // function strict and not the script around it. The wrapper shifts offsets: the first source
    // character is at 14 in the parsed text, or at 27 with the directive.
    text = std::string("(function () {") + (request.strict ? "\"use strict\";" : "") + text + "\n})";
  }
  // Declared ahead of the parse result and the analysis, so it is destroyed after both.
  azu::AllocationContext alloc;
  azu::ParserArguments args;
  // Points into text, so this has to follow the wrapping above, and text must not change while the
  // parser reads it.
  args.source = text.data();
  args.length = text.size();
  args.alloc = &alloc;
  args.options = azu::SourceType::script();
  azu::ParseResult parsed = azu::run_parser(args);
  // The parser can give no program and yet no error; the fixed message covers that case, where
  // there is no front() to read.
  if (!parsed.errors.empty() || parsed.program == nullptr) {
    out.refused = parsed.errors.empty() ? std::string("the parser stopped") : std::string(parsed.errors.front()->text());
    out.diagnostics = azu::dump_diagnostics(parsed.errors);
    return out;
  }
  azu::semantic::SemanticResult analysis;
  if (!analyse_program(*parsed.program, analysis, out)) return out;

  // The agent is reused between compiles; an error left by an earlier one would otherwise be
  // reported for this source.
  agent.pending_compile_error.reset();
  NoGcGuard no_gc(agent.heap);
  // The compiler reads intrinsics (object-literal prototypes, the parent of
  // class constructors) from the running context's realm.
  struct RunningRealm {
    // Leaving the realm in the destructor covers an exception as well as the normal return, so the
    // enter and exit calls stay paired.
    Agent& agent;
    RunningRealm(Agent& a, BaseIndex<RealmRecord> realm) : agent(a) { testing_support::enter_realm(a, realm); }
    ~RunningRealm() { testing_support::exit_realm(agent); }
  } running(agent, tool.realm);
  // Carries the options into the compile and brings back why it stopped or what it met first that
  // is unsupported. It is passed by reference or pointer, so it must outlive the context.
  CompileBudget budget;
  budget.options = request.options;
  const azu::AstProgram& program = *parsed.program;
  if (request.kind == SourceKind::Eval) {
    // Eval code through the engine's own eval compile.
    bool strict = azu::directives_contain_use_strict(program.directives);
    CompiledEvalBody compiled = compile_eval_body(agent, program, analysis.tables, strict, budget);
    out.top_role = "eval";
    out.top = compiled.executable;
    for (const CompiledEvalFunction& f : compiled.functions) {
      out.top_level_functions.push_back(f.entry.executable);
      out.top_level_roles.push_back("function " + f.name + " " + std::to_string(f.entry.span_start) + ".." +
                                    std::to_string(f.entry.span_end));
    }
  } else {
    auto ctx = compile_context_new(agent, &budget);
    ctx->tables = &analysis.tables;
    // The tools' function bodies, compiled inside a script, see only the
    // global environment outside.
    ctx->global_rooted = request.kind == SourceKind::FunctionBody;
    if (request.kind == SourceKind::FunctionBody) {
      ctx->entry = EntryKind::Script;
      out.top_role = "script";
    }
    compile_budget_enter(*ctx);
    // Directives can only add strictness; a context that is already strict stays so.
    ctx->strict = ctx->strict || azu::directives_contain_use_strict(program.directives);
    if (!program.directives.empty()) {
      // The completion value of a body of directives is the last one's text.
      std::string_view last;
      for (const azu::Directive& d : program.directives) last = d.directive;
      emit_instruction_with_constant(*ctx, Op::StoreConstant, string_from_text(agent.heap, last));
    }
    // A function body's top-level functions are listed after the top
    // executable.
    if (request.kind == SourceKind::FunctionBody) {
      for (const azu::Function* f : function_declarations_in(program.body)) {
        FunctionTableEntry entry = compile_function_entry(*ctx, *f);
        out.top_level_functions.push_back(entry.executable);
        out.top_level_roles.push_back("function " + std::string(f->id->name) + " " + std::to_string(entry.span_start) +
                                      ".." + std::to_string(entry.span_end));
      }
    }
    compile_statement_list(program.body, *ctx);
    if (!ctx->terminal) emit_instruction(*ctx, Op::Return);
    // The finish call takes ownership of the context, so nothing may use ctx after it.
    out.top = compile_context_finish(std::move(ctx));
  }
  // Only one error is reported: a stopped compile comes before an unsupported construct, and the
  // agent's pending error counts only when the budget holds neither.
  if (budget.stopped) {
    out.compile_error = std::string(*budget.stopped);
  } else if (budget.first_unsupported) {
    out.compile_error = std::string(*budget.first_unsupported);
  } else if (agent.pending_compile_error) {
    out.compile_error = std::string(*agent.pending_compile_error);
  }
  // An interrupted compile also marks the agent, so that the state outlasts this call. An empty
  // optional compares unequal to the message, so a compile that was not stopped leaves the agent
  // as it is.
  if (budget.stopped == compile_messages::kInterrupted) agent.termination_state = TerminationState::Interrupted;
  return out;
}

namespace {

// The checks of shape come first: they make constants[0] valid to read and spare most executables
// the string comparison.
bool is_constructor_placeholder(Agent& agent, const ExecutableRecord& r) {
  if (!r.code || r.code->constants.size() != 1 || r.stream_length() != 6) return false;
  Value v = r.code->constants[0];
  return v.is_string() && string_bytes(agent.heap, v) == compile_messages::kConstructorNotCompiled;
}

// Indices count from 1, so index n is heap slot n - 1, and 0 means none. Inserting into seen
// before descending ends the recursion on shared or circular references; an executable keeps the
// role under which it was first reached. Pushing before the children gives the pre-order.
void visit(Agent& agent, std::uint32_t index, std::string role, std::set<std::uint32_t>& seen,
           std::vector<ListedExecutable>& out) {
  if (index == 0 || index > agent.heap.executables.size() || !seen.insert(index).second) return;
  out.push_back(ListedExecutable{index, std::move(role)});
  const ExecutableRecord& r = agent.heap.executables[index - 1];
  for (const FunctionTableEntry& f : r.functions) {
    // The callee is inspected before visit makes its own range check, so the range is tested here
    // as well.
    const ExecutableRecord* callee =
        f.executable >= 1 && f.executable <= agent.heap.executables.size() ? &agent.heap.executables[f.executable - 1] : nullptr;
    std::string name = f.name.is_string() ? std::string(string_bytes(agent.heap, f.name)) : "anonymous";
    std::string fn_role = callee != nullptr && is_constructor_placeholder(agent, *callee)
                              ? "constructor placeholder"
                              : "function " + name + " " + std::to_string(f.span_start) + ".." + std::to_string(f.span_end);
    visit(agent, f.executable, fn_role, seen, out);
  }
  for (const ArrowFunctionRecord& a : r.arrows) {
    visit(agent, a.executable, "arrow " + std::to_string(a.span_start) + ".." + std::to_string(a.span_end), seen, out);
  }
  // The number in the role is the position in r.classes. A class whose index is 0 lists nothing
  // but still uses up its number.
  for (std::size_t i = 0; i < r.classes.size(); ++i) {
    visit(agent, r.classes[i].executable, "field initialiser of class " + std::to_string(i), seen, out);
  }
  visit(agent, r.derived_constructor_initialiser, "derived initialiser", seen, out);
}

}  // namespace

// One seen set serves all roots: a top-level function already reached from an earlier root is not
// listed again and keeps that earlier role. The order of the roots therefore decides both the
// order and the roles.
std::vector<ListedExecutable> list_executables(Agent& agent, const std::vector<ListedExecutable>& roots) {
  std::vector<ListedExecutable> out;
  std::set<std::uint32_t> seen;
  for (const ListedExecutable& root : roots) visit(agent, root.index, root.role, seen, out);
  return out;
}

// number_of maps a heap index to the number printed. The headings and the tables use the same
// mapping, so a reference in a table can be matched to its block. Each index in the list must be a
// valid heap index, as those from list_executables are.
std::string listing_text(Agent& agent, const std::vector<ListedExecutable>& list, const DumpOptions& options,
                         bool tables, const std::function<std::uint32_t(std::uint32_t)>& number_of) {
  std::string out;
  for (const ListedExecutable& e : list) {
    const ExecutableRecord& r = agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(e.index));
    out += "### executable " + std::to_string(number_of(e.index)) + ": " + e.role + "\n";
    out += executable_dump_text(agent, r, options);
    if (tables) out += executable_tables_text(agent, r, options, number_of);
  }
  return out;
}

}  // namespace kelvo::tools
