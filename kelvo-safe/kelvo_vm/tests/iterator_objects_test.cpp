// The steps of the built-in iterator objects, iterator results, iterator
// records from a method and the remaining-count hints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

// Iterators are made straight on the fixture's heap over strings, arrays, array-likes, Maps and
// Sets, stepped through the C++ step functions, and the values rendered as text for comparison.
// Most tests drive a step function until it gives an empty optional; others go through a built-in
// method, a compiled script or the records behind for-of. Objects that must outlast a call which
// may collect are kept in roots and read back after it. Several tests share the natives and the
// read counter defined midway, so a test that counts sets the counter to zero first.
class IteratorObjectsTest : public testing_support::FullRealmTest {
 protected:
  // Repacks the tag and handle with no check of its own that the value is an object, so callers
  // pass only values they know to be one.
  static Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }
  // An array is shown as exactly its first two elements, which suits the [key, value] pairs of
  // Entries iterators: the pair of 1 and 'hole' becomes "[1,'hole']". A longer array would be cut
  // off, so this is no general array printer.
  std::string show(Value v) {
    if (v.tag() == Tag::Array) {
      std::string out = "[";
      for (int i = 0; i < 2; ++i) out += (i ? "," : "") + show(get_value(as_object(v), std::to_string(i)));
      return out + "]";
    }
    return shown(v);
  }
  // The ASSERT returns only from this helper, not from the test that called it; a failed
  // definition marks the test as failed while its remaining lines still run.
  void define(Object o, const std::string& k, Value v) {
    Completion<bool> r = object_internal_define_own_property(a, o, key(k), PropertyDescriptor::data(v, true, true, true));
    ASSERT_TRUE(!r.is_throw() && r.value()) << k;
  }
  // Calls the step until it gives an empty optional. Each value is turned into text before the
  // next step runs, so no Value is held across a call that may collect.
  template <class Step>
  std::vector<std::string> drain(Step step) {
    std::vector<std::string> out;
    // The bound turns an iterator that fails to end into a mismatch of 20 texts instead of a hang;
    // a sequence longer than 20 would be cut here.
    for (int guard = 0; guard < 20; ++guard) {
      std::optional<Value> v = step();
      if (!v) break;
      out.push_back(show(*v));
    }
    return out;
  }
  using Texts = std::vector<std::string>;
};

TEST_F(IteratorObjectsTest, StringIteratorStepsByCodePoint) {
  // A letter, a surrogate pair and a letter; a lone lead surrogate.
  Object pair = heap_create_string_iterator(heap, str("a\xF0\x9F\x98\x80" "b"));
  // Five or more bytes of text make three steps: the four bytes of the surrogate pair come out as
  // one value, not as two halves.
  EXPECT_EQ(drain([&] { return string_iterator_step(a, pair); }), (Texts{"'a'", "'\xF0\x9F\x98\x80'", "'b'"}));
  EXPECT_FALSE(string_iterator_step(a, pair).has_value());  // stays at the end

  // These three bytes encode the single code unit U+D800. With no trail surrogate after it, the
  // step must hand the unit over alone, so the value measures 1 in UTF-16 units although it takes
  // three bytes.
  Object lone = heap_create_string_iterator(heap, str("\xED\xA0\x80"));
  std::optional<Value> unit = string_iterator_step(a, lone);
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(string_utf16_len(heap, *unit), 1u);
  EXPECT_FALSE(string_iterator_step(a, lone).has_value());
  // The lambda makes a new iterator on each call. The result is empty only because the very first
  // step over "" already reports the end.
  EXPECT_TRUE(drain([&] { return string_iterator_step(a, heap_create_string_iterator(heap, str(""))); }).empty());
}

