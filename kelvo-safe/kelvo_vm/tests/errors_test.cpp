// Error objects: the record-only form of engine errors, the backing object
// made on first need, the constructors and Error.prototype.toString.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

// Checks how errors behave as objects, through the same internal calls the engine uses. Errors
// come from error_from_static_message, from constructing or calling the intrinsic constructors, or
// from a throw whose kind and message the fixture's thrown() turns into text. The tests then read
// keys, descriptors and prototypes back, and has_backing tells whether the record alone still
// holds the properties. The AggregateError test drives a hand-made iterable whose two native
// functions share the counter g_step. The helpers relabel raw handles without a check, so callers
// must pass values that really are errors.
class ErrorsTest : public FullRealmTest {
 protected:
  Object error(Value v) { return Object::make(Tag::Error, v.handle()); }
  // Looks straight into the ErrorRecord, because property reads give the same answers with or
  // without a backing object.
  bool has_backing(Object e) { return !heap.get(BaseIndex<ErrorRecord>::from_raw(e.handle())).backing.is_none(); }
  FunctionValue ctor(IntrinsicFunction f) {
    return FunctionValue::unchecked(intrinsic_function(in(), f).value());
  }
  // The arguments are taken by value so that the span points into a vector that lives until the
  // constructor has returned.
  Completion<Value> construct(IntrinsicFunction f, std::vector<Value> args) {
    return construct_value(a, ctor(f), std::span<Value>(args.data(), args.size()));
  }
  // A throw is recorded as a failure and replaced by undefined, so a table of cases can still be
  // built to its end.
  Value made(Completion<Value> c) {
    EXPECT_EQ(thrown(c), "ok");
    return c.is_throw() ? Value::undefined() : c.value();
  }
  // The enum's number serves directly as the symbol's handle, so this is the same key that the
  // iteration code looks up.
  Value symbol() { return Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)); }
};

TEST_F(ErrorsTest, AnEngineErrorKeepsMessageAndCauseInItsRecord) {
  Object e = error(error_from_static_message(a, ErrorKind::TypeError, "bad thing"));
  EXPECT_EQ(own_keys(e), std::vector<std::string>{"message"});
  // No property slot exists yet, so the descriptor has to be worked out from the record: writable
  // and configurable, but not enumerable.
  auto d = object_internal_get_own_property(a, e, key("message"));
  ASSERT_TRUE(d.value().has_value());
  EXPECT_EQ(d.value()->writable, kFlagTrue);
  EXPECT_EQ(d.value()->enumerable, kFlagFalse);
  EXPECT_EQ(d.value()->configurable, kFlagTrue);
  // A string message and a cause are stored in the record.
  ASSERT_EQ(thrown(set_or_throw(a, e, key("message"), str("replaced"))), "ok");
  ASSERT_EQ(thrown(set_or_throw(a, e, key("cause"), Value::integer(3))), "ok");
  // Must stay before the store of "extra" below, which creates the backing object for good.
  EXPECT_FALSE(has_backing(e));
  EXPECT_EQ((std::vector<std::string>{"message", "cause"}), own_keys(e));
  // With no backing object to hold a prototype, the answer has to come from the error's kind and
  // the realm.
  EXPECT_EQ(object_internal_prototype(a, e), intrinsic_object(in(), IntrinsicObject::TypeErrorPrototype));
  // Any other property makes the backing object, message and cause first.
  put(e, "extra", Value::integer(1));
  EXPECT_TRUE(has_backing(e));
  // "message" and "cause" keep their places ahead of "extra", so a script cannot tell from the key
  // order when the backing object was made.
  EXPECT_EQ((std::vector<std::string>{"message", "cause", "extra"}), own_keys(e));
  EXPECT_EQ(text(get_value(e, "message")), "replaced");
  EXPECT_EQ(get_value(e, "cause"), Value::integer(3));
}

