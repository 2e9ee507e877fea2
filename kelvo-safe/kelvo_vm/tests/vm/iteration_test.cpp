// Iteration through compiled scripts: for-of, spread, destructuring, rest
// parameters and for-in over arrays and iterators made here, whose native
// next and return methods log every call. Each script also runs with a
// collection at every safepoint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/iterators.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"
#include "kelvo-safe/kelvo_vm/tests/vm/fixture_runs.h"

namespace kelvo {
namespace {

// What the natives saw, and how the iterators behave.
std::vector<std::string> g_log;
int g_remaining = 0;      // values the iterator still yields (1, 2, ...)
int g_yielded = 0;
int g_throw_at = -1;      // next throws at this call (0-based)
Value g_return_result;    // what return answers (empty: an object)
bool g_return_throws = false;

std::string log_text() {
  std::string out;
  for (const std::string& s : g_log) out += (out.empty() ? "" : ",") + s;
  return out;
}

PropertyKey key_of(Heap& heap, const char* t) { return property_key_from_text(heap, t); }

Value result_object(Agent& a, Value v, bool done) {
  Completion<Value> r = create_iter_result_object(a, agent_current_realm(a), v, done);
  return r.is_throw() ? Value::undefined() : r.value();
}

Completion<Value> log_call(Agent& a, Value, ArgumentsList args) {
  std::string line;
  for (Value v : args) {
    if (v.is_string()) line += std::string(string_bytes(a.heap, v));
    else if (v.tag() == Tag::Integer) line += std::to_string(v.int_payload());
    else if (v.is_undefined()) line += "undefined";
    else line += "?";
  }
  g_log.push_back(line);
  return Value::undefined();
}

Completion<Value> next_call(Agent& a, Value, ArgumentsList) {
  g_log.push_back("next");
  if (g_throw_at == g_yielded) return Thrown{error_from_static_message(a, ErrorKind::Error, "next failed")};
  if (g_remaining == 0) return result_object(a, Value::undefined(), true);
  --g_remaining;
  return result_object(a, Value::integer(++g_yielded), false);
}

Completion<Value> return_call(Agent& a, Value, ArgumentsList) {
  g_log.push_back("return");
  if (g_return_throws) return Thrown{error_from_static_message(a, ErrorKind::Error, "return failed")};
  if (!g_return_result.is_empty()) return g_return_result;
  return result_object(a, Value::undefined(), true);
}

Completion<Value> this_call(Agent&, Value this_value, ArgumentsList) { return this_value; }
Completion<Value> primitive_call(Agent&, Value, ArgumentsList) { return Value::integer(7); }

// del(name) and add(name) on the global "o" or its prototype "p".
Completion<Value> mutate(Agent& a, ArgumentsList args, bool add) {
  PropertyKey which = key_of(a.heap, args.size() > 1 && args[1].is_string() ? "p" : "o");
  Completion<Value> t = get(a, realm_global_object(a, agent_current_realm(a)), which);
  if (t.is_throw() || !t.value().is_object()) return Value::undefined();
  Object target = Object::make(t.value().tag(), t.value().handle());
  PropertyKey k = PropertyKey::from_value_unchecked(args[0]);
  if (add) {
    (void)object_internal_define_own_property(a, target, k, PropertyDescriptor::data(Value::integer(1), true, true, true));
  } else {
    (void)object_internal_delete(a, target, k);
  }
  return Value::undefined();
}
Completion<Value> del_call(Agent& a, Value, ArgumentsList args) { return mutate(a, args, false); }
Completion<Value> add_call(Agent& a, Value, ArgumentsList args) { return mutate(a, args, true); }

// Global names stay within 7 bytes (inline strings): a longer key made here
// is not the string the compiler interns for the same name.
class IterationTest : public testing_support::FullRealmTest {
 protected:
  IterationTest() {
    g_log.clear();
    g_remaining = 3;
    g_yielded = 0;
    g_throw_at = -1;
    g_return_result = Value();
    g_return_throws = false;
    global("log", native(log_call).value());
    global("del", native(del_call).value());
    global("add", native(add_call).value());
  }
  Object global_object() { return realm_global_object(a, realm); }
  void global(const std::string& name, Value v) { put(global_object(), name, v); }
  Value array(std::vector<Value> values) { return create_array_from_list(a, values); }
  Object array_prototype() { return realm_intrinsic_default_prototype(in(), PrototypeIntrinsicId::ArrayPrototype); }
  PropertyKey iterator_key() {
    return PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  }
  // An iterable iterator: Symbol.iterator answers itself; next yields
  // 1, 2, ... g_remaining; return (when asked for) logs and answers.
  Object iterator(bool with_return = true, Value next = Value()) {
    Object it = object();
    AllocResult<bool> r = ordinary_define_own_property(
        a, it, iterator_key(), PropertyDescriptor::data(native(this_call).value(), true, false, true));
    EXPECT_TRUE(r.ok());
    put(it, "next", next.is_empty() ? native(next_call).value() : next);
    if (with_return) put(it, "return", native(return_call).value());
    return it;
  }
  // The completion value as text, or "<kind>:<message>" of a throw.
  std::string run(const std::string& source, bool interrupt_after_compile = false) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (std::holds_alternative<azu::DiagList>(compiled)) return "not compiled";
    if (interrupt_after_compile) hooks.interrupt = true;
    Completion<Value> c = script_evaluation(a, std::get<ScriptHandle>(compiled));
    hooks.interrupt = false;
    if (c.is_throw()) return thrown(c);
    Value v = c.value();
    if (v.is_string()) return text(v);
    if (v.tag() == Tag::Integer) return std::to_string(v.int_payload());
    if (v.is_undefined()) return "undefined";
    return "?";
  }
  // Runs the script without and with a collection at every safepoint on
  // fresh state from `setup`; both must give `expect` and the same log.
  void check(const std::string& source, const std::string& expect, const std::string& log = "") {
    for (bool collect : {false, true}) {
      SCOPED_TRACE(source + (collect ? " (collecting)" : ""));
      g_log.clear();
      g_remaining = 3;
      g_yielded = 0;
      // The collecting run also collects, moves every record and verifies
      // the heap at every call.
      GcStressOptions kept = a.gc_stress.options;
      agent_set_collect_every_safepoint(a, collect);
      if (collect) agent_set_gc_stress(a, GcStressOptions{1, 0, true});
      // Each run declares its names afresh inside a block.
      EXPECT_EQ(run("{" + source + "}"), expect);
      EXPECT_EQ(log_text(), log);
      agent_set_collect_every_safepoint(a, false);
      agent_set_gc_stress(a, kept);
    }
  }
};

TEST_F(IterationTest, ArraysStepDirectly) {
  Value arr = array({Value::integer(1), Value::integer(2), Value::integer(3)});
  EXPECT_TRUE(array_has_pristine_iteration(a, arr));
  global("arr", arr);
  check("let s = 0; for (const x of arr) s = s + x; s;", "6");
  check("let [x, , y] = arr; '' + x + y;", "13");
  check("let [x, ...rest] = arr; let s = ''; for (const v of rest) s = s + v; s;", "23");
  check("function f(a, ...r) { let s = ''; for (const v of r) s = s + v; return s + a; } f(1, 2, 3, 4);", "2341");
  check("function f(a, b, c) { return '' + a + b + c; } f(1);", "1undefinedundefined");
  check("let [p, q, r, t] = arr; '' + t;", "undefined");
}

// %ArrayIteratorPrototype%.return, when present, receives a real Array
// Iterator whose next index continues where the direct walk stood.
Completion<Value> array_return_call(Agent& a, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::ArrayIterator) {
    g_log.push_back("not an array iterator");
  } else {
    const ArrayIteratorRecord& r = a.heap.get(BaseIndex<ArrayIteratorRecord>::from_raw(this_value.handle()));
    g_log.push_back("return at " + std::to_string(r.next_index));
  }
  return result_object(a, Value::undefined(), true);
}

Completion<Value> logging_getter(Agent& a, Value, ArgumentsList) {
  g_log.push_back("get");
  return create_native_function(a, this_call, agent_current_realm(a)).value();
}

TEST_F(IterationTest, ArraysLeaveTheDirectPathWhenObservable) {
  global("arr", array({Value::integer(1), Value::integer(2), Value::integer(3)}));
  Object aip = intrinsic_object(in(), IntrinsicObject::ArrayIteratorPrototype);
  put(aip, "return", native(array_return_call).value());
  check("for (const x of arr) { if (x === 2) break; } 0;", "0", "return at 2");
  check("let [x] = arr; x;", "1", "return at 1");
  // Exhausted or finished walks close nothing.
  check("let [x, y, z, w] = arr; '' + w;", "undefined");
  check("let s = 0; for (const x of arr) s = s + x; s;", "6");

  Completion<bool> getter = object_internal_define_own_property(
      a, array_prototype(), iterator_key(),
      PropertyDescriptor::accessor(native(logging_getter).value(), Value::undefined(), false, true));
  ASSERT_TRUE(!getter.is_throw() && getter.value());
  EXPECT_FALSE(array_has_pristine_iteration(a, get_value(global_object(), "arr")));
  // The getter runs; the array it answers as its own iterator has no next.
  check("for (const x of arr) {} 0;", "6:not a function", "get");
}

