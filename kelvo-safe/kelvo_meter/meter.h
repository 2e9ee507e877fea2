// The memory meter: the process-wide allocator of the widget helper.
//
// Every heap block carries a header of H = max(alignment, 16) bytes in front
// of its payload; the 8 bytes at payload - 16 hold the meter slot the block is
// charged to. Each slot's counter holds payload + H for every live block
// charged to it, so the bytes held for one script context can be read from
// any thread. The meter never refuses on its own and knows no limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvo {

using MeterSlot = std::uint64_t;
inline constexpr std::size_t kMeterSlotCount = 1024;

// The slot every allocation of the calling thread is charged to; 0 at thread start.
MeterSlot meter_current_slot();
void meter_set_current_slot(MeterSlot slot);

// Alignment is a power of two. Null only for an impossible size or a failed heap.
void* meter_alloc(std::size_t alignment, std::size_t size);
// Zero-filled payload, alignment up to 16.
void* meter_alloc_zeroed(std::size_t size);
// For blocks of alignment up to 16; on null the old block is untouched. The
// block stays charged to its own slot, whichever thread grows it.
void* meter_realloc(void* pointer, std::size_t old_size, std::size_t new_size);
// Size and alignment are those the block was allocated with.
void meter_dealloc(void* pointer, std::size_t size, std::size_t alignment);

// Reads a counter (tests and diagnostics); slot must be below kMeterSlotCount.
std::int64_t meter_counter(MeterSlot slot);
// The slot a block is charged to.
MeterSlot meter_block_slot(const void* pointer);

// A script context's claim on a slot. The counts are plain: a holder lives on
// one thread. The slot is released when the last strong reference goes.
struct MeterSlotHolder {
  std::uint32_t strong;
  std::uint32_t weak;
  MeterSlot slot;
};

// Strong reference to a holder.
class MeterSlotRef {
 public:
  MeterSlotRef() = default;
  explicit MeterSlotRef(MeterSlotHolder* holder) : holder_(holder) {}
  MeterSlotRef(const MeterSlotRef& other);
  MeterSlotRef(MeterSlotRef&& other) noexcept : holder_(other.holder_) { other.holder_ = nullptr; }
  MeterSlotRef& operator=(MeterSlotRef other) noexcept;
  ~MeterSlotRef();

  MeterSlotHolder* get() const { return holder_; }
  MeterSlot slot() const;
  explicit operator bool() const { return holder_ != nullptr; }

 private:
  MeterSlotHolder* holder_ = nullptr;
};

// Claims a free slot (slot 0 when all 1023 are taken: the context runs unmetered).
MeterSlotRef meter_acquire_slot();
// Frees the slot's taken flag; slot 0 does nothing. Called when the last strong reference goes.
void meter_release_slot(MeterSlot slot);
// The bytes charged to the holder's slot; none for slot 0 or a counter at or below 0.
std::optional<std::uint64_t> meter_slot_usage(const MeterSlotHolder& holder);

// Sets the current slot for its lifetime and restores the saved one on every exit path.
class MeterSlotScope {
 public:
  explicit MeterSlotScope(MeterSlot slot) : saved_(meter_current_slot()) { meter_set_current_slot(slot); }
  ~MeterSlotScope() { meter_set_current_slot(saved_); }
  MeterSlotScope(const MeterSlotScope&) = delete;
  MeterSlotScope& operator=(const MeterSlotScope&) = delete;

 private:
  MeterSlot saved_;
};

}  // namespace kelvo
