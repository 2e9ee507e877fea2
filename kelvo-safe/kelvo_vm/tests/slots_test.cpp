/*
 * Exercises the entry points that answer for an object's internal slots (prototype, shape,
 * extensibility, backing object) on objects built by hand from a tag and a heap handle. The tests
 * push bare records with heap.push, wrap the raw handle in an Object, and call the entries
 * directly without running script. Much of what is checked is the fallback: while a record has no
 * backing object, the answer comes from its kind and a realm's intrinsics, and once it has one,
 * the backing object answers. Fatal paths are run through fatal_message, which yields the message
 * text to compare. The fixture supplies the heap, the main realm and the small object helpers.
 */
#include <functional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/object_kinds.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

class SlotsTest : public testing_support::ObjectsTest {};

TEST_F(SlotsTest, FatalTextsOfTheSlotEntries) {
  // No record is pushed for this one: the expected message depends on the tag alone, so handle 0
  // is enough.
  Object revoker = Object::make(Tag::BuiltinProxyRevokerFunction, 0);
  Object embedder = Object::make(Tag::EmbedderObject, heap.push(EmbedderObjectRecord{}).raw());
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{obj(make()), obj(make())}).raw());
  Object module = Object::make(Tag::Module, heap.push(ModuleNamespaceRecord{}).raw());
  // Handles count from one while messages print the zero-based index. Four maps fill indices 0 to
  // 3, so handle 5 is index 4, one past the end, and reads as "Map(4)". The case needs the heap to
  // hold no other maps.
  for (int i = 0; i < 4; ++i) heap.push(MapRecord{});
  Object map5 = Object::make(Tag::Map, 5);
  Object iterator = Object::make(Tag::StringIterator, 1);
  Object typed = Object::make(Tag::Uint8Array, 3);
  Object error = Object::make(Tag::Error, heap.push(ErrorRecord{}).raw());
  struct Case {
    std::function<void()> run;
    const char* message;
  } cases[] = {
      {[&] { object_internal_prototype(a, revoker); }, "not yet implemented"},
      {[&] { object_get_shape(a, embedder); }, "not yet implemented"},
      {[&] { object_get_backing_object(a, embedder); }, "not yet implemented"},
      {[&] { object_internal_prototype(a, proxy); }, "internal error: entered unreachable code"},
      {[&] { object_get_backing_object(a, proxy); }, "internal error: entered unreachable code"},
      {[&] { object_get_or_create_backing_object(a, module); }, "internal error: entered unreachable code"},
      {[&] { object_internal_extensible(a, module); }, "internal error: entered unreachable code"},
      {[&] { object_internal_prototype(a, map5); }, "Invalid handle Map(4)"},
      {[&] { object_get_shape(a, iterator); }, "StringIterator use-after-free"},
      {[&] { object_internal_prototype(a, typed); }, "Invalid handle VoidArray(2)"},
      {[&] { object_internal_prototype(a, Object::make(Tag::Arguments, 9999)); }, "Invalid handle OrdinaryObject(9998)"},
      // An error of no realm reads the running one; a Map reads the home realm.
      {[&] {
         // Leaving the realm changes the agent the other rows use too, so this row stands last and
         // no row runs after it.
         testing_support::exit_realm(a);
         object_internal_prototype(a, error);
       },
       "Agent is corrupted"},
  };
  // The lambdas capture by reference and run only here, so the objects above have to outlive the
  // table.
  for (const Case& c : cases) EXPECT_EQ(fatal_message(c.run), c.message);
}

// For a module, a missing backing object is an ordinary answer when only asked for. Asking to
// create one is fatal, as the table in the first test shows.
TEST_F(SlotsTest, ModulesHaveANullPrototypeAndNoBackingObject) {
  Object module = Object::make(Tag::Module, heap.push(ModuleNamespaceRecord{}).raw());
  EXPECT_TRUE(object_internal_prototype(a, module).is_none());
  EXPECT_FALSE(object_get_backing_object(a, module));
}

