// Comparison, negation, powers and the bitwise operations of signed big
// integers. The bitwise operations work over the infinite two's-complement
// form: a negative value with magnitude m reads as the digits of 2^(64k) - m
// followed by all-ones digits, produced one digit at a time.
#include <algorithm>

#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

namespace {

// Computes signed bitwise results in upward passes over the digits, rewriting the left operand in
// place. One Twos object per negative operand turns its magnitude into two's complement, and
// another turns a negative result back, since the same step works both ways. The common digits
// come first, then the longer operand's tail, where the shorter one reads as zeros or, if
// negative, as all ones. Digits must be visited from 0 upwards because the carries run that way.
// Where high digits may have become zero, finish trims them and settles the sign.
constexpr Digit kOnes = ~Digit{0};

// Two's-complement digit step: NOT m + carry, the carry running upwards from 1.
struct Twos {
  // State of one number's pass, so each number needs a fresh object, called once per digit from
  // digit 0.
  Digit carry = 1;
  Digit operator()(Digit m) {
    Digit r = ~m + carry;
    // The carry survives only through low zero digits. Magnitude digits {0, 5} give 0 with the
    // carry still 1, then 2^64 - 5 with the carry 0.
    carry = carry & (m == 0);
    return r;
  }
};

// Trimming comes first because is_zero looks only at the length.
void finish(SignedBigInt& self, Sign sign) {
  biguint_normalize(self.magnitude);
  self.sign = self.magnitude.is_zero() ? Sign::NoSign : sign;
}

// self becomes a copy of other, reusing a heap buffer of self.
void copy_into(SignedBigInt& self, const SignedBigInt& other) {
  // Callers have seen a NoSign self and a non-zero other, so the two are distinct objects and
  // clearing self cannot destroy the digits to be copied.
  if (!self.magnitude.is_inline() && self.magnitude.capacity() >= 1) {
    self.magnitude.clear();
    self.magnitude.append(other.magnitude.digits());
  } else {
    self.magnitude = other.magnitude;
  }
  self.sign = other.sign;
}

}  // namespace

std::strong_ordering bigint_cmp(const SignedBigInt& a, const SignedBigInt& b) {
  // Relies on the enumerator values 0, 1, 2 being in numeric order.
  if (a.sign != b.sign) return static_cast<std::uint8_t>(a.sign) <=> static_cast<std::uint8_t>(b.sign);
  switch (a.sign) {
    case Sign::NoSign:
      return std::strong_ordering::equal;
    case Sign::Plus:
      return biguint_cmp(a.magnitude, b.magnitude);
    case Sign::Minus:
      break;
  }
  // Operands are swapped: for -5 and -3 this compares 3 with 5 and gives less.
  return biguint_cmp(b.magnitude, a.magnitude);
}

void bigint_negate(SignedBigInt& value) { value.sign = sign_flip(value.sign); }

void bigint_and_assign(SignedBigInt& self, const SignedBigInt& other) {
  if (self.sign == Sign::NoSign) return;
  if (other.sign == Sign::NoSign) {
    self.magnitude.clear();
    self.sign = Sign::NoSign;
    return;
  }
  BigUint& s = self.magnitude;
  const BigUint& o = other.magnitude;
  std::size_t sl = s.size(), ol = o.size(), l = std::min(sl, ol);
  // Valid only until the buffer grows, so the loops through p come before any append or push.
  Digit* p = s.data();
  Sign result = Sign::Plus;
  if (self.sign == Sign::Plus && other.sign == Sign::Plus) {
    for (std::size_t i = 0; i < l; ++i) p[i] &= o[i];
    s.truncate(ol);
  } else if (self.sign == Sign::Plus) {
    Twos to;
    // A longer self keeps its tail, which meets all ones; a longer other needs nothing, as its
    // tail meets zeros.
    for (std::size_t i = 0; i < l; ++i) p[i] &= to(o[i]);
  } else if (other.sign == Sign::Plus) {
    Twos ts;
    for (std::size_t i = 0; i < l; ++i) p[i] = ts(p[i]) & o[i];
    if (sl > ol) {
      s.truncate(ol);
    } else if (ol > sl) {
      // Above its own digits the negative self reads as all ones, so other's tail passes through
      // unchanged.
      s.append(o.digits().subspan(sl));
    }
  } else {
    Twos ts, to, tr;
    for (std::size_t i = 0; i < l; ++i) p[i] = tr(ts(p[i]) & to(o[i]));
    for (std::size_t i = l; i < sl; ++i) p[i] = tr(ts(p[i]));
    for (std::size_t i = l; i < ol; ++i) s.push(tr(to(o[i])));
    // A carry left here means that all result digits were zero, so the magnitude is a power of
    // 2^64 and needs one more digit. For -(2^64 - 1) AND -2 the digits 1 and 2^64 - 2 give 0, and
    // the result is -2^64.
    if (tr.carry) s.push(1);
    result = Sign::Minus;
  }
  finish(self, result);
}

