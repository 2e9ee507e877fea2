// Loading, linking and evaluation of module graphs, with top-level await.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/source_text_module_records.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

// A load in progress: a graph load (its promise, the modules visited and
// the loads outstanding) or an import() call (its promise). The promises
// are globals, given back when the load settles them.
struct ModuleLoadPayload {
  enum class Kind : std::uint8_t { GraphLoading, DynamicImport };
  Kind kind = Kind::GraphLoading;
  ScopedIndex promise;
  bool is_loading = true;
  bool promise_taken = false;
  std::uint32_t pending_modules = 1;
  std::vector<ModuleIndex> visited;
  std::shared_ptr<ModuleHostDefined> host_defined;
  Agent* agent = nullptr;
  ~ModuleLoadPayload();
};

// The outcome of a host's load: a module, or the error that refused it.
struct ModuleLoadResult {
  bool ok = false;
  ModuleIndex module = 0;
  Value error = Value::undefined();
};

// LoadRequestedModules: a promise (handle) that settles once the graph
// below `module` is loaded.
std::uint32_t load_requested_modules(Agent& agent, ModuleIndex module, std::shared_ptr<ModuleHostDefined> host_defined);
// For hosts that load a module while answering: continues the graph load
// below the module just loaded.
void inner_module_loading(Agent& agent, const std::shared_ptr<ModuleLoadPayload>& state, ModuleIndex module);
// FinishLoadingImportedModule: records the module for a module referrer and
// continues the load (a graph load, or an import() call).
void finish_loading_imported_module(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
                                    const std::shared_ptr<ModuleLoadPayload>& payload, ModuleLoadResult result);

// Link: SyntaxError when an import or a re-export cannot be resolved.
Completion<void> module_link(Agent& agent, ModuleIndex module);
// Evaluate: the promise (handle) of the module's evaluation.
std::uint32_t module_evaluate(Agent& agent, ModuleIndex module);

// The module promise reactions: 0 a top-level-await body settled, 1 an
// import()'s graph loaded, 2 an import()'s module evaluated.
void module_reaction_job(Agent& agent, const PromiseReactionRecord& reaction, Value argument);

}  // namespace kelvo
