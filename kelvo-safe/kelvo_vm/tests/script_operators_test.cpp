// The delete, in and instanceof operators and classes with their private
// elements, run from scripts in a full realm: answers and error texts.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

int g_has_calls = 0;
Completion<Value> count_has(Agent&, Value, ArgumentsList) {
  ++g_has_calls;
  return Value::boolean(true);
}

struct Case {
  const char* source;
  const char* outcome;
};

class ScriptOperatorsTest : public testing_support::FullRealmTest {
 protected:
  std::string run(const std::string& source) { return script_text(source); }
  // Each source runs as a script of its own; `in_block` wraps it in a
  // block, so that its class declarations stay out of the global scope.
  void expect_cases(std::initializer_list<Case> cases, bool in_block = false) {
    for (const Case& c : cases) {
      std::string source = in_block ? "{ " + std::string(c.source) + " }" : c.source;
      EXPECT_EQ(run(source), c.outcome) << c.source;
    }
  }
};

// typeof of a property reads it as any read does: getters and proxy traps
// run once, a hole reads through the prototypes, a base of null throws.
TEST_F(ScriptOperatorsTest, TypeofOfPropertyReads) {
  expect_cases({
      {"var a = ['s', 1, , {}]; [0, 1, 2, 3, 4].map(function (i) { return typeof a[i]; }).join()",
       "string,number,undefined,object,undefined"},
      {"var n = 0, g = { get x() { ++n; return 1; } }; typeof g.x + n + typeof g['x'] + n", "number1number2"},
      {"var h = [0]; Object.defineProperty(h, 1, { get() { return 'x'; } }); typeof h[1]", "string"},
      {"Array.prototype[1] = f => f; var p = [0, , 2]; var t = typeof p[1]; delete Array.prototype[1]; t",
       "function"},
      {"var seen = []; var q = new Proxy({}, { get(t, k) { seen.push(k); return 1n; } }); typeof q[7] + seen",
       "bigint7"},
      {"var order = ''; var o = { k: 'v' }; typeof (order += 'o', o)[(order += 'k', 'k')] + order", "stringok"},
      {"try { typeof null[0]; } catch (e) { e.constructor === TypeError }", "true"},
      {"var u; typeof u?.x", "undefined"},
      {"class B { get v() { return 's'; } } class C extends B { t() { return typeof super.v; } } new C().t()",
       "string"},
      {"class P { #x = 1; t() { return typeof this.#x; } } new P().t()", "number"},
      {"typeof 'str'[1] + typeof 'str'[9]", "stringundefined"},
  });
}

TEST_F(ScriptOperatorsTest, DeleteByReferenceKind) {
  expect_cases({
      {"delete never_declared", "true"},
      {"var declared = 1; delete declared", "false"},
      {"assigned = 1; '' + (delete assigned) + typeof assigned", "trueundefined"},
      {"function f() { var local = 1; return delete local; } f()", "false"},
      {"let lexical = 1; delete lexical", "false"},
      {"delete NaN", "false"},
      {"delete 1", "true"},
      {"function F() {} delete F.prototype", "false"},
      {"function G() {} (function () { 'use strict'; delete G.prototype; })()", "6:Cannot delete property"},
      {"var o = { a: 1 }; '' + (delete o.a) + ('a' in o) + (delete o.never)", "truefalsetrue"},
      // The base is converted before the key; the key's error comes next.
      {"var k = { toString() { throw 'key'; } }; try { delete undefined[k]; } catch (e) { e.constructor === TypeError }",
       "true"},
      {"var k2 = { toString() { throw 'key'; } }; try { delete ({})[k2]; } catch (e) { e }", "key"},
  });
  // Variables of the global declarative part stay after a failed delete.
  EXPECT_EQ(run("lexical"), "1");
}