void bigint_or_assign(SignedBigInt& self, const SignedBigInt& other) {
  if (other.sign == Sign::NoSign) return;
  if (self.sign == Sign::NoSign) {
    copy_into(self, other);
    return;
  }
  BigUint& s = self.magnitude;
  const BigUint& o = other.magnitude;
  std::size_t sl = s.size(), ol = o.size(), l = std::min(sl, ol);
  Digit* p = s.data();
  if (self.sign == Sign::Plus && other.sign == Sign::Plus) {
    for (std::size_t i = 0; i < l; ++i) p[i] |= o[i];
    if (ol > sl) s.append(o.digits().subspan(sl));
    // ORing cannot clear a top digit, so no trimming is needed.
    return;
  }
  // No final carry check is needed, unlike in AND: a non-zero magnitude read in full has a
  // non-zero two's-complement digit, OR keeps it, and that ends tr's carry.
  Twos tr;
  if (self.sign == Sign::Plus) {
    Twos to;
    for (std::size_t i = 0; i < l; ++i) p[i] = tr(p[i] | to(o[i]));
    // Above other's digits the result is all ones, which stands for zero magnitude digits, so
    // self's tail is dropped.
    s.truncate(ol);
    for (std::size_t i = l; i < ol; ++i) s.push(tr(to(o[i])));
  } else if (other.sign == Sign::Plus) {
    Twos ts;
    for (std::size_t i = 0; i < l; ++i) p[i] = tr(ts(p[i]) | o[i]);
    for (std::size_t i = l; i < sl; ++i) p[i] = tr(ts(p[i]));
  } else {
    Twos ts, to;
    for (std::size_t i = 0; i < l; ++i) p[i] = tr(ts(p[i]) | to(o[i]));
    s.truncate(ol);
  }
  finish(self, Sign::Minus);
}

void bigint_xor_assign(SignedBigInt& self, const SignedBigInt& other) {
  if (other.sign == Sign::NoSign) return;
  if (self.sign == Sign::NoSign) {
    copy_into(self, other);
    return;
  }
  BigUint& s = self.magnitude;
  const BigUint& o = other.magnitude;
  std::size_t sl = s.size(), ol = o.size(), l = std::min(sl, ol);
  Digit* p = s.data();
  if (self.sign == Sign::Plus && other.sign == Sign::Plus) {
    for (std::size_t i = 0; i < l; ++i) p[i] ^= o[i];
    if (ol > sl) s.append(o.digits().subspan(sl));
    finish(self, Sign::Plus);
    return;
  }
  if (self.sign == Sign::Minus && other.sign == Sign::Minus) {
    // The two infinite runs of ones cancel, so the result is not negative and needs no tr pass.
    Twos ts, to;
    for (std::size_t i = 0; i < l; ++i) p[i] = ts(p[i]) ^ to(o[i]);
    for (std::size_t i = l; i < sl; ++i) p[i] = ts(p[i]) ^ kOnes;
    for (std::size_t i = l; i < ol; ++i) s.push(kOnes ^ to(o[i]));
    finish(self, Sign::Plus);
    return;
  }
  Twos tr;
  if (self.sign == Sign::Plus) {
    Twos to;
    for (std::size_t i = 0; i < l; ++i) p[i] = tr(p[i] ^ to(o[i]));
    for (std::size_t i = l; i < sl; ++i) p[i] = tr(p[i] ^ kOnes);
    for (std::size_t i = l; i < ol; ++i) s.push(tr(to(o[i])));
  } else {
    Twos ts;
    for (std::size_t i = 0; i < l; ++i) p[i] = tr(ts(p[i]) ^ o[i]);
    for (std::size_t i = l; i < sl; ++i) p[i] = tr(ts(p[i]));
    for (std::size_t i = l; i < ol; ++i) s.push(tr(kOnes ^ o[i]));
  }
  // As in AND, an all-zero digit run leaves a carry: 2^64 - 1 XOR -1 gives digit 0, then this 1,
  // which is -2^64.
  if (tr.carry) s.push(1);
  finish(self, Sign::Minus);
}

SignedBigInt bigint_pow_u32(const SignedBigInt& x, std::uint32_t e) {
  // Tested before the zero base, which would otherwise turn 0^0 into 0.
  if (e == 0) return SignedBigInt{biguint_from_u64(1), Sign::Plus};
  if (x.sign == Sign::NoSign) return SignedBigInt{};
  Sign s = (x.sign == Sign::Minus && (e & 1)) ? Sign::Minus : Sign::Plus;
  return bigint_from_biguint(s, biguint_pow(BigUint(x.magnitude), e));
}

}  // namespace kelvo::numerus
