// The collector's weak collections: WeakMap entries as ephemerons, WeakSet
// members and WeakRef targets held weakly.
#include <gtest/gtest.h>

#include <vector>

#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::ObjectsTest;

class GcWeakTest : public ObjectsTest {
 protected:
  // A rooted object, answered with its root.
  RootWord rooted_object() { return scoped_root_value_word(a, obj(make()).value()); }
  Value now(RootWord w) { return scoped_value_get(a, w); }
  WeakKey key_of(RootWord w) { return WeakKey::of(now(w)); }
  RootWord weak_map() { return scoped_root_value_word(a, Value::heap(Tag::WeakMap, heap.push(WeakMapRecord{}).raw())); }
  WeakMapRecord& map(RootWord w) { return heap.get(BaseIndex<WeakMapRecord>::from_raw(now(w).handle())); }
};

TEST_F(GcWeakTest, DeadKeysLeaveTheWeakMapAndItShrinks) {
  RootWord m = weak_map();
  std::vector<RootWord> live;
  for (int i = 0; i < 100; ++i) {
    Value k = obj(make()).value();
    if (i % 10 == 3) live.push_back(scoped_root_value_word(a, k));
    weak_entries_set(map(m).entries, map(m).hasher, WeakKey::of(k), Value::integer(i));
  }
  ASSERT_EQ(map(m).entries.count(), 100u);
  gc_collect(a);
  WeakMapRecord& r = map(m);
  EXPECT_EQ(r.entries.count(), 10u);
  EXPECT_LE(std::uint64_t(r.entries.count()) + r.entries.growth_left(), 4u * 10 + 16);
  for (std::size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(weak_entries_get(r.entries, r.hasher, key_of(live[i])), Value::integer(static_cast<int>(10 * i + 3))) << i;
  }
  EXPECT_TRUE(heap_verify(a).empty());

  // Every key dead: no storage left.
  for (RootWord w : live) scoped_value_take(a, w);
  gc_collect(a);
  EXPECT_EQ(map(m).entries.count(), 0u);
  EXPECT_EQ(map(m).entries.group_count(), 0u);
}

TEST_F(GcWeakTest, AWeakMapKeyThatDidNotMoveKeepsItsSlot) {
  RootWord k = rooted_object();  // made first: nothing below it dies
  RootWord m = weak_map();
  weak_entries_set(map(m).entries, map(m).hasher, key_of(k), Value::integer(5));
  make();  // garbage above the key
  std::uint32_t old = now(k).handle();
  gc_collect(a);
  EXPECT_EQ(weak_entries_get(map(m).entries, map(m).hasher, key_of(k)), Value::integer(5));
  if (heap.handle_base[static_cast<std::size_t>(HeapKind::OrdinaryObjects)] == 0) {
    EXPECT_EQ(now(k).handle(), old);
  }
}

TEST_F(GcWeakTest, AValueLivesWhileItsKeyDoesEvenThroughTheMapItself) {
  RootWord m = weak_map();
  RootWord k = rooted_object();
  // The value of a dead key refers back to the map: neither keeps the other.
  Value dead_key = obj(make()).value();
  weak_entries_set(map(m).entries, map(m).hasher, WeakKey::of(dead_key), now(m));
  Value held = string_from_text(heap, "a value only the weak map holds");
  weak_entries_set(map(m).entries, map(m).hasher, key_of(k), held);
  gc_collect(a);
  ASSERT_EQ(map(m).entries.count(), 1u);
  std::optional<Value> v = weak_entries_get(map(m).entries, map(m).hasher, key_of(k));
  ASSERT_TRUE(v);
  EXPECT_EQ(string_bytes(heap, *v), "a value only the weak map holds");
}

