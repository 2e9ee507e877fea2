// The intrinsic builders: the one-step object build, the builtin function
// builder, fast-path ids, builtin function creation and the behaviour list.
#include <set>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/builtin_function_builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// Helpers for building property lists and for reading back what the builders stored: keys in
// storage order, names, and error messages.
class BuildersTest : public testing_support::ObjectsTest {
 protected:
  // The capacity is given apart from the keys, so a test can hand over a list that is not full.
  // Each key gets the value 1 and the same attribute code.
  PropertyList list_of(std::uint32_t capacity, std::initializer_list<const char*> keys,
                       PropertyAttributeCode code = PropertyAttributeCode::Method) {
    PropertyList list(capacity);
    for (const char* k : keys) list.push(data_entry(key(k), Value::integer(1), code));
    return list;
  }
  // Reads the keys straight from the object's shape, so the result shows the order in which the
  // builder stored them.
  std::vector<std::string> own_keys(BaseIndex<ObjectRecord> o) {
    std::vector<std::string> out;
    for (PropertyKey k : shape_keys(heap, o).keys) out.push_back(intrinsic_key_debug_text(a, k));
    return out;
  }
  // Short strings live inside the Value and longer ones in a heap record. Every tag other than
  // SmallString is read as a heap string.
  std::string text_of(Value v) {
    if (v.tag() == Tag::SmallString) return std::string(v.small_string_value().text());
    return std::string(heap.string_record(v.handle()).bytes());
  }
  // Only TypeError is told apart; every other kind is printed as Error.
  std::string error_message(const Completion<Value>& c) {
    EXPECT_TRUE(c.is_throw());
    const ErrorRecord& e = heap.get(BaseIndex<ErrorRecord>::from_raw(c.error().value.handle()));
    return std::string(e.kind == ErrorKind::TypeError ? "TypeError: " : "Error: ") + text_of(e.message);
  }
  BaseIndex<BuiltinFunctionRecord> fresh_function() { return builtin_function_alloc(a); }
  Object function_prototype() { return proto(PrototypeIntrinsicId::FunctionPrototype); }
};

TEST_F(BuildersTest, OneShapeSizedToTheListWithDescriptorsOnlyForCodedEntries) {
  struct Case {
    std::uint32_t count;
    ElementArrayClass cls;
  };
  // Five entries must land in class E3 and twenty in E6, with keys and values in the same class.
  for (Case c : {Case{5, ElementArrayClass::E3}, Case{20, ElementArrayClass::E6}}) {
    BaseIndex<ObjectRecord> o = heap_push_object_record(heap);
    PropertyList list(c.count);
    for (std::uint32_t i = 0; i < c.count; ++i) {
      // Only the first entry is Plain. That is why index 0 has no descriptor below while index 1
      // has one.
      auto code = i == 0 ? PropertyAttributeCode::Plain : PropertyAttributeCode::Method;
      list.push(data_entry(key("k" + std::to_string(i)), Value::integer(i), code));
    }
    // Taken just before the build: the whole list must add a single shape, not one for each
    // property.
    std::size_t shapes = heap.object_shapes.size();
    build_intrinsic_object(a, o, object_prototype(), list);
    EXPECT_EQ(heap.object_shapes.size(), shapes + 1);
    const ObjectShape& s = shape_record(o);
    EXPECT_EQ(s.keys.cls, c.cls);
    EXPECT_EQ(s.values_class, c.cls);
    EXPECT_EQ(s.key_count, c.count);
    EXPECT_EQ(own_keys(o)[0], "k0");
    PropertyStorageRef ref = shape_keys(heap, o);
    ASSERT_NE(ref.descriptors, nullptr);
    EXPECT_FALSE(ref.descriptors->find(0).has_value());
    EXPECT_EQ(ref.descriptors->find(1)->kind, 2);
    EXPECT_EQ(ref.values[c.count - 1], Value::integer(c.count - 1));
  }
  // The prototype's root shape is still the one plain objects start from.
  EXPECT_EQ(shape(make()).index(), realm.shapes_base);
}