TEST_F(SlotsTest, IntrinsicIndexArithmetic) {
  RealmIntrinsics in;
  // The base is 2^32 - 16. ObjectPrototype sits at offset 0 and so returns the base itself, while
  // AggregateErrorPrototype lies far enough into the run to pass 32 bits, and the addition fails.
  in.objects_base = BaseIndex<ObjectRecord>::from_raw(0xFFFFFFF0u);
  EXPECT_EQ(realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ObjectPrototype).handle(), 0xFFFFFFF0u);
  EXPECT_EQ(fatal_message([&] { realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::AggregateErrorPrototype); }),
            "attempt to add with overflow");
  // With the base 26 lower the same addition fits, but its result is exactly u32::MAX, which is
  // refused by a separate assertion. The two messages keep the two limits apart.
  in.objects_base = BaseIndex<ObjectRecord>::from_raw(0x100000000ull - 42);
  EXPECT_EQ(fatal_message([&] { realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::AggregateErrorPrototype); }),
            "assertion failed: index != u32::MAX");
  // 0x7FFFFFFE + 1 gives 0x7FFFFFFF, the last shape index accepted; offset 2 would give 0x80000000
  // and is refused.
  in.shapes_base = ShapeWord::make(0x7FFFFFFEu);
  EXPECT_EQ(realm_intrinsic_shape(in, 1).index(), 0x7FFFFFFFu);
  EXPECT_EQ(fatal_message([&] { realm_intrinsic_shape(in, 2); }), "ObjectShape count overflowed");
  // Default-made intrinsics have no shape base to count from, so even offset 0 fails.
  EXPECT_EQ(fatal_message([&] { realm_intrinsic_shape(RealmIntrinsics{}, 0); }), "attempt to subtract with overflow");
  // Every identifier lands in its run with its run's kind.
  const RealmIntrinsics& mine = heap.get(realm.realm).intrinsics;
  // The function prototype is itself a builtin function, so it is counted from the builtin
  // functions' base and not from the objects' base like the next one.
  EXPECT_EQ(realm_intrinsic_default_prototype(mine, PrototypeIntrinsicId::FunctionPrototype),
            Object::make(Tag::BuiltinFunction, realm.builtin_functions_base + 2));
  EXPECT_EQ(realm_intrinsic_default_prototype(mine, PrototypeIntrinsicId::RegExpStringIteratorPrototype),
            Object::make(Tag::Object, realm.objects_base + 49));
}

TEST_F(SlotsTest, ScriptFunctionsAnswerTheirOwnRealm) {
  testing_support::TestRealm other = testing_support::make_test_realm(a);
  struct Case {
    ECMAScriptFunctionKind kind;
    PrototypeIntrinsicId prototype;
  } cases[] = {
      {ECMAScriptFunctionKind::Normal, PrototypeIntrinsicId::FunctionPrototype},
      {ECMAScriptFunctionKind::Async, PrototypeIntrinsicId::AsyncFunctionPrototype},
      {ECMAScriptFunctionKind::Generator, PrototypeIntrinsicId::GeneratorFunctionPrototype},
      {ECMAScriptFunctionKind::AsyncGenerator, PrototypeIntrinsicId::AsyncGeneratorFunctionPrototype},
  };
  for (const Case& c : cases) {
    // Only the realm and the kind are set. With no backing object, the prototype has to be derived
    // from these two, and comparing with the other realm's intrinsics shows that the function's
    // own realm was used.
    ECMAScriptFunctionRecord r;
    r.realm = other.realm;
    r.function_kind = c.kind;
    Object f = Object::make(Tag::ECMAScriptFunction, heap.push(r).raw());
    EXPECT_EQ(object_internal_prototype(a, f),
              realm_intrinsic_default_prototype(heap.get(other.realm).intrinsics, c.prototype));
  }
  // So does a builtin made in the other realm.
  FunctionValue builtin = create_native_function(a, testing_support::test_returns_undefined, other.realm);
  EXPECT_EQ(object_internal_prototype(a, Object::make(builtin.tag(), builtin.handle())),
            realm_intrinsic_default_prototype(heap.get(other.realm).intrinsics, PrototypeIntrinsicId::FunctionPrototype));
  // The realm of a bound function of a bound builtin is the builtin's.
  BoundFunctionRecord inner;
  // Neither bound record is given a realm, so the answer can only come from following targets:
  // bound2 to bound1 to the builtin. Two links show that the walk does not stop after one.
  inner.target = builtin;
  FunctionValue bound1 = *FunctionValue::try_from(Value::heap(Tag::BoundFunction, heap.push(inner).raw()));
  BoundFunctionRecord outer;
  outer.target = bound1;
  FunctionValue bound2 = *FunctionValue::try_from(Value::heap(Tag::BoundFunction, heap.push(outer).raw()));
  EXPECT_EQ(get_function_realm(a, bound2), other.realm);
}

