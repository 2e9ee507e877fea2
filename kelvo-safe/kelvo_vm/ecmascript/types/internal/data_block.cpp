#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

namespace kelvo {

namespace {

bool fits(DataBlock block, std::uint64_t position) {
  return block.bytes != nullptr && position <= UINT64_MAX - 4 && position + 4 <= block.length;
}

}  // namespace

std::uint32_t number_to_element_bits32(const Heap& heap, Value number) {
  if (!number.is_number()) fatal_unreachable();
  if (number.tag() == Tag::Integer) return static_cast<std::uint32_t>(number.int_payload());
  return static_cast<std::uint32_t>(number_to_int32_bits(heap, number));
}

bool data_block_store_u32(DataBlock block, std::uint64_t position, std::uint32_t bits) {
  if (!fits(block, position)) return false;
  for (int i = 0; i < 4; ++i) block.bytes[position + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return true;
}

std::optional<std::uint32_t> data_block_load_u32(DataBlock block, std::uint64_t position) {
  if (!fits(block, position)) return std::nullopt;
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= std::uint32_t(block.bytes[position + i]) << (8 * i);
  return bits;
}

void data_block_resize(std::unique_ptr<std::uint8_t[]>& block, std::uint64_t length, std::uint64_t new_length) {
  if (!block || new_length == length) return;
  if (new_length > SIZE_MAX) [[unlikely]] fatal_allocation_failure(SIZE_MAX);
  auto size = static_cast<std::size_t>(new_length);
  std::unique_ptr<std::uint8_t[]> resized(new (std::nothrow) std::uint8_t[size]());
  if (!resized) [[unlikely]] fatal_allocation_failure(size);
  if (size > 0) std::memcpy(resized.get(), block.get(), static_cast<std::size_t>(std::min(length, new_length)));
  block = std::move(resized);
}

}  // namespace kelvo