TEST_F(BuildersTest, BuildFailuresStopWithTheirTexts) {
  // The list is full, so the repeated toString is the only thing that can stop this build.
  EXPECT_EQ(fatal_message([&] {
              build_intrinsic_object(a, heap_push_object_record(heap), object_prototype(),
                                     list_of(3, {"valueOf", "toString", "toString"}));
            }),
            "Duplicate key found: toString");
  // Two keys in a list of capacity 3: a list must be filled to its capacity before it is built.
  // Only part of the message is compared.
  EXPECT_NE(fatal_message([&] {
              build_intrinsic_object(a, heap_push_object_record(heap), object_prototype(), list_of(3, {"a", "b"}));
            }).find("assertion failed"),
            std::string::npos);
  // The first build succeeds and the second, on the same object, must stop, even with an equal
  // list.
  BaseIndex<ObjectRecord> once = heap_push_object_record(heap);
  build_intrinsic_object(a, once, object_prototype(), list_of(1, {"a"}));
  EXPECT_EQ(fatal_message([&] { build_intrinsic_object(a, once, object_prototype(), list_of(1, {"a"})); }),
            "assertion failed: an intrinsic object is built once");

  // Each call takes a new function record, so one failing case leaves nothing behind for the next.
  auto builder = [&] {
    return BuiltinFunctionBuilder(a, realm.realm, fresh_function(), stored_plain(&testing_support::test_returns_undefined),
                                  Value::integer(0), 0);
  };
  // The capacity is a hard limit and the list does not grow: the first push fills it and the
  // second stops.
  EXPECT_EQ(fatal_message([&] {
              BuiltinFunctionBuilder b = builder();
              b.with_property_capacity(1);
              b.push(data_entry(key("a"), Value::integer(1), PropertyAttributeCode::Locked));
              b.push(data_entry(key("b"), Value::integer(1), PropertyAttributeCode::Locked));
            }),
            "BuiltinFunctionBuilder::with_property_capacity value exceeded");
  // The builder was never given a property capacity. Even a function with no extra properties has
  // to set it to 0 first, as the wide case in the next test does.
  EXPECT_EQ(fatal_message([&] { builder().build(); }),
            "Cannot create a BuiltinFunction backing object if a slot has not been defined");
}

TEST_F(BuildersTest, BuilderWritesLengthNameThenItsListOnTheChosenPrototype) {
  BaseIndex<BuiltinFunctionRecord> f = fresh_function();
  // Number_constructor is a routine with a fast-path id, so the build below has a real id to
  // return and store.
  BuiltinFunctionBuilder b(a, realm.realm, f, stored_constructor(&behaviours::Number_constructor),
                           string_from_text(heap, "Number"), 1);
  Object other = obj(make());
  // The capacity counts only the pushed entries. The builder adds length and name itself, ahead of
  // them, which makes three keys here.
  b.with_prototype(other).with_property_capacity(1);
  b.push(data_entry(key("prototype"), Value::integer(7), PropertyAttributeCode::Locked));
  // The returned id is the one also written to the function's record, checked below.
  EXPECT_EQ(b.build(), 23);
  const BuiltinFunctionRecord& r = heap.get(f);
  ASSERT_FALSE(r.backing.is_none());
  EXPECT_EQ(own_keys(r.backing.get()), (std::vector<std::string>{"length", "name", "prototype"}));
  EXPECT_EQ(ordinary_shape_prototype(heap, r.backing.get()), other);
  EXPECT_EQ(r.behaviour_kind, 1u);
  EXPECT_EQ(r.realm, realm.realm);
  EXPECT_EQ(r.fast_path_id, 23);

  // A length the record's byte cannot hold stays whole in the backing object.
  BaseIndex<BuiltinFunctionRecord> wide = fresh_function();
  BuiltinFunctionBuilder w(a, realm.realm, wide, stored_plain(&testing_support::test_returns_undefined), kEmptyString,
                           300);
  w.with_property_capacity(0).build();
  // The record's own length stops at 255, so the full 300 can be read only from the first value of
  // the backing object.
  EXPECT_EQ(heap.get(wide).length, 255);
  EXPECT_EQ(shape_keys(heap, heap.get(wide).backing.get()).values[0], Value::integer(300));
}

TEST_F(BuildersTest, BehaviourListIsDistinctAndEveryFastPathIdAppearsOnce) {
  // Routines are kept as plain function pointers whatever their real signature, so constructors
  // and ordinary behaviours can be compared in one set.
  std::set<void (*)()> routines;
  // One slot more than the 44 ids checked below, so that rows without an id have a place to be
  // counted.
  std::vector<int> id_count(45, 0);
  for (const BehaviourInfo& row : builtin_behaviour_list()) {
    EXPECT_TRUE(routines.insert(row.behaviour.routine).second) << row.qualified_name;
    ++id_count[builtin_behaviour_id(row.behaviour)];
  }
  for (int id = 0; id < 44; ++id) EXPECT_EQ(id_count[id], 1) << "id " << id;
  // Having no fast-path id is normal for a builtin: the String constructor has one, the Array
  // constructor does not.
  EXPECT_EQ(builtin_behaviour_id(stored_plain(&behaviours::Math_exp)), kNoFastPathId);
  EXPECT_EQ(builtin_behaviour_id(stored_constructor(&behaviours::String_constructor)), 22);
  EXPECT_EQ(builtin_behaviour_id(stored_constructor(&behaviours::Array_constructor)), kNoFastPathId);
  // A routine outside the list has no id either.
  EXPECT_EQ(builtin_behaviour_id(stored_plain(&testing_support::test_returns_undefined)), kNoFastPathId);
}

