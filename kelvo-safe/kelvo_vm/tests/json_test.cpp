// JSON.parse and JSON.stringify where a thread stack, a stack allowance, a
// heap limit or an injected allocation failure must be set, and the round
// trip of generated values.
#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_parser.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

namespace b = behaviours;

// A reviver that changes nothing: it hands back its second argument, the value, so any failure
// comes from the walk itself. It reads that argument without a length check and so must be called
// with both key and value.
Completion<Value> return_value(Agent&, Value, ArgumentsList arguments) { return arguments[1]; }

// Calls the JSON built-ins directly with C++ values and reduces each outcome to text, so that a
// result and an error can be compared in the same way. The limits under test, such as the stack
// allowance, the heap limit and the injected failure count, are set on the agent or in a global
// just before the call they should affect. The generated-value test feeds output back into the
// parser, and the last test runs scripts.
class JsonTest : public FullRealmTest {
 protected:
  JsonTest() { enter_realm(a, realm); }

  // Passes two arguments each time; an undefined reviver is not callable and so counts as none.
  Completion<Value> parse(const std::string& text, Value reviver = Value::undefined()) {
    Value args[2] = {str(text), reviver};
    return b::JSON_parse(a, Value::undefined(), ArgumentsList(args, 2));
  }
  Completion<Value> stringify(Value v, Value replacer = Value::undefined(), Value space = Value::undefined()) {
    Value args[3] = {v, replacer, space};
    return b::JSON_stringify(a, Value::undefined(), ArgumentsList(args, 3));
  }
  // Errors, undefined and text all become one string. They stay distinguishable, since a
  // serialized string "undefined" would carry its quotes.
  std::string stringify_text(Value v) {
    Completion<Value> r = stringify(v);
    if (r.is_throw()) return thrown(r);
    return r.value().is_undefined() ? "undefined" : text(r.value());
  }
  // nested(2, "1") gives "[[1]]".
  static std::string nested(std::size_t depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  }
};

TEST_F(JsonTest, DeepTextsFailWithoutNativeRecursion) {
  std::string results[2];
  // The small stack makes recursion show: 128 KiB over 5000 levels is about 26 bytes per level,
  // too little for a native call frame each. The outcomes are stored and compared after the run.
  run_on_stack(128 * 1024, [&] {
    std::string deep(100000, '[');
    results[0] = thrown(json_parse_text(a, deep));
    results[1] = thrown(json_parse_text(a, nested(5000, "1")));
  });
  // The first text has no closing brackets, yet the depth error is the one reported, as the limit
  // is met long before the end of the text. Exactly 5000 levels are still accepted.
  EXPECT_EQ(results[0], "3:JSON text is nested deeper than 5000 levels");
  EXPECT_EQ(results[1], "ok");
}

TEST_F(JsonTest, ReviverOverADeepResultThrowsRangeError) {
  agent_record_native_stack_base(a);
  a.native_stack_allowance = 64 * 1024;
  FunctionValue reviver = native(&return_value);
  // The parser itself accepts 5000 levels, as the test above shows, so this error comes from the
  // reviver's walk over the finished result. It arrives as a catchable RangeError, not as a crash.
  EXPECT_EQ(thrown(parse(nested(5000, "1"), reviver)), "3:Maximum call stack size exceeded");
  // A shallow text under the same allowance is walked to the end.
  Completion<Value> shallow = parse(nested(20, "1"), native(&return_value));
  ASSERT_FALSE(shallow.is_throw());
  EXPECT_EQ(shallow.value().tag(), Tag::Array);
}

TEST_F(JsonTest, StringifyNestingBeyondTheStackAllowance) {
  agent_record_native_stack_base(a);
  a.native_stack_allowance = 64 * 1024;
  // Parsing 4000 levels succeeds under the same allowance, which places the error below in
  // stringify alone.
  Completion<Value> deep = parse(nested(4000, "1"));
  ASSERT_FALSE(deep.is_throw());
  EXPECT_EQ(thrown(stringify(deep.value())), "3:Maximum call stack size exceeded");
}