TEST_F(IteratorObjectsTest, StringIteratorNext) {
  Value it = heap_create_string_iterator(heap, str("xy")).value();
  std::vector<Value> none;
  auto next = [&](Value receiver) { return behaviours::StringIteratorPrototype_next(a, receiver, none); };
  // The last two rounds are the same on purpose: the first reaches the end of "xy" and the second
  // calls next on an iterator that is already finished.
  for (const char* expected : {"'x' false", "'y' false", "undefined true", "undefined true"}) {
    Completion<Value> r = next(it);
    ASSERT_FALSE(r.is_throw());
    Object result = as_object(r.value());
    // The key order is checked as well as the values: value is created before done, and scripts
    // can see that order.
    EXPECT_EQ(own_keys(result), (Texts{"value", "done"}));
    EXPECT_EQ(show(get_value(result, "value")) + " " + show(get_value(result, "done")), expected);
  }
  // The digit before the colon follows the error kind: 6 goes with TypeError and 3 with
  // RangeError, as the natives further down show. A string primitive is refused just like a plain
  // object, since next needs the iterator and not the text it walks.
  EXPECT_EQ(thrown(next(object().value())), "6:not a string iterator");
  EXPECT_EQ(thrown(next(str("xy"))), "6:not a string iterator");
}

TEST_F(IteratorObjectsTest, StringIteratorOwnPropertiesLiveInABackingObject) {
  Object it = heap_create_string_iterator(heap, str("ab"));
  // Before any definition the iterator reports no own keys and yet is extensible, so the
  // definition that follows has to be accepted.
  EXPECT_TRUE(own_keys(it).empty());
  Completion<bool> extensible = object_internal_is_extensible(a, it);
  ASSERT_FALSE(extensible.is_throw());
  EXPECT_TRUE(extensible.value());
  Completion<bool> defined =
      object_internal_define_own_property(a, it, key("x"), PropertyDescriptor::data(Value::integer(1), true, true, true));
  ASSERT_TRUE(!defined.is_throw() && defined.value());
  EXPECT_EQ(own_keys(it), (Texts{"x"}));
  EXPECT_EQ(get_value(it, "x"), Value::integer(1));
  // Asked after the definition, so it shows that gaining an own property has not changed which
  // prototype the iterator reports.
  Completion<Object> prototype = object_internal_get_prototype_of(a, it);
  ASSERT_FALSE(prototype.is_throw());
  EXPECT_EQ(prototype.value(), intrinsic_object(in(), IntrinsicObject::StringIteratorPrototype));
  EXPECT_EQ(show(*string_iterator_step(a, it)), "'a'");  // the iteration state is untouched
}

// Lets a script obtain a bare String iterator. The first argument is passed on without conversion,
// so scripts have to call it with a string.
Completion<Value> make_string_iterator(Agent& a, Value, ArgumentsList args) {
  return heap_create_string_iterator(a.heap, args.size() > 0 ? args[0] : Value::undefined()).value();
}

// for-of and destructuring over String iterators: with the built-in next
// the loop advances them itself, with a replaced next it calls that; both
// give the same values.
TEST_F(IteratorObjectsTest, StringIteratorsStepDirectlyUnlessTheirNextIsReplaced) {
  Object global = heap.get(realm).global_object;
  put(global, "strings", native(&make_string_iterator).value());
  // walk returns the iterator itself from Symbol.iterator, and loops and destructures separately,
  // so each use gets a new iterator. The doubled backslashes leave the surrogate escapes for the
  // script's own parser. The second half saves the original next, wraps it in a counter and
  // repeats the same calls.
  auto compiled = compile_script_executable(a, str(
      "function walk(s) {\n"
      "  var out = '', iterable = { [Symbol.iterator]() { return strings(s); } };\n"
      "  for (var c of iterable) out += c.length + ':';\n"
      "  var [first, ...rest] = iterable;\n"
      "  return out + first.length + '/' + rest.length;\n"
      "}\n"
      "var plain = walk('a\\uD83D\\uDE00b') + ' ' + walk('\\uD800');\n"
      "var proto = Object.getPrototypeOf(strings('')), next = proto.next, calls = 0;\n"
      "proto.next = function () { calls++; return next.call(this); };\n"
      "var replaced = walk('a\\uD83D\\uDE00b') + ' ' + walk('\\uD800');"), realm);
  ASSERT_TRUE(std::holds_alternative<ScriptHandle>(compiled));
  ASSERT_EQ(thrown(script_evaluation(a, std::get<ScriptHandle>(compiled))), "ok");
  // The global object is read from the realm again because running the script may collect and move
  // objects, which would leave the earlier handle stale.
  global = heap.get(realm).global_object;
  // For the first string the loop adds "1:", "2:" and "1:", then first has length 1 and rest holds
  // the 2 remaining values, giving "1:2:1:1/2". The lone surrogate gives "1:" and then "1/0".
  EXPECT_EQ(text(get_value(global, "plain")), "1:2:1:1/2 1:1/0");
  EXPECT_EQ(text(get_value(global, "replaced")), "1:2:1:1/2 1:1/0");
  // Every step called it: three values and the end for the loop and for
  // the destructuring of the first string, one value and the end of the
  // second.
  EXPECT_EQ(get_value(global, "calls"), Value::integer(4 + 4 + 2 + 2));
}

