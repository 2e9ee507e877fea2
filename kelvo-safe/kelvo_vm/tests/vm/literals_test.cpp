// Object and array literals: the source fixtures of literals/ in every loop
// mode and path; compiled and assembled code whose objects are inspected
// through the object model, with and without the collector's stress mode;
// object rest, RegExp clones and the refusals with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"
#include "kelvo-safe/kelvo_vm/tests/vm/fixture_runs.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/compile_entry.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// In five shards, as the property fixtures are.
class VmLiteralFixtureShards : public ::testing::TestWithParam<int> {};
// The parameter is this run's shard index and the last argument is the number of shards. Range(0,
// 5) below yields the indexes 0 to 4, so a change to one of the two fives has to be made to the
// other, or some shards are left unrun.
TEST_P(VmLiteralFixtureShards, HotAndGeneralPathsAgree) {
  testing_support::expect_fixtures_agree("literals", 8, GetParam(), 5);
}
INSTANTIATE_TEST_SUITE_P(Shards, VmLiteralFixtureShards, ::testing::Range(0, 5));

// Under a heap limit, the loop's joins of long strings by += (those the
// left string's buffer has room for) give what the general path gives, and
// a join the limit refuses throws the same RangeError on both.
TEST(VmLiteralFixtures, LongStringAppendsUnderAHeapLimitAgree) {
  const std::string file = std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tests/vm/literals/string-append.js";
  const std::string text = testing_support::read_file(file);
  // The marker "// expect: " is 11 characters long and has to open the file: the length is counted
  // from offset 0. With a first line of "// expect: ok" the newline is at 13, so two characters
  // are taken from offset 11, which gives "ok".
  const std::string expect = text.substr(text.find("// expect: ") + 11, text.find('\n') - 11);
  // Each pass doubles s until the limit refuses the join. The assignment then does not happen, so
  // s.length in the catch is that of the last string that fitted, and the returned text records
  // where the limit struck as well as the error's name and message.
  const std::string refused =
      "var s = 'x'; try { for (;;) s += s; } catch (e) { return e.name + ': ' + e.message + ' ' + s.length; }";
  std::string refusal[2];
  // Run 0 leaves the general path off and run 1 turns it on. Both work under the same 8 MiB limit,
  // so their refusals can be compared.
  for (int general = 0; general < 2; ++general) {
    tools::RunOptions options;
    options.heap_limit = 8ull << 20;
    options.general = general == 1;
    EXPECT_EQ(testing_support::first_line(tools::run_program(file, text, options).out), expect) << general;
    refusal[general] = testing_support::first_line(tools::run_program("refused.js", refused, options).out);
  }
  // Equality alone would also hold if both runs failed in the same unrelated way, so the error is
  // first shown to be a RangeError.
  EXPECT_NE(refusal[0].find("RangeError"), std::string::npos) << refusal[0];
  EXPECT_EQ(refusal[0], refusal[1]);
}

// Holds one agent and realm for a test, with three ways to run code on them: run_js compiles
// source, run_kbc assembles bytecode, and run_executable runs an executable already on the heap.
// The remaining helpers turn outcomes, objects and keys into text or descriptors for the
// expectations. Objects and values come back as plain handles that nothing here roots, so they
// hold only until a collection.
class LiteralsTest : public ::testing::Test {
 protected:
  LiteralsTest() {
    // The runners below push no execution context themselves; this one, with the global
    // environment in both environment fields, is in place before any of them is called.
    ExecutionContext context(realm);
    EnvironmentHandle global = realm_global_environment_handle(a, realm);
    context.code = ExecutionContext::CodeState{global, global, 0, false};
    a.execution_contexts.push_back(std::move(context));
  }

