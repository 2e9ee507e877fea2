// The iterator protocol services, the scoped-value services and the Array
// method services, driven from C++ where a script cannot see the behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/find_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

// Drives the iterator protocol, rooted-value words and array services from C++, with scripts
// setting up the objects they work on. A typical test runs a source with `run`, fetches globals by
// name, calls a service and compares text made by `message`, `shown` or `steps`. A collection can
// move objects, so what must outlast one is kept in roots under a `RootScope` and read back. The
// static `current` lets a native callback without captures reach the running fixture, and the
// static `note` carries text out of callbacks and lambdas.
class ArrayCoreTest : public testing_support::FullRealmTest {
 public:
  ArrayCoreTest() { current = this; }
  ~ArrayCoreTest() override { current = nullptr; }

  // Runs a script; "ok" or "<kind>:<message>".
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    // Compilation gives either diagnostics or a script handle. Returning the first diagnostic as
    // text makes a bad test source show up in the comparison with "ok", before the handle is taken
    // from the variant.
    if (auto* d = std::get_if<azu::DiagList>(&compiled)) return "not compiled: " + std::string((*d)[0]->text());
    return thrown(script_evaluation(a, std::get<ScriptHandle>(compiled)));
  }
  Object global_object() { return heap.get(realm).global_object; }
  Value global(const std::string& name) { return get_value(global_object(), name); }
  Object global_object_named(const std::string& name) {
    Value v = global(name);
    EXPECT_TRUE(v.is_object()) << name;
    return Object::make(v.tag(), v.handle());
  }
  void define_global(const std::string& name, PlainBehaviour b) { put(global_object(), name, native(b).value()); }
  // The message of a thrown error (without its kind), or "ok".
  template <class T>
  std::string message(const Completion<T>& c) {
    std::string t = thrown(c);
    // Cuts at the first colon, so a message with its own colon stays whole: "1:a:b" gives "a:b".
    // "ok" has no colon and is returned as it is.
    std::size_t colon = t.find(':');
    return colon == std::string::npos ? t : t.substr(colon + 1);
  }
  // Every step of a record as text, up to `limit` steps: values, then
  // "done" or the thrown message.
  std::vector<std::string> steps(IteratorRecord record, int limit = 10) {
    std::vector<std::string> out;
    RootScope scope(a);
    ScopedIndex iterator_root = scoped_root_object(a, record.iterator);
    // The next method can be empty, so its root is optional and is made only when there is
    // something to hold.
    std::optional<CallableValue> next = record.next_method.get();
    std::optional<ScopedIndex> next_root;
    if (next) next_root = scoped_root_object(a, Object::make(next->tag(), next->handle()));
    for (int i = 0; i < limit; ++i) {
      // A step may run script and so collect. The iterator and its next method are therefore read
      // back from their roots before every step.
      record.iterator = scoped_object_get(a, iterator_root);
      if (next_root) record.next_method = OptionalFunction(FunctionValue::unchecked(scoped_object_get(a, *next_root).value()));
      Completion<IteratorStep> s = iterator_next_result(a, record);
      if (s.is_throw()) {
        out.push_back(message(s));
        break;
      }
      if (s.value().done) {
        out.push_back("done");
        break;
      }
      out.push_back(shown(s.value().value));
    }
    return out;
  }
  Completion<IteratorRecord> iterator_of(const std::string& name) { return get_iterator_from_method(a, global(name)); }

  // A second realm, with the fixture's realm running again.
  BaseIndex<RealmRecord> other_realm() {
    // Creating a realm can leave it as the running one. Contexts are popped until the fixture's
    // realm is current again, as later scripts and intrinsic lookups rely on that.
    auto other = create_realm(a);
    EXPECT_FALSE(other.is_throw());
    while (agent_current_realm(a) != realm) a.execution_contexts.pop_back();
    return other.value().get();
  }

  static ArrayCoreTest* current;
  static std::string note;
};
ArrayCoreTest* ArrayCoreTest::current = nullptr;
std::string ArrayCoreTest::note;

using Texts = std::vector<std::string>;

