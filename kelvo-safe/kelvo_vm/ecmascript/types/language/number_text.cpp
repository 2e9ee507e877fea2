// Number to text and text to number.
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// Indexed by digit value, 0 to 35, so no radix above 36 can be written with it.
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

void push_decimal(NumberTextBuffer& out, std::int64_t i) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.push(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

Value text_value(Heap& heap, std::string_view text) { return string_from_text(heap, text); }

// The text of an integer of at most seven characters (-999999 to 9999999)
// as a small string, its digits written from the end; none for another.
std::optional<Value> small_integer_text(std::int64_t i) {
  if (i < -999999 || i > 9999999) return std::nullopt;
  char buf[8];
  std::size_t at = sizeof buf;
  std::uint64_t m = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  // Runs once even for 0, which gives "0". For -42 the digits fill the last two places and the
  // sign goes before them.
  do {
    buf[--at] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (i < 0) buf[--at] = '-';
  return Value::small_string(*SmallString::from_text(std::string_view(buf + at, sizeof buf - at)));
}

}  // namespace

// Splits the shortest scientific form into digits and an exponent, then picks a layout by n, the
// place of the decimal point counted from the first digit. 123.45 is first written as 1.2345e+02,
// so the digits are 12345, k is 5 and n is 3, and the text is 123, a point and 45.
NumberTextBuffer number_to_decimal_text(double x) {
  NumberTextBuffer out;
  if (std::isnan(x)) {
    out.push("NaN");
    return out;
  }
  // Both zeros end here, before the sign is looked at, so -0 gives "0" without a minus.
  if (x == 0) {
    out.push("0");
    return out;
  }
  if (std::isinf(x)) {
    out.push(x > 0 ? "Infinity" : "-Infinity");
    return out;
  }
  // Shortest round-trip digits (nearest, ties to even) in scientific form.
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific);
  std::string_view s(sci, static_cast<std::size_t>(r.ptr - sci));
  std::size_t epos = s.find('e');
  char digits[20];
  int k = 0;
  for (std::size_t i = 0; i < epos; ++i) {
    if (s[i] != '.') digits[k++] = s[i];
  }
  int e = 0;
  // from_chars refuses a leading plus, so it is stepped over; a minus is left for it to read.
  std::from_chars(s.data() + epos + (s[epos + 1] == '+' ? 2 : 1), s.data() + s.size(), e);
  int n = e + 1;
  std::string_view d(digits, static_cast<std::size_t>(k));
  if (x < 0) out.push("-");
  // Whole numbers of up to 21 digits are padded with zeros: 1e20 has k = 1 and n = 21, while 1e21
  // has n = 22 and falls through to the exponent form.
  if (k <= n && n <= 21) {
    out.push(d);
    for (int i = 0; i < n - k; ++i) out.push("0");
  } else if (0 < n && n <= 21) {
    out.push(d.substr(0, static_cast<std::size_t>(n)));
    out.push(".");
    out.push(d.substr(static_cast<std::size_t>(n)));
  } else if (-6 < n && n <= 0) {
    // Plain notation reaches down to 0.000001, where n is -5 and five zeros go before the digit.
    // For 1e-7 n is -6, which takes the last branch.
    out.push("0.");
    for (int i = 0; i < -n; ++i) out.push("0");
    out.push(d);
  } else {
    out.push(d.substr(0, 1));
    if (k > 1) {
      out.push(".");
      out.push(d.substr(1));
    }
    out.push(n - 1 >= 0 ? "e+" : "e-");
    push_decimal(out, n - 1 >= 0 ? n - 1 : 1 - n);
  }
  return out;
}

Value number_to_string_value(Heap& heap, Value v) {
  if (v.tag() == Tag::Integer) {
    if (std::optional<Value> small = small_integer_text(v.int_payload())) return *small;
    NumberTextBuffer out;
    push_decimal(out, v.int_payload());
    return text_value(heap, out.text());
  }
  return text_value(heap, number_to_decimal_text(number_to_f64(heap, v)).text());
}

Value property_key_to_string_value(Heap& heap, PropertyKey key) {
  // Callers must pass a string or integer key, since anything else ends in fatal_unreachable. Only
  // an integer key has its text made here.
  switch (key.tag_byte()) {
    case 4:
      return Value::heap(Tag::String, key.handle());
    case 5:
      return key.as_value();
    case 8: {
      if (std::optional<Value> small = small_integer_text(key.integer_value())) return *small;
      NumberTextBuffer out;
      push_decimal(out, key.integer_value());
      return text_value(heap, out.text());
    }
    default:
      fatal_unreachable("property key is not a string or integer");
  }
}

