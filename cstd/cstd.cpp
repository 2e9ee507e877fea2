/*
 * Reads numbers from length-bounded text, prints doubles, computes a keyed 64-bit hash, quotes
 * text and finds line and column positions, all without locale or shared mutable state. Both
 * floating-point readers go through one template that strips blanks and sign, recognises inf, nan
 * and hexadecimal, and otherwise hands a scanned decimal extent to the converter, so rounding
 * happens once, for the result type. The %g formatter prints in scientific form first to learn the
 * rounded exponent, then reuses the fixed formatter or writes the exponent itself. The two hash
 * entries share their start and finish and must stay in step.
 */
#include "cstd/cstd.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace cstd {

namespace {

// The range '\t' to '\r' spans the codes 9 to 13: TAB, LF, VT, FF and CR. Unlike std::isspace, the
// test follows no locale and accepts a negative char.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t skip_space(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && is_space(text[i])) ++i;
  return i;
}

// Needs `pos` <= `length`: the unsigned subtraction would otherwise wrap to a huge count and let
// the loop read past the end. Only the text is folded, so `word` must be given in lower case.
bool matches_lower(const char* text, std::size_t length, std::size_t pos, std::string_view word) {
  if (length - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[pos + i]) != word[i]) return false;
  }
  return true;
}