TEST_F(IteratorObjectsTest, ArrayIteratorKindsAndExhaustion) {
  // [10, <hole>, 30] with the hole filled in from Array.prototype.
  Value elements[1] = {Value::integer(10)};
  Object arr = as_object(create_array_from_list(a, elements));
  // Defining index 2 on an array of length 1 raises the length to 3 and leaves index 1 without an
  // own property, which is the hole.
  define(arr, "2", Value::integer(30));
  define(realm_intrinsic_default_prototype(in(), PrototypeIntrinsicId::ArrayPrototype), "1", str("hole"));
  // A throw is recorded as a failure and then turned into the empty optional, so the drain stops
  // instead of reading a value from a thrown completion.
  auto values = [&](Object it) {
    return drain([&]() -> std::optional<Value> {
      auto r = array_iterator_next(a, it);
      EXPECT_FALSE(r.is_throw());
      return r.is_throw() ? std::nullopt : r.value();
    });
  };
  // Keys counts indices up to the length and does not skip the hole, so 1 appears although the
  // array has no own property there.
  EXPECT_EQ(values(heap_create_array_iterator(heap, arr, IterationKind::Keys)), (Texts{"0", "1", "2"}));
  EXPECT_EQ(values(heap_create_array_iterator(heap, arr, IterationKind::Entries)),
            (Texts{"[0,10]", "[1,'hole']", "[2,30]"}));
  Object it = heap_create_array_iterator(heap, arr, IterationKind::Values);
  EXPECT_EQ(values(it), (Texts{"10", "'hole'", "30"}));
  // Growing the array after the end leaves the iterator done.
  define(arr, "3", Value::integer(40));
  EXPECT_TRUE(values(it).empty());
}

// Native pieces of the array-like and iterator-method fixtures.
// Natives read the object they return from a root, since calls may collect.
int length_reads = 0;
// Set by a test before it calls returns_object. The word refers to a root, so the test opens a
// RootScope before making it and keeps that scope open during the calls.
RootWord returned_object;
// The length stays 2 on each read, so only the counter tells how often the iterator asked.
Completion<Value> counted_length(Agent&, Value, ArgumentsList) {
  ++length_reads;
  return Value::integer(2);
}
Completion<Value> throwing_range_error(Agent& agent, Value, ArgumentsList) {
  return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "no length")};
}
Completion<Value> throwing_type_error(Agent& agent, Value, ArgumentsList) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "method")};
}
Completion<Value> element_b(Agent& agent, Value, ArgumentsList) { return string_from_text(agent.heap, "b"); }
Completion<Value> returns_object(Agent& agent, Value, ArgumentsList) { return scoped_value_get(agent, returned_object); }
// Serves two purposes: as an iterator method it returns something that is not an object, and
// wrapped by returns_function it is a callable next.
Completion<Value> returns_number(Agent&, Value, ArgumentsList) { return Value::integer(1); }
// Used as the getter of "next". It borrows length_reads to count its calls, so the test resets the
// counter before using it.
Completion<Value> returns_function(Agent& agent, Value, ArgumentsList) {
  ++length_reads;
  return create_native_function(agent, &returns_number, agent_current_realm(agent)).value();
}

