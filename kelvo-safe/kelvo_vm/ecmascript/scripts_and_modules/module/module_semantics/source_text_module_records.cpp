/*
 * Turns a module's source text into a module record and gives the engine index-based access to
 * such records. compile_module_executable parses, analyses and compiles the text, then collects
 * requests, imports and exports, with collection held off throughout. The record is built as a
 * local value and goes on the heap at the end, so no half-filled record can be reached by index.
 * The shorter functions root, hold and release module indices and keep each referrer's table from
 * request to loaded module. A request must go through module_add_loaded before module_for_request
 * may ask for it.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/source_text_module_records.h"

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_request.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_nesting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/contains.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_visit.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"

namespace kelvo {

namespace {

namespace stag = azu::stmt_tag;
namespace etag = azu::expr_tag;
namespace mtag = azu::misc_tag;

// Local name of a default export that has no name of its own, such as `export default 1`. The
// asterisks keep it apart from the identifiers a module can write.
constexpr std::string_view kDefaultBinding = "*default*";

// The text of an export or import name: an identifier or a string literal.
Value export_name_value(Agent& agent, azu::ModuleExportName name) {
  switch (name.tag) {
    case mtag::ExportIdentifierName: return string_from_text(agent.heap, name.as<azu::IdentifierName>()->name);
    case mtag::ExportIdentifierReference:
      return string_from_text(agent.heap, name.as<azu::IdentifierReference>()->name);
    case mtag::ExportString: {
      const auto* s = name.as<azu::StringLiteral>();
      // A string literal comes with a flag for lone surrogates, which plain text cannot express,
      // so it takes the literal conversion instead of string_from_text.
      return string_from_source_literal(agent, s->value, s->lone_surrogates);
    }
    default: fatal_unreachable("a module export name of an unknown kind");
  }
}

// The pairs view text that belongs to the parse, so they must be used while the tree lives;
// request_of hands them straight on. A missing clause gives the same empty list as `with {}`.
std::vector<std::pair<std::string_view, std::string_view>> attributes_of(const azu::WithClause* clause) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  if (clause == nullptr) return out;
  for (const azu::ImportAttribute& a : clause->entries) {
    std::string_view key = a.key.tag == mtag::AttributeIdentifier ? a.key.as<azu::IdentifierName>()->name
                                                                  : a.key.as<azu::StringLiteral>()->value;
    out.emplace_back(key, a.value.value);
  }
  return out;
}

// Called once for each import or re-export statement, so two statements naming the same source
// give two entries in requested_modules.
std::uint32_t request_of(Agent& agent, const azu::StringLiteral& source, const azu::WithClause* clause) {
  return create_module_request(agent, source.value, attributes_of(clause));
}

// A name bound at module level, viewing the parsed text. `function` is set for function
// declarations, whose code is compiled ahead of the module body; classes and variables leave it
// null.
struct LexicalItem {
  std::string_view name;
  bool is_const = false;
  const azu::Function* function = nullptr;
};

// Appends the names one statement declares lexically; a statement that declares nothing adds
// nothing.
void add_declaration(azu::Statement d, std::vector<LexicalItem>& out) {
  switch (d.tag) {
    case stag::VariableDeclaration: {
      const auto& v = *d.as<azu::VariableDeclaration>();
      // The names of a `var` go to var_declared_names instead. Callers that want them from an
      // exported `var` have to collect them themselves.
      if (v.kind == azu::VariableDeclarationKind::Var) return;
      for (const azu::VariableDeclarator& declarator : v.declarations) {
        // Destructuring gives one item per bound name: `const {a, b: [c]} = x` adds a and c, both
        // const.
        sdo::bound_names(declarator.id, [&](const azu::BindingIdentifier& id) {
          out.push_back(LexicalItem{id.name, v.kind == azu::VariableDeclarationKind::Const, nullptr});
        });
      }
      return;
    }
    case stag::FunctionDeclaration: {
      const auto* f = d.as<azu::Function>();
      if (f->id) out.push_back(LexicalItem{f->id->name, false, f});
      return;
    }
    case stag::ClassDeclaration: {
      const auto* c = d.as<azu::Class>();
      if (c->id) out.push_back(LexicalItem{c->id->name, false, nullptr});
      return;
    }
    case stag::LabelledStatement: {
      // A labelled function declaration counts as the declaration.
      azu::Statement body = d.as<azu::LabelledStatement>()->body;
      while (body.tag == stag::LabelledStatement) body = body.as<azu::LabelledStatement>()->body;
      // The loop has removed the nested labels, so `a: b: function f() {}` adds f and the
      // recursion goes one level deep. A label on another kind of statement adds nothing.
      if (body.tag == stag::FunctionDeclaration) add_declaration(body, out);
      return;
    }
    default: return;
  }
}

// Equal texts may be different string values, so unequal values still have their bytes compared;
// the first test saves that work for identical ones.
bool same_text(Heap& heap, Value a, Value b) { return a == b || string_bytes(heap, a) == string_bytes(heap, b); }

// An export without a source: local, or re-exported through an import.
void place_export(Heap& heap, SourceTextModuleRecord& r, Value export_name, Value local_name) {
  // After `import {a as b} from "m"`, `export {b as c}` matches local name b and becomes an
  // indirect export of a from m under the name c. Needs the import entries to be complete, or the
  // export would be taken for a local one.
  for (const ImportEntry& ie : r.import_entries) {
    if (!same_text(heap, ie.local_name, local_name)) continue;
    // A namespace import has no import name. Exporting it again exports the local binding that
    // holds the namespace, so the search ends and the local entry is added.
    if (!ie.import_name.is_string()) break;
    r.indirect_export_entries.push_back(IndirectExportEntry{export_name, ie.import_name, ie.module_request});
    return;
  }
  r.local_export_entries.push_back(LocalExportEntry{export_name, local_name});
}

}  // namespace

// A ModuleIndex counts from 0 and a raw heap index from 1, so module 0 is raw 1. The reference
// points into heap storage; fetch it again after a step that may collect or add modules.
SourceTextModuleRecord& module_record(Heap& heap, ModuleIndex module) {
  return heap.get(BaseIndex<SourceTextModuleRecord>::from_raw(module + 1));
}

ScopedIndex scoped_root_module(Agent& agent, ModuleIndex module) { return scoped_root_source_text_module(agent, module); }

ModuleIndex scoped_module_get(Agent& agent, ScopedIndex root) {
  RootEntry e = agent.scoped_roots.read(root.position);
  // The handle is an index into the table of its kind, so reading an entry of another kind would
  // silently pick an unrelated record.
  if (e.kind != kRootSourceTextModule) engine_fatal("Attempted to convert mismatched Scoped");
  return e.handle;
}

// The result is a slot number in heap.globals, not a module index. Both have the same integer
// type, so the compiler does not catch a mix-up.
std::uint32_t module_hold(Agent& agent, ModuleIndex module) {
  return global_root_entry(agent.heap, RootEntry{kRootSourceTextModule, module});
}

ModuleIndex module_held(Agent& agent, std::uint32_t hold) {
  const GlobalRoots& g = agent.heap.globals;
  // The range is tested first, since the kind can be read only from a slot that exists.
  if (hold >= g.slots.size() || g.slots[hold].kind != kRootSourceTextModule) {
    engine_fatal("Invalid Global returned different type than expected");
  }
  return g.slots[hold].handle;
}

// The entry taken out is dropped, and the hold must not be used after this.
void module_release(Agent& agent, std::uint32_t hold) { (void)global_take_entry(agent.heap, hold); }

std::optional<ModuleIndex> module_find_loaded(Heap& heap, ModuleIndex referrer, std::uint32_t request) {
  SourceTextModuleRecord& r = module_record(heap, referrer);
  if (r.loaded_modules.count() == 0) return std::nullopt;
  std::uint64_t hash = module_request_record(heap, request).hash;
  // Requests are matched by content, not by index, so two request records for the same source and
  // attributes find the same module.
  auto pos = r.loaded_modules.find(
      hash, [&](const LoadedModuleSlot& s) { return module_requests_equal(heap, s.request, request); });
  if (!pos) return std::nullopt;
  return r.loaded_modules.slot_at(*pos).module;
}

// For callers past loading, where a missing entry means broken state. Use module_find_loaded where
// "not loaded yet" is a normal answer.
ModuleIndex module_for_request(Heap& heap, ModuleIndex referrer, std::uint32_t request) {
  std::optional<ModuleIndex> m = module_find_loaded(heap, referrer, request);
  if (!m) engine_fatal("a module request without its loaded module");
  return *m;
}

void module_add_loaded(Heap& heap, ModuleIndex referrer, std::uint32_t request, ModuleIndex module) {
  SourceTextModuleRecord& r = module_record(heap, referrer);
  std::uint64_t hash = module_request_record(heap, request).hash;
  // Slots store no hash, so the table recomputes it from the request record when it grows. No
  // look-up is made first: the caller must know that the request has no entry yet.
  r.loaded_modules.insert_growing(hash, LoadedModuleSlot{request, module}, [&heap](const LoadedModuleSlot& s) {
    return module_request_record(heap, s.request).hash;
  });
}

// Returns the new module's index or the diagnostics. Parse and analysis failures return before a
// heap record is made; errors met while emitting code are gathered in the budget and the agent and
// looked at after the last pass.
std::variant<ModuleIndex, azu::DiagList> compile_module_executable(Agent& agent, Value source,
                                                                   ModuleCompileOptions options) {
  // Supplies the interrupt hook for parse and analysis and the memory figure for the budget, so it
  // is declared first and outlives them.
  CompileWatch watch(agent);
  // Nothing collects while a compile runs, so the parse reads the source
  // string's own bytes where it can, rather than a copy of them.
  NoGcGuard no_gc(agent.heap);
  SourceText text = source_text_to_utf8(agent, source, SourceBytes::BorrowedWithoutCollection);
  azu::InterruptHook hook = watch.hook();
  // Owns the tree. The program, its names and the lexical items below borrow from it.
  azu::AllocationContext store;
  ParseOutcome parsed = parse_source_text(store, text.text(), ParseKind::Module, false, hook);
  if (auto* failed = std::get_if<azu::DiagList>(&parsed)) return compile_failure(agent, std::move(*failed));
  azu::AstProgram& program = *std::get<azu::AstProgram*>(parsed);
  AnalysisOutcome analysed = analyse_program(program, ParseKind::Module, false, hook);
  if (auto* failed = std::get_if<azu::DiagList>(&analysed)) return compile_failure(agent, std::move(*failed));
  const azu::semantic::SemanticTables& tables = std::get<azu::semantic::SemanticResult>(analysed).tables;

  Heap& heap = agent.heap;
  BaseIndex<SourceCodeRecord> code = heap_create_source_code(heap, text.source, false);
  // This slot is shared by the agent's compiles. It is cleared here so that an earlier error is
  // not taken for this module's, and again once read.
  agent.pending_compile_error.reset();
  SourceTextModuleRecord record;
  record.realm = options.realm;
  record.source_code = code.raw();
  record.host_defined = std::move(options.host_defined);

  for (const azu::Statement& s : program.body) {
    sdo::for_each_var_declared_name(
        s, [&](const azu::BindingIdentifier& id) { record.var_declared_names.push_back(MeterString::from(id.name)); });
  }

  std::vector<LexicalItem> lexical;
  const azu::Function* default_function = nullptr;
  for (const azu::Statement& s : program.body) {
    if (s.tag == stag::ExportDefaultDeclaration) {
      record.has_default_export = true;
      azu::ExportDefaultValue v = s.as<azu::ExportDefaultDeclaration>()->declaration;
      // `export default function f() {}` also binds f in the module, so it joins the lexical
      // items. An unnamed default or an expression sets the flag alone.
      if (v.tag == etag::DefaultFunction && v.as<azu::Function>()->id) {
        default_function = v.as<azu::Function>();
        lexical.push_back(LexicalItem{v.as<azu::Function>()->id->name, false, v.as<azu::Function>()});
      } else if (v.tag == etag::DefaultClass && v.as<azu::Class>()->id) {
        lexical.push_back(LexicalItem{v.as<azu::Class>()->id->name, false, nullptr});
      }
    } else if (s.tag == stag::ExportNamedDeclaration) {
      const auto& e = *s.as<azu::ExportNamedDeclaration>();
      // Export lists such as `export {a}` carry no declaration.
      if (e.declaration) add_declaration(e.declaration, lexical);
    } else {
      add_declaration(s, lexical);
    }
  }

  // Read before the compile gives back the function bodies.
  for (const azu::Statement& s : program.body) {
    if (sdo::statement_contains(s, sdo::ContainsTarget::ContainsAwait)) {
      record.has_tla = true;
      break;
    }
  }

  CompilingRealm compiling(agent, options.realm);
  CompileBudget budget;
  budget.options = options.compile;
  budget.memory = watch.memory;
  SourceLines lines(text.text());
  budget.lines = &lines;
  // With the tree set, the compile gives back function bodies once it has used them. A pass that
  // needs to look inside a body must run earlier.
  budget.tree = &store.nodes;
  auto ctx = compile_context_new(agent, &budget);
  ctx->tables = &tables;
  ctx->global_rooted = false;
  ctx->entry = EntryKind::Module;
  // Module code is strict without a directive.
  ctx->strict = true;
  compile_budget_enter(*ctx);

  for (const LexicalItem& item : lexical) {
    ModuleLexicalDeclaration d;
    d.binding_name = MeterString::from(item.name);
    d.is_const = item.is_const;
    if (item.function != nullptr) {
      if (item.function->body == nullptr) engine_fatal("a function declaration without a body");
      d.function_name = MeterString::from(item.function->id->name);
      // A named default export is compiled again where its statement runs,
      // so its body is kept until then.
      azu::NodeArena* tree = budget.tree;
      if (item.function == default_function) budget.tree = nullptr;
      // Compiled now and stored with its binding, so that the function can exist before the body's
      // first statement runs, as hoisting needs.
      d.function = function_data_of(compile_function_entry(*ctx, *item.function));
      budget.tree = tree;
    }
    record.lexical_declarations.push_back(std::move(d));
  }

  if ((agent.internal_tracing & 1) != 0 && agent.host_hooks != nullptr) {
    agent.host_hooks->write_trace("\n=== Compiling Module ===\n\n");
  }
  for (const azu::Statement& s : program.body) {
    // Once the context is terminal nothing more is emitted, the closing Await and Return included.
    if (ctx->terminal) break;
    compile_statement(s, *ctx);
  }
  if (!ctx->terminal) {
    if (ctx->final_await) emit_instruction(*ctx, Op::Await);
    emit_instruction(*ctx, Op::Return);
  }
  record.executable = compile_context_finish(std::move(ctx));
  if (options.first_unsupported != nullptr) *options.first_unsupported = budget.first_unsupported;

  // Requests of the imports first, then of the re-exports.
  for (const azu::Statement& s : program.body) {
    // Imports need a pass of their own ahead of the exports. In `export {a}; import {a} from "m"`
    // the export stands first in the text, yet place_export has to find the import entry.
    if (s.tag != stag::ImportDeclaration) continue;
    const auto& d = *s.as<azu::ImportDeclaration>();
    std::uint32_t request = request_of(agent, d.source, d.with_clause);
    record.requested_modules.push_back(request);
    // `import "m"` binds nothing, but its request is recorded above, so the module is still
    // loaded.
    if (!d.specifiers.present) continue;
    for (const azu::ImportBinding& b : d.specifiers.list) {
      switch (b.tag) {
        case mtag::ImportSpecifier: {
          const auto& sp = *b.as<azu::ImportSpecifier>();
          record.import_entries.push_back(ImportEntry{string_from_text(heap, sp.local.name),
                                                      export_name_value(agent, sp.imported), request});
          break;
        }
        case mtag::ImportDefault:
          record.import_entries.push_back(ImportEntry{string_from_text(heap, b.as<azu::ImportedDefaultBinding>()->local.name),
                                                      string_from_text(heap, "default"), request});
          break;
        case mtag::ImportNamespace:
          // An undefined import name stands for the whole namespace; place_export tests for it.
          record.import_entries.push_back(
              ImportEntry{string_from_text(heap, b.as<azu::NameSpaceImport>()->local.name), Value::undefined(), request});
          break;
        default: fatal_unreachable("an import binding of an unknown kind");
      }
    }
  }
  for (const azu::Statement& s : program.body) {
    switch (s.tag) {
      case stag::ExportAllDeclaration: {
        const auto& d = *s.as<azu::ExportAllDeclaration>();
        std::uint32_t request = request_of(agent, d.source, d.with_clause);
        record.requested_modules.push_back(request);
        // `export * as ns from "m"` is one named export of the namespace. A plain `export * from
        // "m"` has no name to record, so the request alone is kept.
        if (d.exported) {
          record.indirect_export_entries.push_back(
              IndirectExportEntry{export_name_value(agent, d.exported), Value::undefined(), request});
        } else {
          record.star_export_entries.push_back(request);
        }
        break;
      }
      case stag::ExportNamedDeclaration: {
        const auto& d = *s.as<azu::ExportNamedDeclaration>();
        if (d.source) {
          std::uint32_t request = request_of(agent, *d.source, d.with_clause);
          record.requested_modules.push_back(request);
          // With a source, the specifier's local side names an export of that other module:
          // `export {a as b} from "m"` gives export name b and import name a. The bindings of this
          // module play no part.
          for (const azu::ExportSpecifier& sp : d.specifiers) {
            record.indirect_export_entries.push_back(
                IndirectExportEntry{export_name_value(agent, sp.exported), export_name_value(agent, sp.local), request});
          }
          break;
        }
        for (const azu::ExportSpecifier& sp : d.specifiers) {
          place_export(heap, record, export_name_value(agent, sp.exported), export_name_value(agent, sp.local));
        }
        if (d.declaration) {
          std::vector<LexicalItem> names;
          // add_declaration skips `var`, so the names of `export var {a, b} = o` are collected
          // here.
          if (d.declaration.tag == stag::VariableDeclaration &&
              d.declaration.as<azu::VariableDeclaration>()->kind == azu::VariableDeclarationKind::Var) {
            for (const azu::VariableDeclarator& declarator : d.declaration.as<azu::VariableDeclaration>()->declarations) {
              sdo::bound_names(declarator.id,
                               [&](const azu::BindingIdentifier& id) { names.push_back(LexicalItem{id.name}); });
            }
          } else {
            add_declaration(d.declaration, names);
          }
          for (const LexicalItem& n : names) {
            Value name = string_from_text(heap, n.name);
            place_export(heap, record, name, name);
          }
        }
        break;
      }
      case stag::ExportDefaultDeclaration: {
        azu::ExportDefaultValue v = s.as<azu::ExportDefaultDeclaration>()->declaration;
        // A named default exports its own binding, so a later assignment to f shows through the
        // `default` export. Others use the reserved name.
        std::string_view local = kDefaultBinding;
        if (v.tag == etag::DefaultFunction && v.as<azu::Function>()->id) local = v.as<azu::Function>()->id->name;
        if (v.tag == etag::DefaultClass && v.as<azu::Class>()->id) local = v.as<azu::Class>()->id->name;
        place_export(heap, record, string_from_text(heap, "default"), string_from_text(heap, local));
        break;
      }
      default: break;
    }
  }

  // A stop recorded by the budget goes before a pending error of the agent.
  std::optional<std::string_view> error = budget.stopped;
  if (!error && agent.pending_compile_error) error = agent.pending_compile_error;
  agent.pending_compile_error.reset();
  if (heap.source_text_modules.size() >= 0xFFFFFFFFull) engine_fatal("SourceTextModuleRecord count overflowed");
  heap.charge(sizeof(SourceTextModuleRecord));
  // The push gives a 1-based raw index, turned here into the 0-based one. The size check above
  // lets the largest raw index be 0xFFFFFFFF, which still fits in 32 bits.
  ModuleIndex index = heap.push(std::move(record)).raw() - 1;
  if (error) {
    // The compiler's message for a limit stop is exchanged for the parser's diagnostic, which
    // compile_failure recognises and turns into the agent's interrupted state.
    std::string_view message = *error == compile_messages::kInterrupted ? kInterruptedDiagnostic : *error;
    return compile_failure(agent, single_diagnostic(message));
  }
  return index;
}

}  // namespace kelvo
