/*
 * Runs a layout query as a blocking call on the script thread while the host thread does the
 * sending. The query is entered in the pending table under a fresh key, validated, and handed over
 * by a hop; the script thread then sleeps on query_wake until deliver_query_answer marks the entry
 * answered or the deadline passes. The query lock guards the table, the outstanding key and the
 * clock readings, and it is released around the sleep so that an answer can get in.
 */
#include "widget-sandbox/host/layout_queries.h"

#include <cmath>
#include <limits>

#include "platform/threads/threads.h"
#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/host/renderer_messages.h"

namespace sandbox {
namespace {

// The time source's reading, or the steady clock with nothing accounted.
// Called with the query lock held.
TimeReading read_clock(SharedHostRecord& record) {
  if (const auto* source = record.time_source.get(); source && *source) return (*source)();
  TimeReading r;
  r.now = record.platform ? record.platform->steady_seconds() : 0.0;
  return r;
}

QueryResult dead() { return QueryResult{std::string(kDeadQueryAnswer), std::nullopt, 0.0}; }

void set_validator_call(SharedHostRecord& record, bool on) {
  std::lock_guard<std::mutex> g(record.validator_call_lock);
  record.validator_call = on;
}

// Milliseconds to sleep for the remaining seconds, rounded up, at least 1.
std::uint32_t sleep_ms(double seconds) {
  // Rounding up keeps the sleep from ending just short of the deadline: 1.2345 seconds become 1235
  // ms, and 0.0004 seconds become 1. The negated test also sends NaN to 1, and the cap keeps a
  // long finite wait from turning into kWaitForever.
  const double ms = std::ceil(seconds * 1000.0);
  if (!(ms >= 1)) return 1;
  if (ms >= static_cast<double>(platform::kWaitForever - 1)) return platform::kWaitForever - 1;
  return static_cast<std::uint32_t>(ms);
}

// The renderer message that asks a validated query.
std::string query_message(std::int32_t id, std::string_view query) {
  return "{\"type\":\"query\",\"qid\":" + std::to_string(id) + ",\"query\":" + std::string(query) + "}";
}

}  // namespace

std::int32_t next_query_id(std::int32_t id) {
  // Tested before the addition, because overflowing a signed integer is undefined.
  if (id == std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::min();
  if (id == -2) return 1;
  return id + 1;
}

std::string flagged_validator_call(SharedHostRecord& record, ValidatorHandle& validator, std::string_view function,
                                   std::string_view argument) {
  set_validator_call(record, true);
  std::string result = validator_invoke(validator, function, {std::string(argument)});
  set_validator_call(record, false);
  return result;
}

std::string rewrite_media_query(std::string text, const std::function<std::string(std::string)>& rewrite) {
  // A cheap text search spares most queries the parse. Text that does not parse, is no object or
  // has no string "query" also comes back as it was.
  if (text.find("\"matchMedia\"") == std::string::npos) return text;
  std::optional<JsonValue> value = json_parse(text, kJsonDepthLimit);
  if (!value || !value->is_object()) return text;
  JsonValue* query = json_object_get(*value, "query");
  if (query == nullptr || !query->is_string()) return text;
  *query = JsonValue(rewrite(query->as_string()));
  return json_to_string(*value);
}

QueryResult run_layout_query(const std::weak_ptr<SharedHostRecord>& host, std::string_view text) {
  std::shared_ptr<SharedHostRecord> record = host.lock();
  if (!record || record->gone()) return dead();
  std::shared_ptr<ValidatorHandle> validator = record->validator_handle();
  if (!validator) return dead();

  std::uint64_t key;
  {
    std::lock_guard<std::mutex> g(record->query_lock);
    // The entry exists and is outstanding before validation starts, so a dead answer delivered
    // while the validator runs is kept in it and found by the loop below.
    key = ++record->next_request_key;
    record->pending_queries.insert_or_assign(key, PendingQuery{});
    record->outstanding_key = key;
  }

  set_validator_call(*record, true);
  std::optional<std::string> validated = validator_invoke(*validator, "__v_validateQuery", {std::string(text)});
  // An empty result is the validator's refusal. It is carried on as an empty optional, which the
  // host thread answers with kInvalidQueryAnswer.
  if (validated->empty()) {
    validated.reset();
  } else {
    validated = rewrite_media_query(std::move(*validated), [&](std::string media) {
      return validator_invoke(*validator, "__v_rewriteMediaQuery", {std::move(media)});
    });
  }
  set_validator_call(*record, false);
  // Gives up this thread's share of the validator before the wait, which may be long.
  validator.reset();
  // The validator's answer is the client's bundle: a query that would not make
  // a message the renderer reads is refused here, answered at once.
  if (validated && !json_skim(query_message(0, *validated), {}, kJsonDepthLimit)) validated.reset();

  double t0, a0;
  {
    // The baseline is read after validation, so time spent in the validator does not count against
    // the three seconds.
    std::lock_guard<std::mutex> g(record->query_lock);
    const TimeReading start = read_clock(*record);
    t0 = start.now;
    a0 = start.accumulated;
  }

  hop(record, [validated = std::move(validated), key](SharedHostRecord& r, HostThreadState& state) {
    // The host may have ended or frozen since the job was posted. Answering here wakes the script
    // thread at once, where a plain return would leave it waiting for its deadline.
    if (r.released.load(std::memory_order_acquire) || state.flags.get().frozen ||
        r.closing.load(std::memory_order_acquire)) {
      deliver_query_answer(r, kDeadQueryAnswer, std::nullopt);
      return;
    }
    if (!validated) {
      deliver_query_answer(r, kInvalidQueryAnswer, std::nullopt);
      return;
    }
    std::int32_t id;
    {
      auto counters = state.counters.borrow();
      id = counters->query_counter = next_query_id(counters->query_counter);
    }
    {
      std::lock_guard<std::mutex> g(r.query_lock);
      // The id is stored before the message is sent, because report_result accepts a result only
      // if its qid equals the one in the entry. The entry may already be gone if the query timed
      // out.
      if (auto it = r.pending_queries.find(key); it != r.pending_queries.end()) it->second.query_id = id;
    }
    send_renderer_message(r, state, query_message(id, *validated));
  });

  std::unique_lock<std::mutex> g(record->query_lock);
  double accumulated = a0;
  for (;;) {
    auto it = record->pending_queries.find(key);
    if (it == record->pending_queries.end() || it->second.answered) {
      if (it == record->pending_queries.end()) return QueryResult{"null", std::nullopt, std::max(0.0, -a0)};
      PendingQuery entry = std::move(it->second);
      record->pending_queries.erase(it);
      return QueryResult{std::move(entry.answer), std::move(entry.answer_bytes),
                         std::max(0.0, entry.time_at_answer - a0)};
    }
    const TimeReading now = read_clock(*record);
    accumulated = now.accumulated;
    // Recomputed on each pass, as accounted time moves it later: with t0 = 10, a0 = 2 and 2.5
    // accumulated now, the deadline is 10 + 3 + 0.5 = 13.5.
    const double deadline = t0 + kQueryTimeoutSeconds + (now.accumulated - a0);
    if (now.now >= deadline) break;
    // Read while the lock is held. The deliverer bumps this word under the same lock, so an answer
    // that arrives between the unlock and the wait has changed the value and the wait does not
    // sleep through it.
    const std::uint32_t seen = record->query_wake.load(std::memory_order_acquire);
    g.unlock();
    // While the source reports running, the sleep has no time limit, and the deadline is looked at
    // again only after a wake.
    platform::thread_api().wait_on_address(&record->query_wake, seen,
                                           now.running ? platform::kWaitForever : sleep_ms(deadline - now.now));
    g.lock();
  }
  // With the key cleared, an answer that comes after the timeout finds nothing outstanding and is
  // discarded. The comparison leaves a different query's key alone.
  if (record->outstanding_key == key) record->outstanding_key.reset();
  record->pending_queries.erase(key);
  return QueryResult{std::string(kTimeoutQueryAnswer), std::nullopt, std::max(0.0, accumulated - a0)};
}

}  // namespace sandbox