TEST_F(IteratorObjectsTest, ArrayIteratorOverArrayLikes) {
  length_reads = 0;
  RootScope scope(a);
  Object like = object();
  // An ordinary object with a length getter, a data property at 0 and a getter at 1: the iterator
  // has to use full property reads here, with no array storage to read from.
  put_getter(like, "length", native(&counted_length));
  put(like, "0", str("a"));
  put_getter(like, "1", native(&element_b));
  // The iterator is read back from its root after each step, which runs
  // getters and so may collect.
  ScopedIndex it = scoped_root_object(a, heap_create_array_iterator(heap, like, IterationKind::Values));
  // Unwraps the completion without a check, so it suits only this object, whose getters do not
  // throw.
  auto step = [&] { return array_iterator_next(a, scoped_object_get(a, it)).value(); };
  EXPECT_EQ(drain(step), (Texts{"'a'", "'b'"}));
  // The length is read on every step, the one that ends included, and
  // never after the end.
  EXPECT_EQ(length_reads, 3);
  EXPECT_FALSE(step().has_value());
  EXPECT_EQ(length_reads, 3);

  // The error thrown by the length getter has to come out of the step unchanged, and before any
  // element is read.
  Object bad = object();
  put_getter(bad, "length", native(&throwing_range_error));
  Object failing = heap_create_array_iterator(heap, bad, IterationKind::Values);
  EXPECT_EQ(thrown(array_iterator_next(a, failing)), "3:no length");
}

TEST_F(IteratorObjectsTest, MapAndSetIteratorsFollowTheEntries) {
  // The record is filled directly, without a script or the Map built-ins. Deleting an entry here
  // means setting its key to the empty Value, which leaves the later entries in their places.
  auto map = heap.push(MapRecord{});
  for (int i = 1; i <= 3; ++i) testkit::map_set_entry(heap, map, Value::integer(i), Value::integer(10 * i));
  Object it = heap_create_map_iterator(heap, Object::make(Tag::Map, map.raw()), IterationKind::Entries);
  EXPECT_EQ(show(*map_iterator_step(a, it)), "[1,10]");
  // Entry 2 deleted before it is reached, entry 4 added during iteration.
  heap.get(map).keys[1] = Value();
  // The new entry goes behind the existing ones. The iterator has given entry 1, so it passes over
  // the emptied key of entry 2 and then yields 3 and 4.
  testkit::map_set_entry(heap, map, Value::integer(4), Value::integer(40));
  EXPECT_EQ(drain([&] { return map_iterator_step(a, it); }), (Texts{"[3,30]", "[4,40]"}));
  testkit::map_set_entry(heap, map, Value::integer(5), Value::integer(50));
  EXPECT_FALSE(map_iterator_step(a, it).has_value());  // done for good
  // A new iterator over the same Map sees entry 5, which the finished one did not: the end is
  // remembered by the iterator, not by the Map.
  Object keys = heap_create_map_iterator(heap, Object::make(Tag::Map, map.raw()), IterationKind::Keys);
  EXPECT_EQ(drain([&] { return map_iterator_step(a, keys); }), (Texts{"1", "3", "4", "5"}));

  auto set = heap.push(SetRecord{});
  testkit::set_add_member(heap, set, str("v"));
  testkit::set_add_member(heap, set, Value::integer(2));
  Object entries = heap_create_set_iterator(heap, Object::make(Tag::Set, set.raw()), IterationKind::Entries);
  // A Set has no separate keys and values, so Entries pairs each member with itself.
  EXPECT_EQ(drain([&] { return set_iterator_step(a, entries); }), (Texts{"['v','v']", "[2,2]"}));
  Object values = heap_create_set_iterator(heap, Object::make(Tag::Set, set.raw()), IterationKind::Values);
  EXPECT_EQ(drain([&] { return set_iterator_step(a, values); }), (Texts{"'v'", "2"}));
}

