// Every operation against the results of an independent integer
// implementation, recorded in oracle/golden.txt (see make_golden.py there).
// Each case runs through every calling form (borrowed, consumed, mixed) of the
// operation, and every result must also be normalised and keep the sign invariant.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/numerus/numerus.h"

namespace kelvo::numerus {
namespace {

// Xors each byte in before multiplying, the FNV-1a order. Passing an earlier result as h continues
// the same stream, which lets a digest be built piece by piece.
std::uint64_t fnv(const std::uint8_t* data, std::size_t n, std::uint64_t h = 0xCBF29CE484222325ull) {
  for (std::size_t i = 0; i < n; ++i) {
    h ^= data[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

// Zero padding keeps the text at 16 characters, so digests compare as plain strings; the 17th byte
// holds the terminator.
std::string hex64(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Hashes the sign byte, then each digit as 8 bytes, lowest first, so the result does not depend on
// the host's byte order. The numeric values of Sign enter the hash, and changing them would
// invalidate the recorded digests.
std::string digest(const SignedBigInt& v) {
  std::uint8_t s = static_cast<std::uint8_t>(v.sign);
  std::uint64_t h = fnv(&s, 1);
  for (Digit d : v.magnitude.digits()) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(d >> (8 * i));
    h = fnv(bytes, 8, h);
  }
  return hex64(h);
}

// Gives a magnitude the sign a non-negative signed value would have, so unsigned and signed
// results can be checked against the same recorded digest.
std::string digest(const BigUint& v) { return digest(SignedBigInt{BigUint(v), v.is_zero() ? Sign::NoSign : Sign::Plus}); }

// Normalised magnitude and the NoSign-iff-zero invariant.
::testing::AssertionResult canonical(const SignedBigInt& v) {
  const BigUint& m = v.magnitude;
  // Zero has no digits, so the size is tested before the top digit is read.
  if (m.size() && m[m.size() - 1] == 0) return ::testing::AssertionFailure() << "top digit is zero";
  if ((v.sign == Sign::NoSign) != m.is_zero()) return ::testing::AssertionFailure() << "sign invariant broken";
  return ::testing::AssertionSuccess();
}

// A deterministic generator: the same seed yields the same digits on every run. The recorded
// results belong to those exact operands, so the constants, shifts and their order must not
// change.
struct SplitMix {
  std::uint64_t state;
  std::uint64_t next() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

BigUint from_hex(const std::string& hex) {
  ParseBigIntResult r = biguint_from_radix_digits(hex, 16);
  EXPECT_TRUE(r.ok()) << hex;
  return std::move(r).value();
}

// The kind decides how many fields are read from the rest of the line: one for hex, ones and pow2,
// and a digit count plus a seed for the random kinds.
SignedBigInt make_operand(const std::string& sign, const std::string& kind, std::istringstream& args) {
  BigUint m;
  if (kind == "hex") {
    std::string hex;
    args >> hex;
    m = from_hex(hex);
  } else if (kind == "ones") {
    std::size_t n;
    args >> n;
    m = BigUint::zeroed(n);
    // n digits of all ones make 2^(64n) - 1, where carries run through the whole length.
    for (Digit& d : m.digits_mut()) d = ~Digit{0};
  } else if (kind == "pow2") {
    std::uint64_t k;
    args >> k;
    // The exponent splits into whole digits and leftover bits: k = 130 shifts by 2 digits and 2
    // bits, giving {0, 0, 4}.
    m = biguint_shift_left(biguint_from_u64(1), k / 64, static_cast<unsigned>(k % 64));
  } else {
    std::size_t n;
    std::uint64_t seed;
    args >> n >> seed;
    SplitMix g{seed};
    std::vector<Digit> ds(n);
    for (Digit& d : ds) d = g.next();
    // The top digit is shaped by kind. rand keeps it non-zero so the length stays n, randtop sets
    // its high bit, and topone makes it 1, which leaves 63 leading zero bits.
    if (kind == "rand" && ds.back() == 0) ds.back() = 1;
    if (kind == "randtop") ds.back() |= Digit{1} << 63;
    if (kind == "topone") ds.back() = 1;
    m = BigUint::from_slice(ds);
  }
  biguint_normalize(m);
  // Runs after normalising, because only then does an all-zero operand count as zero. Zero gets
  // NoSign whatever sign the line gives, as canonical requires.
  Sign s = m.is_zero() ? Sign::NoSign : (sign == "-" ? Sign::Minus : Sign::Plus);
  return SignedBigInt{std::move(m), s};
}

// The consuming forms take over their operands, so they get a duplicate and the stored one stays
// usable for the next form and the next case.
SignedBigInt copy(const SignedBigInt& v) { return SignedBigInt{v.magnitude, v.sign}; }

// The library returns the characters least significant first, so they are reversed into reading
// order.
std::string radix_text(const BigUint& v, std::uint32_t radix) {
  std::vector<std::uint8_t> d = biguint_to_radix_digits(v, radix);
  return std::string(d.rbegin(), d.rend());
}

class Oracle : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so the file is read again each time. V lines define
  // operands; other lines are kept whole under their operation's name.
  void SetUp() override {
    std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/numerus/tests/oracle/golden.txt");
    ASSERT_TRUE(in) << "golden file missing";
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string op;
      ls >> op;
      if (op == "V") {
        std::string id, sign, kind;
        ls >> id >> sign >> kind;
        // emplace keeps the first operand if an id appears twice.
        values_.emplace(id, make_operand(sign, kind, ls));
      } else {
        // Operand names are looked up only when a test runs the case, so a case line may come
        // before the V lines it refers to.
        cases_[op].push_back(line);
      }
    }
  }

  const SignedBigInt& value(const std::string& id) {
    auto it = values_.find(id);
    if (it == values_.end()) ADD_FAILURE() << "unknown operand " << id;
    return it->second;
  }

  // Runs `check` on every case line of the operation; asserts there were some.
  template <typename F>
  void each(const std::string& op, F check) {
    // Indexing creates an empty list for an unknown operation, and the assertion then fails.
    // Without it, a misspelt name would pass with no case run.
    const auto& lines = cases_[op];
    ASSERT_FALSE(lines.empty()) << op;
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      std::istringstream ls(line);
      std::string name;
      // Consumes the operation name, so the callback's first read is the first operand.
      ls >> name;
      check(ls);
    }
  }

  std::map<std::string, SignedBigInt> values_;
  std::map<std::string, std::vector<std::string>> cases_;
};

// Binds the expression once, so a call that consumes its operands runs a single time for both
// checks, and the reference keeps a temporary result alive through them.
#define EXPECT_RESULT(value, want)  \
  do {                              \
    const auto& v_ = (value);       \
    EXPECT_TRUE(canonical(v_));     \
    EXPECT_EQ(digest(v_), (want));  \
  } while (0)

TEST_F(Oracle, AddAndSubtractInEveryForm) {
  for (bool subtract : {false, true}) {
    each(subtract ? "sub" : "add", [&](std::istringstream& ls) {
      std::string a, b, want;
      ls >> a >> b >> want;
      const SignedBigInt& x = value(a);
      const SignedBigInt& y = value(b);
      if (!subtract) {
        EXPECT_RESULT(bigint_add_ref(x, y), want);
        EXPECT_RESULT(bigint_add_owned(copy(x), copy(y)), want);
        EXPECT_RESULT(bigint_add_owned_ref(copy(x), y), want);
      } else {
        EXPECT_RESULT(bigint_sub_ref(x, y), want);
        EXPECT_RESULT(bigint_sub_owned(copy(x), copy(y)), want);
        EXPECT_RESULT(bigint_sub_owned_ref(copy(x), y), want);
      }
      if (y.magnitude.size() <= 1) {
        // y as a machine word: x + y = x + |y| or x - |y| by y's sign.
        Digit d = y.magnitude.size() ? y.magnitude[0] : 0;
        // Subtracting flips the choice made by y's sign: x - 5 takes the subtracting call with 5,
        // while x - (-5) takes the adding call with 5.
        bool add_word = (y.sign != Sign::Minus) != subtract;
        EXPECT_RESULT(add_word ? bigint_add_u64(copy(x), d) : bigint_sub_u64(copy(x), d), want);
      }
      if (x.sign != Sign::Minus && y.sign != Sign::Minus && !subtract) {
        EXPECT_EQ(digest(biguint_add_ref(x.magnitude, y.magnitude)), want);
        EXPECT_EQ(digest(biguint_add_owned(BigUint(x.magnitude), BigUint(y.magnitude))), want);
      }
      // Unsigned subtraction has no negative result, so these forms run only when x is at least y.
      if (x.sign != Sign::Minus && y.sign != Sign::Minus && subtract && biguint_cmp(x.magnitude, y.magnitude) >= 0) {
        EXPECT_EQ(digest(biguint_sub_owned_ref(BigUint(x.magnitude), y.magnitude)), want);
        EXPECT_EQ(digest(biguint_sub_from_ref(x.magnitude, BigUint(y.magnitude))), want);
      }
    });
  }
}

TEST_F(Oracle, BitOperations) {
  for (const char* op : {"and", "or", "xor"}) {
    each(op, [&](std::istringstream& ls) {
      std::string a, b, want;
      ls >> a >> b >> want;
      // The assign forms change their left operand in place, so they work on a copy.
      SignedBigInt r = copy(value(a));
      switch (op[0]) {
        case 'a':
          bigint_and_assign(r, value(b));
          break;
        case 'o':
          bigint_or_assign(r, value(b));
          break;
        default:
          bigint_xor_assign(r, value(b));
      }
      EXPECT_RESULT(r, want);
    });
  }
}

TEST_F(Oracle, Multiply) {
  each("mul", [&](std::istringstream& ls) {
    std::string a, b, want;
    ls >> a >> b >> want;
    const SignedBigInt& x = value(a);
    const SignedBigInt& y = value(b);
    // Only magnitudes are multiplied here; the sign is computed apart and attached afterwards. A
    // zero product must still come out as NoSign, which EXPECT_RESULT checks.
    Sign s = sign_product(x.sign, y.sign);
    EXPECT_RESULT(bigint_from_biguint(s, biguint_mul(x.magnitude, y.magnitude)), want);
    // The order is swapped because the path is chosen by operand size, and both orders must give
    // the same product.
    EXPECT_RESULT(bigint_from_biguint(s, biguint_mul(y.magnitude, x.magnitude)), want);
    EXPECT_RESULT(bigint_from_biguint(s, biguint_mul_owned(BigUint(x.magnitude), BigUint(y.magnitude))), want);
    EXPECT_RESULT(bigint_from_biguint(s, biguint_mul_slices(x.magnitude.digits(), y.magnitude.digits())), want);
  });
}

TEST_F(Oracle, DivideWithRemainder) {
  each("divrem", [&](std::istringstream& ls) {
    std::string a, b, wq, wr;
    ls >> a >> b >> wq >> wr;
    // These cases compare magnitudes only, so the operands' signs play no part.
    const BigUint& x = value(a).magnitude;
    const BigUint& y = value(b).magnitude;
    DivRem borrowed = biguint_div_rem(x, y);
    EXPECT_EQ(digest(borrowed.quotient), wq);
    EXPECT_EQ(digest(borrowed.remainder), wr);
    DivRem owned = biguint_div_rem(BigUint(x), BigUint(y));
    EXPECT_EQ(digest(owned.quotient), wq);
    EXPECT_EQ(digest(owned.remainder), wr);
    // A one-digit divisor also goes through the digit routine, whose remainder is a plain word and
    // is widened before hashing.
    if (y.size() == 1) {
      DivRemDigit qd = biguint_div_rem_digit(BigUint(x), y[0]);
      EXPECT_EQ(digest(qd.quotient), wq);
      EXPECT_EQ(digest(biguint_from_u64(qd.remainder)), wr);
    }
  });
}

TEST_F(Oracle, SignedRemainder) {
  each("rem", [&](std::istringstream& ls) {
    std::string a, b, want;
    ls >> a >> b >> want;
    const SignedBigInt& x = value(a);
    const SignedBigInt& y = value(b);
    EXPECT_RESULT(bigint_rem(x, y), want);
    // The machine-word form can be tried only when the dividend fits in an int64.
    if (std::optional<std::int64_t> xi = bigint_to_i64(x)) {
      EXPECT_RESULT(i64_rem_bigint(*xi, y), want);
    }
  });
}

TEST_F(Oracle, Shifts) {
  each("shl", [&](std::istringstream& ls) {
    std::string a, want;
    std::uint64_t n;
    ls >> a >> n >> want;
    EXPECT_RESULT(bigint_shift_left(value(a), n), want);
  });
  each("shr", [&](std::istringstream& ls) {
    std::string a, want;
    std::uint64_t n;
    ls >> a >> n >> want;
    // Rounds towards minus infinity: -5 shifted right by 1 gives -3, where truncation would give
    // -2.
    EXPECT_RESULT(bigint_shift_right_floor(value(a), n), want);
    EXPECT_RESULT(bigint_shift_right_floor(copy(value(a)), n), want);
  });
}

TEST_F(Oracle, Powers) {
  each("pow", [&](std::istringstream& ls) {
    std::string a, want;
    std::uint32_t e;
    ls >> a >> e >> want;
    const SignedBigInt& x = value(a);
    EXPECT_RESULT(bigint_pow_u32(x, e), want);
    // The unsigned power cannot express a negative base, so those cases use the signed form alone.
    if (x.sign != Sign::Minus) {
      EXPECT_EQ(digest(biguint_pow(BigUint(x.magnitude), e)), want);
    }
  });
}

TEST_F(Oracle, RadixTextAndParsingBack) {
  each("radix", [&](std::istringstream& ls) {
    std::string a, want;
    std::uint32_t radix;
    ls >> a >> radix >> want;
    const BigUint& x = value(a).magnitude;
    std::string text = radix_text(x, radix);
    // The text itself is hashed here, not the value, so a leading zero or a change of letter case
    // would show.
    EXPECT_EQ(hex64(fnv(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())), want);
    ParseBigIntResult back = biguint_from_radix_digits(text, radix);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), x);
    std::string upper = text;
    // Parsing must accept both letter cases: in radix 16, "ff" and "FF" are both 255. The cast to
    // unsigned char keeps the argument within the range toupper accepts.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ParseBigIntResult back_upper = biguint_from_radix_digits(upper, radix);
    ASSERT_TRUE(back_upper.ok());
    EXPECT_EQ(back_upper.value(), x);
  });
}

TEST_F(Oracle, DoublesTruncated) {
  each("f64", [&](std::istringstream& ls) {
    std::string bits, want;
    ls >> bits >> want;
    // The input is stored as the double's bit pattern in hex, so no decimal rounding can alter it:
    // 3ff8000000000000 is 1.5, which truncates to 1.
    double d = std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(bits, nullptr, 16)));
    EXPECT_RESULT(bigint_from_f64_trunc(d), want);
  });
}

}  // namespace
}  // namespace kelvo::numerus
