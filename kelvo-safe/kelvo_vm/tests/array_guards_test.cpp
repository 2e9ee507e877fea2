// The Array storage guards, the storage mutators and the list helpers, seen
// from C++ where a script cannot see which path was taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

class ArrayGuardsTest : public testing_support::FullRealmTest {
 protected:
  // Runs a script; "ok" or "<kind>:<message>".
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    return thrown(script_evaluation(a, std::get<ScriptHandle>(compiled)));
  }
  Value global(const std::string& name) { return get_value(heap.get(realm).global_object, name); }
  Object array(const std::string& name) {
    Value v = global(name);
    EXPECT_EQ(v.tag(), Tag::Array) << name;
    return Object::make(Tag::Array, v.handle());
  }
  // The list of a value as shown values, or the thrown error.
  std::vector<std::string> list_of(Value v) {
    Completion<MeterVec<Value>> c = create_list_from_array_like(a, v);
    if (c.is_throw()) return {thrown(c)};
    std::vector<std::string> out;
    for (Value e : c.value()) out.push_back(shown(e));
    a.value_vector_pool.give(std::move(c.value()));
    return out;
  }
};

// Each case runs its script, then reads the guards of global x; scripts that
// change a prototype undo it at the start of the next case.
TEST_F(ArrayGuardsTest, GuardsFollowTheStorageAndThePrototypeChain) {
  struct Case {
    const char* script;
    bool writable, settable, dense;
  };
  const Case cases[] = {
      {"x = []", true, true, true},
      {"x = [1, 2, 3]", true, true, true},
      {"x = [, 1]", true, true, false},
      {"x = new Array(200); x[199] = 1", true, true, false},
      {"x = [, 1]; Object.defineProperty(x, 0, {get() { return 1; }, configurable: true})", false, false, true},
      {"x = [, 1]; Object.defineProperty(x, 0, {set(v) {}, configurable: true})", false, false, false},
      {"x = [, 1]; Object.defineProperty(x, 0, {get: undefined, configurable: true})", false, false, false},
      {"x = [1]; Object.defineProperty(x, 'length', {writable: false})", false, false, true},
      {"x = [1]; Object.preventExtensions(x)", false, false, true},
      {"x = [1]; x.named = 2", true, true, true},
      {"x = Array.prototype", false, false, true},
      {"x = [1]; Array.prototype[3] = 1", true, false, true},
      {"delete Array.prototype[3]; x = [1]", true, false, true},  // its length stays 4
      {"Array.prototype.length = 0; x = [1]; Object.prototype[0] = 1", true, false, true},
      {"delete Object.prototype[0]; x = [1]", true, true, true},
      {"x = [1]; Object.setPrototypeOf(x, {})", true, false, true},
      {"x = [1]; Object.setPrototypeOf(Array.prototype, null)", true, false, true},
      {"Object.setPrototypeOf(Array.prototype, Object.prototype); x = [1]", true, true, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.script), "ok") << c.script;
    Object x = array("x");
    bool settable = array_is_fast_settable(a, x);
    EXPECT_EQ(array_is_fast_writable(a, x), c.writable) << c.script;
    EXPECT_EQ(settable, c.settable) << c.script;
    EXPECT_EQ(array_is_dense(a, x), c.dense) << c.script;
    if (settable) {
      EXPECT_TRUE(array_is_fast_writable(a, x)) << c.script;
    }
  }
  // The integer-key flag stays set after the key on %Object.prototype% went.
  EXPECT_NE(heap.integer_key_flag, 0u);
}

TEST_F(ArrayGuardsTest, LengthCanBeSetToExactlyTheClassCapacity) {
  Value v = array_create(a, 0, 16).value();
  Object x = Object::make(Tag::Array, v.handle());
  array_set_length_in_capacity(a, x, 16);
  EXPECT_EQ(array_length(a, x), 16u);
  ASSERT_FALSE(array_reserve(a, x, 1));
  EXPECT_EQ(array_length(a, x), 16u);
  EXPECT_GT(array_reserved_slots(heap, array_elements(heap, x).vector), 16u);
}

TEST_F(ArrayGuardsTest, MapEntriesStopTheCursorAtTheFirstEntryThatIsNoPair) {
  ASSERT_EQ(run("x = [[1, 2], [3], [4, 5]]; y = []; z = [[1, 2], [3, 4]]"), "ok");
  std::span<const Value> slots = array_elements(heap, array("x")).slots;
  const Value* cursor = slots.data();
  EXPECT_FALSE(map_entries_are_plain_pairs(heap, cursor, slots.data() + slots.size()));
  EXPECT_EQ(cursor - slots.data(), 1);
  const Value* none = nullptr;
  EXPECT_TRUE(map_entries_are_plain_pairs(heap, none, none));
  slots = array_elements(heap, array("z")).slots;
  cursor = slots.data();
  EXPECT_TRUE(map_entries_are_plain_pairs(heap, cursor, slots.data() + slots.size()));
  EXPECT_EQ(cursor, slots.data() + 2);
  // The general path maps the short entry's key to undefined.
  EXPECT_EQ(run("var m = new Map(x); if (!m.has(3) || m.get(3) !== undefined || m.get(4) !== 5) throw 1"), "ok");
}

