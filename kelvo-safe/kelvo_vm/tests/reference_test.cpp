// References: GetValue and PutValue in their fast and full forms, the
// private element rules and the error texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/reference_ops.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// Runs reads and writes of references through the interpreter's two routes and checks the
// resulting value or exact error text. The fixture sets up a global environment, and its helpers
// turn every outcome into a string, so tests compare plain text. A read goes through the full form
// first and then the fast one, which must agree if it answers; a write goes through one form per
// call, because it changes state. The tests move from names that resolve to nothing, through
// undefined and null bases, ordinary and super properties and private elements, to bindings held
// by a declarative environment.
class ReferenceTest : public testing_support::ObjectsTest {
 protected:
  ReferenceTest() {
    EnvironmentHandle global = testing_support::make_test_global(a, realm.realm);
    ExecutionContext& c = a.execution_contexts[a.execution_contexts.size() - 1];
    // The same environment fills both slots, so name lookup starts at the test global. The
    // variable test later takes this context's lexical environment as the outer one of its block.
    c.code = ExecutionContext::CodeState{global, global, 0, false};
  }
  Value name(const std::string& text) { return string_from_text(heap, text); }
  // %Function.prototype% answers undefined when called: it serves as method, getter and setter.
  Value function() { return proto(PrototypeIntrinsicId::FunctionPrototype).value(); }

  std::string error_text(Value error) {
    // The handle is reinterpreted without a check of the tag, so callers must pass a value known
    // to be an error. Kind and message come straight from the record, with no property lookup that
    // could run a getter.
    const ErrorRecord& e = heap.get(BaseIndex<ErrorRecord>::from_raw(error.handle()));
    // Indexed by the numeric value of the record's kind, so the order here must follow that
    // enumeration.
    static const char* kKinds[] = {"Error", "AggregateError", "EvalError", "RangeError",
                                   "ReferenceError", "SyntaxError", "TypeError", "URIError"};
    return std::string(kKinds[static_cast<int>(e.kind)]) + ": " + string_as_wtf8(a, e.message);
  }
  // Both forms of a read: the same value or the same error text (the fast
  // form may decline).
  // The reference is made again for each form: a getter the full form
  // calls may collect and renumber what it names.
  std::string read(const std::function<Reference()>& make) {
    Completion<Value> full = get_value(a, make());
    // Rendered to text before the fast form runs, so the comparison does not depend on a handle
    // that a later collection could renumber.
    std::string full_text = full.is_throw() ? error_text(full.error().value) : value_debug_format(full.value());
    FastReferenceOutcome fast = reference_get_value(a, make());
    // A declined read is compared with nothing. A test that needs the fast form to answer must
    // call it directly and check the kind, as the property test does for its write.
    if (fast.kind == FastReferenceOutcome::Kind::Value) {
      EXPECT_EQ(value_debug_format(fast.value), full_text);
    } else if (fast.kind == FastReferenceOutcome::Kind::Thrown) {
      EXPECT_EQ(error_text(fast.value), full_text);
    }
    return full_text;
  }
  std::string read(const Reference& r) {
    // Hands out copies of one reference, which suits reads that cannot collect in between;
    // otherwise pass a maker that looks its object up again.
    return read([r] { return r; });
  }
  std::string write(const Reference& r, Value v) {
    Completion<void> full = put_value(a, r, v);
    return full.is_throw() ? error_text(full.error().value) : "done";
  }
  // The reference is taken by value, so a key conversion made during the write stays in this copy
  // and the caller does not see it.
  std::string fast_write(Reference r, Value v) {
    FastReferenceOutcome fast = reference_put_value(a, r, v);
    if (fast.kind == FastReferenceOutcome::Kind::NeedsFull) return "needs full";
    return fast.kind == FastReferenceOutcome::Kind::Thrown ? error_text(fast.value) : "done";
  }
  // An object with private elements 1 (field), 2 (method), 3 (getter only)
  // and 4 (setter only).
  Object with_private_elements() {
    BaseIndex<ObjectRecord> o = make();
    auto define = [&](std::uint32_t id, Value v, ElementDescriptor d) {
      // A true result would mean the definition failed.
      EXPECT_FALSE(property_storage_define(a, o, obj(o), PropertyKey::private_name(id), v, d));
    };
    define(1, Value::integer(10), ElementDescriptor{});
    define(2, function(), ElementDescriptor{7, Value(), Value()});
    // Elements 3 and 4 both pass the function in the descriptor's second slot and leave the third
    // empty; the leading number is what makes one a getter and the other a setter.
    define(3, Value(), ElementDescriptor{15, function(), Value()});
    define(4, Value(), ElementDescriptor{19, function(), Value()});
    return obj(o);
  }
};