  // Runs `body` as the body of a function called at once (so that its
  // declarations are its own on every run), with a collection at every
  // safepoint when asked; the outcome's value is read before anything else
  // may collect.
  ExecutionOutcome run_js(const std::string& body, bool collect = false) {
    // The body is pasted on one line in front of "})();", so a body ending in a line comment would
    // swallow the closing part. Its return value becomes the outcome's value through the outer
    // return.
    tools::CompileRequest request;
    request.kind = tools::SourceKind::FunctionBody;
    tools::CompileOutcome compiled = tools::compile_source(tool, "return (function () {" + body + "})();", request);
    // An ASSERT macro needs a function returning void, so the failure is recorded and a thrown
    // undefined is returned. Callers that expect a Return then fail as well and do not go on to
    // read a value.
    EXPECT_FALSE(compiled.refused) << body;
    if (compiled.refused) return ExecutionOutcome::thrown(Value::undefined());
    // The reference points into the heap, so only the executable's number is taken from it before
    // anything runs. Number 0 means the first function has no executable of its own, and then the
    // top one is run.
    const ExecutableRecord& top = heap.get(BaseIndex<ExecutableRecord>::from_raw(compiled.top));
    std::uint32_t executable = !top.functions.empty() && top.functions[0].executable != 0 ? top.functions[0].executable
                                                                                           : compiled.top;
    return run_executable(executable, collect);
  }
  // Assembles one executable and runs it on a `Vm` whose stack starts with
  // `slots` and whose reference register holds `reference`.
  ExecutionOutcome run_kbc(const std::string& body, std::vector<Value> slots = {}, Reference reference = Reference{},
                           std::vector<Reference> references = {}) {
    // The slots are the body's direct arguments, so the load check knows
    // they are there.
    const std::string slot_count = slots.empty() ? "" : ".direct_arguments " + std::to_string(slots.size()) + "\n";
    // With one slot the text begins "### executable 1: script", then ".direct_arguments 1", then
    // the body. Without slots the directive is left out altogether.
    AssembleResult r = assemble_executables(a, "### executable 1: script\n" + slot_count + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    if (r.error) return ExecutionOutcome::thrown(Value::undefined());
    // The scope has to be open before the root is made, and the root has to last through
    // vm_execute, as the assembled executable is otherwise known only by its index.
    RootScope scope(a);
    ScopedIndex root = scoped_root_heap_record(a, r.executables.at(0).index);
    Vm vm;
    // Slots are pushed in order, so slots[0] is what LoadFromIndex(0) and GetValueFromIndex(0)
    // read.
    for (Value v : slots) vm.stack.push_back(v);
    vm.reference = reference;
    // The last entry ends on top. A PushReference in the body then puts the register's reference
    // above these.
    for (const Reference& r : references) vm.reference_stack.push_back(r);
    // The collector's mode is left as the caller set it. Tests that keep handles in locals across
    // such runs reset it first.
    return vm_execute(vm, a, root);
  }
  // `collect`: the collector's stress mode, a verified collection at every
  // safepoint and at every call.
  ExecutionOutcome run_executable(std::uint32_t executable, bool collect) {
    // The options are saved and put back after the run, so stress covers the execution and not the
    // reading of its result. With collect false nothing is switched off: a mode that was already
    // set stays in force.
    GcStressOptions before = a.gc_stress.options;
    if (collect) agent_set_gc_stress(a, GcStressOptions{1, 0, true});
    RootScope scope(a);
    ScopedIndex root = scoped_root_heap_record(a, executable);
    Vm vm;
    ExecutionOutcome out = vm_execute(vm, a, root);
    agent_set_gc_stress(a, before);
    // The root scope closes here and does not cover the outcome's value, so callers read it before
    // they run or allocate anything that may collect.
    return out;
  }
  // The returned object; a failed expectation otherwise.
  Object returned(const ExecutionOutcome& out, const std::string& what) {
    // A throw, or a return of something that is not an object, gives Object::none(). Only the
    // throw is reported here, so callers check the tag themselves before they use the object.
    EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return) << what << ": " << tools::outcome_value_text(a, out.value);
    if (out.kind != ExecutionOutcome::Kind::Return || !out.value.is_object()) return Object::none();
    return Object::make(out.value.tag(), out.value.handle());
  }
  // "Return: ..." or "Throw: TypeError: ..." as kelvo_bc prints it.
  std::string outcome_text(const ExecutionOutcome& out) {
    return std::string(out.kind == ExecutionOutcome::Kind::Return ? "Return: " : "Throw: ") +
           tools::outcome_value_text(a, out.value);
  }

