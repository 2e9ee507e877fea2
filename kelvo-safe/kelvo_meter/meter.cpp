/*
 * Every heap block gets a header naming the slot that pays for it, and each slot has one atomic
 * byte counter. Allocation charges the calling thread's current slot and stores that slot in the
 * header; resizing and freeing read it back, so the charge follows the block whichever slot is
 * current by then. Counters and taken flags are shared by the whole process, while the current
 * slot belongs to one thread. Claiming a slot goes through a shared cursor and a compare-and-swap,
 * and releasing it leaves the counter alone, so blocks still live stay counted.
 */
#include "kelvo-safe/kelvo_meter/meter.h"

#include <array>
#include <atomic>
#include <cstring>
#include <new>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "platform/heap/process_heap.h"

namespace kelvo {
namespace {

constexpr std::size_t kSmallHeader = 16;
// This is 2^63 - 32; adding the 16-byte header gives 2^63 - 16, the largest total alloc_with
// accepts for that header.
constexpr std::size_t kMaxZeroedSize = 0x7FFF'FFFF'FFFF'FFE0ull;

std::array<std::atomic<std::int64_t>, kMeterSlotCount> g_counters{};
std::array<std::atomic<std::uint8_t>, kMeterSlotCount> g_taken{};
std::atomic<std::uint64_t> g_claim_cursor{1};
thread_local MeterSlot t_current_slot = 0;

[[noreturn]] void slot_out_of_bounds() { fatal("index out of bounds"); }

std::atomic<std::int64_t>& counter_of_current() {
  MeterSlot slot = t_current_slot;
  if (slot >= kMeterSlotCount) slot_out_of_bounds();
  return g_counters[slot];
}

// A slot word of 1024 or more read from a header is charged to slot 0.
std::atomic<std::int64_t>& counter_of_word(MeterSlot word) {
  return g_counters[word < kMeterSlotCount ? word : 0];
}

// The word sits 16 bytes below the payload for every alignment, so the slot can be read without
// knowing the header size.
MeterSlot& slot_word(void* payload) { return *reinterpret_cast<MeterSlot*>(static_cast<char*>(payload) - 16); }

void* alloc_with(std::size_t alignment, std::size_t size, bool zeroed) {
  const std::size_t header = alignment > kSmallHeader ? alignment : kSmallHeader;
  if (size > SIZE_MAX - header) return nullptr;
  const std::size_t total = size + header;
  // The bound leaves room for the extra header added on the over-aligned path, and keeps total
  // within the signed range of the counter.
  if (total > (std::size_t{1} << 63) - header) return nullptr;

  const platform::ProcessHeapApi& api = platform::process_heap_api();
  platform::ProcessHeap* heap = api.get_process_heap();
  if (heap == nullptr) return nullptr;

  char* payload;
  if (header == kSmallHeader) {
    char* block = static_cast<char*>(api.heap_alloc(heap, zeroed, total));
    if (block == nullptr) return nullptr;
    payload = block + kSmallHeader;
  } else {
    char* block = static_cast<char*>(api.heap_alloc(heap, zeroed, total + header));
    if (block == nullptr) return nullptr;
    const auto addr = reinterpret_cast<std::uintptr_t>(block);
    // With a 64-byte header and a block at 0x1010, this skips 48 bytes to 0x1040 and the payload
    // lands at 0x1080. A block that is already aligned skips a full 64 bytes, so there is still
    // room below for the saved pointer.
    char* aligned = block + (header - addr % header);
    // The skipped distance varies, so the true block start is kept just below the header, where
    // meter_dealloc finds it.
    std::memcpy(aligned - 8, &block, sizeof block);
    payload = aligned + header;
  }
  // Only payload plus one header is charged; the alignment slack is not, which matches what
  // meter_dealloc subtracts.
  counter_of_current().fetch_add(static_cast<std::int64_t>(total), std::memory_order_relaxed);
  slot_word(payload) = t_current_slot;
  return payload;
}

}  // namespace

MeterSlot meter_current_slot() { return t_current_slot; }
void meter_set_current_slot(MeterSlot slot) { t_current_slot = slot; }

void* meter_alloc(std::size_t alignment, std::size_t size) { return alloc_with(alignment, size, false); }

void* meter_alloc_zeroed(std::size_t size) {
  if (size > kMaxZeroedSize) return nullptr;
  return alloc_with(kSmallHeader, size, true);
}

void* meter_realloc(void* pointer, std::size_t old_size, std::size_t new_size) {
  if (old_size > kMaxZeroedSize || new_size > kMaxZeroedSize) return nullptr;
  // The slot is read before the heap call, because the old block may be gone once it has been
  // moved.
  const MeterSlot slot = slot_word(pointer);
  std::atomic<std::int64_t>& counter = counter_of_word(slot);
  const platform::ProcessHeapApi& api = platform::process_heap_api();
  platform::ProcessHeap* heap = api.get_process_heap();
  if (heap == nullptr) return nullptr;
  // The header is resized along with the payload, so the slot word is carried over and need not be
  // written again.
  char* block = static_cast<char*>(api.heap_realloc(heap, static_cast<char*>(pointer) - kSmallHeader, new_size + kSmallHeader));
  if (block == nullptr) return nullptr;
  if (new_size >= old_size) {
    counter.fetch_add(static_cast<std::int64_t>(new_size - old_size), std::memory_order_relaxed);
  } else {
    counter.fetch_sub(static_cast<std::int64_t>(old_size - new_size), std::memory_order_relaxed);
  }
  return block + kSmallHeader;
}

void meter_dealloc(void* pointer, std::size_t size, std::size_t alignment) {
  const std::size_t header = alignment > kSmallHeader ? alignment : kSmallHeader;
  // The header must be read before the block is freed.
  counter_of_word(slot_word(pointer)).fetch_sub(static_cast<std::int64_t>(size + header), std::memory_order_relaxed);
  char* block = static_cast<char*>(pointer) - header;
  if (header > kSmallHeader) std::memcpy(&block, block - 8, sizeof block);
  const platform::ProcessHeapApi& api = platform::process_heap_api();
  api.heap_free(api.get_process_heap(), block);
}

std::int64_t meter_counter(MeterSlot slot) {
  if (slot >= kMeterSlotCount) slot_out_of_bounds();
  return g_counters[slot].load(std::memory_order_relaxed);
}

MeterSlot meter_block_slot(const void* pointer) {
  return *reinterpret_cast<const MeterSlot*>(static_cast<const char*>(pointer) - 16);
}

MeterSlotRef meter_acquire_slot() {
  MeterSlot slot = 0;
  // 1024 cursor steps in a row cover each slot once, slot 0 included, so a lone caller tries all
  // 1023 claimable slots before giving up.
  for (std::size_t attempt = 0; attempt < kMeterSlotCount; ++attempt) {
    const std::uint64_t candidate = g_claim_cursor.fetch_add(1, std::memory_order_relaxed) % kMeterSlotCount;
    if (candidate == 0) continue;
    std::uint8_t expected = 0;
    if (g_taken[candidate].compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      slot = candidate;
      break;
    }
  }
  return MeterSlotRef(new MeterSlotHolder{1, 1, slot});
}

void meter_release_slot(MeterSlot slot) {
  if (slot == 0) return;
  if (slot >= kMeterSlotCount) slot_out_of_bounds();
  g_taken[slot].store(0, std::memory_order_release);
}

std::optional<std::uint64_t> meter_slot_usage(const MeterSlotHolder& holder) {
  if (holder.slot == 0) return std::nullopt;
  if (holder.slot >= kMeterSlotCount) slot_out_of_bounds();
  const std::int64_t u = g_counters[holder.slot].load(std::memory_order_relaxed);
  // A negative count would turn into a huge number in the unsigned cast below.
  if (u <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(u);
}

MeterSlotRef::MeterSlotRef(const MeterSlotRef& other) : holder_(other.holder_) {
  if (holder_) ++holder_->strong;
}

MeterSlotRef& MeterSlotRef::operator=(MeterSlotRef other) noexcept {
  // The parameter is already a copy, so the old holder leaves with it and its reference is dropped
  // on return; self-assignment is harmless.
  std::swap(holder_, other.holder_);
  return *this;
}

MeterSlotRef::~MeterSlotRef() {
  if (holder_ == nullptr) return;
  if (--holder_->strong == 0) {
    meter_release_slot(holder_->slot);
    // The strong references together hold one weak reference.
    if (--holder_->weak == 0) delete holder_;
  }
}

MeterSlot MeterSlotRef::slot() const { return holder_ ? holder_->slot : 0; }

}  // namespace kelvo
