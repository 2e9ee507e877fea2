// The push shared by the records of the built-in kinds: append, charge the
// record's counted size, answer the 1-based handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// The largest vector length whose next handle is not all ones.
inline constexpr std::uint64_t kMaxKindRecords = 0xFFFFFFFEull;

// Stops with "<name> index out of bounds" when the vector of R already
// holds the most records a handle can name.
template <class R>
void heap_check_kind_room(Heap& heap, std::string_view name) {
  if (RecordTraits<R>::vec(heap).size() >= kMaxKindRecords) [[unlikely]] {
    engine_fatal(std::string(name) + " index out of bounds");
  }
}

// Appends `record`, adds `counted` to the allocation counter and answers the
// new handle; a full vector stops as above.
template <class R>
BaseIndex<R> heap_push_counted(Heap& heap, R record, std::uint64_t counted, std::string_view name) {
  heap_check_kind_room<R>(heap, name);
  BaseIndex<R> h = heap.push(std::move(record));
  heap.charge(counted);
  return h;
}

// The same for a default record, made in place rather than copied in.
template <class R>
BaseIndex<R> heap_push_counted_default(Heap& heap, std::uint64_t counted, std::string_view name) {
  heap_check_kind_room<R>(heap, name);
  BaseIndex<R> h = heap.push_default<R>();
  heap.charge(counted);
  return h;
}

}  // namespace kelvo