  PropertyKey key(const std::string& t) { return property_key_from_text(heap, t); }
  // Keys are joined by single spaces in the order of [[OwnPropertyKeys]], so a comparison checks
  // order as well as presence. The array [1, , 3] gives "0 2 length" and an object without own
  // keys gives an empty string.
  std::string keys_of(Object o) {
    Completion<KeyVector> keys = object_internal_own_property_keys(a, o);
    if (keys.is_throw()) return "<thrown>";
    std::string out;
    for (PropertyKey k : keys.value()) out += (out.empty() ? "" : " ") + property_key_display(heap, k);
    return out;
  }
  // An absent property and a throwing lookup both come back as nullopt.
  std::optional<PropertyDescriptor> own(Object o, const std::string& k) {
    Completion<std::optional<PropertyDescriptor>> d = object_internal_get_own_property(a, o, key(k));
    return d.is_throw() ? std::nullopt : d.value();
  }
  std::string text_of(Value v) { return tools::outcome_value_text(a, v); }
  // The own data value of `k`, as kelvo_bc prints values ("-" when absent).
  std::string value_of(Object o, const std::string& k) {
    std::optional<PropertyDescriptor> d = own(o, k);
    if (!d) return "-";
    // An accessor is reported as such and its getter is not called, so reading a value this way
    // has no effect on the getter counts. Strings are printed with their quotes: the number 3 is
    // 3, the string is "3".
    return d->is_data_descriptor() ? text_of(d->value) : "<accessor>";
  }
  // None stands for a null prototype and for a throw alike.
  Object prototype_of(Object o) {
    Completion<Object> p = object_internal_get_prototype_of(a, o);
    return p.is_throw() ? Object::none() : p.value();
  }
  Object object_prototype() { return intrinsic_object(realm_intrinsics(a, realm), IntrinsicObject::ObjectPrototype); }
  Object plain_object() { return Object::make(Tag::Object, ordinary_object_create_empty(a, object_prototype()).raw()); }
  // Writable and configurable are fixed to true; only enumerability varies. The ASSERT leaves this
  // helper alone, and the calling test carries on after it.
  void put(Object o, const std::string& k, Value v, bool enumerable = true) {
    AllocResult<bool> r = ordinary_define_own_property(a, o, key(k), PropertyDescriptor::data(v, true, enumerable, true));
    ASSERT_TRUE(r.ok() && r.value());
  }
  // Replaces the record's shape by the one with the flag set, without going through
  // [[PreventExtensions]]. The handle is read as an ObjectRecord index, so the object must have
  // the tag Object, as those from plain_object do.
  void make_non_extensible(Object o) {
    ObjectRecord& r = heap.get(BaseIndex<ObjectRecord>::from_raw(o.handle()));
    r.shape = r.shape.with_flag(true);
  }
  // The result is the printed value, so the name m comes back with its quotes.
  std::string function_name(Value f) {
    return value_of(Object::make(f.tag(), f.handle()), "name");
  }

  // The order of these members matters: a, heap and realm are initialised from the ones above
  // them, and C++ initialises members in the order of declaration. Being first, the tool is also
  // destroyed last.
  tools::ToolAgent tool;
  Agent& a = *tool.agent;
  Heap& heap = a.heap;
  BaseIndex<RealmRecord> realm = tool.realm;
};

TEST_F(LiteralsTest, ArrayLiteralsKeepTheirElementsAndHoles) {
  // A comma after an elision closes it and adds no further hole: [1, , ] has length 2 with only
  // index 0 present, and [, ,] has length 2 with no index at all. The keys column shows holes by
  // their absence.
  struct Case {
    const char* source;
    const char* keys;
    const char* element2;
  } cases[] = {
      {"return [1, , 3];", "0 2 length", "3"},
      {"return [1, 2, 3];", "0 1 2 length", "3"},
      {"return [, , 'x'];", "2 length", "\"x\""},
      {"return [1, , ];", "0 length", "-"},
      {"return [, ,];", "length", "-"},
      {"return [];", "length", "-"},
      {"var x = 5; return [x, x + 1, [x]];", "0 1 2 length", "<object>"},
  };
  for (bool collect : {false, true}) {
    for (const Case& c : cases) {
      Object array = returned(run_js(c.source, collect), c.source);
      ASSERT_EQ(array.tag(), Tag::Array) << c.source;
      EXPECT_EQ(keys_of(array), c.keys) << c.source;
      std::string e2 = value_of(array, "2");
      // The printed form of a nested array carries its handle, which differs between runs, so it
      // is reduced to a fixed word before the comparison.
      if (e2.rfind("Array(", 0) == 0) e2 = "<object>";
      EXPECT_EQ(e2, c.element2) << c.source;
    }
  }
  // The stress runs did collect.
  EXPECT_GT(gc_stress_process_collections(), 0u);
  // The hole counts towards the length but is no property: index 1 has no descriptor, where a
  // stored undefined would have one.
  Object holes = returned(run_js("return [1, , 3];"), "holes");
  EXPECT_EQ(value_of(holes, "length"), "3");
  EXPECT_FALSE(own(holes, "1"));
}

