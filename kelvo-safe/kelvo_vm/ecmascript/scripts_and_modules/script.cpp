/*
 * Compiles script text into a script record, declares its global names and runs it once.
 * compile_script_executable fills the record with name lists, top-level functions and bytecode;
 * script_evaluation pushes an execution context, has global_declaration_instantiation check and
 * bind those names, then takes the bytecode out of the record and runs it. With lazy functions on,
 * split functions begin as stubs, which compile_lazy_function later overwrites in place. Compiles
 * share the agent's pending error slot and its stack of execution contexts, so each clears the one
 * and pops the other. The module compiler uses some of the helpers here too.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_nesting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/lazy_function.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/split_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

namespace {

// A set of name texts, hashed with the thread's random keys so that a
// script cannot choose colliding names.
class NameTextSet {
 public:
  // One pair of keys serves the set for life, since growing the table hashes the stored names
  // again and must get the same results.
  NameTextSet() { thread_hash_keys_take(k0_, k1_); }
  // True when the name was not in the set yet.
  bool insert(std::string_view name) {
    std::uint64_t h = hash(name);
    if (table_.find(h, [&](const Slot& s) { return names_[s.index - 1] == name; })) return false;
    // The name goes in first, so its 1-based index is the new size: the first name gets index 1
    // and is read back as names_[0]. A stored slot therefore never looks vacant.
    names_.push_back(name);
    table_.insert_growing(h, Slot{static_cast<std::uint32_t>(names_.size())},
                          [&](const Slot& s) { return hash(names_[s.index - 1]); });
    return true;
  }
  bool contains(std::string_view name) const {
    return table_.find(hash(name), [&](const Slot& s) { return names_[s.index - 1] == name; }).has_value();
  }

 private:
  struct Slot {
    std::uint32_t index = 0;  // 1-based into names_, 0 vacant
  };
  struct Traits {
    using Slot = NameTextSet::Slot;
    static Slot vacant() { return Slot{}; }
    static bool is_vacant(const Slot& s) { return s.index == 0; }
  };
  std::uint64_t hash(std::string_view name) const { return siphash13(k0_, k1_, name); }
  std::uint64_t k0_ = 0, k1_ = 0;
  // Views, not copies: the text behind each inserted name must outlive the set.
  std::vector<std::string_view> names_;
  EngineTable<Traits> table_;
};

// Builds a list with strings of its own, so that the caller can go on using it whatever happens to
// the record it came from.
MeterVec<MeterString> clone_names(const MeterVec<MeterString>& names) {
  MeterVec<MeterString> out;
  out.reserve_exact(names.size());
  for (const MeterString& n : names) out.push_back(MeterString::from(n.view()));
  return out;
}

}  // namespace

// Makes `realm` the running one for the length of a compile by pushing a bare execution context.
CompilingRealm::CompilingRealm(Agent& agent, BaseIndex<RealmRecord> realm) : agent_(agent) {
  agent.execution_contexts.push_back(ExecutionContext{realm});
}
// Removes whatever context is on top, so contexts pushed in between must be gone by now. As a
// destructor it also covers the early returns.
CompilingRealm::~CompilingRealm() { agent_.execution_contexts.pop_back(); }

// Ordinary diagnostics pass through unchanged. For a limit stop the agent is marked interrupted
// first, and then its state chooses between the out-of-memory and the interrupted message.
azu::DiagList compile_failure(Agent& agent, azu::DiagList diagnostics) {
  if (!is_interrupted_result(diagnostics)) return diagnostics;
  agent_enter_interrupted(agent);
  // The parser and the analysis tell only that a limit stopped them; the
  // agent's state tells which.
  return single_diagnostic(agent.termination_state == TerminationState::OutOfMemory ? kOutOfMemoryDiagnostic
                                                                                    : kInterruptedDiagnostic);
}

// Takes from the compiler's table entry what is needed to create the function later. The name is
// not part of it; callers store that beside the data.
FunctionData function_data_of(const FunctionTableEntry& entry) {
  FunctionData d;
  d.span_start = entry.span_start;
  d.span_end = entry.span_end;
  d.expected_argument_count = entry.expected_arguments;
  d.executable = entry.executable;
  d.kind = entry.kind;
  d.strict = entry.strict;
  return d;
}

// InstantiateFunctionObject of a top-level declaration in the global
// environment: named, and a constructor when it is an ordinary function.
Value instantiate_declared_function(Agent& agent, EnvironmentHandle env, std::uint32_t source_code,
                                    const FunctionToInitialize& f) {
  OrdinaryFunctionParams params;
  params.environment = env;
  params.source_start = f.data.span_start;
  params.source_end = f.data.span_end;
  params.expected_argument_count = f.data.expected_argument_count;
  params.executable = f.data.executable;
  // The data keeps the kind as a plain number, so its numbering has to agree with
  // ECMAScriptFunctionKind.
  params.kind = static_cast<ECMAScriptFunctionKind>(f.data.kind);
  params.strict = f.data.strict != 0;
  params.source_code = source_code;
  BaseIndex<ECMAScriptFunctionRecord> function = ordinary_function_create(agent, params);
  // Create, name, then prototype is the language's own order for making a function object.
  set_function_name(agent, function, property_key_from_text(agent.heap, f.name.view()));
  vm_define_function_prototype(agent, function, params.kind);
  return ecmascript_function_object(function).value();
}

namespace {

// The global object of a global environment (its object part's binding
// object).
Object global_environment_object(Heap& heap, EnvironmentHandle env) {
  return object_env_record(heap, global_env_object_part(heap, env)).binding_object;
}

// `head` ends with an opening quote and this adds the closing one: "Redeclaration of lexical
// binding '" with x ends in 'x'.
Thrown throw_name_error(Agent& agent, ErrorKind kind, std::string_view head, std::string_view name) {
  return Thrown{error_from_owned_message(agent, kind, std::string(head) + std::string(name) + "'.")};
}

}  // namespace

ScriptHandle heap_create_script(Heap& heap, ScriptRecord record) {
  // Script handles are 32 bits wide, so the table must not grow past what they can number.
  if (heap.scripts.size() >= 0xFFFFFFFFu) engine_fatal("too many scripts");
  heap.charge(sizeof(ScriptRecord));
  return heap.push(std::move(record));
}

// One entry per name in the pattern: `let [x, y] = p` adds x and y, both with `constant` as
// passed.
void collect_bound_names(azu::BindingPattern pattern, MeterVec<LexicalDeclaration>& target, bool constant) {
  sdo::bound_names(pattern, [&](const azu::BindingIdentifier& id) {
    target.push_back(LexicalDeclaration{MeterString::from(id.name), constant});
  });
}

MeterVec<LexicalDeclaration> clone_lexical_declarations(const MeterVec<LexicalDeclaration>& list) {
  MeterVec<LexicalDeclaration> out;
  out.reserve_exact(list.size());
  for (const LexicalDeclaration& d : list) {
    // A missing name stays missing; declaration instantiation gives it the text "*default*".
    out.push_back(LexicalDeclaration{d.name ? std::optional<MeterString>(MeterString::from(d.name->view())) : std::nullopt,
                                     d.constant});
  }
  return out;
}

// Returns the new script's handle or the diagnostics. `first_unsupported` may be null. The script
// record is pushed at the very end, so a failed compile leaves no script behind.
std::variant<ScriptHandle, azu::DiagList> compile_script_executable(Agent& agent, Value source,
                                                                    BaseIndex<RealmRecord> realm,
                                                                    const CompileOptions& options,
                                                                    std::optional<std::string_view>* first_unsupported) {
  CompileWatch watch(agent);
  // Nothing collects while a compile runs, so the parse reads the source
  // string's own bytes where it can, rather than a copy of them.
  NoGcGuard no_gc(agent.heap);
  SourceText text = source_text_to_utf8(agent, source, SourceBytes::BorrowedWithoutCollection);
  azu::InterruptHook hook = watch.hook();
  std::string_view utf8 = text.text();
  // Held by pointer because the whole store is replaced if the split analysis has to be abandoned.
  auto store = std::make_unique<azu::AllocationContext>();
  // Plain functions, arrows and methods are analysed apart, each as the parse closes its body
  // (the rest after the parse); where one of them reports an error the
  // script is parsed and analysed again whole, which reports it as the
  // whole analysis would.
  SplitFunctions split;
  split.hook = hook;
  split.source_text = utf8;
  SplitWhileParsing while_parsing{&split, &store->nodes};
  ParseOutcome parsed =
      parse_source_text(*store, utf8, ParseKind::Script, false, hook, &split_closed_function, &while_parsing,
                        &split_closed_arrow, &split_closed_method);
  if (auto* failed = std::get_if<azu::DiagList>(&parsed)) return compile_failure(agent, std::move(*failed));
  if (!split_plain_functions(*std::get<azu::AstProgram*>(parsed), store->nodes, split)) {
    // The split functions belong to the first parse, so they are dropped before its store is. The
    // second parse runs without the split callbacks, and the empty list later makes the compile
    // treat the script as a whole.
    split.functions.clear();
    store = std::make_unique<azu::AllocationContext>();
    parsed = parse_source_text(*store, utf8, ParseKind::Script, false, hook);
    if (auto* failed = std::get_if<azu::DiagList>(&parsed)) return compile_failure(agent, std::move(*failed));
  }
  azu::AstProgram& program = *std::get<azu::AstProgram*>(parsed);
  // A global lexical declaration of a block function's name keeps it in its
  // block (declaration instantiation checks again when the script runs).
  std::function<bool(std::string_view)> global_lexical;
  // Zero means the realm has no global environment yet; the callback then stays empty and the
  // analysis gets no outside names.
  if (agent.heap.get(realm).global_environment != 0) {
    global_lexical = [&agent, global = realm_global_environment_handle(agent, realm)](std::string_view name) {
      // Start and end are the same environment, so the walk outward takes no step and just the
      // global's own lexical bindings are tested. The captured handle stays valid because nothing
      // collects during the compile.
      return bound_lexically_around(agent, global, global, name);
    };
  }
  AnalysisOutcome analysed = analyse_program(program, ParseKind::Script, false, hook, nullptr, std::move(global_lexical));
  if (auto* failed = std::get_if<azu::DiagList>(&analysed)) return compile_failure(agent, std::move(*failed));
  const azu::semantic::SemanticTables& tables = std::get<azu::semantic::SemanticResult>(analysed).tables;

  BaseIndex<SourceCodeRecord> code = heap_create_source_code(agent.heap, text.source, true);
  ScriptRecord record;
  record.realm = realm;
  record.source_code = code.raw();
  // Decided by the directives at the head of the script; top-level functions are compiled under
  // the same setting.
  record.strict = azu::directives_contain_use_strict(program.directives);
  agent.pending_compile_error.reset();

  std::vector<sdo::ScopedDeclaration> lexical = sdo::top_level_lexically_scoped_declarations(program.body);
  for (const sdo::ScopedDeclaration& d : lexical) {
    if (d.kind == sdo::ScopedDeclarationKind::ClassDeclaration) {
      const auto& cls = static_cast<const azu::Class&>(*d.node);
      if (!cls.id) engine_fatal("a class declaration without a name");
      record.lexical_declarations.push_back(LexicalDeclaration{MeterString::from(cls.id->name), false});
    } else if (d.kind == sdo::ScopedDeclarationKind::VariableDeclarator) {
      const auto& declarator = static_cast<const azu::VariableDeclarator&>(*d.node);
      collect_bound_names(declarator.id, record.lexical_declarations,
                          declarator.kind == azu::VariableDeclarationKind::Const);
    } else {
      // At the top level of a script, function declarations count as var-scoped, so none can turn
      // up in the lexical list.
      engine_fatal("a script declares a function lexically");
    }
  }
  for (const LexicalDeclaration& d : record.lexical_declarations) {
    // The name can be read without a test, since both branches above store one.
    record.lexically_declared_names.push_back(MeterString::from(d.name->view()));
  }
  // Holds the names the source itself declares in var scope, without hoisted block functions.
  // Instantiation uses it to tell a real `var`, which must succeed, from a hoisted name, which may
  // be dropped.
  for (std::string_view name : sdo::top_level_var_declared_names(program.body)) {
    record.var_declared_names.push_back(MeterString::from(name));
  }

  CompilingRealm compiling(agent, realm);
  CompileBudget budget;
  budget.options = options;
  budget.memory = watch.memory;
  SourceLines lines(utf8);
  budget.lines = &lines;
  budget.tree = &store->nodes;
  if (!split.functions.empty()) {
    budget.split = &split;
    if (options.lazy_functions) {
      // The split functions are compiled at their first call, from the
      // source string their stubs keep and the script's table of them.
      auto lazy = std::make_shared<LazyScript>();
      lazy->split = make_split_table(split, utf8);
      // A later compile cuts the source to this length, so that offsets in the table mean the same
      // place in the text.
      lazy->text_length = static_cast<std::uint32_t>(utf8.size());
      lazy->options = options;
      lazy->realm = realm.raw();
      budget.lazy = std::move(lazy);
      budget.source = text.source;
    }
  }
  auto ctx = compile_context_new(agent, &budget);
  ctx->tables = &tables;
  ctx->global_rooted = true;
  ctx->entry = EntryKind::Script;
  ctx->strict = record.strict;
  compile_budget_enter(*ctx);

  std::vector<sdo::ScopedDeclaration> var_scoped = sdo::top_level_var_scoped_declarations(program.body);
  NameTextSet declared_functions;
  // Of several functions with one name the last wins, so the walk goes backwards and keeps the
  // first it meets: for `function f() {1} function f() {2}` the second is compiled and the first
  // is skipped. functions_to_initialize therefore runs from last to first.
  for (auto it = var_scoped.rbegin(); it != var_scoped.rend(); ++it) {
    if (it->kind != sdo::ScopedDeclarationKind::FunctionDeclaration) continue;
    const auto& function = static_cast<const azu::Function&>(*it->node);
    if (!function.id || function.body == nullptr) engine_fatal("a function declaration without a name or a body");
    if (!declared_functions.insert(function.id->name)) continue;
    FunctionTableEntry entry = compile_function_entry(*ctx, function);
    // Bit 0 marks a generator and bit 1 an async function, so an async generator has 3.
    std::uint8_t flags = static_cast<std::uint8_t>((function.generator ? 1 : 0) | (function.is_async ? 2 : 0));
    record.functions_to_initialize.push_back(
        FunctionToInitialize{MeterString::from(function.id->name), flags, function_data_of(entry)});
  }
  for (const sdo::ScopedDeclaration& d : var_scoped) {
    if (d.kind != sdo::ScopedDeclarationKind::VariableDeclarator) continue;
    sdo::bound_names(static_cast<const azu::VariableDeclarator&>(*d.node).id, [&](const azu::BindingIdentifier& id) {
      // Repeats are kept: `var a; var a;` adds a twice, and instantiation drops the second.
      record.var_declaration_names.push_back(MeterString::from(id.name));
    });
  }
  // Sloppy block functions hoisted to the script's var scope are declared
  // like a `var` without initialiser.
  for (azu::SymbolId symbol : hoisted_block_function_names(tables, program.scope_id)) {
    record.var_declaration_names.push_back(MeterString::from(tables.scoping.symbol_name(symbol)));
  }

  if ((agent.internal_tracing & 1) != 0 && agent.host_hooks != nullptr) {
    agent.host_hooks->write_trace("\n=== Compiling Script ===\n\n");
  }
  if (!program.directives.empty()) {
    // The completion value of a script of directives is the last one's.
    const azu::StringLiteral* last = nullptr;
    for (const azu::Directive& d : program.directives) last = &d.expression;
    // Emitted ahead of the statements, so a later statement that yields a value replaces it: `"a";
    // 1` completes with 1, while `"a"; "b"` completes with "b".
    emit_instruction_with_constant(*ctx, Op::StoreConstant,
                                   string_from_source_literal(agent, last->value, last->lone_surrogates));
  }
  compile_script_statement_list(program.body, *ctx);
  // A terminal context takes no closing Return.
  if (!ctx->terminal) emit_instruction(*ctx, Op::Return);
  record.executable = compile_context_finish(std::move(ctx));
  if (first_unsupported != nullptr) *first_unsupported = budget.first_unsupported;

  std::optional<std::string_view> error = budget.stopped;
  // The agent's pending error counts when the budget itself did not stop, and the slot is emptied
  // either way.
  if (!error && agent.pending_compile_error) error = agent.pending_compile_error;
  agent.pending_compile_error.reset();
  if (error) {
    std::string_view message = *error == compile_messages::kInterrupted ? kInterruptedDiagnostic : *error;
    // Nothing refers to the source yet; the executables go with the next
    // collection.
    source_code_pop_newest(agent.heap, code);
    return compile_failure(agent, single_diagnostic(message));
  }
  return heap_create_script(agent.heap, std::move(record));
}

namespace {

bool name_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '\\' || c >= 0x80;
}

// The name written after the `function` that starts at `start` ("anonymous"
// for none), past blanks and comments.
std::string function_name_at(std::string_view text, std::uint32_t start) {
  std::size_t i = start + 8;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r') {
      ++i;
    } else if (text.compare(i, 2, "/*") == 0) {
      std::size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (text.compare(i, 2, "//") == 0) {
      std::size_t close = text.find('\n', i);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      break;
    }
  }
  std::size_t end = i;
  while (end < text.size() && name_byte(static_cast<unsigned char>(text[end]))) ++end;
  return end == i ? std::string("anonymous") : std::string(text.substr(i, end - i));
}

}  // namespace

// Compiles the function behind a stub and puts the code in the stub's place, so closures that
// already hold its index need no change. An executable with no lazy part is left as it is.
void compile_lazy_function(Agent& agent, std::uint32_t executable) {
  const ExecutableRecord& stub = agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(executable));
  // An own reference to the lazy data: `stub` points into the table that the compile adds to, so
  // what is needed from it is read out beforehand.
  std::shared_ptr<const LazyFunction> lazy = stub.lazy;
  if (!lazy) return;
  // A stub keeps the script's source string as its first constant.
  Value source = stub.wide_constants[0];
  CompileWatch watch(agent);
  NoGcGuard no_gc(agent.heap);
  // Noted before the compile, to tell a memory stop that happens here from one that was already in
  // force.
  const bool was_running = agent.termination_state == TerminationState::Running;
  const LazyScript& script = *lazy->script;
  const SplitTable::Entry& entry = script.split.entries[lazy->entry];
  // The compile reads the source string's own bytes where they stay put
  // while nothing collects, else a copy of them (a short source's bytes sit
  // in its record, which moves as the table grows).
  std::string_view text = string_bytes(agent.heap, source).substr(0, script.text_length);
  std::string copy;
  if (!source_bytes_stay(agent.heap, source)) {
    copy.assign(text);
    text = copy;
  }
  SplitFunctions split;
  split.hook = watch.hook();
  split.source_text = text;
  // Nested split functions are looked up in the table made when the script was compiled, since no
  // split is carried out here.
  split.table = &script.split;
  // Only the function's own lines are read.
  SourceLines lines(text, lazy->function_start, LineColumn{lazy->line, lazy->column}, entry.close);
  CompilingRealm compiling(agent, BaseIndex<RealmRecord>::from_raw(script.realm));
  CompileBudget budget;
  budget.options = script.options;
  budget.memory = watch.memory;
  budget.lines = &lines;
  budget.split = &split;
  budget.lazy = lazy->script;
  budget.source = source;
  std::uint32_t compiled;
  {
    // The context ends with this block, before its result is moved to another place.
    auto ctx = compile_context_new(agent, &budget);
    compiled = compile_lazy_function_body(*ctx, *lazy);
  }
  agent.pending_compile_error.reset();
  // Recorded for a stop that began during this compile: the function's name, the script option and
  // the length of the function's text from its start to its close.
  if (was_running && agent.termination_state == TerminationState::OutOfMemory) {
    // The stop names what it was compiling.
    // An arrow has no name of its own in the text.
    std::string name = static_cast<SplitForm>(entry.form) == SplitForm::Arrow
                           ? std::string("anonymous")
                           : function_name_at(text, lazy->function_start);
    agent.compile_stop = CompileStop{std::move(name), script.options.script, entry.close - lazy->function_start};
  }
  // The code takes the stub's index, which every closure of the function
  // holds; the record it was made in is the newest and goes.
  ExecutableRecord& made = agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(compiled));
  ExecutableRecord code = std::move(made);
  // The old record is emptied so that releasing it cannot give up something the moved code now
  // owns.
  made = ExecutableRecord{};
  // This assignment also drops the stub's contents. `lazy` above keeps the shared data alive until
  // the function returns.
  agent.heap.get(BaseIndex<ExecutableRecord>::from_raw(executable)) = std::move(code);
  release_executable(agent.heap, compiled);
}

// Gives back an executable at once if it is the newest in the table. An older one stays for the
// collector, because removing it would shift the indices of those after it.
void release_executable(Heap& heap, std::uint32_t executable) {
  if (heap.executables.empty() || heap.handle_of(HeapKind::Executables, heap.executables.size() - 1) != executable) {
    return;
  }
  heap.executables.pop_back();
  // Takes the record's size off the allocation count, stopping at 0, since an unsigned count below
  // that size would otherwise wrap to a huge number.
  heap.allocation_counter =
      heap.allocation_counter >= kExecutableRecordBytes ? heap.allocation_counter - kExecutableRecordBytes : 0;
}

// Chooses the error thrown for source that failed to compile at run time. With the agent still
// running it is a SyntaxError made of `prefix` and the first diagnostic, so the list must not be
// empty; a limit stop gives a plain Error that names the limit.
Thrown dynamic_code_failure(Agent& agent, const azu::DiagList& diagnostics, std::string_view prefix) {
  // Must come before the switch, which would otherwise still see a running agent and report a
  // SyntaxError.
  if (is_interrupted_result(diagnostics)) agent_enter_interrupted(agent);
  switch (agent.termination_state) {
    case TerminationState::Running:
      return Thrown{error_from_owned_message(agent, ErrorKind::SyntaxError,
                                             std::string(prefix) + std::string(diagnostics.front()->text()))};
    case TerminationState::Interrupted:
      return Thrown{error_from_static_message(agent, ErrorKind::Error, "Script terminated: interrupted")};
    case TerminationState::OutOfMemory:
      break;
  }
  return Thrown{error_from_static_message(agent, ErrorKind::Error, "Script terminated: out of memory")};
}

bool bound_lexically_around(Agent& agent, EnvironmentHandle from, EnvironmentHandle var_env, std::string_view name) {
  // These restate the kind numbers used by EnvironmentHandle and have to stay in step with them.
  constexpr std::uint8_t kDeclarativeKind = 1, kGlobalKind = 3, kObjectKind = 5;
  Heap& heap = agent.heap;
  // Keeps the key and the environment handles valid during the walk, as none of them is rooted.
  NoGcGuard no_gc(heap);
  Value key = string_from_text(heap, name);
  // Visits the environments from `from` outward and stops before `var_env`. If that one is not on
  // the chain, the walk ends at the outermost.
  for (EnvironmentHandle env = from; !env.is_none() && !(env.kind == var_env.kind && env.handle == var_env.handle);
       env = environment_outer(heap, env)) {
    // The object of a `with` holds properties, not lexical bindings.
    if (env.kind == kObjectKind) continue;
    // A simple catch parameter lets a var of its name through.
    if (env.kind == kDeclarativeKind) {
      if (declarative_env_has_binding_besides_catch_parameter(declarative_env_bindings(heap, env), key)) return true;
      continue;
    }
    Completion<bool> has = environment_has_binding(agent, env, key);
    // A look-up that throws counts as no binding, and the walk goes on.
    if (!has.is_throw() && has.value()) return true;
  }
  // For a global `var_env` the lexical part alone is tested. Properties of the global object do
  // not count, so an earlier global `var` of the same name gives false.
  return var_env.kind == kGlobalKind && declarative_env_has_binding(global_env_declarative_bindings(heap, var_env), key);
}

// Checks the names against the global environment first and creates bindings afterwards, so a
// script refused by a check adds no binding. The order of the checks decides which error a script
// with several clashes gets.
Completion<void> global_declaration_instantiation(Agent& agent, ScriptHandle script, EnvironmentHandle env) {
  Heap& heap = agent.heap;
  // The lists are copied first: nothing here refers into the record.
  MeterVec<MeterString> lexically_declared, var_declared, var_declarations;
  MeterVec<LexicalDeclaration> lexical;
  std::vector<std::pair<std::string, FunctionData>> functions;
  std::uint32_t source_code = 0;
  {
    const ScriptRecord& r = heap.get(script);
    lexically_declared = clone_names(r.lexically_declared_names);
    var_declared = clone_names(r.var_declared_names);
    var_declarations = clone_names(r.var_declaration_names);
    lexical = clone_lexical_declarations(r.lexical_declarations);
    for (const FunctionToInitialize& f : r.functions_to_initialize) functions.emplace_back(f.name.view(), f.data);
    source_code = r.source_code;
  }
  constexpr std::string_view kRestricted = "Redeclaration of restricted global property '";
  Object global_object = global_environment_object(heap, env);
  for (const MeterString& n : lexically_declared) {
    Value name = string_from_text(heap, n.view());
    // A var name alone does not refuse the binding: a var an eval declared
    // is a configurable property, which a lexical binding may shadow; a
    // script's var is not configurable and is refused below.
    if (declarative_env_has_binding(global_env_declarative_bindings(heap, env), name)) {
      return throw_name_error(agent, ErrorKind::SyntaxError, kRestricted, n.view());
    }
    QW_TRY(own, object_internal_get_own_property(agent, global_object, binding_name_key(name)));
    // `let undefined` ends here, because the global object's own `undefined` is not configurable.
    // A configurable property passes and is shadowed by the new binding.
    if (own && own->configurable != kFlagTrue) return throw_name_error(agent, ErrorKind::SyntaxError, kRestricted, n.view());
    // Read again for the next round, since the property look-up may have let the object's handle
    // move.
    global_object = global_environment_object(heap, env);
  }
  for (const MeterString& n : var_declared) {
    Value name = string_from_text(heap, n.view());
    // The opposite clash: after one script's `let a`, a later script's `var a` or `function a()
    // {}` is refused.
    if (declarative_env_has_binding(global_env_declarative_bindings(heap, env), name)) {
      return throw_name_error(agent, ErrorKind::SyntaxError, "Redeclaration of lexical binding '", n.view());
    }
  }
  // The sets from here on view strings in the copied lists, which must stay unchanged until the
  // end.
  NameTextSet declared_function_names;
  for (const auto& [text, data] : functions) {
    declared_function_names.insert(text);
    QW_TRY(can, global_env_can_declare_global_function(agent, env, string_from_text(heap, text)));
    // `function NaN() {}` fails here, as that global property is neither configurable nor
    // writable. This is a TypeError, unlike the name clashes above.
    if (!can) return throw_name_error(agent, ErrorKind::TypeError, "Cannot declare of global function '", text);
  }
  NameTextSet var_declared_set;
  for (const MeterString& n : var_declared) var_declared_set.insert(n.view());
  NameTextSet declared_var_set;
  std::vector<std::string_view> declared_vars;
  for (const MeterString& n : var_declarations) {
    // With both `function f() {}` and `var f`, the function's binding serves for both.
    if (declared_function_names.contains(n.view())) continue;
    // Step 2 refused every `var` a lexical binding shadows, so a name met
    // here with one is a hoisted block function, which the lexical binding
    // keeps from being hoisted.
    if (declarative_env_has_binding(global_env_declarative_bindings(heap, env), string_from_text(heap, n.view()))) {
      continue;
    }
    QW_TRY(can, global_env_can_declare_global_var(agent, env, string_from_text(heap, n.view())));
    // A block function's name that the global object cannot take gets no
    // binding; its block still declares it.
    if (!can && !var_declared_set.contains(n.view())) continue;
    // What is left is a `var` the source declares itself, which cannot be dropped silently.
    if (!can) return throw_name_error(agent, ErrorKind::TypeError, "Cannot declare global variable '", n.view());
    // insert is true the first time, so `var a; var a;` leads to one binding.
    if (declared_var_set.insert(n.view())) declared_vars.push_back(n.view());
  }
  for (const LexicalDeclaration& d : lexical) {
    Value name = string_from_text(heap, d.name ? d.name->view() : std::string_view("*default*"));
    if (d.constant) {
      QW_TRY_VOID(global_env_create_immutable_binding(agent, env, name));
    } else {
      QW_TRY_VOID(global_env_create_mutable_binding(agent, env, name, false));
    }
  }
  // The list runs from the last declaration to the first; binding from its
  // end follows the source order.
  for (auto it = functions.rbegin(); it != functions.rend(); ++it) {
    // The flags can be 0, because instantiate_declared_function takes the kind from the data and
    // does not read them.
    FunctionToInitialize f{MeterString::from(it->first), 0, it->second};
    Value function = instantiate_declared_function(agent, env, source_code, f);
    QW_TRY_VOID(
        global_env_create_global_function_binding(agent, env, string_from_text(heap, it->first), function, false));
  }
  for (std::string_view n : declared_vars) {
    QW_TRY_VOID(global_env_create_global_var_binding(agent, env, string_from_text(heap, n), false));
  }
  return {};
}

// Runs a compiled script in its realm's global environment and returns its completion value or the
// error thrown. A script can be run once; its bytecode leaves the record here.
Completion<Value> script_evaluation(Agent& agent, ScriptHandle script) {
  RootScope scope(agent);
  BaseIndex<RealmRecord> realm = agent.heap.get(script).realm;
  if (agent.heap.get(realm).global_environment == 0) engine_fatal("a realm without a global environment");
  EnvironmentHandle global = realm_global_environment_handle(agent, realm);
  ExecutionContext context{realm};
  // Kind 1 is a script, the value tested again after the declarations.
  context.script_or_module = ScriptOrModule{1, script.raw()};
  context.code = ExecutionContext::CodeState{global, global, 0, agent.heap.get(script).strict,
                                             agent.heap.get(script).source_code};
  agent.execution_contexts.push_back(std::move(context));
  // Declaring the globals can run code and collect, which may move the script, so it is rooted
  // here and its handle read back afterwards.
  ScopedIndex script_root = scoped_root_single(agent, kScriptRootKind, script.raw());
  scoped_root_environment(agent, global);

  // Pops the context on each way out, a failed declaration included. It is declared after the root
  // scope and so runs before the roots are dropped.
  struct PopContext {
    Agent& agent;
    ~PopContext() { agent.execution_contexts.pop_back(); }
  } pop{agent};

  Completion<void> declared = global_declaration_instantiation(agent, script, global);
  if (declared.is_throw()) return declared.error();
  script = ScriptHandle::from_raw(scoped_get_single(agent, script_root, kScriptRootKind));
  if (agent.execution_contexts.back().script_or_module.kind != 1) engine_fatal("Expected Script");

  ScriptRecord& record = agent.heap.get(script);
  std::uint32_t executable = record.executable;
  if (executable == 0) engine_fatal("a Script is evaluated once");
  // Cleared before the run, so that evaluating the script again, even from within itself, stops at
  // the check above.
  record.executable = 0;
  // The record no longer refers to the code, so this root is what keeps it alive while it runs.
  ScopedIndex executable_root = scoped_root_heap_record(agent, executable);
  ExecutionOutcome outcome = vm_execute_executable(agent, executable_root);
  // The index is read back from the root, as a collection during the run may have moved the code.
  // It is freed now if still the newest, else by the collector.
  release_executable(agent.heap, scoped_heap_record_take(agent, executable_root));
  return completion_of_run(outcome);
}

}  // namespace kelvo