TEST_F(ErrorsTest, ANonStringMessageTakesTheOrdinaryPath) {
  Object e = error(error_from_static_message(a, ErrorKind::Error, "m"));
  ASSERT_EQ(thrown(set_or_throw(a, e, key("message"), Value::integer(4))), "ok");
  // An integer message is kept as the integer 4, not turned into a string, and so it needs the
  // backing object.
  EXPECT_TRUE(has_backing(e));
  EXPECT_EQ(get_value(e, "message"), Value::integer(4));
  EXPECT_EQ(own_keys(e), std::vector<std::string>{"message"});
}

TEST_F(ErrorsTest, ConstructorsDefineMessageAndCause) {
  using F = IntrinsicFunction;
  Object with_cause = object();
  // The property is present but its value is undefined. The "undefined cause" case below shows
  // that presence alone makes the constructor define "cause".
  put(with_cause, "cause", Value::undefined());
  // An undefined message defines no key, while an empty string does. A number is converted first,
  // and options that are a string rather than an object add no cause.
  struct Case {
    const char* what;
    Value error;
    std::vector<std::string> keys;
  } cases[] = {
      {"no argument", made(construct(F::Error, {})), {}},
      {"undefined", made(construct(F::RangeError, {Value::undefined()})), {}},
      {"empty string", made(construct(F::TypeError, {kEmptyString})), {"message"}},
      {"number message", made(construct(F::Error, {Value::integer(12)})), {"message"}},
      {"undefined cause", made(construct(F::Error, {str("m"), with_cause.value()})), {"message", "cause"}},
      {"string options", made(construct(F::Error, {str("m"), str("cause")})), {"message"}},
  };
  for (const Case& c : cases) EXPECT_EQ(own_keys(error(c.error)), c.keys) << c.what;
  // The indices here and below follow the order of the table: cases[3] is the number message,
  // cases[1] the RangeError. A case inserted ahead of them shifts both.
  EXPECT_EQ(text(get_value(error(cases[3].error), "message")), "12");
  EXPECT_EQ(object_internal_prototype(a, error(cases[1].error)),
            intrinsic_object(in(), IntrinsicObject::RangeErrorPrototype));
  // ToString on a symbol throws, so the constructor's own conversion of the message ends the
  // construction. The digit before the colon is the numeric ErrorKind.
  EXPECT_EQ(thrown(construct(F::Error, {symbol()})), "6:Cannot turn Symbol into string");
}

TEST_F(ErrorsTest, CalledWithoutNewTheConstructorIsItsOwnPrototypeSource) {
  Value args[1] = {str("plain call")};
  // The this value is undefined and there is no new target, yet the result must be a full
  // SyntaxError with the usual prototype and message.
  auto r = call_function(a, ctor(IntrinsicFunction::SyntaxError).value(), Value::undefined(), args);
  ASSERT_EQ(thrown(r), "ok");
  EXPECT_EQ(object_internal_prototype(a, error(r.value())),
            intrinsic_object(in(), IntrinsicObject::SyntaxErrorPrototype));
  EXPECT_EQ(text(get_value(error(r.value()), "message")), "plain call");
}

TEST_F(ErrorsTest, AggregateErrorRefusesWhatIsNotIterable) {
  using F = IntrinsicFunction;
  Object bad = object();
  put(bad, "x", Value::integer(0));
  // put() takes text keys, so a symbol key is defined directly. Its value, the integer 1, is
  // present but cannot be called.
  AllocResult<bool> d = ordinary_define_own_property(a, bad, PropertyKey::from_value_unchecked(symbol()),
                                                     PropertyDescriptor::data(Value::integer(1), true, true, true));
  ASSERT_TRUE(d.ok() && d.value());
  // The three refusals come from different steps: 1 has no iterator method at all, null cannot
  // even be looked up on, and bad has a method that is not callable.
  EXPECT_EQ(thrown(construct(F::AggregateError, {Value::integer(1)})), "6:Iterator method cannot be undefined");
  EXPECT_EQ(thrown(construct(F::AggregateError, {Value::null()})), "6:Argument cannot be converted into an object");
  EXPECT_EQ(thrown(construct(F::AggregateError, {bad.value()})), "6:not a function");
}