// A capacity above 4096 elements is checked against the heap limit first;
// an array of its values alone is not.
TEST(LiteralArrays, ALargeCapacityIsCheckedAgainstTheHeapLimit) {
  // The first two rows differ only in the limit, which shows that the limit causes the refusal.
  // The third sits exactly on 4096, the largest capacity that skips the check, and passes under
  // the limit that refuses 65535.
  struct Case {
    const char* code;
    std::uint64_t limit;
    const char* outcome;
  } cases[] = {
      {"ArrayCreate(65535)", 100000, "Throw: RangeError: Out of memory: allocation over the heap limit"},
      {"ArrayCreate(65535)", 10000000, "Return: Array("},
      {"ArrayCreate(4096)", 100000, "Return: Array("},
      {"LoadConstant(1)\nLoadConstant(2)\nArrayFromStack(2)", 100000, "Return: Array("},
  };
  for (const Case& c : cases) {
    tools::RunOptions options;
    options.heap_limit = c.limit;
    std::string out =
        tools::run_program("array.kbc", std::string("### executable 1: script\n") + c.code + "\nReturn\n", options).out;
    // The array's handle is left out: stress collections move it.
    EXPECT_EQ(out.substr(0, std::min(out.find('\n'), std::strlen(c.outcome))), c.outcome) << c.code << " " << c.limit;
  }
}

TEST_F(LiteralsTest, ObjectLiteralsDefineTheirKeysInOrderWithConvertedKeys) {
  // Two rows rest on the order of own keys, integers ascending and then strings as created: in the
  // spread row 'hi' comes last but its 0 and 1 are listed first, while null and undefined add
  // nothing. The repeated computed key keeps one property with the second value, and -0 becomes
  // the key "0".
  struct Case {
    const char* source;
    const char* keys;
    const char* key;
    const char* value;
  } cases[] = {
      // A compile-time shape.
      {"return {a: 1, b: 'two'};", "a b", "b", "\"two\""},
      // Computed keys: integer keys first, every primitive converted.
      {"return {b: 1, [1 + 1]: 2, a: 3};", "2 b a", "2", "2"},
      {"return {[1.5]: 1, [true]: 2, [null]: 3, [undefined]: 4, [-0]: 5};", "0 1.5 true null undefined", "0", "5"},
      {"var k = 'x'; return {[k]: 1, [k]: 2};", "x", "x", "2"},
      // An object key goes through ToPrimitive with the hint string.
      {"return {[{toString() { return 'k'; }, valueOf() { return 1; }}]: 7};", "k", "k", "7"},
      // A spread copies the source's enumerable own properties in order.
      {"var s = {b: 1, a: 2}; return {x: 0, ...s, ...null, ...undefined, ...'hi'};", "0 1 x b a", "1", "\"i\""},
  };
  for (bool collect : {false, true}) {
    for (const Case& c : cases) {
      Object o = returned(run_js(c.source, collect), c.source);
      ASSERT_EQ(o.tag(), Tag::Object) << c.source;
      // Order is checked through the whole key list, while the value is checked for one chosen key
      // of each row.
      EXPECT_EQ(keys_of(o), c.keys) << c.source;
      EXPECT_EQ(value_of(o, c.key), c.value) << c.source;
      EXPECT_TRUE(object_eq(prototype_of(o), object_prototype())) << c.source;
    }
  }
}

TEST_F(LiteralsTest, TheProtoFormSetsOnlyAnObjectOrNull) {
  // Only "none" is looked for by the loop. The words "default" and "p" are labels; which object is
  // expected follows from whether the source returned the literal itself or an array.
  struct Case {
    const char* source;
    const char* prototype;  // "default", "none" or "p"
    const char* keys;
  } cases[] = {
      {"return {__proto__: 5};", "default", ""},
      {"return {__proto__: 'p'};", "default", ""},
      {"return {__proto__: undefined};", "default", ""},
      {"return {__proto__: null};", "none", ""},
      {"return {'__proto__': null, a: 1};", "none", "a"},
      {"var p = {}; return [{__proto__: p}, p];", "p", ""},
      // Computed and shorthand forms are plain properties.
      {"return {['__proto__']: null};", "default", "__proto__"},
      {"var __proto__ = null; return {__proto__};", "default", "__proto__"},
  };
  for (const Case& c : cases) {
    // Identity with p can be tested only if p leaves the script too, which is why that row returns
    // both objects in an array.
    Object o = returned(run_js(c.source), c.source);
    Object expected = object_prototype();
    if (o.tag() == Tag::Array) {
      // [the literal, the prototype it names]
      std::optional<PropertyDescriptor> p = own(o, "1");
      ASSERT_TRUE(p) << c.source;
      expected = Object::make(p->value.tag(), p->value.handle());
      // The expected prototype is read from index 1 first, since this assignment replaces the
      // array by the literal at index 0.
      o = Object::make(Tag::Object, own(o, "0")->value.handle());
    }
    Object prototype = prototype_of(o);
    // A null prototype arrives as none, so it needs its own check, apart from the comparison of
    // two objects.
    if (std::string(c.prototype) == "none") {
      EXPECT_TRUE(prototype.is_none()) << c.source;
    } else {
      EXPECT_TRUE(object_eq(prototype, expected)) << c.source;
    }
    EXPECT_EQ(keys_of(o), c.keys) << c.source;
  }
}