TEST_F(JsonTest, StringifyOutputOverTheHeapLimit) {
  std::string text = "[";
  // Each element is 36 characters and two quotes. With 19999 commas and the outer brackets the
  // text has 20000 * 38 + 20001 = 780001 characters, about three times the 262144 bytes allowed
  // later.
  for (int i = 0; i < 20000; ++i) text += std::string(i == 0 ? "" : ",") + "\"abcdefghijklmnopqrstuvwxyz0123456789\"";
  text += "]";
  Completion<Value> doc = parse(text);
  ASSERT_FALSE(doc.is_throw());
  RootScope scope(a);
  // The document is used by two stringify calls, so it is rooted and read back from the root for
  // each of them.
  RootWord root = scoped_root_value_word(a, doc.value());
  // The limit is set only once the document exists, and the counters are then cleared, so that
  // what the parse used does not count against the output.
  a.heap_limit = 256 * 1024;
  a.retained_bytes = 0;
  a.heap.allocation_counter = 0;
  // The parse's text charges brought the next limits check near; it would
  // find the document itself over the new limit.
  a.step_countdown = kLimitsRenewal;
  // The output guard refuses the text before it is made.
  EXPECT_EQ(stringify_text(scoped_value_get(a, root)), "3:Out of memory: allocation over the heap limit");
  // With the limit at 0 the same document serializes, so the refusal above came from the limit and
  // not from the document. The input has no spaces, so the output has the same length.
  a.heap_limit = 0;
  agent_begin_outermost_run(a);
  EXPECT_EQ(stringify_text(scoped_value_get(a, root)).size(), text.size());
}

TEST_F(JsonTest, WrapperReservationFailureCollectsOnce) {
  std::uint64_t before = a.collection_count;
  // One injected failure is answered with a collection and a second attempt, which succeeds, so
  // the caller sees only the normal text.
  json_wrapper_define_failures = 1;
  EXPECT_EQ(stringify_text(str("a string of some length")), "\"a string of some length\"");
  EXPECT_EQ(a.collection_count, before + 1);
  // With two failures the attempt after the collection fails too, and the call throws instead of
  // collecting again: the count rises by one more, to before + 2.
  json_wrapper_define_failures = 2;
  EXPECT_EQ(stringify_text(Value::integer(7)),
            "3:Out of memory: memory allocation failed for the JSON.stringify wrapper (the allocator refused)");
  EXPECT_EQ(a.collection_count, before + 2);
  // Both injected failures were used up, so none is left over to disturb a later test.
  EXPECT_EQ(json_wrapper_define_failures, 0u);
}