// An iterable of two values: its Symbol.iterator method answers the
// iterator object (its this), whose next answers 1, then 2, then done.
int g_step = 0;
// Resetting the counter here lets an iteration start from 1 again, whatever an earlier one left
// behind.
Completion<Value> self_iterator(Agent&, Value this_value, ArgumentsList) {
  g_step = 0;
  return this_value;
}
// done is worked out before the counter moves. With g_step 0 the result is {done: false, value:
// 1}, with 1 it is {done: false, value: 2}, and with 2 it is {done: true, value: 3}, whose value
// the consumer must ignore.
Completion<Value> next_step(Agent& agent, Value, ArgumentsList) {
  Object result = Object::make(Tag::Object, ordinary_object_create_empty(agent, Object::none()).raw());
  bool done = g_step >= 2;
  Value value = Value::integer(++g_step);
  // The names are literals because property_key_from_text keeps a view of its text, which must
  // outlive the heap.
  for (auto [name, v] : {std::pair<const char*, Value>{"done", Value::boolean(done)}, {"value", value}}) {
    AllocResult<bool> r = ordinary_define_own_property(agent, result, property_key_from_text(agent.heap, name),
                                                       PropertyDescriptor::data(v, true, true, true));
    if (!r.ok()) return Thrown{Value::undefined()};
  }
  return result.value();
}

TEST_F(ErrorsTest, AggregateErrorKeysMessageCauseErrorsInOrder) {
  RootScope scope(a);
  Object iterable = object();
  AllocResult<bool> d = ordinary_define_own_property(a, iterable, PropertyKey::from_value_unchecked(symbol()),
                                                     PropertyDescriptor::data(native(self_iterator).value(), true, true, true));
  ASSERT_TRUE(d.ok() && d.value());
  put(iterable, "next", native(next_step).value());
  Object options = object();
  put(options, "cause", Value::integer(9));
  Value e = made(construct(IntrinsicFunction::AggregateError, {iterable.value(), str("several"), options.value()}));
  EXPECT_EQ((std::vector<std::string>{"message", "cause", "errors"}), own_keys(error(e)));
  Object errors = Object::make(Tag::Array, get_value(error(e), "errors").handle());
  // Two elements and no "2": the 3 that came along with done was dropped.
  EXPECT_EQ(own_keys(errors), (std::vector<std::string>{"0", "1", "length"}));
  EXPECT_EQ(get_value(errors, "1"), Value::integer(2));
  auto hidden = object_internal_get_own_property(a, error(e), key("errors"));
  EXPECT_EQ(hidden.value()->enumerable, kFlagFalse);
}

TEST_F(ErrorsTest, ToStringJoinsNameAndMessage) {
  // Taken from Error.prototype itself so that it can be called on plain objects, since toString
  // needs just an object as its this.
  Value to_string = get_value(intrinsic_object(in(), IntrinsicObject::ErrorPrototype), "toString");
  // nullopt leaves the property out, while "" defines it as empty. A missing name falls back to
  // "Error", but an empty one leaves the message standing alone, without the colon.
  struct Case {
    std::optional<const char*> name, message;
    const char* expected;
  } cases[] = {
      {std::nullopt, std::nullopt, "Error"},
      {"", "only the message", "only the message"},
      {"Named", "", "Named"},
      {"Named", "said", "Named: said"},
  };
  for (const Case& c : cases) {
    // object() replaces a none prototype with Object.prototype, so an empty object without a
    // prototype is passed instead. The chain then holds no name, message or toString of its own.
    Object o = object(Object::make(Tag::Object, ordinary_object_create_empty(a, Object::none()).raw()));
    if (c.name) put(o, "name", str(*c.name));
    if (c.message) put(o, "message", str(*c.message));
    auto r = call_function(a, to_string, o.value(), {});
    ASSERT_EQ(thrown(r), "ok");
    EXPECT_EQ(text(r.value()), c.expected);
  }
  EXPECT_EQ(thrown(call_function(a, to_string, Value::integer(1), {})), "6:'this' is not an object");
}

}  // namespace
}  // namespace kelvo