TEST_F(LiteralsTest, MethodsAndAccessorsAreNamedHomedAndNoConstructors) {
  const char* source =
      "var k = 'z'; return {m() {}, *g() {}, get x() { return 1; }, set x(v) {}, get [k]() {}, async a() {},"
      " set 1(v) {}};";
  for (bool collect : {false, true}) {
    Object o = returned(run_js(source, collect), "methods");
    ASSERT_EQ(o.tag(), Tag::Object);
    // The integer key 1 is defined last and listed first. The getter and setter of x share one
    // entry.
    EXPECT_EQ(keys_of(o), "1 m g x z a");
    // A row with neither getter nor setter expects a data property. The prototype column says
    // whether the function has an own "prototype": among these methods only the generator does.
    struct Expect {
      const char* key;
      const char* name;
      bool getter, setter, prototype;
    } expects[] = {
        {"m", "\"m\"", false, false, false},
        {"g", "\"g\"", false, false, true},
        {"x", "\"get x\"", true, true, false},
        {"z", "\"get z\"", true, false, false},
        {"a", "\"a\"", false, false, false},
        {"1", "\"set 1\"", false, true, false},
    };
    for (const Expect& e : expects) {
      std::optional<PropertyDescriptor> d = own(o, e.key);
      ASSERT_TRUE(d) << e.key;
      EXPECT_TRUE(d->is_enumerable() && d->is_configurable()) << e.key;
      EXPECT_EQ(d->is_accessor_descriptor(), e.getter || e.setter) << e.key;
      // Picks the function to inspect. For x, which has both halves, that is the getter, so "get
      // x" is the name compared; the setter's name is covered by the row for 1.
      Value f = d->is_data_descriptor() ? d->value : (e.getter ? d->get : d->set);
      if (d->is_data_descriptor()) {
        EXPECT_EQ(d->is_writable(), std::optional<bool>(true)) << e.key;
      }
      if (d->is_accessor_descriptor()) {
        // Each half is compared with its column, so a getter without a setter must leave the other
        // half uncallable, and the other way round.
        EXPECT_EQ(d->get.is_callable(), e.getter) << e.key;
        EXPECT_EQ(d->set.is_callable(), e.setter) << e.key;
      }
      ASSERT_EQ(f.tag(), Tag::ECMAScriptFunction) << e.key;
      EXPECT_EQ(function_name(f), e.name) << e.key;
      EXPECT_FALSE(function_is_constructor(a, FunctionValue::unchecked(f))) << e.key;
      EXPECT_EQ(own(Object::make(f.tag(), f.handle()), "prototype").has_value(), e.prototype) << e.key;
      const ECMAScriptFunctionRecord& r = heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()));
      // The home object is the literal itself, by identity. It is what super in a method starts
      // from, and the stress runs also check that it still matches after collections during the
      // literal's evaluation.
      EXPECT_TRUE(object_eq(r.home_object, o)) << e.key;
    }
    // The generator method's prototype inherits from the generator prototype.
    Value g = own(o, "g")->value;
    // The function's own "prototype" is wrapped as an ordinary object so that its prototype can be
    // read in turn.
    Object g_prototype = Object::make(Tag::Object, own(Object::make(g.tag(), g.handle()), "prototype")->value.handle());
    EXPECT_TRUE(object_eq(prototype_of(g_prototype),
                          intrinsic_object(realm_intrinsics(a, realm), IntrinsicObject::GeneratorPrototype)));
  }
}

TEST_F(LiteralsTest, AThrowingKeyEndsTheLiteral) {
  // In the third row both conversions return objects, so ToPrimitive has no primitive to give. In
  // the last, n counts the calls of toString: the result 1 means that the key was converted once,
  // and a second conversion at the definition would give 2.
  struct Case {
    const char* source;
    const char* outcome;
  } cases[] = {
      {"return {a: 1, [{toString() { throw 7; }}]: 1};", "Throw: 7"},
      {"return {get [{toString() { throw 8; }}]() {}};", "Throw: 8"},
      {"return {[{toString() { return {}; }, valueOf() { return {}; }}]: 1};",
       "Throw: TypeError: Could not convert to primitive"},
      {"var n = 0; var o = {[{toString() { n = n + 1; return 'k'; }}]: n}; return n;", "Return: 1"},
  };
  for (bool collect : {false, true}) {
    for (const Case& c : cases) EXPECT_EQ(outcome_text(run_js(c.source, collect)), c.outcome) << c.source;
  }
}