// Each kind is asked twice: first without a backing object, where it must be extensible, then with
// one whose shape is flagged non-extensible, where the answer must turn false.
TEST_F(SlotsTest, KindIsExtensibleOverItsKinds) {
  const Tag tags[] = {Tag::BoundFunction, Tag::BuiltinFunction, Tag::ECMAScriptFunction, Tag::BuiltinConstructorFunction,
                      Tag::BuiltinPromiseResolvingFunction, Tag::BuiltinPromiseFinallyFunction, Tag::PrimitiveObject,
                      Tag::Array, Tag::Date, Tag::Error, Tag::FinalizationRegistry, Tag::Map, Tag::Promise, Tag::RegExp,
                      Tag::Set, Tag::WeakMap, Tag::WeakRef, Tag::WeakSet, Tag::ArrayBuffer, Tag::DataView,
                      Tag::Int16Array, Tag::AsyncGenerator, Tag::ArrayIterator, Tag::SetIterator, Tag::MapIterator};
  static_assert(std::size(tags) == 25);
  BaseIndex<ObjectRecord> sealed = make();
  heap.get(sealed).shape = shape(sealed).with_flag(true);
  for (Tag t : tags) {
    Object o = dispatch_object_kind(t, [&](auto k) -> Object {
      using K = decltype(k);
      // The generic lambda is instantiated for every kind the dispatch knows, not just the tags
      // listed, so kinds whose records this test cannot use are filtered at compile time and yield
      // an empty Object.
      if constexpr (std::is_same_v<typename K::Record, NoRecord> || std::is_same_v<typename K::Record, ObjectRecord> ||
                    std::is_same_v<typename K::Record, ProxyRecord> ||
                    std::is_same_v<typename K::Record, ModuleNamespaceRecord>) {
        return Object();
      } else {
        typename K::Record r{};
        if constexpr (std::is_same_v<typename K::Record, PrimitiveObjectRecord>) r.value = kTrue;
        return Object::make(t, heap.push(std::move(r)).raw());
      }
    });
    EXPECT_TRUE(kind_is_extensible(a, o)) << tag_info(t).name;
    dispatch_object_kind(t, [&](auto k) {
      using K = decltype(k);
      // Records name the field either backing or backing_slot, and the requires tests pick
      // whichever exists. A record with neither would be left unchanged, so the EXPECT_FALSE below
      // would fail and print the tag's name.
      if constexpr (requires(typename K::Record& r) { r.backing; }) {
        heap.get(BaseIndex<typename K::Record>::from_raw(o.handle())).backing = sealed;
      } else if constexpr (requires(typename K::Record& r) { r.backing_slot; }) {
        heap.get(BaseIndex<typename K::Record>::from_raw(o.handle())).backing_slot = sealed;
      }
    });
    EXPECT_FALSE(kind_is_extensible(a, o)) << tag_info(t).name;
  }
  // Ordinary objects are outside this function's kinds, and passing one is fatal.
  EXPECT_EQ(fatal_message([&] { kind_is_extensible(a, obj(make())); }), "internal error: entered unreachable code");
}

TEST_F(SlotsTest, TypedArrayPrototypeChanges) {
  Object ta = Object::make(Tag::Float32Array, heap.push(TypedArrayRecord{}).raw());
  // Counted before the first change, so that an object created behind the typed array would show.
  // Setting the prototype it already has by default must create nothing; setting null differs from
  // the default and must create the backing object that stores it.
  std::size_t objects = heap.objects.size();
  object_internal_set_prototype(a, ta, proto(PrototypeIntrinsicId::Float32ArrayPrototype));
  EXPECT_FALSE(object_get_backing_object(a, ta));
  EXPECT_EQ(heap.objects.size(), objects);
  object_internal_set_prototype(a, ta, Object::none());
  EXPECT_TRUE(object_get_backing_object(a, ta));
  EXPECT_EQ(object_get_shape(a, ta), ShapeWord::make(1));
  EXPECT_TRUE(object_internal_prototype(a, ta).is_none());
}

// A scoped accessor is a state plus a rooted object, because undefined and absent have no function
// to root. The state has to be read before the root is used.
TEST_F(SlotsTest, ScopedDescriptorsKeepAbsentUndefinedAndFunctionsApart) {
  FunctionValue f = create_native_function(a, testing_support::test_returns_undefined, realm.realm);
  PropertyDescriptor d;
  d.get = f;
  d.set = Value::undefined();
  d.enumerable = kFlagTrue;
  ScopedPropertyDescriptor s = property_descriptor_to_scoped(a, d);
  EXPECT_FALSE(s.value);
  EXPECT_EQ(s.get_state, ScopedPropertyDescriptor::Accessor::Function);
  EXPECT_EQ(scoped_object_get(a, s.get), Object::make(f.tag(), f.handle()));
  EXPECT_EQ(s.set_state, ScopedPropertyDescriptor::Accessor::Undefined);
  EXPECT_EQ(s.enumerable, kFlagTrue);
  // The flag was never set on the descriptor, so it must stay absent and not turn into false.
  EXPECT_EQ(s.configurable, kFlagAbsent);
  PropertyDescriptor data = PropertyDescriptor::data(Value::integer(3), true, false, true);
  ScopedPropertyDescriptor sd = property_descriptor_to_scoped(a, data);
  // This is an ASSERT because the next line dereferences the optional.
  ASSERT_TRUE(sd.value);
  EXPECT_EQ(scoped_value_get(a, *sd.value), Value::integer(3));
  // Absent and Undefined must not be merged here: a present get or set field, even an undefined
  // one, makes a descriptor an accessor descriptor.
  EXPECT_EQ(sd.get_state, ScopedPropertyDescriptor::Accessor::Absent);
  EXPECT_EQ(sd.set_state, ScopedPropertyDescriptor::Accessor::Absent);
}

}  // namespace
}  // namespace kelvo
