/*
 * Fills per-key property lookup caches through real lookups and defines, then reads them back with
 * ordinary_cached_get or by scanning their record chains. Objects are changed in between (a
 * property added or redefined, a prototype replaced) to show which entries are rewritten, dropped
 * or kept. Two answers must not be confused: an empty Value means the cache knows nothing about
 * the shape, while undefined is a recorded absence. The closing change stamp test uses neither the
 * fixture nor the heap.
 */
#include <set>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/storage.h"

#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

class CachesTest : public testing_support::ObjectsTest {
 protected:
  // A private prototype with a null prototype, and a receiver on it.
  BaseIndex<ObjectRecord> private_null_prototype() {
    BaseIndex<ObjectRecord> p = make(Object::none());
    // A false result is the success here. A private shape belongs to this one object, so a later
    // property addition changes it in place and entries recorded for it must be corrected then.
    EXPECT_FALSE(ordinary_make_shape_private(heap, p));
    return p;
  }
  // Walks the chain along `next` and collects the flags of each slot holding `w`. An empty result
  // means the shape is not recorded, and more than one element would mean duplicate entries, so
  // callers check the size or the whole vector.
  std::vector<std::uint16_t> flags_for(CacheHandle cache, ShapeWord w) {
    std::vector<std::uint16_t> out;
    for (CacheHandle at = cache; !at.is_none(); at = heap.get(at.get()).next) {
      const PropertyLookupCacheRecord& r = heap.get(at.get());
      for (int i = 0; i < 4; ++i) {
        if (r.shapes[i] == w) out.push_back(r.flags[i]);
      }
    }
    return out;
  }
};

// The second round asks in reverse order, from k199 down to k0, so both recently used and long
// unused keys have to lead back to their first handle.
TEST_F(CachesTest, OneCachePerKeyThroughTheFrontCache) {
  std::vector<CacheHandle> handles;
  for (int i = 0; i < 200; ++i) handles.push_back(property_lookup_cache_for_key(a, key("k" + std::to_string(i))));
  std::set<std::uint32_t> distinct;
  for (CacheHandle h : handles) distinct.insert(h.raw());
  EXPECT_EQ(distinct.size(), 200u);
  for (int i = 199; i >= 0; --i) {
    EXPECT_EQ(property_lookup_cache_for_key(a, key("k" + std::to_string(i))), handles[i]);
  }
  // Integer and string keys of the same text are different keys.
  EXPECT_NE(property_lookup_cache_for_key(a, PropertyKey::integer(7)), property_lookup_cache_for_key(a, key("k7")));
}

TEST_F(CachesTest, ChainsGrowByRecordsOfFour) {
  CacheHandle cache = property_lookup_cache_for_key(a, key("x"));
  std::vector<BaseIndex<ObjectRecord>> objects;
  for (int i = 0; i < 6; ++i) {
    BaseIndex<ObjectRecord> o = make();
    // Object i gets i + 1 filler fields before x, which gives each object its own shape and its
    // own slot for x. For i = 2 the fields f0 to f2 take slots 0 to 2 and x takes slot 3, so a
    // wrong slot would not read 102.
    for (int j = 0; j <= i; ++j) put(o, "f" + std::to_string(j), Value::integer(j));
    put(o, "x", Value::integer(100 + i));
    property_lookup_with_cache(a, obj(o), key("x"), cache);
    objects.push_back(o);
  }
  // Six shapes do not fit in one record of four, so the last two entries need a linked record.
  EXPECT_FALSE(heap.get(cache.get()).next.is_none());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ordinary_cached_get(a, objects[i], cache), Value::integer(100 + i));
  // Asking again records nothing more: the cache already answers.
  std::size_t records = heap.caches.size();
  property_lookup_with_cache(a, obj(objects[5]), key("x"), cache);
  EXPECT_EQ(heap.caches.size(), records);
  // The second record still has free slots, so a duplicate entry would not raise the record count;
  // only counting the entries for this shape shows that none was added.
  EXPECT_EQ(flags_for(cache, shape(objects[5])).size(), 1u);
}

