// [[GetOwnProperty]] of the kinds that answer keys from their own record:
// function kinds without a backing object, String wrappers, arrays with
// holes and RegExp's lastIndex.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise_finally_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

// Each test builds an object of one special kind, often straight from its heap record, and
// compares whole property descriptors, so a wrong attribute fails as surely as a wrong value. Some
// tests then change the object or its record and ask again, to see where the answer comes from. An
// empty optional means that the object has no such own property.
class OwnPropertyKindsTest : public FullRealmTest {
 protected:
  std::optional<PropertyDescriptor> own(Object o, const std::string& k) { return own(o, key(k)); }
  // A throw is recorded as a failure and then reported as absent, so a test that expects an absent
  // property still fails if the lookup threw.
  std::optional<PropertyDescriptor> own(Object o, PropertyKey k) {
    auto r = object_internal_get_own_property(a, o, k);
    EXPECT_FALSE(r.is_throw());
    return r.is_throw() ? std::nullopt : r.value();
  }
  static Object as_object(FunctionValue f) { return Object::make(f.value().tag(), f.value().handle()); }
  // Not writable, not enumerable but configurable: the attributes the standard gives to the length
  // and name of built-in functions.
  static PropertyDescriptor fixed(Value v) { return PropertyDescriptor::data(v, false, false, true); }
};

TEST_F(OwnPropertyKindsTest, PromiseResolvingFunctionsAnswerFromTheRecordUntilTheyHaveABackingObject) {
  // The record is pushed onto the heap by itself, so at first length and name can only be derived
  // from the function's kind.
  Object f = Object::make(Tag::BuiltinPromiseResolvingFunction, heap.push(PromiseResolvingFunctionRecord{}).raw());
  EXPECT_EQ(own(f, "length"), fixed(Value::integer(1)));
  EXPECT_EQ(own(f, "name"), fixed(kEmptyString));
  EXPECT_EQ(own(f, "other"), std::nullopt);
  put(f, "extra", Value::integer(3));
  // The property is not writable, but it is configurable, so redefining its value is allowed. The
  // next read must give 7 and not the built-in 1.
  ASSERT_TRUE(ordinary_define_own_property(a, f, key("length"), PropertyDescriptor::data(Value::integer(7), false, false, true))
                  .value());
  EXPECT_EQ(own(f, "length"), fixed(Value::integer(7)));
  EXPECT_EQ(own(f, "extra"), PropertyDescriptor::data(Value::integer(3), true, true, true));
}

TEST_F(OwnPropertyKindsTest, PromiseFinallyLengthFollowsItsKind) {
  using Kind = PromiseFinallyFunctionRecord::Kind;
  struct Case {
    Kind kind;
    std::int64_t length;
  } cases[] = {{Kind::ThenFinally, 1}, {Kind::CatchFinally, 1}, {Kind::ValueThunk, 0}, {Kind::Thrower, 0}};
  for (const Case& c : cases) {
    // The record is left at its defaults except for the kind, so the expected lengths, 1 for the
    // two finally kinds and 0 for the other two, can depend on nothing else.
    PromiseFinallyFunctionRecord r;
    r.kind = c.kind;
    Object f = as_object(heap_push_promise_finally_function(heap, r));
    EXPECT_EQ(own(f, "length"), fixed(Value::integer(c.length))) << static_cast<int>(c.kind);
    EXPECT_EQ(own(f, "name"), fixed(kEmptyString));
  }
}

TEST_F(OwnPropertyKindsTest, BuiltinConstructorsWithoutBackingAnswerTheirName) {
  BuiltinConstructorRecord r;
  r.name = str("Klass");
  r.realm = realm;
  Object f = as_object(heap_push_builtin_constructor(heap, r));
  EXPECT_EQ(own(f, "name"), fixed(str("Klass")));
  // With no prototype in the record, the key is reported as absent and not as a property holding
  // undefined.
  EXPECT_EQ(own(f, "prototype"), std::nullopt);
  // Asking for the length of a bare record like this one stops the program. The test looks only
  // for the key's name in the message, so the rest of the wording may change.
  EXPECT_NE(testing_support::fatal_message([&] { (void)own(f, "length"); }).find("length"), std::string::npos);
}

TEST_F(OwnPropertyKindsTest, StringWrappersKeepTheirIndexKeysAndLength) {
  Object w = heap_push_primitive_object(heap, str("ab"));
  // Adding an ordinary property must not disturb the keys that come from the string: index 1 is
  // still "b" and length is still 2. Index 2 lies just past the end and is absent.
  put(w, "x", Value::integer(1));
  EXPECT_EQ(own(w, PropertyKey::integer(1)), PropertyDescriptor::data(str("b"), false, true, false));
  EXPECT_EQ(own(w, "length"), PropertyDescriptor::data(Value::integer(2), false, false, false));
  EXPECT_EQ(own(w, PropertyKey::integer(2)), std::nullopt);
  EXPECT_EQ(own(w, "x"), PropertyDescriptor::data(Value::integer(1), true, true, true));
}

TEST_F(OwnPropertyKindsTest, ArraysWithHolesAndAFrozenLength) {
  // The default Value marks a hole. Index 1 is therefore absent although it lies below the length
  // of 3, just as index 3 is absent for lying beyond it.
  Value values[] = {Value::integer(1), Value(), Value::integer(3)};
  Object arr = Object::make(Tag::Array, create_array_from_list(a, values).handle());
  EXPECT_EQ(own(arr, PropertyKey::integer(0)), PropertyDescriptor::data(Value::integer(1), true, true, true));
  EXPECT_EQ(own(arr, PropertyKey::integer(1)), std::nullopt);
  EXPECT_EQ(own(arr, PropertyKey::integer(3)), std::nullopt);
  EXPECT_EQ(own(arr, "length"), PropertyDescriptor::data(Value::integer(3), true, false, false));
  // Only writable is set, so the value and the other attributes must survive. The length is not
  // configurable, yet the change from writable to read-only is still permitted.
  PropertyDescriptor freeze;
  freeze.writable = kFlagFalse;
  ASSERT_TRUE(object_internal_define_own_property(a, arr, key("length"), freeze).value());
  EXPECT_EQ(own(arr, "length"), PropertyDescriptor::data(Value::integer(3), false, false, false));
}

TEST_F(OwnPropertyKindsTest, RegExpLastIndexComesFromTheRecord) {
  RegExpRecord r;
  r.last_index = 4;
  Object re = heap_create_regexp(heap, std::move(r));
  EXPECT_EQ(own(re, "lastIndex"), PropertyDescriptor::data(Value::integer(4), true, false, false));
  EXPECT_EQ(own(re, "source"), std::nullopt);
  // The record is changed in place, past the property operations. This one number is reported as
  // undefined and not as 4294967295, while the attributes stay the same.
  heap.get(BaseIndex<RegExpRecord>::from_raw(re.handle())).last_index = 0xFFFFFFFFu;
  EXPECT_EQ(own(re, "lastIndex"), PropertyDescriptor::data(Value::undefined(), true, false, false));
}

}  // namespace
}  // namespace kelvo
