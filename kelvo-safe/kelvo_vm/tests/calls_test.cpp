// The call spine: the refusals of every callable kind, the call-depth
// guard, proxy [[Call]] and the rooted argument lists.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise_finally_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

// What the last test behaviour saw.
Value g_this;
std::vector<Value> g_arguments;

Completion<Value> record_call(Agent&, Value this_value, ArgumentsList arguments) {
  g_this = this_value;
  g_arguments.assign(arguments.begin(), arguments.end());
  return Value::integer(7);
}

Completion<Value> recurse(Agent& agent, Value self, ArgumentsList) {
  return call_function_checked(agent, FunctionValue::unchecked(self), self, {});
}

class CallsTest : public FullRealmTest {
 protected:
  // A class constructor without an explicit constructor; its backing
  // object's prototype is `parent` (none: %Function.prototype%).
  FunctionValue class_constructor(bool derived, Object parent = Object::none(), Value prototype = Value()) {
    BuiltinConstructorRecord r;
    r.realm = realm;
    r.flags = derived ? BuiltinConstructorRecord::kDerived : 0;
    r.backing = ordinary_object_create_empty(
        a, parent.is_none() ? intrinsic_function(in(), IntrinsicFunction::FunctionPrototype) : parent);
    FunctionValue f = heap_push_builtin_constructor(heap, r);
    if (!prototype.is_empty()) put(Object::make(f.tag(), f.handle()), "prototype", prototype);
    return f;
  }
  Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }
};

TEST_F(CallsTest, EveryRefusalHasItsMessage) {
  Object math = intrinsic_object(in(), IntrinsicObject::Math);
  FunctionValue max = FunctionValue::unchecked(get_value(math, "max"));
  FunctionValue base = class_constructor(false);
  // A derived class whose parent was replaced by an ordinary object.
  FunctionValue orphan = class_constructor(true, object());
  Object revoked = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::none(), Object::none()}).raw());
  Value args[1] = {Value::integer(1)};
  struct Case {
    const char* what;
    Completion<Value> result;
    const char* expected;
  } cases[] = {
      {"call 1", call_function(a, Value::integer(1), Value::undefined(), {}), "6:not a function"},
      {"call a string", call_function(a, str("s"), Value::undefined(), {}), "6:not a function"},
      {"call an object", call_function(a, object().value(), Value::undefined(), {}), "6:not a function"},
      {"construct Math.max", construct_value(a, max, args), "6:Not a constructor"},
      {"call a class", call_function(a, base.value(), Value::undefined(), {}),
       "6:class constructors must be invoked with 'new'"},
      {"construct an orphan", construct_value(a, orphan, {}), "6:Expected callable function"},
      {"call a revoked proxy", call_function(a, revoked.value(), Value::undefined(), {}), "6:Proxy target is missing"},
      {"invoke length of a string", invoke_method(a, str("abc"), key("length"), {}), "6:not a function"},
      {"invoke on undefined", invoke_method(a, Value::undefined(), key("x"), {}),
       "6:Argument cannot be converted into an object"},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.result), c.expected) << c.what;
}

TEST_F(CallsTest, ABaseClassConstructsFromTheNewTargetsPrototype) {
  Object proto = object();
  FunctionValue c = class_constructor(false, Object::none(), proto.value());
  auto r = construct_value(a, c, {});
  ASSERT_EQ(thrown(r), "ok");
  EXPECT_EQ(object_internal_prototype(a, as_object(r.value())), proto);
  // A derived class passes its own new target to the parent.
  FunctionValue derived = class_constructor(true, Object::make(c.tag(), c.handle()));
  Object other = object();
  put(Object::make(derived.tag(), derived.handle()), "prototype", other.value());
  auto d = construct_value(a, derived, {});
  ASSERT_EQ(thrown(d), "ok");
  EXPECT_EQ(object_internal_prototype(a, as_object(d.value())), other);
  EXPECT_TRUE(function_is_constructor(a, derived));
}

TEST_F(CallsTest, TheGuardAllows3500ContextsAndRefusesOneMore) {
  RootScope scope(a);
  RootWord f = scoped_root_value_word(a, native(record_call).value());
  auto call = [&] { return call_function_checked(a, FunctionValue::unchecked(scoped_value_get(a, f)), Value::undefined(), {}); };
  while (a.execution_contexts.size() < 3500) a.execution_contexts.push_back(ExecutionContext(realm));
  EXPECT_EQ(thrown(call()), "ok");
  a.execution_contexts.push_back(ExecutionContext(realm));
  EXPECT_EQ(thrown(call()), "3:Maximum call stack size exceeded");
  while (a.execution_contexts.size() > 1) a.execution_contexts.pop_back();
  // Each builtin call's context was popped again.
  EXPECT_EQ(a.execution_contexts.size(), 1u);
}

