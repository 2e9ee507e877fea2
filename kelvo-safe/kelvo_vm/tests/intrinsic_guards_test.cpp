// The guards that let built-ins iterate arrays without the iterator
// protocol while the realm's array iteration is untouched.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/intrinsic_guards.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

class IntrinsicGuardsTest : public testing_support::FullRealmTest {
 protected:
  // The helpers look up the intrinsics through in() on every call, and values_function() and
  // next_function() still give the original functions after a test has replaced the property,
  // which is what lets a test put them back.
  Object array_prototype() { return intrinsic_array_prototype(in()); }
  Object iterator_prototype() { return intrinsic_object(in(), IntrinsicObject::ArrayIteratorPrototype); }
  Value values_function() { return intrinsic_function(in(), IntrinsicFunction::ArrayPrototype_values).value(); }
  Value next_function() { return intrinsic_function(in(), IntrinsicFunction::ArrayIteratorPrototype_next).value(); }
  PropertyKey iterator_key() {
    // The enum value of a well-known symbol is used directly as its heap handle, so no lookup is
    // needed.
    return PropertyKey::from_value_unchecked(
        Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  }
  Value new_array() {
    Value values[] = {Value::integer(1), Value::integer(2)};
    return create_array_from_list(a, values);
  }
  // Takes the raw handle without looking at the tag, so the caller must pass an array.
  BaseIndex<ArrayRecord> handle(Value array) { return BaseIndex<ArrayRecord>::from_raw(array.handle()); }
  void define(Object o, PropertyKey k, PropertyDescriptor d) {
    auto r = object_internal_define_own_property(a, o, k, d);
    // A refused definition counts as a failure just like a throw. ASSERT returns only from this
    // helper, so the calling test carries on after it.
    ASSERT_TRUE(!r.is_throw() && r.value());
  }
  void set(Object o, PropertyKey k, Value v) { define(o, k, PropertyDescriptor::data(v, true, false, true)); }
  Value other_function() { return native(testkit::test_returns_undefined).value(); }
};

TEST_F(IntrinsicGuardsTest, UntouchedRealmTakesTheShortcut) {
  Value arr = new_array();
  EXPECT_TRUE(array_property_is_intrinsic(a, handle(arr)));
  // Success is reported as the array's own raw handle and failure as 0. Raw handles are one above
  // the record position, so 0 never names an array.
  EXPECT_EQ(array_iteration_is_intrinsic(a, arr, values_function()), arr.handle());
  EXPECT_EQ(array_iteration_is_intrinsic(a, arr, other_function()), 0u);
  EXPECT_EQ(array_iteration_is_intrinsic(a, object().value(), values_function()), 0u);
  EXPECT_FALSE(array_iterator_has_return(a));
  // Searching backwards from position 0 makes this a prefix test, which leaves the index in the
  // message open.
  EXPECT_EQ(fatal_message([&] { (void)array_property_is_intrinsic(a, BaseIndex<ArrayRecord>::from_raw(5000)); })
                .rfind("Invalid handle Array", 0),
            0u);
}

TEST_F(IntrinsicGuardsTest, ReplacedIteratorMethodFailsForEveryArray) {
  Value first = new_array();
  set(array_prototype(), iterator_key(), other_function());
  EXPECT_FALSE(array_property_is_intrinsic(a, handle(first)));
  // An array created after the replacement fails as well.
  EXPECT_FALSE(array_property_is_intrinsic(a, handle(new_array())));
  // Put back, one array shadows it with an own getter.
  set(array_prototype(), iterator_key(), values_function());
  // The guard follows the current property value: restoring the original function is enough to
  // make it pass again.
  EXPECT_TRUE(array_property_is_intrinsic(a, handle(first)));
  Value own = new_array();
  define(Object::make(Tag::Array, own.handle()), iterator_key(),
         PropertyDescriptor::accessor(other_function(), Value::undefined(), true, true));
  // An own property affects only the array that carries it, so the first array still passes.
  EXPECT_FALSE(array_property_is_intrinsic(a, handle(own)));
  EXPECT_TRUE(array_property_is_intrinsic(a, handle(first)));
}

TEST_F(IntrinsicGuardsTest, ReplacedNextFailsBothArrayGuards) {
  Value arr = new_array();
  set(iterator_prototype(), key("next"), other_function());
  EXPECT_FALSE(array_property_is_intrinsic(a, handle(arr)));
  // The method passed in is still the original one; the replaced next alone makes the guard return
  // 0.
  EXPECT_EQ(array_iteration_is_intrinsic(a, arr, values_function()), 0u);
  set(iterator_prototype(), key("next"), next_function());
  EXPECT_TRUE(array_property_is_intrinsic(a, handle(arr)));
}

// The rows run in order on one prototype, each redefining the property left by the row before.
// Undefined and null count as no method, while the number 0 counts as one even though it cannot be
// called.
TEST_F(IntrinsicGuardsTest, ReturnMethodOnTheIteratorPrototype) {
  struct Case {
    const char* what;
    PropertyDescriptor d;
    bool has_return;
  } cases[] = {
      {"undefined", PropertyDescriptor::data(Value::undefined(), true, false, true), false},
      {"null", PropertyDescriptor::data(Value::null(), true, false, true), false},
      {"a number", PropertyDescriptor::data(Value::integer(0), true, false, true), true},
      {"a function", PropertyDescriptor::data(other_function(), true, false, true), true},
      {"a getter", PropertyDescriptor::accessor(other_function(), Value::undefined(), true, true), true},
  };
  for (const Case& c : cases) {
    define(iterator_prototype(), key("return"), c.d);
    EXPECT_EQ(array_iterator_has_return(a), c.has_return) << c.what;
  }
}

TEST_F(IntrinsicGuardsTest, NoRunningContextIsCorrupted) {
  auto saved = std::move(a.execution_contexts);
  // A moved-from container may still hold elements, so it is cleared to make sure that no context
  // is running.
  a.execution_contexts.clear();
  EXPECT_EQ(fatal_message([&] { (void)array_iterator_has_return(a); }), "Agent is corrupted");
  // Puts the contexts back so that the fixture is torn down with the agent as it was set up.
  a.execution_contexts = std::move(saved);
}

}  // namespace
}  // namespace kelvo
