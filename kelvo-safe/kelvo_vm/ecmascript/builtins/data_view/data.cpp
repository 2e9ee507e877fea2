/*
 * Stores and reads the fields of DataView records and decides whether a view still fits its
 * buffer. Offsets and lengths sit in 32-bit fields, whose top values are markers that send the
 * reader to a side table keyed by the view's handle. The bounds rules work on a witness, so a
 * caller makes the witness, tests it for being out of bounds and only then asks for the length.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/data.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"

namespace kelvo {

Object heap_create_data_view(Heap& heap) {
  DataViewRecord r;
  r.byte_length = kDataViewAuto;
  return Object::make(Tag::DataView, heap_push_counted(heap, r, 16, "DataView").raw());
}

DataViewRecord& data_view_record(Heap& heap, Object view) {
  if (view.tag() != Tag::DataView) [[unlikely]] fatal_absent_tag(static_cast<std::uint8_t>(view.tag()));
  return heap.get(BaseIndex<DataViewRecord>::from_raw(view.handle()));
}

// The handle is used as an index into the DataView records without a look at the tag, so the
// caller must pass a DataView; the offset and length readers below expect the same.
Object data_view_buffer(const Heap& heap, Object view) {
  return Object::make(Tag::ArrayBuffer, heap.get(BaseIndex<DataViewRecord>::from_raw(view.handle())).buffer);
}

std::uint64_t data_view_byte_offset(const Heap& heap, Object view) {
  std::uint32_t v = heap.get(BaseIndex<DataViewRecord>::from_raw(view.handle())).byte_offset;
  if (v != kDataViewOffsetInTable) return v;
  // The marker promises a table entry, so a missing one means a broken heap and stops the engine.
  auto e = heap.data_view_byte_offsets.get(view.handle());
  if (!e) [[unlikely]] engine_fatal("DataView byte offset missing from its side table");
  return *e;
}

std::optional<std::uint64_t> data_view_byte_length(const Heap& heap, Object view) {
  std::uint32_t v = heap.get(BaseIndex<DataViewRecord>::from_raw(view.handle())).byte_length;
  if (v == kDataViewAuto) return std::nullopt;
  if (v != kDataViewLengthInTable) return v;
  auto e = heap.data_view_byte_lengths.get(view.handle());
  if (!e) [[unlikely]] engine_fatal("DataView byte length missing from its side table");
  return *e;
}

void data_view_record_set_view(Heap& heap, Object view, Object buffer, std::optional<std::uint64_t> byte_length,
                               std::uint64_t byte_offset) {
  DataViewRecord& r = data_view_record(heap, view);
  r.buffer = buffer.handle();
  if (!byte_length) {
    r.byte_length = kDataViewAuto;
  } else if (*byte_length < kDataViewLengthInTable) {
    r.byte_length = static_cast<std::uint32_t>(*byte_length);
  } else {
    r.byte_length = kDataViewLengthInTable;
    heap.data_view_byte_lengths.set(view.handle(), *byte_length);
    heap.charge(16);
  }
  // Only one value is reserved for offsets, so 0xFFFFFFFE still fits inline.
  if (byte_offset < kDataViewOffsetInTable) {
    r.byte_offset = static_cast<std::uint32_t>(byte_offset);
  } else {
    r.byte_offset = kDataViewOffsetInTable;
    heap.data_view_byte_offsets.set(view.handle(), byte_offset);
    heap.charge(16);
  }
}

DataViewWitness make_data_view_witness(const Heap& heap, Object view) {
  return DataViewWitness{view, array_buffer_byte_length(heap, data_view_buffer(heap, view))};
}

bool is_view_out_of_bounds(const Heap& heap, const DataViewWitness& w) {
  bool detached = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(data_view_buffer(heap, w.view).handle())).detached();
  // The witness must agree with the buffer's present state. One made before the buffer was
  // detached and used after it ends here.
  if (detached != (w.buffer_byte_length == kDetachedByteLength)) [[unlikely]] {
    engine_fatal("assertion failed: ab.is_detached(agent) == buffer_byte_length.is_detached()");
  }
  if (detached) return true;
  std::uint64_t offset = data_view_byte_offset(heap, w.view);
  // An offset equal to the buffer's length is still in bounds: a length-tracking view there is
  // simply empty.
  if (offset > w.buffer_byte_length) return true;
  auto length = data_view_byte_length(heap, w.view);
  if (!length) return false;
  std::uint64_t end = 0;
  // A sum that overflows is pinned to the largest value, so it compares as past the end instead of
  // wrapping to a small number. Normally, offset 8 and length 16 over 20 bytes end at 24, which is
  // out.
  if (__builtin_add_overflow(offset, *length, &end)) end = ~std::uint64_t(0);
  return end > w.buffer_byte_length;
}

std::uint64_t get_view_byte_length(const Heap& heap, const DataViewWitness& w) {
  if (is_view_out_of_bounds(heap, w)) [[unlikely]] engine_fatal("assertion failed: !is_view_out_of_bounds(agent, view_record)");
  if (auto length = data_view_byte_length(heap, w.view)) return *length;
  // Cannot wrap, since the bounds test above has shown that the offset is at most the buffer's
  // length. Offset 8 in a buffer of 20 bytes gives 12.
  return w.buffer_byte_length - data_view_byte_offset(heap, w.view);
}

}  // namespace kelvo