TEST_F(IterationTest, HolesReadThroughThePrototype) {
  Completion<Value> made = array_create(a, 3, 3);
  ASSERT_FALSE(made.is_throw());
  Object holes = Object::make(Tag::Array, made.value().handle());
  global("holes", holes.value());
  global("one", made.value());
  Completion<bool> defined = object_internal_define_own_property(a, array_prototype(), PropertyKey::integer(0),
                                                                 PropertyDescriptor::data(Value::integer(5), true, true, true));
  ASSERT_TRUE(!defined.is_throw() && defined.value());
  check("let s = ''; for (const x of holes) s = s + x + ','; s;", "5,undefined,undefined,");
  check("let [z] = holes; z;", "5");
  check("let [, y, ...r] = holes; let s = '' + y; for (const v of r) s = s + v; s;", "undefinedundefined");
  // Spread reads holes as values, not as holes.
  check("function f(...r) { let s = ''; for (const v of r) s = s + v + ','; return s; } f(...holes);",
        "5,undefined,undefined,");
}

TEST_F(IterationTest, IteratorProtocolAndCloses) {
  global("it", iterator().value());
  check("let s = ''; for (const x of it) s = s + x; s;", "123", "next,next,next,next");
  check("let [x] = it; x;", "1", "next,return");
  check("let [x, ...r] = it; let s = '' + x; for (const v of r) s = s + v; s;", "123", "next,next,next,next");
  check("for (const x of it) { log(x); break; } 0;", "0", "next,1,return");
  check("let [p, q, r, t] = it; '' + t;", "undefined", "next,next,next,next");

  // A return that throws replaces a break, not a throw out of the loop.
  g_return_throws = true;
  check("for (const x of it) break; 0;", "0:return failed", "next,return");
  check("try { for (const x of it) throw 1; } catch (e) { log(e); } 0;", "0", "next,return,1");
  g_return_throws = false;
  g_return_result = Value::integer(1);
  check("for (const x of it) break; 0;", "6:iterator.return() returned a non-object value", "next,return");
  check("let [x] = it; 0;", "6:iterator.return() returned a non-object value", "next,return");
  g_return_result = Value();

  // After next throws, nothing is closed.
  g_throw_at = 1;
  check("try { for (const x of it) log(x); } catch (e) { log('caught'); } 0;", "0", "next,1,next,caught");
  check("let [a, b] = it; 0;", "0:next failed", "next,next");
}

