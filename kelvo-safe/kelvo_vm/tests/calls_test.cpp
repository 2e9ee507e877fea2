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
// Nothing here roots these copies, so a handle in them is good only until the next collection.
// Tests read them right after the call and compare them with values read back from roots.
std::vector<Value> g_arguments;

// Each call overwrites both globals, so they show the latest call only. The same behaviour serves
// as proxy target and as trap, and the number of arguments tells which of the two ran.
Completion<Value> record_call(Agent&, Value this_value, ArgumentsList arguments) {
  g_this = this_value;
  g_arguments.assign(arguments.begin(), arguments.end());
  return Value::integer(7);
}

// The function to call travels in its own this value, since a behaviour has no other state to find
// itself by. There is no base case: the recursion ends only when the call is refused.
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
    // A derived constructor finds its parent as the prototype of this backing object, so passing
    // an ordinary object as `parent` gives a class whose parent cannot be called.
    r.backing = ordinary_object_create_empty(
        a, parent.is_none() ? intrinsic_function(in(), IntrinsicFunction::FunctionPrototype) : parent);
    FunctionValue f = heap_push_builtin_constructor(heap, r);
    // The default `prototype` is the empty Value, which leaves the property unset. It is put after
    // the push because the function needs its handle first.
    if (!prototype.is_empty()) put(Object::make(f.tag(), f.handle()), "prototype", prototype);
    return f;
  }
  // Rewraps tag and handle without a check, so `v` must already hold an object.
  Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }
};

TEST_F(CallsTest, EveryRefusalHasItsMessage) {
  Object math = intrinsic_object(in(), IntrinsicObject::Math);
  // Math.max can be called but not constructed, which the construct row depends on. The unchecked
  // conversion relies on the property being a function.
  FunctionValue max = FunctionValue::unchecked(get_value(math, "max"));
  FunctionValue base = class_constructor(false);
  // A derived class whose parent was replaced by an ordinary object.
  FunctionValue orphan = class_constructor(true, object());
  Object revoked = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::none(), Object::none()}).raw());
  Value args[1] = {Value::integer(1)};
  // The calls run while the table is being built, and the loop below only compares. The two invoke
  // rows fail at different steps: the length of 'abc' is found but is the number 3, which is no
  // callee, while undefined already fails when it is converted to an object.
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
  // construct_value is given no separate new target, so the class itself serves as one and its
  // "prototype" becomes the new object's prototype.
  EXPECT_EQ(object_internal_prototype(a, as_object(r.value())), proto);
  // A derived class passes its own new target to the parent.
  FunctionValue derived = class_constructor(true, Object::make(c.tag(), c.handle()));
  Object other = object();
  // The two classes have different "prototype" objects. If the base used its own instead of the
  // new target's, the result would inherit from `proto` and not from `other`.
  put(Object::make(derived.tag(), derived.handle()), "prototype", other.value());
  auto d = construct_value(a, derived, {});
  ASSERT_EQ(thrown(d), "ok");
  EXPECT_EQ(object_internal_prototype(a, as_object(d.value())), other);
  EXPECT_TRUE(function_is_constructor(a, derived));
}

TEST_F(CallsTest, TheGuardAllows3500ContextsAndRefusesOneMore) {
  RootScope scope(a);
  // The function is rooted and read back inside the lambda on each use, because a call may collect
  // and move it.
  RootWord f = scoped_root_value_word(a, native(record_call).value());
  auto call = [&] { return call_function_checked(a, FunctionValue::unchecked(scoped_value_get(a, f)), Value::undefined(), {}); };
  while (a.execution_contexts.size() < 3500) a.execution_contexts.push_back(ExecutionContext(realm));
  // The contexts are pushed by hand, so the count is reached without deep native recursion. The
  // guard looks at the contexts already present: with 3500 the call goes through, with 3501 it is
  // refused.
  EXPECT_EQ(thrown(call()), "ok");
  a.execution_contexts.push_back(ExecutionContext(realm));
  EXPECT_EQ(thrown(call()), "3:Maximum call stack size exceeded");
  while (a.execution_contexts.size() > 1) a.execution_contexts.pop_back();
  // Each builtin call's context was popped again.
  EXPECT_EQ(a.execution_contexts.size(), 1u);
}