TEST_F(CachesTest, InPlaceAdditionsRewriteDependentEntries) {
  BaseIndex<ObjectRecord> p = private_null_prototype();
  // The receiver r has p as its prototype, so a lookup of x on r passes through p and ends there.
  BaseIndex<ObjectRecord> r = make(obj(p));
  CacheHandle cache = property_lookup_cache_for_key(a, key("x"));
  // The private object itself and a receiver below it: both absent.
  property_lookup_with_cache(a, obj(p), key("x"), cache);
  property_lookup_with_cache(a, obj(r), key("x"), cache);
  EXPECT_EQ(flags_for(cache, shape(p)), (std::vector<std::uint16_t>{PropertyLookupCacheRecord::kAbsent}));
  // The recorded absence is an answer in itself: undefined, not the empty Value of a miss.
  EXPECT_EQ(ordinary_cached_get(a, r, cache), Value::undefined());
  put(p, "x", Value::integer(5));
  // The owner's entry becomes an own hit, the receiver's a prototype hit.
  EXPECT_EQ(flags_for(cache, shape(p)), (std::vector<std::uint16_t>{0}));
  // No lookup ran between the put and these checks, so the put itself must have turned both absent
  // entries into hits. Without that, r would go on reading undefined although p now has x.
  EXPECT_EQ(flags_for(cache, shape(r)), (std::vector<std::uint16_t>{PropertyLookupCacheRecord::kPrototype}));
  EXPECT_EQ(ordinary_cached_get(a, p, cache), Value::integer(5));
  EXPECT_EQ(ordinary_cached_get(a, r, cache), Value::integer(5));
}

TEST_F(CachesTest, SlotsBeyond8191AreNeverCached) {
  BaseIndex<ObjectRecord> p = private_null_prototype();
  // Keys k0 to k8191 fill slots 0 to 8191, so the next key added lands in slot 8192, the first one
  // an entry may not name.
  for (int i = 0; i < 8192; ++i) put(p, "k" + std::to_string(i), Value::integer(i));
  CacheHandle cache = property_lookup_cache_for_key(a, key("late"));
  property_lookup_with_cache(a, obj(p), key("late"), cache);
  // The slot limit concerns hits only; an absence is still recorded for an object this large.
  ASSERT_EQ(flags_for(cache, shape(p)).size(), 1u);
  // Gaining the key at slot 8192 clears the absent entry instead.
  put(p, "late", kTrue);
  EXPECT_TRUE(flags_for(cache, shape(p)).empty());
  property_lookup_with_cache(a, obj(p), key("late"), cache);
  EXPECT_TRUE(flags_for(cache, shape(p)).empty());
  // The property exists, yet the cache must answer with a miss and not with undefined, or the
  // stored value would be hidden.
  EXPECT_TRUE(ordinary_cached_get(a, p, cache).is_empty());
}

TEST_F(CachesTest, CachedDefineRecordsTreeLayouts) {
  CacheHandle cache = property_lookup_cache_for_key(a, key("d"));
  BaseIndex<ObjectRecord> o = make();
  // The define records the resulting layout as an own hit (flags 0), so the cached get below
  // succeeds without any earlier lookup.
  EXPECT_TRUE(ordinary_cached_define(a, key("d"), Value::integer(1), cache, o).value());
  EXPECT_EQ(flags_for(cache, shape(o)), (std::vector<std::uint16_t>{0}));
  EXPECT_EQ(ordinary_cached_get(a, o, cache), Value::integer(1));
  BaseIndex<ObjectRecord> p = private_null_prototype();
  EXPECT_TRUE(ordinary_cached_define(a, key("d"), Value::integer(2), cache, p).value());
  // The define on a private shape succeeds as well but leaves no entry behind.
  EXPECT_TRUE(flags_for(cache, shape(p)).empty());
  BaseIndex<ObjectRecord> f = make();
  // The flag in the shape word makes f non-extensible. The refused define is a normal completion
  // holding false, not a throw.
  heap.get(f).shape = shape(f).with_flag(true);
  EXPECT_FALSE(ordinary_cached_define(a, key("d"), Value::integer(3), cache, f).value());
}

