// The fast paths against the plain ones on random operands around every size
// threshold: products against a schoolbook product written here, with the
// processor's carry-chain kernels (the MULX rows, the ADC/SBB addition rows)
// and without them; quotients and remainders
// against their definition (q * d + r = u, r < d) for the long and the block
// division; decimal text both ways against a digit-by-digit fold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvo-safe/numerus/tests/test_support.h"

namespace kelvo::numerus {
namespace {

using namespace testing;

std::vector<Digit> random_digits(std::size_t n, std::uint64_t& state) {
  std::vector<Digit> out(n);
  for (Digit& d : out) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    d = z ^ (z >> 31);
  }
  // Some operands with runs of all-ones and zero digits, the carry edges.
  if (n > 4 && state % 3 == 0) {
    for (std::size_t i = 0; i < n / 4; ++i) out[i] = kMax;
    out[n / 2] = 0;
  }
  if (n > 0 && out.back() == 0) out.back() = 1;
  return out;
}

BigUint value(const std::vector<Digit>& d) { return BigUint::from_slice(DigitSlice(d.data(), d.size())); }

std::vector<Digit> reference_product(const std::vector<Digit>& a, const std::vector<Digit>& b) {
  using u128 = unsigned __int128;
  std::vector<Digit> r(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    Digit carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      u128 t = static_cast<u128>(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<Digit>(t);
      carry = static_cast<Digit>(t >> 64);
    }
    r[i + b.size()] = carry;
  }
  while (!r.empty() && r.back() == 0) r.pop_back();
  return r;
}

struct KernelSwitch {
  explicit KernelSwitch(bool allowed) { biguint_allow_carry_chain_kernels(allowed); }
  ~KernelSwitch() { biguint_allow_carry_chain_kernels(true); }
};

// Lengths on both sides of the schoolbook, Karatsuba and Toom-3 limits (40
// and 150 digits), and Toom-3 over Toom-3.
const std::size_t kLengths[] = {1, 2, 3, 4, 5, 7, 39, 40, 41, 42, 63, 64, 65, 81, 82, 149, 150, 151, 152,
                                255, 256, 257, 301, 302, 455, 520, 1000};

TEST(Kernels, ProductsMatchTheSchoolbookProductBothWays) {
  for (bool fast : {true, false}) {
    KernelSwitch kernels(fast);
    std::uint64_t state = fast ? 1 : 2;
    for (std::size_t n : kLengths) {
      // Balanced, slightly unbalanced and very unbalanced shapes.
      for (std::size_t m : {n, n > 1 ? n - 1 : n, n / 3 + 1, 2 * n + 3}) {
        std::vector<Digit> a = random_digits(n, state), b = random_digits(m, state);
        EXPECT_EQ(digits_of(biguint_mul(value(a), value(b))), reference_product(a, b))
            << "kernel " << fast << ", " << n << " x " << m << " digits";
      }
    }
    // All-ones operands carry through every digit (and give Toom-3 its
    // largest evaluations).
    for (std::size_t n : {41, 151, 457}) {
      std::vector<Digit> ones(n, kMax);
      EXPECT_EQ(digits_of(biguint_mul(value(ones), value(ones))), reference_product(ones, ones)) << n;
    }
  }
}

// q * d + r = u with r < d, which fixes q and r.
void expect_division(const BigUint& u, const BigUint& d, const std::string& what) {
  DivRem qr = biguint_div_rem(u, d);
  EXPECT_TRUE(biguint_cmp(qr.remainder, d) < 0) << what;
  BigUint back = biguint_mul(qr.quotient, d);
  biguint_add_assign(back, qr.remainder);
  EXPECT_EQ(digits_of(back), digits_of(u)) << what;
}

TEST(Kernels, QuotientsAndRemaindersMeetTheirDefinition) {
  for (bool fast : {true, false}) {
    KernelSwitch kernels(fast);
    std::uint64_t state = fast ? 3 : 5;
    // Divisor lengths around the long division's limit (quotients of 40
    // digits) and its halvings, odd lengths that split unevenly; dividends a
    // digit longer, around the limit longer, up to twice as long and more.
    for (std::size_t n : {2, 3, 40, 41, 42, 64, 81, 82, 83, 129, 163, 257, 520, 777}) {
      for (std::size_t extra : {std::size_t{0}, std::size_t{1}, std::size_t{40}, std::size_t{41}, n / 2, n - 1, n,
                                n + 1, n + 7, 3 * n}) {
        std::vector<Digit> d = random_digits(n, state), u = random_digits(n + extra, state);
        const std::string what = std::to_string(n + extra) + " / " + std::to_string(n);
        expect_division(value(u), value(d), what);
        // Divisors with a top digit of 1 (shifted by 63 bits) and of all ones.
        d.back() = 1;
        expect_division(value(u), value(d), what + ", top digit 1");
        std::fill(d.begin(), d.end(), kMax);
        expect_division(value(u), value(d), what + ", all ones");
      }
    }
  }
}

// Quotients of all-ones digits with the largest remainder: every block's
// top digits meet the divisor's, the steps that take the quotient B^h - 1
// and add the divisor back; and random quotients with no remainder.
TEST(Kernels, AllOnesQuotientsComeBackExactly) {
  for (bool fast : {true, false}) {
    KernelSwitch kernels(fast);
    std::uint64_t state = fast ? 9 : 10;
    for (std::size_t n : {41, 130, 257, 520}) {
      for (std::size_t m : {n - 1, n, n + 1, n + 5, 2 * n}) {
        BigUint d = value(random_digits(n, state));
        d[n - 1] |= Digit{1} << 63;
        for (bool all_ones : {true, false}) {
          BigUint q = all_ones ? value(std::vector<Digit>(m, kMax)) : value(random_digits(m, state));
          BigUint r = d;
          biguint_sub_assign(r, biguint_from_u64(all_ones ? 1 : 0));
          if (!all_ones) r = BigUint();
          BigUint u = biguint_mul(q, d);
          biguint_add_assign(u, r);
          DivRem qr = biguint_div_rem(u, d);
          EXPECT_EQ(digits_of(qr.quotient), digits_of(q)) << n << " / " << m << ", all ones " << all_ones;
          EXPECT_EQ(digits_of(qr.remainder), digits_of(r)) << n << " / " << m << ", all ones " << all_ones;
        }
      }
    }
  }
}

// One-digit divisors go through the divisor's reciprocal: shifts of 0, 1,
// 32 and 63 bits, and the radix powers that printing divides by.
TEST(Kernels, OneDigitQuotientsMeetTheirDefinition) {
  std::uint64_t state = 7;
  const Digit divisors[] = {3, 10, 0xFFFFFFFFull, 0x100000001ull, 10000000000000000000ull, 12157665459056928801ull,
                            Digit{1} << 63, kMax, 0x7FFFFFFFFFFFFFFFull};
  for (Digit d : divisors) {
    for (std::size_t n : {1, 2, 5, 100}) {
      std::vector<Digit> u = random_digits(n, state);
      DivRemDigit qr = biguint_div_rem_digit(value(u), d);
      EXPECT_LT(qr.remainder, d) << d << ", " << n << " digits";
      BigUint back = qr.quotient;
      biguint_mul_u64(back, d);
      biguint_add_assign(back, biguint_from_u64(qr.remainder));
      EXPECT_EQ(digits_of(back), digits_of(value(u))) << d << ", " << n << " digits";
    }
  }
}

TEST(Kernels, DecimalTextMatchesADigitByDigitFold) {
  for (bool fast : {true, false}) {
    KernelSwitch kernels(fast);
    std::uint64_t state = fast ? 4 : 6;
    for (std::size_t n : {1, 2, 31, 32, 33, 64, 65, 520, 1000}) {
      BigUint v = value(random_digits(n, state));
      std::vector<std::uint8_t> digits = biguint_to_radix_digits(v, 10);
      std::string text(digits.rbegin(), digits.rend());
      // The text read back one decimal digit at a time.
      BigUint folded;
      for (char c : text) {
        biguint_mul_u64(folded, 10);
        biguint_add_assign(folded, biguint_from_u64(static_cast<std::uint64_t>(c - '0')));
      }
      EXPECT_EQ(digits_of(folded), digits_of(v)) << n << " digits";
      ParseBigIntResult parsed = biguint_from_radix_digits(text, 10);
      ASSERT_TRUE(parsed.ok()) << n << " digits";
      EXPECT_EQ(digits_of(parsed.value()), digits_of(v)) << n << " digits";
    }
  }
}

}  // namespace
}  // namespace kelvo::numerus
