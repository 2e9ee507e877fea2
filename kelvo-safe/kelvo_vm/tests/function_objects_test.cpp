// The host's refusal of compiling strings, bind's length and name rules
// for targets whose "length" and "name" were redefined, and [[Set]]'s
// and [[Delete]]'s shortcuts for functions' own properties and ordinary objects.
#include <gtest/gtest.h>

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/function_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/eval.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

class RefusingHooks : public HostHooks {
 public:
  std::optional<Value> ensure_can_compile_strings(Agent& agent, BaseIndex<RealmRecord>) override {
    ++asked;
    return error_from_static_message(agent, ErrorKind::EvalError, "compiling strings is off");
  }
  int asked = 0;
};

Completion<Value> returns_undefined(Agent&, Value, ArgumentsList) { return Value::undefined(); }

class FunctionObjectsTest : public FullRealmTest {
 protected:
  std::string run(const std::string& source) { return script_text(source); }
};

TEST_F(FunctionObjectsTest, TheHostRefusesEvalAndTheFunctionConstructor) {
  RefusingHooks hooks;
  a.host_hooks = &hooks;
  // A value that is not a string never reaches the host.
  EXPECT_EQ(perform_eval(a, Value::integer(4), false, false).value(), Value::integer(4));
  EXPECT_EQ(hooks.asked, 0);
  EXPECT_EQ(thrown(perform_eval(a, str("1 + 1"), false, false)), "2:compiling strings is off");
  Object function = intrinsic_function(in(), IntrinsicFunction::Function);
  EXPECT_EQ(thrown(function_constructor_create_dynamic(a, function, DynamicFunctionKind::Normal, ArgumentsList(),
                                                       str("return 1"))),
            "2:compiling strings is off");
  EXPECT_EQ(hooks.asked, 2);
  a.host_hooks = nullptr;
}

TEST_F(FunctionObjectsTest, BindTakesTheLengthAndNameRulesOfItsTarget) {
  struct Case {
    double length;
    std::size_t bound;
    double expect;
  };
  const Case cases[] = {
      {INFINITY, 0, INFINITY}, {INFINITY, 3, INFINITY}, {-INFINITY, 0, 0}, {2.5, 1, 1},
      {2.5, 4, 0},             {NAN, 0, 0},             {-3, 0, 0},        {1000, 1, 999},
  };
  for (const Case& c : cases) {
    RootScope scope(a);
    ScopedIndex target = scoped_root_object(a, Object::make(Tag::BuiltinFunction, native(returns_undefined).handle()));
    ASSERT_TRUE(object_internal_define_own_property(a, scoped_object_get(a, target), key("length"),
                                                    PropertyDescriptor::data(number_from_f64(heap, c.length), false, false, true))
                    .value());
    std::vector<Value> args(c.bound + 1, Value::undefined());
    Completion<Value> bound = behaviours::Function_prototype_bind(a, scoped_object_get(a, target).value(),
                                                                  ArgumentsList(args.data(), args.size()));
    ASSERT_EQ(thrown(bound), "ok");
    Value length = get_value(Object::make(bound.value().tag(), bound.value().handle()), "length");
    EXPECT_EQ(number_to_f64(heap, length), c.expect) << c.length << " less " << c.bound;
  }
  // A length that is no number gives 0; a name that is no string, "bound ".
  RootScope scope(a);
  ScopedIndex target = scoped_root_object(a, Object::make(Tag::BuiltinFunction, native(returns_undefined).handle()));
  ASSERT_TRUE(object_internal_define_own_property(a, scoped_object_get(a, target), key("length"),
                                                  PropertyDescriptor::data(str("7"), false, false, true))
                  .value());
  ASSERT_TRUE(object_internal_define_own_property(a, scoped_object_get(a, target), key("name"),
                                                  PropertyDescriptor::data(Value::integer(12), false, false, true))
                  .value());
  Completion<Value> bound = behaviours::Function_prototype_bind(a, scoped_object_get(a, target).value(), ArgumentsList());
  ASSERT_EQ(thrown(bound), "ok");
  Object f = Object::make(bound.value().tag(), bound.value().handle());
  EXPECT_EQ(number_to_f64(heap, get_value(f, "length")), 0);
  EXPECT_EQ(text(get_value(f, "name")), "bound ");
}

