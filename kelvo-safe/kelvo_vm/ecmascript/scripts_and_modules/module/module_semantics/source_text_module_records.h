// Source text module records: compiling a module's text into a record that
// holds its requests, imports, exports, declarations and compiled body.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "kelvo-safe/azu/azu_span/diagnostic.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

// A 0-based module index.
using ModuleIndex = std::uint32_t;

struct ModuleCompileOptions {
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  std::shared_ptr<ModuleHostDefined> host_defined;
  // Tools: compile options, and where to learn the first construct the
  // compiler does not support (its code throws when run).
  CompileOptions compile;
  std::optional<std::string_view>* first_unsupported = nullptr;
};

inline ModuleCompileOptions module_compile_options(BaseIndex<RealmRecord> realm) {
  ModuleCompileOptions o;
  o.realm = realm;
  return o;
}

// Parses, analyses and compiles `source` (a String) as a module. The
// top-level function declarations are compiled here too. An interrupted
// parse leaves the agent interrupted with its limits check due.
std::variant<ModuleIndex, azu::DiagList> compile_module_executable(Agent& agent, Value source,
                                                                   ModuleCompileOptions options);

SourceTextModuleRecord& module_record(Heap& heap, ModuleIndex module);

// Module indices move when the collector compacts: one held across script
// code is rooted in the running scope and read back, one a host keeps for
// long is a global it gives back when done.
ScopedIndex scoped_root_module(Agent& agent, ModuleIndex module);
ModuleIndex scoped_module_get(Agent& agent, ScopedIndex root);
std::uint32_t module_hold(Agent& agent, ModuleIndex module);
ModuleIndex module_held(Agent& agent, std::uint32_t hold);
void module_release(Agent& agent, std::uint32_t hold);
// The module a request of `referrer` loaded; none loaded is a broken invariant.
ModuleIndex module_for_request(Heap& heap, ModuleIndex referrer, std::uint32_t request);
std::optional<ModuleIndex> module_find_loaded(Heap& heap, ModuleIndex referrer, std::uint32_t request);
void module_add_loaded(Heap& heap, ModuleIndex referrer, std::uint32_t request, ModuleIndex module);

}  // namespace kelvo