TEST_F(CallsTest, SelfRecursionEndsWithRangeErrorUnderASmallStack) {
  // The allowance is only 65536, so this limit on native stack can end the recursion long before
  // 3500 contexts pile up.
  a.native_stack_allowance = 64 << 10;
  // Measures the allowance from this frame on, so that stack already used by the callers does not
  // count against it.
  agent_record_native_stack_base(a);
  FunctionValue f = native(recurse);
  EXPECT_EQ(thrown(call_function_checked(a, f, f.value(), {})), "3:Maximum call stack size exceeded");
  // Each nested call has to pop its context while the error travels outwards; one left behind
  // would show here.
  EXPECT_EQ(a.execution_contexts.size(), 1u);
}

TEST_F(CallsTest, AChainOfDerivedDefaultConstructorsEndsWithRangeError) {
  RootScope scope(a);
  FunctionValue c = class_constructor(false);
  // Each turn makes the previous class the parent of the next, giving 100000 derived classes above
  // one base. Constructing the last one has to construct its parent, and so on down, until the
  // depth guard throws.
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
  // The target, the handler and the proxy each get a root, since the call below may move all three
  // and the expectations need their current handles.
  ScopedIndex target = scoped_root_object(a, target_object);
  ScopedIndex handler = scoped_root_object(a, object());
  put(scoped_object_get(a, handler), "apply", native(record_call).value());
  ScopedIndex proxy = scoped_root_object(
      a, Object::make(Tag::Proxy, heap.push(ProxyRecord{target_object, scoped_object_get(a, handler)}).raw()));
  Value args[2] = {Value::integer(1), Value::integer(2)};
  auto r = call_function(a, scoped_object_get(a, proxy).value(), Value::integer(9), args);
  ASSERT_EQ(thrown(r), "ok");
  // The trap is called as a method of the handler, so its this is the handler; the caller's this,
  // 9, arrives as the second argument.
  EXPECT_EQ(g_this, scoped_object_get(a, handler).value());
  // The trap receives the target, the this value and one array holding the arguments, whatever
  // their number.
  ASSERT_EQ(g_arguments.size(), 3u);
  EXPECT_EQ(g_arguments[0], scoped_object_get(a, target).value());
  EXPECT_EQ(g_arguments[1], Value::integer(9));
  Object list = as_object(g_arguments[2]);
  ASSERT_EQ(list.tag(), Tag::Array);
  // The own keys show a true array of two elements and not some array-like wrapper.
  EXPECT_EQ(own_keys(list), (std::vector<std::string>{"0", "1", "length"}));
  EXPECT_EQ(get_value(list, "1"), Value::integer(2));
  // No "apply": the target is called with the same this and arguments.
  Object bare = Object::make(Tag::Proxy, heap.push(ProxyRecord{scoped_object_get(a, target), object()}).raw());
  // The handler of this proxy is empty, so no trap is found. Seeing two arguments instead of three
  // proves that the target ran directly.
  ASSERT_EQ(thrown(call_function(a, bare.value(), Value::integer(3), args)), "ok");
  EXPECT_EQ(g_this, Value::integer(3));
  EXPECT_EQ(g_arguments.size(), 2u);
  // A number as "apply".
  put(scoped_object_get(a, handler), "apply", Value::integer(5));
  // A trap that is present but not callable is an error; the call does not fall back to the
  // target.
  EXPECT_EQ(thrown(call_function(a, scoped_object_get(a, proxy).value(), Value::undefined(), args)), "6:not a function");
}

// The "apply" getter: allocates, collects (moving records) and answers the
// trap it finds on its this value.
Completion<Value> collecting_getter(Agent& agent, Value this_value, ArgumentsList) {
  RootScope scope(agent);
  // The root has to exist before the first allocation below, because this_value itself is not
  // updated when records move.
  RootWord handler = scoped_root_value_word(agent, this_value);
  for (int i = 0; i < 100; ++i) (void)string_from_owned(agent.heap, "garbage " + std::to_string(i));
  gc_collect(agent);
  // Reads the handler back through the root: after the collection the handle in this_value may be
  // stale.
  Object h = Object::make(scoped_value_get(agent, handler).tag(), scoped_value_get(agent, handler).handle());
  // The real trap is stored under another name because "apply" is this getter itself.
  return get(agent, h, property_key_from_text(agent.heap, "trap"));
}

