// DataView records: the push, the byte offset and byte length (values that
// do not fit a 32-bit field live in the heap's side tables), the witness
// over the buffer's byte length and the bounds rules.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// Byte-length field: all ones is a length-tracking view, all ones minus one
// a fixed length held in `data_view_byte_lengths`. Byte-offset field: all
// ones is an offset held in `data_view_byte_offsets`.
inline constexpr std::uint32_t kDataViewAuto = 0xFFFFFFFFu;
inline constexpr std::uint32_t kDataViewLengthInTable = 0xFFFFFFFEu;
inline constexpr std::uint32_t kDataViewOffsetInTable = 0xFFFFFFFFu;

// Appends a DataView record (16 bytes counted) with no buffer, a
// length-tracking length and offset 0.
Object heap_create_data_view(Heap& heap);

DataViewRecord& data_view_record(Heap& heap, Object view);
Object data_view_buffer(const Heap& heap, Object view);
std::uint64_t data_view_byte_offset(const Heap& heap, Object view);
// The fixed byte length; none for a length-tracking view.
std::optional<std::uint64_t> data_view_byte_length(const Heap& heap, Object view);
// Sets the view once: its buffer, a fixed byte length (none: length
// tracking) and its byte offset.
void data_view_record_set_view(Heap& heap, Object view, Object buffer, std::optional<std::uint64_t> byte_length,
                               std::uint64_t byte_offset);

// A view with its buffer's byte length read once (all ones: detached).
struct DataViewWitness {
  Object view;
  std::uint64_t buffer_byte_length;
};
DataViewWitness make_data_view_witness(const Heap& heap, Object view);
// IsViewOutOfBounds: detached, offset past the buffer, or a fixed view
// ending past it.
bool is_view_out_of_bounds(const Heap& heap, const DataViewWitness& w);
// GetViewByteLength of a view in bounds.
std::uint64_t get_view_byte_length(const Heap& heap, const DataViewWitness& w);

// Roots a DataView; reads an ArrayBuffer back from its root, leaving the
// slot in place.
inline ScopedIndex scoped_root_data_view(Agent& a, Object view) { return scoped_root_single(a, 39, view.handle()); }
inline Object scoped_get_array_buffer(Agent& a, ScopedIndex s) {
  return Object::make(Tag::ArrayBuffer, scoped_get_single(a, s, 37));
}

}  // namespace kelvo
