/*
 * Takes a graph of source text modules through loading, linking and evaluation, and reports each
 * outcome through promises. Loading shares one ModuleLoadPayload that counts the modules still
 * awaited; linking and evaluation are depth-first walks that use DFS indices and a stack to find
 * cycles, so that a cycle leaves the stack as one. The status on the module record ties the phases
 * together: each phase relies on the status that the one before it left. A dynamic import chains
 * the phases through promise reactions, which arrive in module_reaction_job. Bodies with top-level
 * await report back by the same way and then release the parents waiting for them.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/cyclic_module_records.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_reaction_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/abstract_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"

namespace kelvo {

namespace {

using ModStatus = CyclicModuleRecordStatus;
constexpr std::uint8_t kPromiseKind = static_cast<std::uint8_t>(Tag::Promise);

// The module reaction words.
constexpr std::uint32_t kAsyncBodySettled = 0;
// The graph below a dynamically imported module has settled its load; on success the reaction
// links the module and evaluates it.
constexpr std::uint32_t kImportLoaded = 1;
// The evaluation promise of that module has settled; on success the import resolves to the
// namespace object.
constexpr std::uint32_t kImportEvaluated = 2;

// The reference is meant for short use: across calls that can run module bodies, the functions
// here keep the index, often in a rooted slot, and look the record up again.
SourceTextModuleRecord& rec(Agent& agent, ModuleIndex m) { return module_record(agent.heap, m); }

Thrown range_error_stack(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Maximum call stack size exceeded")};
}

// Releases the payload's global root and hands over the promise, once. A second call is fatal, so
// graph loading clears is_loading first; the flag also tells the payload's destructor that the
// root is gone.
std::uint32_t take_payload_promise(Agent& agent, ModuleLoadPayload& p) {
  if (p.promise_taken) engine_fatal("a module load settled twice");
  p.promise_taken = true;
  return global_take_promise(agent, p.promise);
}

void resolve_promise(Agent& agent, std::uint32_t promise, Value value) {
  promise_capability_resolve_or_defer(agent, PromiseCapability{promise, true}, value);
}
void reject_promise_with(Agent& agent, std::uint32_t promise, Value reason) {
  promise_capability_reject(agent, PromiseCapability{promise, true}, reason);
}

// The module index and the word travel in the handler, and module_reaction_job reads them back
// from the reaction. Callers pass the same handler for both outcomes, since the job tells them
// apart by the reaction's type.
ReactionHandler module_handler(ModuleIndex m, std::uint32_t word) {
  return ReactionHandler{ReactionHandlerKind::AsyncModule, Value::undefined(), m, word};
}

// The answer comes through finish_loading_imported_module and may arrive before this returns.
// Without hooks it is an immediate TypeError, so the payload gets settled on that path too.
void host_load(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
               const std::shared_ptr<ModuleHostDefined>& host_defined, const std::shared_ptr<ModuleLoadPayload>& payload) {
  if (agent.host_hooks != nullptr) {
    agent.host_hooks->load_imported_module(agent, referrer, request, host_defined, payload);
    return;
  }
  ModuleLoadResult refused;
  refused.error = error_from_static_message(agent, ErrorKind::TypeError, "modules cannot be imported here");
  finish_loading_imported_module(agent, referrer, request, payload, refused);
}

void continue_module_loading(Agent& agent, const std::shared_ptr<ModuleLoadPayload>& state, ModuleLoadResult result) {
  // After the first failure the load is over, and answers to the other requests still under way
  // are dropped here. Without this check a second failure would take the promise twice, which is
  // fatal.
  if (!state->is_loading) return;
  if (result.ok) {
    inner_module_loading(agent, state, result.module);
    return;
  }
  state->is_loading = false;
  reject_promise_with(agent, take_payload_promise(agent, *state), result.error);
}

// ContinueDynamicImport: load the graph below the module, then link and
// evaluate it in a reaction.
void continue_dynamic_import(Agent& agent, const std::shared_ptr<ModuleLoadPayload>& payload, ModuleLoadResult result) {
  std::uint32_t capability = take_payload_promise(agent, *payload);
  if (!result.ok) {
    reject_promise_with(agent, capability, result.error);
    return;
  }
  RootScope scope(agent);
  // The import's promise has left its global root, so it needs a local one while
  // load_requested_modules makes another promise and calls the host.
  ScopedIndex capability_root = scoped_root_promise(agent, capability);
  std::uint32_t loaded = load_requested_modules(agent, result.module, payload->host_defined);
  // A failed load reaches module_reaction_job under the same word, as a rejection, and rejects the
  // import's promise there.
  perform_promise_then(agent, loaded, module_handler(result.module, kImportLoaded),
                       module_handler(result.module, kImportLoaded),
                       PromiseCapability{scoped_get_single(agent, capability_root, kPromiseKind), true});
}

// --- Linking -----------------------------------------------------------------

std::uint32_t dfs_ancestor(Agent& agent, ModuleIndex m) {
  // The smallest DFS index that the module is known to reach on the stack. dfs_enter sets it
  // first, so a module that was not entered has none.
  const auto& v = rec(agent, m).dfs_ancestor_index;
  if (!v) engine_fatal("Attempted to get [[DFSAncestorIndex]] of new module");
  return *v;
}

// The DFS visit of a module: its status and indices set; the next index.
std::uint32_t dfs_enter(Agent& agent, ModuleIndex module, ModStatus status, std::uint32_t index) {
  SourceTextModuleRecord& r = rec(agent, module);
  r.status = status;
  r.dfs_index = index;
  r.dfs_ancestor_index = index;
  // The index must not wrap: a module numbered 0 again would look like the oldest ancestor and
  // break the detection of cycles.
  if (index == 0xFFFFFFFFu) fatal_arithmetic_overflow();
  return index + 1;
}

// A dependency still on the stack: the module's component reaches back as
// far as the dependency's.
void dfs_reach(Agent& agent, ModuleIndex module, ModuleIndex required) {
  // For a module with index 1 whose dependency reaches back to 0, min(1, 0) stores 0. That differs
  // from the module's own index, so it is no component root and stays on the stack until module 0
  // closes the cycle.
  std::uint32_t a = std::min(dfs_ancestor(agent, module), dfs_ancestor(agent, required));
  rec(agent, module).dfs_ancestor_index = a;
}

Thrown syntax_error(Agent& agent, std::string_view message) {
  return Thrown{error_from_static_message(agent, ErrorKind::SyntaxError, message)};
}

// A namespace binding is complete at link time: the object exists before any body runs, so the
// binding is created and initialized together.
void bind_namespace(Agent& agent, EnvironmentHandle env, Value local, Object ns) {
  (void)environment_create_immutable_binding_try(agent, env, local);
  (void)environment_initialize_binding_try(agent, env, local, ns.value());
}

// The binding `name` of a linked module's environment: absent when the
// module has no environment yet.
const NameEntry* module_binding(Heap& heap, ModuleIndex module, Value name) {
  const std::uint32_t env = module_record(heap, module).environment;
  if (env == 0) return nullptr;
  BindingTable& table = module_env_bindings(heap, EnvironmentHandle{4, env});
  // Only a missing environment is answered with nullptr. Once there is one, the resolved name has
  // to be in it, so failing to find it is fatal.
  std::optional<std::uint32_t> at = name_list_find(table, name);
  if (!at) engine_fatal("Direct binding target did not exist");
  return &table.entries[*at];
}

// An import becomes a local immutable binding, filled when the importer
// starts, when nothing can read it earlier and its target is settled by
// then: the importer is a component of its own (no cycle member runs
// first and calls into it), so its target is a linked module outside the
// component, evaluated before the importer starts, and the target binding
// is immutable.
bool direct_binding_target(Heap& heap, ModuleIndex module, bool own_component, const ResolvedBinding& r) {
  if (!own_component || r.module == module) return false;
  const NameEntry* target = module_binding(heap, r.module, r.binding_name);
  // An exported `const` qualifies, since its value cannot change after the copy. A `let`, a `var`
  // or a function declaration makes a mutable binding, so its import stays indirect and later
  // writes remain visible.
  return target != nullptr && !binding_flags(*target).mutable_;
}

// Checks the re-exports, then builds the environment: imports first, then vars, then lexical
// declarations with their functions. `own_component` says that the module is in no cycle with
// others, which decides whether an import can be a copied binding.
Completion<void> initialize_environment(Agent& agent, ModuleIndex module, bool own_component) {
  Heap& heap = agent.heap;
  const std::size_t indirect_count = rec(agent, module).indirect_export_entries.size();
  // Indirect exports must resolve even if nobody imports them. Null and ambiguous results give the
  // same SyntaxError, while a chain that is too deep gives a RangeError, since there the lookup
  // ran out of stack without an answer.
  for (std::size_t i = 0; i < indirect_count; ++i) {
    Value name = rec(agent, module).indirect_export_entries[i].export_name;
    ResolvedBinding r = resolve_export(agent, module, name);
    if (r.kind == ResolvedBinding::Kind::StackExhausted) return range_error_stack(agent);
    if (r.kind != ResolvedBinding::Kind::Resolved) return syntax_error(agent, "ambiguous imports");
  }
  BaseIndex<RealmRecord> realm = rec(agent, module).realm;
  if (heap.get(realm).global_environment == 0) engine_fatal("a realm without a global environment");
  EnvironmentHandle global = realm_global_environment_handle(agent, realm);
  // A module whose earlier link failed gets a fresh environment.
  EnvironmentHandle env = new_module_environment(heap, global);
  heap.charge(112);
  rec(agent, module).environment = env.handle;

  const std::size_t import_count = rec(agent, module).import_entries.size();
  for (std::size_t i = 0; i < import_count; ++i) {
    ImportEntry e = rec(agent, module).import_entries[i];
    ModuleIndex imported = module_for_request(heap, module, e.module_request);
    // An import name that is not a string asks for the whole namespace, as in `import * as ns from
    // "x"`.
    if (!e.import_name.is_string()) {
      bind_namespace(agent, env, e.local_name, get_module_namespace(agent, imported));
      continue;
    }
    ResolvedBinding r = resolve_export(agent, imported, e.import_name);
    if (r.kind == ResolvedBinding::Kind::StackExhausted) return range_error_stack(agent);
    if (r.kind != ResolvedBinding::Kind::Resolved) return syntax_error(agent, "resolution is null or ambiguous");
    e = rec(agent, module).import_entries[i];
    // The imported name can itself stand for a namespace, as with `export * as ns from "x"` in the
    // imported module. The direct case after this one creates its binding without a value;
    // fill_direct_bindings supplies it just before the body runs.
    if (r.is_namespace()) {
      bind_namespace(agent, env, e.local_name, get_module_namespace(agent, r.module));
    } else if (direct_binding_target(heap, module, own_component, r)) {
      (void)environment_create_immutable_binding_try(agent, env, e.local_name);
    } else {
      // The binding refers to the exporter's own binding instead of holding a value. Members of a
      // cycle can therefore link to each other before either has run.
      module_env_add_indirect_binding(heap, env, e.local_name, r.module, r.binding_name);
    }
  }

  // The declared functions are instantiated with this module's context on top. It is pushed only
  // now, so the early returns above have nothing to pop.
  ExecutionContext context{realm};
  context.script_or_module = ScriptOrModule{2, module};
  context.code = ExecutionContext::CodeState{env, env, 0, true, rec(agent, module).source_code};
  agent.execution_contexts.push_back(std::move(context));
  // Takes the context off again however the function is left from here on.
  struct PopContext {
    Agent& agent;
    ~PopContext() { agent.execution_contexts.pop_back(); }
  } pop{agent};

  std::unordered_set<std::string> declared;
  const std::size_t var_count = rec(agent, module).var_declared_names.size();
  for (std::size_t i = 0; i < var_count; ++i) {
    std::string name(rec(agent, module).var_declared_names[i].view());
    // For `var x; var x;` the second insert reports a duplicate and is skipped, so the name is
    // bound once.
    if (!declared.insert(name).second) continue;
    Value n = string_from_text(heap, name);
    (void)environment_create_mutable_binding_try(agent, env, n, false);
    (void)environment_initialize_binding_try(agent, env, n, Value::undefined());
  }
  const std::size_t lexical_count = rec(agent, module).lexical_declarations.size();
  const std::uint32_t source_code = rec(agent, module).source_code;
  for (std::size_t i = 0; i < lexical_count; ++i) {
    // The fields are copied out before anything is allocated, so nothing below depends on this
    // reference into the record's list.
    const ModuleLexicalDeclaration& d = rec(agent, module).lexical_declarations[i];
    std::string binding(d.binding_name.view());
    bool is_const = d.is_const;
    std::optional<FunctionData> function = d.function;
    // A function without a name of its own is called "default", as the language requires for
    // `export default function () {}`.
    std::string function_name = d.function_name ? std::string(d.function_name->view()) : std::string("default");
    Value n = string_from_text(heap, binding);
    if (is_const) {
      (void)environment_create_immutable_binding_try(agent, env, n);
    } else {
      (void)environment_create_mutable_binding_try(agent, env, n, false);
    }
    // Functions get their value at link time, so another member of a cycle can call them before
    // this module's body has run. Other lexical bindings stay uninitialized here, and reading them
    // too early is an error.
    if (function) {
      Value f = instantiate_declared_function(agent, env, source_code,
                                              FunctionToInitialize{MeterString::from(function_name), 0, *function});
      (void)environment_initialize_binding_try(agent, env, string_from_text(heap, binding), f);
    }
  }
  if (rec(agent, module).has_default_export) {
    // The value of `export default <expression>` lives under a name that no identifier can spell.
    // A declaration above may have created that binding already, hence the check before creating
    // it.
    Value n = string_from_text(heap, "*default*");
    if (!declarative_env_has_binding(module_env_bindings(heap, env), n)) {
      (void)environment_create_immutable_binding_try(agent, env, n);
    }
  }
  return {};
}

// Links the dependencies before the module itself and returns the next unused DFS index. When it
// throws, the unfinished modules are still on `stack`, which tells module_link what to reset;
// components finished earlier have been popped and stay Linked.
Completion<std::uint32_t> inner_module_linking(Agent& agent, ModuleIndex module, std::vector<ModuleIndex>& stack,
                                               std::uint32_t index) {
  if (agent_native_stack_exhausted(agent)) return range_error_stack(agent);
  ModStatus s = rec(agent, module).status;
  // Linking means that the walk has come back to a module on the stack, so the recursion ends here
  // and the caller records the cycle. The other statuses listed have linking behind them.
  if (s == ModStatus::Linking || s == ModStatus::Linked || s == ModStatus::EvaluatingAsync || s == ModStatus::Evaluated) {
    return index;
  }
  index = dfs_enter(agent, module, ModStatus::Linking, index);
  stack.push_back(module);
  const std::size_t count = rec(agent, module).requested_modules.size();
  for (std::size_t i = 0; i < count; ++i) {
    ModuleIndex required = module_for_request(agent.heap, module, rec(agent, module).requested_modules[i]);
    QW_TRY(next, inner_module_linking(agent, required, stack, index));
    index = next;
    // A dependency that is still Linking is on the stack and thus in a cycle with this module. One
    // in a finished component is Linked already and must not lower the ancestor index.
    if (rec(agent, required).status == ModStatus::Linking) dfs_reach(agent, module, required);
  }
  if (!rec(agent, module).dfs_index) engine_fatal("Attempted to get [[DFSIndex]] of new module");
  // Take a (index 0) and b (index 1) importing each other. For b the ancestor becomes 0, which is
  // not 1, so b is no root and stays on the stack. For a the indices match, but b is on top of the
  // stack, so neither counts as a component of its own.
  const bool component_root = dfs_ancestor(agent, module) == *rec(agent, module).dfs_index;
  QW_TRY_VOID(initialize_environment(agent, module, component_root && stack.back() == module));
  // The cycle becomes Linked together, and only after the root's environment was built. A throw
  // before this point leaves its members on the stack to be reset.
  if (component_root) {
    for (;;) {
      ModuleIndex m = stack.back();
      stack.pop_back();
      rec(agent, m).status = ModStatus::Linked;
      if (m == module) break;
    }
  }
  return index;
}

// --- Evaluation --------------------------------------------------------------

ExecutionContext module_context(Agent& agent, ModuleIndex module) {
  const SourceTextModuleRecord& r = rec(agent, module);
  if (r.environment == 0) engine_fatal("Attempted to execute unlinked module");
  EnvironmentHandle env{4, r.environment};
  ExecutionContext context{r.realm};
  context.script_or_module = ScriptOrModule{2, module};
  context.code = ExecutionContext::CodeState{env, env, 0, true, r.source_code};
  return context;
}

// Ownership moves from the record to the caller, which has to release the executable or pass it on
// to a suspended body. The zero left behind makes a second evaluation fatal.
std::uint32_t take_executable(Agent& agent, ModuleIndex module) {
  SourceTextModuleRecord& r = rec(agent, module);
  std::uint32_t executable = r.executable;
  if (executable == 0) engine_fatal("a module is evaluated once");
  r.executable = 0;
  return executable;
}

// Copies the values of the module's direct bindings (imports linked as
// local immutable bindings) from their targets.
void fill_direct_bindings(Agent& agent, ModuleIndex module) {
  Heap& heap = agent.heap;
  const std::size_t import_count = rec(agent, module).import_entries.size();
  for (std::size_t i = 0; i < import_count; ++i) {
    const ImportEntry e = rec(agent, module).import_entries[i];
    // Namespace imports already have their value from linking.
    if (!e.import_name.is_string()) continue;
    ModuleIndex imported = module_for_request(heap, module, e.module_request);
    // The import entry does not store what linking resolved, so the resolution is done again. It
    // succeeded once for this module, hence any other answer is fatal.
    ResolvedBinding r = resolve_export(agent, imported, e.import_name);
    if (r.kind != ResolvedBinding::Kind::Resolved) engine_fatal("a linked import no longer resolves");
    if (r.is_namespace()) continue;
    BindingTable& own = module_env_bindings(heap, EnvironmentHandle{4, rec(agent, module).environment});
    // Only a direct import has an entry of its own in this environment; the indirect ones are
    // passed over.
    if (!declarative_env_has_binding(own, e.local_name)) continue;
    if (rec(agent, r.module).environment == 0) engine_fatal("Attempted to access unlinked module's environment");
    Value value = binding_value(*module_binding(heap, r.module, r.binding_name));
    // The target module has run by now, so an empty value is a broken invariant and not an error
    // that the program could catch.
    if (value.is_empty()) engine_fatal("Attempted to access uninitialized binding");
    declarative_env_initialize_binding(own, e.local_name, value);
  }
}

// ExecuteModule; with a capability (top-level await) the body's outcome
// settles it, now or from its await reactions.
Completion<void> module_execute(Agent& agent, ModuleIndex module, std::optional<std::uint32_t> capability) {
  if (rec(agent, module).environment == 0) engine_fatal("Attempted to bind environment of unlinked module");
  // Has to come before the body, which may read the imports at once. Parents released by
  // async_module_execution_fulfilled come through here as well.
  fill_direct_bindings(agent, module);
  RootScope scope(agent);
  ScopedIndex module_root = scoped_root_module(agent, module);
  agent.execution_contexts.push_back(module_context(agent, module));
  ScopedIndex executable_root = scoped_root_heap_record(agent, take_executable(agent, module));
  // A body without top-level await has to finish in one run. The context is popped and the
  // executable released before the outcome is examined, so a throw cleans up as well as a return.
  if (!rec(agent, module).has_tla) {
    if (capability) engine_fatal("a module without top-level await has no capability");
    ExecutionOutcome outcome = vm_execute_executable(agent, executable_root);
    agent.execution_contexts.pop_back();
    release_executable(agent.heap, scoped_heap_record_take(agent, executable_root));
    switch (outcome.kind) {
      case ExecutionOutcome::Kind::Return: return {};
      case ExecutionOutcome::Kind::Throw: return Thrown{outcome.value};
      default: engine_fatal("Unexpected yield or await");
    }
  }
  if (!capability) engine_fatal("a module with top-level await has a capability");
  ScopedIndex promise_root = scoped_root_promise(agent, *capability);
  ExecutionOutcome outcome = vm_execute_executable(agent, executable_root);
  // Moved out instead of dropped, because a body that awaits needs the same context when it goes
  // on.
  ExecutionContext popped = std::move(agent.execution_contexts.back());
  agent.execution_contexts.pop_back();
  PromiseCapability pc{scoped_get_single(agent, promise_root, kPromiseKind), true};
  // With top-level await a throw goes into the capability and this function still returns
  // normally, so execute_async_module can ignore the result.
  switch (outcome.kind) {
    case ExecutionOutcome::Kind::Return:
      release_executable(agent.heap, scoped_heap_record_take(agent, executable_root));
      promise_capability_resolve_or_defer(agent, pc, Value::undefined());
      return {};
    case ExecutionOutcome::Kind::Throw:
      release_executable(agent.heap, scoped_heap_record_take(agent, executable_root));
      promise_capability_reject(agent, pc, outcome.value);
      return {};
    case ExecutionOutcome::Kind::Await: {
      // The body has run since the index was passed in, so it is read back from its root.
      module = scoped_module_get(agent, module_root);
      SourceTextModuleRecord& r = rec(agent, module);
      if (r.suspended_executable != 0) engine_fatal("a module body is suspended once");
      // The record now owns the executable again, as that of a suspended body. A nonzero field
      // before this would mean that the body was already suspended.
      r.suspended_executable = scoped_heap_record_take(agent, executable_root);
      AwaitReactionRecord a;
      a.state = std::move(outcome.state);
      a.owner_kind = AwaitReactionRecord::Owner::Module;
      a.owner = module;
      a.context.emplace(std::move(popped));
      // The resumed body settles this promise when it ends, and that triggers the reaction that
      // execute_async_module attached.
      a.return_promise = pc.promise;
      a.honours_already_resolved = true;
      std::uint32_t continuation = heap_push_await_reaction(agent.heap, std::move(a));
      perform_await_then(agent, outcome.value, ReactionHandler::await_reaction(continuation),
                         ReactionHandler::await_reaction(continuation));
      return {};
    }
    case ExecutionOutcome::Kind::Yield: break;
  }
  engine_fatal("Unexpected yield or await");
}

// Starts a body with top-level await on a promise of its own, separate from the one that
// module_evaluate returns. Its settling leads to module_reaction_job with kAsyncBodySettled and
// from there to the fulfilled or rejected completion.
void execute_async_module(Agent& agent, ModuleIndex module) {
  ModStatus s = rec(agent, module).status;
  if ((s != ModStatus::Evaluating && s != ModStatus::EvaluatingAsync) || !rec(agent, module).has_tla) {
    engine_fatal("assertion failed: an asynchronous module is evaluating");
  }
  std::uint32_t promise = push_pending_promise(agent).handle();
  // Attached before the body starts, so a rejection during its first run already finds a handler.
  perform_promise_then(agent, promise, module_handler(module, kAsyncBodySettled), module_handler(module, kAsyncBodySettled),
                       std::nullopt);
  (void)module_execute(agent, module, promise);
}

// The order field has three readings: absent if the module never became asynchronous, 0 once its
// asynchronous evaluation is over, and any other value for its place in the sequence.
bool async_pending(const SourceTextModuleRecord& r) { return r.async_evaluation_order && *r.async_evaluation_order != 0; }

// The evaluation stack: modules rooted in the caller's scope, since the
// bodies run on the way.
using EvaluationStack = std::vector<ScopedIndex>;

// Evaluates the dependencies in request order, then the module, and returns the next unused DFS
// index. On a throw the unfinished modules are left on `stack`, where module_evaluate marks them
// as failed.
Completion<std::uint32_t> inner_module_evaluation(Agent& agent, ModuleIndex module, EvaluationStack& stack,
                                                  std::uint32_t index) {
  if (agent_native_stack_exhausted(agent)) return range_error_stack(agent);
  {
    const SourceTextModuleRecord& r = rec(agent, module);
    // A body runs at most once. A later importer gets the stored error thrown again, or goes on if
    // there is none.
    if (r.status == ModStatus::EvaluatingAsync || r.status == ModStatus::Evaluated) {
      if (!r.evaluation_error.is_empty()) return Thrown{r.evaluation_error};
      return index;
    }
    if (r.status == ModStatus::Evaluating) return index;
    if (r.status != ModStatus::Linked) engine_fatal("assertion failed: module.status == Linked");
  }
  index = dfs_enter(agent, module, ModStatus::Evaluating, index);
  rec(agent, module).pending_async_dependencies = 0;
  ScopedIndex module_root = scoped_root_module(agent, module);
  stack.push_back(module_root);
  const std::size_t count = rec(agent, module).requested_modules.size();
  for (std::size_t i = 0; i < count; ++i) {
    ModuleIndex required = module_for_request(agent.heap, module, rec(agent, module).requested_modules[i]);
    QW_TRY(next, inner_module_evaluation(agent, required, stack, index));
    index = next;
    // Bodies may have run in the call, so the module is read back from its root and the dependency
    // looked up anew.
    module = scoped_module_get(agent, module_root);
    required = module_for_request(agent.heap, module, rec(agent, module).requested_modules[i]);
    if (rec(agent, required).status == ModStatus::Evaluating) {
      dfs_reach(agent, module, required);
    } else {
      // A dependency outside the current cycle is represented by the root of its own cycle.
      // Waiting for the root means waiting for that whole cycle, not just for the member
      // requested.
      if (rec(agent, required).cycle_root) required = *rec(agent, required).cycle_root;
      if (!rec(agent, required).evaluation_error.is_empty()) return Thrown{rec(agent, required).evaluation_error};
    }
    // The count and the parent entry go up together, as gather_available_ancestors takes one off
    // for each entry. Two requests that lead to the same waiting root add 2 to the count and list
    // the module twice, and the root's completion takes off both.
    if (async_pending(rec(agent, required))) {
      *rec(agent, module).pending_async_dependencies += 1;
      rec(agent, required).async_parent_modules.push_back(module);
    }
  }
  {
    SourceTextModuleRecord& r = rec(agent, module);
    // A module is asynchronous if its body awaits or if something below it does. It gets its place
    // in the sequence either way, but its body starts now only with nothing pending; otherwise
    // async_module_execution_fulfilled starts it later.
    if (*r.pending_async_dependencies > 0 || r.has_tla) {
      if (r.async_evaluation_order) engine_fatal("assertion failed: module is not async evaluating yet");
      if (agent.module_async_evaluation_count == 0xFFFFFFFFu) fatal_arithmetic_overflow();
      r.async_evaluation_order = agent.module_async_evaluation_count++;
      if (*r.pending_async_dependencies == 0) execute_async_module(agent, module);
    } else {
      QW_TRY_VOID(module_execute(agent, module, std::nullopt));
    }
  }
  module = scoped_module_get(agent, module_root);
  const SourceTextModuleRecord& r = rec(agent, module);
  if (!r.dfs_index) engine_fatal("Attempted to get [[DFSIndex]] of new module");
  if (dfs_ancestor(agent, module) == *r.dfs_index) {
    for (;;) {
      ModuleIndex m = scoped_module_get(agent, stack.back());
      stack.pop_back();
      SourceTextModuleRecord& popped = rec(agent, m);
      // Members of one cycle can differ here, since the status follows from each module's own
      // order field. They share the cycle root, which the root also records for itself.
      popped.status = popped.async_evaluation_order ? ModStatus::EvaluatingAsync : ModStatus::Evaluated;
      if (popped.cycle_root) engine_fatal("Attempted to set cycle root twice");
      popped.cycle_root = module;
      if (m == module) break;
    }
  }
  return index;
}

// GatherAvailableAncestors with a work stack.
void gather_available_ancestors(Agent& agent, ModuleIndex module, std::vector<ModuleIndex>& exec_list) {
  std::vector<ModuleIndex> work{module};
  while (!work.empty()) {
    ModuleIndex current = work.back();
    work.pop_back();
    const std::size_t count = rec(agent, current).async_parent_modules.size();
    for (std::size_t i = 0; i < count; ++i) {
      ModuleIndex m = rec(agent, current).async_parent_modules[i];
      // A listed module has a count of 0, which the check below would treat as a fault.
      if (std::find(exec_list.begin(), exec_list.end(), m) != exec_list.end()) continue;
      ModuleIndex root = rec(agent, m).cycle_root ? *rec(agent, m).cycle_root : m;
      // A parent whose cycle has already failed will not run, so its count no longer matters.
      if (!rec(agent, root).evaluation_error.is_empty()) continue;
      SourceTextModuleRecord& r = rec(agent, m);
      if (r.status != ModStatus::EvaluatingAsync || !async_pending(r) || !r.pending_async_dependencies ||
          *r.pending_async_dependencies == 0) {
        engine_fatal("assertion failed: an async parent is waiting");
      }
      *r.pending_async_dependencies -= 1;
      // A parent waiting for two modules goes from 2 to 1 and is listed only when the second one
      // finishes. Without top-level await it will complete in this same round, so its own parents
      // are counted down too. With top-level await the walk stops there, as those parents wait for
      // its own completion.
      if (*r.pending_async_dependencies == 0) {
        exec_list.push_back(m);
        if (!r.has_tla) work.push_back(m);
      }
    }
  }
}

void settle_top_level(Agent& agent, ModuleIndex module, bool fulfilled, Value value) {
  const SourceTextModuleRecord& r = rec(agent, module);
  // Only modules on which module_evaluate has placed a promise have something to settle; for the
  // others this does nothing.
  if (!r.top_level_capability) return;
  PromiseCapability pc{r.top_level_capability->promise, r.top_level_capability->honours_already_resolved};
  if (fulfilled) {
    promise_capability_resolve_or_defer(agent, pc, Value::undefined());
  } else {
    promise_capability_reject(agent, pc, value);
  }
}

// Both async completions start here: a module that already failed takes no
// second completion; any other state than a pending async evaluation is a fault.
bool async_completion_due(const SourceTextModuleRecord& r) {
  if (r.status == ModStatus::Evaluated) {
    if (r.evaluation_error.is_empty()) engine_fatal("assertion failed: an evaluated module failed");
    return false;
  }
  if (r.status != ModStatus::EvaluatingAsync || !async_pending(r) || !r.evaluation_error.is_empty()) {
    engine_fatal("assertion failed: module.status == EvaluatingAsync");
  }
  return true;
}

// AsyncModuleExecutionRejected, depth first with a work stack.
void async_module_execution_rejected(Agent& agent, ModuleIndex module, Value error) {
  RootScope scope(agent);
  RootWord error_root = scoped_root_value_word(agent, error);
  // `next` is the parent to visit next, so the walk of a module resumes where it stopped once the
  // subtree of one parent is done.
  struct Frame {
    ModuleIndex module;
    std::size_t next;
  };
  std::vector<Frame> work;
  // Marks the module as failed on the way down. If it is reached again by another path or around a
  // cycle, async_completion_due answers false and it is not pushed twice.
  auto enter = [&](ModuleIndex m) {
    SourceTextModuleRecord& r = rec(agent, m);
    if (!async_completion_due(r)) return;
    r.evaluation_error = scoped_value_get(agent, error_root);
    r.status = ModStatus::Evaluated;
    r.async_evaluation_order = 0;
    work.push_back(Frame{m, 0});
  };
  enter(module);
  while (!work.empty()) {
    Frame& f = work.back();
    if (f.next < rec(agent, f.module).async_parent_modules.size()) {
      // `next` advances before the call, and `f` is not used after it, because the push inside
      // `enter` can move the frames.
      ModuleIndex parent = rec(agent, f.module).async_parent_modules[f.next++];
      enter(parent);
      continue;
    }
    ModuleIndex done = f.module;
    work.pop_back();
    // Promises are settled on the way back up, so those of the parents are rejected before that of
    // the module they waited for.
    settle_top_level(agent, done, false, scoped_value_get(agent, error_root));
  }
}

// Completes the module, resolves its promise if it has one, and then runs the parents for which it
// was the last thing pending.
void async_module_execution_fulfilled(Agent& agent, ModuleIndex module) {
  {
    SourceTextModuleRecord& r = rec(agent, module);
    if (!async_completion_due(r)) return;
    r.async_evaluation_order = 0;
    r.status = ModStatus::Evaluated;
  }
  settle_top_level(agent, module, true, Value::undefined());
  std::vector<ModuleIndex> exec_list;
  gather_available_ancestors(agent, module, exec_list);
  // The walk finds the parents in no useful order, so they are put in the sequence in which
  // evaluation reached them: orders 7, 5 and 6 run as 5, 6, 7.
  std::stable_sort(exec_list.begin(), exec_list.end(), [&](ModuleIndex a, ModuleIndex b) {
    return *rec(agent, a).async_evaluation_order < *rec(agent, b).async_evaluation_order;
  });
  RootScope scope(agent);
  std::vector<ScopedIndex> roots;
  // The whole list is rooted before the first body runs.
  for (ModuleIndex m : exec_list) roots.push_back(scoped_root_module(agent, m));
  for (ScopedIndex root : roots) {
    ModuleIndex m = scoped_module_get(agent, root);
    // An earlier module in the list may have failed and passed its error on to this one, which
    // then must not run.
    if (rec(agent, m).status == ModStatus::Evaluated) {
      if (rec(agent, m).evaluation_error.is_empty()) engine_fatal("assertion failed: an evaluated module failed");
      continue;
    }
    if (rec(agent, m).has_tla) {
      execute_async_module(agent, m);
      continue;
    }
    Completion<void> result = module_execute(agent, m, std::nullopt);
    m = scoped_module_get(agent, root);
    if (result.is_throw()) {
      // The failure spreads to the parents, including those further down this list, which the
      // status check above then skips.
      async_module_execution_rejected(agent, m, result.error().value);
      continue;
    }
    // Its parents need no further search: gather_available_ancestors went on past a module without
    // top-level await, so those with nothing else pending are later in the list.
    rec(agent, m).async_evaluation_order = 0;
    rec(agent, m).status = ModStatus::Evaluated;
    settle_top_level(agent, m, true, Value::undefined());
  }
}

}  // namespace

// If the last reference goes before the load was answered, the promise's global root is given back
// and the promise stays unsettled. A payload without an agent has no root to release.
ModuleLoadPayload::~ModuleLoadPayload() {
  if (!promise_taken && agent != nullptr) (void)global_take_promise(*agent, promise);
}

// Returns a promise for the loading of the whole graph, which can be settled already if the
// answers came at once. The local root serves this function; the global one keeps the promise
// alive for as long as the host holds the payload.
std::uint32_t load_requested_modules(Agent& agent, ModuleIndex module, std::shared_ptr<ModuleHostDefined> host_defined) {
  RootScope scope(agent);
  std::uint32_t promise = push_pending_promise(agent).handle();
  ScopedIndex promise_root = scoped_root_promise(agent, promise);
  auto state = std::make_shared<ModuleLoadPayload>();
  state->agent = &agent;
  state->promise = global_root_promise(agent, promise);
  state->host_defined = std::move(host_defined);
  inner_module_loading(agent, state, module);
  return scoped_get_single(agent, promise_root, kPromiseKind);
}

// Each completed call takes one off pending_modules, and the first visit of a module adds one per
// request. With a starting count of 1 and two leaf dependencies it goes to 3, then to 2 and 1 for
// the leaves and to 0 for the module itself, which ends the load.
void inner_module_loading(Agent& agent, const std::shared_ptr<ModuleLoadPayload>& state, ModuleIndex module) {
  // A host that loads while answering recurses once per module of a chain;
  // the bound keeps room for the host's compile of the next module.
  constexpr std::uintptr_t kCompileReserve = 256u << 10;
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (agent.native_stack_base == 0) engine_fatal("the native stack guard has no recorded stack base");
  // The stack grows downwards, so base minus `here` is the depth in use. With an allowance of
  // 1048576 bytes and the reserve of 262144, loading is refused once more than 786432 bytes are in
  // use.
  if (state->is_loading && here < agent.native_stack_base &&
      agent.native_stack_base - here + kCompileReserve > agent.native_stack_allowance) {
    state->is_loading = false;
    reject_promise_with(agent, take_payload_promise(agent, *state), range_error_stack(agent).value);
    return;
  }
  // Modules past New had their graph loaded before. Within this load the status stays New to the
  // end, so it is `visited` that stops cycles and shared dependencies from being walked twice.
  if (rec(agent, module).status == ModStatus::New &&
      std::find(state->visited.begin(), state->visited.end(), module) == state->visited.end()) {
    state->visited.push_back(module);
    const std::size_t count = rec(agent, module).requested_modules.size();
    // All requests are counted before the first is made. Otherwise one that is answered at once
    // could bring the count to 0 and end the load with others still open.
    state->pending_modules += static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t request = rec(agent, module).requested_modules[i];
      if (std::optional<ModuleIndex> loaded = module_find_loaded(agent.heap, module, request)) {
        inner_module_loading(agent, state, *loaded);
      } else {
        host_load(agent, ScriptOrModule{2, module}, request, state->host_defined, state);
      }
      // An answer given inside the call may have failed the load and taken the promise, so no
      // further request is made.
      if (!state->is_loading) return;
    }
  }
  if (state->pending_modules == 0) engine_fatal("assertion failed: state.pending_modules_count >= 1");
  state->pending_modules -= 1;
  if (state->pending_modules != 0) return;
  state->is_loading = false;
  // The modules leave New only when the whole graph is there. After a failed load they stay New,
  // and a later attempt walks them again.
  for (ModuleIndex m : state->visited) {
    if (rec(agent, m).status == ModStatus::New) rec(agent, m).status = ModStatus::Unlinked;
  }
  resolve_promise(agent, take_payload_promise(agent, *state), Value::undefined());
}

void finish_loading_imported_module(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
                                    const std::shared_ptr<ModuleLoadPayload>& payload, ModuleLoadResult result) {
  // A successful answer is stored on the referring module, so later loads find it without asking
  // the host. Failures are not stored, and the same request must not lead to two different
  // modules.
  if (result.ok && referrer.kind == 2) {
    if (std::optional<ModuleIndex> known = module_find_loaded(agent.heap, referrer.index, request)) {
      if (*known != result.module) engine_fatal("a module request loaded two modules");
    } else {
      module_add_loaded(agent.heap, referrer.index, request, result.module);
    }
  }
  if (payload->kind == ModuleLoadPayload::Kind::GraphLoading) {
    continue_module_loading(agent, payload, result);
  } else {
    continue_dynamic_import(agent, payload, result);
  }
}

Completion<void> module_link(Agent& agent, ModuleIndex module) {
  std::vector<ModuleIndex> stack;
  stack.reserve(8);
  Completion<std::uint32_t> r = inner_module_linking(agent, module, stack, 0);
  if (r.is_throw()) {
    // A module left at Linking would be taken for one on the stack by the next attempt and be
    // skipped; Unlinked lets it be linked again.
    for (ModuleIndex m : stack) {
      rec(agent, m).status = ModStatus::Unlinked;
    }
    return r.error();
  }
  return {};
}

// Returns a promise instead of throwing: errors from the bodies end up as its rejection. Calling
// it before linking is fatal.
std::uint32_t module_evaluate(Agent& agent, ModuleIndex module) {
  {
    ModStatus s = rec(agent, module).status;
    if (s != ModStatus::Linked && s != ModStatus::EvaluatingAsync && s != ModStatus::Evaluated) {
      engine_fatal("assertion failed: a linked module is evaluated");
    }
    // A module that was evaluated before answers through its cycle root, so members of one cycle
    // share a single promise.
    if ((s == ModStatus::EvaluatingAsync || s == ModStatus::Evaluated) && rec(agent, module).cycle_root) {
      module = *rec(agent, module).cycle_root;
    }
  }
  // A repeated call gets the existing promise, whether settled or not, and runs nothing.
  if (rec(agent, module).top_level_capability) return rec(agent, module).top_level_capability->promise;
  std::uint32_t promise = push_pending_promise(agent).handle();
  // Placed on the record before evaluation, because settle_top_level looks there when an
  // asynchronous graph completes.
  rec(agent, module).top_level_capability = ModuleCapability{promise, true};
  RootScope scope(agent);
  ScopedIndex module_root = scoped_root_module(agent, module);
  EvaluationStack stack;
  Completion<std::uint32_t> result = inner_module_evaluation(agent, module, stack, 0);
  module = scoped_module_get(agent, module_root);
  if (result.is_throw()) {
    Value e = result.error().value;
    // Whatever was unfinished shares the error, so a later import of one of these modules throws
    // it again without running a body.
    for (ScopedIndex root : stack) {
      ModuleIndex m = scoped_module_get(agent, root);
      rec(agent, m).status = ModStatus::Evaluated;
      rec(agent, m).evaluation_error = e;
    }
    const ModuleCapability c = *rec(agent, module).top_level_capability;
    promise_capability_reject(agent, PromiseCapability{c.promise, c.honours_already_resolved}, e);
  } else if (rec(agent, module).status == ModStatus::Evaluated) {
    // Reached when the module finished synchronously. If it is EvaluatingAsync, the promise stays
    // pending and the later completion settles it.
    const ModuleCapability c = *rec(agent, module).top_level_capability;
    promise_capability_resolve_or_defer(agent, PromiseCapability{c.promise, c.honours_already_resolved},
                                        Value::undefined());
  }
  return rec(agent, module).top_level_capability->promise;
}

// Receives the reactions built by module_handler. `argument` matters only on rejection, where it
// is the error to pass on.
void module_reaction_job(Agent& agent, const PromiseReactionRecord& reaction, Value argument) {
  ModuleIndex module = reaction.handle;
  const bool fulfilled = reaction.type == ReactionType::Fulfil;
  switch (reaction.word) {
    case kAsyncBodySettled:
      if (reaction.has_capability()) engine_fatal("a promise reaction of this kind has no capability");
      if (fulfilled) {
        async_module_execution_fulfilled(agent, module);
      } else {
        async_module_execution_rejected(agent, module, argument);
      }
      return;
    case kImportLoaded:
    case kImportEvaluated: {
      if (!reaction.has_capability()) engine_fatal("a promise reaction of this kind has a capability");
      PromiseCapability capability{reaction.capability_promise, reaction.capability_flag == 1};
      // A rejected load and a rejected evaluation both fail the import with the reason unchanged.
      if (!fulfilled) {
        promise_capability_reject(agent, capability, argument);
        return;
      }
      if (reaction.word == kImportEvaluated) {
        promise_capability_resolve_or_defer(agent, capability, get_module_namespace(agent, module).value());
        return;
      }
      RootScope scope(agent);
      ScopedIndex capability_root = scoped_root_promise(agent, capability.promise);
      ScopedIndex module_root = scoped_root_module(agent, module);
      // Linking starts only now because it needs the whole graph loaded. A link error rejects the
      // import, and no body is run.
      Completion<void> linked = module_link(agent, module);
      if (linked.is_throw()) {
        capability.promise = scoped_get_single(agent, capability_root, kPromiseKind);
        promise_capability_reject(agent, capability, linked.error().value);
        return;
      }
      std::uint32_t evaluated = module_evaluate(agent, module);
      module = scoped_module_get(agent, module_root);
      capability.promise = scoped_get_single(agent, capability_root, kPromiseKind);
      // The import's capability moves on to a second reaction on the evaluation promise, so an
      // import of a module with top-level await resolves only after its body has finished.
      perform_promise_then(agent, evaluated, module_handler(module, kImportEvaluated),
                           module_handler(module, kImportEvaluated), capability);
      return;
    }
    default: engine_fatal("a module reaction of an unknown kind");
  }
}

}  // namespace kelvo

namespace kelvo {

// Refuses the load with the same TypeError that host_load gives when there are no hooks. It
// answers before returning, so the payload is settled and not left pending.
void HostHooks::load_imported_module(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
                                     std::shared_ptr<ModuleHostDefined>, std::shared_ptr<ModuleLoadPayload> payload) {
  ModuleLoadResult refused;
  refused.error = error_from_static_message(agent, ErrorKind::TypeError, "modules cannot be imported here");
  finish_loading_imported_module(agent, referrer, request, payload, refused);
}

}  // namespace kelvo