TEST_F(ArrayCoreTest, IteratorServicesRefuseWithTheirMessages) {
  ASSERT_EQ(run("var number = 1;\n"
                "var nullMethod = {[Symbol.iterator]: null};\n"
                "var numberMethod = {[Symbol.iterator]: 1};\n"
                "var primitiveIterator = {[Symbol.iterator]() { return 1; }};\n"
                "var badResult = {[Symbol.iterator]() { return {next() { return 1; }}; }};\n"
                "var noNext = {[Symbol.iterator]() { return {next: 3}; }};\n"),
            "ok");
  // `opened` is the message of opening the iterator, or "ok". `stepped` is compared only when
  // opening succeeded.
  struct Case {
    const char* name;
    const char* opened;
    Texts stepped;
  };
  // A null method counts as a missing one, while a number fails as not callable. `noNext` opens
  // without complaint because its `next` is not checked until the first step calls it.
  const Case cases[] = {
      {"number", "Iterator method cannot be undefined", {}},
      {"nullMethod", "Iterator method cannot be undefined", {}},
      {"numberMethod", "not a function", {}},
      {"primitiveIterator", "Iterator is not an object", {}},
      {"badResult", "ok", {"The iterator result was not an object"}},
      {"noNext", "ok", {"not a function"}},
  };
  for (const Case& c : cases) {
    Completion<IteratorRecord> record = iterator_of(c.name);
    EXPECT_EQ(message(record), c.opened) << c.name;
    if (!record.is_throw()) {
      EXPECT_EQ(steps(record.value()), c.stepped) << c.name;
    }
  }
}

TEST_F(ArrayCoreTest, StepReadsDoneOncePerStepAndValueOnlyWhenNotDone) {
  ASSERT_EQ(run("var log = [];\n"
                "var n = 0;\n"
                "var it = {next() {\n"
                "  n = n + 1;\n"
                "  var k = n;\n"
                "  return {get done() { log[log.length] = 'done' + k; return k > 2; },\n"
                "          get value() { log[log.length] = 'value' + k; return k * 10; }};\n"
                "}};\n"
                "var plain = {next() { return {done: false}; }};\n"),
            "ok");
  // `it` has no Symbol.iterator method, so it is taken as an iterator directly.
  Completion<IteratorRecord> record = get_iterator_direct(a, global_object_named("it"));
  ASSERT_FALSE(record.is_throw());
  // The third call has k = 3, so `done` is true and the step ends without reading `value`. The log
  // therefore holds five entries and not six.
  EXPECT_EQ(steps(record.value()), (Texts{"10", "20", "done"}));
  Object log = global_object_named("log");
  Texts read;
  for (int i = 0; i < 5; ++i) read.push_back(text(get_value(log, std::to_string(i))));
  EXPECT_EQ(read, (Texts{"done1", "value1", "done2", "value2", "done3"}));
  EXPECT_EQ(shown(get_value(log, "length")), "5");
  // A result without "value" gives undefined and is not done.
  Completion<IteratorRecord> plain = get_iterator_direct(a, global_object_named("plain"));
  // `plain` never reports done, so the limit of 2 is what ends this list.
  EXPECT_EQ(steps(plain.value(), 2), (Texts{"undefined", "undefined"}));
}

TEST_F(ArrayCoreTest, GeneratorStepsResumeDirectlyWithoutResultObjects) {
  ASSERT_EQ(run("function* gen() { yield 1; yield 2; return 3; }\n"
                "var g = gen();\n"
                "var replaced = gen();\n"
                "var calls = 0;\n"
                "replaced.next = function () { calls = calls + 1; return {value: calls * 7, done: calls > 2}; };\n"
),
            "ok");
  Completion<IteratorRecord> record = iterator_of("g");
  ASSERT_FALSE(record.is_throw());
  // The object count is taken after the iterator is opened, so a later difference can come from
  // the stepping alone.
  std::size_t objects = heap.objects.size();
  EXPECT_EQ(steps(record.value()), (Texts{"1", "2", "done"}));
  // (A collection at a stress point may shrink the heap meanwhile.)
  if (a.gc_stress.options.period == 0) {
    EXPECT_EQ(heap.objects.size(), objects);
  }
  // A completed generator is done at once; its return value never shows.
  EXPECT_EQ(steps(iterator_of("g").value()), (Texts{"done"}));

  // An own "next" takes the generic path.
  Completion<IteratorRecord> own = iterator_of("replaced");
  ASSERT_FALSE(own.is_throw());
  // The replaced function returns 7 and 14. On the third call `calls` is 3, so done is true and
  // the 21 beside it is not reported.
  EXPECT_EQ(steps(own.value()), (Texts{"7", "14", "done"}));
  EXPECT_EQ(shown(global("calls")), "3");
}

