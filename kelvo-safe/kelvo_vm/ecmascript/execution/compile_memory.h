// What a compile holds outside the heap, from the start of its parse to its
// last executable: the bytes the meter charged the compiling thread's slot
// since the compile began (none when it gave back more than it took), less
// what the heap's own measure counted since then. The code and strings a
// compile makes enter the heap as it goes, where the heap's measure counts
// them already; without a heap figure at the start nothing is taken off.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_meter/meter.h"

namespace kelvo {

class CompileMemory {
 public:
  CompileMemory() : CompileMemory(kNoHeapFigure) {}
  // `heap_counted`: the heap's measure when the compile begins.
  explicit CompileMemory(std::uint64_t heap_counted)
      : slot_(meter_current_slot()), base_(meter_counter(slot_)), heap_base_(heap_counted) {}
  // `heap_counted`: the heap's measure now.
  std::uint64_t held(std::uint64_t heap_counted) const {
    const std::int64_t now = meter_counter(slot_);
    std::uint64_t held = now > base_ ? static_cast<std::uint64_t>(now - base_) : 0;
    if (heap_base_ != kNoHeapFigure && heap_counted > heap_base_) {
      const std::uint64_t in_heap = heap_counted - heap_base_;
      held = held > in_heap ? held - in_heap : 0;
    }
    return held;
  }

 private:
  static constexpr std::uint64_t kNoHeapFigure = ~std::uint64_t{0};
  MeterSlot slot_;
  std::int64_t base_;
  std::uint64_t heap_base_;
};

}  // namespace kelvo
