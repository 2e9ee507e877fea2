// JSON: parsing and stringifying a generated 1 MiB document of feed-like
// records (ten members each: strings with escapes and non-ASCII text,
// integers, two-decimal numbers, nested arrays and objects), compact and
// indented; parsing it through a native reviver that returns its value; and
// parsing an array of 100,000 mixed numbers (reported per number).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

namespace b = behaviours;

// Builds the input for the parse and stringify runs. Every field is computed from the record
// number `n`, so the text is the same on each run. The size is tested before a record is added, so
// the result passes `bytes` by at most one record and the closing bracket.
std::string feed_document(std::size_t bytes) {
  // One literal is split before its `e` because a hex escape takes in every hex digit that follows
  // it, and `e` is a hex digit.
  static const char* const kWords[] = {"caf\xC3\xA9", "na\xC3\xAFve", "\xE6\x97\xA5\xE6\x9C\xAC", "update",
                                       "\xF0\x9F\x98\x80", "stra\xC3\x9F" "e", "message", "\xD0\xBF\xD1\x80\xD0\xB8"};
  std::string out = "[";
  for (unsigned n = 0; out.size() < bytes; ++n) {
    if (n != 0) out += ",";
    std::string k = std::to_string(n);
    // The remainder is taken before the addition, so ids stay within 100000 to 999999 and always
    // have six digits: n = 1 gives 107919, n = 114 gives 102766.
    out += "{\"id\":" + std::to_string(100000 + n * 7919 % 900000);
    out += ",\"author\":\"user_" + k + " " + kWords[n % 8] + "\"";
    // The doubled backslashes put the escapes themselves into the document, so the parser has to
    // decode them; a raw line break inside a JSON string would be a syntax error.
    out += ",\"text\":\"line one\\nline \\\"two\\\" " + std::string(kWords[(n + 3) % 8]) + " \\u00e9\\t" +
           kWords[(n + 5) % 8] + " and some more words to read\"";
    // Adding 10 keeps the fraction at two digits: n = 95 gives 95.15.
    out += ",\"score\":" + std::to_string(n % 1000) + "." + std::to_string(10 + n % 90);
    out += ",\"likes\":" + std::to_string(n * 31 % 5000);
    out += ",\"tags\":[\"a" + std::to_string(n % 17) + "\",\"b" + std::to_string(n % 5) + "\",\"news\"]";
    out += ",\"read\":" + std::string(n % 3 == 0 ? "true" : "false");
    // Every fourth record has null here and the others a nested object, so the records do not all
    // have the same member types.
    out += ",\"reply\":" + std::string(n % 4 == 0 ? "null" : "{\"to\":" + std::to_string(n / 2) + ",\"depth\":1}");
    out += ",\"geo\":{\"lat\":" + std::to_string(n % 90) + ".25,\"lon\":-" + std::to_string(n % 180) + ".75}";
    out += ",\"time\":\"2026-12-27T14:" + std::to_string(10 + n % 50) + ":00Z\"}";
  }
  return out + "]";
}

std::string mixed_numbers(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ",";
    // The five forms take turns: i = 5 gives 5, 6 gives -78, 7 gives 7.7, 8 gives 8e-3, and 9
    // gives the 19-digit integer, which is above 2^53 and has no exact double.
    switch (i % 5) {
      case 0: out += std::to_string(i); break;
      case 1: out += "-" + std::to_string(i * 13); break;
      case 2: out += std::to_string(i % 1000) + "." + std::to_string(i % 97); break;
      case 3: out += std::to_string(i) + "e-3"; break;
      default: out += "1234567890123456789"; break;
    }
  }
  return out + "]";
}

// JSON.parse calls its reviver with the key first and the value second, so returning argument 1
// leaves the parsed result unchanged and adds only the cost of the calls.
Completion<Value> return_value(Agent&, Value, ArgumentsList arguments) { return arguments[1]; }

// Members are initialised in the order they are declared: `a` needs `owner`, and `realm` needs
// `a`. The constructor then enters the realm, because parse and stringify call the built-ins
// directly and not through a script.
struct JsonWorld {
  std::unique_ptr<Agent> owner = testkit::make_test_agent();
  Agent& a = *owner;
  BaseIndex<RealmRecord> realm = create_realm(a).value().get();
  JsonWorld() { testkit::enter_realm(a, realm); }