TEST_F(ArrayCoreTest, ArrayIteratorStepsDirectlyUntilItsNextIsReplaced) {
  // The literal leaves a hole at index 1, and the prototype then gets a value there. A direct step
  // must still find that inherited 'p' instead of giving undefined.
  ASSERT_EQ(run("var items = [1, , 3];\nArray.prototype[1] = 'p';\n"
                "var own = [4].values(); own.next = function () { return {value: 'own', done: this.d = !this.d}; };"),
            "ok");
  Completion<IteratorRecord> record = iterator_of("items");
  ASSERT_FALSE(record.is_throw());
  std::size_t objects = heap.objects.size();
  EXPECT_EQ(steps(record.value()), (Texts{"1", "'p'", "3", "done"}));
  // (A collection at a stress point may shrink the heap meanwhile.)
  if (a.gc_stress.options.period == 0) {
    EXPECT_EQ(heap.objects.size(), objects);
  }
  Completion<IteratorRecord> replaced = get_iterator_direct(a, global_object_named("own"));
  ASSERT_FALSE(replaced.is_throw());
  // `this.d` starts undefined, so the first call stores and returns true as done. The value 'own'
  // would appear if done were ignored, and 4 if the replacement were skipped.
  EXPECT_EQ(steps(replaced.value()), (Texts{"done"}));
}

TEST_F(ArrayCoreTest, GeneratorNextOfAnotherRealmTakesTheGenericPath) {
  // The second realm is made first: realm creation expects no shapes made
  // by scripts yet.
  RootScope scope(a);
  Object other_prototype =
      realm_intrinsic_default_prototype(heap.get(other_realm()).intrinsics, PrototypeIntrinsicId::GeneratorPrototype);
  // The foreign `next` is rooted because the script below runs, and may collect, before it is
  // used.
  RootWord next_root = scoped_root_value_word(a, get_value(other_prototype, "next"));
  ASSERT_EQ(run("function* gen() { yield 1; }\nvar g = gen();"), "ok");
  Completion<IteratorRecord> record = iterator_of("g");
  ASSERT_FALSE(record.is_throw());
  Value other_next = scoped_value_get(a, next_root);
  // Pairs this realm's generator with the other realm's `next`. The two `next` functions belong to
  // the same kind of prototype but are different objects, so the direct resume must not be chosen.
  IteratorRecord foreign{record.value().iterator, OptionalFunction(FunctionValue::unchecked(other_next))};
  std::size_t objects = heap.objects.size();
  Texts got = steps(foreign, 1);
  // The generic path calls that next: either its result object's value, or
  // its own refusal while the behaviour is not there yet.
  if (got == Texts{"1"}) {
    // The generic path makes a result object, so a higher count shows that it was taken.
    EXPECT_GT(heap.objects.size(), objects);
  } else {
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("not implemented"), std::string::npos) << got[0];
  }
}

TEST_F(ArrayCoreTest, SteppingAGeneratorFromItsOwnBodyThrows) {
  // The callback has no captures and reaches the fixture through `current`. The generator body
  // first runs when it is stepped, and by then the script has already assigned `g`.
  define_global("stepOuter", [](Agent& agent, Value, ArgumentsList) -> Completion<Value> {
    ArrayCoreTest& t = *current;
    Completion<IteratorRecord> record = get_iterator_from_method(agent, t.global("g"));
    if (record.is_throw()) return Thrown{record.error()};
    Completion<IteratorStep> s = iterator_next_result(agent, record.value());
    // Stores the inner refusal as text and returns normally, so the error does not travel into the
    // generator body.
    note = t.message(s);
    return Value::undefined();
  });
  ASSERT_EQ(run("function* gen() { stepOuter(); yield 1; }\nvar g = gen();"), "ok");
  Completion<IteratorRecord> record = iterator_of("g");
  ASSERT_FALSE(record.is_throw());
  // The refused inner step leaves the outer one intact: the body goes on to yield 1 and then
  // finishes.
  EXPECT_EQ(steps(record.value()), (Texts{"1", "done"}));
  EXPECT_EQ(note, "The generator is currently running");
}