TEST_F(IteratorObjectsTest, IteratorRecordFromMethod) {
  RootScope scope(a);
  // The receiver is rooted because the method calls below run natives and may collect; the lambda
  // reads it back for each call.
  RootWord receiver = scoped_root_value_word(a, object().value());
  // Wraps the given native as the iterator method and calls it on the receiver. What the native
  // returns is taken as the iterator, and its "next" property is looked up on that.
  auto from = [&](PlainBehaviour method) {
    FunctionValue f = native(method);
    return iterator_record_from_method(a, scoped_value_get(a, receiver), f.value());
  };
  Object uncallable_next = object();
  put(uncallable_next, "next", Value::integer(5));
  returned_object = scoped_root_value_word(a, uncallable_next.value());
  Completion<IteratorRecord> uncallable = from(&returns_object);
  ASSERT_FALSE(uncallable.is_throw());
  EXPECT_EQ(uncallable.value().iterator.value(), scoped_value_get(a, returned_object));
  EXPECT_TRUE(uncallable.value().next_method.is_none());  // recorded as absent, not refused

  // A "next" getter takes the full [[Get]].
  length_reads = 0;
  Object getter_next = object();
  put_getter(getter_next, "next", native(&returns_function));
  returned_object = scoped_root_value_word(a, getter_next.value());
  Completion<IteratorRecord> callable = from(&returns_object);
  ASSERT_FALSE(callable.is_throw());
  EXPECT_FALSE(callable.value().next_method.is_none());
  // One read means that next is fetched when the record is made and kept there, not looked up a
  // second time.
  EXPECT_EQ(length_reads, 1);

  // Returning 1 is refused with a TypeError of the record's own, while an error thrown by the
  // method itself, as in the next check, passes through with its text intact.
  EXPECT_EQ(thrown(from(&returns_number)), "6:Iterator is not an object");
  EXPECT_EQ(thrown(from(&throwing_type_error)), "6:method");
}

TEST_F(IteratorObjectsTest, IterResultsKeepTheirOwnPairAcrossStoreGrowth) {
  // Enough results to grow the two-slot value store and the object records
  // many times over, mostly in place and sometimes through a reallocation:
  // each result still reads its own value and done.
  constexpr int kCount = 5000;
  std::vector<Value> results;
  for (int i = 0; i < kCount; ++i) {
    // Each result gets a value of its own, and done is true only for multiples of 3, so a result
    // that read another one's slots would show the wrong value.
    Completion<Value> r = create_iter_result_object(a, agent_current_realm(a), Value::integer(i), i % 3 == 0);
    ASSERT_FALSE(r.is_throw()) << i;
    results.push_back(r.value());
  }
  // Reading starts only after all 5000 results exist, so the earliest ones have been through all
  // the growth of the stores.
  for (int i = 0; i < kCount; ++i) {
    std::optional<IterResultFields> f = iter_result_fields(heap, results[i]);
    ASSERT_TRUE(f.has_value()) << i;
    EXPECT_EQ(f->value, Value::integer(i)) << i;
    EXPECT_EQ(f->done, Value::boolean(i % 3 == 0)) << i;
    // The direct field read and the ordinary property read must agree on the same object.
    EXPECT_EQ(show(get_value(as_object(results[i]), "value")), std::to_string(i)) << i;
  }
}

