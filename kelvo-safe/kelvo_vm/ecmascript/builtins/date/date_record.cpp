/*
 * Stores times as whole milliseconds, with a marker for an invalid date, and converts them to
 * doubles and script values. time_clip makes the stored form, and the stored_time functions turn
 * its marker back into NaN. The clock and the zone offset come from the agent's host hooks, and
 * both read as 0 without hooks.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"

#include <cmath>
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {
constexpr std::uint8_t kDateTag = static_cast<std::uint8_t>(Tag::Date);
}

Object heap_create_date(Heap& heap) {
  return Object::make(Tag::Date, heap_push_counted(heap, DateRecord{}, 16, "DateHeapData").raw());
}

DateRecord& date_record(Heap& heap, Value date) { return heap.get(BaseIndex<DateRecord>::from_raw(date.handle())); }

ScopedIndex scoped_root_date(Agent& agent, Value date) { return scoped_root_single(agent, kDateTag, date.handle()); }

Value scoped_date_get(Agent& agent, ScopedIndex slot) {
  return Value::heap(Tag::Date, scoped_get_single(agent, slot, kDateTag));
}

std::int64_t time_clip(double t) {
  // Testing the range first means the cast below only meets values that fit an int64.
  if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue) return DateRecord::kInvalid;
  return static_cast<std::int64_t>(std::trunc(t));
}

double stored_time_to_f64(std::int64_t tv) {
  return tv == DateRecord::kInvalid ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(tv);
}

Value stored_time_to_value(std::int64_t tv) { return tv == DateRecord::kInvalid ? kNaN : Value::integer(tv); }

std::int64_t date_now_ms(Agent& agent) {
  // The clock is the host's: the engine makes no system calls.
  return agent.host_hooks == nullptr ? 0 : agent.host_hooks->current_time_ms();
}

Value date_now_value(Agent& agent) { return Value::integer(date_now_ms(agent)); }

double local_offset_ms(Agent& agent, double t) {
  if (agent.host_hooks == nullptr || !std::isfinite(t)) return 0;
  double s = std::trunc(t / 1000);
  std::int64_t seconds;
  // As a double this constant rounds up to 2^63, one past the int64 maximum, so equality must
  // saturate too.
  if (s >= 9223372036854775807.0) {
    seconds = std::numeric_limits<std::int64_t>::max();
  } else if (s <= -9223372036854775808.0) {
    seconds = std::numeric_limits<std::int64_t>::min();
  } else {
    seconds = static_cast<std::int64_t>(s);
  }
  std::int32_t answer = agent.host_hooks->local_time_zone_offset(seconds);
  // The host answers in seconds, and the integer division drops a part minute toward zero: 19830
  // gives 330 minutes, so 19800000 ms.
  return static_cast<double>(answer / 60) * 60000.0;
}

double local_time(Agent& agent, double t) { return t + local_offset_ms(agent, t); }

double utc_from_local(Agent& agent, double l) { return l - local_offset_ms(agent, l); }

}  // namespace kelvo
