/*
 * Keeps borrowed argument lists in entries of the agent's scoped collections while a callback
 * runs, and gives the caller the current words back afterwards. A push copies the arguments into a
 * vector from the agent's pool, the callback reads them through a cursor kept in the entry, and a
 * pop returns the vector to the pool. A pop also cuts the collections at its entry, so entries
 * must be popped in the reverse order of their pushes.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

MeterVec<Value> ValueVectorPool::take() {
  if (spare_.empty()) return MeterVec<Value>();
  MeterVec<Value> v = std::move(spare_.back());
  spare_.pop_back();
  return v;
}

void ValueVectorPool::give(MeterVec<Value> vector) {
  if (vector.capacity() == 0 || vector.capacity() > kMaxCapacity || spare_.size() >= kMaxVectors) return;
  // Cleared first, so that the pool keeps capacity only and no old values.
  vector.clear();
  spare_.push_back(std::move(vector));
}

ScopedArgumentsIndex arguments_list_push_scoped(Agent& agent, std::span<const Value> arguments) {
  MeterVec<Value> values = agent.value_vector_pool.take();
  values.reserve_for(arguments.size());
  for (Value v : arguments) values.push_back(v);
  return ScopedArgumentsIndex{scoped_collection_push_arguments(agent, std::move(values))};
}

void arguments_list_pop_scoped(Agent& agent, ScopedArgumentsIndex entry, std::span<Value> arguments) {
  std::uint32_t cursor = 0;
  {
    SharedBorrow b(agent.scoped_collections.flag);
    if (entry.index < agent.scoped_collections.height()) {
      if (auto* p = std::get_if<ScopedArgumentsList>(&agent.scoped_collections.at(entry.index))) cursor = p->cursor;
    }
  }
  MeterVec<Value> values = scoped_collection_take_arguments(agent, entry.index);
  agent.scoped_collections.cut_to(entry.index);
  // Words before the cursor were already handed out and are not written back: with three arguments
  // and a cursor of 1, only arguments[1] and arguments[2] are refreshed.
  for (std::size_t i = cursor; i < values.size() && i < arguments.size(); ++i) arguments[i] = values[i];
  agent.value_vector_pool.give(std::move(values));
}

std::optional<Value> scoped_arguments_list_next(Agent& agent, ScopedArgumentsIndex entry) {
  ScopedCollections& sc = agent.scoped_collections;
  ExclusiveBorrow b(sc.flag);
  ScopedArgumentsList* p = entry.index < sc.height() ? std::get_if<ScopedArgumentsList>(&sc.at_mut(entry.index)) : nullptr;
  if (!p) engine_fatal("ScopedArgumentsList used outside of its with_scoped call");
  if (p->cursor >= p->values.size()) return std::nullopt;
  return p->values[p->cursor++];
}

}  // namespace kelvo
