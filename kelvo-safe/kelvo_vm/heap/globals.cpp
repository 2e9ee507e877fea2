/*
 * Hands out numbered root slots in the heap's globals vector and takes their contents back. Typed
 * root functions store a kind and handle through global_root_entry; the matching takes go through
 * global_take_entry and stop on a different kind. Positions move between the slots and the free
 * list, and trimming after marking keeps the two in step.
 */
#include "kelvo-safe/kelvo_vm/heap/globals.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

namespace {

[[noreturn, gnu::cold]] void fatal_global_type() { engine_fatal("Invalid Global returned different type than expected"); }

std::uint32_t take_single(Heap& heap, ScopedIndex g, std::uint8_t kind) {
  RootEntry e = global_take_entry(heap, g.position);
  // The slot is already emptied here. A zero handle is refused even when the kind matches, because
  // handles start at 1.
  if (e.kind != kind || e.handle == 0) fatal_global_type();
  return e.handle;
}

}  // namespace

std::uint32_t global_root_entry(Heap& heap, RootEntry entry) {
  GlobalRoots& g = heap.globals;
  ExclusiveBorrow slots(g.slots_flag);
  ExclusiveBorrow free(g.free_flag);
  while (!g.free_list.empty()) {
    std::uint32_t p = g.free_list.back();
    g.free_list.pop_back();
    // A listed position is only a hint: it is dropped when it lies past the vector or its slot is
    // held again, so a held entry is not overwritten.
    if (p < g.slots.size() && g.slots[p].is_empty()) {
      g.slots[p] = entry;
      return p;
    }
  }
  std::size_t position = g.slots.size();
  g.slots.push_back(entry);
  if (position > 0xFFFFFFFFull) fatal_heap_references_overflowed();
  return static_cast<std::uint32_t>(position);
}

RootEntry global_take_entry(Heap& heap, std::uint32_t position) {
  GlobalRoots& g = heap.globals;
  RootEntry e;
  {
    ExclusiveBorrow slots(g.slots_flag);
    if (position >= g.slots.size()) engine_fatal("Global: no slot at the position taken");
    e = g.slots[position];
    g.slots[position] = RootEntry{};
  }
  ExclusiveBorrow free(g.free_flag);
  g.free_list.push_back(position);
  return e;
}

RootWord global_root_value(Agent& agent, Value v) {
  // A value that fits in the word itself uses no slot, so taking it back touches neither vector.
  if (auto w = root_inline_word(v)) return *w;
  return RootWord::slot(global_root_entry(agent.heap, root_entry_of_value(v)));
}

Value global_take_value(Agent& agent, RootWord g) {
  if (!g.is_slot()) return value_from_root_inline_word(g);
  RootEntry e = global_take_entry(agent.heap, g.position());
  auto v = value_from_kind_and_index(e.kind, e.handle);
  if (!v) fatal_global_type();
  return *v;
}

ScopedIndex global_root_kind(Agent& agent, std::uint8_t kind, std::uint32_t handle) {
  return ScopedIndex{global_root_entry(agent.heap, RootEntry{kind, handle})};
}
std::uint32_t global_take_kind(Agent& agent, ScopedIndex g, std::uint8_t kind) { return take_single(agent.heap, g, kind); }

ScopedIndex global_root_promise(Agent& agent, std::uint32_t promise) { return global_root_kind(agent, 30, promise); }
std::uint32_t global_take_promise(Agent& agent, ScopedIndex g) { return take_single(agent.heap, g, 30); }
ScopedIndex global_root_realm(Agent& agent, std::uint32_t realm) {
  return global_root_kind(agent, static_cast<std::uint8_t>(RootKind::Realm), realm);
}
std::uint32_t global_take_realm(Agent& agent, ScopedIndex g) {
  return take_single(agent.heap, g, static_cast<std::uint8_t>(RootKind::Realm));
}

void globals_trim_after_mark(Heap& heap) {
  GlobalRoots& g = heap.globals;
  ExclusiveBorrow slots(g.slots_flag);
  ExclusiveBorrow free(g.free_flag);
  std::size_t n = g.slots.size();
  while (n > 0 && g.slots[n - 1].is_empty()) --n;
  if (n == 0) return;
  g.slots.truncate(n);
  std::size_t kept = 0;
  // Compacts in place, as kept never passes i. With slots {held, empty, held, empty} and free list
  // {3, 1}, n is 3 and the list becomes {1}.
  for (std::size_t i = 0; i < g.free_list.size(); ++i) {
    if (g.free_list[i] < n) g.free_list[kept++] = g.free_list[i];
  }
  g.free_list.truncate(kept);
}

FinalizationCleanupJob finalization_cleanup_job_new(Agent& agent, std::uint32_t registry) {
  auto r = agent.heap.get(BaseIndex<FinalizationRegistryRecord>::from_raw(registry));
  ScopedIndex realm = global_root_realm(agent, r.cleanup.realm.raw());
  ScopedIndex reg = global_root_kind(agent, 28, registry);
  return {1, realm.position, 3, reg.position};
}

void finalization_cleanup_job_release(Agent& agent, const FinalizationCleanupJob& job) {
  // Release a job once: afterwards its two positions may belong to other globals.
  global_take_realm(agent, ScopedIndex{job[1]});
  global_take_kind(agent, ScopedIndex{job[3]}, 28);
}

}  // namespace kelvo
