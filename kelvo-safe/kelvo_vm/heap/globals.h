// Global roots: slots of the heap's globals vector that stay until taken back.
//
// Values that must outlive the current operation (across returns to the host,
// jobs and any number of collections) are held here. A slot keeps its
// position while held; given-back positions go on a LIFO free-slot list and
// are reused by the next create. Handles use the forms of scoped roots
// (root_stack.h) over the globals vector.
#pragma once

#include <array>
#include <cstdint>

#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

class Agent;
class Heap;

class GlobalRoots {
 public:
  BorrowFlag slots_flag;
  BorrowFlag free_flag;
  MeterVec<RootEntry> slots;
  MeterVec<std::uint32_t> free_list;
};

// Creates a global for an entry; answers its position.
std::uint32_t global_root_entry(Heap& heap, RootEntry entry);
// Moves the entry out, empties the slot and gives the position back.
RootEntry global_take_entry(Heap& heap, std::uint32_t position);

RootWord global_root_value(Agent& agent, Value v);
Value global_take_value(Agent& agent, RootWord g);
ScopedIndex global_root_promise(Agent& agent, std::uint32_t promise);
std::uint32_t global_take_promise(Agent& agent, ScopedIndex g);
ScopedIndex global_root_realm(Agent& agent, std::uint32_t realm);
std::uint32_t global_take_realm(Agent& agent, ScopedIndex g);
// The general pair for other single kinds.
ScopedIndex global_root_kind(Agent& agent, std::uint8_t kind, std::uint32_t handle);
std::uint32_t global_take_kind(Agent& agent, ScopedIndex g, std::uint8_t kind);

// After marking: when a slot is held, cuts the vector after the last held
// slot and drops free positions at or beyond the new length (order kept).
void globals_trim_after_mark(Heap& heap);

// The finalization cleanup job handed to the host: 1, the realm global's
// position, 3, the registry global's position.
using FinalizationCleanupJob = std::array<std::uint32_t, 4>;
FinalizationCleanupJob finalization_cleanup_job_new(Agent& agent, std::uint32_t registry);
// Gives both globals of a job back (a host that does not run the job does
// this at once, so the registry is not kept alive by it).
void finalization_cleanup_job_release(Agent& agent, const FinalizationCleanupJob& job);

}  // namespace kelvo