TEST_F(ArrayCoreTest, ScopedValueReplaceReusesOneSlot) {
  RootScope scope(a);
  std::size_t height = a.scoped_roots.height();
  // An integer is held inline in the word, so it needs no slot and the height stays the same.
  RootWord word = scoped_root_value_word(a, Value::integer(1));
  EXPECT_EQ(a.scoped_roots.height(), height);
  Object first = object();
  // An object has to sit in a slot where a collection can update it, so the word changes from
  // inline to slot here.
  scoped_value_replace(a, word, first.value());
  ASSERT_TRUE(word.is_slot());
  std::uint32_t slot = word.position();
  EXPECT_EQ(a.scoped_roots.height(), height + 1);
  // Replacing one object with another overwrites the slot in place. Pushing a new one at each
  // replacement would make the root stack grow inside a loop.
  Object second = object();
  scoped_value_replace(a, word, second.value());
  EXPECT_EQ(word.position(), slot);
  EXPECT_EQ(a.scoped_roots.height(), height + 1);
  EXPECT_EQ(scoped_value_get(a, word), second.value());
  // Going back to an integer gives the slot up. It is the topmost one here, so the height drops to
  // where it started.
  scoped_value_replace(a, word, Value::integer(5));
  EXPECT_FALSE(word.is_slot());
  EXPECT_EQ(a.scoped_roots.height(), height);
  EXPECT_EQ(scoped_value_get(a, word), Value::integer(5));

  // set_object: a new slot for an inline word, the word's slot otherwise.
  ScopedIndex pushed = scoped_value_set_object(a, word, first);
  EXPECT_EQ(a.scoped_roots.height(), height + 1);
  // The word is not changed by this call: it still holds its inline value, and the new slot is
  // known only through the returned index.
  EXPECT_FALSE(word.is_slot());
  // Wrapping the same position as a slot word shows the other case, where the existing slot is
  // overwritten and its position returned.
  RootWord marked = RootWord::slot(pushed.position);
  EXPECT_EQ(scoped_value_set_object(a, marked, second).position, pushed.position);
  EXPECT_EQ(scoped_object_get(a, pushed), second);
}

TEST_F(ArrayCoreTest, ScopedValueSlotReadsTheMovedValueAfterACollection) {
  RootScope scope(a);
  RootWord word = scoped_root_value_word(a, Value::undefined());
  for (int i = 0; i < 20; ++i) (void)object();  // garbage below the kept object
  Object kept = object();
  put(kept, "x", Value::integer(42));
  // The word starts inline with undefined, so this replacement is what creates the slot for the
  // kept object.
  scoped_value_replace(a, word, kept.value());
  gc_collect(a);
  // The local `kept` may be stale after the collection. Reading through the word gives the current
  // handle, and the 42 stored earlier proves it is the same object.
  Value moved = scoped_value_get(a, word);
  ASSERT_TRUE(moved.is_object());
  EXPECT_EQ(shown(get_value(Object::make(moved.tag(), moved.handle()), "x")), "42");
}