TEST_F(CachesTest, GetterMemoFollowsThePropertyChangeCounter) {
  ECMAScriptFunctionRecord fr;
  // The record gets only a realm because the getter is never run; the test just compares its
  // handle.
  fr.realm = realm.realm;
  BaseIndex<ECMAScriptFunctionRecord> fh = heap.push(fr);
  Value getter = Value::heap(Tag::ECMAScriptFunction, fh.raw());
  BaseIndex<ObjectRecord> o = make();
  ASSERT_FALSE(property_storage_set(a, o, obj(o), key("g"), PropertyDescriptor::accessor(getter, Value::undefined(), true, true)));
  CacheHandle cache = property_lookup_cache_for_key(a, key("g"));
  EXPECT_EQ(cached_getter_lookup(a, cache, o), 0u);  // nothing cached yet
  property_lookup_with_cache(a, obj(o), key("g"), cache);
  EXPECT_EQ(cached_getter_lookup(a, cache, o), fh.raw());
  EXPECT_EQ(heap.getter_memo.function, fh.raw());
  // Zero is the answer for nothing usable: no entry yet, a setter that is undefined as here, or a
  // getter that is a builtin as below.
  EXPECT_EQ(cached_setter_lookup(a, cache, o), 0u);
  // A redefinition to a builtin getter is seen through the counter.
  Value builtin = create_native_function(a, testing_support::test_returns_undefined, realm.realm).value();
  // Both descriptors are accessors with the same attributes and differ only in the getter
  // function, so a memo that ignored the change would go on answering the old handle.
  ASSERT_FALSE(property_storage_set(a, o, obj(o), key("g"), PropertyDescriptor::accessor(builtin, Value::undefined(), true, true)));
  EXPECT_EQ(cached_getter_lookup(a, cache, o), 0u);
  EXPECT_TRUE(ordinary_cached_get(a, o, cache).is_empty());  // an accessor read misses
}

TEST_F(CachesTest, TheFifthShapeOpensTheSecondRecord) {
  CacheHandle cache = property_lookup_cache_for_key(a, key("x"));
  std::vector<ShapeWord> shapes;
  for (int i = 0; i < 5; ++i) {
    BaseIndex<ObjectRecord> o = make();
    for (int j = 0; j <= i; ++j) put(o, "f" + std::to_string(j), Value::integer(j));
    put(o, "x", Value::integer(i));
    property_lookup_with_cache(a, obj(o), key("x"), cache);
    shapes.push_back(shape(o));
  }
  const PropertyLookupCacheRecord& first = heap.get(cache.get());
  // Slots are filled in order of arrival, and only the fifth shape goes to the next record.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(first.shapes[i], shapes[i]);
  ASSERT_FALSE(first.next.is_none());
  const PropertyLookupCacheRecord& second = heap.get(first.next.get());
  EXPECT_EQ(second.shapes[0], shapes[4]);
  EXPECT_TRUE(second.next.is_none());
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(second.shapes[i].is_none());
  // A second own hit for a shape already there keeps the first answer; a
  // slot of 8192 is never recorded.
  std::vector<std::uint16_t> before = flags_for(cache, shapes[4]);
  // The fifth object has f0 to f4 in front, so its x is in slot 5. Offering slot 3 for the same
  // shape must neither replace that entry nor add a second one.
  property_lookup_cache_insert_own(a, cache, shapes[4], 3);
  EXPECT_EQ(flags_for(cache, shapes[4]), before);
  BaseIndex<ObjectRecord> other = make();
  property_lookup_cache_insert_own(a, cache, shape(other), 8192);
  EXPECT_TRUE(flags_for(cache, shape(other)).empty());
}

// D -> O -> P, P holding x and O holding y: a prototype change of O fixes
// D's cached answers at once.
TEST_F(CachesTest, PrototypeChangesInvalidateDependentEntries) {
  BaseIndex<ObjectRecord> p = private_null_prototype();
  put(p, "x", Value::integer(1));
  BaseIndex<ObjectRecord> o = make();
  put(o, "y", Value::integer(2));
  BaseIndex<ObjectRecord> d = make();
  ASSERT_TRUE(ordinary_set_prototype_of(a, obj(o), obj(p)));
  ASSERT_TRUE(ordinary_set_prototype_of(a, obj(d), obj(o)));
  EXPECT_TRUE(shape_is_private(heap, shape(o)));  // made a prototype: its own shape
  CacheHandle x = property_lookup_cache_for_key(a, key("x"));
  CacheHandle y = property_lookup_cache_for_key(a, key("y"));
  property_lookup_with_cache(a, obj(d), key("x"), x);
  property_lookup_with_cache(a, obj(d), key("y"), y);
  // The caches now hold D's x found two steps up, D's y found one step up, and O's x found one
  // step up.
  property_lookup_with_cache(a, obj(o), key("x"), x);
  ASSERT_EQ(ordinary_cached_get(a, d, x), Value::integer(1));
  ASSERT_EQ(ordinary_cached_get(a, d, y), Value::integer(2));

  ASSERT_TRUE(ordinary_set_prototype_of(a, obj(o), Object::none()));
  // D itself was not touched, but its path to x ran through O, so its entry has to change together
  // with O's.
  EXPECT_EQ(flags_for(x, shape(d)), (std::vector<std::uint16_t>{PropertyLookupCacheRecord::kAbsent}));
  EXPECT_EQ(flags_for(x, shape(o)), (std::vector<std::uint16_t>{PropertyLookupCacheRecord::kAbsent}));
  EXPECT_EQ(ordinary_cached_get(a, d, x), Value::undefined());
  EXPECT_EQ(ordinary_cached_get(a, d, y), Value::integer(2));  // found below O: kept

  BaseIndex<ObjectRecord> q = private_null_prototype();
  put(q, "x", Value::integer(7));
  ASSERT_TRUE(ordinary_set_prototype_of(a, obj(o), obj(q)));
  // Here the recorded absence is dropped, not rewritten into a hit. The next cached read is a miss
  // until a full lookup finds x on q and records it.
  EXPECT_TRUE(flags_for(x, shape(d)).empty());
  EXPECT_TRUE(ordinary_cached_get(a, d, x).is_empty());
  ChainLookup found = property_lookup_with_cache(a, obj(d), key("x"), x);
  ASSERT_TRUE(found.descriptor);
  EXPECT_EQ(found.descriptor->value, Value::integer(7));
  EXPECT_EQ(ordinary_cached_get(a, d, x), Value::integer(7));
  // The prototype hit between D and O is dropped too: it is recomputed.
  EXPECT_TRUE(ordinary_cached_get(a, d, y).is_empty());
  EXPECT_EQ(property_lookup_with_cache(a, obj(d), key("y"), y).descriptor->value, Value::integer(2));
}