TEST_F(CallsTest, AnApplyGetterThatCollectsStillHandsEveryArgumentOn) {
  RootScope scope(a);
  FunctionValue target = native(record_call);
  Object handler = object();
  put(handler, "trap", native(record_call).value());
  // Fetching the trap runs this getter in the middle of the proxy call, after the arguments were
  // passed in and before they are handed on.
  put_getter(handler, "apply", native(collecting_getter));
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::make(target.tag(), target.handle()), handler}).raw());
  ScopedIndex proxy_root = scoped_root_object(a, proxy);
  // Garbage before the arguments, so that a collection moves them.
  for (int i = 0; i < 50; ++i) (void)object();
  // A plain array of handles that the test does not root, so the call itself has to keep both
  // arguments alive and current across the collection.
  Value args[2] = {str("a fairly long first argument"), object().value()};
  // Marks the object so that it can be recognised by content; its old handle is no use for
  // comparison once it has moved.
  put(as_object(args[1]), "mark", Value::integer(42));
  // Everything allocated since the proxy was made could have moved it, so its handle is taken from
  // the root again.
  proxy = scoped_object_get(a, proxy_root);
  auto r = call_function(a, proxy.value(), Value::undefined(), args);
  ASSERT_EQ(thrown(r), "ok");
  ASSERT_EQ(g_arguments.size(), 3u);
  Object list = as_object(g_arguments[2]);
  // Compares the text and not the handle: args[0] still holds the handle from before the
  // collection.
  EXPECT_EQ(text(get_value(list, "0")), "a fairly long first argument");
  EXPECT_EQ(get_value(as_object(get_value(list, "1")), "mark"), Value::integer(42));
}

TEST_F(CallsTest, WithScopedReadsArgumentsInTurnAndReturnsItsVector) {
  Value args[2] = {Value::integer(1), Value::integer(2)};
  std::vector<std::optional<Value>> read;
  with_scoped(a, args, [&](ScopedArgumentsIndex entry) {
    // One read more than there are arguments: past the end the answer is no value, not undefined,
    // so a caller can tell a missing argument from one that was passed as undefined.
    for (int i = 0; i < 3; ++i) read.push_back(scoped_arguments_list_next(a, entry));
  });
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], Value::integer(1));
  EXPECT_EQ(read[1], Value::integer(2));
  EXPECT_FALSE(read[2].has_value());
  // On return the slot is popped from the scoped collections, and its vector goes to the pool for
  // later use.
  EXPECT_EQ(a.scoped_collections.height(), 0u);
  EXPECT_EQ(a.value_vector_pool.size(), 1u);
  // Taking the vector out and pushing a new one leaves the stack at the same height, so height
  // alone cannot reveal the swap. with_scoped has to notice that the slot is no longer its own and
  // stop, or it would put a stranger's vector in the pool.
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
  // A copy of the thunk with the same stored 5, so the two functions differ only in kind: one
  // returns the value, the other throws it.
  PromiseFinallyFunctionRecord thrower = thunk;
  thrower.kind = PromiseFinallyFunctionRecord::Kind::Thrower;
  FunctionValue t = heap_push_promise_finally_function(heap, thunk);
  FunctionValue r = heap_push_promise_finally_function(heap, thrower);
  auto v = call_function(a, t.value(), Value::undefined(), {});
  ASSERT_FALSE(v.is_throw());
  EXPECT_EQ(v.value(), Value::integer(5));
  auto e = call_function(a, r.value(), Value::undefined(), {});
  ASSERT_TRUE(e.is_throw());
  // The stored value is thrown as it is, without being wrapped in an error object.
  EXPECT_EQ(e.error().value, Value::integer(5));
  EXPECT_FALSE(function_is_constructor(a, t));
}

