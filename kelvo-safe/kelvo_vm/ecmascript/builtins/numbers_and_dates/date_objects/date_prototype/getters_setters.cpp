/*
 * Reads and changes single calendar or clock fields of a Date, whose whole state is one UTC time
 * value in milliseconds. Getters pass through get_field, which shifts to local time if asked and
 * extracts one field. Field setters pass through set_fields: it converts the arguments, lets
 * new_value rebuild a complete time from old and new fields, shifts local results back to UTC, and
 * hands them to store, which clips and writes. The behaviours themselves are mostly macro-made
 * wrappers that pick a scale and a field.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/date_objects/date_prototype/getters_setters.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/date_objects/date_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

Thrown date_receiver_error(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "this is not a Date object.")};
}

namespace {

enum class Scale : std::uint8_t { Utc, Local };

// These wrappers give the fields one double-to-double signature, so get_field can take them as
// plain function pointers and new_value can use them to fill in parts the caller left out.
double hour_of(double t) { return time_field(t, kMsPerHour, 24); }
double minute_of(double t) { return time_field(t, kMsPerMinute, 60); }
double second_of(double t) { return time_field(t, kMsPerSecond, 60); }
double ms_of(double t) { return time_field(t, 1, 1000); }
double date_of(double t) { return date_from_time(t); }
double month_of(double t) { return month_from_time(t); }
double year_of(double t) { return year_from_time(t); }

// A getter: NaN for an invalid date (the host is not asked), else the field
// of the time value or of its local time.
Completion<Value> get_field(Agent& agent, Value this_value, Scale scale, double (*field)(double)) {
  if (this_value.tag() != Tag::Date) return date_receiver_error(agent);
  std::int64_t tv = date_record(agent.heap, this_value).time_value;
  if (tv == DateRecord::kInvalid) return kNaN;
  double t = static_cast<double>(tv);
  // The shift happens before the field is extracted, because a zone offset can change the day,
  // month and year as well as the hour.
  if (scale == Scale::Local) t = local_time(agent, t);
  return Value::integer(static_cast<std::int64_t>(field(t)));
}

// What a setter changes: the new (local or UTC) value from the old one and
// the converted arguments, `count` of them passed.
enum class Setter : std::uint8_t { Milliseconds, Seconds, Minutes, Hours, Date, Month, FullYear };

// Indexed by the Setter value, so the entries must stay in the order of the enumerators. The
// largest entry, 4, is also the size of the argument buffer in set_fields.
constexpr std::size_t kSetterArity[] = {1, 2, 3, 4, 1, 2, 3};

// Fields that were not passed come from t, and out-of-range ones carry over: minute 90 set on
// 10:15:30.500 gives make_time(10, 90, 30, 500), which is 11:30:30.500. n[0] is read even when
// count is 0; set_fields prefills it with NaN, so a setter called without arguments yields NaN.
double new_value(Setter which, double t, const double* n, std::size_t count) {
  auto arg = [&](std::size_t i, double fallback) { return i < count ? n[i] : fallback; };
  double day = day_of(t);
  switch (which) {
    case Setter::Milliseconds:
      return make_date(day, make_time(hour_of(t), minute_of(t), second_of(t), n[0]));
    case Setter::Seconds:
      return make_date(day, make_time(hour_of(t), minute_of(t), n[0], arg(1, ms_of(t))));
    case Setter::Minutes:
      return make_date(day, make_time(hour_of(t), n[0], arg(1, second_of(t)), arg(2, ms_of(t))));
    case Setter::Hours:
      return make_date(day, make_time(n[0], arg(1, minute_of(t)), arg(2, second_of(t)), arg(3, ms_of(t))));
    case Setter::Date:
      return make_date(make_day(year_of(t), month_of(t), n[0]), time_within_day(t));
    case Setter::Month:
      // The old day of the month is kept, so it can spill over: month 1 set on 31 January 2023
      // asks for 31 February and lands on 3 March.
      return make_date(make_day(year_of(t), n[0], arg(1, date_of(t))), time_within_day(t));
    case Setter::FullYear:
      return make_date(make_day(n[0], arg(1, month_of(t)), arg(2, date_of(t))), time_within_day(t));
  }
  return NAN;
}

// Expects v in UTC. The date is fetched through its root because the argument conversions may have
// run script and collected since the receiver was checked. The clipped value is both stored and
// returned, so the caller sees what the date now holds.
Value store(Agent& agent, ScopedIndex date_root, double v) {
  std::int64_t stored = time_clip(v);
  date_record(agent.heap, scoped_date_get(agent, date_root)).time_value = stored;
  return stored_time_to_value(stored);
}

// The setters' common steps: the time value read first, every passed
// argument converted, then an invalid date answers NaN (a year setter starts
// from +0 instead).
Completion<Value> set_fields(Agent& agent, Value this_value, ArgumentsList arguments, Scale scale, Setter which) {
  if (this_value.tag() != Tag::Date) return date_receiver_error(agent);
  RootScope scope(agent);
  ScopedIndex date_root = scoped_root_date(agent, this_value);
  // Taken before the conversions, so if an argument's valueOf changes this same date, the new time
  // is still computed from the old value and overwrites that change.
  std::int64_t tv = date_record(agent.heap, this_value).time_value;
  std::size_t arity = kSetterArity[static_cast<std::size_t>(which)];
  double n[4] = {NAN, NAN, NAN, NAN};
  // Limiting by arity means surplus arguments are not converted, so their valueOf does not run.
  std::size_t count = std::min(arity, arguments.size());
  QW_TRY_VOID(date_arguments_to_numbers(agent, arguments, count, n));
  double t;
  if (tv == DateRecord::kInvalid) {
    // Returns without storing, so the date keeps whatever value it has after the conversions.
    if (which != Setter::FullYear) return kNaN;
    // Zero is used as it stands, without a local shift: setFullYear(2020) on an invalid date gives
    // 1 January 2020, 00:00 in the setter's own scale.
    t = 0;
  } else {
    t = static_cast<double>(tv);
    if (scale == Scale::Local) t = local_time(agent, t);
  }
  double v = new_value(which, t, n, count);
  if (scale == Scale::Local && std::isfinite(v)) v = utc_from_local(agent, v);
  return store(agent, date_root, v);
}

}  // namespace

namespace behaviours {

// The last parameter is a function name passed on as a pointer; week_day already has the needed
// signature and is used without a wrapper.
#define QW_DATE_GETTER(name, scale, field) \
  Completion<Value> name(Agent& agent, Value this_value, ArgumentsList) { \
    return get_field(agent, this_value, Scale::scale, field);             \
  }
QW_DATE_GETTER(Date_prototype_getDate, Local, date_of)
QW_DATE_GETTER(Date_prototype_getDay, Local, week_day)
QW_DATE_GETTER(Date_prototype_getFullYear, Local, year_of)
QW_DATE_GETTER(Date_prototype_getHours, Local, hour_of)
QW_DATE_GETTER(Date_prototype_getMilliseconds, Local, ms_of)
QW_DATE_GETTER(Date_prototype_getMinutes, Local, minute_of)
QW_DATE_GETTER(Date_prototype_getMonth, Local, month_of)
QW_DATE_GETTER(Date_prototype_getSeconds, Local, second_of)
QW_DATE_GETTER(Date_prototype_getUTCDate, Utc, date_of)
QW_DATE_GETTER(Date_prototype_getUTCDay, Utc, week_day)
QW_DATE_GETTER(Date_prototype_getUTCFullYear, Utc, year_of)
QW_DATE_GETTER(Date_prototype_getUTCHours, Utc, hour_of)
QW_DATE_GETTER(Date_prototype_getUTCMilliseconds, Utc, ms_of)
QW_DATE_GETTER(Date_prototype_getUTCMinutes, Utc, minute_of)
QW_DATE_GETTER(Date_prototype_getUTCMonth, Utc, month_of)
QW_DATE_GETTER(Date_prototype_getUTCSeconds, Utc, second_of)
#undef QW_DATE_GETTER

Completion<Value> Date_prototype_getTime(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::Date) return date_receiver_error(agent);
  return stored_time_to_value(date_record(agent.heap, this_value).time_value);
}

Completion<Value> Date_prototype_getTimezoneOffset(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::Date) return date_receiver_error(agent);
  std::int64_t tv = date_record(agent.heap, this_value).time_value;
  if (tv == DateRecord::kInvalid) return kNaN;
  double t = static_cast<double>(tv);
  // The result is UTC minus local time, so zones ahead of UTC are negative: at UTC+2 the
  // difference is -7200000 ms, which gives -120.
  double minutes = (t - local_time(agent, t)) / kMsPerMinute;
  return number_from_f64(agent.heap, minutes + 0.0);  // never -0
}

#define QW_DATE_SETTER(name, scale, which)                                            \
  Completion<Value> name(Agent& agent, Value this_value, ArgumentsList arguments) { \
    return set_fields(agent, this_value, arguments, Scale::scale, Setter::which);   \
  }
QW_DATE_SETTER(Date_prototype_setDate, Local, Date)
QW_DATE_SETTER(Date_prototype_setFullYear, Local, FullYear)
QW_DATE_SETTER(Date_prototype_setHours, Local, Hours)
QW_DATE_SETTER(Date_prototype_setMilliseconds, Local, Milliseconds)
QW_DATE_SETTER(Date_prototype_setMinutes, Local, Minutes)
QW_DATE_SETTER(Date_prototype_setMonth, Local, Month)
QW_DATE_SETTER(Date_prototype_setSeconds, Local, Seconds)
QW_DATE_SETTER(Date_prototype_setUTCDate, Utc, Date)
QW_DATE_SETTER(Date_prototype_setUTCFullYear, Utc, FullYear)
QW_DATE_SETTER(Date_prototype_setUTCHours, Utc, Hours)
QW_DATE_SETTER(Date_prototype_setUTCMilliseconds, Utc, Milliseconds)
QW_DATE_SETTER(Date_prototype_setUTCMinutes, Utc, Minutes)
QW_DATE_SETTER(Date_prototype_setUTCMonth, Utc, Month)
QW_DATE_SETTER(Date_prototype_setUTCSeconds, Utc, Seconds)
#undef QW_DATE_SETTER

Completion<Value> Date_prototype_setTime(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::Date) return date_receiver_error(agent);
  RootScope scope(agent);
  // Rooted before the conversion, which may run script. The old time value is not consulted, so
  // this also makes an invalid date valid again.
  ScopedIndex date_root = scoped_root_date(agent, this_value);
  QW_TRY(n, to_number(agent, arguments.empty() ? Value::undefined() : arguments[0]));
  return store(agent, date_root, number_to_f64(agent.heap, n));
}

}  // namespace behaviours

}  // namespace kelvo