TEST_F(ArrayCoreTest, SpeciesCreateFollowsTheConstructor) {
  // The realm is made before the script runs, because realm creation expects that scripts have not
  // made shapes yet.
  BaseIndex<RealmRecord> second = other_realm();
  ASSERT_EQ(run("var plain = [1, 2];\n"
                "var nullSpecies = [1]; nullSpecies.constructor = {[Symbol.species]: null};\n"
                "var objectSpecies = [1]; objectSpecies.constructor = {[Symbol.species]: {}};\n"
                "function Sub(n) { this.made = n; }\n"
                "var subSpecies = [1]; subSpecies.constructor = {[Symbol.species]: Sub};\n"
                "var notArray = {constructor: Sub};\n"),
            "ok");
  // A lambda, so that the prototype is looked up afresh for each comparison instead of being held
  // across calls that allocate.
  auto array_prototype = [&] { return intrinsic_array_prototype(in()); };
  auto prototype_of = [&](Value v) {
    Completion<Object> p = object_internal_get_prototype_of(a, Object::make(v.tag(), v.handle()));
    // A throw becomes the none object, so the comparison fails cleanly and no value is read from a
    // thrown completion.
    return p.is_throw() ? Object::none() : p.value();
  };
  // Three roads to an ordinary array: the inherited constructor, a null species, and an original
  // that is not an array, whose `constructor` is not consulted.
  for (const char* name : {"plain", "nullSpecies", "notArray"}) {
    Completion<Value> made = array_species_create(a, global_object_named(name), 3);
    ASSERT_FALSE(made.is_throw()) << name;
    EXPECT_EQ(made.value().tag(), Tag::Array) << name;
    EXPECT_EQ(array_length(a, Object::make(Tag::Array, made.value().handle())), 3u) << name;
    EXPECT_EQ(prototype_of(made.value()), array_prototype()) << name;
  }
  // The species is an object, so it is not treated as absent, but it cannot be constructed.
  EXPECT_EQ(message(array_species_create(a, global_object_named("objectSpecies"), 0)), "Not a constructor");
  Completion<Value> sub = array_species_create(a, global_object_named("subSpecies"), 4);
  ASSERT_FALSE(sub.is_throw());
  // `Sub` stores its first argument, which shows that the requested length is what gets passed to
  // the constructor.
  EXPECT_EQ(shown(get_value(Object::make(sub.value().tag(), sub.value().handle()), "made")), "4");
  // The largest array length is 2^32 - 1, so 2^32 is the first one refused. `notArray` leads to
  // the plain array path, where that limit applies.
  EXPECT_EQ(message(array_species_create(a, global_object_named("notArray"), 1ull << 32)), "invalid array length");

  // Another realm's %Array% as constructor makes the array in this realm.
  Object other_array = realm_intrinsic_constructor(heap, second, PrototypeIntrinsicId::ArrayPrototype);
  Object foreign = global_object_named("plain");
  // The own `constructor` shadows the inherited one, so the species lookup starts from the other
  // realm's %Array%.
  put(foreign, "constructor", other_array.value());
  Completion<Value> made = array_species_create(a, foreign, 2);
  ASSERT_FALSE(made.is_throw());
  EXPECT_EQ(prototype_of(made.value()), array_prototype());
}

TEST_F(ArrayCoreTest, PresentElementReadFindsInheritedIndicesAtHoles) {
  ASSERT_EQ(run("var holes = [0, , 2, , ];\nArray.prototype[1] = 'p';\nvar o = {length: 2, 0: 'x'};"), "ok");
  RootScope scope(a);
  Object holes = global_object_named("holes");
  // Keeps three outcomes apart: a thrown message, a present value, and "absent". A present
  // undefined would read as "undefined" and not as "absent".
  auto read = [&](Object o, std::uint64_t k) {
    Completion<std::optional<Value>> r = object_get_if_present(a, o, k);
    if (r.is_throw()) return message(r);
    return r.value() ? shown(*r.value()) : std::string("absent");
  };
  EXPECT_EQ(read(holes, 0), "0");
  // The array has a hole here, but the prototype has the index, so the element counts as present.
  EXPECT_EQ(read(holes, 1), "'p'");
  // Index 3 is a hole with nothing inherited behind it, and index 9 lies past the length of 4.
  // Both end as absent.
  EXPECT_EQ(read(holes, 3), "absent");
  EXPECT_EQ(read(holes, 9), "absent");
  EXPECT_EQ(read(global_object_named("o"), 0), "'x'");
  // The length of 2 does not make index 1 present, and the 'p' on Array.prototype is not on this
  // object's prototype chain.
  EXPECT_EQ(read(global_object_named("o"), 1), "absent");
}

TEST_F(ArrayCoreTest, DenseWriteFillsOnlyPlainArrays) {
  ASSERT_EQ(run("var fresh = [];\nvar frozen = Object.defineProperty([1], 'length', {writable: false});\nvar shaped = [1]; shaped.x = 1;"), "ok");
  Object fresh = global_object_named("fresh");
  // Index 0 equals the length of the empty array, so the write appends. Writing index 0 again
  // later overwrites the element and leaves the length at 2.
  EXPECT_TRUE(array_try_write_dense(a, fresh, 0, Value::integer(1)));
  EXPECT_TRUE(array_try_write_dense(a, fresh, 1, Value::integer(2)));
  EXPECT_TRUE(array_try_write_dense(a, fresh, 0, Value::integer(3)));
  // With length 2, index 5 would leave a gap, so the write is declined and the length must not
  // move.
  EXPECT_FALSE(array_try_write_dense(a, fresh, 5, Value::integer(4)));
  EXPECT_EQ(array_length(a, fresh), 2u);
  EXPECT_EQ(shown(get_value(fresh, "0")), "3");
  // A read-only length makes the helper decline even for an index that already exists.
  EXPECT_FALSE(array_try_write_dense(a, global_object_named("frozen"), 0, Value::integer(9)));
  // An extra named property does not rule an array out. Index 1 equals the length, so this is an
  // append.
  EXPECT_TRUE(array_try_write_dense(a, global_object_named("shaped"), 1, Value::integer(9)));
}

