// Unmapped arguments objects made from a run's argument list.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/arguments.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// Builds unmapped arguments objects from the argument slice recorded in an interpreter state and
// checks their properties, shapes and failures. `enter` roots a list in the agent's scoped
// collections and pushes a slice record holding its index; `create` then runs the service and
// takes the object from `vm.result`. `entry` remembers that index, so `list` needs an earlier
// `enter`, and tests that enter repeatedly cut the collections back to it first.
class ArgumentsTest : public testing_support::FullRealmTest {
 protected:
  // An interpreter state whose argument-slice record names a rooted list.
  void enter(std::vector<Value> args, std::uint32_t cursor = 0) {
    entry = arguments_list_push_scoped(a, args);
    // The cursor is set on the stored list after the push, which takes just the values. It stands
    // for arguments already consumed.
    std::get<ScopedArgumentsList>(a.scoped_collections.at_mut(entry.index)).cursor = cursor;
    vm.iterator_stack.push_back(VmIteratorRecord::slice(entry.index));
  }
  Object create() {
    Completion<void> c = create_unmapped_arguments_object(a, vm);
    EXPECT_FALSE(c.is_throw());
    EXPECT_EQ(vm.result.tag(), Tag::Arguments);
    // The completion carries no value, so it tells only whether the service threw; the object
    // itself arrives through the result register.
    return Object::make(Tag::Arguments, vm.result.handle());
  }
  const ScopedArgumentsList& list() { return std::get<ScopedArgumentsList>(a.scoped_collections.at(entry.index)); }
  std::optional<PropertyDescriptor> own(Object o, PropertyKey k) {
    return object_internal_get_own_property(a, o, k).value();
  }

  Vm vm;
  ScopedArgumentsIndex entry;
};

TEST_F(ArgumentsTest, PropertiesInShapeOrderWithTheirAttributes) {
  enter({Value::integer(1), str("b")});
  Object o = create();
  EXPECT_EQ(own_keys(o), (std::vector<std::string>{"0", "1", "length", "callee", "Symbol(\"Symbol.iterator\")"}));
  EXPECT_EQ(*own(o, key("length")), PropertyDescriptor::data(Value::integer(2), true, false, true));
  Value thrower = intrinsic_function(in(), IntrinsicFunction::ThrowTypeError).value();
  EXPECT_EQ(*own(o, key("callee")), PropertyDescriptor::accessor(thrower, thrower, false, false));
  // A well-known symbol's handle is its enumerator value, so the key can be made without a lookup.
  PropertyKey iterator =
      PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  EXPECT_EQ(*own(o, iterator),
            PropertyDescriptor::data(intrinsic_function(in(), IntrinsicFunction::ArrayPrototype_values).value(), true,
                                     false, true));
  EXPECT_EQ(*own(o, PropertyKey::integer(1)), PropertyDescriptor::data(str("b"), true, true, true));
  EXPECT_EQ(object_internal_get_prototype_of(a, o).value(), object_prototype());

  // Unmapped: writing an element leaves the argument list alone.
  ASSERT_TRUE(object_internal_set(a, o, PropertyKey::integer(0), Value::integer(9), o.value()).value());
  EXPECT_EQ(list().values[0], Value::integer(1));
  EXPECT_EQ(get_value(o, "0"), Value::integer(9));

  // Reading or writing "callee" throws the %ThrowTypeError% error (the call
  // may collect: the object is read back from its root).
  RootScope scope(a);
  RootWord kept = scoped_root_value_word(a, o.value());
  // Compares the error kind in front of the colon and leaves the message text open.
  EXPECT_EQ(thrown(get(a, o, key("callee"))).substr(0, 2), "6:");
  o = Object::make(Tag::Arguments, scoped_value_get(a, kept).handle());
  EXPECT_EQ(thrown(object_internal_set(a, o, key("callee"), Value::integer(1), o.value())).substr(0, 2), "6:");
}

TEST_F(ArgumentsTest, OnlyArgumentsPastTheCursorCountAndTheListIsLeftAsItWas) {
  enter({Value::integer(1), Value::integer(2), Value::integer(3)}, 1);
  Object o = create();
  EXPECT_EQ(get_value(o, "length"), Value::integer(2));
  // Index 0 of the object is list position cursor + 0 = 1, which holds 2. The length is 3 - 1 = 2.
  EXPECT_EQ(get_value(o, "0"), Value::integer(2));
  EXPECT_EQ(get_value(o, "1"), Value::integer(3));
  // Making the object reads the arguments without consuming them, so the list and its cursor must
  // be unchanged.
  EXPECT_EQ(list().values.size(), 3u);
  EXPECT_EQ(list().cursor, 1u);
  // The first list is dropped before the state is replaced, because the slice record that named it
  // goes away with the old `vm`.
  a.scoped_collections.cut_to(entry.index);

  // None at all: "length" 0 and no integer keys.
  vm = Vm();
  enter({});
  EXPECT_EQ(own_keys(create()), (std::vector<std::string>{"length", "callee", "Symbol(\"Symbol.iterator\")"}));
}

TEST_F(ArgumentsTest, ShapesOfUpToEightArgumentsAreCached) {
  // 0 and 8 are the ends of the cached range, 3 lies inside it and 9 is the first count beyond it.
  for (std::size_t n : {0u, 3u, 8u, 9u}) {
    vm = Vm();
    enter(std::vector<Value>(n, Value::integer(0)));
    Object first = create();
    // The shape is copied out before the second object is made, so the later comparison needs no
    // handle to `first`.
    ShapeWord shape = heap.get(BaseIndex<ObjectRecord>::from_raw(first.handle())).shape;
    if (n < 9) {
      EXPECT_EQ(heap.arguments_shapes[n].shape, shape) << n;
      EXPECT_EQ(heap.arguments_shapes[n].prototype, object_prototype()) << n;
    }
    Object second = create();
    // This holds for nine arguments as well: without a cache entry, the same count still leads to
    // the same shape.
    EXPECT_EQ(heap.get(BaseIndex<ObjectRecord>::from_raw(second.handle())).shape, shape) << n;
    EXPECT_EQ(get_value(second, "length"), Value::integer(static_cast<std::int64_t>(n)));
    a.scoped_collections.cut_to(entry.index);
  }
}

TEST_F(ArgumentsTest, ACallWithoutArgumentsHasTheEmptyRecord) {
  // An inline call without arguments pushes the exhausted record, no list.
  vm.iterator_stack.push_back(VmIteratorRecord{});
  Object o = create();
  EXPECT_EQ(get_value(o, "length"), Value::integer(0));
  EXPECT_EQ(own_keys(o), (std::vector<std::string>{"length", "callee", "Symbol(\"Symbol.iterator\")"}));
}

TEST_F(ArgumentsTest, ARunWithoutItsArgumentSliceIsABrokenInvariant) {
  // Here the iterator stack is empty. The compared text is what the helper returns when nothing
  // stopped, so any other text passes.
  EXPECT_NE(fatal_message([&] { (void)create_unmapped_arguments_object(a, vm); }), "<no fatal stop>");
  // A record of another kind is no substitute for the argument slice, and this time the exact
  // message is checked.
  vm.iterator_stack.push_back(VmIteratorRecord::with_kind(VmIteratorRecord::ArrayValues, Value::undefined()));
  EXPECT_EQ(fatal_message([&] { (void)create_unmapped_arguments_object(a, vm); }),
            "ScopedArgumentsList used outside of its with_scoped call");
}

}  // namespace
}  // namespace kelvo