// IteratorClose for a normal completion, as the builtins call it.
TEST_F(IterationTest, CloseWithANormalCompletion) {
  Value done = str("done");
  Object plain = object();
  EXPECT_EQ(iterator_close_scoped(a, plain, done).value(), done);
  Object uncallable = object();
  put(uncallable, "return", Value::integer(1));
  EXPECT_EQ(thrown(iterator_close_scoped(a, uncallable, done)), "6:not a function");
  g_return_result = Value::integer(1);
  EXPECT_EQ(thrown(iterator_close_scoped(a, iterator(), done)), "6:Invalid iterator 'return' method return value");
  g_return_result = Value();
  EXPECT_EQ(iterator_close_scoped(a, iterator(), done).value(), done);
  EXPECT_EQ(log_text(), "return,return");
}

TEST_F(IterationTest, ProtocolErrors) {
  Object bad_next = iterator(false, Value::integer(3));
  global("badnext", bad_next.value());
  Object primitive = object();
  ASSERT_TRUE(ordinary_define_own_property(a, primitive, iterator_key(),
                                           PropertyDescriptor::data(native(primitive_call).value(), true, false, true))
                  .ok());
  global("prim", primitive.value());
  Object primitive_result = iterator(false, native(primitive_call).value());
  global("primres", primitive_result.value());
  global("plain", object().value());
  check("for (const x of 1) {} 0;", "6:Iterator method cannot be undefined");
  check("for (const x of plain) {} 0;", "6:Iterator method cannot be undefined");
  check("let [x] = prim; 0;", "6:Iterator is not an object");
  check("for (const x of badnext) {} 0;", "6:not a function");
  check("for (const x of primres) {} 0;", "6:Iterator returned a non-object result");
}

TEST_F(IterationTest, ForInWalksTheChainLazily) {
  Object proto = object();
  put(proto, "c", Value::integer(1));
  put(proto, "b", Value::integer(1));
  put(proto, "late", Value::integer(1));
  Object o = object(proto);
  put(o, "a", Value::integer(1));
  put(o, "2", Value::integer(1));
  put(o, "1", Value::integer(1));
  put(o, "b", Value::integer(1), false);  // hides the prototype's "b"
  put(o, "x", Value::integer(1));
  ASSERT_TRUE(ordinary_define_own_property(a, o, iterator_key(), PropertyDescriptor::data(Value::integer(1), true, true, true)).ok());
  global("o", o.value());
  global("p", proto.value());
  check("let s = ''; for (const k in o) s = s + k + ' '; s;", "1 2 a x c late ");
  // Deleted before its turn: skipped; added to the walked object: not
  // produced; added to a prototype before the walk reaches it: produced.
  check("del('y'); del('z', 'p'); add('x'); let s = ''; "
        "for (const k in o) { if (k === '1') { del('x'); add('y'); add('z', 'p'); } s = s + k + ' '; } s;",
        "1 2 a c late z ");
  Object lone = Object::make(Tag::Object, ordinary_object_create_empty(a, Object::none()).raw());
  put(lone, "only", Value::integer(1));
  global("lone", lone.value());
  check("let s = ''; for (const k in lone) s = s + k; s;", "only");
}

// A proxy whose handler answers every trap lookup through a logging getter
// (undefined: the target answers): for-in reaches it through the general
// step, which looks up ownKeys, getOwnPropertyDescriptor for names no nearer
// object had, and getPrototypeOf to go past it.
template <const char* kName>
Completion<Value> trap_lookup(Agent&, Value, ArgumentsList) {
  g_log.push_back(kName);
  return Value::undefined();
}
constexpr char kOwnKeys[] = "ownKeys";
constexpr char kDescriptor[] = "getOwnPropertyDescriptor";
constexpr char kPrototype[] = "getPrototypeOf";