TEST_F(ArrayCoreTest, StringBufferTestsEachFourKilobyteStep) {
  std::string buffer;
  EXPECT_FALSE(string_buffer_push_checked(a, buffer, str("abc")).is_throw());
  EXPECT_EQ(buffer, "abc");
  // The limit, with an injected buffer length rather than a real gigabyte.
  constexpr std::uint64_t kLimit = 1ull << 30;
  // The limit is a multiple of 4096, so growing from limit - 10 to limit + 5 crosses a step
  // boundary. The test is made there and finds the length too large.
  std::optional<Value> over = string_buffer_check_growth(a, kLimit - 10, kLimit + 5);
  ASSERT_TRUE(over.has_value());
  EXPECT_EQ(message(Completion<Value>(Thrown{*over})), "Invalid string length");
  // Inside one 4096-byte step nothing is tested.
  EXPECT_FALSE(string_buffer_check_growth(a, kLimit + 1, kLimit + 2).has_value());
}

TEST_F(ArrayCoreTest, FlattenEndsDeepSelfNestingWithAStackOverflow) {
  ASSERT_EQ(run("var nested = [1, [2, [3, , 4]]];\nvar self = [0]; self[1] = self;"), "ok");
  RootScope scope(a);
  auto flat = [&](const std::string& name, double depth) {
    Completion<Value> target = array_create(a, 0, 0);
    // Target and source are both rooted because flattening allocates, and the results are read
    // from the target afterwards.
    ScopedIndex t = scoped_root_object(a, Object::make(Tag::Array, target.value().handle()));
    ScopedIndex s = scoped_root_object(a, global_object_named(name));
    Completion<std::uint64_t> length = length_of_array_like(a, scoped_object_get(a, s));
    // The returned number is the next free index in the target. Starting from 0, it is also the
    // count of elements written.
    Completion<std::uint64_t> n = flatten_into_array(a, t, s, length.value(), 0, depth);
    if (n.is_throw()) return message(n);
    std::string out;
    for (std::uint64_t i = 0; i < n.value(); ++i) {
      Value v = get_value(scoped_object_get(a, t), std::to_string(i));
      // An array left unflattened shows as "[]", which makes the depth reached visible in the
      // text.
      out += v.tag() == Tag::Array ? "[]" : shown(v);
    }
    return out;
  };
  // Depth 1 opens [2, [3, , 4]] and stops there, giving 1, 2 and one remaining array.
  EXPECT_EQ(flat("nested", 1), "12[]");
  // Unlimited depth opens the innermost array too. Its hole is skipped and not copied as
  // undefined, so four values come out.
  EXPECT_EQ(flat("nested", INFINITY), "1234");
  // `self` contains itself, so unlimited depth has no natural end. The recursion must finish as a
  // thrown error the caller can handle.
  EXPECT_EQ(flat("self", INFINITY), "Maximum call stack size exceeded");
}

TEST_F(ArrayCoreTest, ElementRangeCopyGivesTheSameSlotsWithinAndAcrossPools) {
  ASSERT_EQ(run("var small = [1, 2, 3, 4];\nvar big = []; for (var i = 0; i < 100; i++) big[i] = i + 1;"), "ok");
  for (const char* name : {"small", "big"}) {
    Object source = global_object_named(name);
    // A small and a large capacity against a small and a large source cover copies inside one
    // element pool as well as between two.
    for (std::uint64_t capacity : {3ull, 200ull}) {
      Completion<Value> made = array_create(a, 3, capacity);
      ASSERT_FALSE(made.is_throw());
      Object destination = Object::make(Tag::Array, made.value().handle());
      // The end index is exclusive and the copy starts at destination index 0. Source indices 1 to
      // 3 hold 2, 3 and 4 in both arrays, hence "234".
      array_copy_element_range(a, source, destination, 1, 4);
      std::string out;
      for (int i = 0; i < 3; ++i) out += shown(get_value(destination, std::to_string(i)));
      EXPECT_EQ(out, "234") << name << " " << capacity;
    }
  }
}