TEST_F(GcWeakTest, AnEphemeronChainIsMarkedWithOneLookPerEntry) {
  constexpr int kLinks = 100000;
  for (bool rooted_first : {true, false}) {
    RootWord m = weak_map();
    std::vector<Value> keys;
    for (int i = 0; i <= kLinks; ++i) keys.push_back(obj(make()).value());
    // Entry i: key i -> key i + 1, inserted last link first, so that marking
    // meets the entries before their keys.
    for (int i = kLinks - 1; i >= 0; --i) {
      weak_entries_set(map(m).entries, map(m).hasher, WeakKey::of(keys[i]), keys[i + 1]);
    }
    RootWord first = scoped_root_value_word(a, rooted_first ? keys[0] : Value::undefined());
    GcRun run(a);
    GcMarkPhase mark(run);
    mark.set_up();
    mark.push_roots();
    mark.drain();
    int marked = 0;
    for (int i = 1; i <= kLinks; ++i) marked += run.bitmap.is_marked(HeapKind::OrdinaryObjects, keys[i].handle());
    EXPECT_EQ(marked, rooted_first ? kLinks : 0) << rooted_first;
    // Rooted: every entry but perhaps the first waits once for its key and
    // is looked at once; unrooted: none is ever looked at.
    EXPECT_LE(run.queues.ephemerons.looks, static_cast<std::uint64_t>(kLinks)) << rooted_first;
    EXPECT_GE(run.queues.ephemerons.looks, rooted_first ? static_cast<std::uint64_t>(kLinks - 1) : 0u);
    scoped_value_take(a, first);
    scoped_value_take(a, m);
    gc_collect(a);
  }
}

TEST_F(GcWeakTest, WeakSetKeepsLiveMembersUnderAFreshHashState) {
  RootWord s = scoped_root_value_word(a, Value::heap(Tag::WeakSet, heap.push(WeakSetRecord{}).raw()));
  auto set = [&]() -> WeakSetRecord& { return heap.get(BaseIndex<WeakSetRecord>::from_raw(now(s).handle())); };
  RootWord k1 = rooted_object();
  RootWord k2 = rooted_object();
  Value sym = heap.create_symbol(Value());
  RootWord k3 = scoped_root_value_word(a, sym);
  for (RootWord k : {k1, k2, k3}) weak_members_add(set().members, set().hasher, key_of(k));
  weak_members_add(set().members, set().hasher, WeakKey::of(obj(make()).value()));
  KeyedHasher before = set().hasher;
  gc_collect(a);
  EXPECT_EQ(set().members.count(), 3u);
  for (RootWord k : {k1, k2, k3}) EXPECT_TRUE(weak_members_has(set().members, set().hasher, key_of(k)));
  EXPECT_FALSE(set().hasher.seed == before.seed && set().hasher.multiplier == before.multiplier);
  EXPECT_TRUE(heap_verify(a).empty());
}

TEST_F(GcWeakTest, AKeptWeakRefTargetSurvivesUntilTheKeptObjectsAreCleared) {
  for (bool symbol : {false, true}) {
    Value target = symbol ? heap.create_symbol(Value()) : obj(make()).value();
    make();  // garbage below the WeakRef's next records, so handles move
    RootWord r = scoped_root_value_word(
        a, Value::heap(Tag::WeakRef, heap.push(WeakRefRecord{WeakKey::of(target), BackingSlot(), true}).raw()));
    auto ref = [&]() -> WeakRefRecord& { return heap.get(BaseIndex<WeakRefRecord>::from_raw(now(r).handle())); };
    gc_collect(a);
    ASSERT_FALSE(ref().target.is_empty()) << symbol;
    EXPECT_EQ(ref().target.tag(), target.tag());
    // The kept target is a live record under its new handle.
    HeapKind k = symbol ? HeapKind::Symbols : HeapKind::OrdinaryObjects;
    EXPECT_LT(heap.slot_of(k, ref().target.handle()), symbol ? heap.symbols.size() : heap.objects.size());
    a.kept_objects = true;  // as set by the WeakRef that made the mark
    clear_kept_objects(a);
    gc_collect(a);
    EXPECT_TRUE(ref().target.is_empty()) << symbol;
    EXPECT_TRUE(heap_verify(a).empty());
  }
}

}  // namespace
}  // namespace kelvo