std::string integer_to_radix_text(std::int64_t i, int radix) {
  std::string out;
  out.reserve(65);
  // Negating in unsigned arithmetic gives the right magnitude for INT64_MIN too, where -i would
  // overflow.
  std::uint64_t mag = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  // Digits come out lowest first and are reversed together with the sign: -255 in radix 16
  // collects f, f and -, and becomes "-ff". The radix must be 2 to 36, as 1 would never bring mag
  // down to 0.
  do {
    out.push_back(kDigits[mag % static_cast<std::uint64_t>(radix)]);
    mag /= static_cast<std::uint64_t>(radix);
  } while (mag != 0);
  if (i < 0) out.push_back('-');
  std::reverse(out.begin(), out.end());
  if (!utf8_is_valid(out)) engine_fatal("ASCII digits");
  return out;
}

// Works out the fraction first, because rounding it can carry into the integer part, and only then
// the integer digits. The fraction stops once it is within half a gap between doubles, not at the
// full exact expansion.
std::string number_to_radix_text(int radix, double x) {
  if (std::isnan(x)) return "NaN";
  if (x == 0) return "0";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  double r = radix;
  double a = std::fabs(x);
  double integer = std::floor(a);
  double fraction = a - integer;
  double next = std::nextafter(a, INFINITY);
  // delta is half the distance to the next double up. For the largest double that neighbour is
  // infinity, so the half gap 2^970 is given outright; for subnormals half the gap would round to
  // 0, so delta is held at 2^-1074.
  double delta = std::isinf(next) ? std::ldexp(1.0, 970) : std::max(0.5 * (next - a), std::ldexp(1.0, -1074));
  std::string frac;
  if (fraction > delta) {
    while (true) {
      // fraction and delta are scaled together, so delta stays the tolerance in units of the
      // current digit. For 0.5 in radix 2 the first step yields digit 1 and leaves 0, which gives
      // "0.1".
      fraction *= r;
      delta *= r;
      int digit = static_cast<int>(fraction);
      frac.push_back(kDigits[digit]);
      fraction -= digit;
      // Rounds up when the rest is over half, or exactly half after an odd digit, and the next
      // digit up is still within delta of the value.
      if ((fraction > 0.5 || (fraction == 0.5 && (digit & 1))) && fraction + delta > 1) {
        while (true) {
          // The carry removes digits equal to radix - 1 rather than turning them to 0, since
          // trailing fraction zeros are not printed. With no digit left it goes into the integer
          // part.
          if (frac.empty()) {
            integer += 1;
            break;
          }
          char last = frac.back();
          int value = last <= '9' ? last - '0' : last - 'a' + 10;
          if (value == radix - 1) {
            frac.pop_back();
            continue;
          }
          frac.back() = kDigits[value + 1];
          break;
        }
        break;
      }
      if (!(fraction > delta)) break;
    }
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
  }
  std::string digits;
  // Here the low digits lie beyond a double's 53 bits of precision and are written as 0. For 2^60
  // in radix 2 the loop runs seven times and leaves 2^53 for the fmod loop.
  while (integer / r >= 9007199254740992.0) {
    digits.push_back('0');
    integer /= r;
  }
  do {
    double rem = std::fmod(integer, r);
    digits.push_back(kDigits[static_cast<int>(rem)]);
    integer = (integer - rem) / r;
  } while (integer > 0);
  std::string out;
  if (x < 0) out.push_back('-');
  out.append(digits.rbegin(), digits.rend());
  if (!frac.empty()) {
    out.push_back('.');
    out.append(frac);
  }
  return out;
}