// IsCallable over proxies: a proxy of a function, a chain of them and a
// revoked proxy are callable, a proxy of a plain object is not. A builtin
// taking a callback accepts the revoked proxy and throws only when it
// calls it; the proxy of an object is refused before any call.
TEST_F(CallsTest, CallbacksTakeCallableProxiesAndARevokedOneThrowsWhenCalled) {
  // Each proxy gets an empty handler, so a call through it goes on to its target.
  auto proxy = [&](Object target) { return Object::make(Tag::Proxy, heap.push(ProxyRecord{target, object()}).raw()); };
  FunctionValue f = native(record_call);
  Object of_function = proxy(Object::make(f.tag(), f.handle()));
  Object chain = proxy(of_function);
  // A revoked proxy has neither target nor handler, so callability cannot be read from a target as
  // it is for the others.
  Object revoked = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::none(), Object::none()}).raw());
  Object of_object = proxy(object());
  EXPECT_TRUE(value_to_callable(a, of_function.value()));
  EXPECT_TRUE(value_to_callable(a, chain.value()));
  EXPECT_TRUE(value_to_callable(a, revoked.value()));
  EXPECT_FALSE(value_to_callable(a, of_object.value()));
  // Two levels of proxy over a plain object: wrapping does not make anything callable.
  EXPECT_FALSE(value_to_callable(a, proxy(proxy(object())).value()));

  // Rooted across the calls, which collect under the stress pass.
  RootScope scope(a);
  const auto root = [&](Value v) { return scoped_root_value_word(a, v); };
  RootWord chain_root = root(chain.value()), revoked_root = root(revoked.value());
  RootWord of_object_root = root(of_object.value());
  Value one[1] = {Value::integer(1)};
  // With one element map calls the callback exactly once, with the empty array not at all. The
  // pair thus separates checking a callback from calling it.
  RootWord list = root(create_array_from_list(a, one));
  RootWord empty = root(create_array_from_list(a, {}));
  // Taken from one array and used for both, with the array to work on passed as this.
  RootWord map = root(get_value(as_object(scoped_value_get(a, list)), "map"));
  // Reads the function, the array and the callback from their roots on each use, because the
  // previous call may have moved them.
  auto map_with = [&](RootWord array, RootWord callback) {
    Value args[1] = {scoped_value_get(a, callback)};
    return call_function(a, scoped_value_get(a, map), scoped_value_get(a, array), args);
  };
  EXPECT_EQ(thrown(map_with(list, chain_root)), "ok");
  // map hands over the element, its index and the array, and they reach record_call through both
  // proxies of the chain.
  EXPECT_EQ(g_arguments.size(), 3u);
  EXPECT_EQ(thrown(map_with(empty, revoked_root)), "ok");
  EXPECT_EQ(thrown(map_with(list, revoked_root)), "6:Proxy target is missing");
  // The refusal comes even though the array is empty, so the callback is checked before any
  // element is visited. Only the start of the text is compared, which leaves the wording free.
  EXPECT_EQ(thrown(map_with(empty, of_object_root)).substr(0, 2), "6:");
}