TEST_F(CallsTest, SelfRecursionEndsWithRangeErrorUnderASmallStack) {
  a.native_stack_allowance = 64 << 10;
  agent_record_native_stack_base(a);
  FunctionValue f = native(recurse);
  EXPECT_EQ(thrown(call_function_checked(a, f, f.value(), {})), "3:Maximum call stack size exceeded");
  EXPECT_EQ(a.execution_contexts.size(), 1u);
}

TEST_F(CallsTest, AChainOfDerivedDefaultConstructorsEndsWithRangeError) {
  RootScope scope(a);
  FunctionValue c = class_constructor(false);
  for (int i = 0; i < 100000; ++i) c = class_constructor(true, Object::make(c.tag(), c.handle()));
  EXPECT_EQ(thrown(construct_value(a, c, {})), "3:Maximum call stack size exceeded");
  EXPECT_EQ(a.execution_contexts.size(), 1u);
}

TEST_F(CallsTest, ProxyApplyGetsTargetThisAndANewArray) {
  // Calls may collect: every handle the test compares is rooted and read
  // back after each call.
  RootScope scope(a);
  FunctionValue t = native(record_call);
  Object target_object = Object::make(t.tag(), t.handle());
  ScopedIndex target = scoped_root_object(a, target_object);
  ScopedIndex handler = scoped_root_object(a, object());
  put(scoped_object_get(a, handler), "apply", native(record_call).value());
  ScopedIndex proxy = scoped_root_object(
      a, Object::make(Tag::Proxy, heap.push(ProxyRecord{target_object, scoped_object_get(a, handler)}).raw()));
  Value args[2] = {Value::integer(1), Value::integer(2)};
  auto r = call_function(a, scoped_object_get(a, proxy).value(), Value::integer(9), args);
  ASSERT_EQ(thrown(r), "ok");
  EXPECT_EQ(g_this, scoped_object_get(a, handler).value());
  ASSERT_EQ(g_arguments.size(), 3u);
  EXPECT_EQ(g_arguments[0], scoped_object_get(a, target).value());
  EXPECT_EQ(g_arguments[1], Value::integer(9));
  Object list = as_object(g_arguments[2]);
  ASSERT_EQ(list.tag(), Tag::Array);
  EXPECT_EQ(own_keys(list), (std::vector<std::string>{"0", "1", "length"}));
  EXPECT_EQ(get_value(list, "1"), Value::integer(2));
  // No "apply": the target is called with the same this and arguments.
  Object bare = Object::make(Tag::Proxy, heap.push(ProxyRecord{scoped_object_get(a, target), object()}).raw());
  ASSERT_EQ(thrown(call_function(a, bare.value(), Value::integer(3), args)), "ok");
  EXPECT_EQ(g_this, Value::integer(3));
  EXPECT_EQ(g_arguments.size(), 2u);
  // A number as "apply".
  put(scoped_object_get(a, handler), "apply", Value::integer(5));
  EXPECT_EQ(thrown(call_function(a, scoped_object_get(a, proxy).value(), Value::undefined(), args)), "6:not a function");
}

// The "apply" getter: allocates, collects (moving records) and answers the
// trap it finds on its this value.
Completion<Value> collecting_getter(Agent& agent, Value this_value, ArgumentsList) {
  RootScope scope(agent);
  RootWord handler = scoped_root_value_word(agent, this_value);
  for (int i = 0; i < 100; ++i) (void)string_from_owned(agent.heap, "garbage " + std::to_string(i));
  gc_collect(agent);
  Object h = Object::make(scoped_value_get(agent, handler).tag(), scoped_value_get(agent, handler).handle());
  return get(agent, h, property_key_from_text(agent.heap, "trap"));
}

TEST_F(CallsTest, AnApplyGetterThatCollectsStillHandsEveryArgumentOn) {
  RootScope scope(a);
  FunctionValue target = native(record_call);
  Object handler = object();
  put(handler, "trap", native(record_call).value());
  put_getter(handler, "apply", native(collecting_getter));
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::make(target.tag(), target.handle()), handler}).raw());
  ScopedIndex proxy_root = scoped_root_object(a, proxy);
  // Garbage before the arguments, so that a collection moves them.
  for (int i = 0; i < 50; ++i) (void)object();
  Value args[2] = {str("a fairly long first argument"), object().value()};
  put(as_object(args[1]), "mark", Value::integer(42));
  proxy = scoped_object_get(a, proxy_root);
  auto r = call_function(a, proxy.value(), Value::undefined(), args);
  ASSERT_EQ(thrown(r), "ok");
  ASSERT_EQ(g_arguments.size(), 3u);
  Object list = as_object(g_arguments[2]);
  EXPECT_EQ(text(get_value(list, "0")), "a fairly long first argument");
  EXPECT_EQ(get_value(as_object(get_value(list, "1")), "mark"), Value::integer(42));
}