std::string number_to_fixed_string(double x, int f) {
  if (std::isnan(x) || std::isinf(x)) return std::string(number_to_decimal_text(x).text());
  double a = std::fabs(x);
  std::string body;
  if (f <= 20 && a < 9007199254740992.0) {
    unsigned __int128 n = 0;
    // Below 2^-75 even f = 20 gives less than 10^20 / 2^75, about 0.003, so n stays 0. The limit
    // also keeps shift at 127 or less, inside the width of the 128-bit type.
    if (a >= std::ldexp(1.0, -75)) {
      std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
      std::uint64_t e = bits >> 52;
      std::uint64_t m = (bits & ((1ull << 52) - 1)) | (e != 0 ? (1ull << 52) : 0);
      if (e == 0) e = 1;
      // a equals m * 2^(e - 1075). m is below 2^53 and 10^20 below 2^67, so the product stays
      // under 2^120 and is exact.
      unsigned __int128 p = m;
      for (int i = 0; i < f; ++i) p *= 10;
      int shift = 1075 - static_cast<int>(e);
      if (shift <= 0) {
        n = p;
      } else {
        // n is the scaled value rounded to an integer, with an exact half going up: 2.5 with f = 0
        // gives 3, while 1.005 with f = 2 gives 1.00, since its double lies just under 1.005.
        n = p >> shift;
        unsigned __int128 rem = p - (n << shift);
        if (rem >= (static_cast<unsigned __int128>(1) << (shift - 1))) n += 1;
      }
    }
    std::string digits;
    // Padding to f + 1 digits leaves one in front of the point: 0.05 with f = 2 has n = 5, padded
    // to 005 and printed as 0.05.
    do {
      digits.push_back(static_cast<char>('0' + static_cast<int>(n % 10)));
      n /= 10;
    } while (n != 0);
    while (digits.size() < static_cast<std::size_t>(f) + 1) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    body = digits.substr(0, digits.size() - static_cast<std::size_t>(f));
    if (f > 0) body += "." + digits.substr(digits.size() - static_cast<std::size_t>(f));
    return (std::signbit(x) && x != 0 ? "-" : "") + body;
  }
  if (a >= 1e21) return std::string(number_to_decimal_text(x).text());
  char buf[512];
  // |x| = m * 2^-b with m odd: an exact tie at f digits needs b = f + 1.
  int exp2;
  double mant = std::frexp(a, &exp2);
  std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(mant, 53));
  int b = 53 - exp2;
  while (m != 0 && (m & 1) == 0) {
    m >>= 1;
    --b;
  }
  if (b == f + 1) {
    // For a tie, one digit more than asked gives the exact value, ending in 5; that digit is
    // dropped and the rest goes up by one. 2^-22 with f = 21 is 0.0000002384185791015625 and
    // becomes 0.000000238418579101563.
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, f + 1);
    std::string t(buf, static_cast<std::size_t>(r.ptr - buf));
    t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    int i = static_cast<int>(t.size()) - 1;
    while (true) {
      if (i < 0) {
        t.insert(t.begin(), '1');
        break;
      }
      if (t[static_cast<std::size_t>(i)] == '.') {
        --i;
        continue;
      }
      if (t[static_cast<std::size_t>(i)] == '9') {
        t[static_cast<std::size_t>(i)] = '0';
        --i;
        continue;
      }
      ++t[static_cast<std::size_t>(i)];
      break;
    }
    body = t;
  } else {
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, f);
    body.assign(buf, static_cast<std::size_t>(r.ptr - buf));
  }
  return (x < 0 ? "-" : "") + body;
}

Value number_to_fixed_text(Heap& heap, Value x, int digits) {
  return string_from_owned(heap, number_to_fixed_string(number_to_f64(heap, x), digits));
}

// An empty answer means the call was not handled here, and no error is raised for it. It is given
// for a receiver that is not a number and for a digit count that is not an Integer in 0 to 100.
std::optional<Value> number_to_fixed_fast(Heap& heap, Value this_value, std::span<const Value> arguments) {
  if (!this_value.is_number()) return std::nullopt;
  int f = 0;
  if (!arguments.empty() && !arguments[0].is_undefined()) {
    Value a = arguments[0];
    if (a.tag() != Tag::Integer || a.int_payload() < 0 || a.int_payload() > 100) return std::nullopt;
    f = static_cast<int>(a.int_payload());
  }
  return number_to_fixed_text(heap, this_value, f);
}