// Method calls `o.m()` entered as plain frames, `f.apply(...)` run inline
// and arguments objects against the general steps (call_shortcuts_disabled):
// the same values, this bindings and errors. Each source runs as indirect
// eval code, so that its classes stay its own.
TEST_F(CallsTest, MethodApplyAndArgumentsShortcutsGiveTheGeneralSteps) {
  // Many outcomes join several probes into one text. With apply, a hole in [1, , 3] arrives as
  // undefined, which join shows as nothing: "1||3|3" reads as 1, empty, 3 and a count of 3. A hole
  // is still read through the prototype, so f4 answers "p" as long as Array.prototype[1] is set.
  struct Case {
    const char* source;
    const char* outcome;
  };
  // Each source is run twice in one realm, so it has to overwrite or remove what it leaves on
  // shared prototypes. The first rows contrast the two modes: for 'ab' the sloppy m1 sees a String
  // object and gives "objecttrue2", while the strict m3 sees the primitive and gives "stringab".
  const Case cases[] = {
      // Methods on primitives, sloppy (ToObject) and strict (the value itself).
      {"String.prototype.m1 = function () { return typeof this + (this instanceof String) + "
       "this.length; }; 'ab'.m1()",
       "objecttrue2"},
      {"Number.prototype.m2 = function () { return typeof this + (this + 1); }; (5).m2() + "
       "true.constructor.name",
       "object6Boolean"},
      {"String.prototype.m3 = function () { 'use strict'; return typeof this + this; }; 'ab'.m3()", "stringab"},
      {"Boolean.prototype.m4 = function () { 'use strict'; return this; }; var s = Symbol('k'); "
       "Symbol.prototype.m4 = function () { 'use strict'; return this === s; }; true.m4() + ',' + "
       "s.m4()",
       "true,true"},
      // Plain objects, getters that return the function, bound functions, proxies.
      {"var o = {m: function () { return this === o; }, n: function () { 'use strict'; return this === "
       "o; }}; o.m() + ',' + o.n() + ',' + o['m']()",
       "true,true,true"},
      {"var o = {get m() { return function (a, b) { return (this === o) + ':' + a + b; }; }}; o.m(1, 2)", "true:12"},
      {"var o = {}; o.b = function () { return typeof this + this; }.bind(7); o.c = function () { 'use "
       "strict'; return this; }.bind(8, 1); o.b() + ',' + o.c()",
       "object7,8"},
      {"var o = {k: 1}; o.p = new Proxy(function () { return this === o; }, {}); o.q = new "
       "Proxy(function () {}, {apply: function (t, th, args) { return (th === o) + args.join(); }}); "
       "o.p() + ',' + o.q(4, 5)",
       "true,true4,5"},
      // One site's receivers of every object kind (their this shortcut is
      // the receiver, read back by `this.v`), sloppy and strict, as methods
      // and by computed key; plain calls' undefined this.
      {"var a = [1]; a.v = 'a'; var d = new Date(0); d.v = 'd'; var fn = function () {}; fn.v = 'f'; "
       "function m() { return this.v; } function s() { 'use strict'; return typeof this + (this && this.v); } "
       "var r = ''; [a, d, fn, {v: 'o'}].forEach(function (t) { t.m = m; t.s = s; r += t.m() + t.s() + "
       "t['m']() + ';'; }); r + (function () { return this === globalThis; })() + (function () { 'use "
       "strict'; return this; })()",
       "aobjectaa;dobjectdd;ffunctionff;oobjectoo;trueundefined"},
      // Computed keys, optional calls and super calls of sloppy methods, which
      // call with a reference.
      {"var o = {m: function () { return this === o; }, n: function () { 'use strict'; return this === "
       "o; }}; var k = 'm'; o[k]() + ',' + o['n' + '']() + ',' + o.m?.() + ',' + (o.m)()",
       "true,true,true,true"},
      {"var p = {m: function () { return this.v; }}; var o = {__proto__: p, v: 4, m() { return "
       "super.m() + 1; }}; var k = 'm'; o.m() + ',' + o[k]()",
       "5,5"},
      {"String.prototype.m5 = function () { return typeof this; }; var k = 'm5'; 'ab'[k]() + ',' + "
       "'ab'.m5?.()",
       "object,object"},
      // Class methods, derived constructors and super calls, a class called as a
      // method, generators and async functions as methods.
      {"class A { m(x) { return this.x + x; } static s() { return this === A; } } var a = new A(); a.x "
       "= 3; a.m(4) + ',' + A.s()",
       "7,true"},
      {"class A { m() { return 'A' + this.v; } } class B extends A { constructor() { super(); this.v = "
       "1; this.w = super.m(); } m() { return 'B' + super.m(); } } var b = new B(); b.w + ',' + b.m()",
       "A1,BA1"},
      {"var o = {C: class {}}; try { o.C(); 'called' } catch (e) { e.constructor.name }", "TypeError"},
      {"var o = {*g(a) { yield this === o; yield a; }}; var it = o.g(4); it.next().value + ',' + "
       "it.next().value",
       "true,4"},
      {"var o = {async f() { return this === o; }}; var p = o.f(); p instanceof Promise", "true"},
      // Argument counts, exceptions in the callee, deep recursion, arrows.
      {"var o = {m: function (a, b, c) { return [a, b, c, arguments.length].join('|'); }}; o.m(1) + ',' "
       "+ o.m(1, 2, 3, 4)",
       "1|||1,1|2|3|4"},
      {"var o = {m: function () { throw new Error('in m'); }}; var log = ''; for (var i = 0; i < 3; "
       "i++) { try { o.m(); } catch (e) { log += e.message; } finally { log += i; } } log",
       "in m0in m1in m2"},
      {"var o = {d: function (n) { return this.d(n + 1); }}; try { o.d(0); } catch (e) { "
       "e.constructor.name }",
       "RangeError"},
      {"var o = {v: 2, m: function () { var f = () => this.v; return f(); }}; o.m()", "2"},
      {"var o = {m: function () { return this; }}; var t = o.m(); (t === o) + ',' + "
       "(Object.prototype.toString.m = function () { return typeof this; }, ({}).toString.m())",
       "true,function"},
      // Arguments objects: sloppy and strict, defaults, rest, callee, changes.
      {"function f(a) { a = 9; return arguments[0] + ',' + arguments.length; } f(1, 2)", "1,2"},
      {"function g(a = 1) { return arguments.length + ',' + a; } g() + ';' + g(5, 6)", "0,1;2,5"},
      {"function h(a, ...r) { return arguments.length + ':' + r.length + ':' + arguments[2]; } h(1, 2, 3)", "3:2:3"},
      {"function s() { 'use strict'; try { return arguments.callee; } catch (e) { return "
       "e.constructor.name; } } s()",
       "TypeError"},
      {"function c() { try { return arguments.callee === c; } catch (e) { return e.constructor.name; } "
       "} c()",
       "TypeError"},
      {"function k() { return Object.keys(arguments).join() + ',' + "
       "Object.prototype.toString.call(arguments) + ',' + [...arguments].join('') + ',' + "
       "JSON.stringify(Object.getOwnPropertyDescriptor(arguments, 'length')); } k('x', 'y')",
       "0,1,[object Arguments],xy,{\"value\":2,\"writable\":true,\"enumerable\":false,\"configurable\":true}"},
      {"function d() { delete arguments[0]; arguments.length = 5; arguments.z = 1; return "
       "Object.keys(arguments).join() + arguments.length; } d(1, 2)",
       "1,z5"},
      {"function e() { 'use strict'; arguments[0] = 'w'; return arguments[0] + arguments.length; } e() "
       "+ e(1)",
       "w0w1"},
      // apply: this values, holes, array-likes, accessors, refusals, long lists.
      {"function s2() { return this === globalThis; } function t2() { 'use strict'; return this; } "
       "s2.apply(null, []) + ',' + s2.apply() + ',' + t2.apply(null) + ',' + t2.apply(undefined) + ',' "
       "+ t2.apply(5) + ',' + typeof s2.apply.call(function () { return this; }, 5)",
       "true,true,null,undefined,5,object"},
      {"function f3(a, b, c) { return [a, b, c, arguments.length].join('|'); } f3.apply(null, [1, , 3]) "
       "+ ',' + f3.apply(null, [1, 2, 3, 4, 5]) + ',' + f3.apply(null, {length: 2, 0: 'x', 1: 'y'}) + "
       "',' + f3.apply(null, new Array(2))",
       "1||3|3,1|2|3|5,x|y||2,|||2"},
      {"Array.prototype[1] = 'p'; function f4(a, b) { return b; } var r = f4.apply(null, [1, , 3]); "
       "delete Array.prototype[1]; r + ',' + f4.apply(null, [1, , 3])",
       "p,undefined"},
      {"var arr = [1, 2]; Object.defineProperty(arr, 1, {get: function () { return 'g'; }}); function "
       "f5(a, b) { return a + b; } f5.apply(null, arr)",
       "1g"},
      {"function f6() { return arguments.length; } function outer() { return f6.apply(null, arguments); "
       "} outer(1, 2, 3) + ',' + f6.apply(null, 'ab'.split(''))",
       "3,2"},
      {"var o = {m: function () { return this; }}; try { o.m.apply(null, 5); } catch (e) { "
       "e.constructor.name }",
       "TypeError"},
      {"try { Function.prototype.apply.call(1, null, []); } catch (e) { e.constructor.name }", "TypeError"},
      {"class K {} try { K.apply(null, []); 'called' } catch (e) { e.constructor.name }", "TypeError"},
      {"function* gen(a) { yield a; } gen.apply(null, [7]).next().value", "7"},
      {"function f7() { return arguments.length; } try { f7.apply(null, new Array(65536)); } catch (e) "
       "{ e.constructor.name }",
       "RangeError"},
      {"function f8() { throw new TypeError('t8'); } try { f8.apply(null, [1]); } catch (e) { e.message }", "t8"},
      {"var o = {m: function (a) { return a; }}; o.m.apply(o, [1], 2) + ',' + o.m.apply(o)", "1,undefined"},
      {"var apply = Function.prototype.apply; var o = {f: function () { return this; }}; o.f.apply = "
       "function () { return 'own'; }; o.f.apply(null, [])",
       "own"},
      {"var log = []; var o = {get m() { log.push('get'); return function () { log.push('call'); return "
       "this === o; }; }}; o.m(log.push('arg')) + log.join()",
       "trueget,arg,call"},
  };
  // Turns a source into a single-quoted script literal by putting a backslash before each
  // backslash and quote, so that 'ab'.m1() becomes '\'ab\'.m1()'. Line breaks are not escaped, so
  // a source must stay on one line.
  const auto quoted = [](const std::string& source) {
    std::string out = "'";
    for (char c : source) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  };
  // Both passes are held to the same written outcome, so a mistake shared by the shortcuts and the
  // general steps would fail as well.
  for (bool plain : {false, true}) {
    a.call_shortcuts_disabled = plain;
    for (const Case& c : cases) {
      // Calling eval through (0, eval) runs the source in global scope, so `this` in a sloppy
      // plain call is globalThis. A class stays local to that eval, which lets the second pass
      // declare it again. String() turns results such as true or 2 into text for the comparison.
      EXPECT_EQ(script_text("String((0, eval)(" + quoted(c.source) + "))"), c.outcome)
          << c.source << (plain ? " (general steps)" : "");
    }
  }
  a.call_shortcuts_disabled = false;
}

