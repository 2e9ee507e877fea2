// Radix conversion: digit text in radix 2 to 36 and the parser back.
#include <algorithm>
#include <bit>
#include <cmath>

#include "kelvo-safe/numerus/radix.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

namespace {

constexpr std::size_t kSplitMinDigits = 32;
constexpr std::size_t kSplitDivideMin = 8;
// Chunks folded one by one before parsing switches to pairwise joins.
constexpr std::size_t kParseLeafChunks = 32;

struct ChunkBase {
  Digit base;
  unsigned power;
};

// Largest power of the radix not above the limit.
ChunkBase chunk_base(std::uint32_t radix, Digit limit) {
  ChunkBase c{radix, 1};
  while (c.base <= limit / radix) {
    c.base *= radix;
    ++c.power;
  }
  return c;
}

// The largest power below 2^64, for division and multiplication.
ChunkBase digit_base(std::uint32_t radix) { return chunk_base(radix, ~Digit{0}); }

void check_radix(std::uint32_t radix) {
  if (radix < 2 || radix > 36) detail::fail("The radix must be within 2...36");
}

struct PowerEntry {
  BigUint value;
  std::uint64_t power;
};

// The `count` least significant values of r in radix R, least first; a
// constant radix divides by multiplication.
// Aligned to a cache line: its short loop runs much slower when it happens
// to straddle one, which any change elsewhere in the library can cause.
template <std::uint32_t R>
__attribute__((aligned(64))) void put_values(Digit r, unsigned count, std::uint32_t radix, std::vector<std::uint8_t>& out) {
  const Digit b = R ? R : radix;
  for (unsigned i = 0; i < count; ++i) {
    out.push_back(static_cast<std::uint8_t>(r % b));
    r /= b;
  }
}

// Repeated division by the chunk base: `power` values per division, zeros
// included, then the values of the last digit until it becomes zero.
void simple_digits(BigUint&& x, ChunkBase chunk, std::uint32_t radix, std::vector<std::uint8_t>& out) {
  const auto put = radix == 10 ? put_values<10> : put_values<0>;
  while (x.size() >= 2) {
    Digit r = detail::div_digit_in_place(x.digits_mut(), chunk.base);
    biguint_normalize(x);
    put(r, chunk.power, radix, out);
  }
  Digit last = x.size() ? x[0] : 0;
  while (last) {
    out.push_back(static_cast<std::uint8_t>(last % radix));
    last /= radix;
  }
  x.release();
}

void radix_digits_split(BigUint&& x, ChunkBase chunk, const std::vector<PowerEntry>& table, std::size_t k,
                        std::vector<std::uint8_t>& out, std::uint32_t radix) {
  if (k >= table.size()) detail::fail("power table level out of bounds");
  std::size_t m = out.size();
  const PowerEntry& entry = table[k];
  if (!x.is_inline() && x.size() >= kSplitDivideMin) {
    DivRem qr = biguint_div_rem(x, entry.value);
    x.release();
    if (biguint_cmp(qr.quotient, entry.value) >= 0) detail::fail("assertion failed: high chunk below the radix power");
    if (biguint_cmp(qr.remainder, entry.value) >= 0) detail::fail("assertion failed: low chunk below the radix power");
    radix_digits_split(std::move(qr.remainder), chunk, table, k - 1, out, radix);
    radix_digits_split(std::move(qr.quotient), chunk, table, k - 1, out, radix);
    return;
  }
  simple_digits(std::move(x), chunk, radix, out);
  std::size_t want = m + 2 * entry.power;
  if (out.size() > want) detail::fail("arithmetic overflow in radix digits");
  out.resize(want, 0);
}

void to_ascii(std::vector<std::uint8_t>& out) {
  for (std::uint8_t& v : out) v = static_cast<std::uint8_t>(v < 10 ? '0' + v : 'a' + (v - 10));
}

}  // namespace

