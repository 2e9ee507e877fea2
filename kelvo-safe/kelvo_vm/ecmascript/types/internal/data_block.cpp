/*
 * Allocates, resizes and frees the bytes of a buffer through the memory meter, and moves 32-bit
 * elements in and out of them. A block is absent (null), empty (the shared placeholder) or the
 * owner of metered storage, and `owns_storage` singles out the last before anything is freed or
 * reallocated. The allocators report a refusal as an absent block, while a resize treats it as
 * fatal.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"

#include <cstring>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

// The pointer of every present empty block.
std::uint8_t g_empty_placeholder = 0;

// Blocks are byte-aligned: the meter's smallest header serves them.
constexpr std::size_t kBlockAlignment = 1;

std::size_t storage_size(std::uint64_t length) {
  // Where `size_t` is narrower than 64 bits, the cast below would silently cut a larger length
  // down.
  if (length > SIZE_MAX) [[unlikely]] fatal_allocation_failure(SIZE_MAX);
  return static_cast<std::size_t>(length);
}

bool owns_storage(const std::uint8_t* data) { return data != nullptr && data != &g_empty_placeholder; }

bool fits(const DataBlock& block, std::uint64_t position) {
  // The bound on `position` comes before the sum so that it cannot wrap: UINT64_MAX - 3 plus 4
  // would be 0 and pass. In an 8-byte block position 4 fits and 5 does not.
  return !block.absent() && position <= UINT64_MAX - 4 && position + 4 <= block.byte_length();
}

}  // namespace

DataBlock& DataBlock::operator=(DataBlock&& other) noexcept {
  if (this != &other) {
    // The old storage is freed before the pointer is overwritten; without the self-test above, a
    // self-move would free the very bytes it keeps.
    release();
    data_ = other.data_;
    byte_length_ = other.byte_length_;
    other.data_ = nullptr;
    other.byte_length_ = 0;
  }
  return *this;
}

DataBlock DataBlock::empty() { return DataBlock(&g_empty_placeholder, 0); }

DataBlock DataBlock::allocate_zeroed(std::uint64_t byte_length) {
  if (byte_length == 0) return empty();
  if (byte_length > SIZE_MAX) return DataBlock();
  void* p = meter_alloc_zeroed(static_cast<std::size_t>(byte_length));
  if (p == nullptr) return DataBlock();
  return DataBlock(static_cast<std::uint8_t*>(p), byte_length);
}

DataBlock DataBlock::allocate_unfilled(std::uint64_t byte_length) {
  if (byte_length == 0) return empty();
  if (byte_length > SIZE_MAX) return DataBlock();
  void* p = meter_alloc(kBlockAlignment, static_cast<std::size_t>(byte_length));
  if (p == nullptr) return DataBlock();
  return DataBlock(static_cast<std::uint8_t*>(p), byte_length);
}

void DataBlock::release() {
  // The meter is handed the size along with the pointer, so `byte_length_` must still match the
  // allocation here. Clearing both fields afterwards makes a second release, such as the
  // destructor's, do nothing.
  if (owns_storage(data_)) meter_dealloc(data_, static_cast<std::size_t>(byte_length_), kBlockAlignment);
  data_ = nullptr;
  byte_length_ = 0;
}

void data_block_resize(DataBlock& block, std::uint64_t new_length) {
  if (block.absent() || new_length == block.byte_length_) return;
  if (new_length == 0) {
    block = DataBlock::empty();
    return;
  }
  std::size_t size = storage_size(new_length);
  // Absent blocks have already returned, so this one holds the placeholder, which did not come
  // from the meter and cannot be reallocated.
  if (!owns_storage(block.data_)) {
    DataBlock grown = DataBlock::allocate_zeroed(new_length);
    if (grown.absent()) [[unlikely]] fatal_allocation_failure(size);
    block = std::move(grown);
    return;
  }
  std::size_t old_size = static_cast<std::size_t>(block.byte_length_);
  // The storage may move, so pointers taken from `data()` earlier are no longer valid.
  void* p = meter_realloc(block.data_, old_size, size);
  if (p == nullptr) [[unlikely]] fatal_allocation_failure(size);
  block.data_ = static_cast<std::uint8_t*>(p);
  // Growing from 4 to 10 bytes clears bytes 4 to 9. A shrink must skip this, as the unsigned
  // difference would wrap.
  if (size > old_size) std::memset(block.data_ + old_size, 0, size - old_size);
  block.byte_length_ = new_length;
}

std::uint32_t number_to_element_bits32(const Heap& heap, Value number) {
  if (!number.is_number()) fatal_unreachable();
  if (number.tag() == Tag::Integer) return static_cast<std::uint32_t>(number.int_payload());
  return static_cast<std::uint32_t>(number_to_int32_bits(heap, number));
}

bool data_block_store_u32(const DataBlock& block, std::uint64_t position, std::uint32_t bits) {
  if (!fits(block, position)) return false;
  // A copy rather than a `uint32_t` access, because neither the storage nor `position` has to be
  // 4-byte aligned.
  std::memcpy(block.data() + position, &bits, 4);
  return true;
}

std::optional<std::uint32_t> data_block_load_u32(const DataBlock& block, std::uint64_t position) {
  if (!fits(block, position)) return std::nullopt;
  std::uint32_t bits = 0;
  std::memcpy(&bits, block.data() + position, 4);
  return bits;
}

}  // namespace kelvo
