// Dates: Date.now through call_function, the parser's interchange and
// legacy forms, the two text forms and a local getter, with a host that
// answers a constant offset.
#include <benchmark/benchmark.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

namespace b = behaviours;

// The hooks are declared before the agent because the agent is given a pointer to them; in this
// order they are also destroyed after it.
struct DateWorld {
  testkit::TestHostHooks hooks;
  std::unique_ptr<Agent> agent;
  // Only a placeholder, since the real realm can be created once the constructor has made the
  // agent.
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  DateWorld() {
    hooks.time_zone_offset = 3600;
    agent = testkit::make_test_agent(&hooks);
    realm = create_realm(*agent).value().get();
  }
  // Writes the time value straight into a new date record, so neither the parser nor the Date
  // constructor takes part.
  Value date(std::int64_t tv) {
    Object d = heap_create_date(agent->heap);
    date_record(agent->heap, d).time_value = tv;
    return d.value();
  }
};

void BM_DateNowCall(benchmark::State& state) {
  DateWorld w;
  FunctionValue f = create_native_function(*w.agent, &b::Date_now, w.realm);
  for (auto _ : state) {
    auto r = call_function(*w.agent, f.value(), Value::undefined(), {});
    benchmark::DoNotOptimize(r.is_throw());
  }
}
BENCHMARK(BM_DateNowCall)->Name("date_now_call");

// The text becomes an engine string once, before timing. The loop calls the builtin directly,
// without call_function, so it measures parsing rather than call overhead.
void parse_loop(benchmark::State& state, const char* text) {
  DateWorld w;
  Value s = string_from_text(w.agent->heap, text);
  for (auto _ : state) {
    auto r = b::Date_parse(*w.agent, Value::undefined(), ArgumentsList(&s, 1));
    benchmark::DoNotOptimize(r.is_throw());
  }
}

void BM_DateParseIso(benchmark::State& state) { parse_loop(state, "2024-05-06T07:08:09.123Z"); }
BENCHMARK(BM_DateParseIso)->Name("date_parse_iso");

// The +0100 suffix makes this 06:08:09 in UTC, one hour before the instant in the interchange
// text, so the parser has a zone offset to apply.
void BM_DateParseLegacy(benchmark::State& state) { parse_loop(state, "Mon May 06 2024 07:08:09 GMT+0100"); }
BENCHMARK(BM_DateParseLegacy)->Name("date_parse_legacy");

void text_loop(benchmark::State& state, PlainBehaviour f) {
  DateWorld w;
  // This value is 2024-05-06T07:08:09.123Z, the same instant as the interchange text parsed above.
  Value d = w.date(1714979289123);
  std::uint64_t made = 0;
  for (auto _ : state) {
    auto r = f(*w.agent, d, {});
    benchmark::DoNotOptimize(r.is_throw());
    // Each pass makes a new text, so garbage is collected every 100,000 passes with the timer
    // stopped.
    if (++made % 100000 == 0) {
      state.PauseTiming();
      gc_collect(*w.agent);
      // The date is held only in a local variable, so a new one is made after the collection
      // instead of relying on the old handle.
      d = w.date(1714979289123);
      state.ResumeTiming();
    }
  }
}

void BM_DateToString(benchmark::State& state) { text_loop(state, &b::Date_prototype_toString); }
BENCHMARK(BM_DateToString)->Name("date_to_string");

void BM_DateToIsoString(benchmark::State& state) { text_loop(state, &b::Date_prototype_toISOString); }
BENCHMARK(BM_DateToIsoString)->Name("date_to_iso_string");

void BM_DateGetHoursLocal(benchmark::State& state) {
  DateWorld w;
  Value d = w.date(1714979289123);
  for (auto _ : state) {
    // The date stays the same throughout, so every pass converts the same instant to local time.
    auto r = b::Date_prototype_getHours(*w.agent, d, {});
    benchmark::DoNotOptimize(r.is_throw());
  }
}
BENCHMARK(BM_DateGetHoursLocal)->Name("date_get_hours_local");

}  // namespace
}  // namespace kelvo