std::vector<std::uint8_t> biguint_to_radix_digits(const BigUint& v, std::uint32_t radix) {
  check_radix(radix);
  if (v.is_zero()) return {'0'};
  std::uint64_t bits = biguint_bit_length(v);
  std::vector<std::uint8_t> out;
  if (std::has_single_bit(radix)) {
    unsigned b = static_cast<unsigned>(std::countr_zero(radix));
    Digit mask = (Digit{1} << b) - 1;
    out.reserve((bits + b - 1) / b);
    DigitSlice d = v.digits();
    if (64 % b == 0) {
      for (std::size_t i = 0; i + 1 < d.size(); ++i) {
        Digit x = d[i];
        for (unsigned j = 0; j < 64 / b; ++j, x >>= b) out.push_back(static_cast<std::uint8_t>(x & mask));
      }
      for (Digit x = d.back(); x; x >>= b) out.push_back(static_cast<std::uint8_t>(x & mask));
    } else {
      Digit acc = 0;
      unsigned have = 0;
      for (Digit x : d) {
        // Fill the accumulator's high bits from x, emitting whole values.
        if (have) {
          Digit value = acc | ((x << have) & mask);
          out.push_back(static_cast<std::uint8_t>(value));
          unsigned used = b - have;
          x >>= used;
          have = 64 - used;
        } else {
          have = 64;
        }
        while (have >= b) {
          out.push_back(static_cast<std::uint8_t>(x & mask));
          x >>= b;
          have -= b;
        }
        acc = x;
      }
      if (have) out.push_back(static_cast<std::uint8_t>(acc));
      while (!out.empty() && out.back() == 0) out.pop_back();
    }
    to_ascii(out);
    return out;
  }
  double log2r = radix == 10 ? 3.321928094887362 : std::log2(static_cast<double>(radix));
  double estimate = std::ceil(static_cast<double>(bits) / log2r);
  out.reserve(estimate >= 0 && estimate < 18446744073709551616.0 ? static_cast<std::size_t>(estimate) : 0);
  ChunkBase chunk = digit_base(radix);
  BigUint copy = v;
  if (copy.size() < kSplitMinDigits) {
    simple_digits(std::move(copy), chunk, radix, out);
  } else {
    std::vector<PowerEntry> table;
    table.reserve(32);
    table.push_back({biguint_from_u64(chunk.base), chunk.power});
    std::size_t half = copy.size() / 2 + 1;
    while (table.back().value.size() <= half) {
      const PowerEntry& last = table.back();
      PowerEntry next{biguint_mul(last.value, last.value), 2 * last.power};
      table.push_back(std::move(next));
    }
    radix_digits_split(std::move(copy), chunk, table, table.size() - 1, out, radix);
    while (!out.empty() && out.back() == 0) out.pop_back();
  }
  to_ascii(out);
  return out;
}

BigUint biguint_from_pow2_digits(std::span<const std::uint8_t> values, unsigned b) {
  std::size_t w = 64 / b;
  std::size_t count = values.size() / w + (values.size() % w != 0);
  if (count >= (std::size_t{1} << 60)) detail::fail(detail::kCapacityOverflow);
  BigUint r = BigUint::with_capacity(count);
  for (std::size_t start = 0; start < values.size(); start += w) {
    std::size_t end = std::min(values.size(), start + w);
    Digit digit = 0;
    for (std::size_t i = end; i-- > start;) digit = (digit << b) | values[i];
    r.push(digit);
  }
  biguint_normalize(r);
  return r;
}