TEST_F(ReferenceTest, UnresolvableNames) {
  Value x = name("x");
  EXPECT_EQ(read(make_unresolvable_reference(x, false)), "ReferenceError: x is not defined");
  EXPECT_EQ(write(make_unresolvable_reference(x, true), Value::integer(1)),
            "ReferenceError: Cannot assign to undeclared variable 'x'.");
  EXPECT_EQ(fast_write(make_unresolvable_reference(x, true), Value::integer(1)),
            "ReferenceError: Cannot assign to undeclared variable 'x'.");
  // A sloppy assignment creates a global property, which the name then reads.
  EXPECT_EQ(fast_write(make_unresolvable_reference(x, false), Value::integer(1)), "done");
  // Resolved after the write, because the references above were built as unresolvable and would
  // not pick up the new property.
  std::optional<Reference> r = resolve_binding(a, x, CacheHandle());
  ASSERT_TRUE(r);
  EXPECT_EQ(read(*r), value_debug_format(Value::integer(1)));
  EXPECT_EQ(get_this_value(a, *r), realm_global_object(a, realm.realm).value());
}

TEST_F(ReferenceTest, ReadsThroughUndefinedAndNull) {
  EXPECT_EQ(read(make_property_reference(Value::undefined(), key("x"), false)),
            "TypeError: Cannot read property 'x' of undefined.");
  // A computed key is rendered without converting it: an object key by its
  // kind's description.
  std::string by_object = read(make_property_expression_reference(Value::null(), obj(make()), false));
  // The middle of the message depends on how an object key is described, so just the fixed start
  // and the last eight characters, "of null.", are compared.
  EXPECT_EQ(by_object.rfind("TypeError: Cannot read property '", 0), 0u) << by_object;
  EXPECT_EQ(by_object.substr(by_object.size() - 8), "of null.");
  EXPECT_EQ(read(make_property_expression_reference(Value::undefined(), Value::integer(3), false)),
            "TypeError: Cannot read property '3' of undefined.");
  // A write fails while converting the base to an object, so its text names neither the key nor
  // the base, unlike the read.
  EXPECT_EQ(write(make_property_reference(Value::undefined(), key("x"), true), Value::integer(1)),
            "TypeError: Argument cannot be converted into an object");
}

TEST_F(ReferenceTest, PropertyReadsAndWritesAgreeInBothForms) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "a", Value::integer(1));
  EXPECT_EQ(read(make_property_reference(obj(o), key("a"), false)), value_debug_format(Value::integer(1)));
  EXPECT_EQ(read(make_property_reference(obj(o), key("b"), false)), "Undefined");
  // An expression write converts its key once and leaves the reference in
  // its converted form.
  Reference r = make_property_expression_reference(obj(o), name("b"), true);
  // Called directly with a named reference, because the put rewrites it in place: the string "b"
  // becomes a property key and the variant changes to Property.
  FastReferenceOutcome w = reference_put_value(a, r, Value::integer(2));
  EXPECT_EQ(w.kind, FastReferenceOutcome::Kind::Value);
  EXPECT_TRUE(reference_is(r, ReferenceVariant::Property));
  // Reads through a separately built key, which shows that the converted string names the same
  // property.
  EXPECT_EQ(read(make_property_reference(obj(o), key("b"), false)), value_debug_format(Value::integer(2)));
  // Super references read with their this value as receiver.
  EXPECT_EQ(read(make_super_reference(obj(o), key("a"), Value::integer(9), true)),
            value_debug_format(Value::integer(1)));
  EXPECT_EQ(get_this_value(a, make_super_reference(obj(o), key("a"), Value::integer(9), true)), Value::integer(9));
}