  Completion<Value> parse(Value text, Value reviver = Value::undefined()) {
    Value args[2] = {text, reviver};
    return b::JSON_parse(a, Value::undefined(), ArgumentsList(args, 2));
  }
  Completion<Value> stringify(Value v, Value space) {
    // The middle argument is the replacer, left undefined so that `space` lands in third place.
    Value args[3] = {v, Value::undefined(), space};
    return b::JSON_stringify(a, Value::undefined(), ArgumentsList(args, 3));
  }
  // Collects every few runs, outside the timing, with `kept` rooted.
  void collect_now_and_then(benchmark::State& state, std::uint64_t& runs) {
    // The counter belongs to the caller and goes up on every call, so collections come at runs 8,
    // 16, 24 and so on.
    if (++runs % 8 != 0) return;
    state.PauseTiming();
    gc_collect(a);
    state.ResumeTiming();
  }
};

void parse_document(benchmark::State& state, bool reviver) {
  JsonWorld w;
  // Declared after the world, so the scope ends before the agent it refers to is destroyed.
  RootScope scope(w.a);
  std::string document = feed_document(1 << 20);
  // The text must outlive the collections between runs. It is therefore kept as a rooted word, and
  // each iteration gets the value from that word again.
  RootWord text = scoped_root_value_word(w.a, string_from_text(w.a.heap, document));
  // The function is made in both modes, so the runs with and without a reviver start from the same
  // heap.
  RootWord function = scoped_root_value_word(w.a, create_native_function(w.a, &return_value, w.realm).value());
  std::uint64_t runs = 0;
  for (auto _ : state) {
    Completion<Value> r = w.parse(scoped_value_get(w.a, text), reviver ? scoped_value_get(w.a, function) : Value::undefined());
    if (r.is_throw()) state.SkipWithError("the parse failed");
    w.collect_now_and_then(state, runs);
  }
  // Counts the UTF-8 bytes of the source text, in which a non-ASCII character takes more than one
  // byte.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void BM_JsonParse(benchmark::State& state) { parse_document(state, false); }
BENCHMARK(BM_JsonParse)->Name("json_parse_1mib")->Unit(benchmark::kMillisecond);

void BM_JsonParseReviver(benchmark::State& state) { parse_document(state, true); }
BENCHMARK(BM_JsonParseReviver)->Name("json_parse_reviver_1mib")->Unit(benchmark::kMillisecond);

void stringify_document(benchmark::State& state, Value space) {
  JsonWorld w;
  RootScope scope(w.a);
  std::string document = feed_document(1 << 20);
  Completion<Value> parsed = w.parse(string_from_text(w.a.heap, document));
  if (parsed.is_throw()) {
    state.SkipWithError("the parse failed");
    return;
  }
  // From here on the root keeps the parsed tree alive; `parsed` is a plain local.
  RootWord value = scoped_root_value_word(w.a, parsed.value());
  std::uint64_t runs = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    Completion<Value> r = w.stringify(scoped_value_get(w.a, value), space);
    if (r.is_throw()) state.SkipWithError("the stringify failed");
    // The size is read before the possible collection below, because the result string is not
    // rooted. It measures the output, so the indented run is credited with its extra white space.
    bytes = string_byte_len(w.a.heap, r.value());
    w.collect_now_and_then(state, runs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_JsonStringify(benchmark::State& state) { stringify_document(state, Value::undefined()); }
BENCHMARK(BM_JsonStringify)->Name("json_stringify_1mib")->Unit(benchmark::kMillisecond);

void BM_JsonStringifyIndent(benchmark::State& state) { stringify_document(state, Value::integer(2)); }
BENCHMARK(BM_JsonStringifyIndent)->Name("json_stringify_1mib_indent")->Unit(benchmark::kMillisecond);

void BM_JsonParseNumbers(benchmark::State& state) {
  JsonWorld w;
  RootScope scope(w.a);
  // The counter below multiplies this by the iterations, divides by the time and inverts: 100
  // iterations in 0.2 s are 10,000,000 numbers, or 20n for each.
  constexpr std::size_t kCount = 100000;
  RootWord text = scoped_root_value_word(w.a, string_from_text(w.a.heap, mixed_numbers(kCount)));
  std::uint64_t runs = 0;
  for (auto _ : state) {
    Completion<Value> r = w.parse(scoped_value_get(w.a, text));
    if (r.is_throw()) state.SkipWithError("the parse failed");
    w.collect_now_and_then(state, runs);
  }
  // The time per number (seconds, shown with its SI prefix).
  state.counters["per_number"] = benchmark::Counter(
      static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JsonParseNumbers)->Name("json_parse_numbers")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo
