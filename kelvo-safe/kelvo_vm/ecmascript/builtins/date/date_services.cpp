/*
 * Splits millisecond time values into calendar fields, builds them back from fields, and writes
 * the date texts. Days count from 1 January 1970 as day 0, and flooring keeps earlier times
 * correct. make_day and make_time feed make_date, while the text functions read a time already
 * shifted to local. to_date_string does that shift and joins the pieces.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_services.h"

#include <cmath>
#include <cstdlib>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"

namespace kelvo {

namespace {

constexpr int kMonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

}  // namespace

const char* const kWeekDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

double time_field(double t, double unit, double n) {
  // fmod keeps the dividend's sign, so times before 1970 need the correction: t = -1 with unit
  // 1000 and n 60 floors to -1 and gives 59.
  double r = std::fmod(std::floor(t / unit), n);
  return r < 0 ? r + n : r;
}

double day_from_year(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

std::int32_t year_from_time(double t) {
  // The divisor is an average year of 365.2425 days and the addend half of one, so the guess is
  // the nearest year start and can be a year late. For t = 2e10 it says 1971, whose start is
  // 3.1536e10, so the next line steps back to 1970.
  auto y = static_cast<std::int32_t>(std::floor((t + 1.5778476e10) / 3.1556952e10) + 1970);
  return t < day_from_year(y) * kMsPerDay ? y - 1 : y;
}

bool in_leap_year(std::int32_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

double day_of(double t) { return std::floor(t / kMsPerDay); }

// Day 0 was a Thursday, index 4 in kWeekDayNames.
double week_day(double t) { return time_field(day_of(t) + 4, 1, 7); }

double time_within_day(double t) { return time_field(t, 1, kMsPerDay); }

double make_day(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return NAN;
  double m = std::trunc(month);
  // Months outside 0 to 11 carry into the year: month -1 of 2021 becomes month 11 of 2020.
  double ym = std::trunc(year) + std::floor(m / 12);
  if (!std::isfinite(ym)) return NAN;
  double mn = std::fmod(m, 12);
  if (mn < 0) mn += 12;
  int month_index = static_cast<int>(mn);
  // From March on, counting back 365 days from the next year's start takes in any leap day. March
  // 2020 gives 18628 - 365 + 59 = 18322, the day of 1 March.
  double shift = month_index >= 2 ? 1 : 0;
  double days = day_from_year(ym + shift) - 365 * shift + kMonthStart[month_index];
  return std::trunc(date) + std::floor(days * kMsPerDay / kMsPerDay) - 1;
}

double make_time(double hour, double minute, double second, double ms) {
  if (!std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second) || !std::isfinite(ms)) return NAN;
  return std::trunc(hour) * kMsPerHour + std::trunc(minute) * kMsPerMinute + std::trunc(second) * kMsPerSecond +
         std::trunc(ms);
}

double make_date(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return NAN;
  double tv = day * kMsPerDay + time;
  // Finite inputs can still overflow in the product or sum, which must give NaN and not infinity.
  return std::isfinite(tv) ? tv : NAN;
}

std::uint16_t day_within_year(double t) {
  double d = day_of(t) - day_from_year(year_from_time(t));
  return static_cast<std::uint16_t>(d > 65535 ? 65535 : d);
}

int month_from_time(double t) {
  int d = day_within_year(t);
  int leap = in_leap_year(year_from_time(t)) ? 1 : 0;
  if (d < 31) return 0;
  for (int m = 1; m <= 10; ++m) {
    // The bound is the first day of month m + 1. In a leap year day 59 is below 59 + 1, so it
    // stays in February.
    if (d < kMonthStart[m + 1] + leap) return m;
  }
  return 11;
}

int date_from_time(double t) {
  int d = day_within_year(t);
  int leap = in_leap_year(year_from_time(t)) ? 1 : 0;
  int m = month_from_time(t);
  if (m == 0) return d + 1;
  // February needs no leap correction, since the extra day comes at its end: day 59 gives 29.
  if (m == 1) return d - 30;
  return d - leap - kMonthStart[m] + 1;
}

void padded_decimal_text(std::string& out, std::uint64_t n, std::size_t width) {
  // The largest 64-bit value has exactly 20 digits.
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (count < width) out.append(width - count, '0');
  while (count > 0) out.push_back(digits[--count]);
}

void two_digit_text(std::string& out, unsigned n) { padded_decimal_text(out, n, 2); }

void display_year_text(std::string& out, std::int32_t year) {
  if (year < 0) out.push_back('-');
  // Widening before abs keeps the most negative int32 representable.
  padded_decimal_text(out, static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(year))), 4);
}

void date_string(std::string& out, double local) {
  out += kWeekDayNames[static_cast<int>(week_day(local))];
  out.push_back(' ');
  out += kMonthNames[month_from_time(local)];
  out.push_back(' ');
  two_digit_text(out, static_cast<unsigned>(date_from_time(local)));
  out.push_back(' ');
  display_year_text(out, year_from_time(local));
}

void time_string(std::string& out, double local) {
  two_digit_text(out, static_cast<unsigned>(time_field(local, kMsPerHour, 24)));
  out.push_back(':');
  two_digit_text(out, static_cast<unsigned>(time_field(local, kMsPerMinute, 60)));
  out.push_back(':');
  two_digit_text(out, static_cast<unsigned>(time_field(local, kMsPerSecond, 60)));
  out += " GMT";
}

void time_zone_string(std::string& out, Agent& agent, double tv) {
  double offset = local_offset_ms(agent, tv);
  out.push_back(offset >= 0 ? '+' : '-');
  // The sign is already written, and splitting a negative offset would floor it wrongly: -19800000
  // must read -0530.
  double magnitude = std::fabs(offset);
  two_digit_text(out, static_cast<unsigned>(time_field(magnitude, kMsPerHour, 24)));
  two_digit_text(out, static_cast<unsigned>(time_field(magnitude, kMsPerMinute, 60)));
}

std::string to_date_string(Agent& agent, std::int64_t tv) {
  // Must come first, as the fields below index the name tables.
  if (tv == DateRecord::kInvalid) return "Invalid Date";
  double t = static_cast<double>(tv);
  double local = local_time(agent, t);
  std::string out;
  out.reserve(40);
  date_string(out, local);
  out.push_back(' ');
  time_string(out, local);
  // Takes the unshifted t, because the host is asked about the UTC instant.
  time_zone_string(out, agent, t);
  return out;
}

}  // namespace kelvo
