// Calendar arithmetic and the fixed-format date texts shared by the Date
// constructor, the date-string parser and the Date.prototype methods. Time
// values here are finite doubles in milliseconds.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

class Agent;

inline constexpr double kMsPerDay = 8.64e7;
inline constexpr double kMsPerHour = 3600000;
inline constexpr double kMsPerMinute = 60000;
inline constexpr double kMsPerSecond = 1000;

// The non-negative remainder of floor(t / unit) by n (or of t by n when
// `unit` is 1).
double time_field(double t, double unit, double n);

double day_from_year(double y);
std::int32_t year_from_time(double t);
bool in_leap_year(std::int32_t year);
double day_of(double t);
double week_day(double t);
double time_within_day(double t);

double make_day(double year, double month, double date);
double make_time(double hour, double minute, double second, double ms);
double make_date(double day, double time);

std::uint16_t day_within_year(double t);
int month_from_time(double t);
int date_from_time(double t);

// Texts, appended to `out`.
// n in decimal, zero-padded on the left to at least `width` digits.
void padded_decimal_text(std::string& out, std::uint64_t n, std::size_t width);
void two_digit_text(std::string& out, unsigned n);
// "-" for a negative year, then at least four digits.
void display_year_text(std::string& out, std::int32_t year);
// "Tue Jan 05 2021" of a local time.
void date_string(std::string& out, double local);
// "10:00:00 GMT" of a local time.
void time_string(std::string& out, double local);
// "+0100": the host's offset for the time value, in whole minutes.
void time_zone_string(std::string& out, Agent& agent, double tv);
// The full text of a stored time value, or "Invalid Date".
std::string to_date_string(Agent& agent, std::int64_t tv);

extern const char* const kWeekDayNames[7];
extern const char* const kMonthNames[12];

}  // namespace kelvo