TEST_F(IterationTest, ForInThroughAProxy) {
  Object target = object();
  put(target, "b", Value::integer(1));
  put(target, "c", Value::integer(1));
  Object handler = object();
  put_getter(handler, "ownKeys", native(trap_lookup<kOwnKeys>));
  put_getter(handler, "getOwnPropertyDescriptor", native(trap_lookup<kDescriptor>));
  put_getter(handler, "getPrototypeOf", native(trap_lookup<kPrototype>));
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{target, handler}).raw());
  Object o = object(proxy);
  put(o, "a", Value::integer(1));
  put(o, "b", Value::integer(1));
  global("o", o.value());
  check("let s = ''; for (const k in o) s = s + k + ' '; s;", "a b c ", "ownKeys,getOwnPropertyDescriptor,getPrototypeOf");
}

TEST_F(IterationTest, ObjectPatterns) {
  Object src = object();
  put(src, "a", Value::integer(1));
  put_getter(src, "b", native([](Agent& a, Value, ArgumentsList) -> Completion<Value> {
               g_log.push_back("get b");
               (void)a;
               return Value::integer(2);
             }));
  put(src, "d", Value::integer(3));
  put(src, "e", Value::integer(4));
  global("src", src.value());
  // Object patterns inside array patterns run as one group.
  global("nested", array({src.value(), Value::null()}));
  check("const [{a, b: c, ...r}] = nested; let s = '' + a + c; for (const k in r) s = s + k; s;", "12de", "get b");
  check("const [{a: x, e: y}] = nested; '' + x + y;", "14");
  check("const [, {}] = nested; 0;", "6:Argument cannot be converted into an object");
  check("const [[q, ...t]] = nested; 0;", "6:Iterator method cannot be undefined");
}

TEST_F(IterationTest, RestOfALongArrayStopsAtTheInterrupt) {
  std::vector<Value> values(2'000'000, Value::integer(1));
  global("big", array(values));
  EXPECT_EQ(run("let [...r] = big; 0;", true), "0:Script terminated: interrupted");
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST_F(IterationTest, ALongPrototypeChainChargesPerObject) {
  Object chain = Object::make(Tag::Object, ordinary_object_create_empty(a, Object::none()).raw());
  for (int i = 0; i < 100000; ++i) chain = object(chain);
  global("chain", chain.value());
  EXPECT_EQ(run("let n = 0; for (const k in chain) n = n + 1; n;"), "0");
  EXPECT_EQ(run("for (const k in chain) {} 0;", true), "0:Script terminated: interrupted");
}

// Every iteration fixture gives its "// expect:" outcome in both loop modes,
// with a collection at every safepoint and with every hot path declined.
TEST(VmIterationFixtures, EveryPathAgrees) { testing_support::expect_fixtures_agree("iteration", 11); }

// A for-in over a String wrapper: three names and the end (four steps) and
// two moves up the chain, whether the loop or the general path steps. A
// rest parameter is made from the kept arguments without a record: only the
// for-of over it steps (two values and the end).
TEST(VmIterationFixtures, IterationCounters) {
  auto counters = [&](const std::string& text, bool general) {
    tools::RunOptions options;
    options.stats = true;
    options.general = general;
    std::string out = tools::run_program("counters.js", text, options).out;
    std::string lines;
    for (const char* name : {"Return: ", "\niterator steps: ", "\nfor-in steps: "}) {
      std::size_t at = out.find(name);
      lines += at == std::string::npos ? "missing" : out.substr(at, out.find('\n', at + 1) - at);
    }
    return lines;
  };
  const std::string for_in = "let s = ''; for (const k in 'abc') s = s + k; return s;\n";
  EXPECT_EQ(counters(for_in, false), "Return: \"012\"\niterator steps: 0\nfor-in steps: 6");
  EXPECT_EQ(counters(for_in, true), counters(for_in, false));
  const std::string rest = "function sum(...r) { let s = 0; for (const v of r) s = s + v; return s; }\nreturn sum(1, 2);\n";
  EXPECT_EQ(counters(rest, false), "Return: 3\niterator steps: 3\nfor-in steps: 0");
}

}  // namespace
}  // namespace kelvo
