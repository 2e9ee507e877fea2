/*
 * Sets up a heap's permanent records, creates strings and symbols, and stops on handles that name
 * no record. A listed string's raw hash is mixed and used as its key in the intern table: a lookup
 * that hits answers the stored handle, and a miss leads to a new record appended to the vector and
 * entered in the table. Unlisted strings skip that work until interned_string needs them.
 * Insertion does not look for an equal text, so callers must have ruled one out first.
 */
#include "kelvo-safe/kelvo_vm/heap/heap.h"

#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/heap/string_reserve.h"

namespace kelvo {

void fatal_invalid_handle(std::size_t kind_slot, std::uint32_t raw) {
  if (kind_slot == static_cast<std::size_t>(HeapKind::StringIterators)) engine_fatal("StringIterator use-after-free");
  // The message shows the 0-based slot, so raw 8 prints as 7 and raw 0 wraps to 4294967295.
  engine_fatal(std::string("Invalid handle ") + kHeapKindName[kind_slot] + "(" +
               std::to_string(static_cast<std::uint32_t>(raw - 1u)) + ")");
}

void IntrinsicFillWatch::fatal_read_before_built() { engine_fatal("an intrinsic was read before it was built"); }

void Heap::fatal_handle(HeapKind k, std::uint32_t raw) const {
  std::size_t i = static_cast<std::size_t>(k);
  if (handle_is_stale(raw, kHandlePrefix[i], handle_base[i])) {
    engine_fatal(std::string("stale handle ") + kHeapKindName[i] + " " + std::to_string(raw) + " used after collection " +
                 std::to_string(collection_epoch));
  }
  // Undoes the kind's base for handles past the permanent prefix. With prefix 13 and base 100, raw
  // 200 gives slot 99; the 1 added below is taken off again when the message is built.
  std::uint32_t slot = raw > kHandlePrefix[i] ? raw - 1u - handle_base[i] : raw - 1u;
  fatal_invalid_handle(i, slot + 1u);
}

Heap::Heap()
    : string_memory(std::make_shared<SharedStringMemory>()),
      position_index_hasher(KeyedHasher::fresh()),
      transition_hasher(KeyedHasher::fresh()) {
  thread_hash_keys_take(sip_k0, sip_k1);
  elements.count_made_into(&allocation_counter);
  // Order matters from here: the predefined strings must come first so that their handles are
  // their table positions plus 1, and the symbols below name some of them as descriptions.
  strings.reserve_exact(kBuiltinStrings.size());
  for (std::string_view text : kBuiltinStrings) {
    push_string_record(StringRecord::static_text(text, hasher.hash_bytes(0, text)));
  }
  // These take symbol handles and ids 1 to 13, in the order of WellKnownSymbol, and add 13 * 8 =
  // 104 to the allocation counter. The strings above are pushed without charge.
  for (std::uint32_t i = 0; i < 13; ++i) {
    create_symbol(Value::heap(Tag::String, kStrSymbolAsyncIterator + i));
  }
  // Shape 1: the root of the null prototype, never registered as a root.
  push(ObjectShape{});
  // Pushed together with the shape, since shape_transitions runs parallel to object_shapes.
  shape_transitions.push_back(ObjectShapeTransitions{});
}

// Code records may outlive the heap: none may point back into it.
Heap::~Heap() {
  while (filled_read_memos != nullptr) filled_read_memos->unlist();
}

namespace {

// The interned string of a text, by its intern-table hash.
std::optional<std::uint32_t> find_string_mixed(Heap& heap, std::uint64_t mixed, std::string_view bytes) {
  if (heap.intern.group_count() == 0) return std::nullopt;
  auto pos = heap.intern.find(mixed, [&](std::uint32_t handle) {
    const StringRecord& r = heap.string_record(handle);
    // The length test comes first and spares the byte comparison for texts that merely share a
    // hash.
    if (r.byte_len() != bytes.size()) return false;
    if (r.kind() == StringRecord::Text::Shared) return shared_slice_eq_bytes(*r.slice(), bytes);
    return r.plain_bytes() == bytes;
  });
  if (!pos) return std::nullopt;
  return heap.intern.slot_at(*pos);
}

}  // namespace

std::optional<std::uint32_t> Heap::find_string(std::string_view bytes, std::uint64_t& raw) {
  // Hashing is charged whether or not the text is found: 160 bytes cost 10 steps. The raw hash
  // goes back to the caller, who can create the string after a miss without hashing again.
  count_made_steps(bytes.size());
  raw = hasher.hash_bytes(0, bytes);
  return find_string_mixed(*this, hasher.intern_mix(raw), bytes);
}

namespace {

// The intern table's hash of the string a table slot names.
auto intern_hash_of(Heap& heap) {
  return [&heap](std::uint32_t handle) {
    // Reads the vector directly, so it makes its own bounds check. A cached raw hash is reused,
    // and only records without one have their text hashed again.
    std::uint32_t slot = heap.slot_of(HeapKind::HeapStrings, handle);
    if (slot >= heap.strings.size()) engine_fatal("HeapString index out of bounds");
    return heap.hasher.intern_mix(heap.record_raw_hash(heap.strings[slot]));
  };
}

}  // namespace

void Heap::intern_rehash() { intern.reserve_rehash(1, intern_hash_of(*this)); }

void heap_reserve_strings(Heap& heap, std::uint64_t additional) {
  if (heap.strings.try_reserve_for(heap.strings.size() + additional)) return;
  if (heap.intern.growth_left() < additional) heap.intern.reserve_rehash(additional, intern_hash_of(heap));
}

std::uint32_t Heap::push_string_record(StringRecord record) {
  // Taken before the push, which moves the record away.
  std::uint64_t raw = record_raw_hash(record);
  BaseIndex<StringRecord> h = push(std::move(record));
  // Room is made before the insertion. The new handle is not in the table yet, so a rehash here
  // does not meet it.
  if (intern.growth_left() == 0) intern_rehash();
  intern.insert_new(hasher.intern_mix(raw), h.raw());
  return h.raw();
}

Value Heap::create_string(StringRecord&& record) {
  if (record.byte_len() > kMaxStringBytes) engine_fatal("String is too long.");
  std::uint64_t raw = record_raw_hash(record);
  charge(64);
  const bool window = record.kind() == StringRecord::Text::Shared || record.kind() == StringRecord::Text::Substring;
  // A shared or substring record counts a flat 40 bytes, whatever its length. An owned text of 100
  // bytes adds 100 here and 64 + 4 to the allocation counter; a substring of 100 bytes adds 40 and
  // the same 68.
  external_bytes += window ? 40 : record.byte_len();
  // Moved once, into its place in the vector.
  BaseIndex<StringRecord> h = next_handle<StringRecord>();
  strings.emplace_back(std::move(record));
  charge(4);
  if (intern.growth_left() == 0) intern_rehash();
  intern.insert_new(hasher.intern_mix(raw), h.raw());
  return Value::heap(Tag::String, h.raw());
}

Value Heap::intern_copy(std::string_view bytes) {
  if (bytes.size() > kMaxStringBytes) engine_fatal("String is too long.");
  count_made_steps(bytes.size());
  std::uint64_t raw = hasher.hash_bytes(0, bytes);
  // The one raw hash serves both this probe and the insertion after a miss.
  if (auto h = find_string_mixed(*this, hasher.intern_mix(raw), bytes)) return Value::heap(Tag::String, *h);
  return create_owned_copy(bytes, raw);
}

namespace {

// An Owned record of `size` bytes made in place from `text` (an inline text
// or a string), with the charges of `create_string`.
template <class Text>
Value emplace_owned(Heap& heap, Text&& text, std::size_t size, std::uint64_t raw, bool listed = true) {
  if (size > kMaxStringBytes) engine_fatal("String is too long.");
  heap.charge(64);
  heap.external_bytes += size;
  BaseIndex<StringRecord> h = heap.next_handle<StringRecord>();
  StringRecord& r = heap.strings.emplace_back(StringRecord::OwnedInPlace{}, std::forward<Text>(text), raw);
  heap.charge(4);
  // The cleared flag is what later tells interned_string that this record still has to be looked
  // up or entered.
  if (!listed) {
    r.set_in_intern_table(false);
    return Value::heap(Tag::String, h.raw());
  }
  if (heap.intern.growth_left() == 0) heap.intern_rehash();
  heap.intern.insert_new(heap.hasher.intern_mix(raw), h.raw());
  return Value::heap(Tag::String, h.raw());
}

}  // namespace

Value Heap::create_owned_copy(std::string_view bytes, std::uint64_t raw) {
  // Copied before the push: `bytes` may lie inside a record (a short text
  // kept in the record itself) that the vector's growth moves.
  if (bytes.size() <= InlineText::kCapacity) return emplace_owned(*this, InlineText::of(bytes), bytes.size(), raw);
  return emplace_owned(*this, std::string(bytes), bytes.size(), raw);
}

Value Heap::create_owned(std::string&& bytes, std::uint64_t raw) {
  const std::size_t size = bytes.size();
  return emplace_owned(*this, std::move(bytes), size, raw);
}

Value Heap::create_unlisted(std::string&& bytes) {
  const std::size_t size = bytes.size();
  // No hash is computed or charged here; interned_string does both if the text is ever needed as a
  // key.
  return emplace_owned(*this, std::move(bytes), size, kHashUnknown, false);
}

Value Heap::intern_or_push_string(StringRecord&& record) {
  // Stored in the record so that create_string, after a miss, reuses it instead of hashing the
  // text again.
  if (record.hash == kHashUnknown) record.hash = record_raw_hash(record);
  auto found = find_string_hashed(record.hash, [&](const StringRecord& candidate) {
    return candidate.byte_len() == record.byte_len() && string_data_eq(candidate, record);
  });
  if (found) return Value::heap(Tag::String, *found);
  return create_string(std::move(record));
}

Value Heap::create_unlisted_string(StringRecord&& record) {
  if (record.byte_len() > kMaxStringBytes) engine_fatal("String is too long.");
  charge(64);
  const bool window = record.kind() == StringRecord::Text::Shared || record.kind() == StringRecord::Text::Substring;
  external_bytes += window ? 40 : record.byte_len();
  // Set before the move, so the record arrives in the vector already marked as unlisted.
  record.set_in_intern_table(false);
  BaseIndex<StringRecord> h = next_handle<StringRecord>();
  strings.emplace_back(std::move(record));
  charge(4);
  return Value::heap(Tag::String, h.raw());
}

std::uint32_t Heap::interned_string(std::uint32_t handle) {
  // The reference stays valid throughout, since nothing below appends to the string vector.
  StringRecord& r = string_record(handle);
  if (r.in_intern_table()) return handle;
  if (r.hash == kHashUnknown) {
    // Charged only the first time, as the hash is then kept in the record.
    count_made_steps(r.byte_len());
    r.hash = hasher.hash_bytes(0, r.bytes());
  }
  auto found = find_string_hashed(r.hash, [&](const StringRecord& candidate) {
    return candidate.byte_len() == r.byte_len() && string_data_eq(candidate, r);
  });
  // The record itself stays unlisted when an equal text is found, so the answer can differ from
  // the handle passed in. Entering it as well would give the table two records for one text.
  if (found) return *found;
  if (intern.growth_left() == 0) intern_rehash();
  intern.insert_new(hasher.intern_mix(r.hash), handle);
  // Goes with the insertion above: without the flag, later calls would search again for a record
  // that is already listed.
  r.set_in_intern_table(true);
  return handle;
}

Value Heap::create_symbol(Value description) {
  SymbolHeapData data;
  data.description = description.is_empty() ? Value::from_bits(3) : description;
  // Ids only count up and are not derived from the handle, so they do not depend on where the
  // record sits.
  data.id = next_symbol_id_++;
  BaseIndex<SymbolHeapData> h = push(std::move(data));
  charge(8);
  return Value::heap(Tag::Symbol, h.raw());
}

}  // namespace kelvo