// A deletable global var (as eval declares it) may be declared lexically by
// a later script, deleted or not.
TEST_F(ScriptOperatorsTest, DeletedGlobalVarMayBeRedeclaredLexically) {
  EnvironmentHandle global = realm_global_environment_handle(a, realm);
  ASSERT_FALSE(global_env_create_global_var_binding(a, global, str("v"), true).is_throw());
  EXPECT_TRUE(global_env_has_var_name(heap, global, str("v")));
  EXPECT_EQ(run("delete v"), "true");
  EXPECT_FALSE(global_env_has_var_name(heap, realm_global_environment_handle(a, realm), str("v")));
  EXPECT_EQ(run("let v = 2; v"), "2");
  // A deletable var still present is shadowed, not refused.
  ASSERT_FALSE(
      global_env_create_global_var_binding(a, realm_global_environment_handle(a, realm), str("u"), true).is_throw());
  EXPECT_EQ(run("let u = 3; u + ' ' + globalThis.hasOwnProperty('u')"), "3 true");
  EXPECT_EQ(run("eval('var t = 1'); 0"), "0");
  EXPECT_EQ(run("let t = 4; t"), "4");
  // A var that is not deletable keeps its name.
  EXPECT_EQ(run("var w; delete w"), "false");
  EXPECT_EQ(run("let w;"), "5:Redeclaration of restricted global property 'w'.");
}

TEST_F(ScriptOperatorsTest, InAndInstanceofErrors) {
  expect_cases({
      {"'a' in 5", "6:right-hand side of 'in' should be an object, got number."},
      {"'a' in undefined", "6:right-hand side of 'in' should be an object, got undefined."},
      {"'a' in 'str'", "6:right-hand side of 'in' should be an object, got string."},
      {"1 instanceof 2", "6:Invalid instanceof target 2."},
      {"function F() {} 1 instanceof new F()", "6:Invalid instanceof target [object Object] is not a function."},
      {"1 instanceof { [Symbol.hasInstance]: 1 }", "6:not a function"},
      {"'' + (5 instanceof { [Symbol.hasInstance](v) { return 1; } })", "true"},
      // The right-hand side is checked before the key is converted.
      {"var seen = 0; try { ({ toString() { seen++; return 'a'; } }) in 5; } catch (e) {} seen", "0"},
      {"var seen2 = 0; '' + (({ toString() { seen2++; return 'a'; } }) in { a: 1 }) + seen2", "true1"},
  });
}

TEST_F(ScriptOperatorsTest, InWalksThePrototypeChain) {
  expect_cases({
      {"function F() {} var o = new F(); '' + ('constructor' in o) + ('x' in o)", "truefalse"},
      {"function F() {} 'toString' in new F()", "true"},
  });
}

TEST_F(ScriptOperatorsTest, ClassConstructorsAndNames) {
  expect_cases({
      {"class A {} '' + A.length + A.name + (A.prototype.constructor === A)", "0Atrue"},
      {"class A {} (function () { 'use strict'; try { A.prototype = 1; } catch (e) { return e.constructor === TypeError; } })()", "true"},
      {"class A { constructor(a, b) {} } '' + A.length + A.name + (A.prototype.constructor === A)", "2Atrue"},
      {"class A {} A()", "6:class constructors must be invoked with 'new'"},
      {"class A { constructor() {} } A()", "6:class constructors must be invoked with 'new'"},
      {"({ [Symbol.iterator]: class {} })[Symbol.iterator].name", "[Symbol.iterator]"},
      {"({ 1: class {} })[1].name", "1"},
      {"class B { constructor(v) { this.v = v; } } class D extends B {} var d = new D(7); '' + d.v + (d.constructor === D)", "7true"},
      {"class B {} class D extends B { constructor() { super(); this.x = 1; } } new D().x", "1"},
      {"class D extends 5 {}", "6:class heritage is not a constructor"},
      {"class N extends null {} new N()", "6:Expected callable function"},
  }, true);
}