// Serves as the setter below. Had the copy taken its result as the property's value, the rest
// object would show 3 and not undefined.
Completion<Value> return_three(Agent&, Value, ArgumentsList) { return Value::integer(3); }
// Shared by the getter's calls and set to 0 before the run whose count is checked.
int g_getter_calls = 0;
Completion<Value> counted_getter(Agent&, Value, ArgumentsList) {
  ++g_getter_calls;
  return Value::integer(3);
}

// The rest object of ({a, ...r} = source): the excluded names come from the
// property references on the reference stack.
TEST_F(LiteralsTest, TheRestObjectLeavesOutTheExcludedNames) {
  agent_set_gc_stress(a, GcStressOptions{});  // handles are kept in locals across the runs
  // A well-known symbol's heap index is its enum value, so the key can be built without a lookup
  // in the script's world.
  Value symbol = Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator));
  // PushReference moves the excluded name from the reference register to the reference stack,
  // GetValueFromIndex(0) fetches the source, and the operand 1 says how many references to take as
  // excluded names. The copy requires an empty reference register, so the push cannot be left out.
  const char* code = "PushReference\nGetValueFromIndex(0)\nCopyDataPropertiesIntoObject(1)\nReturn\n";
  for (bool with_getter : {false, true}) {
    Object source = plain_object();
    put(source, "a", Value::integer(1));
    put(source, "b", Value::integer(2));
    put(source, "2", Value::integer(4));
    // Not enumerable, so the copy passes over it even though it is not among the excluded names.
    put(source, "hidden", Value::integer(5), false);
    ASSERT_FALSE(ordinary_define_own_property(a, source, PropertyKey::from_value_unchecked(symbol),
                                              PropertyDescriptor::data(Value::integer(6), true, true, true))
                     .value() == false);
    if (with_getter) {
      FunctionValue getter = create_native_function(a, counted_getter, realm);
      ASSERT_TRUE(ordinary_define_own_property(a, source, key("c"),
                                               PropertyDescriptor::accessor(getter.value(), Value::undefined(), true, true))
                      .value());
    }
    g_getter_calls = 0;
    Object rest = returned(run_kbc(code, {source.value()}, make_property_reference(source.value(), key("a"), false)),
                           "rest");
    ASSERT_EQ(rest.tag(), Tag::Object);
    // From a, b, 2, hidden and the symbol, the name a is excluded and hidden is skipped. What is
    // left is listed as integer, strings, then symbol.
    EXPECT_EQ(keys_of(rest), with_getter ? "2 b c Symbol(\"Symbol.iterator\")" : "2 b Symbol(\"Symbol.iterator\")");
    EXPECT_EQ(value_of(rest, "c"), with_getter ? "3" : "-");
    // The getter runs once, during the copy, and the rest object holds its result as a data value:
    // value_of printed 3, not <accessor>.
    EXPECT_EQ(g_getter_calls, with_getter ? 1 : 0);
    EXPECT_TRUE(object_eq(prototype_of(rest), object_prototype()));
    EXPECT_FALSE(object_eq(rest, source));

    // A computed name is a key value still to convert: "2" names the
    // integer key, an object key through its toString.
    Object by_value = returned(run_kbc(code, {source.value()},
                                       make_property_expression_reference(source.value(), string_from_text(heap, "2"), false)),
                               "expression");
    // The string "2" is excluded as the integer key 2, and a, no longer excluded, is back. The
    // getter runs again in this second copy, after its count was checked.
    EXPECT_EQ(keys_of(by_value), with_getter ? "a b c Symbol(\"Symbol.iterator\")" : "a b Symbol(\"Symbol.iterator\")");
  }
  // Two excluded names; a setter-only accessor gives undefined without a call.
  Object source = plain_object();
  put(source, "a", Value::integer(1));
  put(source, "b", Value::integer(2));
  put(source, "d", Value::integer(3));
  FunctionValue setter = create_native_function(a, return_three, realm);
  ASSERT_TRUE(ordinary_define_own_property(a, source, key("s"),
                                           PropertyDescriptor::accessor(Value::undefined(), setter.value(), true, true))
                  .value());
  // The register holds b and the reference stack already holds a; PushReference puts b above it,
  // so the operand 2 covers both names.
  Object rest = returned(run_kbc("PushReference\nGetValueFromIndex(0)\nCopyDataPropertiesIntoObject(2)\nReturn\n",
                                 {source.value()}, make_property_reference(source.value(), key("b"), false),
                                 {make_property_reference(source.value(), key("a"), true)}),
                         "two names");
  EXPECT_EQ(keys_of(rest), "d s");
  // An accessor without a getter reads as undefined, and the copy stores that as a data property;
  // a copied accessor would print as <accessor>.
  EXPECT_EQ(value_of(rest, "s"), "undefined");
}

