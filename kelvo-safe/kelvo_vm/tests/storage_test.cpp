/*
 * Checks how ordinary objects keep their properties: a shape holds the keys in creation order, the
 * object's values sit at the same positions, and a separate descriptor set appears once some
 * property departs from the default attributes. Tests build objects through the fixture's helpers,
 * change them through the storage calls, then look at keys, values, descriptors and lookup caches
 * directly. Later tests cover sets at a cached offset, private elements, handle visitors and the
 * column vector. The fixture's agent, heap and realm are shared state within a test, so heap
 * counters are read first and compared as differences.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/delete.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/storage.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

class StorageTest : public testing_support::ObjectsTest {
 protected:
  // Null while every property of the object is plain writable, enumerable, configurable data, so
  // callers must check for null before calling find.
  const ElementDescriptorSet* descriptors(BaseIndex<ObjectRecord> o) { return shape_keys(heap, o).descriptors; }
};

// A string becomes an integer key only when it is exactly the text that integer prints as. "05"
// and "+5" would come back as "5", and "-0" as "0", so those stay strings and remain distinct
// property names. The range ends at 2^53 - 1 on both sides: 9007199254740991 converts and
// 9007199254740992 does not.
TEST_F(StorageTest, PropertyKeyFromString) {
  struct Case {
    const char* text;
    bool integer;
    // Read only in rows where integer is true; the string rows carry 0 as filler.
    std::int64_t value;
  } cases[] = {
      {"0", true, 0},           {"-0", false, 0},        {"00", false, 0},          {"5", true, 5},
      {"-5", true, -5},         {"+5", false, 0},        {"05", false, 0},          {"", false, 0},
      {"4294967295", true, 4294967295},
      // Heap strings (8 bytes and more) follow the same rule.
      {"12345678", true, 12345678}, {"9007199254740991", true, 9007199254740991},
      {"-9007199254740991", true, -9007199254740991}, {"9007199254740992", false, 0},
      {"012345678", false, 0},
  };
  for (const Case& c : cases) {
    Value s = string_from_text(heap, c.text);
    PropertyKey k = property_key_from_str(heap, *StringValue::try_from(s));
    EXPECT_EQ(k.is_integer(), c.integer) << c.text;
    if (c.integer) {
      EXPECT_EQ(k.integer_value(), c.value) << c.text;
    } else {
      // A key that is not an integer keeps the very string value it was made from.
      EXPECT_EQ(k.as_value(), s) << c.text;
    }
  }
}

// Redefining "p" first takes away one default attribute and then gives it back. The descriptor set
// must come into being with the first step and vanish with the second, since null is how storage
// says that all properties have default attributes.
TEST_F(StorageTest, RedefinitionAddsAndDropsTheDescriptorSet) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "p", Value::integer(1));
  EXPECT_EQ(descriptors(o), nullptr);
  // Read after the first put, so that the final difference of 2 stands for the two redefinitions
  // and not for the creation of "p".
  std::uint64_t changes = heap.property_change_counter;
  // A false result from the storage calls means success, which is why setup steps throughout are
  // wrapped in ASSERT_FALSE.
  ASSERT_FALSE(property_storage_set(a, o, obj(o), key("p"), PropertyDescriptor::data(Value::integer(1), true, false, true)));
  ASSERT_NE(descriptors(o), nullptr);
  // Descriptors are found by the key's position, not by the key: "p" is the only key, so it is at
  // 0. Kind 2 is a data property whose second flag alone is false.
  EXPECT_EQ(descriptors(o)->find(0)->kind, 2);
  ASSERT_FALSE(property_storage_set(a, o, obj(o), key("p"), PropertyDescriptor::data(Value::integer(2), true, true, true)));
  EXPECT_EQ(descriptors(o), nullptr);
  EXPECT_EQ(heap.property_change_counter, changes + 2);
  EXPECT_EQ(*ordinary_find_own_property(a, obj(o), o, key("p")), PropertyDescriptor::data(Value::integer(2), true, true, true));
}

// Reading a slot never runs a getter. It returns either a value or the getter function for the
// caller to invoke, and a property with only a setter reads as undefined with no getter at all.
TEST_F(StorageTest, CachedSlotReadsOfAccessors) {
  BaseIndex<ObjectRecord> o = make();
  Value f = create_native_function(a, testing_support::test_returns_undefined, realm.realm).value();
  ASSERT_FALSE(property_storage_set(a, o, obj(o), key("s"), PropertyDescriptor::accessor(Value::undefined(), f, true, true)));
  ASSERT_FALSE(property_storage_set(a, o, obj(o), key("g"), PropertyDescriptor::accessor(f, Value::undefined(), true, true)));
  // Slots follow creation order: "s" was defined first and is at 0, "g" is at 1.
  CachedSlotRead setter_only = ordinary_read_cached_slot(heap, o, 0);
  EXPECT_EQ(setter_only.value, Value::undefined());
  EXPECT_TRUE(setter_only.getter.is_none());
  EXPECT_EQ(ordinary_read_cached_slot(heap, o, 1).getter.get()->value(), f);
  // The missing getter comes back as undefined, so the descriptor read equals the one that was
  // stored.
  EXPECT_EQ(*ordinary_find_own_property(a, obj(o), o, key("s")),
            PropertyDescriptor::accessor(Value::undefined(), f, true, true));
}

// The fast copy either does the whole assignment or returns false with the target unchanged, so a
// caller can still take the general path after a refusal.
TEST_F(StorageTest, AssignFastCopyRefusesWithoutChanges) {
  // Each source starts with the copyable key "a", so a refusal is due to what fill adds. The
  // assertions live in the fill callbacks because ASSERT macros need a function returning void,
  // and this lambda returns a handle.
  auto source_with = [&](auto&& fill) {
    BaseIndex<ObjectRecord> s = make();
    put(s, "a", Value::integer(1));
    fill(s);
    return s;
  };
  BaseIndex<ObjectRecord> plain = source_with([](BaseIndex<ObjectRecord>) {});
  Value sym = heap.create_symbol(Value());
  Value f = create_native_function(a, testing_support::test_returns_undefined, realm.realm).value();
  BaseIndex<ObjectRecord> refused[] = {
      source_with([&](BaseIndex<ObjectRecord> s) {
        ASSERT_FALSE(property_storage_define(a, s, obj(s), PropertyKey::from_value_unchecked(sym), kTrue, ElementDescriptor{}));
      }),
      source_with([&](BaseIndex<ObjectRecord> s) {
        ASSERT_FALSE(property_storage_set(a, s, obj(s), key("g"), PropertyDescriptor::accessor(f, Value::undefined(), true, true)));
      }),
  };
  for (BaseIndex<ObjectRecord> s : refused) {
    BaseIndex<ObjectRecord> t = make();
    // A copy of the record, not a reference, so that the comparison after the call sees the old
    // shape.
    ObjectRecord before = heap.get(t);
    EXPECT_FALSE(object_assign_fast_copy(heap, s, t));
    EXPECT_EQ(heap.get(t).shape, before.shape);
  }
  // Another prototype, a non-empty target, the source itself: refused.
  BaseIndex<ObjectRecord> other = make(Object::none());
  EXPECT_FALSE(object_assign_fast_copy(heap, plain, other));
  EXPECT_EQ(shape_record(other).key_count, 0u);
  EXPECT_FALSE(object_assign_fast_copy(heap, plain, plain));
  // An empty source copies nothing; a plain one copies in one step.
  BaseIndex<ObjectRecord> t = make();
  EXPECT_TRUE(object_assign_fast_copy(heap, make(), t));
  EXPECT_EQ(shape_record(t).key_count, 0u);
  std::uint64_t counter = heap.allocation_counter;
  EXPECT_TRUE(object_assign_fast_copy(heap, plain, t));
  // One value in a block of two slots, counted where the block is made.
  EXPECT_EQ(heap.allocation_counter - counter, 16u);
  // The copy takes over the source's shape as it is, while the next line checks that the values
  // get a block of their own. A shared block would let a write to one object show in the other.
  EXPECT_EQ(shape(t), shape(plain));
  EXPECT_NE(heap.get(t).values, heap.get(plain).values);
  EXPECT_EQ(ordinary_find_own_property(a, obj(t), t, key("a"))->value, Value::integer(1));
}

// Creation from a shape and a list of entries charges the heap's allocation counter by block size,
// not by the number of values. The entries must match the shape's keys one for one and in the same
// order.
TEST_F(StorageTest, CreationCharges) {
  ShapeWord shape = shape_root_for_prototype(a, object_prototype());
  std::vector<PropertyEntry> entries;
  for (const char* k : {"a", "b", "c"}) {
    PropertyEntry e;
    e.key = key(k);
    e.value = Value::integer(1);
    entries.push_back(e);
    // Adding a key yields another shape word, so the result has to be carried into the next round.
    shape = shape_add_key(heap, shape, e.key).value();
  }
  std::uint64_t counter = heap.allocation_counter;
  BaseIndex<ObjectRecord> plain = ordinary_object_create(a, shape, entries);
  // The values' block is counted whole where it is made: three values take
  // a block of four slots.
  EXPECT_EQ(heap.allocation_counter - counter, 4u * 8 + 8);
  EXPECT_EQ(descriptors(plain), nullptr);
  // One entry with a non-default attribute is enough to need a descriptor set. It accounts for the
  // further 72 in the charge below, next to the same 32 for four slots and the same 8.
  entries[1].writable = false;
  counter = heap.allocation_counter;
  BaseIndex<ObjectRecord> readonly = ordinary_object_create(a, shape, entries);
  EXPECT_EQ(heap.allocation_counter - counter, 4u * 8 + 72 + 8);
  EXPECT_EQ(descriptors(readonly)->find(1)->kind, 4);
  // Two entries now face a shape of three keys, which ends in a failed equality assertion.
  entries.pop_back();
  EXPECT_EQ(fatal_message([&] { ordinary_object_create(a, shape, entries); }).rfind("assertion failed: `(left == right)`", 0), 0u);
  // The count is still wrong here, yet the other message is expected: an entry of this kind stops
  // the creation before the counts are compared.
  entries[0].kind = 1;
  EXPECT_EQ(fatal_message([&] { ordinary_object_create(a, shape, entries); }), "internal error: entered unreachable code");
}

// The small read answers only for objects of at most eight keys. With the ninth key it returns
// nothing even for "k0", which is present, so an empty result from it does not prove that a
// property is absent.
TEST_F(StorageTest, SmallReadsAndKeyChecks) {
  BaseIndex<ObjectRecord> o = make();
  for (int i = 0; i < 9; ++i) {
    put(o, "k" + std::to_string(i), Value::integer(i));
    std::optional<Value> v = ordinary_small_get_own(heap, obj(o), key("k0"));
    EXPECT_EQ(v.has_value(), i < 8) << i;
  }
  EXPECT_FALSE(ordinary_small_get_own(heap, obj(o), key("none")));
  EXPECT_TRUE(ordinary_has_no_integer_keys(heap, o).none);
  put(o, "7", kTrue);
  IntegerKeyCheck c = ordinary_has_no_integer_keys(heap, o);
  EXPECT_FALSE(c.none);
  // The nine named keys and the key "7"; the count covers all keys, not just the integer ones.
  EXPECT_EQ(c.key_count, 10u);
}

// The fast read of an arguments object expects three leading keys, so index i is looked for at
// position 3 + i and the key found there must equal i. Index 0 is at position 3 and answers 10.
TEST_F(StorageTest, ArgumentsPrivateNamesAndTheIteratorNext) {
  BaseIndex<ObjectRecord> args = make();
  put(args, "length", Value::integer(2));
  put(args, "callee", Value::undefined());
  ASSERT_FALSE(property_storage_define(a, args, obj(args),
                                       PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, 4)), kTrue,
                                       ElementDescriptor{}));
  ASSERT_FALSE(property_storage_define(a, args, obj(args), PropertyKey::integer(0), Value::integer(10), ElementDescriptor{}));
  ASSERT_FALSE(property_storage_define(a, args, obj(args), PropertyKey::integer(5), Value::integer(11), ElementDescriptor{}));
  EXPECT_EQ(arguments_fast_get(heap, args, 0), Value::integer(10));
  EXPECT_FALSE(arguments_fast_get(heap, args, 1));  // position 4 holds the key 5
  // Position 12 is past the five keys, which gives no answer rather than a read out of range.
  EXPECT_FALSE(arguments_fast_get(heap, args, 9));
  // Only private-name keys match a private name, whatever their handle.
  BaseIndex<ObjectRecord> o = make();
  // One handle number serves both as a string key and as a private name below, so only the sort of
  // key can tell the two apart.
  Value text = string_from_text(heap, "a private-looking name");
  ASSERT_FALSE(property_storage_define(a, o, obj(o), PropertyKey::from_value_unchecked(text), kTrue, ElementDescriptor{}));
  EXPECT_FALSE(property_storage_find_private_name(a, o, text.handle()));
  ASSERT_FALSE(property_storage_define(a, o, obj(o), PropertyKey::private_name(text.handle()), kFalse, ElementDescriptor{}));
  auto found = property_storage_find_private_name(a, o, text.handle());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->value, kFalse);
  // The array iterator prototype's "next" is the intrinsic until replaced,
  // and again once the intrinsic is put back.
  BaseIndex<ObjectRecord> iterator_prototype = BaseIndex<ObjectRecord>::from_raw(realm.objects_base + 30);
  EXPECT_TRUE(array_iterator_next_is_intrinsic(a));
  ASSERT_FALSE(property_storage_set(a, iterator_prototype, obj(iterator_prototype), key("next"),
                                    PropertyDescriptor::data(Value::integer(1), true, true, true)));
  EXPECT_FALSE(array_iterator_next_is_intrinsic(a));
  // The check compares the stored value with the intrinsic function. The non-enumerable attribute
  // used when putting it back does not matter to the result.
  Value next = Value::heap(Tag::BuiltinFunction, realm.builtin_functions_base + 45);
  ASSERT_FALSE(property_storage_set(a, iterator_prototype, obj(iterator_prototype), key("next"),
                                    PropertyDescriptor::data(next, true, false, true)));
  EXPECT_TRUE(array_iterator_next_is_intrinsic(a));
}

TEST_F(StorageTest, LongKeyListsUseTheKeyIndex) {
  // The realm's own long key lists may hold indexes already.
  std::size_t indexes = heap.position_index.entries.size();
  BaseIndex<ObjectRecord> o = make();
  for (int i = 0; i < 40; ++i) put(o, "key" + std::to_string(i), Value::integer(i));
  // The first and last positions and the two on either side of 32, so that both early and late
  // keys are looked up.
  for (int i : {0, 31, 32, 39}) {
    KeyPosition p = shape_find_key(heap, o, key("key" + std::to_string(i)));
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.position, static_cast<std::uint32_t>(i));
  }
  EXPECT_FALSE(shape_find_key(heap, o, key("key40")).found);
  // All the lookups on the object, including the one that misses, share a single index.
  EXPECT_EQ(heap.position_index.entries.size(), indexes + 1);
}

TEST_F(StorageTest, DeletesKeepTheKeyIndexInStep) {
  // Deletes at the front, the back and scattered, far past the point where
  // the index is renumbered, with adds and re-adds between: after each
  // change every key is found at its place in creation order, and every
  // deleted key is absent.
  BaseIndex<ObjectRecord> o = make();
  // The model the shape is compared with: the live names in creation order, so a name's index here
  // is its expected position.
  std::vector<std::string> order;
  auto add = [&](const std::string& k) {
    put(o, k, Value::integer(static_cast<std::int64_t>(order.size())));
    order.push_back(k);
  };
  auto remove_at = [&](std::size_t i) {
    ASSERT_TRUE(ordinary_delete_property(a, obj(o), o, key(order[i])));
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
  };
  std::vector<std::string> gone;
  // Samples every seventh live key and the twenty most recently deleted names, which keeps 900
  // rounds cheap. As the list shrinks and shifts between steps, the samples fall on different
  // keys.
  auto check = [&](int step) {
    for (std::size_t i = 0; i < order.size(); i += 7) {
      KeyPosition p = shape_find_key(heap, o, key(order[i]));
      ASSERT_TRUE(p.found) << order[i] << " at step " << step;
      ASSERT_EQ(p.position, i) << order[i] << " at step " << step;
    }
    for (std::size_t i = gone.size() > 20 ? gone.size() - 20 : 0; i < gone.size(); ++i) {
      // A deleted name may have been added again since, and then it is rightly found.
      if (std::find(order.begin(), order.end(), gone[i]) != order.end()) continue;
      ASSERT_FALSE(shape_find_key(heap, o, key(gone[i])).found) << gone[i] << " at step " << step;
    }
  };
  for (int i = 0; i < 600; ++i) add("k" + std::to_string(i));
  check(0);
  // A fixed seed makes each run perform the same sequence, so a step number in a failure message
  // can be reproduced.
  std::uint32_t seed = 12345;
  for (int step = 1; step <= 900; ++step) {
    // Unsigned arithmetic wraps at 2^32. The shift below drops the low bits, which repeat with
    // short periods in this kind of generator.
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t r = seed >> 8;
    // One step in five adds and the other four delete. From 600 keys, 180 additions and 720
    // deletions leave 60, and the lowest point is 59 after step 899, so order is never empty when
    // a position is chosen from it.
    if (step % 5 == 0) {
      std::string k = "n" + std::to_string(step);
      // A deleted name is taken again only if it is not live. Putting a live name would overwrite
      // its value without adding a key, and the model would then list it twice.
      if (!gone.empty() && r % 2 == 0 && std::find(order.begin(), order.end(), gone[r % gone.size()]) == order.end()) {
        k = gone[r % gone.size()];
      }
      add(k);
    } else {
      // Turns between the front, the back and a pseudo-random place. The front shifts every later
      // key, the back shifts none.
      std::size_t at = step % 3 == 0 ? 0 : step % 3 == 1 ? order.size() - 1 : r % order.size();
      // Recorded before the removal, which erases the name from order.
      gone.push_back(order[at]);
      remove_at(at);
    }
    check(step);
  }
  EXPECT_EQ(shape_keys(heap, o).keys.size(), order.size());
}

// The cache entry is written by hand to show which flag decides the answer. A prototype hit
// without a recorded holder is not usable, so the lookup must search the object itself.
TEST_F(StorageTest, FindFallsBackWhenAPrototypeEntryHasNoHolder) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "a", Value::integer(1));
  put(o, "b", Value::integer(2));
  CacheHandle cache = property_lookup_cache_for_key(a, key("b"));
  PropertyLookupCacheRecord& r = heap.get(cache.get());
  r.shapes[0] = shape(o);
  // Slot 0 of the object holds "a" with value 1. Getting 2 shows that the slot was not read from
  // the object by mistake.
  r.flags[0] = PropertyLookupCacheRecord::kPrototype | 0;
  EXPECT_EQ(ordinary_find_own_property(a, obj(o), o, key("b"), cache)->value, Value::integer(2));
  // An own entry answers its slot without a search.
  r.flags[0] = 1;
  EXPECT_EQ(ordinary_find_own_property(a, obj(o), o, key("b"), cache)->value, Value::integer(2));
  // The entry alone answers here: "b" is still on the object, yet the lookup reports it absent.
  // Keeping entries correct is therefore the task of whoever changes a shape.
  r.flags[0] = PropertyLookupCacheRecord::kAbsent;
  EXPECT_FALSE(ordinary_find_own_property(a, obj(o), o, key("b"), cache));
}

// Deleting a key moves later keys down by one, and their descriptors must move with them. With "a"
// gone, "b" goes from 1 to 0 with kind 4, and "c" from 2 to 1 with kind 2.
TEST_F(StorageTest, RemovalRenumbersAndReports) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "a", Value::integer(1));
  ASSERT_FALSE(property_storage_set(a, o, obj(o), key("b"), PropertyDescriptor::data(Value::integer(2), false, true, true)));
  ASSERT_FALSE(property_storage_set(a, o, obj(o), key("c"), PropertyDescriptor::data(Value::integer(3), true, false, true)));
  std::uint64_t changes = heap.property_change_counter;
  // Deleting an absent key succeeds but is no change, so the counter stays.
  EXPECT_TRUE(ordinary_delete_property(a, obj(o), o, key("absent")));
  EXPECT_EQ(heap.property_change_counter, changes);
  EXPECT_TRUE(ordinary_delete_property(a, obj(o), o, key("a")));
  EXPECT_EQ(descriptors(o)->find(0)->kind, 4);
  EXPECT_EQ(descriptors(o)->find(1)->kind, 2);
  EXPECT_FALSE(descriptors(o)->find(2));
  // The last descriptor going takes the set with it.
  EXPECT_TRUE(ordinary_delete_property(a, obj(o), o, key("c")));
  EXPECT_TRUE(ordinary_delete_property(a, obj(o), o, key("b")));
  EXPECT_EQ(shape_record(o).key_count, 0u);
}

TEST_F(StorageTest, RemovalThatCannotAllocateStops) {
  BaseIndex<ObjectRecord> o = make();
  for (const char* k : {"a", "b", "c"}) put(o, k, Value::integer(1));
  // Makes a vector growth fail during the delete. It is a global, so it is set back to 0 before
  // the expectation, whatever the outcome, to keep later tests from failing to allocate.
  meter_vec_growth_failure_countdown = 1;
  std::string message = fatal_message([&] { ordinary_delete_property(a, obj(o), o, key("a")); });
  meter_vec_growth_failure_countdown = 0;
  EXPECT_EQ(message, "Should perform GC here");
}

// Names every handle form a visitor sees, once per field.
struct NamingVisitor {
  // Names are kept in visiting order, so the tests compare the order of the fields as well as
  // their number.
  std::vector<std::string> seen;
  void value(Value&) { seen.push_back("value"); }
  void key(PropertyKey&) { seen.push_back("key"); }
  void object(Object&) { seen.push_back("object"); }
  void function(FunctionValue&) { seen.push_back("function"); }
  void shape(ShapeWord&) { seen.push_back("shape"); }
  void weak_shape(ShapeWord&) { seen.push_back("weak_shape"); }
  void cache(CacheHandle&) { seen.push_back("cache"); }
  void object_record(OptionalIndex<ObjectRecord>&) { seen.push_back("object_record"); }
  void object_values(ObjectRecord&) { seen.push_back("object_values"); }
  void keys(KeyArrayRef&) { seen.push_back("keys"); }
  void elements(ElementsVector&) { seen.push_back("elements"); }
  void realm(BaseIndex<RealmRecord>&) { seen.push_back("realm"); }
  void realm_index(OptionalIndex<RealmRecord>&) { seen.push_back("realm_index"); }
  void environment(EnvironmentHandle&) { seen.push_back("environment"); }
  void executable(std::uint32_t&) { seen.push_back("executable"); }
  void private_environment(std::uint32_t&) { seen.push_back("private_environment"); }
  void script(std::uint32_t&) { seen.push_back("script"); }
  void source_text_module(std::uint32_t&) { seen.push_back("source_text_module"); }
  void source_code(std::uint32_t&) { seen.push_back("source_code"); }
  void intrinsics(RealmIntrinsics&) { seen.push_back("intrinsics"); }
  void keyed_entries(MeterVec<Value>&, std::uint8_t&) { seen.push_back("keyed_entries"); }
};

// Takes the record by value because visitors get non-const references; the copy lets a test pass a
// temporary.
template <class R>
std::vector<std::string> visited(R r) {
  NamingVisitor v;
  visit_handles(r, v);
  return v.seen;
}

// The set at a cached offset, one row per kind of property met.
TEST_F(StorageTest, SetAtOffsetTable) {
  using K = SetOutcome::Kind;
  Value setter = create_native_function(a, testing_support::test_returns_undefined, realm.realm).value();
  BaseIndex<ObjectRecord> holder = make();
  put(holder, "w", Value::integer(1));
  ASSERT_FALSE(property_storage_set(a, holder, obj(holder), key("r"), PropertyDescriptor::data(Value::integer(2), false, true, true)));
  ASSERT_FALSE(property_storage_set(a, holder, obj(holder), key("g"),
                                    PropertyDescriptor::accessor(setter, Value::undefined(), true, true)));
  ASSERT_FALSE(property_storage_set(a, holder, obj(holder), key("s"),
                                    PropertyDescriptor::accessor(Value::undefined(), setter, true, true)));
  BaseIndex<ObjectRecord> other = make();
  ASSERT_FALSE(property_storage_set(a, other, obj(other), key("w"), PropertyDescriptor::data(Value::integer(3), false, true, true)));
  BaseIndex<ObjectRecord> plain = make();
  // The receiver decides as much as the property found. "w" is writable on holder, but other has a
  // read-only "w" of its own and refuses, while plain has none and gets a new one.
  struct Case {
    const char* key;
    BaseIndex<ObjectRecord> receiver;
    K kind;
  } cases[] = {
      {"w", holder, K::Done},       {"r", holder, K::Unwritable}, {"g", holder, K::Accessor},
      {"s", holder, K::CallSetter}, {"w", plain, K::Done},        {"w", other, K::Unwritable},
  };
  for (const Case& c : cases) {
    // The position is always that of the key in holder, even in rows with another receiver.
    std::uint16_t slot = static_cast<std::uint16_t>(shape_find_key(heap, holder, key(c.key)).position);
    SetAtOffsetRequest request{obj(holder).value(), Value::integer(9), key(c.key), CacheHandle()};
    TryResult<SetOutcome> r = ordinary_set_at_offset(a, request, obj(c.receiver), c.receiver, slot);
    ASSERT_EQ(r.kind(), TryResult<SetOutcome>::Kind::Answer) << c.key;
    EXPECT_EQ(r.value().kind, c.kind) << c.key;
    if (c.kind == K::CallSetter) {
      // The setter is handed back for the caller to run; the set itself does not call it.
      EXPECT_EQ(r.value().target, setter);
    }
  }
  EXPECT_EQ(ordinary_small_get_own(heap, obj(holder), key("w")), Value::integer(9));
  EXPECT_EQ(ordinary_small_get_own(heap, obj(plain), key("w")), Value::integer(9));  // defined on the receiver
  // The refused set left the receiver's value as it was.
  EXPECT_EQ(ordinary_small_get_own(heap, obj(other), key("w")), Value::integer(3));
}

// Sets whose property was found on the prototype, through a cache filled by an ordinary lookup.
// The prototype gets its own shape before any key is added to it.
TEST_F(StorageTest, SetAtOffsetUpTheChain) {
  using K = SetOutcome::Kind;
  BaseIndex<ObjectRecord> p = make(Object::none());
  ASSERT_FALSE(ordinary_make_shape_private(heap, p));
  put(p, "x", Value::integer(1));
  ASSERT_FALSE(property_storage_set(a, p, obj(p), key("ro"), PropertyDescriptor::data(Value::integer(2), false, true, true)));
  BaseIndex<ObjectRecord> r = make(obj(p));
  CacheHandle x = property_lookup_cache_for_key(a, key("x"));
  CacheHandle ro = property_lookup_cache_for_key(a, key("ro"));
  property_lookup_with_cache(a, obj(r), key("x"), x);
  property_lookup_with_cache(a, obj(r), key("ro"), ro);
  // Probes with the shape r has at the moment of the call, so the result is the flag word for that
  // shape and not for an earlier one.
  auto offset = [&](CacheHandle c) {
    CacheEntryRef e = property_lookup_cache_probe(heap, c, shape(r));
    return heap.get(e.record()).flags[e.entry];
  };
  ASSERT_NE(offset(x) & PropertyLookupCacheRecord::kPrototype, 0);
  // A read-only property up the chain refuses the set.
  SetAtOffsetRequest refused{obj(r).value(), Value::integer(5), key("ro"), ro};
  EXPECT_EQ(ordinary_set_at_offset(a, refused, obj(r), r, offset(ro)).value().kind, K::Unwritable);
  // A writable one: a new own property of the receiver, recorded in the cache.
  SetAtOffsetRequest request{obj(r).value(), Value::integer(5), key("x"), x};
  // Taken before the set for the same reason: afterwards the probe would look under the new shape.
  std::uint16_t before = offset(x);
  EXPECT_EQ(ordinary_set_at_offset(a, request, obj(r), r, before).value().kind, K::Done);
  EXPECT_EQ(ordinary_small_get_own(heap, obj(r), key("x")), Value::integer(5));
  EXPECT_EQ(ordinary_cached_get(a, r, x), Value::integer(5));
  // The prototype keeps its value; the set made a new property on r that now hides it.
  EXPECT_EQ(ordinary_small_get_own(heap, obj(p), key("x")), Value::integer(1));
  // Not extensible: false before anything is written.
  BaseIndex<ObjectRecord> frozen = make(obj(p));
  heap.get(frozen).shape = shape(frozen).with_flag(true);
  // The key exists nowhere on the chain, so the set would have to add it, which an object that is
  // not extensible refuses.
  SetAtOffsetRequest absent{obj(frozen).value(), Value::integer(5), key("nope"), CacheHandle()};
  EXPECT_EQ(ordinary_set_at_offset(a, absent, obj(frozen), frozen, PropertyLookupCacheRecord::kAbsent).value().kind,
            K::Unwritable);
  EXPECT_EQ(shape_record(frozen).key_count, 0u);
  EXPECT_NE(fatal_message([&] {
              // Offset 0 names an own slot, which cannot be read without a backing object, so this
              // stops the program instead of returning a result.
              SetAtOffsetRequest own{obj(r).value(), Value::integer(5), key("x"), x};
              (void)ordinary_set_at_offset(a, own, obj(r), std::nullopt, 0);
            }).find("OrdinarySet at offset with valid offset but no backing object"),
            std::string::npos);
}

// Two private fields and public keys, then two more private fields: the
// four names stay in front, in order, and every value and attribute follows
// its key. Run on a shared shape and on an object's own shape.
TEST_F(StorageTest, PrivateElementsStayInFrontOfPublicKeys) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "own shape" : "shared shape");
    BaseIndex<ObjectRecord> o = make();
    if (own) {
      ASSERT_FALSE(ordinary_make_shape_private(heap, o));
    }
    PrivateElementInit first[] = {{PropertyKey::private_name(1), Value::integer(1), ElementDescriptor{}},
                                  {PropertyKey::private_name(2), Value::integer(2), ElementDescriptor{}}};
    ASSERT_FALSE(object_add_private_elements(a, obj(o), first));
    put(o, "p", Value::integer(10));
    ASSERT_FALSE(property_storage_set(a, o, obj(o), key("q"), PropertyDescriptor::data(Value::integer(11), false, true, true)));
    // Caches "p" while it is at slot 2, behind the first two private names. The next two names
    // push it to slot 4 and "q" from 3 to 5.
    CacheHandle p = property_lookup_cache_for_key(a, key("p"));
    property_lookup_with_cache(a, obj(o), key("p"), p);
    // The fourth element is read-only, so its descriptor has to land at position 3 while that of
    // "q" moves from 3 to 5.
    PrivateElementInit second[] = {{PropertyKey::private_name(3), Value::integer(3), ElementDescriptor{}},
                                   {PropertyKey::private_name(4), Value::integer(4), ElementDescriptor{4, Value(), Value()}}};
    ASSERT_FALSE(object_add_private_elements(a, obj(o), second));
    PropertyStorageRef ref = shape_keys(heap, o);
    ASSERT_EQ(ref.keys.size(), 6u);
    for (std::uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(ref.keys[i], PropertyKey::private_name(i + 1));
      EXPECT_EQ(ref.values[i], Value::integer(i + 1));
    }
    EXPECT_EQ(ref.keys[4], key("p"));
    EXPECT_EQ(ref.keys[5], key("q"));
    EXPECT_EQ(storage_descriptor_at(ref, 3), PropertyDescriptor::data(Value::integer(4), false, true, true));
    EXPECT_EQ(storage_descriptor_at(ref, 4), PropertyDescriptor::data(Value::integer(10), true, true, true));
    EXPECT_EQ(storage_descriptor_at(ref, 5), PropertyDescriptor::data(Value::integer(11), false, true, true));
    // Adding private elements must not turn a shared shape into an own one, or the reverse.
    EXPECT_EQ(own, shape_is_private(heap, shape(o)));
    // A cached read of "p" never answers from its old slot.
    Value cached = ordinary_cached_get(a, o, p);
    // Slot 2 now holds 3, the value of a private field. Finding nothing in the cache is
    // acceptable, a stale 3 is not.
    EXPECT_TRUE(cached.is_empty() || cached == Value::integer(10));
  }
}

// Private elements added to a prototype with its own shape move its public
// slots: what inheriting objects cached for them is dropped.
TEST_F(StorageTest, PrivateElementsOnAPrototypeDropMovedPrototypeHits) {
  BaseIndex<ObjectRecord> proto = make(Object::none());
  ASSERT_FALSE(ordinary_make_shape_private(heap, proto));
  put(proto, "p", Value::integer(10));
  BaseIndex<ObjectRecord> child = make(obj(proto));
  CacheHandle p = property_lookup_cache_for_key(a, key("p"));
  // The child's entry records slot 0 of the prototype. The private field takes that slot and "p"
  // moves to 1, but the child's own shape does not change, so a kept entry would still match and
  // read the private value 1.
  property_lookup_with_cache(a, obj(child), key("p"), p);
  ASSERT_EQ(ordinary_cached_get(a, child, p), Value::integer(10));
  PrivateElementInit field[] = {{PropertyKey::private_name(1), Value::integer(1), ElementDescriptor{}}};
  ASSERT_FALSE(object_add_private_elements(a, obj(proto), field));
  EXPECT_TRUE(ordinary_cached_get(a, child, p).is_empty());
  // The full lookup finds "p" at its new place and fills the cache again, which the next line
  // relies on.
  EXPECT_EQ(property_lookup_with_cache(a, obj(child), key("p"), p).descriptor->value, Value::integer(10));
  EXPECT_EQ(ordinary_cached_get(a, child, p), Value::integer(10));
}

// The chain read has three outcomes: a value, an empty optional when the whole chain lacks the
// key, and CannotAnswer when the caller must take the general path. A getter gives the last one,
// because answering would mean calling it.
TEST_F(StorageTest, PlainChainReads) {
  using R = TryResult<std::optional<Value>>;
  Value f = create_native_function(a, testing_support::test_returns_undefined, realm.realm).value();
  BaseIndex<ObjectRecord> top = make(Object::none());
  put(top, "v", Value::integer(1));
  ASSERT_FALSE(property_storage_set(a, top, obj(top), key("set_only"), PropertyDescriptor::accessor(Value::undefined(), f, true, true)));
  ASSERT_FALSE(property_storage_set(a, top, obj(top), key("get"), PropertyDescriptor::accessor(f, Value::undefined(), true, true)));
  BaseIndex<ObjectRecord> low = make(obj(top));
  EXPECT_EQ(ordinary_chain_try_get(a, low, key("v")).value(), Value::integer(1));
  EXPECT_EQ(ordinary_chain_try_get(a, low, key("set_only")).value(), Value::undefined());
  EXPECT_EQ(ordinary_chain_try_get(a, low, key("missing")).value(), std::nullopt);
  EXPECT_EQ(ordinary_chain_try_get(a, low, key("get")).kind(), R::Kind::CannotAnswer);
  // The prototype here is a function, not an ordinary object, so the walk gives up on reaching it
  // instead of reporting the key absent.
  BaseIndex<ObjectRecord> on_function = make(Object::make(f.tag(), f.handle()));
  EXPECT_EQ(ordinary_chain_try_get(a, on_function, key("v")).kind(), R::Kind::CannotAnswer);
}

// Each record must report every handle it holds exactly once and in a fixed order. Shapes in
// caches and transitions are reported as weak, apart from the shape an object itself holds.
TEST(RecordVisitors, NameEachHandleFieldOnce) {
  using V = std::vector<std::string>;
  EXPECT_EQ(visited(ObjectRecord{}), (V{"shape", "object_values"}));
  EXPECT_EQ(visited(ObjectShape{}), (V{"object", "keys"}));
  EXPECT_EQ(visited(PropertyLookupCacheRecord{}), (V{"weak_shape", "weak_shape", "weak_shape", "weak_shape", "cache"}));
  EXPECT_EQ(visited(PropertyLookupCacheHolders{}), (V{"object", "object", "object", "object"}));
  EXPECT_EQ(visited(BuiltinFunctionRecord{}), (V{"realm", "value", "object_record"}));
  EXPECT_EQ(visited(BoundFunctionRecord{}), (V{"value", "function", "object_record", "value", "elements"}));
  EXPECT_EQ(visited(ECMAScriptFunctionRecord{}),
            (V{"object_record", "executable", "value", "private_environment", "realm", "object", "source_code"}));
  ECMAScriptFunctionRecord closure;
  // A default closure has no script and no environment, and neither is reported. Setting both adds
  // "environment" at index 3 and "script" at index 6.
  closure.script_or_module = ScriptOrModule{1, 1};
  closure.environment = EnvironmentHandle{1, 1};
  EXPECT_EQ(visited(closure), (V{"object_record", "executable", "value", "environment", "private_environment", "realm",
                                 "script", "object", "source_code"}));
  // The same field can refer to a module instead, and the visitor then sees another name at the
  // same index 6.
  closure.script_or_module = ScriptOrModule{2, 0};
  EXPECT_EQ(visited(closure)[6], "source_text_module");
  EXPECT_EQ(visited(ErrorRecord{}), (V{"value", "value", "object_record", "realm_index"}));
  EXPECT_EQ(visited(PrimitiveObjectRecord{}), (V{"value", "object_record"}));
  EXPECT_EQ(visited(ArrayRecord{}), (V{"elements", "object_record"}));
  EXPECT_EQ(visited(MapRecord{}), (V{"keyed_entries", "object_record"}));
  EXPECT_EQ(visited(RealmRecord{}), (V{"intrinsics", "object"}));
  // Must come before the hasher is created, so that it starts from the fixed keys.
  testing_support::seed_fixed_hash_keys();
  ObjectShapeTransitions t;
  KeyedHasher h = KeyedHasher::fresh();
  // The transition contributes two handles, its key and the weak shape it leads to; the first
  // "shape" in the list belongs to the record itself.
  t.transitions.insert(h, PropertyKey::integer(1), 5);
  NamingVisitor v;
  visit_handles(t, v);
  EXPECT_EQ(v.seen, (V{"shape", "key", "weak_shape"}));
}

// Each field has a column of its own, and indexing gives a row of references into the columns, so
// writing through a row changes the column and a row can be visited like a record.
TEST(SoAVec, ColumnsShareOneLength) {
  SoAVec<ArrayRecord> v;
  v.push_back(ArrayRecord{ElementsVector{3, 7, ElementArrayClass::E2, true}, BaseIndex<ObjectRecord>::from_raw(9)});
  v.push_back(ArrayRecord{});
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].elements.index, 7u);
  EXPECT_EQ(v[0].backing.raw(), 9u);
  v[1].backing = BaseIndex<ObjectRecord>::from_raw(4);
  EXPECT_EQ(v.column<1>()[1].raw(), 4u);
  ArrayRecordRef row = v[0];
  NamingVisitor names;
  visit_handles(row, names);
  EXPECT_EQ(names.seen, (std::vector<std::string>{"elements", "object_record"}));
  // Shortens one column only, which breaks the rule that all columns have equal length; reading
  // row 1 must then stop rather than read past the end.
  v.column<1>().pop_back();
  EXPECT_EQ(fatal_message([&] { (void)v[1]; }), "SoAVec column too short");
}

}  // namespace
}  // namespace kelvo
