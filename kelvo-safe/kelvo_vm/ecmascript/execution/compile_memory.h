// What a compile holds outside the heap, from the start of its parse to its
// last executable: the bytes the meter charged the compiling thread's slot
// since the compile began (none when it gave back more than it took).
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_meter/meter.h"

namespace kelvo {

class CompileMemory {
 public:
  CompileMemory() : slot_(meter_current_slot()), base_(meter_counter(slot_)) {}
  std::uint64_t held() const {
    const std::int64_t now = meter_counter(slot_);
    return now > base_ ? static_cast<std::uint64_t>(now - base_) : 0;
  }

 private:
  MeterSlot slot_;
  std::int64_t base_;
};

}  // namespace kelvo
