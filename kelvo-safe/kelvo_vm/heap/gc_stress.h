// The collector's stress mode and heap verifier.
//
// `agent_set_gc_stress` is called by tests, tools and engine shells (the
// helper never calls it). While stress is on, every collection is counted
// and, with `verify`, followed by `heap_verify`; a problem is a fatal stop
// naming the first one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress_options.h"

namespace kelvo {

void agent_set_gc_stress(Agent& agent, GcStressOptions options);

// A place where a real collection can happen: collects when the stress
// period is due. Inside a no-collection region it stops with the
// collector's message, due or not.
void gc_stress_point(Agent& agent);
#define QW_GC_STRESS_POINT(agent)                                         \
  do {                                                                    \
    if ((agent).gc_stress.options.period != 0) ::kelvo::gc_stress_point(agent); \
  } while (0)

// Whether a safepoint whose collection only the stress mode made due is
// passed without one: with a period N > 1, those inside a sampled gap are.
bool gc_stress_skips_safepoint(Agent& agent);

// Stress collections run by every agent of the process (the stress stage
// of the test script reports their sum).
std::uint64_t gc_stress_process_collections();

// Called by the collection when it ends: moves every record vector, column
// and element-array buffer to fresh storage (so a reference kept across the
// collection is a use after free under AddressSanitizer), counts the
// collection and verifies the heap when asked to.
void gc_stress_after_collection(Agent& agent);

// Every problem found in the heap, as text (empty when sound): each handle
// held by a live record or a root inside its kind's vector, value and
// object tags known, shape words non-zero where a shape is required, the
// engine tables' slot accounting, every intern entry found by its text,
// every shape transition's child a live shape, the descriptor bitmaps
// agreeing with the descriptor maps.
std::vector<std::string> heap_verify(Agent& agent);

}  // namespace kelvo