TEST_F(ArrayCoreTest, FastPathPushAndPopGiveTheMethodsArrays) {
  ASSERT_EQ(run("var viaFast = [1];\nvar viaMethod = [1];\nvar frozenLength = Object.defineProperty([1], 'length', {writable: false});"),
            "ok");
  Object fast = global_object_named("viaFast");
  Object method = global_object_named("viaMethod");
  // Forty pushes onto one element give a length of 41, so the element storage has to grow along
  // the way.
  for (int i = 0; i < 40; ++i) {
    // Every third item is a string (0, 3, up to 39), so the two arrays are compared with mixed
    // element kinds.
    Value item[1] = {i % 3 == 0 ? str("s" + std::to_string(i)) : Value::integer(i)};
    // The fast path returns an empty optional when it declines; otherwise it must give what the
    // method gives, the new length.
    std::optional<Value> r = builtin_fast_path_call(36, a, fast.value(), item);
    ASSERT_TRUE(r.has_value()) << i;
    Completion<Value> m = behaviours::Array_prototype_push(a, method.value(), item);
    ASSERT_FALSE(m.is_throw());
    EXPECT_EQ(*r, m.value()) << i;
  }
  auto texts = [&](Object o) {
    std::string out;
    for (std::uint32_t i = 0; i < array_length(a, o); ++i) out += shown(get_value(o, std::to_string(i))) + ",";
    return out;
  };
  EXPECT_EQ(texts(fast), texts(method));
  // Two arguments, and a non-array this, decline.
  Value two[2] = {Value::integer(1), Value::integer(2)};
  EXPECT_FALSE(builtin_fast_path_call(36, a, fast.value(), two).has_value());
  EXPECT_FALSE(builtin_fast_path_call(36, a, object().value(), two).has_value());
  // pop: the last value; a read-only length declines before removing anything.
  std::optional<Value> popped = builtin_fast_path_call(37, a, fast.value(), {});
  ASSERT_TRUE(popped.has_value());
  // The last push had i = 39, a multiple of 3, so the popped value is a string. The length goes
  // from 41 to 40.
  EXPECT_EQ(shown(*popped), "'s39'");
  EXPECT_EQ(array_length(a, fast), 40u);
  Object frozen = global_object_named("frozenLength");
  EXPECT_FALSE(builtin_fast_path_call(37, a, frozen.value(), {}).has_value());
  // Checks that the declined pop left the element in place, so that the ordinary method can still
  // run on an unchanged array.
  EXPECT_EQ(shown(get_value(frozen, "0")), "1");
}

