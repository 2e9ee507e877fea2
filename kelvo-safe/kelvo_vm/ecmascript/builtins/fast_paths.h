// The interpreter's short cuts for calls of builtins carrying a fast-path
// id and for instanceof. Each answers or declines; a fast path never throws
// and never runs user code, and declining is always correct (the general
// path then runs).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Agent;

// The builtin of fast-path id `id` called with this value and arguments,
// computed directly; the empty word declines. A word comes back in one
// register, where an optional is written out and read back by the caller.
Value builtin_fast_path_value(std::uint8_t id, Agent& agent, Value this_value, std::span<const Value> arguments);
// The same answer; none declines.
inline std::optional<Value> builtin_fast_path_call(std::uint8_t id, Agent& agent, Value this_value,
                                                   std::span<const Value> arguments) {
  const Value v = builtin_fast_path_value(id, agent, this_value, arguments);
  if (v.is_empty()) return std::nullopt;
  return v;
}

// V instanceof target without user code: true, false, or none to decline.
std::optional<bool> instanceof_fast_path(Agent& agent, Value v, Value target);

// Math.random's generator: one xorshift128+ step over the agent's two state
// words, a double in [0, 1). Unseeded state is a fatal stop.
double math_random_next(Agent& agent);
// Sets the generator's state; the host seeds every agent before it runs
// script. Two zero words are replaced by a fixed nonzero pair (the
// generator would only ever answer 0).
void agent_seed_random(Agent& agent, std::uint64_t a, std::uint64_t b);

}  // namespace kelvo