// The results' shape is remembered per realm: results made alternately for
// two realms each sit on their own realm's %Object.prototype%.
TEST_F(IteratorObjectsTest, IterResultsTakeTheObjectPrototypeOfTheirRealm) {
  auto made = create_realm(a);
  ASSERT_FALSE(made.is_throw());
  // The loop below then pops execution contexts until the fixture's realm is current again. It
  // relies on a context of that realm still being on the stack.
  const BaseIndex<RealmRecord> other = made.value().get();
  while (agent_current_realm(a) != realm) a.execution_contexts.pop_back();
  const Object prototypes[2] = {realm_intrinsic_object_prototype(heap.get(realm).intrinsics),
                                realm_intrinsic_object_prototype(heap.get(other).intrinsics)};
  // If both realms shared one prototype object, the comparisons below could not tell a right
  // result from a wrong one.
  ASSERT_NE(prototypes[0], prototypes[1]);
  const BaseIndex<RealmRecord> realms[2] = {realm, other};
  // The order covers a repeat and a switch each way: 0 to 1, 1 to 1, 1 to 0 and 0 to 1. A shape
  // remembered for the wrong realm would show at a switch.
  for (int which : {0, 1, 1, 0, 1}) {
    Completion<Value> r = create_iter_result_object(a, realms[which], Value::integer(which), false);
    ASSERT_FALSE(r.is_throw());
    Completion<Object> p = object_internal_get_prototype_of(a, as_object(r.value()));
    ASSERT_FALSE(p.is_throw());
    EXPECT_EQ(p.value(), prototypes[which]) << which;
  }
}

TEST_F(IteratorObjectsTest, RemainingHints) {
  Value values[3] = {Value::integer(1), Value::integer(2), Value::integer(3)};
  Value array = create_array_from_list(a, values);
  auto entry = [](VmIteratorRecord::Kind kind, Value iterator, std::uint64_t index) {
    VmIteratorRecord r;
    r.kind = kind;
    r.iterator = iterator;
    r.index = index;
    return r;
  };
  // An empty hint means that the remaining count is unknown, which is different from a hint of 0.
  struct Case {
    VmIteratorRecord record;
    std::optional<std::uint64_t> hint;
  };
  // The array has three elements: index 1 leaves 3 - 1 = 2, and index 5 lies past the end and
  // gives 0 instead of wrapping below zero. The generic kinds can only learn their length by
  // running, so they give no hint.
  Case cases[] = {
      {entry(VmIteratorRecord::ArrayValues, array, 1), 2},
      {entry(VmIteratorRecord::ArrayValues, array, 5), 0},
      {entry(VmIteratorRecord::GenericIterator, object().value(), 0), std::nullopt},
      {entry(VmIteratorRecord::AsyncFromSyncGenericIterator, object().value(), 0), std::nullopt},
      {entry(VmIteratorRecord::InvalidIterator, object().value(), 0), 0},
      {entry(VmIteratorRecord::EmptySliceIterator, Value(), 0), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vm_iterator_remaining_hint(a, c.record), c.hint) << static_cast<int>(c.record.kind) << " " << c.record.index;
  }

  MeterVec<Value> list;
  for (Value v : values) list.push_back(v);
  // For a SliceIterator the record's index names the slot of this pushed list, not a position in
  // it. The position is the list's cursor, so with the cursor at 1 the hint is 3 - 1 = 2.
  std::uint32_t slot = scoped_collection_push_arguments(a, std::move(list));
  std::get<ScopedArgumentsList>(a.scoped_collections.at_mut(slot)).cursor = 1;
  EXPECT_EQ(vm_iterator_remaining_hint(a, entry(VmIteratorRecord::SliceIterator, Value(), slot)), 2u);
  // Slot + 1 names no pushed list, and such a record has to stop the program with this message
  // instead of giving a number.
  EXPECT_EQ(testing_support::fatal_message(
                [&] { (void)vm_iterator_remaining_hint(a, entry(VmIteratorRecord::SliceIterator, Value(), slot + 1)); }),
            "ScopedArgumentsList used outside of its with_scoped call");
  // Takes the pushed list off again, leaving the agent's stack of scoped collections at the height
  // it had before.
  a.scoped_collections.cut_to(slot);
}

}  // namespace
}  // namespace kelvo
