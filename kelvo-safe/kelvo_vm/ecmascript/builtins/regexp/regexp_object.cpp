#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

namespace {

RegExpRecord& record_of(Heap& heap, Object regexp) { return heap.get(BaseIndex<RegExpRecord>::from_raw(regexp.handle())); }

TryResult<SetOutcome> set_outcome(SetOutcome::Kind kind) {
  SetOutcome s;
  s.kind = kind;
  return TryResult<SetOutcome>::answer(s);
}

// Writes the backing object's "lastIndex" without user code: refused when
// it is read-only.
TryResult<SetOutcome> write_backing_last_index(Agent& agent, Object regexp, BaseIndex<ObjectRecord> backing, Value value) {
  PropertyKey key = property_key_from_text(agent.heap, "lastIndex");
  auto own = ordinary_find_own_property(agent, regexp, backing, key, CacheHandle());
  // The backing object is made with a non-configurable "lastIndex", which
  // therefore stays a data property.
  if (!own || own->is_accessor_descriptor()) fatal_unreachable("a RegExp backing object without its lastIndex");
  if (own->writable == kFlagFalse) return set_outcome(SetOutcome::Kind::Unwritable);
  PropertyDescriptor d;
  d.value = value;
  AllocResult<bool> r = ordinary_define_own_property(agent, regexp, key, d);
  if (!r.ok()) return TryResult<SetOutcome>::thrown(storage_failure_error(agent, r.error()));
  if (!r.value()) return set_outcome(SetOutcome::Kind::Unwritable);
  record_of(agent.heap, regexp).last_index = regexp_last_index_stored_form(value);
  return set_outcome(SetOutcome::Kind::Done);
}

}  // namespace

bool is_last_index_key(Heap& heap, PropertyKey key) {
  return (key.tag_byte() == static_cast<std::uint8_t>(Tag::String)) && string_bytes(heap, key.as_value()) == "lastIndex";
}

std::uint32_t regexp_last_index_stored_form(Value value) {
  if (value.tag() == Tag::Integer && value.int_payload() >= 0 && value.int_payload() < kRegExpLastIndexElsewhere) {
    return static_cast<std::uint32_t>(value.int_payload());
  }
  return kRegExpLastIndexElsewhere;
}

Value regexp_record_last_index(const Heap& heap, Object regexp) {
  std::uint32_t v = heap.get(BaseIndex<RegExpRecord>::from_raw(regexp.handle())).last_index;
  return v == kRegExpLastIndexElsewhere ? Value::undefined() : Value::integer(v);
}

TryResult<SetOutcome> regexp_try_set_last_index(Agent& agent, Object regexp, Value value) {
  NoGcGuard no_gc(agent.heap);
  if (auto backing = object_get_backing_object(agent, regexp)) return write_backing_last_index(agent, regexp, *backing, value);
  std::uint32_t stored = regexp_last_index_stored_form(value);
  record_of(agent.heap, regexp).last_index = stored;
  if (stored != kRegExpLastIndexElsewhere || value.is_undefined()) return set_outcome(SetOutcome::Kind::Done);
  // The value moves to the backing object, made now with lastIndex undefined.
  BaseIndex<ObjectRecord> backing = object_get_or_create_backing_object(agent, regexp);
  return write_backing_last_index(agent, regexp, backing, value);
}

Completion<bool> regexp_set_last_index(Agent& agent, Object regexp, Value value) {
  TryResult<SetOutcome> r = regexp_try_set_last_index(agent, regexp, value);
  if (r.kind() == TryResult<SetOutcome>::Kind::Thrown) return Thrown{r.error()};
  if (r.kind() != TryResult<SetOutcome>::Kind::Answer) fatal_unreachable();
  switch (r.value().kind) {
    case SetOutcome::Kind::Done:
      return true;
    case SetOutcome::Kind::Unwritable:
    case SetOutcome::Kind::Accessor:
      return false;
    default:
      fatal_unreachable();
  }
}

void regexp_last_index_defined(Heap& heap, Object regexp, Value value) {
  record_of(heap, regexp).last_index = regexp_last_index_stored_form(value);
}

std::span<const std::uint16_t> regexp_subject_utf16(Agent& agent, Object regexp, Value subject) {
  Heap& heap = agent.heap;
  if (!subject.is_string()) fatal_unreachable("a match subject that is no string");
  RegExpRecord& r = record_of(heap, regexp);
  // Inline strings are equal exactly when their words are; heap strings are
  // the same subject when their handles are.
  if (r.last_subject != subject) {
    std::vector<std::uint16_t> units = string_to_utf16_units(heap, subject);
    RegExpRecord& fresh = record_of(heap, regexp);
    fresh.utf16.clear();
    fresh.utf16.reserve_exact(units.size());
    for (std::uint16_t u : units) fresh.utf16.push_back_reserved(u);
    fresh.last_subject = subject;
  }
  const RegExpRecord& now = record_of(heap, regexp);
  return std::span<const std::uint16_t>(now.utf16.data(), now.utf16.size());
}

}  // namespace kelvo
