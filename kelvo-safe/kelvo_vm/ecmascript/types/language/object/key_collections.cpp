/*
 * Reads and writes the rooted key vectors and key sets held in an agent's scoped collections, and
 * hashes keys for the plain set. Callers hold only a position number; each access takes a borrow
 * on the collections' flag, checks the position against the current height and checks the entry's
 * kind, and stops the engine if a check fails. A cursor is just a range over one vector, and
 * collecting it copies the keys out one read at a time.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"

#include <random>

namespace kelvo {

namespace {

KeyVector& key_vector_at(ScopedCollections& sc, std::uint32_t position) {
  if (position >= sc.height()) fatal_unreachable();
  auto* v = std::get_if<KeyVector>(&sc.at_mut(position));
  if (!v) fatal_unreachable();
  return *v;
}

PropertyKeySet& key_set_at(ScopedCollections& sc, std::uint32_t position) {
  if (position >= sc.height()) fatal_unreachable();
  auto* s = std::get_if<PropertyKeySet>(&sc.at_mut(position));
  if (!s) fatal_unreachable();
  return *s;
}

[[noreturn]] void dropped() { engine_fatal("ScopedPropertyKey read after its collection was dropped"); }

std::uint64_t fresh_seed() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator();
}

}  // namespace

void scoped_key_vec_push(Agent& agent, std::uint32_t position, PropertyKey key) {
  ExclusiveBorrow b(agent.scoped_collections.flag);
  key_vector_at(agent.scoped_collections, position).push_back(key);
}

std::uint32_t scoped_key_vec_len(Agent& agent, std::uint32_t position) {
  SharedBorrow b(agent.scoped_collections.flag);
  return static_cast<std::uint32_t>(key_vector_at(agent.scoped_collections, position).size());
}

bool scoped_key_vec_is_empty(Agent& agent, std::uint32_t position) { return scoped_key_vec_len(agent, position) == 0; }

PropertyKey scoped_key_vec_get(Agent& agent, std::uint32_t position, std::uint32_t index) {
  ScopedCollections& sc = agent.scoped_collections;
  SharedBorrow b(sc.flag);
  if (position >= sc.height()) dropped();
  const auto* v = std::get_if<KeyVector>(&sc.at(position));
  if (!v || index >= v->size()) dropped();
  return (*v)[index];
}

KeyCursor scoped_key_vec_iter(Agent& agent, std::uint32_t position) {
  return KeyCursor{0, scoped_key_vec_len(agent, position), position};
}

// Each read takes and releases its own borrow. The range was fixed when the cursor was made, so
// keys pushed later are left out, and a vector that has become shorter since then stops the engine
// in the read.
KeyVector scoped_key_vec_collect(Agent& agent, const KeyCursor& cursor) {
  KeyVector out;
  if (cursor.next >= cursor.end) return out;
  PropertyKey first = scoped_key_vec_get(agent, cursor.position, cursor.next);
  // `next` is below `end` here, so the subtraction can't wrap. A range of 2 keys still reserves 4.
  out.reserve_exact(std::max<std::size_t>(cursor.end - cursor.next, 4));
  out.push_back(first);
  for (std::uint32_t i = cursor.next + 1; i < cursor.end; ++i) out.push_back(scoped_key_vec_get(agent, cursor.position, i));
  return out;
}

void scoped_key_set_insert(Agent& agent, std::uint32_t position, PropertyKey key) {
  ExclusiveBorrow b(agent.scoped_collections.flag);
  key_set_at(agent.scoped_collections, position).insert(agent.heap, key);
}

bool scoped_key_set_contains(Agent& agent, std::uint32_t position, PropertyKey key) {
  SharedBorrow b(agent.scoped_collections.flag);
  return key_set_at(agent.scoped_collections, position).contains(agent.heap, key);
}

std::uint64_t property_key_identity(PropertyKey key) {
  std::uint8_t t = key.tag_byte();
  // For these tags only handle and tag count, and any other bits of the word are left out: handle
  // 5 with tag 4 gives 0x0000000500000004.
  if (t == 4 || t == 6 || t == PropertyKey::kPrivateNameTag) return (std::uint64_t(key.handle()) << 32) | t;
  return key.bits();
}

std::size_t PlainKeySet::SeededHash::operator()(std::uint64_t x) const {
  // A 64-bit finaliser over the seeded word.
  std::uint64_t z = x ^ seed;
  // Each step can be undone modulo 2^64, so under one seed two different identities never mix to
  // the same 64-bit word.
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::size_t>(z ^ (z >> 31));
}

PlainKeySet::PlainKeySet() : set_(0, SeededHash{fresh_seed()}) {}
PlainKeySet::PlainKeySet(std::size_t capacity) : set_(capacity, SeededHash{fresh_seed()}) {}
PlainKeySet::PlainKeySet(std::span<const PropertyKey> keys) : PlainKeySet(keys.size()) {
  for (PropertyKey k : keys) insert(k);
}

}  // namespace kelvo
