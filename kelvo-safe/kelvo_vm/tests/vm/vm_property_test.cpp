// Property access from the interpreter: the source fixtures of property/
// in every loop mode and path, the cached reads against the full [[Get]],
// the cache counters, and the accessors entered as inline frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/delete.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/property_cache.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"
#include "kelvo-safe/kelvo_vm/tests/vm/fixture_runs.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using testing_support::first_line;

// In five shards, a number prime to the four variants, so that the runs
// that collect at every safepoint spread over them: the folder is among the
// slowest of the stress stage.
class VmPropertyFixtureShards : public ::testing::TestWithParam<int> {};
TEST_P(VmPropertyFixtureShards, HotAndGeneralPathsAgree) {
  testing_support::expect_fixtures_agree("property", 5, GetParam(), 5);
}
INSTANTIATE_TEST_SUITE_P(Shards, VmPropertyFixtureShards, ::testing::Range(0, 5));

// --- Cache counters -------------------------------------------------------------------

// One counter line of a --stats run.
std::uint64_t stat(const std::string& out, const std::string& name) {
  std::size_t at = out.find("\n" + name + ": ");
  if (at == std::string::npos) return ~0ull;
  return std::stoull(out.substr(at + name.size() + 3));
}

// What the caches answer at one read site, counted by kelvo_bc --stats (the
// counting loop): the outcome is the same with every hot path declined.
TEST(VmPropertyCaches, ProbesHitsAndMissesBySite) {
  struct Case {
    const char* what;
    std::string source;
    std::string outcome;
    std::uint64_t probes, hits;
    bool collect = false;
  } cases[] = {
      // Each constructor's write of x records its shape in the key's cache
      // (the reference's put takes the cached write), so the first reads hit.
      {"a fifth shape extends the chain and the first four keep hitting",
       "function A() { this.a = 1; this.x = 1; } function B() { this.b = 1; this.x = 2; }\n"
       "function C() { this.c = 1; this.x = 3; } function D() { this.d = 1; this.x = 4; }\n"
       "function E() { this.e = 1; this.x = 5; } function rd(o) { return o.x; }\n"
       "var a = new A(), b = new B(), c = new C(), d = new D(), e = new E(), s = 0;\n"
       "for (var i = 0; i < 2; i++) s += rd(a) + rd(b) + rd(c) + rd(d) + rd(e);\n"
       "return s;\n",
       "Return: 30", 10, 10},
      // The setup's read of P.prototype is one more probe (a hit).
      {"an absent entry stops answering once a prototype gains the key",
       "function P() {} var pp = P.prototype, p = new P(); function rd(o) { return o.q; }\n"
       "var first = rd(p), second = rd(p); pp.q = 5;\n"
       "return first + ',' + second + ',' + rd(p) + ',' + rd(p);\n",
       "Return: \"undefined,undefined,5,5\"", 5, 3},
      // The three probes are Array.prototype, on the constructor.
      {"array and string length make no probe",
       "var n = 0; for (var i = 0; i < 3; i++) n += 'abc'.length + Array.prototype.length;\nreturn n;\n",
       "Return: 9", 3, 2},
      // The element is read from the array's storage; the probe of the
      // setup's Array.prototype read misses.
      {"an array element by an Integer key hits from the element storage",
       "var ap = Array.prototype; ap[0] = 'e'; var r = ''; for (var i = 0; i < 3; i++) r += ap[0];\n"
       "return r;\n",
       "Return: \"eee\"", 4, 3},
      {"a method read on a number or string primitive hits once recorded",
       "var np = Number.prototype, sp = String.prototype; np.m = 1; sp.m = 2; var n = 0, s = 'ab';\n"
       "for (var i = 0; i < 3; i++) n += (5).m + s.m;\nreturn n;\n",
       "Return: 9", 8, 4},
      // The setup's read of Function.prototype misses; then each key
      // misses once and hits, Function.prototype's key read from the
      // holder's backing object.
      {"a function's own length and a key on Function.prototype hit once recorded",
       "function f() {} var fp = Function.prototype; fp.k = 3; var n = 0;\n"
       "for (var i = 0; i < 3; i++) n += f.k + f.length;\nreturn n;\n",
       "Return: 9", 7, 4},
      // The write of x after a collection takes the general path's cached
      // write, which records the new shape: every read hits.
      {"entries still hit after collections",
       "function P() { this.x = 2; } var p = new P(), n = 0;\n"
       "for (var i = 0; i < 4; i++) n += p.x;\nreturn n;\n",
       "Return: 8", 4, 4, true},
  };
  for (const Case& c : cases) {
    for (bool general : {false, true}) {
      tools::RunOptions options;
      options.stats = true;
      options.general = general;
      options.collect_every_safepoint = c.collect;
      std::string out = tools::run_program("caches.js", c.source, options).out;
      EXPECT_EQ(first_line(out), c.outcome) << c.what;
      if (general) continue;
      EXPECT_EQ(stat(out, "cache probes"), c.probes) << c.what << "\n" << out;
      EXPECT_EQ(stat(out, "cache hits"), c.hits) << c.what << "\n" << out;
      EXPECT_EQ(stat(out, "cache misses"), c.probes - c.hits) << c.what;
      if (c.collect) {
        EXPECT_GT(stat(out, "collections"), 2u) << out;
      }
    }
  }
}