TEST_F(BuildersTest, StubsAndTheBuiltBehaviours) {
  Value arg = Value::integer(1);
  ArgumentsList args(&arg, 1);
  for (const BehaviourInfo& row : builtin_behaviour_list()) {
    if (!row.stub) continue;
    // The stored pointer has lost its signature, so the kind decides which type to cast it back to
    // before the call. Calling through the wrong type would be undefined behaviour; constructors
    // take one argument more.
    Completion<Value> c = row.behaviour.kind == BehaviourKind::Plain
                              ? reinterpret_cast<PlainBehaviour>(row.behaviour.routine)(a, Value::undefined(), args)
                              : reinterpret_cast<ConstructorBehaviour>(row.behaviour.routine)(
                                    a, Value::undefined(), args, Object::none());
    EXPECT_EQ(error_message(c), "Error: " + std::string(row.qualified_name) + " is not implemented yet");
  }
  // The receiver and arguments make no difference to the first two behaviours, while the third
  // hands the receiver back unchanged.
  EXPECT_EQ(error_message(behaviours::throw_type_error(a, Value::integer(3), args)),
            "TypeError: 'caller', 'callee', and 'arguments' properties may not be accessed on strict mode functions "
            "or the arguments objects for calls to them");
  Completion<Value> u = behaviours::function_prototype_returns_undefined(a, Value::integer(3), args);
  ASSERT_FALSE(u.is_throw());
  EXPECT_EQ(u.value(), Value::undefined());
  Completion<Value> self = behaviours::return_this_value(a, Value::integer(3), {});
  EXPECT_EQ(self.value(), Value::integer(3));
}

TEST_F(BuildersTest, CreateBuiltinFunctionMakesABackingObjectOnlyWhenItNeedsOne) {
  struct Case {
    Object prototype;
    std::uint32_t length;
    bool backing;
  };
  Object other = obj(make());
  // A backing object is needed when the prototype is not the default or the length does not fit a
  // byte. Naming the function prototype explicitly counts as the default and needs none.
  for (Case c : {Case{Object::none(), 2, false}, Case{function_prototype(), 2, false}, Case{other, 2, true},
                 Case{Object::none(), 300, true}}) {
    BuiltinFunctionDescription d;
    d.prototype = c.prototype;
    d.name = "x";
    d.prefix = "get";
    d.length = c.length;
    BaseIndex<BuiltinFunctionRecord> f = create_builtin_function(a, &testing_support::test_returns_undefined, d);
    const BuiltinFunctionRecord& r = heap.get(f);
    // The prefix and the name are joined with one space.
    EXPECT_EQ(text_of(r.name), "get x");
    EXPECT_EQ(r.fast_path_id, kNoFastPathId);
    EXPECT_EQ(r.realm, realm.realm);
    // Lengths of 2 are stored as they are, and 300 is cut to 255 in the record.
    EXPECT_EQ(r.length, std::min<std::uint32_t>(c.length, 255));
    ASSERT_EQ(r.backing.is_none(), !c.backing);
    if (!c.backing) continue;
    EXPECT_EQ(own_keys(r.backing.get()), (std::vector<std::string>{"length", "name"}));
    // In the case with length 300 no prototype was given, so the backing object falls back to the
    // function prototype.
    EXPECT_EQ(ordinary_shape_prototype(heap, r.backing.get()), c.prototype.is_none() ? function_prototype() : other);
    EXPECT_EQ(shape_keys(heap, r.backing.get()).values[0], Value::integer(c.length));
  }
  // A name of 8 bytes or more is a heap string.
  BuiltinFunctionDescription long_name;
  long_name.name = "fetchSomething";
  EXPECT_EQ(heap.get(create_builtin_function(a, &testing_support::test_returns_undefined, long_name)).name.tag(),
            Tag::String);
}

TEST_F(BuildersTest, IntrinsicHandleSumsStopAtOverflowAndAllOnes) {
  EXPECT_EQ(intrinsic_handle_sum(10, 5), 15u);
  // 0xFFFFFFF0 + 0x20 passes the 32-bit range and stops as an overflow. Adding 0x0F gives exactly
  // 0xFFFFFFFF, which fits but is not allowed as an index, so it has its own message.
  EXPECT_EQ(fatal_message([] { (void)intrinsic_handle_sum(0xFFFFFFF0u, 0x20); }), "attempt to add with overflow");
  EXPECT_EQ(fatal_message([] { (void)intrinsic_handle_sum(0xFFFFFFF0u, 0x0F); }), "assertion failed: index != u32::MAX");
  // This prototype id has no object position, so asking for one is fatal whatever the base.
  EXPECT_EQ(fatal_message([] { (void)intrinsic_id_of_object(1, PrototypeIntrinsicId::MapIteratorPrototype); }),
            "internal error: entered unreachable code");
  // The result is the base plus a fixed offset for each prototype: 100 + 33 for PromisePrototype
  // and 100 + 28 for ArrayBufferPrototype. Reordering the intrinsics would change these numbers.
  EXPECT_EQ(intrinsic_id_of_object(100, PrototypeIntrinsicId::PromisePrototype).raw(), 133u);
  EXPECT_EQ(intrinsic_id_of_object(100, PrototypeIntrinsicId::ArrayBufferPrototype).raw(), 128u);
}

}  // namespace
}  // namespace kelvo
