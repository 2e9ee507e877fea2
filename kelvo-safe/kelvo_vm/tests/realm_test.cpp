// Realm creation: the global object and its default bindings, the
// realm-count state, laziness of method backing objects, two realms and a
// collection over a realm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/builtin_function_builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builders/ordinary_object_builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// Each test runs on a new fixture and so on a new agent, which is why a test can expect its first
// realm to be the first of that agent. The helpers read shapes, value slices and records straight
// from the heap instead of going through the object internal methods, so a test can compare what
// is stored with what those methods answer.
class RealmTest : public ::testing::Test {
 protected:
  // Uses EXPECT because gtest's ASSERT macros return without a value, which a function with a
  // result does not allow. A throw is therefore recorded as a failure, but the helper still goes
  // on to read the value.
  BaseIndex<RealmRecord> make_realm() {
    auto r = create_realm(a);
    EXPECT_FALSE(r.is_throw());
    return r.value().get();
  }
  // Gives a reference into the realm's heap record. The tests call it again at each use, so after
  // a further realm or a collection they read the record as it is then.
  const RealmIntrinsics& in(BaseIndex<RealmRecord> r) { return heap.get(r).intrinsics; }
  // Keeps the order of the shape's keys, so an index in the result is the property's position. The
  // texts are copies and stay comparable after the heap has changed.
  std::vector<std::string> keys_of(BaseIndex<ObjectRecord> o) {
    std::vector<std::string> out;
    for (PropertyKey k : shape_keys(heap, o).keys) out.push_back(intrinsic_key_debug_text(a, k));
    return out;
  }
  PropertyKey key(const char* text) { return property_key_from_text(heap, text); }
  // The position found in the shape also indexes the object's value slice. A key that is absent
  // gives nullopt, which differs from a property that holds undefined.
  std::optional<Value> own_data(BaseIndex<ObjectRecord> o, const char* k) {
    KeyPosition p = shape_find_key(heap, o, key(k));
    if (!p.found) return std::nullopt;
    return ordinary_values_slice(heap, o)[p.position];
  }
  // Descriptor entries are kept by position and may be missing, either for one key or as a whole
  // set. Both cases give kNoElementDescriptor.
  std::uint8_t descriptor_code(BaseIndex<ObjectRecord> o, const char* k) {
    KeyPosition p = shape_find_key(heap, o, key(k));
    EXPECT_TRUE(p.found) << k;
    const ElementDescriptorSet* d = shape_keys(heap, o).descriptors;
    if (!d) return kNoElementDescriptor;
    auto found = d->find(p.position);
    return found ? found->kind : kNoElementDescriptor;
  }
  // Rewraps the raw handle as an ObjectRecord index, which is right only while the global object
  // is an ordinary object.
  BaseIndex<ObjectRecord> global(BaseIndex<RealmRecord> r) {
    return BaseIndex<ObjectRecord>::from_raw(heap.get(r).global_object.handle());
  }

  // Members are initialised in declaration order, so the owner must stay before the two references
  // taken through it.
  std::unique_ptr<Agent> owner = testing_support::make_test_agent();
  Agent& a = *owner;
  Heap& heap = a.heap;
};

TEST_F(RealmTest, GlobalObjectHoldsTheDefaultBindingsInOrder) {
  BaseIndex<RealmRecord> r = make_realm();
  ASSERT_EQ(a.execution_contexts.size(), 1u);
  EXPECT_EQ(agent_current_realm(a), r);
  BaseIndex<ObjectRecord> g = global(r);
  std::vector<std::string> keys = keys_of(g);
  // An ASSERT, since the indexed reads below go up to 57, the last position of 58 keys.
  ASSERT_EQ(keys.size(), 58u);
  EXPECT_EQ(keys[0], "globalThis");
  EXPECT_EQ(keys[3], "undefined");
  EXPECT_EQ(keys[4], "eval");
  EXPECT_EQ(keys[15], "AggregateError");
  EXPECT_EQ(keys[54], "WeakSet");
  EXPECT_EQ(keys[57], "Reflect");
  EXPECT_EQ(ordinary_shape_prototype(heap, g), intrinsic_object(in(r), IntrinsicObject::ObjectPrototype));
  EXPECT_EQ(*own_data(g, "globalThis"), heap.get(r).global_object.value());
  // The codes differ because NaN is a fixed, read-only global, while a constructor binding such as
  // Array can be overwritten and deleted.
  EXPECT_EQ(descriptor_code(g, "NaN"), 7);
  EXPECT_EQ(descriptor_code(g, "Array"), 2);
  EXPECT_EQ(*own_data(g, "Array"), intrinsic_function(in(r), IntrinsicFunction::Array).value());
  EXPECT_EQ(*own_data(g, "Math"), intrinsic_object(in(r), IntrinsicObject::Math).value());
  // A plain object made now starts from the realm's root shape 0.
  BaseIndex<ObjectRecord> plain = ordinary_object_create_empty(a, intrinsic_object(in(r), IntrinsicObject::ObjectPrototype));
  EXPECT_EQ(heap.get(plain).shape.index(), in(r).shapes_base.index());
}