// `new Array(n)` made in place, and the call `Array(n)`, give the element
// storage of the general steps: the class, the length, the reserved slots
// (all holes) and no backing object (the realm's Array.prototype), for
// lengths on both sides of the limit of the array made at once and of the
// storage reserved whole.
TEST_F(CallsTest, ArraysMadeInPlaceHaveTheGeneralPathsStorage) {
  // A snapshot in plain values. It holds no handles, so the first array may be moved or freed
  // while the second one is made.
  struct Made {
    ElementArrayClass cls;
    std::uint32_t length;
    std::uint64_t reserved;
    bool holes;
    bool backing;
  };
  // Compiles and runs the source as a script, then reads the storage from the array's record
  // directly, since the class and the reserved slots do not show in script results.
  const auto made = [&](const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    EXPECT_TRUE(std::holds_alternative<ScriptHandle>(compiled)) << source;
    Completion<Value> c = script_evaluation(a, std::get<ScriptHandle>(compiled));
    EXPECT_FALSE(c.is_throw()) << source;
    EXPECT_EQ(c.value().tag(), Tag::Array) << source;
    ArrayRecordRef r = heap.get(BaseIndex<ArrayRecord>::from_raw(c.value().handle()));
    const ElementsVector v = r.elements;
    // `holes` starts as true and the loop below clears it at the first filled slot, so an array of
    // length 0 counts as all holes.
    Made m{v.cls, v.length, array_reserved_slots(heap, v), true, !r.backing.is_none()};
    ArrayElements e = array_elements(heap, Object::make(Tag::Array, c.value().handle()));
    // Checks each slot for the empty Value; a stored undefined would be an element and not a hole.
    for (Value slot : e.slots) m.holes = m.holes && slot.is_empty();
    return m;
  };
  // The neighbours 4096 and 4097, and 65536 and 65537, put one length on each side of a limit,
  // where an off-by-one between the two paths would show.
  for (const char* n : {"0", "1", "5", "42", "4096", "4097", "65536", "65537", "100000"}) {
    for (const std::string form : {"new Array(", "Array("}) {
      // The construction sits inside a function, so it runs as function code; for 5 the source is
      // (function () { return new Array(5); })().
      const std::string source = "(function () { return " + form + n + "); })()";
      // Both switches are needed for the reference array: one turns off the call shortcuts, the
      // other the direct array paths, and either left on could still take a short way.
      a.call_shortcuts_disabled = true;
      a.array_direct_paths_disabled = true;
      const Made general = made(source);
      a.call_shortcuts_disabled = false;
      a.array_direct_paths_disabled = false;
      const Made in_place = made(source);
      EXPECT_EQ(in_place.cls, general.cls) << source;
      EXPECT_EQ(in_place.length, general.length) << source;
      // The reserved count is compared with the general path and not with fixed numbers, so the
      // growth policy may change as long as both paths follow it.
      EXPECT_EQ(in_place.reserved, general.reserved) << source;
      EXPECT_TRUE(in_place.holes && general.holes) << source;
      // Neither array may have a backing object, so the condition fails if even one of them does.
      EXPECT_FALSE(in_place.backing || general.backing) << source;
    }
  }
}

}  // namespace
}  // namespace kelvo