TEST_F(CallsTest, WithScopedReadsArgumentsInTurnAndReturnsItsVector) {
  Value args[2] = {Value::integer(1), Value::integer(2)};
  std::vector<std::optional<Value>> read;
  with_scoped(a, args, [&](ScopedArgumentsIndex entry) {
    for (int i = 0; i < 3; ++i) read.push_back(scoped_arguments_list_next(a, entry));
  });
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], Value::integer(1));
  EXPECT_EQ(read[1], Value::integer(2));
  EXPECT_FALSE(read[2].has_value());
  EXPECT_EQ(a.scoped_collections.height(), 0u);
  EXPECT_EQ(a.value_vector_pool.size(), 1u);
  EXPECT_EQ(testing_support::fatal_message([&] {
              with_scoped(a, args, [&](ScopedArgumentsIndex entry) {
                (void)a.scoped_collections.take(entry.index);
                (void)scoped_collection_push(a, MeterVec<Value>());
              });
            }),
            "ArgumentsList::with_scoped: the arguments slot was replaced");
}

TEST_F(CallsTest, PromiseFinallyThunkAndThrowerAnswerTheirValue) {
  PromiseFinallyFunctionRecord thunk;
  thunk.kind = PromiseFinallyFunctionRecord::Kind::ValueThunk;
  thunk.first = Value::integer(5);
  PromiseFinallyFunctionRecord thrower = thunk;
  thrower.kind = PromiseFinallyFunctionRecord::Kind::Thrower;
  FunctionValue t = heap_push_promise_finally_function(heap, thunk);
  FunctionValue r = heap_push_promise_finally_function(heap, thrower);
  auto v = call_function(a, t.value(), Value::undefined(), {});
  ASSERT_FALSE(v.is_throw());
  EXPECT_EQ(v.value(), Value::integer(5));
  auto e = call_function(a, r.value(), Value::undefined(), {});
  ASSERT_TRUE(e.is_throw());
  EXPECT_EQ(e.error().value, Value::integer(5));
  EXPECT_FALSE(function_is_constructor(a, t));
}

// IsCallable over proxies: a proxy of a function, a chain of them and a
// revoked proxy are callable, a proxy of a plain object is not. A builtin
// taking a callback accepts the revoked proxy and throws only when it
// calls it; the proxy of an object is refused before any call.
TEST_F(CallsTest, CallbacksTakeCallableProxiesAndARevokedOneThrowsWhenCalled) {
  auto proxy = [&](Object target) { return Object::make(Tag::Proxy, heap.push(ProxyRecord{target, object()}).raw()); };
  FunctionValue f = native(record_call);
  Object of_function = proxy(Object::make(f.tag(), f.handle()));
  Object chain = proxy(of_function);
  Object revoked = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::none(), Object::none()}).raw());
  Object of_object = proxy(object());
  EXPECT_TRUE(value_to_callable(a, of_function.value()));
  EXPECT_TRUE(value_to_callable(a, chain.value()));
  EXPECT_TRUE(value_to_callable(a, revoked.value()));
  EXPECT_FALSE(value_to_callable(a, of_object.value()));
  EXPECT_FALSE(value_to_callable(a, proxy(proxy(object())).value()));

  // Rooted across the calls, which collect under the stress pass.
  RootScope scope(a);
  const auto root = [&](Value v) { return scoped_root_value_word(a, v); };
  RootWord chain_root = root(chain.value()), revoked_root = root(revoked.value());
  RootWord of_object_root = root(of_object.value());
  Value one[1] = {Value::integer(1)};
  RootWord list = root(create_array_from_list(a, one));
  RootWord empty = root(create_array_from_list(a, {}));
  RootWord map = root(get_value(as_object(scoped_value_get(a, list)), "map"));
  auto map_with = [&](RootWord array, RootWord callback) {
    Value args[1] = {scoped_value_get(a, callback)};
    return call_function(a, scoped_value_get(a, map), scoped_value_get(a, array), args);
  };
  EXPECT_EQ(thrown(map_with(list, chain_root)), "ok");
  EXPECT_EQ(g_arguments.size(), 3u);
  EXPECT_EQ(thrown(map_with(empty, revoked_root)), "ok");
  EXPECT_EQ(thrown(map_with(list, revoked_root)), "6:Proxy target is missing");
  EXPECT_EQ(thrown(map_with(empty, of_object_root)).substr(0, 2), "6:");
}

}  // namespace
}  // namespace kelvo