TEST_F(ScriptOperatorsTest, PrivateElements) {
  expect_cases({
      {"class A { get #p() { return this.v; } set #p(v) { this.v = v; } t() { this.#p = 4; return this.#p; } } new A().t()", "4"},
      {"class A { set #p(v) { this.v = v; } get #p() { return this.v + 1; } t() { this.#p = 4; return this.#p; } } new A().t()", "5"},
      {"class A { #x = 1; static t(o) { return #x in o; } } '' + A.t({}) + A.t(new A())", "falsetrue"},
      {"class A { #x; static t(o) { return #x in o; } } A.t(5)", "6:right-hand side of 'in' should be an object, got number."},
      {"class A { #m() {} t() { this.#m = 1; } } new A().t()", "6:cannot assign to private method"},
      {"class A { get #g() { return 1; } t() { this.#g = 1; } } new A().t()", "6:setting getter-only private field"},
      {"class A { set #s(v) {} t() { return this.#s; } } new A().t()", "6:can't access private field or method: field was defined without a getter"},
      {"class A { #x = 1; static t(o) { return o.#x; } } A.t({})", "6:can't access private field or method: object is not the right class"},
      {"class A { static #m() { return 3; } static t() { return A.#m(); } } A.t()", "3"},
      {"class A { static #s = 2; get #p() { return 1; } set #p(v) {} static #u = 5; static t() { return A.#s + A.#u; } } A.t()", "7"},
      {"class B { constructor(o) { return o; } } class D extends B { #p = 1; constructor(o) { super(o); } } var o = {}; new D(o); new D(o)",
       "6:attempted to initialize private elements twice"},
      {"class B {} class D extends B { x = 1; #y = 2; get y() { return this.#y; } } var d = new D(); '' + d.x + d.y", "12"},
      // A field read or written by an earlier field's initializer is not there yet.
      {"class A { #a = this.#b; #b = 1; } new A()", "6:can't access private field or method: object is not the right class"},
      {"class A { #a = (this.#b = 2); #b = 1; } new A()", "6:can't access private field or method: object is not the right class"},
      {"class E { #x = 1; static t(o) { try { class C { #x; [(() => { throw 0 })()]() {} } } catch {} return o.#x; } } E.t(new E())", "1"},
  }, true);
}

// A proxy runs its has trap for in and forwards delete to its target; as
// an instance it can hold no private elements, but takes public fields.
TEST_F(ScriptOperatorsTest, ProxiesRunTrapsAndRefusePrivateElements) {
  Object handler = object();
  put(handler, "has", native(count_has).value());
  Object target = object();
  put(target, "x", Value::integer(1));
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{target, handler}).raw());
  put(realm_global_object(a, realm), "P", proxy.value());
  g_has_calls = 0;
  EXPECT_EQ(run("'zz' in P"), "true");
  EXPECT_EQ(g_has_calls, 1);
  expect_cases({
      {"'' + (delete P.x) + ('x' in P)", "truetrue"},
      {"class B { constructor() { return P; } } class D extends B { #p; } new D()",
       "0:can't access private field or method: proxy private fields are not supported yet"},
      {"class B { constructor() { return P; } } class D extends B {} new D() === P", "true"},
      {"class B { constructor() { return P; } } class D extends B { y = 2; } new D(); P.y", "2"},
      {"class B { constructor() { return P; } } class D extends B { #m() {} constructor() { super(); } } new D()",
       "0:can't access private field or method: proxy private fields are not supported yet"},
  }, true);
}

// Static private methods live on the constructor under their private
// names: read-only, not enumerable, configurable, and never listed.
TEST_F(ScriptOperatorsTest, StaticPrivateMethodsAreHiddenReadOnlyProperties) {
  ASSERT_EQ(run("var K = class { static #m() {} }; 1"), "1");
  Value kv = get_value(realm_global_object(a, realm), "K");
  Object k = Object::make(kv.tag(), kv.handle());
  EXPECT_EQ(own_keys(k), (std::vector<std::string>{"length", "name", "prototype"}));
  std::optional<BaseIndex<ObjectRecord>> backing = object_get_backing_object(a, k);
  ASSERT_TRUE(backing);
  PropertyStorageRef storage = shape_keys(heap, *backing);
  int found = 0;
  for (std::uint32_t i = 0; i < storage.keys.size(); ++i) {
    if (!storage.keys[i].is_private_name()) continue;
    ++found;
    ASSERT_NE(storage.descriptors, nullptr);
    std::optional<ElementDescriptor> d = storage.descriptors->find(i);
    ASSERT_TRUE(d);
    EXPECT_FALSE(descriptor_is_writable_data(d->kind));
    EXPECT_FALSE(descriptor_is_enumerable(d->kind));
    EXPECT_TRUE(descriptor_is_configurable(d->kind));
    EXPECT_TRUE(storage.values[i].is_callable());
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace kelvo
