#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// Bytes a source-code record is charged.
constexpr std::uint64_t kSourceCodeRecordBytes = 8;
constexpr std::string_view kPadding = "          ";
// Below this length a string's bytes may sit inside its record, which moves.
constexpr std::size_t kLeastBorrowedBytes = 64;

// Texts whose bytes stay where they are while no collection runs: a block of
// their own, a static text, or a window of a parent text (which lives while
// its part does and never moves). A shared buffer may still grow or freeze.
bool borrowable_kind(StringRecord::Text kind) {
  switch (kind) {
    case StringRecord::Text::Owned:
    case StringRecord::Text::Concatenated:
    case StringRecord::Text::Static:
    case StringRecord::Text::Substring:
      return true;
    case StringRecord::Text::Shared:
      return false;
  }
  return false;
}

}  // namespace

bool source_bytes_stay(Heap& heap, Value value) {
  return value.tag() == Tag::String && borrowable_kind(heap.string_record(value.handle()).kind()) &&
         string_bytes(heap, value).size() >= kLeastBorrowedBytes;
}

SourceText source_text_to_utf8(Agent& agent, Value value, SourceBytes bytes) {
  if (!value.is_string()) engine_fatal("a source text must be a String");
  Heap& heap = agent.heap;
  SourceText out;
  LossyUtf8 utf8 = wtf8_to_string_lossy(string_bytes(heap, value));
  if (bytes == SourceBytes::BorrowedWithoutCollection && utf8.borrowed() && source_bytes_stay(heap, value)) {
    if (heap.no_gc_depth == 0) engine_fatal("a source text borrowed outside a no-collection region");
    out.borrowed_ = utf8.text();
    out.source = value;
    return out;
  }
  out.owned_ = std::string(utf8.text());
  if (value.tag() == Tag::SmallString) {
    out.source = string_from_text(heap, out.owned_ + std::string(kPadding));
  } else if (utf8.borrowed()) {
    out.source = value;
  } else {
    out.source = string_from_text(heap, out.owned_);
  }
  if (out.source.tag() != Tag::String) engine_fatal("a source string must be a heap string");
  return out;
}

BaseIndex<SourceCodeRecord> heap_create_source_code(Heap& heap, Value source, bool global_code) {
  if (heap.source_codes.size() >= 0xFFFFFFFFu) engine_fatal("too many source-code records");
  heap.charge(kSourceCodeRecordBytes);
  return heap.push(SourceCodeRecord{source, static_cast<std::uint8_t>(global_code ? 1 : 0)});
}

std::string_view source_code_text(Agent& agent, BaseIndex<SourceCodeRecord> code) {
  Value source = agent.heap.get(code).source;
  std::string_view bytes = string_bytes(agent.heap, source);
  if (!utf8_is_valid(bytes)) {
    engine_fatal("parse_source copies non-UTF-8 source texts into UTF-8");
  }
  return bytes;
}

void source_code_pop_newest(Heap& heap, BaseIndex<SourceCodeRecord> handle) {
  heap.allocation_counter =
      heap.allocation_counter >= kSourceCodeRecordBytes ? heap.allocation_counter - kSourceCodeRecordBytes : 0;
  if (heap.source_codes.empty()) engine_fatal("assertion failed: !vec.is_empty()");
  auto newest = BaseIndex<SourceCodeRecord>::from_raw(heap.handle_of(HeapKind::SourceCodes, heap.source_codes.size() - 1));
  if (!(newest == handle)) {
    engine_fatal("assertion failed: `(left == right)`: " + std::to_string(newest.raw()) + " != " +
                 std::to_string(handle.raw()));
  }
  heap.source_codes.pop_back();
}

}  // namespace kelvo
