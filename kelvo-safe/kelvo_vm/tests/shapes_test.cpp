#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

class ShapesTest : public testing_support::ObjectsTest {};

TEST_F(ShapesTest, ChildrenShareTheParentsKeyArrayUntilTheSlotIsTaken) {
  BaseIndex<ObjectRecord> ab = make(), ac = make();
  put(ab, "a", Value::integer(1));
  KeyArrayRef a_keys = shape_record(ab).keys;
  // A key added to a root shape always starts a new E1 array.
  EXPECT_EQ(a_keys.cls, ElementArrayClass::E1);
  put(ab, "b", Value::integer(2));
  put(ac, "a", Value::integer(1));
  put(ac, "c", Value::integer(3));
  EXPECT_EQ(shape_record(ab).keys, a_keys);
  EXPECT_NE(shape_record(ac).keys, a_keys);
  EXPECT_EQ(shape_sort(heap, shape(ab)), ShapeSort::Tree);
  EXPECT_EQ(shape_transitions_of(heap, shape(ab)).parent, shape_transitions_of(heap, shape(ac)).parent);
}

TEST_F(ShapesTest, PrototypeReplayReusesTransitionsAndTheKeyArray) {
  Object p = obj(make());
  BaseIndex<ObjectRecord> ab = make(p);
  put(ab, "a", Value::integer(1));
  put(ab, "b", Value::integer(2));
  BaseIndex<ObjectRecord> m = make();
  for (const char* k : {"a", "b", "c"}) put(m, k, Value::integer(0));
  KeyArrayRef old_keys = shape_record(m).keys;
  std::size_t shapes = heap.object_shapes.size();
  ordinary_set_prototype_shape(a, m, p);
  EXPECT_EQ(heap.object_shapes.size(), shapes + 1);
  EXPECT_EQ(shape_record(m).keys, old_keys);
  EXPECT_EQ(shape_record(m).prototype, p);
  EXPECT_EQ(shape_transitions_of(heap, shape(m)).parent, shape(ab));
  EXPECT_FALSE(shape(m).not_extensible());
}

TEST_F(ShapesTest, TransitionCacheIsFilledOnlyByTableHits) {
  auto cache_entries = [&] {
    int n = 0;
    for (const auto& e : heap.transition_cache.entries) n += e.key.is_no_key() ? 0 : 1;
    return n;
  };
  heap.transition_cache = Heap::TransitionCache{};
  ShapeWord root = shape_root_for_prototype(a, object_prototype());
  ShapeWord child = shape_add_key(heap, root, key("a")).value();
  EXPECT_EQ(cache_entries(), 0);  // created, not found
  // A non-extensible word finds the child with its flag; nothing is cached.
  EXPECT_EQ(shape_add_key(heap, root.with_flag(true), key("a")).value(), child.with_flag(true));
  EXPECT_EQ(cache_entries(), 0);
  EXPECT_EQ(shape_add_key(heap, root, key("a")).value(), child);
  EXPECT_EQ(cache_entries(), 1);
  // A stale epoch is ignored, and emptied as a whole by the next fill.
  heap.transition_cache.entries[7] = Heap::TransitionCacheEntry{key("zz"), root, child};
  ++heap.collection_epoch;
  EXPECT_EQ(shape_add_key(heap, root, key("a")).value(), child);
  EXPECT_EQ(cache_entries(), 1);
  EXPECT_EQ(heap.transition_cache.epoch, heap.collection_epoch);
}

TEST_F(ShapesTest, RootMemoTrustsOnlyItsEpoch) {
  Object p = obj(make());
  ShapeWord root = shape_root_for_prototype(a, p);
  EXPECT_NE(heap.plain_root_memo.index, p.handle());  // filled by map hits only
  EXPECT_EQ(shape_root_for_prototype(a, p), root);
  EXPECT_EQ(heap.plain_root_memo.index, p.handle());
  heap.plain_root_memo.shape = ShapeWord::make(1);
  EXPECT_EQ(shape_root_for_prototype(a, p), ShapeWord::make(1));  // trusted while current
  ++heap.collection_epoch;
  EXPECT_EQ(shape_root_for_prototype(a, p), root);
  // The prototype became private when it got its root while a context ran.
  EXPECT_TRUE(shape_is_private(heap, heap.get(BaseIndex<ObjectRecord>::from_raw(p.handle())).shape));
}

TEST_F(ShapesTest, PrivateShapesChangeInPlace) {
  BaseIndex<ObjectRecord> p = make();
  put(p, "a", Value::integer(1));
  ASSERT_FALSE(ordinary_make_shape_private(heap, p));
  ShapeWord w = shape(p);
  std::uint64_t layout = heap.layout_change_counter;
  put(p, "b", Value::integer(2));
  EXPECT_EQ(shape(p), w);
  EXPECT_EQ(shape_record(p).key_count, 2u);
  EXPECT_EQ(heap.layout_change_counter, layout + 1);
  ordinary_set_prototype_shape(a, p, Object::none());
  EXPECT_EQ(shape(p), w);
  EXPECT_TRUE(shape_record(p).prototype.is_none());
  // Made private again: nothing changes.
  std::size_t shapes = heap.object_shapes.size();
  ASSERT_FALSE(ordinary_make_shape_private(heap, p));
  EXPECT_EQ(heap.object_shapes.size(), shapes);
}

TEST_F(ShapesTest, FatalStops) {
  Object p = obj(make());
  EXPECT_EQ(fatal_message([&] {
              heap_push_object_shape(heap, ObjectShape{p, 0, KeyArrayRef{}, ElementArrayClass::Empty}, ShapeWord());
              heap_push_object_shape(heap, ObjectShape{p, 0, KeyArrayRef{}, ElementArrayClass::Empty}, ShapeWord());
            }),
            "Re-set prototype root Object Shape");
  ShapeWord root = shape_root_for_prototype(a, object_prototype());
  ShapeWord child = shape_add_key(heap, root, key("a")).value();
  EXPECT_EQ(fatal_message([&] { shape_insert_transition(heap, root, key("a"), child); }),
            "internal error: entered unreachable code: Attempted to overwrite an existing Object Shape transition");
  EXPECT_EQ(fatal_message([&] { ShapeWord::make(0); }), "ObjectShape index is a non-zero u31");
  EXPECT_EQ(fatal_message([&] { heap_shape(heap, ShapeWord::from_bits(0x80000000u)); }),
            "attempt to subtract with overflow");
  EXPECT_EQ(fatal_message([&] { heap_shape(heap, ShapeWord::make(99999)); }), "Invalid handle ObjectShape(99998)");
  EXPECT_EQ(fatal_message([&] { shape_ancestor_with_count(a, child, 5); }), "internal error: entered unreachable code");
}

}  // namespace
}  // namespace kelvo
