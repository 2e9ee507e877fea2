// The collector's entry, called by the interpreter at its safepoints.
#pragma once

namespace kelvo {

class Agent;

// Collects the agent's heap. Until the collector exists this only does what
// every collection does to the interpreter's view: it advances the collection
// epoch, forgets the memos that hold handles and sets the next threshold.
void gc_collect(Agent& agent);

}  // namespace kelvo