TEST_F(LiteralsTest, EachRegExpEvaluationIsAFreshObjectSharingTheProgram) {
  for (bool collect : {false, true}) {
    // Both objects come from the same literal in f, evaluated twice, and are returned together so
    // that they are alive at the same time.
    Object pair = returned(run_js("function f() { return /a+b/gi; } return [f(), f()];", collect), "regexps");
    ASSERT_EQ(pair.tag(), Tag::Array);
    Value first = own(pair, "0")->value, second = own(pair, "1")->value;
    ASSERT_EQ(first.tag(), Tag::RegExp);
    ASSERT_EQ(second.tag(), Tag::RegExp);
    EXPECT_NE(first.handle(), second.handle());
    const RegExpRecord& x = heap.get(BaseIndex<RegExpRecord>::from_raw(first.handle()));
    const RegExpRecord& y = heap.get(BaseIndex<RegExpRecord>::from_raw(second.handle()));
    EXPECT_EQ(text_of(x.source), "\"a+b\"");
    EXPECT_EQ(x.flags, 3);
    EXPECT_EQ(x.last_index, 0u);
    EXPECT_EQ(keys_of(Object::make(Tag::RegExp, first.handle())), "lastIndex");
    using Program = std::shared_ptr<const rexil::RegexProgram>;
    // The matcher is a variant, and std::get throws for an alternative it does not hold, so both
    // are checked before the pointers are compared.
    ASSERT_TRUE(std::holds_alternative<Program>(x.matcher));
    ASSERT_TRUE(std::holds_alternative<Program>(y.matcher));
    // Equal pointers show that the compiled program is shared and not built anew for each object.
    EXPECT_EQ(std::get<Program>(x.matcher).get(), std::get<Program>(y.matcher).get());
  }
  // The template's own lastIndex does not carry over.
  agent_set_gc_stress(a, GcStressOptions{});
  AssembleResult r = assemble_executables(a, "### executable 1: script\nStoreConstant(/x/y)\nInstantiateRegExpLiteral\nReturn\n",
                                          DumpOptions{});
  ASSERT_FALSE(r.error);
  const ExecutableRecord& exe = heap.get(BaseIndex<ExecutableRecord>::from_raw(r.executables.at(0).index));
  ASSERT_FALSE(exe.code->constants.empty());
  // The constant is the template from which the instruction makes its clones. Its lastIndex is set
  // to 9 below, so a clone that copied the field would show 9 where 0 is expected.
  Value literal = exe.code->constants[0];
  ASSERT_EQ(literal.tag(), Tag::RegExp);
  heap.get(BaseIndex<RegExpRecord>::from_raw(literal.handle())).last_index = 9;
  ExecutionOutcome out = run_executable(r.executables.at(0).index, false);
  ASSERT_EQ(out.value.tag(), Tag::RegExp);
  // The result must be another object than the constant; otherwise a script's writes to it would
  // reach later evaluations.
  EXPECT_NE(out.value.handle(), literal.handle());
  EXPECT_EQ(heap.get(BaseIndex<RegExpRecord>::from_raw(out.value.handle())).last_index, 0u);
  EXPECT_EQ(heap.get(BaseIndex<RegExpRecord>::from_raw(out.value.handle())).flags, 0x20);
}

// The arguments object of a run whose arguments are behind an argument
// slice: the values not yet taken, with the list left as it was.
TEST_F(LiteralsTest, TheArgumentsObjectHoldsTheCallsArguments) {
  agent_set_gc_stress(a, GcStressOptions{});
  AssembleResult r = assemble_executables(
      a, "### executable 1: function f\nCreateUnmappedArgumentsObject\nReturn\n",
      DumpOptions{});
  ASSERT_FALSE(r.error) << (r.error ? r.error->text : "");
  RootScope scope(a);
  ScopedIndex root = scoped_root_heap_record(a, r.executables.at(0).index);
  // The vector owns the values and the run gets only a span over it, so it has to outlive the
  // call. Nothing roots the string in it, which is why stress is off in this test.
  std::vector<Value> arguments = {Value::integer(7), string_from_text(heap, "x")};
  ExecutionOutcome out = vm_execute_executable(a, root, std::span<Value>(arguments));
  ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Return) << text_of(out.value);
  ASSERT_EQ(out.value.tag(), Tag::Arguments);
  Object o = Object::make(Tag::Arguments, out.value.handle());
  // Index keys come first, then length and callee, then the symbol. callee is checked by its key
  // alone and its value is not read.
  EXPECT_EQ(keys_of(o), "0 1 length callee Symbol(\"Symbol.iterator\")");
  EXPECT_EQ(value_of(o, "0") + " " + value_of(o, "1") + " " + value_of(o, "length"), "7 \"x\" 2");
  EXPECT_TRUE(object_eq(prototype_of(o), object_prototype()));
}

