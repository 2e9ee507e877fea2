// Data blocks: the byte storage of an ArrayBuffer, and the 32-bit element
// store of Int32Array and Uint32Array into one.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// Elements are stored little-endian, the byte order of both targets; only
// the DataView methods reverse bytes.
static_assert(std::endian::native == std::endian::little);

// The bytes of a buffer; no storage (detached, or never given any) is null.
struct DataBlock {
  std::uint8_t* bytes = nullptr;
  std::uint64_t length = 0;
};

// The 32 bits of ToInt32 / ToUint32 of a Number (the two agree modulo
// 2^32): NaN, zeros and infinities give 0, an Integer its low 32 bits.
// A value that is no Number is unreachable (ToNumber ran before).
std::uint32_t number_to_element_bits32(const Heap& heap, Value number);
// Stores the bits little-endian at `position`; false (nothing written) for
// a block without storage or a position whose four bytes do not fit.
bool data_block_store_u32(DataBlock block, std::uint64_t position, std::uint32_t bits);
// The four bytes at `position`, none when they do not fit.
std::optional<std::uint32_t> data_block_load_u32(DataBlock block, std::uint64_t position);

// Gives the storage `block` of `length` bytes exactly `new_length` bytes,
// keeping the first bytes and zero-filling growth; 0 leaves a present,
// empty block and an absent block stays absent. No limit test and no
// accounting (the callers do both); a refused allocation is fatal.
void data_block_resize(std::unique_ptr<std::uint8_t[]>& block, std::uint64_t length, std::uint64_t new_length);

}  // namespace kelvo
