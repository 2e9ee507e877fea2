// Data blocks: the byte storage an ArrayBuffer owns, its allocation and
// resizing, and the 32-bit element store of Int32Array and Uint32Array.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Heap;

// Elements are stored little-endian, the byte order of both targets; only
// the DataView methods reverse bytes.
static_assert(std::endian::native == std::endian::little);

// The bytes of one buffer, owned: moved, never copied, and released with
// its owner. Absent (a null pointer, read as length 0) is a detached
// buffer; a present empty block points at a shared placeholder byte that is
// never written or freed. Storage comes from the memory meter with byte
// alignment and exactly the byte length; nothing else frees it.
class DataBlock {
 public:
  // Absent.
  DataBlock() = default;
  DataBlock(DataBlock&& other) noexcept : data_(other.data_), byte_length_(other.byte_length_) {
    other.data_ = nullptr;
    other.byte_length_ = 0;
  }
  DataBlock& operator=(DataBlock&& other) noexcept;
  DataBlock(const DataBlock&) = delete;
  DataBlock& operator=(const DataBlock&) = delete;
  ~DataBlock() { release(); }

  // Present and empty.
  static DataBlock empty();
  // Zero-filled storage of exactly `byte_length` bytes; absent when the
  // meter refuses it (0 gives an empty block).
  static DataBlock allocate_zeroed(std::uint64_t byte_length);
  // Storage of exactly `byte_length` bytes left as the allocator gives it,
  // for a caller that writes every byte before reading any; absent when
  // the meter refuses it (0 gives an empty block).
  static DataBlock allocate_unfilled(std::uint64_t byte_length);

  // Start of the bytes; null when absent.
  std::uint8_t* data() const { return data_; }
  // 0 when absent.
  std::uint64_t byte_length() const { return byte_length_; }
  bool absent() const { return data_ == nullptr; }

  // Frees the storage; the block becomes absent.
  void release();

 private:
  friend void data_block_resize(DataBlock& block, std::uint64_t new_length);
  DataBlock(std::uint8_t* data, std::uint64_t byte_length) : data_(data), byte_length_(byte_length) {}

  std::uint8_t* data_ = nullptr;
  std::uint64_t byte_length_ = 0;
};

// Gives the block exactly `new_length` bytes, keeping the first bytes and
// zero-filling growth; 0 frees the storage and leaves a present, empty
// block; an absent block stays absent. No limit test and no accounting
// (the callers do both); a refused allocation is fatal.
void data_block_resize(DataBlock& block, std::uint64_t new_length);

// The 32 bits of ToInt32 / ToUint32 of a Number (the two agree modulo
// 2^32): NaN, zeros and infinities give 0, an Integer its low 32 bits.
// A value that is no Number is unreachable (ToNumber ran before).
std::uint32_t number_to_element_bits32(const Heap& heap, Value number);
// Stores the bits little-endian at `position`; false (nothing written) for
// an absent block or a position whose four bytes do not fit.
bool data_block_store_u32(const DataBlock& block, std::uint64_t position, std::uint32_t bits);
// The four bytes at `position`, none when they do not fit.
std::optional<std::uint32_t> data_block_load_u32(const DataBlock& block, std::uint64_t position);

}  // namespace kelvo
