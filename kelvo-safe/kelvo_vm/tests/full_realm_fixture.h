// A fixture with a fully created realm (its intrinsic constructors and
// prototypes built), running in its base context, with short forms for
// keys, plain objects, native functions and thrown errors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo::testing_support {

// Builds an agent and a complete realm for each test and gives tests a compact way to make
// objects, run scripts and compare outcomes. The constructor sets realm, on which the intrinsics,
// native functions and scripts depend. Objects are filled with put and put_getter and read back
// with get_value and own_keys. Throws are mostly turned into plain text by thrown and script_text,
// so a test can compare a failure with one string.
class FullRealmTest : public ::testing::Test {
 protected:
  FullRealmTest() {
    auto r = create_realm(a);
    EXPECT_FALSE(r.is_throw());
    realm = r.value().get();
  }
  // Reads the realm's record anew at each call rather than keeping a reference in the fixture.
  const RealmIntrinsics& in() { return heap.get(realm).intrinsics; }
  // Copied: property_key_from_text keeps a view of text that must outlive the heap.
  PropertyKey key(const std::string& t) { return value_to_property_key(heap, string_from_text(heap, t)); }
  Value str(const std::string& t) { return string_from_text(heap, t); }
  std::string text(Value s) { return std::string(string_bytes(heap, s)); }
  Object object_prototype() { return intrinsic_object(in(), IntrinsicObject::ObjectPrototype); }
  // None stands for "use Object.prototype" here, so this helper cannot make an object without a
  // prototype. Such objects are created with ordinary_object_create_empty directly.
  Object object(Object prototype = Object::none()) {
    return Object::make(Tag::Object,
                        ordinary_object_create_empty(a, prototype.is_none() ? object_prototype() : prototype).raw());
  }
  FunctionValue native(PlainBehaviour b) { return create_native_function(a, b, realm); }
  // Defines an own property instead of assigning, so setters and read-only properties on the
  // prototype chain play no part. The property is writable and configurable.
  void put(Object o, const std::string& k, Value v, bool enumerable = true) {
    AllocResult<bool> r = ordinary_define_own_property(a, o, key(k), PropertyDescriptor::data(v, true, enumerable, true));
    ASSERT_TRUE(r.ok() && r.value());
  }
  void put_getter(Object o, const std::string& k, FunctionValue getter) {
    AllocResult<bool> r =
        ordinary_define_own_property(a, o, key(k), PropertyDescriptor::accessor(getter.value(), Value::undefined(), true, true));
    ASSERT_TRUE(r.ok() && r.value());
  }
  // An ordinary get: it follows the prototype chain and may run a getter. A throw fails the test
  // and yields undefined.
  Value get_value(Object o, const std::string& k) {
    auto r = get(a, o, key(k));
    EXPECT_FALSE(r.is_throw());
    return r.is_throw() ? Value::undefined() : r.value();
  }
  // "<kind>:<message>" of a thrown error, "ok" for a normal completion.
  template <class T>
  std::string thrown(const Completion<T>& c) {
    if (!c.is_throw()) return "ok";
    Value e = c.error().value;
    if (e.tag() != Tag::Error) return "not an error";
    // The kind is printed as its enum number, so expected strings such as "6:not a function"
    // change if the enum is reordered.
    int kind = static_cast<int>(heap.get(BaseIndex<ErrorRecord>::from_raw(e.handle())).kind);
    // The message is read as a property, so it is found in the record or the backing object alike.
    return std::to_string(kind) + ":" + text(get_value(Object::make(Tag::Error, e.handle()), "message"));
  }
  // A script's completion value as ToString gives it, or "<kind>:<message>"
  // of the error it throws.
  std::string script_text(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    // A source that does not compile gives its first diagnostic as text, which keeps it apart from
    // an error thrown while running.
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    Completion<Value> c = script_evaluation(a, std::get<ScriptHandle>(compiled));
    if (c.is_throw()) return thrown(c);
    // Converting the completion value can itself throw, for example for a symbol, and that is
    // reported apart from an error of the script.
    Completion<Value> s = to_string(a, c.value());
    return s.is_throw() ? "<unprintable>" : text(s.value());
  }
  // A value as script source writes it (strings in single quotes), other
  // kinds in their debug form.
  std::string shown(Value v) {
    // The quotes keep the string '5' distinct from the integer 5.
    if (v.is_string()) return "'" + text(v) + "'";
    if (v.is_undefined()) return "undefined";
    if (v.tag() == Tag::Boolean) return v.boolean_value() ? "true" : "false";
    if (v.tag() == Tag::Integer) return std::to_string(v.int_payload());
    return value_debug_format(v);
  }
  std::vector<std::string> own_keys(Object o) {
    auto r = object_internal_own_property_keys(a, o);
    std::vector<std::string> out;
    // The marker keeps a throw from looking like an object without keys.
    if (r.is_throw()) return {"<thrown>"};
    for (PropertyKey k : r.value()) out.push_back(property_key_display(heap, k));
    return out;
  }

  // Declared before owner because members are destroyed in reverse order: the agent holds a
  // pointer to the hooks, so they must outlive it.
  TestHostHooks hooks;
  std::unique_ptr<Agent> owner = make_test_agent(&hooks);
  // a and heap are references into the agent that owner holds, so owner must come first and must
  // not be replaced.
  Agent& a = *owner;
  Heap& heap = a.heap;
  // A placeholder index until the constructor stores the created realm.
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
};

}  // namespace kelvo::testing_support
