/*
 * Parses a source text, runs the semantic build over the tree and writes what the compile-time
 * analyses answer as lines of plain text. A parse error ends the report at once, and so does a
 * semantic diagnostic, except in direct-eval mode, where the diagnostics themselves are the
 * report, each marked kept or dropped. Otherwise the program's section is written first, then a
 * tree walk gathers the functions, which are sorted by start offset and given a section each. The
 * section writers append to one string and rely on the semantic tables built from the same tree.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/analysis_report.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/contains.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/eval_early_errors.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_environment_use.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/kept_captures.h"

namespace kelvo::bc {

namespace {

using namespace azu;
using sdo::ContainsTarget;
using sdo::ScopedDeclaration;
using sdo::ScopedDeclarationKind;

// Every function and arrow function of the tree, methods and constructors
// included.
struct FunctionCollector : sdo::TreeWalk<FunctionCollector> {
  // The node is held by its base type, so `arrow` is what tells function_section which concrete
  // type to cast back to. A wrong flag would read the node as the other type.
  struct Entry {
    const Node* node;
    bool arrow;
  };
  std::vector<Entry> found;

  using TreeWalk::visit;
  void visit(const Function& n) {
    // Recorded before descending, so an outer function stands ahead of the functions nested in it,
    // and nested ones are still reached.
    found.push_back({&n, false});
    descend(n);
  }
  void visit(const ArrowFunction& n) {
    found.push_back({&n, true});
    descend(n);
  }
};

const char* bit(bool b) { return b ? "1" : "0"; }

// The callback can't stop the walk over the names, so `seen` makes it keep the first and ignore
// the rest: `{a, b}` gives "a". A pattern that binds nothing, such as `{}`, gives "-".
std::string_view first_bound_name(BindingPattern pattern) {
  std::string_view first;
  bool seen = false;
  sdo::bound_names(pattern, [&](const BindingIdentifier& id) {
    if (!seen) first = id.name;
    seen = true;
  });
  return seen ? first : std::string_view("-");
}

std::string_view declaration_kind_text(VariableDeclarationKind kind) {
  switch (kind) {
    case VariableDeclarationKind::Var: return "var";
    case VariableDeclarationKind::Let: return "let";
    case VariableDeclarationKind::Const: return "const";
    case VariableDeclarationKind::Using: return "using";
    case VariableDeclarationKind::AwaitUsing: return "await-using";
  }
  return "?";
}

// Each entry is its node type and name, so `let a = 1` gives " VariableDeclarator:a:let" with
// `with_kind` set and " VariableDeclarator:a" without. The flag has no effect on functions and
// classes, and an unnamed one of those prints "-".
void declaration_list(std::string& out, std::string_view title, const std::vector<ScopedDeclaration>& list,
                      bool with_kind) {
  out += "  ";
  out += title;
  out += ':';
  for (const ScopedDeclaration& d : list) {
    out += ' ';
    switch (d.kind) {
      case ScopedDeclarationKind::VariableDeclarator: {
        auto* v = static_cast<const VariableDeclarator*>(d.node);
        out += "VariableDeclarator:";
        out += first_bound_name(v->id);
        if (with_kind) {
          out += ':';
          out += declaration_kind_text(v->kind);
        }
        break;
      }
      case ScopedDeclarationKind::FunctionDeclaration: {
        auto* f = static_cast<const Function*>(d.node);
        out += "FunctionDeclaration:";
        out += f->id ? f->id->name : std::string_view("-");
        break;
      }
      case ScopedDeclarationKind::ClassDeclaration: {
        auto* c = static_cast<const Class*>(d.node);
        out += "ClassDeclaration:";
        out += c->id ? c->id->name : std::string_view("-");
        break;
      }
    }
  }
  out += '\n';
}

void program_section(std::string& out, const AstProgram& program, AnalysisMode mode) {
  out += mode == AnalysisMode::Module ? "module\n" : mode == AnalysisMode::Eval ? "eval\n" : "script\n";
  out += "  var-declared names:";
  for (std::string_view name : sdo::top_level_var_declared_names(program.body)) {
    out += ' ';
    out += name;
  }
  out += '\n';
  declaration_list(out, "var-scoped declarations", sdo::top_level_var_scoped_declarations(program.body), false);
  // A module body may hold import and export declarations, on which the lexical list stops
  // fatally, so that list is left out for modules.
  if (mode != AnalysisMode::Module) {
    declaration_list(out, "lexically scoped declarations",
                     sdo::top_level_lexically_scoped_declarations(program.body), true);
  }
  static constexpr std::pair<ContainsTarget, std::string_view> kTargets[] = {
      {ContainsTarget::ContainsArguments, "arguments"},   {ContainsTarget::ContainsAwait, "await"},
      {ContainsTarget::ContainsNewTarget, "new.target"},  {ContainsTarget::ContainsSuperCall, "super-call"},
      {ContainsTarget::ContainsSuperProperty, "super-property"},
  };
  out += "  contains:";
  for (const auto& [t, name] : kTargets) {
    // The lambda below captures this plain local because C++ before C++20 doesn't let a lambda
    // capture a structured binding.
    ContainsTarget target = t;
    // One statement that contains the target is enough, and an empty program answers 0 for each
    // target.
    bool any = std::any_of(program.body.begin(), program.body.end(),
                           [&](Statement s) { return sdo::statement_contains(s, target); });
    out += ' ';
    out += name;
    out += '=';
    out += bit(any);
  }
  out += '\n';
}

void function_section(std::string& out, const FunctionCollector::Entry& entry, const semantic::SemanticTables& tables) {
  const FormalParameters* params;
  const FunctionBody* body;
  ScopeId scope;
  bool is_async;
  // These two defaults serve arrows, which can't be generators and have no name of their own; the
  // other branch overwrites both.
  bool is_generator = false;
  std::string_view name = "arrow";
  if (entry.arrow) {
    auto* a = static_cast<const ArrowFunction*>(entry.node);
    params = a->params;
    body = a->body;
    scope = a->scope_id;
    is_async = a->is_async;
  } else {
    auto* f = static_cast<const Function*>(entry.node);
    params = f->params;
    body = f->body;
    scope = f->scope_id;
    is_async = f->is_async;
    is_generator = f->generator;
    name = f->id ? f->id->name : std::string_view("anonymous");
  }
  out += "function ";
  out += name;
  out += ' ' + std::to_string(entry.node->span.start) + ".." + std::to_string(entry.node->span.end) + '\n';

  FunctionEnvironmentUse use = analyse_function_environment_use(params, body);
  out += "  environment use: this=";
  out += bit(use.uses_this_environment);
  out += " arguments=";
  out += bit(use.uses_arguments);
  out += " captured=";
  out += bit(use.arguments_captured);
  out += '\n';

  static const List<Statement> kNoStatements;
  // A function without a body falls back to an empty list, so the var-name test and the loop at
  // the end need no null check.
  const List<Statement>& statements = body ? body->statements : kNoStatements;
  out += "  closure in parameters: ";
  out += bit(params && sdo::parameters_contain_closure(*params));
  out += "   body declares a var name: ";
  out += bit(sdo::body_declares_var_name(statements));
  out += '\n';

  out += "  kept captures:";
  // The capture analysis is run for plain functions and arrows only. The separate text keeps
  // "none" for functions that were analysed and keep nothing.
  if (is_async || is_generator) {
    out += " not analysed";
  } else {
    std::vector<SymbolId> kept =
        kept_captures_of_function(body, false, false, scope, tables.scoping, tables.nodes);
    if (kept.empty()) out += " none";
    for (SymbolId s : kept) {
      out += ' ';
      out += tables.scoping.symbol_name(s);
      // The symbol index tells apart two captures that share a name, as in `x#3 x#7`.
      out += '#' + std::to_string(s.index());
    }
  }
  out += '\n';

  out += "  var names:";
  // Names are gathered statement by statement with no check for repeats, so `var a; var a;` lists
  // "a" twice.
  for (Statement s : statements) {
    sdo::for_each_var_declared_name(s, [&](const BindingIdentifier& id) {
      out += ' ';
      out += id.name;
    });
  }
  out += '\n';
}

// The first label's start offset stands for the diagnostic's position; one that carries no label
// prints "none".
std::string label_start(const ParseDiagnostic& d) {
  if (!d.labels || d.labels->empty()) return "none";
  return std::to_string(d.labels->front().offset);
}

}  // namespace

std::string analysis_report(std::string_view source, AnalysisMode mode) {
  AllocationContext alloc;
  ParserArguments args;
  args.source = source.data();
  args.length = source.size();
  args.alloc = &alloc;
  // Both eval modes are parsed as scripts; only Module selects the module grammar.
  args.options = mode == AnalysisMode::Module ? SourceType::module() : SourceType::script();
  ParseResult parsed = run_parser(args);
  std::string out;
  // The parser may report errors and still return a tree, so both are tested before the tree is
  // used. In direct-eval mode parse errors are listed as kept without asking the filter, which
  // needs the node table that is built later.
  if (!parsed.errors.empty() || !parsed.program) {
    for (const DiagPtr& d : parsed.errors) {
      out += mode == AnalysisMode::DirectEval ? "kept: " : "parse error: ";
      out += std::string(d->text()) + " at " + label_start(*d) + '\n';
    }
    return out;
  }
  semantic::SemanticResult analysed = semantic::semantic_build(*parsed.program, {});
  if (mode != AnalysisMode::DirectEval && !analysed.diagnostics.empty()) {
    // No compile runs over a tree the analysis refused (a script may hold
    // module declarations then).
    for (const DiagPtr& d : analysed.diagnostics) out += "error: " + std::string(d->text()) + " at " + label_start(*d) + '\n';
    return out;
  }
  if (mode != AnalysisMode::Module) {
    // The script entries never see module declarations (the analysis refuses
    // them); the lexical list stops fatally on one.
    for (Statement s : parsed.program->body) {
      // The comparison relies on the order of the statement tags, with module declarations
      // numbered from ImportDeclaration upwards.
      if (s.tag >= stmt_tag::ImportDeclaration) {
        return out + "error: module declaration outside a module at " + std::to_string(s.node->span.start) + '\n';
      }
    }
  }
  if (mode == AnalysisMode::DirectEval) {
    // The index is built once from the node table and serves each diagnostic in the loop.
    sdo::EvalEarlyErrorIndex index(analysed.tables.nodes);
    for (const DiagPtr& d : analysed.diagnostics) {
      out += sdo::keep_eval_early_error(index, *d) ? "kept: " : "dropped: ";
      out += std::string(d->text()) + " at " + label_start(*d) + '\n';
    }
    return out;
  }
  program_section(out, *parsed.program, mode);
  FunctionCollector collector;
  collector.walk(*parsed.program);
  // Functions with equal start offsets stay in the order of the walk, which puts the outer one
  // first, so the report doesn't vary between runs.
  std::stable_sort(collector.found.begin(), collector.found.end(),
                   [](const auto& a, const auto& b) { return a.node->span.start < b.node->span.start; });
  for (const auto& entry : collector.found) function_section(out, entry, analysed.tables);
  return out;
}

}  // namespace kelvo::bc