// Writes that [[Set]] stores at once (an own writable data property of a
// function, a key no object of an ordinary receiver's chain has) and
// deletes from ordinary objects against their general steps: the same values, refusals and errors. The scripts share
// one global, so that caches an earlier one filled meet later shapes.
TEST_F(FunctionObjectsTest, SetAndDeleteShortcutsGiveTheGeneralSteps) {
  struct Case {
    const char* source;
    const char* outcome;
  };
  const Case cases[] = {
      {"function F() {} F.n = 0; for (var i = 0; i < 5; i++) F.n++; F.n + ':' + Object.keys(F)",
       "5:n"},
      // Unwritable and accessor own properties of a function, strict and sloppy.
      {"function F() {} Object.defineProperty(F, 'k', {value: 1, writable: false}); F.k = 2; F.k", "1"},
      {"'use strict'; function F() {} Object.defineProperty(F, 'k', {value: 1}); try { F.k = 2 } catch (e) "
       "{ e.constructor.name }",
       "TypeError"},
      {"function F() {} var log = ''; Object.defineProperty(F, 'k', {set: function (v) { log += this === F; }});"
       " F.k = 1; F.k = 2; log",
       "truetrue"},
      // A function's length and name are not writable; prototype is.
      {"function F(a, b) {} F.length = 9; F.name = 'x'; F.prototype = 4; F.length + F.name + F.prototype", "2F4"},
      {"'use strict'; function F() {} try { F.name = 'x' } catch (e) { e.constructor.name }", "TypeError"},
      {"function F() {} F.prototype = {m: 1}; new F().m + ',' + (Object.getPrototypeOf(new F()) === F.prototype)",
       "1,true"},
      // Built-in and bound functions, a frozen function.
      {"Math.max.tag = 1; Math.max.tag++; var b = Math.max.bind(null); b.t = 3; b.t += 1; Math.max.tag + b.t", "6"},
      {"function F() {} F.v = 1; Object.freeze(F); F.v = 2; F.w = 3; F.v + ',' + F.w", "1,undefined"},
      // New keys: found on the chain as data, accessor or unwritable; a
      // non-extensible receiver; a proxy on the chain; integer keys.
      {"var p = {a: 1}; var o = Object.create(p); o.a = 2; o.b = 3; p.a + ',' + o.a + ',' + Object.keys(o)",
       "1,2,a,b"},
      {"var p = Object.defineProperty({}, 'a', {value: 1}); var o = Object.create(p); o.a = 2; o.a + ','"
       " + o.hasOwnProperty('a')",
       "1,false"},
      {"var log = ''; var p = {set a(v) { log += v; }}; var o = Object.create(p); o.a = 5; log + ',' +"
       " o.hasOwnProperty('a')",
       "5,false"},
      {"var o = Object.preventExtensions({}); o.x = 1; 'x' in o", "false"},
      {"'use strict'; var o = Object.preventExtensions({}); try { o.x = 1 } catch (e) { e.constructor.name }",
       "TypeError"},
      {"var trapped = ''; var p = new Proxy({}, {set: function (t, k, v, r) { trapped += k; return true; }});"
       " var o = Object.create(p); o.z = 1; trapped + ',' + o.hasOwnProperty('z')",
       "z,false"},
      {"var o = {}; o[3] = 'a'; o[1] = 'b'; o.x = 'c'; o[2] = 'd'; Object.keys(o).join()", "1,2,3,x"},
      {"var o = Object.create(null); o.a = 1; o.b = 2; Object.keys(o).join() + o.a", "a,b1"},
      // A key added to a prototype after instances took the shortcut, then
      // a prototype change: later writes see the new chain.
      {"var p = {}; var os = []; for (var i = 0; i < 3; i++) { var o = Object.create(p); o.a = i; os.push(o); }"
       " Object.defineProperty(p, 'b', {value: 0}); os[0].b = 9;"
       " Object.setPrototypeOf(os[1], {set b(v) { this.seen = v; }}); os[1].b = 7;"
       " os[0].hasOwnProperty('b') + ',' + os[1].seen + ',' + os[1].hasOwnProperty('b')",
       "false,7,false"},
      // The global object as receiver.
      {"this.fresh = 4; fresh + ',' + Object.getOwnPropertyDescriptor(this, 'fresh').configurable", "4,true"},
      // Deletes: absent keys, non-configurable ones (refused, a TypeError in
      // strict code), a large object's keys deleted and added again.
      {"var o = {a: 1}; Object.defineProperty(o, 'k', {value: 2}); [delete o.zz, delete o.k, delete o.a,"
       " Object.keys(o).length, o.k].join()",
       "true,false,true,0,2"},
      {"'use strict'; var o = Object.freeze({a: 1}); try { delete o.a } catch (e) { e.constructor.name }",
       "TypeError"},
      {"var d = {}; for (var i = 0; i < 60; i++) d['k' + i] = i; for (i = 0; i < 60; i += 2) delete d['k' + i];"
       " d.k0 = 'x'; var ks = Object.keys(d); ks.length + ',' + ks[0] + ',' + ks[30] + ',' + d.k59 + ',' + d.k2",
       "31,k1,k0,59,undefined"},
  };
  for (bool plain : {false, true}) {
    a.set_shortcuts_disabled = plain;
    for (const Case& c : cases) {
      EXPECT_EQ(run(c.source), c.outcome) << c.source << (plain ? " (general steps)" : "");
    }
  }
  a.set_shortcuts_disabled = false;
}

}  // namespace
}  // namespace kelvo
