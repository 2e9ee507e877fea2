/*
 * Creates Date objects and provides the static now, parse and UTC functions. Arguments are reduced
 * to plain numbers first and the object is allocated last, so no half-built date exists while
 * script runs. The constructor with several arguments and Date.UTC share one path:
 * date_arguments_to_numbers converts, time_from_components combines and time_clip bounds the
 * result. The constructor also reads its components as local time and shifts them to UTC before
 * clipping.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/date_objects/date_constructor.h"

#include <algorithm>
#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_parser.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

Completion<void> date_arguments_to_numbers(Agent& agent, ArgumentsList arguments, std::size_t count, double* out) {
  count = std::min(count, arguments.size());
  RootScope scope(agent);
  RootWord later[7] = {};
  // Argument 0 needs no root because it is read before the first conversion can run script. The
  // array has seven slots, so the limited count must not exceed 7.
  for (std::size_t i = 1; i < count; ++i) later[i] = scoped_root_value_word(agent, arguments[i]);
  for (std::size_t i = 0; i < count; ++i) {
    Value v = i == 0 ? arguments[0] : scoped_value_get(agent, later[i]);
    QW_TRY(n, to_number(agent, v));
    out[i] = number_to_f64(agent.heap, n);
  }
  return {};
}

double date_full_year(double year) {
  if (std::isnan(year)) return year;
  double y = std::trunc(year);
  return y >= 0 && y <= 99 ? 1900 + y : year;
}

namespace {

// The time value of year, month and the optional later components.
double time_from_components(ArgumentsList arguments, const double* n) {
  // n[0] is read without a test, so callers must have at least one argument. A missing day falls
  // back to 1, the other missing parts to 0.
  std::size_t count = std::min<std::size_t>(arguments.size(), 7);
  auto at = [&](std::size_t i, double fallback) { return i < count ? n[i] : fallback; };
  double day = make_day(date_full_year(n[0]), at(1, 0), at(2, 1));
  return make_date(day, make_time(at(3, 0), at(4, 0), at(5, 0), at(6, 0)));
}

}  // namespace

namespace behaviours {

Completion<Value> Date_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (new_target.is_none()) return string_from_owned(agent.heap, to_date_string(agent, date_now_ms(agent)));
  // The conversions may run script and collect: the new target is read back.
  RootScope scope(agent);
  ScopedIndex target_root = scoped_root_object(agent, new_target);
  std::int64_t tv;
  if (arguments.empty()) {
    tv = date_now_ms(agent);
  } else if (arguments.size() == 1) {
    if (arguments[0].tag() == Tag::Date) {
      // Copying the stored integer skips ToPrimitive, so no script runs here and an invalid date
      // is copied as invalid.
      tv = date_record(agent.heap, arguments[0]).time_value;
    } else {
      QW_TRY(p, value_to_primitive(agent, arguments[0], PreferredType::None));
      if (p.is_string()) {
        tv = time_clip(parse_date_string(agent, string_bytes(agent.heap, p)));
      } else {
        QW_TRY(n, to_number(agent, p));
        tv = time_clip(number_to_f64(agent.heap, n));
      }
    }
  } else {
    double n[7] = {};
    QW_TRY_VOID(date_arguments_to_numbers(agent, arguments, 7, n));
    double local = time_from_components(arguments, n);
    tv = time_clip(std::isfinite(local) ? utc_from_local(agent, local) : local);
  }
  new_target = scoped_object_take(agent, target_root);
  // The prototype lookup follows the argument conversions, so an error thrown by an argument is
  // reported first.
  QW_TRY(proto, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::DatePrototype));
  Object date = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::DatePrototype, proto);
  date_record(agent.heap, date).time_value = tv;
  return date.value();
}

Completion<Value> Date_now(Agent& agent, Value, ArgumentsList) { return date_now_value(agent); }

Completion<Value> Date_parse(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(s, to_string(agent, arguments.empty() ? Value::undefined() : arguments[0]));
  return number_from_f64(agent.heap, parse_date_string(agent, string_bytes(agent.heap, s)));
}

Completion<Value> Date_UTC(Agent& agent, Value, ArgumentsList arguments) {
  double n[7] = {};
  if (arguments.empty()) return kNaN;
  QW_TRY_VOID(date_arguments_to_numbers(agent, arguments, 7, n));
  // The components already are UTC, so no zone shift follows: Date.UTC(70) becomes year 1970,
  // month 0, day 1, which is time value 0.
  return stored_time_to_value(time_clip(time_from_components(arguments, n)));
}

}  // namespace behaviours

}  // namespace kelvo
