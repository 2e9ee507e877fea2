// Small builders and the fatal-stop catcher shared by the numerus tests.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/numerus/numerus.h"

namespace kelvo::numerus::testing {

inline constexpr Digit kMax = ~Digit{0};

// Digits least significant first, normalised.
inline BigUint U(std::initializer_list<Digit> digits) {
  BigUint v = BigUint::from_slice(DigitSlice(digits.begin(), digits.size()));
  biguint_normalize(v);
  return v;
}

// A heap value of exactly these digits, capacity as given (not normalised).
inline BigUint heap(std::initializer_list<Digit> digits, std::size_t capacity) {
  BigUint v = BigUint::with_capacity(capacity);
  v.append(DigitSlice(digits.begin(), digits.size()));
  return v;
}

inline SignedBigInt S(std::int64_t v) { return signed_bigint_from_i64(v); }

inline SignedBigInt S(Sign sign, std::initializer_list<Digit> digits) { return bigint_from_biguint(sign, U(digits)); }

inline std::vector<Digit> digits_of(const BigUint& v) { return {v.digits().begin(), v.digits().end()}; }

// The message of the fatal stop the call makes, or "" when it returns.
inline std::string fatal_message(const std::function<void()>& f) {
  kelvo::FatalBoundary boundary;
  try {
    f();
  } catch (const kelvo::FatalError& e) {
    return e.message;
  }
  return "";
}

inline constexpr const char* kSubtractUnderflow = "Cannot subtract b from a because b is larger than a.";

}  // namespace kelvo::numerus::testing
