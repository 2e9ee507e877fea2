/*
 * Turns a date text into a time value in milliseconds, or NaN when no pass can read it. Three
 * passes run from strict to loose: the exact interchange format on the raw text, then a lenient
 * form of it, then a free reading of tokens. The last two work on a normalised copy of one byte
 * per UTF-16 unit, cut at 127 units. Each pass starts with a new cursor and new fields, so nothing
 * carries over from a failed one, and all of them finish in the same composing step.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_parser.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_services.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

constexpr double kNan = NAN;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The fields every pass ends with. A zone of none is local time.
struct Fields {
  // A text that names no year keeps this one: "5 Mar" becomes 5 March 2001.
  double year = 2001;
  double month = 1;  // 1-based
  double day = 1;
  double hour = 0;
  double minute = 0;
  double second = 0;
  double ms = 0;
  // Minutes east of UTC, so composing subtracts them: 12:00 at "+02:00" holds 120 and gives 10:00
  // UTC.
  std::optional<int> zone_minutes;
};

// The range checks and the composition shared by the passes.
double compose(Agent& agent, const Fields& f) {
  // The day is checked against 31 whatever the month. A day past the month's end rolls over in
  // make_day, so 31 February 2001 becomes 3 March.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 24 || f.minute > 59 || f.second >= 60) {
    return kNan;
  }
  // Hour 24 is allowed only as 24:00:00.000, which comes out as midnight of the next day.
  if (f.hour == 24 && (f.minute != 0 || f.second != 0 || f.ms != 0)) return kNan;
  double t = make_date(make_day(f.year, f.month - 1, f.day), make_time(f.hour, f.minute, f.second, f.ms));
  if (!std::isfinite(t)) return kNan;
  t = f.zone_minutes ? t - *f.zone_minutes * kMsPerMinute : utc_from_local(agent, t);
  if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue) return kNan;
  return std::trunc(t);
}

// A cursor over text whose end reads as NUL.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  char peek(std::size_t ahead = 0) const { return i + ahead < s.size() ? s[i + ahead] : '\0'; }
  // A NUL inside the text counts as the end too, so the passes that ask this ignore whatever
  // follows it.
  bool at_end() const { return i >= s.size() || s[i] == '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  // Does no bounds check: the caller must have seen a digit at the cursor.
  int take_digit_value() { return s[i++] - '0'; }
  // Exactly `n` digits, or none (the cursor stays).
  std::optional<int> digits(int n) {
    int v = 0;
    for (int k = 0; k < n; ++k) {
      char c = peek(static_cast<std::size_t>(k));
      if (!is_digit(c)) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    // Moves only after all digits were seen, which lets a caller try something else at the same
    // place.
    i += static_cast<std::size_t>(n);
    return v;
  }
  // A run of digits: its count and value (the count stops adding at 18).
  std::pair<int, std::int64_t> run() {
    int n = 0;
    std::int64_t v = 0;
    while (is_digit(peek())) {
      // It is the value that stops at 18 digits, which keeps it inside 64 bits. The count goes on,
      // so callers can refuse a long run by its length.
      if (n < 18) v = v * 10 + (peek() - '0');
      ++n;
      ++i;
    }
    return {n, v};
  }
};

// The year of the interchange forms: a sign and six digits, or four digits.
// "-000000" is refused.
std::optional<double> iso_year(Cursor& c) {
  char sign = c.peek();
  if (sign == '+' || sign == '-') {
    // On failure the sign stays consumed; both callers give up on their pass then, so the cursor
    // is not used again.
    ++c.i;
    auto y = c.digits(6);
    if (!y || (sign == '-' && *y == 0)) return std::nullopt;
    return sign == '-' ? -*y : *y;
  }
  auto y = c.digits(4);
  if (!y) return std::nullopt;
  return *y;
}

// Hours (at most 23) and minutes (below 60) of an offset, as minutes.
std::optional<int> offset_minutes(int hours, int minutes) {
  if (hours > 23 || minutes >= 60) return std::nullopt;
  return hours * 60 + minutes;
}

// The zone of the interchange forms, when one follows: "Z", or a sign and
// HH or HH:MM (and HHMM when `compact`). False for a malformed zone.
bool iso_zone(Cursor& c, bool compact, Fields& f) {
  if (c.take('Z')) {
    f.zone_minutes = 0;
    return true;
  }
  // No zone is not an error. The field stays empty, and the caller or the composing step decides
  // what that means.
  if (c.peek() != '+' && c.peek() != '-') return true;
  int sign = c.peek() == '-' ? -1 : 1;
  ++c.i;
  auto hours = c.digits(2);
  if (!hours) return false;
  // Starting from 0 makes "+05" valid as 300 minutes. A failed read of two digits empties it, so
  // "+05:3" is refused. In compact form "+0530" gives 330.
  std::optional<int> minutes = 0;
  if (c.take(':')) {
    minutes = c.digits(2);
  } else if (compact && is_digit(c.peek())) {
    minutes = c.digits(2);
  }
  if (!minutes) return false;
  auto z = offset_minutes(*hours, *minutes);
  if (!z) return false;
  f.zone_minutes = sign * *z;
  return true;
}

// Pass 1: the interchange format exactly; none passes the text on.
std::optional<double> parse_strict(Agent& agent, std::string_view text) {
  Cursor c{text};
  Fields f;
  auto year = iso_year(c);
  if (!year) return std::nullopt;
  f.year = *year;
  bool has_time = false;
  if (c.take('-')) {
    auto m = c.digits(2);
    if (!m || *m < 1 || *m > 12) return std::nullopt;
    f.month = *m;
    if (c.take('-')) {
      auto d = c.digits(2);
      if (!d || *d < 1 || *d > 31) return std::nullopt;
      f.day = *d;
    }
  }
  if (c.take('T')) {
    has_time = true;
    auto h = c.digits(2);
    // A time needs at least hours and minutes; seconds and then exactly three digits of
    // milliseconds may follow.
    if (!h || *h > 24 || !c.take(':')) return std::nullopt;
    auto mi = c.digits(2);
    if (!mi || *mi >= 60) return std::nullopt;
    f.hour = *h;
    f.minute = *mi;
    if (c.take(':')) {
      auto s = c.digits(2);
      if (!s || *s >= 60) return std::nullopt;
      f.second = *s;
      if (c.take('.')) {
        auto ms = c.digits(3);
        if (!ms) return std::nullopt;
        f.ms = *ms;
      }
    }
    if (f.hour == 24 && (f.minute != 0 || f.second != 0 || f.ms != 0)) return std::nullopt;
    if (!iso_zone(c, false, f)) return std::nullopt;
  }
  // Compared with the full size and not with at_end, so trailing text, even a NUL, fails this
  // pass.
  if (c.i != text.size()) return std::nullopt;
  // A date alone is UTC, while a date with a time and no zone is local: "2020-01-01" is midnight
  // UTC, "2020-01-01T00:00" is local midnight.
  if (!has_time) f.zone_minutes = 0;
  double t = compose(agent, f);
  if (std::isnan(t)) return std::nullopt;
  return t;
}

bool is_space_unit(std::uint32_t u) {
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
         u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// The first 127 UTF-16 units, one byte each: white space as a space, U+2212
// as "-", Latin-1 as itself, anything else as "x"; then NUL.
struct Normalised {
  char bytes[128];
  std::size_t length = 0;
  std::string_view view() const { return std::string_view(bytes, length); }
};

void normalise(std::string_view text, Normalised& out) {
  std::size_t at = 0;
  while (at < text.size() && out.length < 127) {
    Wtf8CodePoint cp = wtf8_decode_at(text, at);
    // Moves at least one byte even for a decoded length of 0, so the loop is sure to end.
    at += cp.length == 0 ? 1 : cp.length;
    std::uint32_t u = cp.code_point;
    // A code point above U+FFFF takes two UTF-16 units and so gives two bytes, unless the first
    // one filled the last place.
    if (u >= 0x10000) {
      out.bytes[out.length++] = 'x';
      if (out.length < 127) out.bytes[out.length++] = 'x';
      continue;
    }
    char b;
    // Tested before the Latin-1 case, because U+00A0 is below 0x100 and would otherwise be copied
    // as itself.
    if (is_space_unit(u)) {
      b = ' ';
    } else if (u == 0x2212) {
      b = '-';
    } else if (u < 0x100) {
      b = static_cast<char>(u);
    } else {
      b = 'x';
    }
    out.bytes[out.length++] = b;
  }
  // The loop stops at 127, which leaves room for this byte in the array of 128.
  out.bytes[out.length] = '\0';
}

// Parsed is final even when the composed result is NaN, and Invalid ends the whole parse with NaN.
// Only Legacy lets the last pass try the text.
enum class Lenient : std::uint8_t { Parsed, Invalid, Legacy };

// Pass 2: the lenient interchange form.
Lenient parse_lenient(Agent& agent, std::string_view s, double& result) {
  Cursor c{s};
  Fields f;
  auto year = iso_year(c);
  if (!year) return Lenient::Legacy;
  f.year = *year;
  // The dash is taken only before a digit. In "2020-Jan" it stays, is then read as the sign of a
  // malformed zone, and the text goes to the legacy pass.
  if (c.peek() == '-' && is_digit(c.peek(1))) {
    ++c.i;
    auto m = c.digits(2);
    // Only month 0 is handed on. Month 13 goes through to composing, so "2020-13-01" ends as NaN
    // without reaching the legacy pass.
    if (!m || *m == 0) return Lenient::Legacy;
    f.month = *m;
    if (c.peek() == '-' && is_digit(c.peek(1))) {
      ++c.i;
      auto d = c.digits(2);
      if (!d || *d == 0) return Lenient::Legacy;
      f.day = *d;
    }
  }
  bool has_time = false;
  if (c.take('T')) {
    has_time = true;
    auto h = c.digits(2);
    // After a "T" there is no second try: "2020-01-01T5:00" lacks a two-digit hour and is NaN at
    // once.
    if (!h || !c.take(':')) return Lenient::Invalid;
    auto mi = c.digits(2);
    if (!mi) return Lenient::Invalid;
    f.hour = *h;
    f.minute = *mi;
    if (c.peek() == ':' && is_digit(c.peek(1))) {
      ++c.i;
      auto sec = c.digits(2);
      if (!sec) return Lenient::Legacy;
      f.second = *sec;
      if ((c.peek() == '.' || c.peek() == ',') && is_digit(c.peek(1))) {
        ++c.i;
        int n = 0;
        int ms = 0;
        while (is_digit(c.peek())) {
          // Digits after the third are counted but dropped, and a short fraction is filled up
          // below: ".5" is 500 ms, ".123456" is 123 ms.
          if (n < 3) ms = ms * 10 + (c.peek() - '0');
          ++n;
          ++c.i;
        }
        if (n > 9) return Lenient::Legacy;
        for (int k = n; k < 3; ++k) ms *= 10;
        f.ms = ms;
      }
    }
  }
  if (!iso_zone(c, true, f)) return Lenient::Legacy;
  if (!c.at_end()) return Lenient::Legacy;
  // The same rule as in the strict pass, except that a date alone may carry its own zone here, as
  // in "2020-01-01+02:00".
  if (!has_time && !f.zone_minutes) f.zone_minutes = 0;
  result = compose(agent, f);
  return Lenient::Parsed;
}

struct Zone {
  std::string_view name;
  int minutes;
};
// Searched in order by prefix, so "utc" has to come before "ut"; otherwise the "c" would be left
// behind as an unknown word.
constexpr Zone kZones[] = {{"gmt", 0},    {"utc", 0},    {"ut", 0},     {"z", 0},     {"edt", -240}, {"est", -300},
                           {"cdt", -300}, {"cst", -360}, {"mdt", -360}, {"mst", -420}, {"pdt", -420}, {"pst", -480},
                           {"wet", 0},    {"west", 60},  {"cet", 60},   {"cest", 120}, {"eet", 120},  {"eest", 180}};

// Folds only the text, so the name must already be in lower case. It tests a prefix and does not
// ask where the word ends.
bool matches_at(const Cursor& c, std::string_view lower_name) {
  for (std::size_t k = 0; k < lower_name.size(); ++k) {
    if (lower(c.peek(k)) != lower_name[k]) return false;
  }
  return true;
}

// With digits_end a digit ends the word as well, which a month name needs: "Mar5" stops before the
// 5.
bool ends_word(char c, bool digits_end) {
  return c == '\0' || c == ' ' || c == '(' || c == '-' || c == '/' || (digits_end && is_digit(c));
}

// Pass 3: the legacy tokens.
double parse_legacy(Agent& agent, std::string_view s) {
  Cursor c{s};
  Fields f;
  // Numbers from 1 to 31 can be a day, a month or a year. They are kept in the order found and
  // given a meaning only after the whole text has been read.
  int small[3] = {0, 0, 0};
  int small_count = 0;
  bool year_seen = false;
  bool month_name_seen = false;
  bool time_seen = false;
  // Run after each date part so that its dash is not taken for a sign: in "1-2-2020" the "-2"
  // would otherwise be read as a negative year.
  auto skip_separators = [&] {
    while (c.peek() == ',' || c.peek() == '-' || c.peek() == '.' || c.peek() == '/') ++c.i;
  };
  while (true) {
    char ch = c.peek();
    if (c.at_end()) break;
    if (ch == ' ') {
      ++c.i;
      continue;
    }
    if ((ch == '+' || ch == '-') && is_digit(c.peek(1))) {
      int sign = ch == '-' ? -1 : 1;
      ++c.i;
      // The same sign and digits mean a zone offset once a time has been read, and a signed year
      // before that.
      if (time_seen) {
        auto [n, v] = c.run();
        std::optional<int> z;
        if (n <= 2) {
          int minutes = 0;
          if (c.peek() == ':') {
            ++c.i;
            auto m = c.digits(2);
            if (!m) return kNan;
            minutes = *m;
          }
          z = offset_minutes(static_cast<int>(v), minutes);
        } else if (n <= 9) {
          // Drops trailing pairs until hours and minutes remain: "+053015" goes from 53015 to 530,
          // which splits into 5 and 30 and gives 330 minutes. Ten digits or more leave z empty and
          // fail.
          while (n > 4) {
            v /= 100;
            n -= 2;
          }
          z = offset_minutes(static_cast<int>(v / 100), static_cast<int>(v % 100));
        }
        if (!z) return kNan;
        f.zone_minutes = sign * *z;
        continue;
      }
      auto [n, v] = c.run();
      if (n > 9 || (sign < 0 && v == 0)) return kNan;
      f.year = static_cast<double>(sign * v);
      year_seen = true;
      skip_separators();
      continue;
    }
    if (ch == '+' || ch == '-') {
      ++c.i;
      continue;
    }
    if (is_digit(ch)) {
      std::size_t start = c.i;
      auto [n, v] = c.run();
      if (n <= 9 && c.peek() == ':') {
        ++c.i;
        f.hour = static_cast<double>(v);
        if (!is_digit(c.peek())) return kNan;
        int minute = c.peek() - '0';
        ++c.i;
        if (is_digit(c.peek())) minute = minute * 10 + (c.take_digit_value());
        f.minute = minute;
        f.second = 0;
        f.ms = 0;
        time_seen = true;
        // After the minutes only the end, a space or seconds may follow, so "10:30 pm" is read but
        // "10:30pm" is NaN.
        if (c.at_end() || c.peek() == ' ') continue;
        if (c.peek() != ':' || !is_digit(c.peek(1))) return kNan;
        ++c.i;
        int second = c.peek() - '0';
        ++c.i;
        if (is_digit(c.peek())) second = second * 10 + (c.take_digit_value());
        f.second = second;
        if ((c.peek() == '.' || c.peek() == ',') && is_digit(c.peek(1))) {
          ++c.i;
          auto [fn, fv] = c.run();
          if (fn > 9) return kNan;
          std::int64_t ms = fv;
          // Scales by the number of digits and not by the value, which keeps leading zeros right:
          // ".05" is two digits with value 5 and gives 50 ms.
          for (int k = fn; k > 3; --k) ms /= 10;
          for (int k = fn; k < 3; ++k) ms *= 10;
          f.ms = static_cast<double>(ms);
        }
        continue;
      }
      // Three to nine digits are a year taken as written, and a second year makes the text
      // invalid.
      if (n >= 3 && n <= 9) {
        if (year_seen) return kNan;
        f.year = static_cast<double>(v);
        year_seen = true;
        skip_separators();
        continue;
      }
      // Neither 0 nor a value from 32 up can be a day or month, so it is a two-digit year: 49 is
      // 2049 and 50 is 1950.
      if (n <= 2 && (v == 0 || v >= 32)) {
        if (year_seen) return kNan;
        f.year = static_cast<double>(v < 50 ? 2000 + v : 1900 + v);
        year_seen = true;
        skip_separators();
        continue;
      }
      if (n <= 2) {
        if (small_count == 3) return kNan;
        small[small_count++] = static_cast<int>(v);
        skip_separators();
        continue;
      }
      c.i = start;  // more than nine digits: a word
    }
    // Words.
    bool month_found = false;
    for (int m = 0; m < 12 && !month_found; ++m) {
      std::string_view name = kMonthNames[m];
      // Three letters decide, in either case; the rest of the word is skipped, so "Mar" and
      // "March" are the same.
      if (lower(c.peek()) == lower(name[0]) && lower(c.peek(1)) == lower(name[1]) && lower(c.peek(2)) == lower(name[2])) {
        f.month = m + 1;
        month_name_seen = true;
        month_found = true;
      }
    }
    if (month_found) {
      c.i += 3;
      while (!ends_word(c.peek(), true)) ++c.i;
      skip_separators();
      continue;
    }
    if (time_seen && (matches_at(c, "am") || matches_at(c, "pm"))) {
      // 12 am becomes hour 0, 12 pm stays 12 and 3 pm becomes 15. An hour of 13 with pm turns into
      // 25, which composing refuses.
      if (lower(c.peek()) == 'a') {
        if (f.hour > 12) return kNan;
        if (f.hour == 12) f.hour = 0;
      } else if (f.hour != 12) {
        f.hour += 12;
      }
      c.i += 2;
      continue;
    }
    bool zone_found = false;
    for (const Zone& z : kZones) {
      if (matches_at(c, z.name)) {
        f.zone_minutes = z.minutes;
        c.i += z.name.size();
        zone_found = true;
        break;
      }
    }
    if (zone_found) continue;
    if (ch == '(') {
      int depth = 0;
      // Skips a comment with any brackets nested in it; one that is never closed makes the text
      // invalid.
      do {
        if (c.at_end()) return kNan;
        if (c.peek() == '(') ++depth;
        if (c.peek() == ')') --depth;
        ++c.i;
      } while (depth > 0);
      continue;
    }
    // An unknown word is accepted only before any date or time part, as with the weekday in "Tue,
    // 5 Mar 2020".
    if (ch == ')' || time_seen || month_name_seen || year_seen || small_count > 0) return kNan;
    while (!ends_word(c.peek(), false)) ++c.i;
    skip_separators();
  }
  // A date has at most three parts, so "1 2 Mar 2020" is refused. The cases below can therefore
  // rely on a year and a month name not both coming with two small numbers.
  if (small_count + (year_seen ? 1 : 0) + (month_name_seen ? 1 : 0) >= 4) return kNan;
  auto two_digit = [](int y) { return y < 50 ? 2000 + y : (y < 100 ? 1900 + y : y); };
  switch (small_count) {
    case 0:
      if (!year_seen) return kNan;
      if (!month_name_seen) f.month = 1;
      f.day = 1;
      break;
    case 1:
      // With a month name the number is the day; without one it is the month, so "3/2020" is 1
      // March 2020.
      if (month_name_seen) {
        f.day = small[0];
      } else {
        f.month = small[0];
        f.day = 1;
      }
      break;
    case 2:
      // "2020/3/5" is 5 March 2020, "5 Mar 20" takes the second number as the year 2020, and "3/5"
      // is 5 March in the default year.
      if (year_seen) {
        f.month = small[0];
        f.day = small[1];
      } else if (month_name_seen) {
        f.day = small[0];
        f.year = two_digit(small[1]);
      } else {
        f.month = small[0];
        f.day = small[1];
      }
      break;
    default:
      // Three small numbers are read as month, day, year: "3/5/20" is 5 March 2020.
      f.month = small[0];
      f.day = small[1];
      f.year = two_digit(small[2]);
      break;
  }
  return compose(agent, f);
}

}  // namespace

double parse_date_string(Agent& agent, std::string_view text) {
  // Works on the raw text, so the copy is made only when this pass fails.
  if (auto strict = parse_strict(agent, text)) return *strict;
  Normalised copy;
  normalise(text, copy);
  double result = kNan;
  switch (parse_lenient(agent, copy.view(), result)) {
    case Lenient::Parsed:
      return result;
    case Lenient::Invalid:
      return kNan;
    case Lenient::Legacy:
      break;
  }
  return parse_legacy(agent, copy.view());
}

}  // namespace kelvo