// Values built from JSON texts: every escape, lone surrogates, doubles at
// the shortest-text boundaries and nested containers come back equal from
// their own output.
TEST_F(JsonTest, RoundTripOfGeneratedValues) {
  // Besides escapes and lone surrogates, the last entry holds U+D7FF and U+E000, the neighbours of
  // the surrogate range. One literal is split before "b" because b is a hex digit and would
  // otherwise be read as part of the escape.
  std::vector<std::string> strings = {"", "plain", "\"\\/\b\f\n\r\t", "caf\xC3\xA9", "\xF0\x9F\x98\x80",
                                      "\xE2\x80\xA8\xE2\x80\xA9", "\xED\xA0\x80", "a\xED\xBF\xBF" "b",
                                      "\xED\x9F\xBF\xEE\x80\x80"};
  // Built by length, not from a C string, so the text for character 0 keeps its first byte.
  for (int c = 0; c < 0x20; ++c) strings.push_back(std::string(1, static_cast<char>(c)) + "x");
  // Includes the smallest subnormal, the smallest normal and the largest double, and the places
  // where number text changes to exponent form. 9007199254740993 is 2^53 + 1, which no double can
  // hold, so the literal is already rounded.
  std::vector<double> doubles = {0.1, 0.2, 1.0 / 3, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                                 9007199254740993.0, 1e21, 1e-7, 123456789.125, -0.5, 4.35, 0.000001};
  for (double d : {1e21, 1e-7, 0.1}) {
    doubles.push_back(std::nextafter(d, 0.0));
    doubles.push_back(std::nextafter(d, 1e300));
  }
  std::string json = "[";
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // A new serializer for each string, so that output holds that string's text alone.
    JsonSerializer state(a);
    ASSERT_FALSE(quote_json_string(state, strings[i]).is_throw());
    json += state.output + ",";
  }
  for (double d : doubles) json += std::string(number_to_decimal_text(d).text()) + ",";
  // The key "7" is an array index and is listed before "nested" on output, so the first output
  // differs from this text. That is why the test compares one output with the next, not with the
  // input.
  json += R"({"nested":[[],{},[{"a":[1,[2,[3]]]}]],"":null,"7":true,"-0":false}])";

  Completion<Value> first = parse(json);
  ASSERT_FALSE(first.is_throw()) << thrown(first);
  RootScope scope(a);
  RootWord first_root = scoped_root_value_word(a, first.value());
  Completion<Value> once = stringify(scoped_value_get(a, first_root));
  ASSERT_FALSE(once.is_throw());
  std::string once_text = text(once.value());
  Completion<Value> second = parse(once_text);
  ASSERT_FALSE(second.is_throw()) << thrown(second);
  RootWord second_root = scoped_root_value_word(a, second.value());
  // Parsing the output and serializing it again must reproduce it exactly.
  EXPECT_EQ(stringify_text(scoped_value_get(a, second_root)), once_text);
  // Each string and number equals its original.
  Object original = Object::make(Tag::Array, scoped_value_get(a, first_root).handle());
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(text(get_value(original, std::to_string(i))), strings[i]) << i;
  }
  for (std::size_t i = 0; i < doubles.size(); ++i) {
    // The doubles follow the 9 + 32 = 41 strings, so doubles[0] sits at element 41.
    Value v = get_value(original, std::to_string(strings.size() + i));
    // Compared for exact equality: shortest number text must lead back to the same double.
    EXPECT_EQ(number_to_f64(heap, v), doubles[i]) << i;
  }
}

}  // namespace
}  // namespace kelvo::testing_support

namespace kelvo::testing_support {
namespace {

// Array elements written straight from their storage keep every rule of the
// property read they stand for: holes read through the prototypes,
// accessors and proxies run, objects and BigInts still ask for toJSON, and a
// replacer sees every element.
TEST_F(JsonTest, ArrayElementsKeepTheirReads) {
  // The cases share one realm, so those that patch a prototype delete the patch before they end.
  // In the case that shortens its array, toJSON cuts the length to 1 during the walk; the length
  // was read beforehand, so index 2 is still visited, reads undefined and becomes null.
  const struct {
    // The value of the script's last expression is what gets compared, which is why cases with a
    // cleanup step store the text first and name it at the end.
    const char* source;
    const char* outcome;
  } cases[] = {
      {"JSON.stringify(['a\"', 1.5, -0, NaN, true, null, undefined, , 'z'])",
       R"(["a\"",1.5,0,null,true,null,null,null,"z"])"},
      {"Array.prototype[1] = 'p'; var s = JSON.stringify([0, , 2]); delete Array.prototype[1]; s", R"([0,"p",2])"},
      {"var g = [1]; Object.defineProperty(g, 1, { get() { return 'got'; }, enumerable: true }); JSON.stringify(g)",
       R"([1,"got"])"},
      {"BigInt.prototype.toJSON = function () { return 'big'; }; var b = JSON.stringify([1n]); "
       "delete BigInt.prototype.toJSON; b",
       R"(["big"])"},
      {"JSON.stringify([new String('w'), new Number(2), { toJSON() { return 'j'; } }])", R"(["w",2,"j"])"},
      {"JSON.stringify(['a', 2], function (k, v) { return typeof v === 'string' ? v + '!' : v; })", R"(["a!",2])"},
      {"JSON.stringify(new Proxy(['x', 'y'], { get(t, k) { return k === 'length' ? 2 : 'p' + k; } }))",
       R"(["p0","p1"])"},
      {"var grow = ['a', { toJSON() { grow.length = 1; return 'cut'; } }, 'gone']; JSON.stringify(grow)",
       R"(["a","cut",null])"},
      {"JSON.stringify(['x', [1, 'y']], null, 1)", "[\n \"x\",\n [\n  1,\n  \"y\"\n ]\n]"},
  };
  // The source is printed on failure because the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(script_text(c.source), c.outcome) << c.source;
}

}  // namespace
}  // namespace kelvo::testing_support
