#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"

#include <algorithm>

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

Value regexp_last_index_direct_read(const Heap& heap, Object regexp) {
  const RegExpRecord& r = heap.get(BaseIndex<RegExpRecord>::from_raw(regexp.handle()));
  // With a backing object the record follows its lastIndex while that is
  // an index; the marker then means the value is the backing object's.
  if (r.last_index != kRegExpLastIndexElsewhere) return Value::integer(r.last_index);
  return r.backing.is_none() ? Value::undefined() : Value();
}

bool regexp_last_index_direct_write(Heap& heap, Object regexp, Value value) {
  RegExpRecord& r = record_of(heap, regexp);
  if (!r.backing.is_none()) return false;
  const std::uint32_t stored = regexp_last_index_stored_form(value);
  if (stored == kRegExpLastIndexElsewhere && !value.is_undefined()) return false;
  r.last_index = stored;
  return true;
}

TryResult<SetOutcome> regexp_try_set_last_index(Agent& agent, Object regexp, Value value) {
  NoGcGuard no_gc(agent.heap);
  RegExpRecord& r = record_of(agent.heap, regexp);
  if (!r.backing.is_none()) return write_backing_last_index(agent, regexp, r.backing.get(), value);
  std::uint32_t stored = regexp_last_index_stored_form(value);
  r.last_index = stored;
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

namespace {

// Refills `units` with the UTF-16 form of `text`, decoded in one pass after
// its units are counted. The growth of the copy's capacity is accounted.
void refill_units(Heap& heap, MeterVec<std::uint16_t>& units, std::string_view text) {
  const std::uint64_t before = units.capacity();
  const std::uint64_t n = wtf8_utf16_length(text);
  units.clear();
  units.reserve_exact(n);
  std::uint16_t* out = units.extend_in_room(n);
  wtf8_write_utf16(text, out);
  ++heap.regexp_subject_conversions;
  if (units.capacity() > before) heap.external_bytes += 2 * (units.capacity() - before) * sizeof(std::uint16_t);
}

// A substring's units: a run of the heap's copy of its parent text, made
// when that text is not the one copied last.
std::span<const std::uint16_t> substring_units(Heap& heap, const Utf16Home& home, Value subject) {
  Heap::SubstringUnits& c = heap.substring_units;
  if (c.text != home.text.handle()) {
    refill_units(heap, c.units, string_bytes(heap, home.text));
    c.text = home.text.handle();
  }
  return std::span<const std::uint16_t>(c.units.data(), c.units.size()).subspan(home.unit_start, string_utf16_len(heap, subject));
}

}  // namespace

std::span<const std::uint16_t> regexp_subject_utf16(Agent& agent, Object regexp, Value subject) {
  Heap& heap = agent.heap;
  if (!subject.is_string()) fatal_unreachable("a match subject that is no string");
  if (const Utf16Home home = string_utf16_home(heap, subject); home.text != subject) {
    return substring_units(heap, home, subject);
  }
  RegExpRecord& r = record_of(heap, regexp);
  // Inline strings are equal exactly when their words are; heap strings are
  // the same subject when their handles are. The copy the last RegExp made
  // is taken over when it is of this subject (that RegExp then holds none,
  // so that RegExps taking turns on one text hold one copy of it, not one
  // each); else the text is decoded straight into the record's copy.
  if (r.last_subject != subject) {
    Heap::RegExpSubjectCopy& last = heap.last_regexp_subject_copy;
    RegExpRecord* other = nullptr;
    if (last.epoch == heap.collection_epoch && last.regexp != regexp.handle()) {
      other = &heap.get(BaseIndex<RegExpRecord>::from_raw(last.regexp));
      if (other->last_subject != subject) other = nullptr;
    }
    if (other != nullptr) {
      r.utf16 = std::move(other->utf16);
      other->utf16 = MeterVec<std::uint16_t>();
      other->last_subject = Value::undefined();
    } else {
      refill_units(heap, r.utf16, string_bytes(heap, subject));
    }
    r.last_subject = subject;
    last = Heap::RegExpSubjectCopy{heap.collection_epoch, regexp.handle()};
  }
  return std::span<const std::uint16_t>(r.utf16.data(), r.utf16.size());
}

std::span<const std::uint16_t> regexp_subject_utf16_kept(Heap& heap, Object regexp, Value subject) {
  const RegExpRecord& r = record_of(heap, regexp);
  if (r.last_subject == subject) return std::span<const std::uint16_t>(r.utf16.data(), r.utf16.size());
  const Utf16Home home = string_utf16_home(heap, subject);
  if (home.text == subject || heap.substring_units.text != home.text.handle()) return {};
  const MeterVec<std::uint16_t>& units = heap.substring_units.units;
  return std::span<const std::uint16_t>(units.data(), units.size()).subspan(home.unit_start, string_utf16_len(heap, subject));
}

}  // namespace kelvo
