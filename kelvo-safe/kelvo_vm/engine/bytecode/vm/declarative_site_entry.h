// The binding a binding site's descriptor names in the running code's
// chain of declarative-style records: `hops` records up from the lexical
// environment (declarative records, and function records through their
// declarative part), then a position in that record's table whose entry
// must still hold the site's name. In line: the interpreter loop reads and
// writes closure variables through it, and the site instructions' cached
// place is the same walk.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environment_records.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// Descriptor modes 0 to this are hop counts; the modes above name global
// and uncacheable sites.
inline constexpr std::uint32_t kSiteMaxHops = 65530;

// The entry, or null when the descriptor is no hop count, a record on the
// way is of another kind or names no record, or the entry holds another
// name. Reads no script-visible state and changes nothing. `holder`, when
// given, gets the record holding the entry (a function record by its own
// handle).
[[gnu::always_inline]] inline NameEntry* declarative_site_entry(Agent& agent, const BindingSiteCache& site,
                                                                EnvironmentHandle* holder = nullptr) {
  const std::uint64_t d = site.descriptor;
  const std::uint32_t hops = static_cast<std::uint32_t>((d >> 32) & 0xFFFF);
  if (hops > kSiteMaxHops) return nullptr;
  MeterVec<ExecutionContext>& contexts = agent.execution_contexts;
  if (contexts.empty()) [[unlikely]] return nullptr;
  const ExecutionContext& c = contexts.back();
  if (!c.code) [[unlikely]] return nullptr;
  Heap& heap = agent.heap;
  EnvironmentHandle env = c.code->lexical;
  DeclarativeEnvironmentRecord* record;
  // Handle 0 (no record) answers a slot past any vector, so the bounds
  // tests reject it too; they are made in bytes (no shift of the length).
  for (std::uint32_t hop = 0;; ++hop) {
    std::uint32_t handle = env.handle;
    // Declarative records are the common kind: tested first.
    if (env.kind != 1) [[unlikely]] {
      if (env.kind != 2) return nullptr;
      const std::uint64_t f = heap.slot_of(HeapKind::FunctionEnvironments, handle);
      auto& functions = heap.function_environments;
      if (f * sizeof(functions[0]) >= functions.size() * sizeof(functions[0])) return nullptr;
      handle = functions.data()[f].declarative;
    }
    const std::uint64_t slot = heap.slot_of(HeapKind::DeclarativeEnvironments, handle);
    auto& records = heap.declarative_environments;
    if (slot * sizeof(records[0]) >= records.size() * sizeof(records[0])) return nullptr;
    record = records.data() + slot;
    if (hop == hops) break;
    env = record->outer;
  }
  // The bound in bytes: no division by the entry's size.
  const std::uint64_t at = std::uint64_t{static_cast<std::uint32_t>(d)} * sizeof(NameEntry);
  NameEntries& entries = record->bindings.entries;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(entries.data());
  if (at >= reinterpret_cast<std::uintptr_t>(entries.data() + entries.size()) - begin) return nullptr;
  NameEntry* entry = reinterpret_cast<NameEntry*>(begin + at);
  if (entry->key != site.name_key) return nullptr;
  if (holder != nullptr) *holder = env;
  return entry;
}

// Descriptor mode of a lexical declaration of the running realm's scripts
// (the global environment's declarative record).
inline constexpr std::uint32_t kSiteModeGlobalDeclarative = 0xFFFD;

// The entry a global declarative descriptor names in the running realm's
// global declarative record, or null when the descriptor is of another mode,
// the position is past the table or the entry holds another name. Reads no
// script-visible state and changes nothing.
[[gnu::always_inline]] inline NameEntry* global_declarative_site_entry(Agent& agent, const BindingSiteCache& site) {
  const std::uint64_t d = site.descriptor;
  if (((d >> 32) & 0xFFFF) != kSiteModeGlobalDeclarative) return nullptr;
  MeterVec<ExecutionContext>& contexts = agent.execution_contexts;
  if (contexts.empty()) [[unlikely]] return nullptr;
  Heap& heap = agent.heap;
  const std::uint32_t global = heap.get(contexts.back().realm).global_environment;
  const std::uint32_t g = heap.slot_of(HeapKind::GlobalEnvironments, global);
  if (global == 0 || g >= heap.global_environments.size()) return nullptr;
  const std::uint32_t handle = heap.global_environments[g].declarative_record;
  const std::uint32_t slot = heap.slot_of(HeapKind::DeclarativeEnvironments, handle);
  if (handle == 0 || slot >= heap.declarative_environments.size()) return nullptr;
  NameEntries& entries = heap.declarative_environments[slot].bindings.entries;
  const std::uint32_t position = static_cast<std::uint32_t>(d);
  if (position >= entries.size() || entries[position].key != site.name_key) return nullptr;
  return &entries[position];
}

}  // namespace kelvo