namespace {

int digit_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

BigUint from_pow2_accumulated(const std::vector<std::uint8_t>& values, unsigned b) {
  std::size_t n = values.size();
  std::size_t cap;
  if (n > (~std::size_t{0}) / b) {
    cap = std::size_t{1} << 58;
  } else {
    cap = (n * b + 63) / 64;
  }
  BigUint r = BigUint::with_capacity(cap);
  Digit acc = 0;
  unsigned pos = 0;
  for (std::uint8_t v : values) {
    acc |= static_cast<Digit>(v) << pos;
    pos += b;
    if (pos >= 64) {
      r.push(acc);
      pos -= 64;
      acc = pos ? static_cast<Digit>(v) >> (b - pos) : 0;
    }
  }
  if (pos) r.push(acc);
  biguint_normalize(r);
  return r;
}

// Digit values (most significant first) folded chunk by chunk: each step
// multiplies the whole accumulator by the chunk base, so it is quadratic and
// serves short texts and the leaves of the split below.
BigUint from_chunked(const std::uint8_t* values, std::size_t n, std::uint32_t radix, ChunkBase chunk) {
  double estimate = std::ceil(std::log2(static_cast<double>(radix)) * static_cast<double>(n) / 64.0);
  BigUint r = BigUint::with_capacity(static_cast<std::size_t>(estimate));
  std::size_t h = n % chunk.power;
  if (h == 0) h = chunk.power;
  Digit first = 0;
  for (std::size_t i = 0; i < h; ++i) first = first * radix + values[i];
  r.push(first);
  for (std::size_t start = h; start < n; start += chunk.power) {
    if (r[r.size() - 1] != 0) r.push(0);
    Digit* p = r.data();
    detail::u128 carry = 0;
    for (std::size_t i = 0, len = r.size(); i < len; ++i) {
      detail::u128 t = static_cast<detail::u128>(p[i]) * chunk.base + carry;
      p[i] = static_cast<Digit>(t);
      carry = t >> 64;
    }
    Digit group = 0;
    for (std::size_t i = start; i < start + chunk.power; ++i) group = group * radix + values[i];
    if (biguint_add_into(r.digits_mut(), DigitSlice(&group, 1))) detail::fail("arithmetic overflow in digit fold");
  }
  biguint_normalize(r);
  return r;
}

// Long texts: the digits are cut from the least significant end into leaves
// of kParseLeafChunks chunks, each folded as above, and neighbouring values
// are joined pairwise (low + high * base^width) with the width doubling at
// every level, so the work follows the multiplication's cost.
BigUint from_split(const std::vector<std::uint8_t>& values, std::uint32_t radix) {
  ChunkBase chunk = digit_base(radix);
  std::size_t n = values.size();
  std::size_t leaf = kParseLeafChunks * chunk.power;
  if (n <= leaf) return from_chunked(values.data(), n, radix, chunk);
  std::vector<BigUint> parts;
  parts.reserve(n / leaf + 1);
  for (std::size_t end = n; end > 0;) {
    std::size_t start = end > leaf ? end - leaf : 0;
    parts.push_back(from_chunked(values.data() + start, end - start, radix, chunk));
    end = start;
  }
  // base^kParseLeafChunks: the weight of one leaf.
  BigUint weight = biguint_pow(biguint_from_u64(chunk.base), static_cast<std::uint32_t>(kParseLeafChunks));
  while (parts.size() > 1) {
    std::size_t joined = 0;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
      if (i + 1 == parts.size()) {
        parts[joined++] = std::move(parts[i]);
        break;
      }
      BigUint high = biguint_mul(parts[i + 1], weight);
      parts[i + 1].release();
      biguint_add_assign(high, parts[i]);
      parts[i].release();
      parts[joined++] = std::move(high);
    }
    parts.resize(joined);
    if (parts.size() > 1) weight = biguint_mul(weight, weight);
  }
  return std::move(parts[0]);
}

}  // namespace

ParseBigIntResult biguint_from_radix_digits(std::string_view text, std::uint32_t radix) {
  // A radix outside 2 to 36 would loop forever building the chunk base.
  check_radix(radix);
  if (text.empty()) return ParseBigIntError{ParseBigIntErrorKind::Empty};
  if (text[0] == '+') {
    if (text.size() == 1) return ParseBigIntError{ParseBigIntErrorKind::Empty};
    if (text[1] != '+') {
      text.remove_prefix(1);
      if (text[0] == '_') return ParseBigIntError{ParseBigIntErrorKind::InvalidDigit};
    }
  } else if (text[0] == '_') {
    return ParseBigIntError{ParseBigIntErrorKind::InvalidDigit};
  }
  std::vector<std::uint8_t> values;
  values.reserve(text.size());
  for (char ch : text) {
    if (ch == '_') continue;
    int v = digit_value(static_cast<std::uint8_t>(ch));
    if (v < 0 || static_cast<std::uint32_t>(v) >= radix) return ParseBigIntError{ParseBigIntErrorKind::InvalidDigit};
    values.push_back(static_cast<std::uint8_t>(v));
  }
  if (std::has_single_bit(radix)) {
    std::reverse(values.begin(), values.end());
    unsigned b = static_cast<unsigned>(std::countr_zero(radix));
    if (64 % b == 0) return biguint_from_pow2_digits(values, b);
    return from_pow2_accumulated(values, b);
  }
  return from_split(values, radix);
}

std::string parse_bigint_error_text(ParseBigIntError error) {
  return std::string("ParseBigIntError { kind: ") +
         (error.kind == ParseBigIntErrorKind::Empty ? "Empty" : "InvalidDigit") + " }";
}

}  // namespace kelvo::numerus