namespace {

// Significant digits in scientific form: the digits without the point, and
// the decimal exponent of the first one.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

DecimalDigits parse_scientific(std::string_view s) {
  DecimalDigits out;
  std::size_t epos = s.find('e');
  for (std::size_t i = 0; i < epos; ++i) {
    if (s[i] != '.') out.digits.push_back(s[i]);
  }
  std::from_chars(s.data() + epos + (s[epos + 1] == '+' ? 2 : 1), s.data() + s.size(), out.exponent);
  return out;
}

DecimalDigits scientific_digits(double a, int precision) {
  char buf[832];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision);
  return parse_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// Keeps the first p digits, adding one with carry when `up`.
void keep_digits(DecimalDigits& d, std::size_t p, bool up) {
  d.digits.resize(p);
  if (!up) return;
  // All nines leave i at 0: "999" turns to "000", then to "100" with the exponent raised by one,
  // so the digit count stays p. p must be at least 1.
  std::size_t i = p;
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  if (i > 0) {
    ++d.digits[i - 1];
  } else {
    d.digits[0] = '1';
    ++d.exponent;
  }
}

// The first p significant digits of the exact value of a finite a > 0,
// rounded once to nearest with an exact tie going to the larger digits.
// The correctly rounded p + 1 digits decide it unless their last digit is
// 5 (the only case where rounding twice can differ from rounding once, and
// the only one where a tie is possible); then the exact expansion (at most
// 767 significant digits) is read.
DecimalDigits rounded_significant_digits(double a, int p) {
  const auto n = static_cast<std::size_t>(p);
  DecimalDigits d = scientific_digits(a, p);
  if (d.digits[n] != '5') {
    bool up = d.digits[n] > '5';
    keep_digits(d, n, up);
    return d;
  }
  // 1.45 with p = 2 needs this: three digits round to 145, but the double is 1.44999..., so its
  // exact third digit is 4 and the result is 1.4, not 1.5.
  DecimalDigits exact = scientific_digits(a, 800);
  bool up = exact.digits[n] >= '5';
  keep_digits(exact, n, up);
  return exact;
}

void append_exponent(std::string& out, int e) {
  // The exponent is not padded, where to_chars writes at least two digits: 5 becomes e+5, not
  // e+05.
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  out += std::to_string(e < 0 ? -e : e);
}

}  // namespace

// A negative digits asks for the shortest round-trip digits; otherwise it is the count after the
// point, so digits + 1 significant ones are kept. 12345 with digits = 2 keeps 123 with exponent 4
// and gives 1.23e+4.
std::string number_to_exponential_text(double x, int digits) {
  if (!std::isfinite(x)) return std::string(number_to_decimal_text(x).text());
  std::string out = x < 0 ? "-" : "";
  double a = std::fabs(x);
  DecimalDigits d;
  if (a == 0) {
    d.digits.assign(static_cast<std::size_t>(digits < 0 ? 1 : digits + 1), '0');
  } else if (digits < 0) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    d = parse_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  } else {
    d = rounded_significant_digits(a, digits + 1);
  }
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  append_exponent(out, d.exponent);
  return out;
}

std::string number_to_precision_text(double x, int precision) {
  if (!std::isfinite(x)) return std::string(number_to_decimal_text(x).text());
  std::string out = x < 0 ? "-" : "";
  double a = std::fabs(x);
  const auto p = static_cast<std::size_t>(precision);
  DecimalDigits d;
  if (a == 0) {
    d.digits.assign(p, '0');
  } else {
    d = rounded_significant_digits(a, precision);
  }
  // Read after rounding, which may have raised it, so the layout fits the printed digits. 999.9
  // with precision 3 rounds to 100 with exponent 3 and gives 1.00e+3.
  int e = d.exponent;
  if (e < -6 || e >= precision) {
    out.push_back(d.digits[0]);
    if (p > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    append_exponent(out, e);
  } else if (e >= 0) {
    const auto integer_digits = static_cast<std::size_t>(e) + 1;
    out.append(d.digits, 0, integer_digits);
    if (integer_digits < p) {
      out.push_back('.');
      out.append(d.digits, integer_digits);
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-(e + 1)), '0');
    out += d.digits;
  }
  return out;
}

// --- Text to number ------------------------------------------------------------

