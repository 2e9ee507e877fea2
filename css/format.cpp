#include "css/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cstd/cstd.h"

namespace css {
namespace {

__extension__ typedef unsigned __int128 Wide;

// The fixed-point text of a finite non-integer x below 1e9 in magnitude with
// 0 to 9 decimals, rounded to nearest with ties to even on the exact binary
// value, as the general conversion writes it (a '-' for every negative x);
// false where the exact scaled value does not fit, and the caller converts.
bool fixed_digits(double x, int decimals, char* out, std::size_t& size) {
  if (decimals < 0 || decimals > 9 || !(std::fabs(x) < 1e9)) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return false;  // subnormal
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int shift = 1075 - biased;  // x = mantissa / 2^shift
  if (shift <= 0 || shift > 100) return false;
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const Wide scaled = static_cast<Wide>(mantissa) * scale;
  Wide q = scaled >> shift;
  const Wide rest = scaled & ((Wide{1} << shift) - 1);
  const Wide half = Wide{1} << (shift - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  const auto rounded = static_cast<std::uint64_t>(q);  // below 2^64: |x| < 1e9 and at most 9 decimals
  // The widths the callers use split by constants, which compile to multiplications.
  std::uint64_t whole = 0, fraction = 0;
  switch (decimals) {
    case 4:
      whole = rounded / 10000;
      fraction = rounded % 10000;
      break;
    case 6:
      whole = rounded / 1000000;
      fraction = rounded % 1000000;
      break;
    default:
      whole = rounded / scale;
      fraction = rounded % scale;
  }
  std::size_t n = 0;
  if (bits >> 63) out[n++] = '-';
  n = static_cast<std::size_t>(std::to_chars(out + n, out + 40, whole).ptr - out);
  if (decimals > 0) {
    out[n++] = '.';
    for (int i = decimals; i-- > 0;) {
      out[n + static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    n += static_cast<std::size_t>(decimals);
  }
  size = n;
  return true;
}

}  // namespace

void css_format_number(double x, int decimals, std::string& out) {
  if (!std::isfinite(x)) {
    out += '0';
    return;
  }
  // Range-tested before the conversion to an integer, which truncates: x is
  // whole when it converts back to itself.
  if (std::fabs(x) < 1e9 && static_cast<double>(static_cast<std::int64_t>(x)) == x) {
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(x));
    out.append(digits, r.ptr);
    return;
  }
  char small[128];
  std::string large;
  std::string_view fixed;
  std::size_t exact_size = 0;
  const bool exact = fixed_digits(x, decimals, small, exact_size);
  if (exact) {
    fixed = std::string_view(small, exact_size);
  } else if (auto r = std::to_chars(small, small + sizeof small, x, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
             r.ec == std::errc()) {
    fixed = std::string_view(small, static_cast<std::size_t>(r.ptr - small));
  } else {
    large = cstd::cstd_format_fixed(x, decimals);
    fixed = large;
  }
  if (fixed.size() > 63) fixed = fixed.substr(0, 63);
  if (exact ? decimals > 0 : fixed.find('.') != std::string_view::npos) {
    while (!fixed.empty() && fixed.back() == '0') fixed.remove_suffix(1);
    if (!fixed.empty() && fixed.back() == '.') fixed.remove_suffix(1);
  }
  if (fixed == "-0") fixed = "0";
  out += fixed;
}

std::string css_format_number(double x, int decimals) {
  std::string out;
  css_format_number(x, decimals, out);
  return out;
}

}  // namespace css
