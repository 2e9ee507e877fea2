// Rooted key vectors and sets, and the ordering of own keys past the short
// insertion sort.
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo::testing_support {
namespace {

// Key vectors and sets are handed to the agent, which returns a number, and later reads, pushes
// and collections go through that number. The tests check what such a number answers after its
// vector is taken, after a garbage collection and when it names an entry of another kind. The last
// test checks the order of an object's own keys for several key counts.
class KeyCollectionsTest : public ObjectsTest {
 protected:
  KeyVector keys_of(std::initializer_list<const char*> texts) {
    KeyVector v;
    for (const char* t : texts) v.push_back(key(t));
    return v;
  }
};

// Taking the vector moves it out of the agent and ends the use of its number. An index beyond the
// end of a live vector stops with the same message: q holds one key, and index 1 is read.
TEST_F(KeyCollectionsTest, ReadsAfterTheTakeStop) {
  std::uint32_t p = scoped_root_property_key(a, keys_of({"a", "b"}));
  EXPECT_EQ(scoped_key_vec_get(a, p, 1), key("b"));
  KeyVector back = scoped_key_vec_take(a, p);
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(fatal_message([&] { scoped_key_vec_get(a, p, 0); }), "ScopedPropertyKey read after its collection was dropped");
  std::uint32_t q = scoped_root_property_key(a, keys_of({"a"}));
  EXPECT_EQ(fatal_message([&] { scoped_property_key_read(a, ScopedPropertyKey{q, 1}); }),
            "ScopedPropertyKey read after its collection was dropped");
}

TEST_F(KeyCollectionsTest, ACursorCollectsTheKeysPresentWhenItWasMade) {
  std::uint32_t p = scoped_root_property_key(a, keys_of({"a", "b", "c"}));
  // The cursor fixes its end at three keys, so the "d" pushed afterwards is missing from the
  // collected copy although the rooted vector then holds four.
  KeyCursor cursor = scoped_key_vec_iter(a, p);
  scoped_key_vec_push(a, p, key("d"));
  KeyVector got = scoped_key_vec_collect(a, cursor);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], key("c"));
  EXPECT_EQ(scoped_key_vec_len(a, p), 4u);
  // This cursor starts where it ends, at 4, so nothing is copied. The zero capacity shows that no
  // memory is reserved for an empty result.
  KeyVector empty = scoped_key_vec_collect(a, KeyCursor{4, 4, p});
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.capacity(), 0u);
}

TEST_F(KeyCollectionsTest, WrongEntryKindsAreUnreachable) {
  // The entry holds values, not keys. Writing to it stops as unreachable code, while reading from
  // it reports a dropped collection.
  std::uint32_t values = scoped_collection_push(a, MeterVec<Value>());
  EXPECT_EQ(fatal_message([&] { scoped_key_vec_push(a, values, key("a")); }), "internal error: entered unreachable code");
  EXPECT_EQ(fatal_message([&] { scoped_key_set_insert(a, values, key("a")); }),
            "internal error: entered unreachable code");
  EXPECT_EQ(fatal_message([&] { scoped_key_vec_get(a, values, 0); }),
            "ScopedPropertyKey read after its collection was dropped");
}

TEST_F(KeyCollectionsTest, HeapKeysAreRewrittenByACollection) {
  make();  // garbage below the keys, so the collection moves them
  string_from_text(heap, "a garbage text of some length");
  Value sym = heap.create_symbol(Value());
  // This local copy is not rooted. After the collection its handle is out of date and serves only
  // for comparison with the new one.
  PropertyKey text = key("a heap string key");
  KeyVector v;
  v.push_back(text);
  v.push_back(PropertyKey::from_value_unchecked(sym));
  std::uint32_t p = scoped_root_property_key(a, std::move(v));
  PropertyKeySet set;
  set.insert(heap, text);
  std::uint32_t s = scoped_collection_push_key_set(a, std::move(set));
  // The symbol may move too, so it gets a root of its own; comparing against the old local value
  // would be wrong after the collection.
  RootWord sym_root = scoped_root_value_word(a, sym);
  gc_collect(a);
  PropertyKey moved = scoped_key_vec_get(a, p, 0);
  EXPECT_NE(moved.handle(), text.handle());
  EXPECT_EQ(property_key_display(heap, moved), "a heap string key");
  EXPECT_EQ(scoped_key_vec_get(a, p, 1).as_value(), scoped_value_get(a, sym_root));
  // The set was filled under the old handle, so finding the moved key shows that the set still
  // works for lookups after its keys were rewritten.
  EXPECT_TRUE(scoped_key_set_contains(a, s, moved));
  EXPECT_EQ(moved, key("a heap string key"));
}

TEST_F(KeyCollectionsTest, PlainSetsAnswerByKeyIdentity) {
  // Here insert returns false for a key that is already present, even when that key was made anew
  // from the same text.
  PlainKeySet set(keys_of({"a", "a long string key"}));
  EXPECT_FALSE(set.insert(key("a long string key")));
  EXPECT_TRUE(set.insert(PropertyKey::integer(7)));
  EXPECT_TRUE(set.remove(key("a")));
  EXPECT_FALSE(set.contains(key("a")));
  EXPECT_TRUE(set.contains(PropertyKey::integer(7)));
}

// Index lists past the insertion sort's reach and past the on-stack index
// scratch, mixed with strings and symbols, come out in the same order as
// short ones, in a list sized once to the object's key count.
TEST_F(KeyCollectionsTest, LongIndexListsAreSortedAndStringsKeepTheirOrder) {
  for (int count : {3, 21, 32, 33, 40}) {
    BaseIndex<ObjectRecord> o = make();
    Value sym = heap.create_symbol(Value());
    std::vector<std::string> strings;
    // Indexes go in from highest to lowest, so creation order is the reverse of the expected
    // order. With a count of 21, the strings are s20, s16, s12, s8 and s4, and the symbol goes in
    // at 10, between other keys.
    for (int i = count; i > 0; --i) {
      put(o, std::to_string(i * 3), Value::integer(i));
      if (i % 4 == 0) {
        strings.push_back("s" + std::to_string(i));
        put(o, strings.back(), Value::integer(i));
      }
      if (i == count / 2) {
        ASSERT_FALSE(property_storage_define(a, o, obj(o), PropertyKey::from_value_unchecked(sym), Value::integer(0),
                                             ElementDescriptor{}));
      }
    }
    KeyVector k = ordinary_own_property_keys(a, o);
    // For 21 indexes this is 21 + 5 strings + 1 symbol = 27 keys.
    ASSERT_EQ(k.size(), static_cast<std::size_t>(count) + strings.size() + 1) << count;
    // A capacity equal to the size shows that the list never grew in steps. The floor of 4 is the
    // smallest capacity expected.
    EXPECT_EQ(k.capacity(), std::max<std::size_t>(k.size(), 4)) << count;
    for (int i = 0; i < count; ++i) EXPECT_EQ(k[i], PropertyKey::integer((i + 1) * 3)) << count;
    // Strings follow the indexes in creation order, so s20 stays ahead of s4; sorting them would
    // fail here.
    for (std::size_t j = 0; j < strings.size(); ++j) EXPECT_EQ(k[count + j], key(strings[j])) << count;
    EXPECT_EQ(k[k.size() - 1].as_value(), sym);
    auto e = enumerable_own_properties(a, obj(o));
    ASSERT_FALSE(e.is_throw());
    // The enumerable list leaves out the symbol and nothing else.
    EXPECT_EQ(e.value().size(), k.size() - 1);
  }
}

}  // namespace
}  // namespace kelvo::testing_support
