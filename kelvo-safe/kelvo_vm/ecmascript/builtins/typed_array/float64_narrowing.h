#pragma once

#include <cstdint>

namespace kelvo {

// Vector conversions of little-endian Float64 elements to the 8-, 16- and
// 32-bit integer element kinds.
enum class Float64Narrow {
  LowBytes,      // ToInt8 and ToUint8 (the same low eight bits)
  LowHalves,     // ToInt16 and ToUint16 (the same low sixteen bits)
  ClampedBytes,  // ToUint8Clamp (NaN 0, clamped, rounded half to even)
  Words,         // ToInt32 and ToUint32 (the same 32 bits)
};

inline constexpr std::uint64_t kFloat64NarrowBlock = 64;

// Converts whole blocks of kFloat64NarrowBlock elements from the start and
// returns how many elements it converted. It stops before a partial block
// at the end and, for the wrapping kinds, before the first block holding
// an element that is NaN, infinite or not below 2^31 in magnitude; the
// caller converts what is left, starting with that block. Target elements
// past the returned count may have been written already (the caller
// converts them again). Without vector units it converts nothing. The
// ranges must not overlap.
std::uint64_t float64_narrow(Float64Narrow kind, const std::uint8_t* from, std::uint8_t* to, std::uint64_t count);

// The same with the vector unit chosen: 256-bit (only where
// float64_narrow_has_wide() says the processor has it) or 128-bit.
bool float64_narrow_has_wide();
std::uint64_t float64_narrow_with(bool wide, Float64Narrow kind, const std::uint8_t* from, std::uint8_t* to,
                                  std::uint64_t count);

}  // namespace kelvo