// The extent of a decimal number at `pos`: digits, one optional '.', digits
// (one digit at least), then an exponent only when a digit follows 'e' and its
// optional sign. Returns `pos` when no number starts there.
std::size_t cstd_scan_decimal(const char* text, std::size_t length, std::size_t pos) {
  std::size_t i = pos;
  std::size_t digits = 0;
  while (i < length && is_digit(text[i])) ++i, ++digits;
  if (i < length && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < length && is_digit(text[j])) ++j, ++digits;
    // A point counts only beside a digit: "5." and ".5" are both taken whole, while a lone "."
    // leaves `digits` at 0 and the scan returns `pos`.
    if (digits > 0) i = j;
  }
  if (digits == 0) return pos;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    // `j` looks ahead while `i` stays before the 'e', so "2e+x" ends after the "2".
    std::size_t j = i + 1;
    if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < length && is_digit(text[j])) {
      while (j < length && is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Whether a decimal text whose conversion is out of range is huge (else tiny):
// the decimal exponent of its first nonzero digit.
bool decimal_is_huge(std::string_view number) {
  std::int64_t position = 0;  // decimal exponent of the digit being read
  std::int64_t leading = std::numeric_limits<std::int64_t>::min();
  std::size_t i = 0;
  std::int64_t int_digits = 0;
  while (i < number.size() && is_digit(number[i])) ++i, ++int_digits;
  for (std::size_t k = 0; k < i; ++k) {
    if (number[k] != '0') {
      // For "0012", int_digits is 4 and k is 2, so the digit 1 stands at 10^1.
      leading = int_digits - 1 - static_cast<std::int64_t>(k);
      break;
    }
  }
  if (i < number.size() && number[i] == '.') {
    ++i;
    position = -1;
    while (i < number.size() && is_digit(number[i])) {
      // Only the first nonzero digit is recorded. In "0.001e-400" it stands at 10^-3, the sum
      // below is -403, and the text is tiny.
      if (leading == std::numeric_limits<std::int64_t>::min() && number[i] != '0') leading = position;
      --position, ++i;
    }
  }
  std::int64_t exponent = 0;
  if (i < number.size()) {  // 'e'
    ++i;
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      // Growth stops once the exponent passes 2^40, so a long run of exponent digits cannot
      // overflow the 64-bit value.
      if (exponent < (std::int64_t{1} << 40)) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return leading + exponent >= 0;
}

// Short decimal texts whose digits and power of ten are both exact doubles
// convert with one correctly rounded operation.
bool fast_decimal(const char* first, const char* last, double& out) {
  std::uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  const char* p = first;
  for (; p < last && is_digit(*p); ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  if (p < last && *p == '.') {
    for (++p; p < last && is_digit(*p); ++p, ++digits, ++fraction)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  }
  // Up to 15 digits stay below 2^53, so the mantissa converts to double exactly. A longer run may
  // have wrapped `mantissa`, but it leaves here before that value is used. Leading zeros count as
  // digits too, which costs only the shortcut.
  if (digits > 15) return false;
  int exponent = 0;
  if (p < last) {  // 'e', an optional sign and at least one digit
    ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    for (; p < last; ++p) {
      exponent = exponent * 10 + (*p - '0');
      // This keeps `exponent` from overflowing and loses nothing: with at most 15 fraction digits,
      // an exponent above 100 cannot come back within the ±22 tested below.
      if (exponent > 100) return false;
    }
    if (negative) exponent = -exponent;
  }
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  int e10 = exponent - fraction;
  if (e10 < -22 || e10 > 22) return false;
  double m = static_cast<double>(mantissa);
  // 10^22 is the largest power of ten a double holds exactly. Negative powers are not exact, so
  // the code divides by the positive one: "12.5" becomes 125 / 10, a single rounding.
  out = e10 < 0 ? m / kPowers[-e10] : m * kPowers[e10];
  return true;
}

// Expects an extent found by cstd_scan_decimal, without a sign. The shortcut serves double only,
// because narrowing its result to float would round a second time.
template <class Float>
Float convert_decimal(const char* first, const char* last) {
  if constexpr (std::is_same_v<Float, double>) {
    double fast = 0;
    if (fast_decimal(first, last, fast)) return fast;
  }
  Float value = 0;
  auto r = std::from_chars(first, last, value, std::chars_format::general);
  // std::from_chars leaves `value` untouched when the result is out of range and does not say in
  // which direction, so the text itself decides between infinity and zero.
  if (r.ec == std::errc::result_out_of_range) {
    value = decimal_is_huge(std::string_view(first, static_cast<std::size_t>(last - first)))
                ? std::numeric_limits<Float>::infinity()
                : Float{0};
  }
  return value;
}

// The value is mantissa × 2^exponent, plus something below the mantissa's last bit when `sticky`
// is set. "1.8" gives mantissa 0x18 and exponent -4: 24 / 16 = 1.5.
struct HexMantissa {
  unsigned __int128 mantissa = 0;
  std::int64_t exponent = 0;  // binary
  bool sticky = false;        // a nonzero digit was dropped
  std::size_t used = 0;       // 0: no digit
};

HexMantissa cstd_scan_hex_mantissa(const char* text, std::size_t length, std::size_t pos) {
  HexMantissa h;
  std::size_t i = pos;
  bool point = false;
  bool any = false;
  constexpr unsigned __int128 kTopNibble = static_cast<unsigned __int128>(0xF) << 124;
  for (; i < length; ++i) {
    if (text[i] == '.') {
      if (point) break;
      point = true;
      continue;
    }
    int d = hex_value(text[i]);
    if (d < 0) break;
    any = true;
    // Another digit is shifted in only while the top four bits are clear, so the multiplication by
    // 16 cannot overflow. Leading zeros leave the mantissa at 0 and use up no room.
    if ((h.mantissa & kTopNibble) == 0) {
      h.mantissa = h.mantissa * 16 + static_cast<unsigned>(d);
      if (point) h.exponent -= 4;
    } else {
      if (d != 0) h.sticky = true;
      // A digit dropped before the point still scales the number by 16, while one dropped after it
      // only matters for rounding.
      if (!point) h.exponent += 4;
    }
  }
  // With `used` at 0, parse_prefix falls back to the decimal reader, which takes just the "0" of
  // "0x".
  if (!any) return {};
  if (i < length && (text[i] == 'p' || text[i] == 'P')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < length && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j < length && is_digit(text[j])) {
      std::int64_t e = 0;
      constexpr std::int64_t kCap = std::int64_t{1} << 40;
      for (; j < length && is_digit(text[j]); ++j) {
        e = e * 10 + (text[j] - '0');
        // The exponent saturates, but the loop goes on so that `used` covers all its digits.
        if (e > kCap) e = kCap;
      }
      h.exponent += negative ? -e : e;
      i = j;
    }
  }
  h.used = i - pos;
  return h;
}

// Correctly rounded conversion of a hexadecimal mantissa to a float with
// `precision` significant bits and the given exponent range.
template <class Float>
Float convert_hex(const HexMantissa& h) {
  constexpr int kPrecision = std::numeric_limits<Float>::digits;              // 53 or 24
  constexpr std::int64_t kMaxExp = std::numeric_limits<Float>::max_exponent - 1;  // 1023 or 127
  constexpr std::int64_t kMinNormal = 1 - kMaxExp;                            // -1022 or -126
  constexpr std::int64_t kMinSub = kMinNormal - (kPrecision - 1);             // -1074 or -149
  if (h.mantissa == 0) return 0;
  int bit_length = 128 - (h.mantissa >> 64 != 0 ? std::countl_zero(static_cast<std::uint64_t>(h.mantissa >> 64))
                                                 : 64 + std::countl_zero(static_cast<std::uint64_t>(h.mantissa)));
  // `e` is the binary exponent of the leading one bit: mantissa 0x18 has 5 bits, and with exponent
  // -4 that gives e = 0, as 1.5 requires. A zero mantissa has no such bit and returned earlier.
  std::int64_t e = bit_length - 1 + h.exponent;
  if (e > kMaxExp) return std::numeric_limits<Float>::infinity();
  if (e < kMinSub - 1) return 0;
  // The value lies from half the smallest subnormal up to just below it. Exactly half is a tie and
  // goes to the even neighbour, 0; anything more rounds up.
  if (e == kMinSub - 1) {
    bool power_of_two = (h.mantissa & (h.mantissa - 1)) == 0;
    return power_of_two && !h.sticky ? Float{0} : std::numeric_limits<Float>::denorm_min();
  }
  // Subnormals have fewer significant bits: at e = kMinSub just one is kept. Cutting to that width
  // here means std::ldexp does not round again.
  int keep = e >= kMinNormal ? kPrecision : static_cast<int>(e - kMinSub + 1);
  int drop = bit_length - keep;
  std::uint64_t kept;
  if (drop <= 0) {
    // The mantissa has at most `keep` bits here, so the shift fits in 64 bits. `sticky` cannot be
    // set, since digits are dropped only from a mantissa of 125 bits or more.
    kept = static_cast<std::uint64_t>(h.mantissa) << -drop;
  } else {
    unsigned __int128 one = 1;
    kept = static_cast<std::uint64_t>(h.mantissa >> drop);
    unsigned __int128 rest = h.mantissa & ((one << drop) - 1);
    unsigned __int128 half = one << (drop - 1);
    // Rounds to nearest, ties to even, and a dropped nonzero digit turns a tie into "above half".
    // For a float, 0x1000003 with drop 1 gives kept 0x800001 and rest equal to half; kept is odd,
    // so it becomes 0x800002.
    if (rest > half || (rest == half && (h.sticky || (kept & 1) != 0))) ++kept;
  }
  // kept × 2^(e - keep + 1); a carry to 2^keep is exact and may overflow.
  return static_cast<Float>(std::ldexp(static_cast<Float>(kept), static_cast<int>(e - keep + 1)));
}

// The sign is part of the bit pattern, so parse_prefix returns this value without passing it
// through `sign`.
template <class Float>
Float quiet_nan(bool negative);
template <>
double quiet_nan<double>(bool negative) {
  return std::bit_cast<double>(negative ? ~std::uint64_t{0} : 0x7FFFFFFFFFFFFFFFull);
}
template <>
float quiet_nan<float>(bool negative) {
  return std::bit_cast<float>(negative ? 0xFFC00000u : 0x7FC00000u);
}

// Tries the words, then hexadecimal, then decimal. `used` counts from the start of the text,
// blanks and sign included, and is 0 on failure even if those were passed over.
template <class Float>
std::pair<std::size_t, Float> parse_prefix(const char* text, std::size_t length) {
  std::size_t i = skip_space(text, length);
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  auto sign = [&](Float v) { return negative ? -v : v; };
  // The length test comes first because it also guards the read of text[i]; `i` never exceeds
  // `length`, so the subtraction cannot wrap.
  if (length - i >= 3 && (lower(text[i]) == 'i' || lower(text[i]) == 'n')) {
    if (matches_lower(text, length, i, "inf")) {
      std::size_t n = matches_lower(text, length, i, "infinity") ? 8 : 3;
      return {i + n, sign(std::numeric_limits<Float>::infinity())};
    }
    if (matches_lower(text, length, i, "nan")) {
      std::size_t end = i + 3;
      // The parenthesised part is taken only when it is closed and holds just letters, digits and
      // '_'. "nan(a-b)" therefore uses 3 bytes and "nan()" uses 5.
      if (end < length && text[end] == '(') {
        std::size_t j = end + 1;
        while (j < length && (is_digit(text[j]) || (lower(text[j]) >= 'a' && lower(text[j]) <= 'z') || text[j] == '_'))
          ++j;
        if (j < length && text[j] == ')') end = j + 1;
      }
      return {end, quiet_nan<Float>(negative)};
    }
  }
  if (i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    HexMantissa h = cstd_scan_hex_mantissa(text, length, i + 2);
    if (h.used != 0) return {i + 2 + h.used, sign(convert_hex<Float>(h))};
  }
  std::size_t end = cstd_scan_decimal(text, length, i);
  if (end == i) return {0, 0};
  return {end, sign(convert_decimal<Float>(text + i, text + end))};
}

}  // namespace

NumberRead cstd_parse_number_prefix(const char* text, std::size_t length) {
  auto [used, value] = parse_prefix<double>(text, length);
  return {used, value};
}

FloatRead cstd_strtod(const char* text, std::size_t length) {
  auto [used, value] = parse_prefix<float>(text, length);
  return {used, value};
}

IntRead cstd_atoi(const char* text, std::size_t length) {
  std::size_t i = skip_space(text, length);
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Blanks or a sign without a digit count as nothing read, so `used` goes back to 0.
  if (i >= length || !is_digit(text[i])) return {};
  // The magnitude saturates well beyond the 32-bit range; the clamp below
  // gives the same result for every larger one.
  std::int64_t magnitude = 0;
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  while (i < length && is_digit(text[i])) {
    // The multiplication runs only from below 2^31, so it stays far inside 64 bits. Later digits
    // are still stepped over, and `used` includes them.
    if (magnitude < kCap) magnitude = magnitude * 10 + (text[i] - '0');
    ++i;
  }
  std::int64_t v = negative ? -magnitude : magnitude;
  if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
  return {static_cast<std::int32_t>(v), i};
}

namespace {

std::string non_finite_text(double value) {
  // NaN is tested first because it compares false with everything; its sign can only be had from
  // the sign bit.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string cstd_trim_fraction_zeros(std::string text) {
  // Without this guard "100" would be cut to "1". For the same reason cstd_format_g passes only
  // the part before the 'e'.
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string cstd_format_fixed(double value, int decimals) {
  if (!std::isfinite(value)) return non_finite_text(value);
  if (decimals < 0) decimals = 0;
  char small[64];
  // Rounding can carry to 16 integer digits; with the sign, the point and 40 decimals that makes
  // 58 characters, which fits the 64.
  if (std::fabs(value) < 1e15 && decimals <= 40) {
    auto r = std::to_chars(small, small + sizeof small, value, std::chars_format::fixed, decimals);
    return std::string(small, r.ptr);
  }
  // The longest fixed form of a double is about 310 integer digits.
  std::string buffer(static_cast<std::size_t>(decimals) + 330, '\0');
  // The largest double needs 309 integer digits, a sign and a point, so the 330 extra bytes
  // suffice for any value.
  auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  buffer.resize(static_cast<std::size_t>(r.ptr - buffer.data()));
  return buffer;
}

std::string cstd_format_g(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buffer[32];
  // Five decimals after the leading digit make six significant ones. The exponent is read after
  // rounding: 999999.5 prints as 1.00000e+06 and so takes the exponent form.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 5);
  std::string_view sci(buffer, static_cast<std::size_t>(r.ptr - buffer));
  std::size_t e = sci.find('e');
  int exponent = 0;
  // std::from_chars accepts a '-' but not a '+', so a plus sign is skipped.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  // 5 - exponent decimals keep six significant digits: 123456 (exponent 5) gets none, and 0.0001
  // (exponent -4) gets 9, which are then trimmed.
  if (exponent >= -4 && exponent <= 5) return cstd_trim_fraction_zeros(cstd_format_fixed(value, 5 - exponent));
  std::string out = cstd_trim_fraction_zeros(std::string(sci.substr(0, e)));
  out += exponent < 0 ? "e-" : "e+";
  int magnitude = exponent < 0 ? -exponent : exponent;
  // The exponent has at least two digits, as in printf: "1e-05", but "1e+100".
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

namespace {

// `b` must lie in 1 to 63, since a shift by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  // The order of the steps is part of the algorithm: each one uses words changed by those before
  // it.
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

// Takes at most 8 bytes and gives 0 for none. Building the word by shifts makes the hash the same
// on any host byte order and needs no alignment.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(p[i]) << (8 * i);
  return v;
}

// The last block (the length in the top byte over the tail bytes) and the
// finalisation rounds.
std::uint64_t sip_finish(SipState& s, std::uint64_t last) {
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

SipState sip_start(std::uint64_t k0, std::uint64_t k1) {
  return SipState{k0 ^ kSipHashInit[0], k1 ^ kSipHashInit[1], k0 ^ kSipHashInit[2], k1 ^ kSipHashInit[3]};
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  SipState s = sip_start(k0, k1);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = load_le(p + i, 8);
    // Each block enters v3 before the round and v0 after it; sip_finish and siphash13_u64 follow
    // the same pattern.
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The tail has 0 to 7 bytes, so the top byte is free for the length modulo 256. For 15 bytes,
  // one full block is followed by 7 tail bytes under the value 15.
  return sip_finish(s, (std::uint64_t(n & 0xFF) << 56) | load_le(p + i, n - i));
}

// Must equal siphash13 over the word's eight little-endian bytes: one full block, then a last
// block with no tail and only the length 8.
std::uint64_t siphash13_u64(std::uint64_t k0, std::uint64_t k1, std::uint64_t word) {
  SipState s = sip_start(k0, k1);
  s.v3 ^= word;
  s.round();
  s.v0 ^= word;
  return sip_finish(s, std::uint64_t(8) << 56);
}

std::string cstd_quote_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\f': out += "\\f"; break;
      default:
        // The unsigned copy matters: where char is signed, bytes from 0x80 up would compare below
        // 0x20 and be escaped, breaking UTF-8 text.
        if (b < 0x20 || b == 0x7F) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

TextPlace cstd_text_place(std::string_view text, std::size_t offset, TextPlace from) {
  if (offset > text.size()) offset = text.size();
  // Counting only runs forward, so a start beyond the target is dropped. A start that is kept must
  // come from the same text, because its line and column are taken as they are.
  if (from.offset > offset) from = TextPlace{};
  for (std::size_t i = from.offset; i < offset; ++i) {
    const char c = text[i];
    // A CR before LF adds neither line nor column; the LF then ends the line. The look ahead uses
    // the whole text, not `offset`, so a count stopped between the two continues correctly.
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++from.line;
      from.column = 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++from.column;
    }
  }
  // Storing the clamped offset lets the result serve as `from` in a later call.
  from.offset = offset;
  return from;
}

}  // namespace cstd