TEST_F(CachesTest, PrototypeChangesOfSharedShapesKeepEveryEntry) {
  BaseIndex<ObjectRecord> e = make();
  put(e, "x", Value::integer(1));
  BaseIndex<ObjectRecord> f = make();
  put(f, "x", Value::integer(2));
  CacheHandle x = property_lookup_cache_for_key(a, key("x"));
  // Only e is looked up, but f has the same layout and so is served by the same entry.
  property_lookup_with_cache(a, obj(e), key("x"), x);
  ShapeWord before = shape(e);
  std::vector<std::uint16_t> flags = flags_for(x, before);
  ASSERT_TRUE(ordinary_set_prototype_of(a, obj(e), Object::none()));
  // e moves to another shape while the old shape stays as it was, so the old entry is still right
  // for f.
  EXPECT_NE(shape(e), before);
  EXPECT_EQ(flags_for(x, before), flags);  // f still has that shape
  EXPECT_EQ(ordinary_cached_get(a, f, x), Value::integer(2));
}

TEST_F(CachesTest, SetPrototypeOfAnswers) {
  BaseIndex<ObjectRecord> o = make();
  BaseIndex<ObjectRecord> child = make(obj(o));
  BaseIndex<ObjectRecord> grandchild = make(obj(child));
  std::uint64_t counter = heap.layout_change_counter;
  EXPECT_TRUE(ordinary_set_prototype_of(a, obj(o), object_prototype()));  // the current one: nothing changes
  EXPECT_EQ(heap.layout_change_counter, counter);
  // The chain already runs grandchild, child, o, so this link would close a loop. The answer is
  // false and o keeps its prototype.
  EXPECT_FALSE(ordinary_set_prototype_of(a, obj(o), obj(grandchild)));  // a cycle
  EXPECT_EQ(shape_record(o).prototype, object_prototype());
  heap.get(o).shape = shape(o).with_flag(true);
  EXPECT_FALSE(ordinary_set_prototype_of(a, obj(o), Object::none()));  // not extensible
}

TEST(ChangeStamp, AnswersTheStampUntilTheObservationChanges) {
  ChangeStamp s;
  ChangeStampObservation o;
  o.cls = 3;
  o.word = 7;
  EXPECT_EQ(change_stamp_update(s, o), 1u);
  o.more[0] = 9;  // not compared
  EXPECT_EQ(change_stamp_update(s, o), 1u);
  o.words[2] = 1;
  EXPECT_EQ(change_stamp_update(s, o), 2u);
  // Puts the stamp one below the largest 32-bit value, so that the next change brings it to the
  // ceiling.
  s.stamp = 0xFFFFFFFEu;
  o.extra = 4;
  EXPECT_EQ(change_stamp_update(s, o), 0xFFFFFFFFu);
  EXPECT_EQ(s.stored.cls, kNoElementArrayClass);  // the next call never matches
  // The observation is unchanged, but at the ceiling the stamp stays put instead of wrapping to 0,
  // so equal answers there no longer prove that nothing changed.
  EXPECT_EQ(change_stamp_update(s, o), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kelvo
