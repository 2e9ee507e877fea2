/*
 * Finds which module and binding an export name leads to, lists a module's export names and builds
 * its namespace object. The first two recurse through the modules named by re-exports, each with a
 * shared record of what was visited, so that circular imports end. The namespace combines them: it
 * lists the names, keeps those that resolve to one binding, sorts them and stores the object in
 * the module record for later calls. The work runs with collections held off, because names sit in
 * plain vectors that are no roots.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/abstract_module_records.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// A name that is not a string stands for a whole namespace. Two such names are equal, and one
// never equals a string.
bool same_name(Heap& heap, Value a, Value b) {
  if (!a.is_string() || !b.is_string()) return !a.is_string() && !b.is_string();
  return a == b || string_bytes(heap, a) == string_bytes(heap, b);
}

// A visited pair. The same module may be searched again under another name, as when a re-export
// renames.
struct ResolveStep {
  ModuleIndex module;
  Value name;
};

// Tries the module's own exports, then its named re-exports, then its `export *` entries. The
// first two settle the answer at the first match, so an explicit export hides a starred one.
ResolvedBinding resolve(Agent& agent, ModuleIndex module, Value export_name, std::vector<ResolveStep>& set) {
  Heap& heap = agent.heap;
  // Has a kind of its own so that a search cut short is not mistaken for a missing name.
  if (agent_native_stack_exhausted(agent)) return ResolvedBinding{ResolvedBinding::Kind::StackExhausted};
  for (const ResolveStep& s : set) {
    // A circular import request.
    if (s.module == module && same_name(heap, s.name, export_name)) return ResolvedBinding{};
  }
  // The pair is not removed on return, so sibling branches see it. If A stars B and C, and both
  // star D, which exports x, the way through B finds x; the way through C meets the pair (D, x)
  // again, answers Null and is ignored, so A's x is D's.
  set.push_back(ResolveStep{module, export_name});
  {
    const SourceTextModuleRecord& r = module_record(heap, module);
    for (const LocalExportEntry& e : r.local_export_entries) {
      if (same_name(heap, e.export_name, export_name)) {
        return ResolvedBinding{ResolvedBinding::Kind::Resolved, module, e.local_name};
      }
    }
  }
  const std::size_t indirect_count = module_record(heap, module).indirect_export_entries.size();
  for (std::size_t i = 0; i < indirect_count; ++i) {
    IndirectExportEntry e = module_record(heap, module).indirect_export_entries[i];
    if (!same_name(heap, e.export_name, export_name)) continue;
    ModuleIndex imported = module_for_request(heap, module, e.module_request);
    // `export * as ns from` has no import name. It resolves to the imported module itself, with
    // undefined as the binding name, and needs no further search.
    if (!e.import_name.is_string()) return ResolvedBinding{ResolvedBinding::Kind::Resolved, imported, Value::undefined()};
    return resolve(agent, imported, e.import_name, set);
  }
  // `export *` does not pass on a default export, so the star entries are not searched for it.
  if (string_bytes(heap, export_name) == "default") return ResolvedBinding{};
  ResolvedBinding star;
  const std::size_t star_count = module_record(heap, module).star_export_entries.size();
  for (std::size_t i = 0; i < star_count; ++i) {
    std::uint32_t request = module_record(heap, module).star_export_entries[i];
    ModuleIndex imported = module_for_request(heap, module, request);
    ResolvedBinding resolution = resolve(agent, imported, export_name, set);
    // Either result ends the search: a match from a later star could not make it valid again.
    if (resolution.kind == ResolvedBinding::Kind::Ambiguous ||
        resolution.kind == ResolvedBinding::Kind::StackExhausted) {
      return resolution;
    }
    if (resolution.kind != ResolvedBinding::Kind::Resolved) continue;
    if (star.kind == ResolvedBinding::Kind::Null) {
      star = resolution;
      continue;
    }
    // Two stars may lead to the same binding, which is fine. If B and C each declare their own x,
    // a module that stars both has an ambiguous x.
    if (resolution.module != star.module || !same_name(heap, resolution.binding_name, star.binding_name)) {
      return ResolvedBinding{ResolvedBinding::Kind::Ambiguous};
    }
  }
  return star;
}

void exported_names(Agent& agent, ModuleIndex module, std::vector<ModuleIndex>& star_set, std::vector<Value>& out) {
  Heap& heap = agent.heap;
  // A module already visited adds nothing, which ends star cycles and spares repeated work.
  if (std::find(star_set.begin(), star_set.end(), module) != star_set.end()) return;
  if (agent_native_stack_exhausted(agent)) return;
  star_set.push_back(module);
  // Keeps the first occurrence of a name, so a name that is exported here and also starred is
  // listed once.
  auto add = [&](Value name) {
    for (Value n : out) {
      if (same_name(heap, n, name)) return;
    }
    out.push_back(name);
  };
  {
    const SourceTextModuleRecord& r = module_record(heap, module);
    for (const LocalExportEntry& e : r.local_export_entries) add(e.export_name);
    for (const IndirectExportEntry& e : r.indirect_export_entries) add(e.export_name);
  }
  const std::size_t star_count = module_record(heap, module).star_export_entries.size();
  for (std::size_t i = 0; i < star_count; ++i) {
    ModuleIndex imported = module_for_request(heap, module, module_record(heap, module).star_export_entries[i]);
    // Collected apart from `out` so that "default" can be dropped from the starred names while
    // this module's own "default" stays.
    std::vector<Value> star_names;
    exported_names(agent, imported, star_set, star_names);
    for (Value n : star_names) {
      if (string_bytes(heap, n) != "default") add(n);
    }
  }
}

}  // namespace

ResolvedBinding resolve_export(Agent& agent, ModuleIndex module, Value export_name) {
  NoGcGuard no_gc(agent.heap);
  std::vector<ResolveStep> set;
  return resolve(agent, module, export_name, set);
}

std::vector<Value> get_exported_names(Agent& agent, ModuleIndex module) {
  NoGcGuard no_gc(agent.heap);
  std::vector<ModuleIndex> star_set;
  std::vector<Value> out;
  exported_names(agent, module, star_set, out);
  return out;
}

void sort_export_names(Heap& heap, std::vector<Value>& names) {
  std::stable_sort(names.begin(), names.end(),
                   [&](Value a, Value b) { return string_bytes(heap, a) < string_bytes(heap, b); });
}

Object get_module_namespace(Agent& agent, ModuleIndex module) {
  Heap& heap = agent.heap;
  // Handle 0 means that no namespace has been made yet.
  if (module_record(heap, module).namespace_object != 0) {
    return Object::make(Tag::Module, module_record(heap, module).namespace_object);
  }
  NoGcGuard no_gc(heap);
  std::vector<Value> names = get_exported_names(agent, module);
  std::vector<Value> unambiguous;
  for (Value n : names) {
    // A name that two starred modules export with different bindings is left out without an error.
    if (resolve_export(agent, module, n).kind == ResolvedBinding::Kind::Resolved) unambiguous.push_back(n);
  }
  sort_export_names(heap, unambiguous);
  ModuleNamespaceRecord record;
  record.module = module;
  record.exports.reserve_exact(unambiguous.size());
  for (Value n : unambiguous) record.exports.push_back(n);
  heap.charge(sizeof(ModuleNamespaceRecord) + unambiguous.size() * sizeof(Value));
  Object ns = Object::make(Tag::Module, heap.push(std::move(record)).raw());
  // Fetched after the push and checked again before the handle is stored; from here on the early
  // return above answers this object.
  SourceTextModuleRecord& r = module_record(heap, module);
  if (r.namespace_object != 0) engine_fatal("Attempted to set module namespace twice");
  r.namespace_object = ns.handle();
  return ns;
}

}  // namespace kelvo
