// Export resolution over source text modules, and their namespace objects.
#pragma once

#include <cstdint>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/source_text_module_records.h"

namespace kelvo {

// What ResolveExport answers; a binding to the module's namespace has an
// undefined binding name. The resolution of a too deep chain of re-exports
// is `StackExhausted`.
struct ResolvedBinding {
  enum class Kind : std::uint8_t { Null, Ambiguous, Resolved, StackExhausted };
  Kind kind = Kind::Null;
  ModuleIndex module = 0;
  Value binding_name = Value::undefined();
  bool is_namespace() const { return kind == Kind::Resolved && !binding_name.is_string(); }
};

// ResolveExport with a fresh resolve set. No user code, no collection.
ResolvedBinding resolve_export(Agent& agent, ModuleIndex module, Value export_name);
// GetExportedNames: names as strings, duplicates removed, "default" only
// from the module itself.
std::vector<Value> get_exported_names(Agent& agent, ModuleIndex module);
// The module's namespace object, made on first use.
Object get_module_namespace(Agent& agent, ModuleIndex module);
// Sorts names by their bytes (shorter first on a common prefix).
void sort_export_names(Heap& heap, std::vector<Value>& names);

}  // namespace kelvo
