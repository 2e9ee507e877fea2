// Date.prototype: the getters and setters, the host questions they ask,
// and the text forms and conversions.
#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/tests/dates_fixture.h"

namespace kelvo::testing_support {
namespace {

// The host gives its offset in seconds, and only the whole minutes count. 3599 s is 59 min 59 s,
// so the epoch reads 00:59:00 and the seconds stay 0.
TEST_F(DatesTest, GettersUseWholeMinutesOfTheHostOffset) {
  Value d = date(0);
  hooks.time_zone_offset = 3599;
  EXPECT_EQ(number(&b::Date_prototype_getMinutes, d), 59);
  EXPECT_EQ(number(&b::Date_prototype_getSeconds, d), 0);
  // The cut goes towards zero: -61 s becomes -1 minute, giving 23:59 on 31 December 1969. Rounding
  // down would give -2 minutes and 23:58.
  hooks.time_zone_offset = -61;
  EXPECT_EQ(number(&b::Date_prototype_getMinutes, d), 59);
  EXPECT_EQ(number(&b::Date_prototype_getHours, d), 23);
  EXPECT_EQ(number(&b::Date_prototype_getDate, d), 31);
  EXPECT_EQ(number(&b::Date_prototype_getFullYear, d), 1969);
  // The result is UTC minus local time in minutes, so a zone two hours ahead gives -120.
  hooks.time_zone_offset = 7200;
  EXPECT_EQ(number(&b::Date_prototype_getTimezoneOffset, d), -120);
  hooks.time_zone_offset = 0;
  Completion<Value> zero = call(&b::Date_prototype_getTimezoneOffset, d);
  EXPECT_EQ(zero.value(), Value::integer(0));  // not -0
  Value invalid = date(NAN);
  // An invalid date answers NaN before the host is asked, so the counter stays at 0.
  hooks.time_zone_calls = 0;
  EXPECT_TRUE(std::isnan(number(&b::Date_prototype_getTimezoneOffset, invalid)));
  EXPECT_TRUE(std::isnan(number(&b::Date_prototype_getTime, invalid)));
  EXPECT_TRUE(std::isnan(number(&b::Date_prototype_getHours, invalid)));
  EXPECT_EQ(hooks.time_zone_calls, 0);
  // 8.64e15 ms, or 100 million days, either side of the epoch is the limit of a time value.
  EXPECT_EQ(number(&b::Date_prototype_getUTCFullYear, date(-8.64e15)), -271821);
  EXPECT_EQ(number(&b::Date_prototype_getUTCFullYear, date(8.64e15)), 275760);
  EXPECT_EQ(number(&b::Date_prototype_getUTCDay, date(0)), 4);
  // Fields before the epoch wrap upwards: -1 ms is the last millisecond of 1969, hence 999 and not
  // -1.
  EXPECT_EQ(number(&b::Date_prototype_getUTCMilliseconds, date(-1)), 999);
  EXPECT_EQ(thrown(call(&b::Date_prototype_getTime, object())), "6:this is not a Date object.");
  EXPECT_EQ(thrown(call(&b::Date_prototype_setHours, num(1), {num(1)})), "6:this is not a Date object.");
}

// UTC methods need no offset and a local getter needs one. setHours needs two, to go to local time
// and back, and toString two, for the clock fields and the GMT suffix. setHours changes the shared
// date, but to another valid time, so the later counts still hold.
TEST_F(DatesTest, HostQuestionsPerCall) {
  Value d = date(0);
  struct Case {
    PlainBehaviour f;
    int questions;
  } cases[] = {
      {&b::Date_prototype_getUTCHours, 0}, {&b::Date_prototype_getHours, 1}, {&b::Date_prototype_setHours, 2},
      {&b::Date_prototype_toString, 2},    {&b::Date_prototype_toISOString, 0},
  };
  for (const Case& c : cases) {
    hooks.time_zone_calls = 0;
    (void)call(c.f, d, {num(3)});
    EXPECT_EQ(hooks.time_zone_calls, c.questions);
  }
  hooks.time_zone_calls = 0;
  (void)call(&b::Date_prototype_toString, date(NAN));
  EXPECT_EQ(hooks.time_zone_calls, 0);
}

TEST_F(DatesTest, SettersConvertFirstAndKeepTheTimeValueRead) {
  hooks.time_zone_offset = 0;
  // valueOf runs a function, which may collect: Dates used again are rooted
  // and read back.
  RootScope scope(a);
  ScopedIndex d = scoped_root_date(a, date(utc(2020, 5, 15, 10, 20, 30, 400)));
  // Fetches the Date from its root at each use, because a handle kept across a call to valueOf
  // could be out of date. Months count from 0 in utc(), so the date is 15 June 2020.
  auto dv = [&] { return scoped_date_get(a, d); };
  EXPECT_TRUE(std::isnan(number(&b::Date_prototype_setHours, dv(), {kNaN})));
  EXPECT_EQ(stored(dv()), DateRecord::kInvalid);
  // On an invalid date the argument is still converted, nothing stored.
  Object counted = value_of_object(1);
  EXPECT_TRUE(std::isnan(number(&b::Date_prototype_setHours, dv(), {counted})));
  EXPECT_EQ(value_of_calls_, 1);
  EXPECT_EQ(stored(dv()), DateRecord::kInvalid);
  // setFullYear starts an invalid date from +0.
  hooks.time_zone_offset = 3600;
  // The +0 is taken as local time without adding the offset. Local midnight of 1 January 2000 is
  // then 3600 s earlier in UTC; starting from the epoch's local 01:00 would give an hour more.
  EXPECT_EQ(number(&b::Date_prototype_setFullYear, dv(), {num(2000)}), utc(2000, 0, 1) - 3600000);
  hooks.time_zone_offset = 0;
  Value m = date(utc(2020, 5, 15, 10, 20, 30, 400));
  // Seconds and milliseconds that are not passed keep their old values. An explicit undefined
  // counts as passed, converts to NaN and makes the date invalid, as the next check shows.
  EXPECT_EQ(number(&b::Date_prototype_setMinutes, m, {num(5)}), utc(2020, 5, 15, 10, 5, 30, 400));
  EXPECT_TRUE(std::isnan(number(&b::Date_prototype_setMinutes, m, {num(5), Value::undefined()})));
  // A valueOf that changes the same Date does not change what the setter
  // computes from; the result overwrites it.
  reset_target_ = scoped_root_date(a, date(utc(2020, 5, 15, 10, 20, 30, 400)));
  resets_target_ = true;
  auto s = [&] { return scoped_date_get(a, reset_target_); };
  Object resetter = value_of_object(7);
  // The setter has read 10:20:30.400 before valueOf runs, so only the seconds change, to 7,
  // whatever valueOf stored meanwhile.
  EXPECT_EQ(number(&b::Date_prototype_setUTCSeconds, s(), {resetter}), utc(2020, 5, 15, 10, 20, 7, 400));
  EXPECT_EQ(stored(s()), utc(2020, 5, 15, 10, 20, 7, 400));
  resets_target_ = false;
  // One millisecond past the limit gives NaN, and fractions are cut towards zero: 1.9 gives 1 and
  // -1.9 gives -1.
  struct Case {
    double in, out;
  } times[] = {{8.64e15, 8.64e15}, {8.64e15 + 1, NAN}, {-0.0, 0}, {1.9, 1}, {-1.9, -1}};
  for (const Case& c : times) {
    double got = number(&b::Date_prototype_setTime, s(), {num(c.in)});
    if (std::isnan(c.out)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, c.out);
      EXPECT_FALSE(got == 0 && std::signbit(got));  // -0 is stored as 0
    }
  }
  // Days that overflow carry on: 31 January moved to February 2021, which has 28 days, becomes 3
  // March. Day 0 in the next check is the last day of the month before.
  EXPECT_EQ(number(&b::Date_prototype_setUTCMonth, date(utc(2021, 0, 31)), {num(1)}), utc(2021, 2, 3));
  EXPECT_EQ(number(&b::Date_prototype_setUTCDate, date(utc(2021, 0, 31)), {num(0)}), utc(2020, 11, 31));
  EXPECT_EQ(number(&b::Date_prototype_setUTCMilliseconds, date(0), {num(-1)}), -1);
}

TEST_F(DatesTest, TextForms) {
  Value epoch = date(0);
  // -28800 s is eight hours behind UTC, which also moves the weekday and year back. Further down,
  // 19800 s gives +0530, while toUTCString ignores the offset.
  hooks.time_zone_offset = -28800;
  EXPECT_EQ(string(&b::Date_prototype_toString, epoch), "Wed Dec 31 1969 16:00:00 GMT-0800");
  hooks.time_zone_offset = 0;
  EXPECT_EQ(string(&b::Date_prototype_toString, epoch), "Thu Jan 01 1970 00:00:00 GMT+0000");
  hooks.time_zone_offset = 19800;
  EXPECT_EQ(string(&b::Date_prototype_toTimeString, epoch), "05:30:00 GMT+0530");
  EXPECT_EQ(string(&b::Date_prototype_toDateString, epoch), "Thu Jan 01 1970");
  EXPECT_EQ(string(&b::Date_prototype_toUTCString, epoch), "Thu, 01 Jan 1970 00:00:00 GMT");
  hooks.time_zone_offset = 0;
  // A negative year is written as a sign and at least four digits here, while toISOString below
  // uses a sign and six digits for years outside 0 to 9999.
  EXPECT_EQ(string(&b::Date_prototype_toDateString, date(utc(-1, 0, 1))), "Fri Jan 01 -0001");
  EXPECT_EQ(string(&b::Date_prototype_toDateString, date(utc(0, 0, 1))), "Sat Jan 01 0000");
  struct Case {
    double tv;
    const char* iso;
  } isos[] = {
      {-62198755200000, "-000001-01-01T00:00:00.000Z"},
      {253402300800000, "+010000-01-01T00:00:00.000Z"},
      {8.64e15, "+275760-09-13T00:00:00.000Z"},
      {-8.64e15, "-271821-04-20T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {utc(9999, 11, 31, 1, 2, 3, 45), "9999-12-31T01:02:03.045Z"},
  };
  for (const Case& c : isos) {
    EXPECT_EQ(string(&b::Date_prototype_toISOString, date(c.tv)), c.iso);
    EXPECT_EQ(parse(c.iso), c.tv) << c.iso;  // reads its own text back
  }
  Value invalid = date(NAN);
  // string() shows a throw as kind and text, so "3:" means that toISOString throws. The other
  // forms return the plain text "Invalid Date".
  EXPECT_EQ(string(&b::Date_prototype_toISOString, invalid), "3:Invalid Date");
  for (PlainBehaviour f : {&b::Date_prototype_toString, &b::Date_prototype_toDateString,
                           &b::Date_prototype_toTimeString, &b::Date_prototype_toUTCString}) {
    EXPECT_EQ(string(f, invalid), "Invalid Date");
  }
  EXPECT_EQ(string(&b::Date_prototype_toString, object()), "6:this is not a Date object.");
  EXPECT_EQ(string(&b::Date_prototype_toLocaleString, num(5)), "0:Date.prototype.toLocaleString not implemented");
  EXPECT_EQ(string(&b::Date_prototype_toLocaleDateString, epoch),
            "0:Date.prototype.toLocaleDateString not implemented");
  EXPECT_EQ(string(&b::Date_prototype_toLocaleTimeString, epoch),
            "0:Date.prototype.toLocaleTimeString not implemented");
}

TEST_F(DatesTest, ToJSONAndToPrimitive) {
  EXPECT_EQ(string(&b::Date_prototype_toJSON, date(0)), "1970-01-01T00:00:00.000Z");
  Completion<Value> invalid = call(&b::Date_prototype_toJSON, date(NAN));
  ASSERT_FALSE(invalid.is_throw());
  EXPECT_TRUE(invalid.value().is_null());
  // The receiver need not be a Date. One that converts to a number that is not finite gives null
  // before toISOString is looked up; this object has none.
  Object infinite = value_of_object(INFINITY);
  Completion<Value> none = call(&b::Date_prototype_toJSON, infinite);
  ASSERT_FALSE(none.is_throw());
  EXPECT_TRUE(none.value().is_null());
  Object iso_only = object();
  put(iso_only, "toISOString",
      native([](Agent&, Value, ArgumentsList) -> Completion<Value> { return Value::integer(1); }).value());
  // The result of toISOString is passed on as it is, even when it is not a string.
  Completion<Value> one = call(&b::Date_prototype_toJSON, iso_only);
  ASSERT_FALSE(one.is_throw());
  EXPECT_EQ(one.value(), Value::integer(1));
  EXPECT_EQ(thrown(call(&b::Date_prototype_toJSON, Value::undefined())).substr(0, 2), "6:");
  EXPECT_EQ(thrown(call(&b::Date_prototype_toJSON, object())).substr(0, 2), "6:");

  hooks.time_zone_offset = 0;
  // The conversions call the Date's methods, which may collect.
  RootScope scope(a);
  ScopedIndex root = scoped_root_date(a, date(0));
  auto d = [&] { return scoped_date_get(a, root); };
  // For a Date "default" means the same as "string"; only "number" gives the time value.
  EXPECT_EQ(string(&b::Date_prototype_Symbol_toPrimitive, d(), {str("default")}), "Thu Jan 01 1970 00:00:00 GMT+0000");
  EXPECT_EQ(string(&b::Date_prototype_Symbol_toPrimitive, d(), {str("string")}), "Thu Jan 01 1970 00:00:00 GMT+0000");
  EXPECT_EQ(number(&b::Date_prototype_Symbol_toPrimitive, d(), {str("number")}), 0);
  std::string hint_text = "6:Expected 'hint' to be \"string\", \"default\", or \"number\", got ";
  EXPECT_EQ(hint_text.size(), 62u);  // the kind, the colon and the 60-character text
  // Hints are compared exactly, so "Number" is refused, and a missing hint is reported as
  // undefined.
  EXPECT_EQ(string(&b::Date_prototype_Symbol_toPrimitive, d(), {str("Number")}), hint_text + "Number");
  EXPECT_EQ(string(&b::Date_prototype_Symbol_toPrimitive, d(), {}), hint_text + "undefined");
  // The hint is valid here, so the error comes from the receiver, which must be an object.
  EXPECT_EQ(string(&b::Date_prototype_Symbol_toPrimitive, Value::undefined(), {str("number")}),
            "6:undefined is not an object");
}

}  // namespace
}  // namespace kelvo::testing_support
