// Dates: the calendar services, the string parser, the constructor and its
// statics and the clock.
#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/tests/dates_fixture.h"

namespace kelvo::testing_support {
namespace {

// Months count from 0 and days of the month from 1, so day 0 of March 2020 is 29 February and
// month -1 of 2021 is December 2020.
TEST_F(DatesTest, CalendarEdgeCases) {
  EXPECT_EQ(make_day(2020, 1, 29), make_day(2020, 2, 0));
  EXPECT_EQ(make_day(2021, -1, 1), make_day(2020, 11, 1));
  EXPECT_TRUE(std::isnan(make_day(NAN, 0, 1)));
  EXPECT_TRUE(std::isnan(make_day(INFINITY, 0, 1)));
  // One millisecond before the epoch still belongs to 1969, so the year has to come from flooring;
  // truncating toward zero would give 1970.
  EXPECT_EQ(year_from_time(-1), 1969);
  EXPECT_EQ(year_from_time(0), 1970);
  EXPECT_EQ(day_within_year(utc(2020, 11, 31)), 365);
  EXPECT_EQ(day_within_year(utc(2021, 11, 31)), 364);
  EXPECT_EQ(month_from_time(utc(2020, 1, 29)), 1);
  EXPECT_EQ(date_from_time(utc(2020, 1, 29)), 29);
  EXPECT_EQ(month_from_time(utc(2021, 2, 1)), 2);
  EXPECT_EQ(date_from_time(utc(2021, 2, 1)), 1);
  EXPECT_EQ(year_from_time(-8.64e15), -271821);
  EXPECT_EQ(year_from_time(8.64e15), 275760);
  std::string out;
  date_string(out, utc(-1, 0, 1));
  EXPECT_EQ(out, "Fri Jan 01 -0001");
  out.clear();
  date_string(out, 8.64e15);
  EXPECT_EQ(out, "Sat Sep 13 275760");
  out.clear();
  // The digits are appended, and two is a minimum width, not a limit: 5 is padded to "05" and 123
  // then adds its three digits.
  two_digit_text(out, 5);
  two_digit_text(out, 123);
  EXPECT_EQ(out, "05123");
  // Host offsets are in seconds and the text keeps whole minutes, cut toward zero: 19800 is 330
  // minutes, so "+0530", and -61 is one minute, so "-0001". An offset of -1 leaves no minutes and
  // takes the plus sign.
  struct Case {
    std::int32_t host;
    const char* text;
  } zones[] = {{-18000, "-0500"}, {19800, "+0530"}, {59, "+0000"}, {-1, "+0000"}, {3599, "+0059"}, {-61, "-0001"}};
  for (const Case& c : zones) {
    hooks.time_zone_offset = c.host;
    out.clear();
    time_zone_string(out, a, 0);
    EXPECT_EQ(out, c.text) << c.host;
  }
}

// Every 997th day of the whole range, and every day of the years -1 to 1 and
// 1969 to 1972: the fields give the day back, weekdays advance by one.
TEST_F(DatesTest, CalendarSweepRoundTrips) {
  std::vector<double> days;
  // Time values reach 1e8 days either way, so the stride crosses leap years, centuries and
  // negative years without testing some 200 million days.
  for (double d = -1e8; d <= 1e8; d += 997) days.push_back(d);
  for (double d = make_day(-1, 0, 1); d < make_day(2, 0, 1); ++d) days.push_back(d);
  for (double d = make_day(1969, 0, 1); d < make_day(1973, 0, 1); ++d) days.push_back(d);
  for (double d : days) {
    double t = d * kMsPerDay + 43200000;
    ASSERT_EQ(make_day(year_from_time(t), month_from_time(t), date_from_time(t)), d) << d;
    ASSERT_EQ(week_day(t + kMsPerDay), std::fmod(week_day(t) + 1, 7)) << d;
    ASSERT_EQ(day_within_year(t), d - day_from_year(year_from_time(t))) << d;
  }
}

TEST_F(DatesTest, ParserPassesAndBoundaries) {
  hooks.time_zone_offset = 3600;  // local texts are an hour earlier in UTC
  const double h = 3600000;
  // A date alone in the interchange form is UTC, while one with a time but no zone is local:
  // "2021-03-04T05:06" is 04:06 UTC. Legacy texts without a zone are local too, so one space after
  // "2021" moves the result by an hour. Day 31 of February rolls over to 3 March, yet month 13 and
  // day 32 are refused.
  struct Case {
    const char* text;
    // A legacy text without a year gets 2001, and short years are completed: 7 is 2007 and 99 is
    // 1999. A zone is taken off the clock time, so 12:00 pm EST, five hours behind, is 17:00 UTC.
    double expected;
  } cases[] = {
      // Strict interchange form.
      {"2021-03-04", utc(2021, 2, 4)},
      {"2021-03-04T05:06", utc(2021, 2, 4, 5, 6) - h},
      {"2021-03-04T05:06:07.008Z", utc(2021, 2, 4, 5, 6, 7, 8)},
      {"2021-03-04T07:06+02:00", utc(2021, 2, 4, 5, 6)},
      {"2021-03-04T24:00Z", utc(2021, 2, 5)},
      {"2021-03-04T24:01Z", NAN},
      {"2021-02-31", utc(2021, 2, 3)},
      {"+002021-03-04", utc(2021, 2, 4)},
      {"-000000-01-01", NAN},
      {"2021", utc(2021, 0, 1)},
      {"+275760-09-13T00:00:00.000Z", 8.64e15},
      {"-271821-04-20T00:00:00.000Z", -8.64e15},
      {"+275760-09-13T00:00:00.001Z", NAN},
      // Lenient form.
      {"2021-03-04T05:06:07,5Z", utc(2021, 2, 4, 5, 6, 7, 500)},
      {"2021-03-04T05:06:07.123456Z", utc(2021, 2, 4, 5, 6, 7, 123)},
      {"2021-03-04T05:06+0130", utc(2021, 2, 4, 3, 36)},
      {"2021-03-04T5:06Z", NAN},
      {"2021-03-04t05:06Z", NAN},
      {"2021-03-04T05:06z", NAN},
      {"2021-13-04", NAN},
      {"2021-03-32", NAN},
      // Legacy tokens.
      {"2021 ", utc(2021, 0, 1) - h},
      {"2021-3-04", utc(2021, 2, 4) - h},
      {"Mar 4", utc(2001, 2, 4) - h},
      {"3/4", utc(2001, 2, 4) - h},
      {"3/4/7", utc(2007, 2, 4) - h},
      {"3/4/99", utc(1999, 2, 4) - h},
      {"4 March 2021", utc(2021, 2, 4) - h},
      {"March 4, 2021", utc(2021, 2, 4) - h},
      {"2021 Mar 4", utc(2021, 2, 4) - h},
      {"Thu Mar 04 2021 10:00:00 GMT+0100", utc(2021, 2, 4, 9)},
      {"Thu Mar 04 2021 10:00:00 GMT+0100 (CET)", utc(2021, 2, 4, 9)},
      {"Thu Mar 04 2021 10:00:00 GMT\xE2\x88\x92" "0100", utc(2021, 2, 4, 11)},
      {"Mar 4 2021 10:00 PM", utc(2021, 2, 4, 22) - h},
      {"Mar 4 2021 12:00 am", utc(2021, 2, 4, 0) - h},
      {"Mar 4 2021 12:00 pm EST", utc(2021, 2, 4, 17)},
      {"Mar 4 2021 13:00 PM", NAN},
      {"Mar 4 2021 10:00PM", NAN},
      {"Mar 4 2021 Thu", NAN},
      {"Mar 4 2021 (comment", NAN},
      {"1 2 3 4", NAN},
      {"", NAN},
      {"x", NAN},
  };
  for (const Case& c : cases) {
    double got = parse(c.text);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.text << " gave " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.text;
    }
  }
  // Only the first 127 units count.
  EXPECT_TRUE(std::isnan(parse(std::string(127, ' ') + "2021-03-04")));
  // 100 spaces and 10 characters make 110 units, so the date is still read; the 127 spaces above
  // leave none of it.
  EXPECT_EQ(parse(std::string(100, ' ') + "Mar 4 2021"), utc(2021, 2, 4) - h);
  // Invalid texts never ask the host.
  hooks.time_zone_calls = 0;
  EXPECT_TRUE(std::isnan(parse("nonsense")));
  EXPECT_EQ(hooks.time_zone_calls, 0);
}

TEST_F(DatesTest, ConstructorAndStatics) {
  EXPECT_EQ(stored(date(8.64e15)), 8640000000000000);
  EXPECT_EQ(stored(date(8.64e15 + 1)), DateRecord::kInvalid);
  EXPECT_EQ(stored(date(-0.0)), 0);
  EXPECT_EQ(stored(date(NAN)), DateRecord::kInvalid);
  // Year 99 means 1999, while 100 and -1 are taken as they stand. Day 31 of February 2020 becomes
  // 2 March, as that month has 29 days. An offset of 5399 seconds counts as 89 whole minutes.
  struct Case {
    std::int32_t host;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {0, {2020, 0}, utc(2020, 0, 1)},
      {0, {99, 0}, utc(1999, 0, 1)},
      {0, {100, 0}, utc(100, 0, 1)},
      {0, {-1, 0}, utc(-1, 0, 1)},
      {0, {2020, 1, 31}, utc(2020, 2, 2)},
      {0, {2020, NAN}, NAN},
      {3600, {2020, 0}, utc(2020, 0, 1) - 3600000},
      {3600, {2020, 6, 15, 12}, utc(2020, 6, 15, 12) - 3600000},
      {5399, {2020, 0}, utc(2020, 0, 1) - 89 * 60000},
  };
  for (const Case& c : cases) {
    hooks.time_zone_offset = c.host;
    std::vector<Value> args;
    for (double d : c.args) args.push_back(num(d));
    Completion<Value> r = construct(args);
    ASSERT_FALSE(r.is_throw());
    std::int64_t tv = stored(r.value());
    if (std::isnan(c.expected)) {
      EXPECT_EQ(tv, DateRecord::kInvalid);
    } else {
      EXPECT_EQ(tv, c.expected) << c.args[0];
    }
  }
  // A Date copies another's time value without calling valueOf.
  Value d = date(1234);
  put(Object::make(Tag::Date, d.handle()), "valueOf", native([](Agent&, Value, ArgumentsList) -> Completion<Value> {
        ++value_of_calls_;
        return Value::integer(1);
      }).value());
  Completion<Value> copy = construct({d});
  ASSERT_FALSE(copy.is_throw());
  EXPECT_EQ(stored(copy.value()), 1234);
  // SetUp zeroed the counter, so 0 shows that the own valueOf did not run; had it been used, the
  // copy would hold 1, not 1234.
  EXPECT_EQ(value_of_calls_, 0);
  // A throwing conversion ends the call before any Date is made.
  Object thrower = object();
  put(thrower, "valueOf", native([](Agent& agent, Value, ArgumentsList) -> Completion<Value> {
        return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "boom")};
      }).value());
  // valueOf runs a function, which may collect: the object is read back.
  RootScope scope(a);
  ScopedIndex thrower_root = scoped_root_object(a, thrower);
  std::size_t dates_before = heap.dates.size();
  EXPECT_EQ(thrown(construct({thrower})), "3:boom");
  // The year converts well and the month throws. The object comes from its root because the call
  // before may have moved it.
  EXPECT_EQ(thrown(construct({num(2020), scoped_object_get(a, thrower_root)})), "3:boom");
  EXPECT_LE(heap.dates.size(), dates_before);  // a collection may shrink it
  // Statics.
  EXPECT_TRUE(std::isnan(number(&b::Date_UTC, Value::undefined())));
  // The host offset is still 5399 from the last case above, so these exact UTC values also show
  // that Date.UTC does not apply it.
  EXPECT_EQ(number(&b::Date_UTC, Value::undefined(), {num(2020)}), utc(2020, 0, 1));
  EXPECT_EQ(number(&b::Date_UTC, Value::undefined(), {num(2020), num(12)}), utc(2021, 0, 1));
  EXPECT_EQ(number(&b::Date_parse, Value::undefined(), {str("1970-01-02")}), 86400000);
  // Called without new: a string, whatever the arguments.
  std::vector<Value> none = {num(1), str("x")};
  // The fixture's `construct` passes the Date constructor as new target; this direct call passes
  // none, which is what makes it a plain call.
  Completion<Value> plain = b::Date_constructor(a, Value::undefined(), ArgumentsList(none.data(), none.size()),
                                                Object::none());
  ASSERT_FALSE(plain.is_throw());
  EXPECT_TRUE(plain.value().is_string());
}

TEST_F(DatesTest, ClockNeverGoesBackAndTheFastPathMatches) {
  double first = number(&b::Date_now, Value::undefined());
  // The fast path is asked between two ordinary calls, so its answer must lie between theirs.
  // Equality would be too strict, since the clock may tick in between.
  std::optional<Value> fast = builtin_fast_path_call(13, a, Value::undefined(), {});
  ASSERT_TRUE(fast.has_value());
  EXPECT_EQ(fast->tag(), Tag::Integer);
  double second = number(&b::Date_now, Value::undefined());
  EXPECT_LE(first, f64(*fast));
  EXPECT_LE(f64(*fast), second);
  // 1.6e12 milliseconds falls in September 2020, so a clock answering in seconds fails here, as
  // does the fixture's negative number for a throw.
  EXPECT_GT(first, 1.6e12);
}

}  // namespace
}  // namespace kelvo::testing_support
