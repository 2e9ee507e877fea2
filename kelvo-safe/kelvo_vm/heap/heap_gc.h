// The script heap's collector: precise, stop-the-world mark and compacting
// sweep.
//
// `gc_collect` is the one entry: it marks from the agent's roots, compacts
// every heap vector (live records slide down in order), rewrites every
// stored handle, resets the per-collection counters and schedules the next
// collection. Afterwards only rooted handles (`Scoped`, `Global`, the
// rooted collections) are still meaningful; any other handle a caller kept
// may name another record.
//
// Roots: the mark phase and the sweep walk the one list below with their
// visitors (the heap tables are marked first and swept after the roots). A
// row whose holder does not exist yet visits nothing; the holder's owner
// fills it when the holder lands.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/heap/gc_visit.h"

namespace kelvo {

// X(name, what it holds)
#define QW_AGENT_ROOTS(X)                                                              \
  X(realm_list, "every realm of the agent")                                            \
  X(execution_contexts, "the execution-context stack")                                 \
  X(scoped_roots, "the Scoped slots")                                                  \
  X(scoped_collections, "the rooted collections")                                      \
  X(suspended_interpreters, "saved interpreter states (the interpreter fills this)")  \
  X(call_frames, "the active call frames (the interpreter fills this)")                \
  X(symbol_registry, "the Symbol.for registry (its builtins fill this)")               \
  X(globals, "the Global slots")

// X(table, policy). Marked before the roots and swept after them, before
// the record vectors (the tables read only the shift tables); the memos
// that hold handles are not visited: each keeps the collection epoch it was
// made in and is trusted only while it matches.
#define QW_HEAP_TABLES(X)                                                                      \
  X(proto_root_shapes, "prototypes strong; root shapes weak; rebuilt under the new keys")     \
  X(cache_key_table, "keys strong; the agent-held keys' caches marked, others weak: dead removed, live shifted") \
  X(cache_front, "emptied")                                                                    \
  X(pending_fill, "rewritten")                                                                 \
  X(position_index, "emptied when it holds entries")                                          \
  X(intern, "pruned and shifted in place with the strings")                                   \
  X(data_view_byte_lengths, "views weak: rebuilt under the shifted views")                    \
  X(data_view_byte_offsets, "views weak: rebuilt under the shifted views")                    \
  X(typed_array_byte_lengths, "typed arrays weak: rebuilt under the shifted arrays")          \
  X(typed_array_byte_offsets, "typed arrays weak: rebuilt under the shifted arrays")          \
  X(typed_array_lengths, "typed arrays weak: rebuilt under the shifted arrays")               \
  X(array_buffer_set, "buffers weak: rebuilt under the shifted buffers")                      \
  X(global_binding_memo, "emptied when the collection starts")

void gc_collect(Agent& agent);
// Shows every root to the verifier.
void gc_visit_agent_roots(Agent& agent, VerifyVisitor& v);
// Shows every value and key of every element array to the verifier.
void gc_visit_element_arrays(Heap& heap, VerifyVisitor& v);
// One collection over the given realm list (rewritten in place).
void heap_gc_mark_and_sweep(Agent& agent, MeterVec<std::uint32_t>& realms);

// The mark phase as a step-by-step run, for the collection and for tests:
// set-up, roots, draining to the fixpoint.
class GcMarkPhase {
 public:
  explicit GcMarkPhase(GcRun& run) : run_(run), mark_(run) {}
  void set_up();
  void push_roots();
  void drain();
  // A weak-map entry: its value is marked once its key is.
  void park_ephemeron(Value key, Value value);
  MarkVisitor& visitor() { return mark_; }

 private:
  void trace(HeapKind k, std::uint32_t handle);
  void trace_element_array(HeapKind k, std::uint32_t index);
  GcRun& run_;
  MarkVisitor mark_;
  // Per values class and kept set: whether the descriptor set its arrays
  // share has had its values marked in this run (once is enough for all of
  // them).
  std::array<std::array<bool, 2>, 16> kept_set_marked_{};
};

// The handle base of a kind after a stress collection, from its base and
// length before it and its survivors.
std::uint32_t gc_stress_next_base(std::uint32_t base, std::uint64_t length, std::uint64_t live);

// Clears `kept_alive` on every WeakRef: their targets are held weakly again
// (the embedding does this after each job; tests call it).
void clear_kept_objects(Agent& agent);

// The sweep of a marked run (the run's bitmap is final).
void heap_gc_sweep_compact(GcRun& run);

// Test support: marks from the roots without sweeping and lists the marked
// handles of every kind that has any, in range order, as
// "Kind=a-b,c ..." (runs of consecutive handles joined).
std::string gc_mark_report(Agent& agent);

// Test support for the root census: the handles the mark phase's walk over
// the heap tables and the roots pushes (undrained, by kind), and that walk
// as the sweep runs it, through shift tables that lower every handle by
// `dead`.
std::vector<std::pair<HeapKind, std::uint32_t>> gc_root_pushes(Agent& agent);
void gc_retarget_roots(Agent& agent, std::uint32_t dead);

// Bytes of the temporary tables of the last collection (bitmap, queues,
// shift tables), for the benchmarks.
inline thread_local std::uint64_t gc_last_temporary_bytes = 0;

}  // namespace kelvo