TEST_F(RealmTest, RealmCountStateGoesOneThenTwoAndStays) {
  EXPECT_EQ(a.realm_count_state, 0);
  make_realm();
  EXPECT_EQ(a.realm_count_state, 1);
  make_realm();
  EXPECT_EQ(a.realm_count_state, 2);
  // The third realm shows that the state stops at 2 and is no running count: it reads 0, 1, 2, 2.
  make_realm();
  EXPECT_EQ(a.realm_count_state, 2);
}

TEST_F(RealmTest, MethodsAnswerLengthAndNameWithoutABackingObject) {
  BaseIndex<RealmRecord> r = make_realm();
  // Taken before the queries, so that any object record they made would show up in the comparison
  // after the loop.
  std::size_t objects = heap.objects.size();
  std::size_t checked = 0;
  for (std::size_t i = 0; i < heap.builtin_functions.size(); ++i) {
    const BuiltinFunctionRecord& f = heap.builtin_functions[i];
    if (f.realm != r || !f.backing.is_none()) continue;
    // Handles start at one here: the record in slot 0 has handle 1, so slot i needs i + 1.
    Object fn = Object::make(Tag::BuiltinFunction, static_cast<std::uint32_t>(i + 1));
    auto length = function_get_own_property(a, fn, key("length"));
    auto name = function_get_own_property(a, fn, key("name"));
    ASSERT_TRUE(length && name);
    EXPECT_EQ(length->value, Value::integer(f.length));
    EXPECT_EQ(name->value, f.name);
    ++checked;
  }
  // Guards against an empty pass: if the filter skipped every record, the loop would check nothing
  // and still succeed.
  EXPECT_GT(checked, 400u);
  EXPECT_EQ(heap.objects.size(), objects);

  // Math.abs: its backing object, made on first need, starts with length
  // then name.
  BaseIndex<ObjectRecord> math = intrinsic_object_index(in(r), IntrinsicObject::Math);
  Object abs = Object::make(Tag::BuiltinFunction, own_data(math, "abs")->handle());
  BaseIndex<ObjectRecord> backing = object_get_or_create_backing_object(a, abs);
  EXPECT_EQ(keys_of(backing), (std::vector<std::string>{"length", "name"}));
  EXPECT_EQ(heap.objects.size(), objects + 1);
}

TEST_F(RealmTest, TwoRealmsHaveTheirOwnMethodsWithTheSameIds) {
  BaseIndex<RealmRecord> r1 = make_realm();
  BaseIndex<RealmRecord> r2 = make_realm();
  Value abs1 = *own_data(intrinsic_object_index(in(r1), IntrinsicObject::Math), "abs");
  Value abs2 = *own_data(intrinsic_object_index(in(r2), IntrinsicObject::Math), "abs");
  EXPECT_NE(abs1, abs2);
  for (Value f : {abs1, abs2}) {
    // The id belongs to the method and not to the realm, so both copies of abs carry 0 although
    // they are distinct function values.
    EXPECT_EQ(heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(f.handle())).fast_path_id, 0);
  }
  EXPECT_EQ(heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(abs2.handle())).realm, r2);
  // A method answers its own realm's prototype; RangeError's is Error.
  Object range_error = intrinsic_function(in(r2), IntrinsicFunction::RangeError);
  EXPECT_EQ(function_kind_get_prototype_of(a, range_error), intrinsic_function(in(r2), IntrinsicFunction::Error));
  // The first realm's abs is asked after the second realm was made, so the answer has to come from
  // the function's own realm and not from the newest one.
  EXPECT_EQ(function_kind_get_prototype_of(a, Object::make(Tag::BuiltinFunction, abs1.handle())),
            intrinsic_function(in(r1), IntrinsicFunction::FunctionPrototype));
}