TEST_F(ArrayGuardsTest, WeakSetFromAnArrayTakesObjectsAndUnregisteredSymbolsOnly) {
  EXPECT_EQ(run("var o = {}, s = Symbol('u'); var w = new WeakSet([o, s]); if (!w.has(o) || !w.has(s)) throw 1"),
            "ok");
  EXPECT_EQ(run("var w2 = new WeakSet([o, Symbol.for('r')])"),
            "6:Symbol(r) is not a non-null object or unique symbol");
  EXPECT_EQ(run("var w3 = new WeakSet([o, 1])"), "6:1 is not a non-null object or unique symbol");
  EXPECT_EQ(run("if (w.has(1) || new WeakSet().has(o)) throw 1"), "ok");
}

// 10^5 symbol elements against 10^5 registered keys: one search each, not
// a scan of the registry per symbol.
TEST_F(ArrayGuardsTest, WeakSetOfManySymbolsBesideALargeRegistry) {
  constexpr int n = 100000;
  for (int i = 0; i < n; ++i) {
    Value key = str("k" + std::to_string(i));
    a.global_symbol_registry.push_back(GlobalSymbolEntry{key, heap.create_symbol(key)});
  }
  // The array is made here rather than by a script loop, whose calls would
  // each be a collection in the stress build.
  std::vector<Value> symbols;
  for (int i = 0; i < n; ++i) symbols.push_back(heap.create_symbol(Value::undefined()));
  put(heap.get(realm).global_object, "u", create_array_from_list(a, symbols));
  ASSERT_EQ(run("var w = new WeakSet(u); if (!w.has(u[99999])) throw 1"), "ok");
  EXPECT_EQ(run("u.push(Symbol.for('k77')); new WeakSet(u)"),
            "6:Symbol(k77) is not a non-null object or unique symbol");
}

TEST_F(ArrayGuardsTest, ListFromArrayLike) {
  ASSERT_EQ(run("x = [0, , 2]; al = {length: 3, 0: 'a', 2: 'c'}; e = []; el = {length: 0}"), "ok");
  EXPECT_EQ(list_of(global("x")), (std::vector<std::string>{"0", "undefined", "2"}));
  EXPECT_EQ(list_of(global("al")), (std::vector<std::string>{"'a'", "undefined", "'c'"}));
  EXPECT_TRUE(list_of(global("e")).empty());
  EXPECT_TRUE(list_of(global("el")).empty());
  EXPECT_EQ(list_of(Value::integer(1)), (std::vector<std::string>{"6:Not an object"}));
  // A hole reads what the prototype holds at its index.
  ASSERT_EQ(run("Array.prototype[1] = 'p'"), "ok");
  EXPECT_EQ(list_of(global("x")), (std::vector<std::string>{"0", "'p'", "2"}));
  ASSERT_EQ(run("delete Array.prototype[1]"), "ok");
  EXPECT_EQ(list_of(global("x")), (std::vector<std::string>{"0", "undefined", "2"}));
  // An accessor element sends the array down the general path: its getter
  // runs once, in index order.
  ASSERT_EQ(run("order = ''; g = [1, 2, 3]; Object.defineProperty(g, 1, {get() { order += 'g'; return 7; }})"), "ok");
  EXPECT_EQ(list_of(global("g")), (std::vector<std::string>{"1", "7", "3"}));
  EXPECT_EQ(text(global("order")), "g");
}

TEST_F(ArrayGuardsTest, ListFromArrayLikeRefusesMoreThan65535Values) {
  ASSERT_EQ(run("full = new Array(65535).fill(1); over = new Array(65536).fill(1); reads = '';"
                "big = {get length() { reads += 'l'; return 65536; }, get 0() { reads += '0'; return 0; }}"),
            "ok");
  EXPECT_EQ(list_of(global("full")).size(), 65535u);
  const std::string too_many = "3:Too many arguments in function call (only 65535 allowed)";
  EXPECT_EQ(list_of(global("over")), (std::vector<std::string>{too_many}));
  EXPECT_EQ(list_of(global("big")), (std::vector<std::string>{too_many}));
  EXPECT_EQ(text(global("reads")), "l");
  EXPECT_EQ(run("function f() { return arguments.length; } if (f.apply(null, full) !== 65535) throw 1"), "ok");
}

// The general path charges one step per element and ends with the
// termination error when the countdown runs out; the array path charges none.
TEST_F(ArrayGuardsTest, ListFromArrayLikeChargesOneStepPerReadElement) {
  ASSERT_EQ(run("al = {length: 5}; x = [1, 2, 3, 4, 5]"), "ok");
  a.step_countdown = 100;
  EXPECT_EQ(list_of(global("al")).size(), 5u);
  EXPECT_EQ(a.step_countdown, 95u);
  EXPECT_EQ(list_of(global("x")).size(), 5u);
  EXPECT_EQ(a.step_countdown, 95u);
  Value array_like = global("al");
  hooks.interrupt = true;
  a.step_countdown = 1;
  std::vector<std::string> ended = list_of(array_like);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_NE(ended[0].find("Script terminated: interrupted"), std::string::npos) << ended[0];
  hooks.interrupt = false;
  a.termination_state = TerminationState::Running;
}

TEST_F(ArrayGuardsTest, DefaultArrayCreationTestsTheLengthFirst) {
  Completion<Value> largest = array_create_default(a, 0xFFFFFFFFull);
  ASSERT_FALSE(largest.is_throw());
  EXPECT_EQ(array_length(a, Object::make(Tag::Array, largest.value().handle())), 0xFFFFFFFFu);
  EXPECT_EQ(thrown(array_create_default(a, 0x100000000ull)), "3:invalid array length");
}

}  // namespace
}  // namespace kelvo