// --- Cached reads and accessors on an agent of their own ------------------------------

// Keys here are at most seven bytes: inline strings, which the fixture's
// key() makes without keeping the text.
class VmPropertyTest : public testing_support::FullRealmTest {
 protected:
  EnvironmentHandle lexical;
  VmCounters counters;

  VmPropertyTest() { lexical = testing_support::push_strict_script_context(a, realm); }

  ScopedIndex assemble(const std::string& body) {
    AssembleResult r = assemble_executables(a, "### executable 1: script\n" + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    return scoped_root_heap_record(a, r.executables.at(0).index);
  }
  // Runs the body in the counting loop with `slots` on the stack (its
  // direct arguments, so the load check knows they are there).
  ExecutionOutcome run(const std::string& body, std::vector<Value> slots = {}) {
    ScopedIndex exe = assemble(with_slots(body, slots.size()));
    return run_executable(exe, std::move(slots));
  }
  static std::string with_slots(const std::string& body, std::size_t slots) {
    return slots == 0 ? body : ".direct_arguments " + std::to_string(slots) + "\n" + body;
  }
  ExecutionOutcome run_executable(ScopedIndex exe, std::vector<Value> slots) {
    Vm vm;
    for (Value v : slots) vm.stack.push_back(v);
    a.vm_counters = &counters;
    ExecutionOutcome out = vm_execute_in_mode<VmMode::Counting>(vm, a, exe);
    a.vm_counters = nullptr;
    return out;
  }
  // A strict script function whose body is the given code.
  FunctionValue script_function(const std::string& body) {
    AssembleResult r = assemble_executables(a, "### executable 1: function f\n" + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    OrdinaryFunctionParams p;
    p.environment = lexical;
    p.executable = r.executables.at(0).index;
    p.strict = true;
    BaseIndex<ECMAScriptFunctionRecord> f = ordinary_function_create(a, p);
    heap.get(f).this_mode = ThisMode::Strict;
    return FunctionValue::unchecked(ecmascript_function_object(f).value());
  }
  void put_setter(Object o, const std::string& k, FunctionValue setter) {
    AllocResult<bool> r = ordinary_define_own_property(
        a, o, key(k), PropertyDescriptor::accessor(Value::undefined(), setter.value(), true, true));
    ASSERT_TRUE(r.ok() && r.value());
  }
  CacheHandle cache(const std::string& k) { return property_lookup_cache_for_key(a, key(k)); }
};

// The cached read against the full [[Get]] for each base kind and entry
// form, once the full lookup has recorded what it found: a hit gives the
// same value; accessors and the keys a record answers itself miss.
TEST_F(VmPropertyTest, CachedReadsAgreeWithTheFullGet) {
  Object proto = object();
  put(proto, "up", Value::integer(2));
  Object o = object(proto);
  put(o, "own", Value::integer(1));
  put_getter(o, "getter", native([](Agent&, Value, ArgumentsList) -> Completion<Value> { return Value::integer(9); }));
  Value array = array_create(a, 2, 2).value();
  Value elements[2] = {Value::integer(3), Value::integer(4)};
  Value packed = create_array_from_list(a, elements);
  Value function = native([](Agent&, Value, ArgumentsList) -> Completion<Value> { return Value::undefined(); }).value();
  struct Case {
    const char* what;
    Value base;
    std::string key;
    bool hits;
  } cases[] = {
      {"own slot", o.value(), "own", true},
      {"prototype slot", o.value(), "up", true},
      {"absent", o.value(), "nowhere", true},
      {"own getter", o.value(), "getter", false},
      {"array length", array, "length", true},
      {"array index", packed, "1", true},
      {"array hole", array, "1", true},
      {"array method", array, "push", true},
      {"string length", str("h\xc3\xa9llo"), "length", true},
      {"string index", str("abc"), "1", true},
      {"string index past the end", str("abc"), "3", true},
      {"string method", str("abc"), "charAt", true},
      {"number method", Value::integer(4), "toFixed", true},
      {"function name", function, "name", false},
      {"function length", function, "length", false},
      {"function method", function, "call", true},
  };
  for (const Case& c : cases) {
    PropertyKey k = key(c.key);
    CacheHandle h = cache(c.key);
    Completion<Value> full = get_v(a, c.base, k);
    ASSERT_FALSE(full.is_throw()) << c.what;
    // The recording lookups the instructions' general paths make.
    if (c.base.tag() == Tag::Object) {
      (void)object_try_get(a, Object::make(c.base.tag(), c.base.handle()), k, h);
    } else {
      (void)vm_cached_read_fill(a, c.base, k, h);
    }
    Value cached = cached_property_read(a, c.base, k, h);
    EXPECT_EQ(!cached.is_empty(), c.hits) << c.what;
    if (!cached.is_empty()) {
      EXPECT_TRUE(is_strictly_equal(heap, cached, full.value())) << c.what;
    }
    Value hot = hot_cached_property_read(a, c.base, k, h);
    EXPECT_EQ(hot.bits(), cached.bits()) << c.what;
  }
  // A redefinition to an accessor invalidates the own entry.
  put_getter(o, "own", native([](Agent&, Value, ArgumentsList) -> Completion<Value> { return Value::integer(7); }));
  EXPECT_TRUE(cached_property_read(a, o.value(), key("own"), cache("own")).is_empty());
}

// A table of read sites, as a code record keeps them, whose memos the cached
// read may fill.
struct MemoSites {
  std::vector<LookupCacheSite> sites;
  FilledReadMemos table;
  explicit MemoSites(std::vector<CacheHandle> caches) {
    for (CacheHandle h : caches) sites.push_back(LookupCacheSite{h});
    for (LookupCacheSite& site : sites) site.table = &table;
    table.sites = sites.data();
    table.count = static_cast<std::uint32_t>(sites.size());
  }
  LookupCacheSite* at(std::uint32_t i) { return &sites[i]; }
  LookupCacheSite& operator[](std::uint32_t i) { return sites[i]; }
};

// A read site's memo is a copy of one cache entry: it answers objects of its
// shape, reading the slot afresh, until the heap empties it.
TEST_F(VmPropertyTest, ReadMemosAnswerFromTheirObjectsSlot) {
  Object o = object();
  put(o, "w", Value::integer(0));
  put(o, "x", Value::integer(3));
  CacheHandle h = cache("x");
  (void)object_try_get(a, o, key("x"), h);
  MemoSites memos({h});
  Value v, m;
  EXPECT_FALSE(property_read_memo_get(heap, memos[0], o.value(), m)) << "an empty memo";
  ASSERT_TRUE(hot_ordinary_cached_read(heap, o.value(), h, v, memos.at(0)));
  ASSERT_EQ(v.bits(), Value::integer(3).bits());
  ASSERT_TRUE(property_read_memo_get(heap, memos[0], o.value(), m));
  EXPECT_EQ(m.bits(), v.bits());
  put(o, "x", Value::integer(6));
  ASSERT_TRUE(property_read_memo_get(heap, memos[0], o.value(), m));
  EXPECT_EQ(m.bits(), Value::integer(6).bits()) << "the slot is read afresh";
  // A redefinition to an accessor: neither the memo nor the cache answers.
  put_getter(o, "x", native([](Agent&, Value, ArgumentsList) -> Completion<Value> { return Value::integer(7); }));
  EXPECT_FALSE(property_read_memo_get(heap, memos[0], o.value(), m)) << "after a redefinition";
  EXPECT_FALSE(hot_ordinary_cached_read(heap, o.value(), h, v, memos.at(0)) && !v.is_empty());
}

// Every change to a cache entry and every collection empties each filled
// memo (a stale copy would otherwise be trusted: nothing else marks it); the
// next inline hit refills it with what the cache now says.
TEST_F(VmPropertyTest, ReadMemosAreEmptiedByEveryCacheChangeAndCollection) {
  RootScope scope(a);
  RootWord word = scoped_root_value_word(a, Value::undefined());
  for (int i = 0; i < 20; ++i) (void)object();  // garbage below the kept object
  Object kept = object();
  put(kept, "w", Value::integer(0));
  put(kept, "x", Value::integer(3));
  scoped_value_replace(a, word, kept.value());
  Object other, proto;
  // A child's read of "y" recorded as a prototype hit two levels up.
  auto prototype_hit = [&] {
    Object grand = object();
    put(grand, "y", Value::integer(1));
    proto = object(grand);
    Object child = object();
    ASSERT_TRUE(ordinary_set_prototype_of(a, child, proto));  // gives proto a shape of its own
    (void)object_try_get(a, child, key("y"), cache("y"));
  };
  struct Route {
    const char* what;
    std::function<void()> prepare, change;
  } routes[] = {
      {"an entry recorded for another shape",
       [&] {
         other = object();
         put(other, "x", Value::integer(4));
       },
       [&] { (void)object_try_get(a, other, key("x"), cache("x")); }},
      {"prototype hits cleared by a new prototype", prototype_hit,
       [&] { ASSERT_TRUE(ordinary_set_prototype_of(a, proto, object())); }},
      {"prototype hits turned absent by a null prototype", prototype_hit,
       [&] { ASSERT_TRUE(ordinary_set_prototype_of(a, proto, Object::none())); }},
      {"a collection", [] {}, [&] { gc_collect(a); }},
  };
  for (const Route& route : routes) {
    route.prepare();
    Value held = scoped_value_get(a, word);
    Object o = Object::make(held.tag(), held.handle());
    CacheHandle h = cache("x");
    (void)object_try_get(a, o, key("x"), h);
    MemoSites memos({h});
    Value v, m;
    ASSERT_TRUE(hot_ordinary_cached_read(heap, o.value(), h, v, memos.at(0))) << route.what;
    ASSERT_TRUE(property_read_memo_get(heap, memos[0], o.value(), m)) << route.what;
    route.change();
    EXPECT_TRUE(memos[0].memo.shape.is_none()) << route.what;
    EXPECT_EQ(memos.table.first, 0u) << route.what;
    EXPECT_EQ(heap.filled_read_memos, nullptr) << route.what;
    // The cache handle is not a root: asked for again, and the entry recorded.
    held = scoped_value_get(a, word);
    o = Object::make(held.tag(), held.handle());
    memos[0].cache = h = cache("x");
    (void)object_try_get(a, o, key("x"), h);
    ASSERT_TRUE(hot_ordinary_cached_read(heap, o.value(), h, v, memos.at(0))) << route.what;
    EXPECT_EQ(v.bits(), Value::integer(3).bits()) << route.what;
    ASSERT_TRUE(property_read_memo_get(heap, memos[0], o.value(), m)) << route.what << ": refilled";
    EXPECT_EQ(m.bits(), Value::integer(3).bits()) << route.what;
  }
}

// A memo finds its slot from the object's values index through the shift
// and offset it took from the values class: for objects of every class with
// flat storage the first and the last property read through the memo are
// the values the cache gives.
TEST_F(VmPropertyTest, ReadMemosReachTheirSlotInEveryValuesClass) {
  for (int n : {1, 3, 7, 12, 40, 200, 1000, 3000, 5000}) {
    Object o = object();
    for (int i = 0; i < n; ++i) put(o, "p" + std::to_string(i), Value::integer(i));
    for (int i : {0, n - 1}) {
      const std::string k = "p" + std::to_string(i);
      CacheHandle h = cache(k);
      (void)object_try_get(a, o, key(k), h);
      MemoSites memos({h});
      Value v, m;
      ASSERT_TRUE(hot_ordinary_cached_read(heap, o.value(), h, v, memos.at(0))) << n << " " << k;
      ASSERT_EQ(v.bits(), Value::integer(i).bits()) << n << " " << k;
      ASSERT_EQ(memos[0].memo_off, 0) << n << " " << k;
      ASSERT_TRUE(property_read_memo_get(heap, memos[0], o.value(), m)) << n << " " << k;
      EXPECT_EQ(m.bits(), Value::integer(i).bits()) << n << " " << k;
    }
  }
}

// A memo keeps the slot's place within one object's values, not an
// address: another object of its shape is read at its own values index, and
// a record whose values index lies outside the storage (0, or past the end)
// gets no answer from the memo; nor does a handle past the records.
TEST_F(VmPropertyTest, ReadMemosReadEachObjectAtItsOwnValues) {
  std::vector<Object> objects;
  for (int i = 0; i < 3; ++i) {
    objects.push_back(object());
    put(objects.back(), "w", Value::integer(10 * i));
    put(objects.back(), "x", Value::integer(10 * i + 1));
  }
  CacheHandle h = cache("x");
  (void)object_try_get(a, objects[0], key("x"), h);
  MemoSites memos({h});
  Value v, m;
  ASSERT_TRUE(hot_ordinary_cached_read(heap, objects[0].value(), h, v, memos.at(0)));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(property_read_memo_get(heap, memos[0], objects[i].value(), m)) << i;
    EXPECT_EQ(m.bits(), Value::integer(10 * i + 1).bits()) << i;
  }
  ObjectRecord& r = heap.get(BaseIndex<ObjectRecord>::from_raw(objects[2].handle()));
  const std::uint32_t values = r.values;
  for (std::uint32_t bad : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    r.values = bad;
    EXPECT_FALSE(property_read_memo_get(heap, memos[0], objects[2].value(), m)) << bad;
  }
  r.values = values;
  EXPECT_EQ(memos[0].memo_off, 0);
  const auto past = static_cast<std::uint32_t>(heap.objects.size()) + 1;
  for (std::uint32_t handle : {0u, past, past + 1000000u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(property_read_memo_get(heap, memos[0], Object::make(Tag::Object, handle).value(), m)) << handle;
  }
}

// A site whose memo meets a read it cannot answer (another shape, a
// primitive, a prototype hit) turns it off for good; the cache alone keeps
// reading right, also after the entries change.
TEST_F(VmPropertyTest, ReadMemosTurnOffAtSitesTheyCannotServe) {
  Object o = object();
  put(o, "x", Value::integer(3));
  Object other = object();
  put(other, "w", Value::integer(0));
  put(other, "x", Value::integer(4));
  Object proto = object();
  put(proto, "x", Value::integer(5));
  Object child = object(proto);
  CacheHandle h = cache("x");
  for (Object r : {o, other, child}) (void)object_try_get(a, r, key("x"), h);
  MemoSites memos({h, h, h});
  Value v, m;
  for (std::uint32_t i : {0u, 1u}) {
    ASSERT_TRUE(hot_ordinary_cached_read(heap, o.value(), h, v, memos.at(i)));
    ASSERT_TRUE(property_read_memo_get(heap, memos[i], o.value(), m));
  }
  EXPECT_FALSE(property_read_memo_get(heap, memos[0], other.value(), m));
  EXPECT_EQ(memos[0].memo_off, 1) << "another shape";
  EXPECT_FALSE(property_read_memo_get(heap, memos[0], o.value(), m)) << "off answers nothing";
  ASSERT_TRUE(hot_ordinary_cached_read(heap, o.value(), h, v, memos.at(0)));
  EXPECT_FALSE(property_read_memo_get(heap, memos[0], o.value(), m)) << "an off memo is not refilled";
  EXPECT_FALSE(property_read_memo_get(heap, memos[1], Value::integer(1), m));
  EXPECT_EQ(memos[1].memo_off, 1) << "a primitive";
  ASSERT_TRUE(hot_ordinary_cached_read(heap, child.value(), h, v, memos.at(2)));
  EXPECT_EQ(v.bits(), Value::integer(5).bits());
  EXPECT_EQ(memos[2].memo_off, kObjectPrototypeSite) << "a prototype hit keeps the holder's slot";
  EXPECT_FALSE(property_read_memo_get(heap, memos[2], o.value(), m)) << "and no own-slot memo";
  ASSERT_TRUE(site_cached_read(heap, memos[2], child.value(), m));
  EXPECT_EQ(m.bits(), Value::integer(5).bits());
  // A site that names a table it does not lie in is never filled: the
  // table's chain could not reach it to empty it.
  LookupCacheSite stray{h};
  stray.table = &memos.table;
  const std::uint32_t first = memos.table.first;
  ASSERT_TRUE(hot_ordinary_cached_read(heap, o.value(), h, v, &stray));
  EXPECT_EQ(v.bits(), Value::integer(3).bits());
  EXPECT_EQ(stray.memo_off, 1) << "a site outside its table";
  EXPECT_EQ(memos.table.first, first);

  // The prototype's value changes, then the child gains its own property.
  put(proto, "x", Value::integer(8));
  EXPECT_EQ(hot_cached_property_read(a, child.value(), key("x"), h).bits(), Value::integer(8).bits());
  put(child, "x", Value::integer(9));
  (void)object_try_get(a, child, key("x"), h);
  EXPECT_EQ(hot_cached_property_read(a, child.value(), key("x"), h).bits(), Value::integer(9).bits());
  EXPECT_EQ(hot_cached_property_read(a, o.value(), key("x"), h).bits(), Value::integer(3).bits());
}

// A prototype memo reads its holder's slot by address: every way the
// holder's values move (grown into another class, slots shifted by a delete
// before the key, another delete's new class) empties it, though no entry of
// the key's cache changes; the read then finds the holder's current value,
// not what new objects left where the old values were.
TEST_F(VmPropertyTest, PrototypeMemosAreEmptiedWhenTheirHolderMoves) {
  struct Route {
    const char* what;
    int fillers;  // keys the holder has before "x"
    std::function<void(Object)> move;
  } routes[] = {
      {"grown into larger classes", 1,
       [&](Object holder) {
         for (int i = 0; i < 40; ++i) put(holder, "g" + std::to_string(i), Value::integer(i));
       }},
      {"a delete before the key", 3,
       [&](Object holder) { ASSERT_TRUE(ordinary_delete_property(a, holder, BaseIndex<ObjectRecord>::from_raw(holder.handle()), key("f0"))); }},
      {"deletes into a smaller class", 20,
       [&](Object holder) {
         for (int i = 0; i < 19; ++i) ASSERT_TRUE(ordinary_delete_property(a, holder, BaseIndex<ObjectRecord>::from_raw(holder.handle()), key("f" + std::to_string(i))));
       }},
      {"a shape of its own, shifted in place", 40,
       [&](Object holder) {
         for (int i = 0; i < 39; ++i) ASSERT_TRUE(ordinary_delete_property(a, holder, BaseIndex<ObjectRecord>::from_raw(holder.handle()), key("f" + std::to_string(i))));
       }},
  };
  for (const Route& route : routes) {
    Object holder = object();
    for (int i = 0; i < route.fillers; ++i) put(holder, "f" + std::to_string(i), Value::integer(-1));
    put(holder, "x", Value::integer(1));
    Object child = object(holder);
    CacheHandle h = cache("x");
    (void)object_try_get(a, child, key("x"), h);
    MemoSites memos({h});
    Value v;
    ASSERT_TRUE(site_cached_read(heap, memos[0], child.value(), v)) << route.what;
    ASSERT_EQ(memos[0].memo_off, kObjectPrototypeSite) << route.what;
    ASSERT_TRUE(site_cached_read(heap, memos[0], child.value(), v)) << route.what;
    ASSERT_EQ(v.bits(), Value::integer(1).bits()) << route.what;
    route.move(holder);
    EXPECT_EQ(memos[0].memo.slot_bytes, 0u) << route.what;
    put(holder, "x", Value::integer(2));
    for (int n = 0; n < 20; ++n) {
      Object junk = object();
      for (int i = 0; i < 40; ++i) put(junk, "j" + std::to_string(i), Value::integer(99));
    }
    // A miss (an entry the move made stale is gone) takes the recording
    // lookup, as the interpreter's general read does.
    for (int r = 0; r < 3; ++r) {
      if (!site_cached_read(heap, memos[0], child.value(), v)) {
        (void)object_try_get(a, child, key("x"), h);
        continue;
      }
      EXPECT_EQ(v.bits(), Value::integer(2).bits()) << route.what << ", read " << r;
    }
    EXPECT_TRUE(site_cached_read(heap, memos[0], child.value(), v) && v.bits() == Value::integer(2).bits())
        << route.what;
  }
}

// The interpreter fills the memo of a code record's own site and joins the
// record's table to the heap's list; the next cache change empties it.
TEST_F(VmPropertyTest, TheLoopFillsItsCodesMemos) {
  Object o = object();
  put(o, "x", Value::integer(5));
  (void)object_try_get(a, o, key("x"), cache("x"));
  ScopedIndex exe = assemble(with_slots(".cache \"x\"\nGetValueFromIndex(0)\nGetPropertyWithCache(x, 0)\nReturn\n", 1));
  ExecutionOutcome out = run_executable(exe, {o.value()});
  ASSERT_EQ(out.value.bits(), Value::integer(5).bits());
  ExecutableCode& code = *vm_executable(a, exe).code.get();
  EXPECT_FALSE(code.lookup_caches[0].memo.shape.is_none()) << "filled by the run";
  EXPECT_EQ(heap.filled_read_memos, &code.memos);
  out = run_executable(exe, {o.value()});
  EXPECT_EQ(out.value.bits(), Value::integer(5).bits()) << "answered by the memo";
  heap.lookup_caches_changed();
  EXPECT_TRUE(code.lookup_caches[0].memo.shape.is_none());
}

// The heap's list of tables with filled memos never names a freed one: a
// table leaves it when destroyed (code records are freed outside
// collections too), from the head, the middle or the end.
TEST_F(VmPropertyTest, FreedSiteTablesLeaveTheFilledList) {
  Object o = object();
  put(o, "x", Value::integer(3));
  CacheHandle h = cache("x");
  (void)object_try_get(a, o, key("x"), h);
  auto listed = [&] {
    std::vector<const FilledReadMemos*> out;
    for (const FilledReadMemos* t = heap.filled_read_memos; t != nullptr; t = t->next) out.push_back(t);
    return out;
  };
  for (int freed = 0; freed < 3; ++freed) {
    std::vector<std::unique_ptr<MemoSites>> tables;
    Value v;
    for (int i = 0; i < 3; ++i) {
      tables.push_back(std::make_unique<MemoSites>(std::vector<CacheHandle>{h, h}));
      // Both sites of a table join its chain; the table is listed once.
      for (std::uint32_t s : {0u, 1u}) ASSERT_TRUE(hot_ordinary_cached_read(heap, o.value(), h, v, tables[i]->at(s)));
    }
    ASSERT_EQ(listed().size(), 3u);
    const FilledReadMemos* gone = &tables[freed]->table;
    tables[freed].reset();
    std::vector<const FilledReadMemos*> left = listed();
    ASSERT_EQ(left.size(), 2u) << freed;
    EXPECT_TRUE(std::find(left.begin(), left.end(), gone) == left.end()) << freed;
    heap.lookup_caches_changed();
    EXPECT_EQ(heap.filled_read_memos, nullptr);
    for (auto& t : tables) {
      if (t == nullptr) continue;
      EXPECT_EQ(t->table.first, 0u);
      for (std::uint32_t s : {0u, 1u}) EXPECT_TRUE((*t)[s].memo.shape.is_none()) << freed;
    }
  }
}

// A read of an own getter that is a script function runs it as an inline
// frame with this = the object (no second interpreter entry); a setter on
// the prototype runs inline with this = the object and the value.
TEST_F(VmPropertyTest, ScriptAccessorsRunAsInlineFrames) {
  Object proto = object();
  Object o = object(proto);
  // The getter answers its this value; the setter stores its argument in
  // "seen" of its this value.
  put_getter(o, "x", script_function("ResolveThisBinding\nReturn\n"));
  put_setter(proto, "v",
             script_function(".direct_arguments 1\nResolveThisBinding\nLoad\nGetValueFromIndex(0)\n"
                             "PutPropertyWithCache(seen, 0)\n.cache \"seen\"\nStoreConstant(undefined)\nReturn\n"));
  ExecutionOutcome out = run(".cache \"x\"\nGetValueFromIndex(0)\nGetPropertyWithCache(x, 0)\nReturn\n", {o.value()});
  EXPECT_EQ(out.value, o.value());
  EXPECT_EQ(counters.vm_entries, 1u);
  EXPECT_EQ(counters.inline_accessor_calls, 1u);

  out = run(".cache \"v\"\nGetValueFromIndex(0)\nLoad\nStoreConstant(5)\nPutPropertyWithCache(v, 0)\n"
            "GetValueFromIndex(0)\nReturn\n",
            {o.value()});
  EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(counters.vm_entries, 2u);
  EXPECT_EQ(counters.inline_accessor_calls, 2u);
  EXPECT_EQ(get_value(o, "seen"), Value::integer(5));
  EXPECT_TRUE(get_value(proto, "seen").is_undefined());
}

// Collections between the reads of a loop leave the cache entries in place
// (rewritten) and invalidate the getter memo, which the next read refills:
// every read still enters the getter inline.
TEST_F(VmPropertyTest, GetterReadsStayInlineAcrossCollections) {
  Object o = object();
  put_getter(o, "x", script_function("ResolveThisBinding\nReturn\n"));
  agent_set_collect_every_safepoint(a, true);
  ExecutionOutcome out = run(".cache \"x\"\nLoadConstant(0)\n@loop:\nGetIndexPropertyWithCache(0, x, 0)\n"
                             "IncrementIndexJumpIfLessThanConstant(1, 3, @loop)\nReturn\n",
                             {o.value()});
  agent_set_collect_every_safepoint(a, false);
  EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return);
  EXPECT_GE(counters.collections, 2u);
  EXPECT_EQ(counters.vm_entries, 1u);
  EXPECT_EQ(counters.inline_accessor_calls, 3u);
}

// A kept read resolves its site's name while its slot holds undefined and
// keeps the base there for the next execution.
TEST_F(VmPropertyTest, AKeptReadResolvesItsBaseOnce) {
  Object o = object();
  put(o, "p", Value::integer(5));
  BindingTable& table = declarative_env_bindings(heap, lexical);
  declarative_env_create_mutable_binding(table, str("o"), false);
  declarative_env_initialize_binding(table, str("o"), o.value());
  // The skipped read names the site, as the compiler's first read does.
  ScopedIndex exe = assemble(".direct_arguments 1\n.cache \"p\"\nJump(@k)\nGetBindingAtSiteOnce(o, 0, kept in 0)\n@k:\n"
                             "GetKeptPropertyWithCache(p, 0, of site 0 kept in 0)\nReturn\n");
  for (bool general : {false, true}) {
    counters.decline_hot_paths = general;
    Vm vm;
    vm.stack.push_back(Value::undefined());
    a.vm_counters = &counters;
    ExecutionOutcome out = vm_execute_in_mode<VmMode::Counting>(vm, a, exe);
    a.vm_counters = nullptr;
    EXPECT_EQ(out.value, Value::integer(5)) << general;
    ASSERT_EQ(vm.stack.size(), 1u);
    EXPECT_EQ(vm.stack[0], o.value()) << general;
  }
}

// Flag bits 1 and 2 of StepValueWithCache together are a broken
// instruction on both paths.
TEST_F(VmPropertyTest, StepValueWithBothKeepBitsIsFatal) {
  Object o = object();
  put(o, "n", Value::integer(1));
  for (bool general : {false, true}) {
    counters.decline_hot_paths = general;
    ScopedIndex exe = assemble(with_slots(".cache \"n\"\nGetValueFromIndex(0)\nGetPropertyWithCacheKeepReference(n, 0)\n"
                               "StepValueWithCache(0, ++, keeps the new value)\nReturn\n", 1));
    // The assembler writes one keep bit; the second goes in by hand (the
    // flags word follows the opcode at 8 and the cache operand).
    const ExecutableRecord& record = vm_executable(a, exe);
    auto* bytes = const_cast<std::uint8_t*>(record.bytes());
    ASSERT_EQ(bytes[8], static_cast<std::uint8_t>(Op::StepValueWithCache));
    bytes[11] = 6;
    std::string message = fatal_message([&] { (void)run_executable(exe, {o.value()}); });
    EXPECT_EQ(message, "internal error: entered unreachable code") << general;
  }
}

}  // namespace
}  // namespace kelvo
