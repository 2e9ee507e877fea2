// Date.prototype's text forms and conversions (behaviours of the behaviour
// list): toString and its date, time and UTC parts, toISOString, toJSON,
// [Symbol.toPrimitive] and the locale methods, which always throw.
#include <cmath>
#include <cstdlib>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/date_objects/date_prototype/getters_setters.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Value invalid_date_text(Agent& agent) { return string_from_text(agent.heap, "Invalid Date"); }

// A TypeError whose message text was built here (so it is copied).
Thrown type_error(Agent& agent, std::string message) {
  return Thrown{error_from_owned_message(agent, ErrorKind::TypeError, std::move(message))};
}

// The ISO year: 0 to 9999 as four digits, any other year as a sign and six.
void iso_year_text(std::string& out, std::int32_t year) {
  // Year 7 becomes 0007, 12026 becomes +012026 and -44 becomes -000044. The sign is written here,
  // so only the magnitude goes to the digit writer.
  std::size_t width = 4;
  if (year < 0 || year > 9999) {
    out.push_back(year < 0 ? '-' : '+');
    width = 6;
  }
  // Widening to 64 bits before std::abs keeps the magnitude representable even for the smallest
  // 32-bit year.
  padded_decimal_text(out, static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(year))), width);
}

// The text of a valid date built by `write` from its time value, or
// "Invalid Date".
template <class Write>
Completion<Value> date_text(Agent& agent, Value this_value, Write write) {
  // The receiver and validity checks come before write is called, so the callbacks can assume a
  // finite time. They receive it in UTC and must apply local_time themselves where they want local
  // fields.
  if (this_value.tag() != Tag::Date) return date_receiver_error(agent);
  std::int64_t tv = date_record(agent.heap, this_value).time_value;
  if (tv == DateRecord::kInvalid) return invalid_date_text(agent);
  std::string out;
  out.reserve(40);
  write(out, static_cast<double>(tv));
  return string_from_owned(agent.heap, std::move(out));
}

Thrown not_implemented(Agent& agent, std::string_view message) {
  return Thrown{error_from_static_message(agent, ErrorKind::Error, message)};
}

}  // namespace

namespace behaviours {

// Does its own checks instead of using date_text, because to_date_string takes the integer time
// value and returns a finished string.
Completion<Value> Date_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::Date) return date_receiver_error(agent);
  std::int64_t tv = date_record(agent.heap, this_value).time_value;
  if (tv == DateRecord::kInvalid) return invalid_date_text(agent);
  return string_from_owned(agent.heap, to_date_string(agent, tv));
}

Completion<Value> Date_prototype_toDateString(Agent& agent, Value this_value, ArgumentsList) {
  return date_text(agent, this_value, [&](std::string& out, double t) { date_string(out, local_time(agent, t)); });
}

Completion<Value> Date_prototype_toTimeString(Agent& agent, Value this_value, ArgumentsList) {
  return date_text(agent, this_value, [&](std::string& out, double t) {
    // The clock part needs the shifted time, while time_zone_string is given the unshifted UTC
    // value. Passing the local time to both would apply the offset twice when the zone is looked
    // up.
    time_string(out, local_time(agent, t));
    time_zone_string(out, agent, t);
  });
}

Completion<Value> Date_prototype_toUTCString(Agent& agent, Value this_value, ArgumentsList) {
  return date_text(agent, this_value, [](std::string& out, double t) {
    // Fields are taken straight from t, without a local shift. The weekday and the zero-based
    // month index the name tables directly.
    out += kWeekDayNames[static_cast<int>(week_day(t))];
    out += ", ";
    two_digit_text(out, static_cast<unsigned>(date_from_time(t)));
    out.push_back(' ');
    out += kMonthNames[month_from_time(t)];
    out.push_back(' ');
    display_year_text(out, year_from_time(t));
    out.push_back(' ');
    time_string(out, t);
  });
}