TEST_F(RealmTest, FunctionKindsAnswerTheirPrototypeThroughGetPrototypeOf) {
  BaseIndex<RealmRecord> r = make_realm();
  auto prototype_of = [&](Object f) {
    Completion<Object> p = object_internal_get_prototype_of(a, f);
    EXPECT_FALSE(p.is_throw());
    return p.value();
  };
  struct Case {
    ECMAScriptFunctionKind kind;
    Object expected;
  };
  // The Normal case expects an intrinsic function because Function.prototype is itself callable;
  // the other three prototypes are plain objects.
  for (Case c : {Case{ECMAScriptFunctionKind::Normal, intrinsic_function(in(r), IntrinsicFunction::FunctionPrototype)},
                 Case{ECMAScriptFunctionKind::Async, intrinsic_object(in(r), IntrinsicObject::AsyncFunctionPrototype)},
                 Case{ECMAScriptFunctionKind::Generator, intrinsic_object(in(r), IntrinsicObject::GeneratorFunctionPrototype)},
                 Case{ECMAScriptFunctionKind::AsyncGenerator,
                      intrinsic_object(in(r), IntrinsicObject::AsyncGeneratorFunctionPrototype)}}) {
    // Only the realm and the kind are set, and these two are enough to select the default
    // prototype.
    ECMAScriptFunctionRecord record;
    record.realm = r;
    record.function_kind = c.kind;
    EXPECT_EQ(prototype_of(Object::make(Tag::ECMAScriptFunction, heap.push(std::move(record)).raw())), c.expected);
  }
  EXPECT_EQ(prototype_of(intrinsic_function(in(r), IntrinsicFunction::RangeError)),
            intrinsic_function(in(r), IntrinsicFunction::Error));
  Object max = Object::make(Tag::BuiltinFunction, own_data(intrinsic_object_index(in(r), IntrinsicObject::Math), "max")->handle());
  EXPECT_EQ(prototype_of(max), intrinsic_function(in(r), IntrinsicFunction::FunctionPrototype));
  Completion<bool> set = object_internal_set_prototype_of(a, max, Object::none());
  // The throw check comes first so that the result is read only from a normal completion.
  ASSERT_TRUE(!set.is_throw() && set.value());
  // An explicit null prototype has to be remembered as such. If it were treated like "never set",
  // the answer would fall back to FunctionPrototype.
  EXPECT_TRUE(prototype_of(max).is_none());
}

TEST_F(RealmTest, IntrinsicsNameTheSameObjectsAfterACollection) {
  make_realm();  // garbage-free first realm, then garbage below the second
  // Nothing keeps these 50 records, and they lie below the second realm's block, so collecting
  // them forces that block to move.
  for (int i = 0; i < 50; ++i) (void)heap_push_object_record(heap);
  BaseIndex<RealmRecord> r = make_realm();
  std::vector<std::string> math_keys = keys_of(intrinsic_object_index(in(r), IntrinsicObject::Math));
  std::uint32_t base = heap.slot_of(HeapKind::OrdinaryObjects, in(r).objects_base.raw());
  gc_collect(a);
  // The block moved down over the garbage (compared as slots, since stress
  // collections also move the handles).
  EXPECT_LT(heap.slot_of(HeapKind::OrdinaryObjects, in(r).objects_base.raw()), base);
  // The intrinsics are looked up afresh here. Had the base not followed the moved block, Math
  // would name some other object and its keys would differ.
  EXPECT_EQ(keys_of(intrinsic_object_index(in(r), IntrinsicObject::Math)), math_keys);
  EXPECT_EQ(keys_of(global(r)).size(), 58u);
  // Ties two heap kinds together: the function value stored in an object's property and the
  // realm's own lookup of that function must still agree after the collection.
  Value values = *own_data(intrinsic_object_index(in(r), IntrinsicObject::ArrayPrototypeBacking), "values");
  EXPECT_EQ(values, intrinsic_function(in(r), IntrinsicFunction::ArrayPrototype_values).value());
}

// Debug builds watch the placeholders while realm creation fills them:
// every realm of these tests is built under the watch, and a read of a
// record its step has not filled yet stops.
TEST_F(RealmTest, APlaceholderReadBeforeItsStepIsAFatalStop) {
#ifdef NDEBUG
  GTEST_SKIP() << "the watch is part of debug builds";
#else
  // The two records are pushed back to back so that they form one run, starting at the first
  // handle.
  BaseIndex<ObjectRecord> first = heap_push_object_record(heap);
  BaseIndex<ObjectRecord> second = heap_push_object_record(heap);
  IntrinsicFillWatch watch;
  watch.runs[0].kind = HeapKind::OrdinaryObjects;
  watch.runs[0].first = first.raw();
  // One flag for each record of the run: index 0 stands for first, index 1 for second, and both
  // start unfilled.
  watch.runs[0].filled.assign(2, false);
  heap.intrinsic_fill_watch = &watch;
  // Marks only the first record, so the read of first passes while the read of second stops.
  intrinsic_mark_filled(heap, HeapKind::OrdinaryObjects, first.raw());
  (void)heap.get(first);
  // Other kinds and handles outside the run are not watched.
  (void)heap.get(BaseIndex<ObjectRecord>::from_raw(heap_push_object_record(heap).raw()));
  EXPECT_EQ(fatal_message([&] { (void)heap.get(second); }), "an intrinsic was read before it was built");
  // The heap holds a plain pointer to a local variable, so it is cleared before the watch goes out
  // of scope and before a realm is built.
  heap.intrinsic_fill_watch = nullptr;
  make_realm();
  // Realm creation must leave no watch installed once it is done.
  EXPECT_EQ(heap.intrinsic_fill_watch, nullptr);
#endif
}

TEST_F(RealmTest, TheRealmAfterTheLastIsAFatalStop) {
  // Fills the limit exactly. Each make_realm call also expects success, so the last permitted
  // realm is checked too, and only the next one stops, with a fatal message and not a throw
  // completion.
  for (std::uint32_t i = 0; i < kMaxRealms; ++i) make_realm();
  EXPECT_EQ(fatal_message([&] { (void)create_realm(a); }), "too many realms");
}

}  // namespace
}  // namespace kelvo
