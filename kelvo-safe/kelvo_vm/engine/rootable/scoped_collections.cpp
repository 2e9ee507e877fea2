/*
 * Keeps collections of values and keys on the agent's stack and lets other code reach them by
 * position. The push helpers pick the variant alternative by index and the take helpers name the
 * matching type, so a position must go back to the take of its own kind. The value vector helpers
 * and scoped_arguments_next work on the entry in place, under a borrow of the stack's one flag
 * that ends when the helper returns.
 */
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// The inner block ends the shared borrow before the exclusive one begins. The limit is tested
// before the cast, which would cut a height of 0x100000000 to position 0.
std::uint32_t ScopedCollections::push(ScopedCollection entry) {
  std::size_t position;
  {
    SharedBorrow b(flag);
    position = entries_.size();
    if (position > 0xFFFFFFFFull) engine_fatal("ScopedCollections stack overflowed");
  }
  ExclusiveBorrow b(flag);
  entries_.push_back(std::move(entry));
  return static_cast<std::uint32_t>(position);
}

// Positions are indexes, so a slot taken from the middle stays as monostate: taking 1 of three
// entries leaves 2 valid. A moved-from variant still holds its old alternative, hence the explicit
// reset, which the trim's test for index 0 relies on.
ScopedCollection ScopedCollections::take(std::uint32_t position) {
  ExclusiveBorrow b(flag);
  if (position >= entries_.size()) engine_fatal("ScopedCollections: no entry at the position taken");
  ScopedCollection out = std::move(entries_[position]);
  entries_[position] = std::monostate{};
  trim_after_take(entries_, position, [](const ScopedCollection& c) { return c.index() == 0; });
  return out;
}

// Takes no borrow itself: the callers here hold one while they use the reference. An arguments
// entry (kind 1) is refused too, although it contains a value vector.
MeterVec<Value>& ScopedCollections::value_vector_at(std::uint32_t position) {
  if (position >= entries_.size()) fatal_unreachable();
  auto* v = std::get_if<MeterVec<Value>>(&entries_[position]);
  if (!v) fatal_unreachable();
  return *v;
}

void ScopedCollections::cut_to(std::size_t height) {
  ExclusiveBorrow b(flag);
  entries_.truncate(height);
}

namespace {

// The entry has left the stack before its kind is checked, and a mismatch is fatal, so nothing is
// put back.
template <class T>
T take_as(Agent& agent, std::uint32_t position) {
  ScopedCollection c = agent.scoped_collections.take(position);
  T* p = std::get_if<T>(&c);
  if (!p) fatal_unreachable();
  return std::move(*p);
}

}  // namespace

std::uint32_t scoped_collection_push(Agent& agent, MeterVec<Value> values) {
  return agent.scoped_collections.push(ScopedCollection(std::in_place_index<2>, std::move(values)));
}
std::uint32_t scoped_root_property_key(Agent& agent, MeterVec<PropertyKey> keys) {
  return agent.scoped_collections.push(ScopedCollection(std::in_place_index<3>, std::move(keys)));
}
std::uint32_t scoped_collection_push_key_set(Agent& agent, PropertyKeySet keys) {
  return agent.scoped_collections.push(ScopedCollection(std::in_place_index<4>, std::move(keys)));
}
std::uint32_t scoped_collection_push_keyed_groups(Agent& agent, std::unique_ptr<KeyedGroups> groups) {
  return agent.scoped_collections.push(ScopedCollection(std::in_place_index<5>, std::move(groups)));
}
std::uint32_t scoped_collection_push_arguments(Agent& agent, MeterVec<Value> values) {
  return agent.scoped_collections.push(ScopedCollection(std::in_place_index<1>, ScopedArgumentsList{std::move(values), 0}));
}

MeterVec<Value> scoped_collection_take(Agent& agent, std::uint32_t position) {
  return take_as<MeterVec<Value>>(agent, position);
}
MeterVec<PropertyKey> scoped_collection_take_key_vector(Agent& agent, std::uint32_t position) {
  return take_as<MeterVec<PropertyKey>>(agent, position);
}
PropertyKeySet scoped_collection_take_key_set(Agent& agent, std::uint32_t position) {
  return take_as<PropertyKeySet>(agent, position);
}
std::unique_ptr<KeyedGroups> scoped_collection_take_keyed_groups(Agent& agent, std::uint32_t position) {
  return take_as<std::unique_ptr<KeyedGroups>>(agent, position);
}

// Hands back the whole vector, including arguments already read; the cursor is dropped with the
// entry.
MeterVec<Value> scoped_collection_take_arguments(Agent& agent, std::uint32_t position) {
  ScopedCollection c = agent.scoped_collections.take(position);
  auto* p = std::get_if<ScopedArgumentsList>(&c);
  if (!p) engine_fatal("ArgumentsList::with_scoped: the arguments slot was replaced");
  return std::move(p->values);
}

// The borrow is exclusive because the cursor moves. With two values, the third call answers
// undefined and leaves the cursor at 2.
Value scoped_arguments_next(Agent& agent, std::uint32_t position) {
  ScopedCollections& sc = agent.scoped_collections;
  ExclusiveBorrow b(sc.flag);
  if (position >= sc.height()) engine_fatal("ScopedArgumentsList used outside of its with_scoped call");
  auto* p = std::get_if<ScopedArgumentsList>(&sc.at_mut(position));
  if (!p) engine_fatal("ScopedArgumentsList used outside of its with_scoped call");
  if (p->cursor >= p->values.size()) return Value::undefined();
  return p->values[p->cursor++];
}

void value_vec_push(Agent& agent, std::uint32_t position, Value v) {
  ExclusiveBorrow b(agent.scoped_collections.flag);
  agent.scoped_collections.value_vector_at(position).push_back(v);
}

void value_vec_pop(Agent& agent, std::uint32_t position) {
  ExclusiveBorrow b(agent.scoped_collections.flag);
  MeterVec<Value>& v = agent.scoped_collections.value_vector_at(position);
  if (!v.empty()) v.pop_back();
}

std::optional<Value> value_vec_last(Agent& agent, std::uint32_t position) {
  SharedBorrow b(agent.scoped_collections.flag);
  MeterVec<Value>& v = agent.scoped_collections.value_vector_at(position);
  if (v.empty()) return std::nullopt;
  return v.back();
}

std::uint32_t value_vec_len(Agent& agent, std::uint32_t position) {
  SharedBorrow b(agent.scoped_collections.flag);
  return static_cast<std::uint32_t>(agent.scoped_collections.value_vector_at(position).size());
}

std::optional<Value> value_vec_get(Agent& agent, std::uint32_t position, std::uint32_t index) {
  SharedBorrow b(agent.scoped_collections.flag);
  MeterVec<Value>& v = agent.scoped_collections.value_vector_at(position);
  if (index >= v.size()) return std::nullopt;
  return v[index];
}

ValueVecIter value_vec_iter(Agent& agent, std::uint32_t position) {
  return ValueVecIter{position, 0, value_vec_len(agent, position)};
}

// Reads by position and index each time and keeps no reference, so the vector may change between
// calls. With an end of 3, a value pushed later is not visited; if the vector shrinks to 1, the
// second call answers none and next stays at 1.
std::optional<Value> ValueVecIter::advance(Agent& agent) {
  if (next >= end) return std::nullopt;
  auto v = value_vec_get(agent, position, next);
  if (!v) return std::nullopt;
  ++next;
  return v;
}

}  // namespace kelvo