Completion<Value> Date_prototype_toISOString(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::Date) return date_receiver_error(agent);
  std::int64_t tv = date_record(agent.heap, this_value).time_value;
  if (tv == DateRecord::kInvalid) {
    // Unlike the other text forms, an invalid date throws here instead of producing text.
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid Date")};
  }
  double t = static_cast<double>(tv);
  std::string out;
  // 27 characters is the longest form, with a signed six-digit year; a four-digit year needs 24.
  out.reserve(27);
  iso_year_text(out, year_from_time(t));
  out.push_back('-');
  // month_from_time counts from 0, hence the added 1. Time value 0 comes out as
  // 1970-01-01T00:00:00.000Z.
  two_digit_text(out, static_cast<unsigned>(month_from_time(t) + 1));
  out.push_back('-');
  two_digit_text(out, static_cast<unsigned>(date_from_time(t)));
  out.push_back('T');
  two_digit_text(out, static_cast<unsigned>(time_field(t, kMsPerHour, 24)));
  out.push_back(':');
  two_digit_text(out, static_cast<unsigned>(time_field(t, kMsPerMinute, 60)));
  out.push_back(':');
  two_digit_text(out, static_cast<unsigned>(time_field(t, kMsPerSecond, 60)));
  out.push_back('.');
  padded_decimal_text(out, static_cast<std::uint64_t>(time_field(t, 1, 1000)), 3);
  out.push_back('Z');
  return string_from_owned(agent.heap, std::move(out));
}

// Works on any receiver that to_object accepts, not just dates, because the text comes from
// whatever toISOString method the object has.
Completion<Value> Date_prototype_toJSON(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(o, to_object(agent, this_value));
  RootScope scope(agent);
  // The object is needed again after value_to_primitive, which may run script and collect, so it
  // is rooted here and taken back before the method call.
  ScopedIndex root = scoped_root_object(agent, o);
  // ToPrimitive with hint number: an object's own Symbol.toPrimitive counts.
  QW_TRY(tv, value_to_primitive(agent, o.value(), PreferredType::Number));
  // Only a non-finite number ends in null; a string result goes on to toISOString. An invalid date
  // normally stops here, so JSON output gets null rather than the RangeError of toISOString.
  if (tv.is_number() && !std::isfinite(number_to_f64(agent.heap, tv))) return Value::null();
  Object object = scoped_object_take(agent, root);
  return invoke_method(agent, object.value(), property_key_from_text(agent.heap, "toISOString"), {});
}

Completion<Value> Date_prototype_toLocaleDateString(Agent& agent, Value, ArgumentsList) {
  return not_implemented(agent, "Date.prototype.toLocaleDateString not implemented");
}

Completion<Value> Date_prototype_toLocaleString(Agent& agent, Value, ArgumentsList) {
  return not_implemented(agent, "Date.prototype.toLocaleString not implemented");
}

Completion<Value> Date_prototype_toLocaleTimeString(Agent& agent, Value, ArgumentsList) {
  return not_implemented(agent, "Date.prototype.toLocaleTimeString not implemented");
}

// Accepts any object as receiver, since the work is left to the ordinary conversion with a chosen
// order.
Completion<Value> Date_prototype_Symbol_toPrimitive(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value hint = arguments.empty() ? Value::undefined() : arguments[0];
  if (!this_value.is_object()) return type_error(agent, value_message_text(agent, this_value) + " is not an object");
  // None doubles as the mark for an unusable hint: a missing argument, a non-string or an unknown
  // text leaves it unchanged and leads to the TypeError below.
  PreferredType order = PreferredType::None;
  if (hint.is_string()) {
    std::string_view text = string_bytes(agent.heap, hint);
    // The default hint counts as string for dates, which is why adding a number to a date
    // concatenates text instead of adding milliseconds.
    if (text == "string" || text == "default") order = PreferredType::String;
    if (text == "number") order = PreferredType::Number;
  }
  if (order == PreferredType::None) {
    return type_error(agent, "Expected 'hint' to be \"string\", \"default\", or \"number\", got " +
                                 value_message_text(agent, hint));
  }
  // The receiver was proven to be an object above, so its tag and handle can be repackaged as an
  // Object without another check.
  return ordinary_to_primitive_rooted(agent, Object::make(this_value.tag(), this_value.handle()), order);
}

}  // namespace behaviours

}  // namespace kelvo