TEST_F(ArrayCoreTest, FindViaPredicateInBothTwins) {
  ASSERT_EQ(run("var seen = '';\n"
                "function log(v, k, o) { seen += k + '=' + v + ' '; return false; }\n"
                "function deleting(v, k, o) { seen += k + '=' + v + ' '; if (k === 0) { delete o[2]; o[9] = 1; } return false; }\n"
                "function second(v, k) { seen += typeof k + ' '; return k === 1; }\n"
                "var holes = [1, , 3];\nvar full = [1, 2, 3];\nvar empty = [];"),
            "ok");
  RootScope scope(a);
  std::optional<ScopedIndex> typed_root;
  auto find = [&](const std::string& array, const std::string& predicate, FindDirection direction, bool typed = false) {
    // The log is cleared by running a script, so the object is fetched after it and not before.
    ASSERT_EQ(run("seen = '';"), "ok");
    Object o = typed ? scoped_object_get(a, *typed_root) : global_object_named(array);
    ScopedIndex root = scoped_root_object(a, o);
    RootWord p = scoped_root_value_word(a, global(predicate));
    // The length is read once and handed over. The search works with this number even if the
    // predicate changes the array.
    std::uint64_t length = typed ? 3 : array_length(a, o);
    Completion<FindResult> r = typed ? typed_array_find_via_predicate(a, root, length, direction, p, Value::undefined())
                                     : find_via_predicate(a, root, length, direction, p, Value::undefined());
    note = r.is_throw() ? message(r) : std::to_string(r.value().index) + " " + shown(r.value().value);
    note += " | " + text(global("seen"));
  };
  find("empty", "undefinedPredicate", FindDirection::Ascending);
  // The name is not defined as a global, so the predicate is undefined. It is refused even though
  // the empty array has no element to test it on.
  EXPECT_EQ(note, "Predicate is not a function | ");
  find("holes", "log", FindDirection::Descending);
  // The hole at index 1 is visited and passed as undefined instead of being skipped. Without a
  // match the result is index -1 and undefined.
  EXPECT_EQ(note, "-1 undefined | 2=3 1=undefined 0=1 ");
  find("full", "deleting", FindDirection::Ascending);
  // The predicate deletes index 2 and adds index 9 during the first call. Index 2 is still
  // visited, now as undefined, and 9 is not, since the length was fixed at 3.
  EXPECT_EQ(note, "-1 undefined | 0=1 1=2 2=undefined ");
  find("full", "second", FindDirection::Ascending);
  // The search stops at the first match: two calls are logged, not three. Keys reach the predicate
  // as numbers and not as strings.
  EXPECT_EQ(note, "1 2 | number number ");

  // The typed-array twin reads the typed array's own elements.
  std::uint64_t bytes = 3;
  auto block = array_buffer_allocate(a, bytes);
  ASSERT_FALSE(block.is_throw());
  Object buffer = heap_create_array_buffer(
      heap, ArrayBufferRecord{std::move(block).value(), kArrayBufferFixedLength, BackingSlot()});
  Object typed = heap_create_typed_array(heap, Tag::Uint8Array);
  typed_array_initialize(a, typed, buffer, 0, 3);
  // A raw pointer into the buffer's bytes, filled at once and not kept past the next line.
  std::uint8_t* data = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle())).bytes();
  data[0] = 7, data[1] = 8, data[2] = 9;
  // The typed branch of `find` reads this root, so it must be set before the first call that
  // passes true.
  typed_root = scoped_root_object(a, typed);
  find("", "log", FindDirection::Descending, true);
  EXPECT_EQ(note, "-1 undefined | 2=9 1=8 0=7 ");
  find("", "second", FindDirection::Ascending, true);
  EXPECT_EQ(note, "1 8 | number number ");
}

TEST_F(ArrayCoreTest, SameValueZeroInlineDecidesStringsAndNumbers) {
  // Two heap strings of ten bytes with the same text.
  Value first = str("ten bytes!");
  // A second record with the same text (the makers intern, so it is pushed
  // directly, as a concatenation result would be).
  Value second = Value::heap(Tag::String, heap.push(StringRecord::concatenated(std::string("ten bytes!"))).raw());
  // Ten bytes are enough for the text to live in a heap record. With another tag the next check on
  // handles would not show two separate records.
  ASSERT_EQ(first.tag(), Tag::String);
  // Distinct handles mean that the equal result below has to come from comparing the text.
  ASSERT_NE(first.handle(), second.handle());
  struct Case {
    Value x, y;
    bool equal;
  };
  // NaN equals NaN and negative zero equals zero, as SameValueZero requires. An integer and a
  // double with the same value are equal, but types are not converted, so 3 and "3" differ.
  const Case cases[] = {
      {first, second, true},
      {first, str("ten bytes?"), false},
      {str("abc"), str("abc"), true},
      {str("abc"), str("abd"), false},
      {kNaN, number_from_f64(heap, std::nan("")), true},
      {kNegativeZero, Value::integer(0), true},
      {Value::integer(3), number_from_f64(heap, 3.0), true},
      {Value::integer(3), str("3"), false},
      {Value::undefined(), Value::undefined(), true},
      {Value::null(), Value::undefined(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_value_zero_inline(a, c.x, c.y), c.equal) << shown(c.x) << " " << shown(c.y);
  }
  Object o = object();
  EXPECT_TRUE(same_value_zero_inline(a, o.value(), o.value()));
  // Objects compare by identity, so a second empty object is not equal to the first.
  EXPECT_FALSE(same_value_zero_inline(a, o.value(), object().value()));
}

}  // namespace
}  // namespace kelvo