namespace {

bool is_js_white_space(std::uint32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::size_t leading_white_space_length(std::string_view t) {
  std::size_t start = 0;
  while (start < t.size()) {
    Wtf8CodePoint cp = wtf8_decode_at(t, start);
    if (!is_js_white_space(cp.code_point)) break;
    start += cp.length;
  }
  return start;
}

std::string_view drop_trailing(std::string_view t) {
  std::size_t end = t.size();
  while (end > 0) {
    // Steps back to the first byte of the last code point, so end never cuts a sequence in two.
    std::size_t b = end - 1;
    while (b > 0 && wtf8_is_continuation(static_cast<std::uint8_t>(t[b]))) --b;
    Wtf8CodePoint cp = wtf8_decode_at(t, b);
    if (!is_js_white_space(cp.code_point)) break;
    end = b;
  }
  return t.substr(0, end);
}

std::string_view trim(std::string_view t) {
  return drop_trailing(t.substr(leading_white_space_length(t)));
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any radix used, so the single test d >= radix turns away non-digits too.
  return 99;
}

// Correctly rounded reading of a validated unsigned decimal literal.
double read_decimal(std::string_view t) {
  double value = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: the decimal exponent of the first non-zero
    // digit decides between infinity and zero.
    long exp10 = 0;
    std::size_t epos = t.find_first_of("eE");
    std::string_view mant = t.substr(0, epos);
    if (epos != std::string_view::npos) {
      std::string_view ex = t.substr(epos + 1);
      bool neg = !ex.empty() && ex[0] == '-';
      if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.remove_prefix(1);
      long v = 0;
      // v stops growing once past 100000, so a long exponent cannot overflow it.
      for (char c : ex) v = v > 100000 ? v : v * 10 + (c - '0');
      exp10 = neg ? -v : v;
    }
    std::size_t dot = mant.find('.');
    long first = static_cast<long>(mant.find_first_of("123456789"));
    long pos = dot == std::string_view::npos ? static_cast<long>(mant.size()) : static_cast<long>(dot);
    // A digit just before the point has exponent 0, hence the extra 1 on that side. 1e400 gives 0
    // + 400 and so infinity; 0.001e-400 gives -3 - 400 and so 0.
    long magnitude = (first < pos ? pos - first - 1 : pos - first) + exp10;
    return magnitude >= 0 ? INFINITY : 0.0;
  }
  return value;
}

}  // namespace

double string_to_f64(std::string_view text) {
  std::string_view t = trim(text);
  std::size_t n = t.size();
  if (n == 0 || t == "0" || t == "+0" || t == "0.0" || t == "+0.0") return 0.0;
  if (t == "-0" || t == "-0.0") return -0.0;
  if (t == "Infinity" || t == "+Infinity") return INFINITY;
  if (t == "-Infinity") return -INFINITY;
  if (n >= 2 && t[0] == '0') {
    int radix = 0;
    char p = t[1];
    if (p == 'b' || p == 'B') radix = 2;
    if (p == 'o' || p == 'O') radix = 8;
    if (p == 'x' || p == 'X') radix = 16;
    if (radix != 0) {
      std::string_view digits = t.substr(2);
      if (digits.empty()) return NAN;
      std::uint64_t small = 0;
      bool fits = true;
      double wide = 0;
      for (char c : digits) {
        int d = digit_value(c);
        if (d >= radix) return NAN;
        if (fits) {
          // small is at most 2^32 - 1 before each step, so this cannot overflow 64 bits. wide is
          // built alongside, with one rounding per digit through fma, and is the answer once small
          // passes 32 bits.
          small = small * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
          if (small > 0xFFFFFFFFull) fits = false;
        }
        wide = std::fma(wide, radix, d);
      }
      return fits ? static_cast<double>(small) : wide;
    }
  }
  if (t[0] == 'I' || t[0] == 'i') return NAN;
  for (char c : t) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return NAN;
  }
  // Grammar: [sign] (digits [. digits?] | . digits) [(e|E) [sign] digits]
  std::size_t i = 0;
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  std::size_t body_start = i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++int_digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return NAN;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return NAN;
  }
  if (i != n) return NAN;
  // The sign is cut off because from_chars refuses a plus; negating afterwards also turns a zero
  // into -0, as for "-0.00".
  double v = read_decimal(t.substr(body_start));
  return negative ? -v : v;
}

Value string_to_number(Heap& heap, Value s) {
  LossyUtf8 text = wtf8_to_string_lossy(string_bytes(heap, s));
  return number_from_f64(heap, string_to_f64(text.text()));
}

std::string_view trim_string_white_space(std::string_view text) { return trim(text); }

std::string_view skip_leading_string_white_space(std::string_view text) {
  return text.substr(leading_white_space_length(text));
}

std::string_view drop_trailing_string_white_space(std::string_view text) { return drop_trailing(text); }

}  // namespace kelvo
