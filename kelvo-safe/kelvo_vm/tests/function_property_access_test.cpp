// Function objects' "length" and "name" from their records, their backing
// objects, and the no-user-code [[Get]] over them.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/property_access.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// Exercises property reads on function objects, first while a function is just a record, then
// after a define has brought its backing object into being. The fixture makes script functions on
// the test heap, wraps raw handles as FunctionValue, and reads through get, which passes the
// result of function_try_get to function_get_finish. The tests watch heap.objects and backing_slot
// to tell whether an operation created the object. Handles can change in a collection, so a value
// needed after a getter runs is held in a RootScope.
class FunctionAccessTest : public testing_support::ObjectsTest {
 protected:
  FunctionAccessTest() { a.execution_contexts.back().code = ExecutionContext::CodeState{}; }
  // The length comes from the expected argument count given at creation; the name is set in a
  // second step. Neither creates the backing object, which the first test relies on.
  BaseIndex<ECMAScriptFunctionRecord> script_function(const char* name, std::uint32_t length) {
    OrdinaryFunctionParams p;
    p.expected_argument_count = length;
    BaseIndex<ECMAScriptFunctionRecord> f = ordinary_function_create(a, p);
    set_function_name(a, f, key(name));
    return f;
  }
  // The tag is not checked against the record, so the caller must pair a handle with the vector it
  // came from: the same raw number names a different record under another tag.
  static FunctionValue fn(Tag tag, std::uint32_t handle) {
    return FunctionValue::unchecked(Value::heap(tag, handle));
  }
  // A throw is recorded as a failed expectation and turned into an empty Value, so the test goes
  // on to its other checks.
  Value get(FunctionValue f, const std::string& k) {
    Completion<Value> c = function_get_finish(a, f, key(k), function_try_get(a, f, key(k)));
    EXPECT_FALSE(c.is_throw());
    return c.is_throw() ? Value() : c.value();
  }
  std::string text(Value v) { return v.is_string() ? std::string(string_bytes(heap, v)) : "<not a string>"; }
};

TEST_F(FunctionAccessTest, LengthAndNameComeFromTheRecordWithoutABackingObject) {
  BaseIndex<ECMAScriptFunctionRecord> f = script_function("f", 2);
  BoundFunctionRecord bound_record;
  bound_record.target = fn(Tag::ECMAScriptFunction, f.raw());
  bound_record.name = string_from_text(heap, "bound f");
  BaseIndex<BoundFunctionRecord> bound = heap.push(std::move(bound_record));
  BaseIndex<PromiseResolvingFunctionRecord> resolve = heap.push(PromiseResolvingFunctionRecord{});
  PromiseFinallyFunctionRecord thunk_record;
  thunk_record.kind = PromiseFinallyFunctionRecord::Kind::ValueThunk;
  BaseIndex<PromiseFinallyFunctionRecord> thunk = heap.push(std::move(thunk_record));
  struct Case {
    FunctionValue f;
    std::int64_t length;
    const char* name;
  };
  // The bound record sets no length, so 0 is expected although its target has 2: the read does not
  // go through to the target.
  const Case cases[] = {
      {fn(Tag::ECMAScriptFunction, f.raw()), 2, "f"},
      {fn(Tag::BoundFunction, bound.raw()), 0, "bound f"},
      {fn(Tag::BuiltinPromiseResolvingFunction, resolve.raw()), 1, ""},
      {fn(Tag::BuiltinPromiseFinallyFunction, thunk.raw()), 0, ""},
  };
  // Taken after the records are made, so a difference below can come only from the reads.
  std::size_t objects = heap.objects.size();
  for (const Case& c : cases) {
    EXPECT_EQ(get(c.f, "length"), Value::integer(c.length));
    EXPECT_EQ(text(get(c.f, "name")), c.name);
  }
  EXPECT_EQ(heap.objects.size(), objects);  // nothing allocated
  EXPECT_TRUE(heap.get(f).backing_slot.is_none());
}

TEST_F(FunctionAccessTest, DefiningAPropertyMakesTheBackingObjectWithLengthAndNameFirst) {
  BaseIndex<ECMAScriptFunctionRecord> f = script_function("f", 3);
  Object o = ecmascript_function_object(f);
  ASSERT_TRUE(object_internal_define_own_property(a, o, key("x"), PropertyDescriptor::data(Value::integer(1), true, true, true))
                  .value());
  ASSERT_FALSE(heap.get(f).backing_slot.is_none());
  BaseIndex<ObjectRecord> backing = heap.get(f).backing_slot.get();
  // Defining x is what triggers the object, yet length and name take positions 0 and 1 and x comes
  // third.
  EXPECT_EQ(shape_find_key(heap, backing, key("length")).position, 0u);
  EXPECT_EQ(shape_find_key(heap, backing, key("name")).position, 1u);
  EXPECT_EQ(shape_find_key(heap, backing, key("x")).position, 2u);
  Object function_prototype = intrinsic_function(heap.get(realm.realm).intrinsics, IntrinsicFunction::FunctionPrototype);
  EXPECT_EQ(ordinary_shape_prototype(heap, backing), function_prototype);
  EXPECT_EQ(function_try_get_prototype_of(a, FunctionValue::unchecked(o.value())), function_prototype);
  for (const char* k : {"length", "name"}) {
    auto d = ordinary_find_own_property(a, o, backing, key(k));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->writable, kFlagFalse);
    EXPECT_EQ(d->enumerable, kFlagFalse);
    // The delete of name further down needs this flag to succeed.
    EXPECT_EQ(d->configurable, kFlagTrue);
  }
  EXPECT_EQ(fatal_message([&] { ecmascript_function_create_backing_object(a, f); }),
            "assertion failed: self.get_backing_object(agent).is_none()");

  // Once deleted, "name" is looked up along the prototype chain: the record
  // is not asked again.
  ASSERT_TRUE(object_internal_delete(a, o, key("name")).value());
  FunctionValue fv = FunctionValue::unchecked(o.value());
  Completion<Value> inherited = object_internal_get(a, function_prototype, key("name"), function_prototype.value());
  EXPECT_EQ(get(fv, "name"), inherited.value());
  EXPECT_NE(text(get(fv, "name")), "f");
}

TEST_F(FunctionAccessTest, AGetterOnAFunctionRunsWithTheFunctionAsThis) {
  BaseIndex<ECMAScriptFunctionRecord> f = script_function("f", 0);
  Object o = ecmascript_function_object(f);
  BuiltinFunctionDescription d;
  d.name = "g";
  BaseIndex<BuiltinFunctionRecord> getter = create_builtin_function(a, behaviours::return_this_value, d);
  ASSERT_TRUE(object_internal_define_own_property(
                  a, o, key("self"),
                  PropertyDescriptor::accessor(Value::heap(Tag::BuiltinFunction, getter.raw()), Value::undefined(), false,
                                               true))
                  .value());
  FunctionValue fv = FunctionValue::unchecked(o.value());
  // The try step just reports the getter; running it is left to function_get_finish inside get.
  EXPECT_EQ(function_try_get(a, fv, key("self")).value().kind, TryGetResult::Kind::Getter);
  EXPECT_EQ(get(fv, "missing"), Value::undefined());
  // The getter's call may collect and move the function: it is kept rooted.
  RootScope scope(a);
  RootWord kept = scoped_root_value_word(a, o.value());
  Value self = get(fv, "self");
  // Compared with the rooted word and not with o, whose handle may be out of date after the call.
  EXPECT_EQ(self, scoped_value_get(a, kept));
}

}  // namespace
}  // namespace kelvo
