// Symbol, Symbol.for and Symbol.keyFor over the agent's global symbol
// registry, and the Symbol.prototype methods.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// Whether the symbol is in the global symbol registry (such a symbol cannot
// be held weakly).
bool symbol_is_registered(const Agent& agent, Value symbol);

}  // namespace kelvo