// The refusals of each instruction's define, with their messages.
TEST_F(LiteralsTest, RefusedDefinitionsThrowTheirTypeErrors) {
  agent_set_gc_stress(a, GcStressOptions{});
  // The first two rows share this object: both fail to add x, each with its own instruction's
  // wording.
  Object sealed = plain_object();
  make_non_extensible(sealed);
  // The template object is frozen with one element. A push therefore aims at index 1 and names '1'
  // in its message, while an elision only raises the length and names 'length'.
  Value frozen_array = create_template_object(a, std::vector<Value>{Value::integer(1)}, std::vector<Value>{Value::integer(1)});
  struct Case {
    const char* code;
    Value slot;
    const char* outcome;
  } cases[] = {
      {"LoadFromIndex(0)\nLoadConstant(\"x\")\nStoreConstant(1)\nObjectDefineProperty\nReturn\n", sealed.value(),
       "Throw: TypeError: Could not create property 'x'."},
      {".function m exe=0 kind=4 strict=1 span=0..0\nLoadFromIndex(0)\nLoadConstant(\"x\")\n"
       "ObjectDefineMethod(#0, 1)\nReturn\n",
       sealed.value(), "Throw: TypeError: Failed to defined property 'x' on object"},
      {"LoadFromIndex(0)\nStoreConstant(1)\nArrayPush\nReturn\n", frozen_array,
       "Throw: TypeError: Could not create property '1'."},
      {"LoadFromIndex(0)\nArrayElision\nReturn\n", frozen_array, "Throw: TypeError: Could not set property 'length'."},
  };
  // Each row's target is slot 0, which the code loads first. Messages are compared in full, so a
  // changed wording in either place shows up here.
  for (const Case& c : cases) EXPECT_EQ(outcome_text(run_kbc(c.code, {c.slot})), c.outcome) << c.code;
}

TEST_F(LiteralsTest, BrokenOperandsAreFatalStops) {
  agent_set_gc_stress(a, GcStressOptions{});
  // StoreConstant does not put its value on the stack, so ArrayPush after it alone finds the stack
  // empty; with LoadConstant(1) before it there is an entry, but it is a number and not an array.
  // ArrayFromStack(2) has one value for the two it pops.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"StoreConstant(1)\nInstantiateRegExpLiteral\nReturn\n",
       "internal error: entered unreachable code: a RegExp literal's instruction without its RegExp"},
      {"StoreConstant(1)\nArrayPush\nReturn\n", "Trying to get from empty stack"},
      {"LoadConstant(1)\nStoreConstant(1)\nArrayPush\nReturn\n",
       "internal error: entered unreachable code: an array literal's array is an Array"},
      {"LoadConstant(1)\nArrayFromStack(2)\nReturn\n", "Trying to pop from empty stack"},
      {"ObjectCreateWithShape(0)\nReturn\n", "index out of bounds: the shape table length is 0 but the index is 0"},
  };
  for (const Case& c : cases) {
    // The run is expected to stop inside the lambda, so its outcome is not used; the text of the
    // stop is what is compared.
    EXPECT_EQ(fatal_message([&] { run_kbc(c.code); }), c.message) << c.code;
  }
  Object o = plain_object();
  // The excluded name is given as an unresolvable reference, which has a name but no base object,
  // and the copy accepts property references only.
  EXPECT_EQ(fatal_message([&] {
              run_kbc("PushReference\nGetValueFromIndex(0)\nCopyDataPropertiesIntoObject(1)\nReturn\n", {o.value()},
                      make_unresolvable_reference(string_from_text(heap, "a"), false));
            }),
            "internal error: entered unreachable code: an object rest's excluded name is a property reference");
  // There is no PushReference here, so the reference is still in the register when the copy
  // starts. Even with no names to exclude, the copy insists that the register is empty.
  EXPECT_EQ(fatal_message([&] {
              run_kbc("GetValueFromIndex(0)\nCopyDataPropertiesIntoObject(0)\nReturn\n", {o.value()},
                      make_property_reference(o.value(), key("a"), false));
            }),
            "assertion failed: vm.reference.is_none()");
}

}  // namespace
}  // namespace kelvo
