// A fixture for the Date tests: a full realm whose host answers the offset
// the test sets and counts the questions, Dates made by the constructor, and
// the results of behaviours as numbers and texts.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_parser.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace b = behaviours;

inline double utc(double y, double m, double d, double h = 0, double mi = 0, double s = 0, double ms = 0) {
  return make_date(make_day(y, m, d), make_time(h, mi, s, ms));
}

class DatesTest : public FullRealmTest {
 protected:
  Value num(double d) { return number_from_f64(heap, d); }
  double f64(Value v) { return v.is_number() ? number_to_f64(heap, v) : -12345.5; }
  Object date_constructor() { return realm_intrinsic_constructor(heap, realm, PrototypeIntrinsicId::DatePrototype); }
  Completion<Value> construct(std::vector<Value> args) {
    return b::Date_constructor(a, Value::undefined(), ArgumentsList(args.data(), args.size()), date_constructor());
  }
  Value date(double tv) {
    Completion<Value> r = construct({num(tv)});
    EXPECT_FALSE(r.is_throw());
    return r.value();
  }
  std::int64_t stored(Value d) { return date_record(heap, d).time_value; }
  Completion<Value> call(PlainBehaviour f, Value self, std::vector<Value> args = {}) {
    return f(a, self, ArgumentsList(args.data(), args.size()));
  }
  double number(PlainBehaviour f, Value self, std::vector<Value> args = {}) {
    Completion<Value> r = call(f, self, std::move(args));
    return r.is_throw() ? -99999.5 : f64(r.value());
  }
  std::string string(PlainBehaviour f, Value self, std::vector<Value> args = {}) {
    Completion<Value> r = call(f, self, std::move(args));
    if (r.is_throw()) return thrown(r);
    return r.value().is_string() ? text(r.value()) : "not a string";
  }
  double parse(const std::string& s) { return parse_date_string(a, s); }
  // An object whose valueOf answers `answer` (and sets the rooted target
  // Date to time value 0).
  Object value_of_object(double answer) {
    Object o = object();
    answer_ = answer;
    put(o, "valueOf", native([](Agent& agent, Value, ArgumentsList) -> Completion<Value> {
          ++value_of_calls_;
          if (resets_target_) date_record(agent.heap, scoped_date_get(agent, reset_target_)).time_value = 0;
          return number_from_f64(agent.heap, answer_);
        }).value());
    return o;
  }
  static inline double answer_ = 0;
  static inline int value_of_calls_ = 0;
  // The rooted Date the valueOf above resets, when `resets_target_`.
  static inline ScopedIndex reset_target_{};
  static inline bool resets_target_ = false;
  void SetUp() override {
    value_of_calls_ = 0;
    resets_target_ = false;
  }
};

}  // namespace kelvo::testing_support
