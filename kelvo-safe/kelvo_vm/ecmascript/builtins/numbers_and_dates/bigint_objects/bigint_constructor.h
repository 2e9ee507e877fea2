// The BigInt function, BigInt.asIntN and BigInt.asUintN (the behaviours are
// declared with the behaviour list).
#pragma once

#include <cstdint>

#include "kelvo-safe/numerus/bigint.h"

namespace kelvo {

// x^exponent by repeated squaring: 1 for exponent 0, negative for a negative
// base and an odd exponent.
numerus::SignedBigInt signed_bigint_pow(const numerus::SignedBigInt& base, std::uint32_t exponent);

// The value modulo 2^bits (1 <= bits <= 2^20): as an unsigned value, or
// taken back by 2^bits when it reaches 2^(bits - 1) for the signed width.
numerus::SignedBigInt bigint_wrap_to_width(const numerus::SignedBigInt& x, std::uint32_t bits, bool is_signed);

}  // namespace kelvo
