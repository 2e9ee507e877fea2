// The fast paths of builtin calls and instanceof: their answers agree with
// the builtins, and every argument they cannot treat without conversions or
// user code declines.
#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

class BuiltinFastPathsTest : public FullRealmTest {
 protected:
  std::optional<Value> fast(std::uint8_t id, std::vector<Value> args, Value this_value = Value::undefined()) {
    return builtin_fast_path_call(id, a, this_value, args);
  }
  // The fast answer as ToString shows it ("-0" for negative zero), or
  // "declined".
  std::string shown(std::optional<Value> v) {
    if (!v) return "declined";
    if (v->is_number() && number_to_f64(heap, *v) == 0 && std::signbit(number_to_f64(heap, *v))) return "-0";
    if (*v == kTrue) return "true";
    if (*v == kFalse) return "false";
    if (v->is_string()) return text(*v);
    return text(number_to_string_value(heap, *v));
  }
  Value num(double d) { return number_from_f64(heap, d); }
};

TEST_F(BuiltinFastPathsTest, NumberRowsAnswerOrDecline) {
  struct Case {
    std::uint8_t id;
    std::vector<Value> args;
    std::string expected;
  } cases[] = {
      {0, {num(-2.5)}, "2.5"},       {1, {num(-0.5)}, "-0"},      {2, {num(-0.5)}, "-1"},
      {2, {Value::integer(7)}, "7"}, {2, {}, "declined"},         {3, {Value::integer(1), num(2.5)}, "2.5"},
      {3, {}, "-Infinity"},          {4, {Value::integer(1), kNaN}, "NaN"},
      {5, {num(2.5)}, "3"},          {5, {num(-2.5)}, "-2"},      {6, {num(-3)}, "-1"},
      {7, {Value::integer(9)}, "3"}, {8, {num(-1.7)}, "-1"},      {9, {Value::integer(0)}, "0"},
      {10, {Value::integer(0)}, "1"}, {11, {Value::integer(2), Value::integer(10)}, "1024"},
      {11, {Value::integer(2)}, "declined"}, {16, {num(INFINITY)}, "false"}, {16, {}, "false"},
      {17, {num(5.0)}, "true"},      {17, {num(5.5)}, "false"},   {18, {kNaN}, "true"},
      {18, {Value::integer(3)}, "false"}, {19, {num(9007199254740992.0)}, "false"},
      {19, {num(9007199254740991.0)}, "true"}, {22, {}, ""},      {22, {Value::integer(-5)}, "-5"},
      {23, {}, "0"},                 {23, {Value::null()}, "0"},  {23, {Value::small_bigint(1)}, "declined"},
      {36, {Value::integer(1)}, "declined"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(fast(c.id, c.args)), c.expected) << int(c.id);
  // Conversions decline: Math.max(1, "2"), isNaN("x"), Math.abs of an object.
  EXPECT_FALSE(fast(3, {Value::integer(1), str("2")}));
  EXPECT_FALSE(fast(14, {str("x")}));
  EXPECT_FALSE(fast(0, {object().value()}));
  EXPECT_FALSE(fast(22, {object().value()}));
  EXPECT_EQ(text(*fast(22, {str("abc")})), "abc");
}

// isNaN and isFinite give what the builtins give, inside and outside the
// Integer range.
TEST_F(BuiltinFastPathsTest, PredicatesAgreeWithTheBuiltins) {
  std::vector<Value> values = {Value::integer(0), Value::integer(-7), num(-0.0), num(1.5), kNaN, num(INFINITY),
                               num(-INFINITY), num(1e300)};
  for (Value v : values) {
    std::vector<Value> args = {v};
    for (auto [id, behaviour] : {std::pair<std::uint8_t, PlainBehaviour>{14, &behaviours::isNaN},
                                 std::pair<std::uint8_t, PlainBehaviour>{15, &behaviours::isFinite}}) {
      Completion<Value> general = behaviour(a, Value::undefined(), ArgumentsList(args.data(), 1));
      ASSERT_FALSE(general.is_throw());
      std::optional<Value> quick = fast(id, args);
      ASSERT_TRUE(quick);
      EXPECT_EQ(*quick, general.value()) << int(id) << " " << number_to_f64(heap, v);
    }
  }
}

TEST_F(BuiltinFastPathsTest, RandomIsXorshift128PlusInTheUnitInterval) {
  agent_seed_random(a, 1, 2);
  // One step by hand: t = 1 ^ (1 << 23); B' = t ^ 2 ^ (t >> 17) ^ (2 >> 26).
  std::uint64_t t = 1 ^ (std::uint64_t(1) << 23);
  std::uint64_t b1 = t ^ 2 ^ (t >> 17) ^ (std::uint64_t(2) >> 26);
  EXPECT_EQ(math_random_next(a), static_cast<double>((b1 + 2) >> 11) * 0x1.0p-53);
  EXPECT_EQ(a.random_state[0], 2u);
  for (int i = 0; i < 1000; ++i) {
    double d = number_to_f64(heap, *fast(12, {}));
    ASSERT_TRUE(d >= 0 && d < 1);
  }
}

// Reads of a built-in function's own properties through a site's memo, key
// listings read straight from a shape into an array made in one block, and
// builtin calls that run at once give what the plain paths give (the switch
// off): while the function's properties are added (its storage growing),
// turned into accessors, deleted and restored, while one site meets other
// bases, for listings of every block size from 0 to 17 keys, and after keys
// are added, deleted, reordered, hidden or made accessors and the
// prototype or its keys change. The realm is shared: each script puts back
// what it changes.
TEST_F(BuiltinFastPathsTest, BuiltinSitesKeyListingsAndCallsGiveThePlainPaths) {
  struct Case {
    const char* source;
    const char* outcome;
  };
  const Case cases[] = {
      {"var out = [];"
       "function r(f) { return typeof f.keys + (f.extra === undefined ? '-' : f.extra); }"
       "for (var i = 0; i < 3; i++) out.push(r(Object));"
       "Object.extra = 1; out.push(r(Object));"
       "for (var j = 0; j < 20; j++) Object['k' + j] = j;"
       "out.push(r(Object), Object.k19);"
       "Object.defineProperty(Object, 'extra', {get: function () { return 'g'; }, configurable: true});"
       "out.push(r(Object)); delete Object.extra; out.push(r(Object));"
       "for (j = 0; j < 20; j += 2) delete Object['k' + j];"
       "out.push(r(Object), Object.k19, Object.k18);"
       "var saved = Object.keys; delete Object.keys; out.push(r(Object)); Object.keys = saved; out.push(r(Object));"
       "Object.setPrototypeOf(Math.max, {keys: 'p', extra: 'q'}); out.push(r(Math.max));"
       "Object.setPrototypeOf(Math.max, Function.prototype);"
       "for (j = 1; j < 20; j += 2) delete Object['k' + j];"
       "out.push(r(Math.max), r(Array), r(Object), 'k1' in Object); out.join()",
       "function-,function-,function-,function1,function1,19,functiong,function-,function-,19,,undefined-,"
       "function-,stringq,undefined-,undefined-,function-,false"},
      {"var bases = [Object, Array, {keys: 1}, Math.max, Object.keys, String, Object.create(Object)]; var out = [];"
       "for (var r = 0; r < 2; r++) for (var i = 0; i < bases.length; i++)"
       "  out.push(typeof bases[i].keys + '/' + typeof bases[i].isArray + '/' + bases[i].length); out.join()",
       "function/undefined/1,undefined/function/1,number/undefined/undefined,undefined/undefined/2,"
       "undefined/undefined/1,undefined/undefined/1,function/undefined/1,function/undefined/1,undefined/function/1,"
       "number/undefined/undefined,undefined/undefined/2,undefined/undefined/1,undefined/undefined/1,"
       "function/undefined/1"},
      {"var s = []; var ns = [0, 1, 2, 3, 4, 5, 8, 9, 16, 17];"
       "for (var t = 0; t < ns.length; t++) {"
       "  var n = ns[t], o = {};"
       "  for (var i = 0; i < n; i++) o['p' + i] = i;"
       "  var k = Object.keys(o), v = Object.values(o), e = Object.entries(o);"
       "  k.push('x'); v.push(9);"
       "  s.push(k.join('') + ':' + v.join('') + ':' + e.length + ':' + (e.length ? e[e.length - 1].join('=') : '-'));"
       "} s.join(' ')",
       "x:9:0:- p0x:09:1:p0=0 p0p1x:019:2:p1=1 p0p1p2x:0129:3:p2=2 p0p1p2p3x:01239:4:p3=3 p0p1p2p3p4x:012349:5:p4=4 "
       "p0p1p2p3p4p5p6p7x:012345679:8:p7=7 p0p1p2p3p4p5p6p7p8x:0123456789:9:p8=8 "
       "p0p1p2p3p4p5p6p7p8p9p10p11p12p13p14p15x:01234567891011121314159:16:p15=15 "
       "p0p1p2p3p4p5p6p7p8p9p10p11p12p13p14p15p16x:0123456789101112131415169:17:p16=16"},
      {"var o = {a: 1, b: 2, c: 3}; var r = [];"
       "function k() { return Object.keys(o).join(''); }"
       "function f() { var s = ''; for (var p in o) s += p; return s; }"
       "for (var i = 0; i < 3; i++) r.push(k());"
       "o.d = 4; r.push(k()); delete o.b; r.push(k()); delete o.a; o.a = 0; r.push(k(), f());"
       "Object.setPrototypeOf(o, {z: 1}); r.push(k(), f()); Object.getPrototypeOf(o).y = 2; r.push(k(), f());"
       "o[1] = 1; r.push(k()); Object.defineProperty(o, 'c', {enumerable: false});"
       "r.push(k(), Object.values(o).join(''), JSON.stringify(Object.entries(o)), f());"
       "Object.defineProperty(o, 'g', {get: function () { return 7; }, enumerable: true});"
       "r.push(k(), Object.values(o).join('')); Object.freeze(o); r.push(k()); r.join()",
       "abc,abc,abc,abcd,acd,cda,cda,cda,cdaz,cda,cdazy,1cda,1da,140,[[\"1\",1],[\"d\",4],[\"a\",0]],1dazy,1dag,1407,"
       "1dag"},
      {"function* g() { var x = yield 1; yield x + 1; } var it = g(); var out = [];"
       "out.push(it.next().value, it.next(5).value, it.next().done);"
       "try { Object.keys(null); } catch (e) { out.push(e.constructor.name); }"
       "try { Map.prototype.get.call({}, 1); } catch (e) { out.push(e.constructor.name); }"
       "out.push(Object.keys.call(null, {q: 1}).join(), Math.max.apply(null, [1, 3]), [1, 2].concat.call([0], 5).join());"
       "var m = new Map(); m.set(1, 2); out.push(m.get(1), [3].push(4), Array.isArray([]), 'ab'.charAt(1)); out.join()",
       "1,6,true,TypeError,TypeError,q,3,0,5,2,2,true,b"},
      // Math rounding on both sides of zero, at the safe range's edges and
      // past it, integral doubles and -0 (the ceiling of one in (-1, 0)).
      {"var xs = [0.5, -0.5, 1.5, -1.5, -0.999, 2, -0, 4503599627370495.5, -4503599627370495.5,"
       "  9007199254740991, 1e300, NaN, -Infinity]; var r = [];"
       "for (var i = 0; i < xs.length; i++) { var x = xs[i];"
       "  r.push([Math.floor(x), Math.ceil(x), Math.abs(x), Math.max(x, 1), Math.min(x, -1)]"
       "    .map(function (v) { return Object.is(v, -0) ? '-0' : String(v); }).join('/')); }"
       "r.join()",
       "0/1/0.5/1/-1,-1/-0/0.5/1/-1,1/2/1.5/1.5/-1,-2/-1/1.5/1/-1.5,-1/-0/0.999/1/-1,2/2/2/2/-1,-0/-0/0/1/-1,"
       "4503599627370495/4503599627370496/4503599627370495.5/4503599627370495.5/-1,"
       "-4503599627370496/-4503599627370495/4503599627370495.5/1/-4503599627370495.5,"
       "9007199254740991/9007199254740991/9007199254740991/9007199254740991/-1,1e+300/1e+300/1e+300/1e+300/-1,"
       "NaN/NaN/NaN/NaN/NaN,-Infinity/-Infinity/Infinity/1/-Infinity"},
  };
  for (bool plain : {false, true}) {
    a.fast_paths_disabled = plain;
    for (const Case& c : cases) {
      EXPECT_EQ(script_text(c.source), c.outcome) << c.source << (plain ? " (plain paths)" : "");
    }
  }
  a.fast_paths_disabled = false;
}

}  // namespace
}  // namespace kelvo::testing_support
