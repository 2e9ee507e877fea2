// Argument lists held across script code: the agent's value-vector pool and
// `with_scoped`, which roots a borrowed argument list for the length of a
// callback and hands the callback the entry's index to read arguments from.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

class Agent;

// Spare value vectors: taking pops the most recently returned one (or an
// empty vector); returning keeps vectors of capacity 1 to 64 while fewer
// than 16 are held, and frees the others.
class ValueVectorPool {
 public:
  static constexpr std::size_t kMaxVectors = 16;
  static constexpr std::size_t kMaxCapacity = 64;
  MeterVec<Value> take();
  void give(MeterVec<Value> vector);
  std::size_t size() const { return spare_.size(); }

 private:
  MeterVec<MeterVec<Value>> spare_;
};

// The index of a rooted argument list's entry on the agent's rooted
// collections.
struct ScopedArgumentsIndex {
  std::uint32_t index = 0;
};

// The two halves of `with_scoped`: the entry is pushed with the arguments,
// and taken back with the values from its cursor on copied into the
// caller's words (a collection may have moved them).
ScopedArgumentsIndex arguments_list_push_scoped(Agent& agent, std::span<const Value> arguments);
void arguments_list_pop_scoped(Agent& agent, ScopedArgumentsIndex entry, std::span<Value> arguments);

// Runs `callback(ScopedArgumentsIndex)` with the arguments rooted.
template <class F>
decltype(auto) with_scoped(Agent& agent, std::span<Value> arguments, F&& callback) {
  ScopedArgumentsIndex entry = arguments_list_push_scoped(agent, arguments);
  if constexpr (std::is_void_v<decltype(callback(entry))>) {
    callback(entry);
    arguments_list_pop_scoped(agent, entry, arguments);
  } else {
    auto result = callback(entry);
    arguments_list_pop_scoped(agent, entry, arguments);
    return result;
  }
}

// The argument at the entry's cursor, advancing it; none once all are taken.
std::optional<Value> scoped_arguments_list_next(Agent& agent, ScopedArgumentsIndex entry);

}  // namespace kelvo