TEST_F(ReferenceTest, PrivateElements) {
  // Accessor calls may collect: the object is rooted and read back.
  ScopedIndex root = scoped_root_object(a, with_private_elements());
  auto ref = [&](Value base, std::uint32_t id) { return make_property_reference(base, PropertyKey::private_name(id), true); };
  auto on_object = [&](std::uint32_t id) {
    // The id is captured by value because the returned maker outlives this call's parameter. The
    // object is fetched from its root each time the maker runs.
    return [&, id] { return ref(scoped_object_get(a, root).value(), id); };
  };
  // Ids 3 and 4 each allow one direction: the getter answers undefined and the setter accepts the
  // value. Id 5 is not defined on the object, so both directions fail with the same text.
  struct Case {
    std::uint32_t id;
    std::string read, write;
  } cases[] = {
      {1, value_debug_format(Value::integer(10)), "done"},
      {2, value_debug_format(function()), "TypeError: cannot assign to private method"},
      {3, "Undefined", "TypeError: setting getter-only private field"},
      {4, "TypeError: can't access private field or method: field was defined without a getter", "done"},
      {5, "TypeError: can't access private field or method: object is not the right class",
       "TypeError: can't access private field or method: object is not the right class"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(on_object(c.id)), c.read) << c.id;
    // Must follow the read: for id 1 the read expects the initial 10, and this write replaces it
    // with the 11 checked after the loop.
    EXPECT_EQ(write(on_object(c.id)(), Value::integer(11)), c.write) << c.id;
  }
  EXPECT_EQ(read(on_object(1)), value_debug_format(Value::integer(11)));
  // Fetched again because the accessor calls in the loop may have moved the object.
  Object o = scoped_object_get(a, root);
  EXPECT_EQ(read(ref(Value::integer(1), 1)),
            "TypeError: can't access private field or method: object is not the right class");
  // The proxy wraps an object that does have element 1, so the errors show that private access is
  // refused at the proxy and not forwarded.
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{o, obj(make())}).raw());
  EXPECT_EQ(read(ref(proxy, 1)),
            "TypeError: can't access private field or method: proxy private fields are not supported yet");
  EXPECT_EQ(write(ref(proxy, 1), Value::integer(1)),
            "TypeError: can't access private field or method: proxy private fields are not supported yet");
}

TEST_F(ReferenceTest, VariableReferencesGoThroughTheirEnvironment) {
  Value x = name("x");
  EnvironmentHandle block = new_declarative_environment(heap, agent_running_code_state(a).lexical);
  // Creates the binding without a value, the state the next two checks need.
  declarative_env_create_immutable_binding(declarative_env_bindings(heap, block), x);
  Reference r = make_variable_reference(x, block, CacheHandle(), true);
  EXPECT_EQ(read(r), "ReferenceError: Could not get value of binding 'x': binding is uninitialized.");
  EXPECT_EQ(write(r, Value::integer(1)), "ReferenceError: Identifier 'x' has not been initialized.");
  // The same reference now meets an initialized constant, so the write error changes from the
  // uninitialized one to the const one.
  declarative_env_initialize_binding(declarative_env_bindings(heap, block), x, Value::integer(1));
  EXPECT_EQ(write(r, Value::integer(2)), "TypeError: invalid assignment to const 'x'");
  // Sloppy mode does not soften this: the assignment to the constant throws here too.
  EXPECT_EQ(write(make_variable_reference(x, block, CacheHandle(), false), Value::integer(2)),
            "TypeError: invalid assignment to const 'x'");
  EXPECT_EQ(reference_debug_text(r),
            "VariableStrict(VariableReference { base: DeclarativeEnvironment(" + std::to_string(block.handle) +
                "), referenced_name: " + value_debug_format(x) + ", cache: 0 })");
  // A name held by a declarative environment has no this value. Asking for one ends in a fatal
  // error and not a throw, so callers must rule such references out first.
  EXPECT_EQ(fatal_message([&] { get_this_value(a, r); }), "internal error: entered unreachable code");
}

}  // namespace
}  // namespace kelvo
