// The collector's two visitors over the handle forms of heap records.
//
// Every record names each of its handle fields once in `visit_handles`, in
// the form its field is stored in (records.h). `MarkVisitor` pushes what a
// field holds strongly onto the work queues; `RetargetVisitor` rewrites
// every field to its value after compaction through the shift tables. Weak
// forms are not pushed, and are rewritten to none when their record died.
// A form one visitor lacks is a compile error, so a new field cannot be
// forgotten in one phase only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/kelvo_vm/heap/heap_bits.h"

namespace kelvo {

#ifdef NDEBUG
inline constexpr bool kGcCheckedBuild = false;
#else
inline constexpr bool kGcCheckedBuild = true;
#endif

// The kind a root entry's kind byte names: value tags by their record kind,
// 128-142 the record kinds that are not values; None for an empty entry and
// for kinds no entry may hold.
constexpr HeapKind root_entry_heap_kind(std::uint8_t kind) {
  constexpr HeapKind kRecordRoots[15] = {
      HeapKind::Executables, HeapKind::AwaitReactions, HeapKind::PromiseReactions, HeapKind::PromiseGroups,
      HeapKind::Realms, HeapKind::Scripts, HeapKind::SourceTextModules, HeapKind::SourceCodes,
      HeapKind::DeclarativeEnvironments, HeapKind::FunctionEnvironments, HeapKind::GlobalEnvironments,
      HeapKind::ModuleEnvironments, HeapKind::ObjectEnvironments, HeapKind::PrivateEnvironments,
      HeapKind::PropertyLookupCaches};
  if (kind >= 128 && kind <= 142) return kRecordRoots[kind - 128];
  if (kind < 128 && tag_info(static_cast<Tag>(kind)).form == TagForm::Heap) return tag_info(static_cast<Tag>(kind)).kind;
  return HeapKind::None;
}
// Root kind 134 holds a 0-based source text module index.
inline constexpr std::uint8_t kRootSourceTextModule = 134;

// The record kind of an environment handle's kind byte (1-5); any other
// byte is "Invalid environment handle".
inline HeapKind environment_heap_kind(std::uint8_t kind) {
  constexpr HeapKind kKinds[5] = {HeapKind::DeclarativeEnvironments, HeapKind::FunctionEnvironments,
                                  HeapKind::GlobalEnvironments, HeapKind::ModuleEnvironments,
                                  HeapKind::ObjectEnvironments};
  if (kind < 1 || kind > 5) engine_fatal("Invalid environment handle");
  return kKinds[kind - 1];
}

// One collection's state: the agent, the realm list, the bitmap and queues
// of the mark phase, and the shift tables of the sweep. Owning everything
// here means a fatal stop unwinding through a collection frees it all.
struct GcRun {
  explicit GcRun(Agent& a);
  Agent& agent;
  Heap& heap;
  MeterVec<std::uint32_t> realms;
  MarkBitmap bitmap;
  MarkQueues queues;
  std::optional<ShiftTables> shifts;
  // Whether marking reached a finalization registry (only then can one have
  // lost a target).
  bool registry_seen = false;
};

// A borrow the sweep does not need (it holds the flag already).
struct HeldBorrow {
  explicit HeldBorrow(BorrowFlag&) {}
};

// How the mark visitor takes a value of each tag byte: 0 nothing to mark
// (inline words, the empty word), 1 a Number, 2 `push_value`.
inline constexpr std::array<std::uint8_t, 256> kMarkRoute = [] {
  std::array<std::uint8_t, 256> r{};
  for (std::size_t t = 0; t < 256; ++t) {
    const TagInfo& info = kTagTable[t];
    r[t] = t == 0 || info.form == TagForm::Inline ? 0 : static_cast<Tag>(t) == Tag::Number ? 1 : 2;
  }
  return r;
}();

// Element blocks of at least this many slots take the collector's block
// loops; shorter ones (objects' values, small arrays) cost less word by word.
inline constexpr std::uint64_t kWideBlock = 64;

// Calls f on each of the n value words from `first`, passing over runs of
// eight empty words at once: a flat element block is as wide as its class
// (an array of 16,900 elements holds 65,536 slots), its unused rest all
// empty words.
template <class F>
[[gnu::always_inline]] inline void for_each_word_of_block(Value* first, std::uint64_t n, F&& f) {
  static_assert(sizeof(Value) == 8 && Value().bits() == 0);
  std::uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Value* g = first + i;
    if ((g[0].bits() | g[1].bits() | g[2].bits() | g[3].bits() | g[4].bits() | g[5].bits() | g[6].bits() |
         g[7].bits()) == 0) {
      continue;
    }
    for (std::uint64_t x = 0; x < 8; ++x) f(g[x]);
  }
  for (; i < n; ++i) f(first[i]);
}

class MarkVisitor {
 public:
  using Borrow = SharedBorrow;
  using GlobalsBorrow = SharedBorrow;
  explicit MarkVisitor(GcRun& run) : run_(run) {}

  // A handle already marked skips its queue, where the mark phase would
  // pass it over: most edges lead to shared records (shapes, prototypes,
  // realms, code) marked long before. Handles outside their kind's range
  // still go through the queue to its bound check; element arrays, which
  // have one owner each and so are never found marked, and the two kinds
  // whose queue pass does more than the bit (a registry noted, the cache
  // holders' bound) always do.
  [[gnu::always_inline]] void push(HeapKind k, std::uint32_t handle) {
    if (k == HeapKind::HeapNumbers) {
      mark_number(handle);
      return;
    }
    if (!is_element_class_kind(k) && k != HeapKind::FinalizationRegistries && k != HeapKind::PropertyLookupCaches) {
      const std::uint64_t slot = run_.heap.slot_of(k, handle);
      const MarkRange& range = run_.bitmap.range(k);
      if (slot < range.size() && run_.bitmap.bit(range.start + slot)) return;
    }
    run_.queues.push(k, handle);
  }

  // Inline words and Numbers, the bulk of numeric arrays, are settled here.
  [[gnu::always_inline]] void value(Value& v) {
    const std::uint8_t route = kMarkRoute[static_cast<std::uint8_t>(v.tag())];
    if (route == 0) return;
    if (route == 1) {
      mark_number(v.handle());
      return;
    }
    push_value(v.tag(), v.handle());
  }
  // A block of value words (an element array). A short one (an object's
  // values, an array of a few elements) is visited word by word; in a wide
  // one the Numbers are marked with their range, handle rule and the bitmap
  // read once for the block.
  [[gnu::always_inline]] void value_block(Value* first, std::uint64_t n) {
    if (n >= kWideBlock) {
      wide_value_block(first, n);
      return;
    }
    for (std::uint64_t i = 0; i < n; ++i) value(first[i]);
  }
  void wide_value_block(Value* first, std::uint64_t n) {
    Heap& heap = run_.heap;
    const MarkRange range = run_.bitmap.range(HeapKind::HeapNumbers);
    const std::uint64_t size = range.size();
    const bool moved = heap.handles_moved;
    std::uint8_t* const bytes = run_.bitmap.bytes_for_marking();
    for_each_word_of_block(first, n, [&](Value v) {
      const std::uint8_t route = kMarkRoute[static_cast<std::uint8_t>(v.tag())];
      if (route == 0) return;
      if (route == 1) {
        const std::uint32_t handle = v.handle();
        const std::uint64_t slot = moved ? heap.slot_of(HeapKind::HeapNumbers, handle) : handle - 1u;
        if (slot >= size) [[unlikely]] heap.fatal_handle(HeapKind::HeapNumbers, handle);
        const std::uint64_t p = range.start + slot;
        bytes[p >> 3] |= static_cast<std::uint8_t>(1u << (p & 7));
        return;
      }
      push_value(v.tag(), v.handle());
    });
  }
  void key(PropertyKey& k) {
    if (k.tag_byte() == 4) push(HeapKind::HeapStrings, k.handle());
    if (k.tag_byte() == 6) push(HeapKind::Symbols, k.handle());
  }
  void object(Object& o) {
    if (!o.is_none()) push_value(o.tag(), o.handle());
  }
  void function(FunctionValue& f) { push_value(f.tag(), f.handle()); }
  void executable(std::uint32_t& h) {
    if (h != 0) push(HeapKind::Executables, h);
  }
  void string_handle(std::uint32_t& h) {
    if (h != 0) push(HeapKind::HeapStrings, h);
  }
  // A substring's parent is settled once marking is done (kept, or the
  // window copied when it alone would keep a much longer text).
  void substring_parent(std::uint32_t&) {}
  void shape(ShapeWord& s) {
    if (s.index() != 0) push(HeapKind::ObjectShapes, s.index());
  }
  void weak_shape(ShapeWord&) {}
  void cache(CacheHandle& c) {
    if (!c.is_none()) push(HeapKind::PropertyLookupCaches, c.raw());
  }
  void object_record(OptionalIndex<ObjectRecord>& o) {
    if (!o.is_none()) push(HeapKind::OrdinaryObjects, o.raw());
  }
  void object_values(ObjectRecord& r);
  void keys(KeyArrayRef& k) {
    if (static_cast<std::uint8_t>(k.cls) >= 2) push(element_class_kind(k.cls, true), k.index);
  }
  void elements(ElementsVector& e) {
    if (static_cast<std::uint8_t>(e.cls) >= 2) push(element_class_kind(e.cls, false), e.index);
  }
  void realm(BaseIndex<RealmRecord>& r) {
    if (r.raw() != 0) push(HeapKind::Realms, r.raw());
  }
  void array_buffer(std::uint32_t& h) {
    if (h != 0xFFFFFFFFu) push(HeapKind::ArrayBuffers, h);
  }
  void realm_index(OptionalIndex<RealmRecord>& r) {
    if (!r.is_none()) push(HeapKind::Realms, r.raw());
  }
  void environment(EnvironmentHandle& e) { push(environment_heap_kind(e.kind), e.handle); }
  void private_environment(std::uint32_t& h) {
    if (h != 0) push(HeapKind::PrivateEnvironments, h);
  }
  void source_text_module(std::uint32_t& index) { push(HeapKind::SourceTextModules, index + 1); }
  void script(std::uint32_t& h) {
    if (h != 0) push(HeapKind::Scripts, h);
  }
  void source_code(std::uint32_t& h) {
    if (h != 0) push(HeapKind::SourceCodes, h);
  }
  void record_handle(HeapKind k, std::uint32_t& h) {
    if (h != 0) push(k, h);
  }
  void ecmascript_function_index(std::uint32_t& h) {
    if (h != 0) push(HeapKind::EcmascriptFunctions, h);
  }
  void intrinsics(RealmIntrinsics& i);
  void root_entry(RootEntry& e);
  void weak_ref_target(WeakKey& k, bool kept) {
    if (kept && !k.is_empty()) push_value(k.tag(), k.handle());
  }
  // Entries whose key is marked mark their value now; the others wait under
  // their key in the ephemeron index.
  void weak_entries(WeakEntryTable& t, KeyedHasher&);
  void weak_members(WeakKeySet&, KeyedHasher&) {}
  void keyed_entries(MeterVec<Value>& entries, std::uint8_t&) {
    for (Value& e : entries) value(e);
  }
  // Held values only: targets and tokens stay weak.
  void registry_cells(FinalizationRegistryCells& c, MeterVec<Value>&) {
    c.cells.for_each_live_mut([&](WeakEntry& e) { value(e.value); });
  }

 private:
  void push_value(Tag tag, std::uint32_t handle);
  // A Number holds no handles and keys no weak entry: its bit is all its
  // queue pass would set, so it is set here (with the drain's bound check).
  [[gnu::always_inline]] void mark_number(std::uint32_t handle) {
    const std::uint64_t slot = run_.heap.slot_of(HeapKind::HeapNumbers, handle);
    const MarkRange& range = run_.bitmap.range(HeapKind::HeapNumbers);
    if (slot >= range.size()) [[unlikely]] run_.heap.fatal_handle(HeapKind::HeapNumbers, handle);
    run_.bitmap.test_and_set(range.start + slot);
  }
  GcRun& run_;
};

class RetargetVisitor {
 public:
  using Borrow = ExclusiveBorrow;
  using GlobalsBorrow = HeldBorrow;
  // Rebuilds the handle-hashed indexes of the records it rewrites.
  static constexpr bool kRewrites = true;
  explicit RetargetVisitor(GcRun& run) : run_(run), shifts_(*run.shifts) {}

  // The new handle of a strongly held record.
  std::uint32_t shift(HeapKind k, std::uint32_t handle) const {
    const ShiftTable& t = shifts_.of(k);
    if constexpr (kGcCheckedBuild) {
      if (!t.is_live(handle)) fatal_dead_strong(k, handle);
    }
    return t.shift(handle);
  }
  // The new handle of a weakly held record, 0 when it died.
  std::uint32_t shift_weak(HeapKind k, std::uint32_t handle) const {
    const ShiftTable& t = shifts_.of(k);
    return t.is_live(handle) ? t.shift(handle) : 0;
  }

  void value(Value& v) {
    if (HeapKind k = heap_kind_of(v.tag()); k != HeapKind::None) v = rehandle(v, shift(k, v.handle()));
  }
  // A block of value words (an element array): a short one word by word; in
  // a wide one the Numbers move through the Numbers' table in line, runs of
  // eight empty words are passed over at once, and every other word takes
  // `value`.
  [[gnu::always_inline]] void value_block(Value* first, std::uint64_t n) {
    if (n >= kWideBlock) {
      wide_value_block(first, n);
      return;
    }
    for (std::uint64_t i = 0; i < n; ++i) value(first[i]);
  }
  void wide_value_block(Value* first, std::uint64_t n);
  void key(PropertyKey& k) {
    std::uint8_t t = k.tag_byte();
    if (t != 4 && t != 6) return;
    HeapKind kind = t == 4 ? HeapKind::HeapStrings : HeapKind::Symbols;
    k = PropertyKey::from_bits((k.bits() & 0xFFFFFFFFull) | (std::uint64_t(shift(kind, k.handle())) << 32));
  }
  void object(Object& o) {
    if (o.is_none()) return;
    if (HeapKind k = heap_kind_of(o.tag()); k != HeapKind::None) o = Object::make(o.tag(), shift(k, o.handle()));
  }
  void function(FunctionValue& f) {
    if (HeapKind k = heap_kind_of(f.tag()); k != HeapKind::None) {
      f = FunctionValue::unchecked(Value::heap(f.tag(), shift(k, f.handle())));
    }
  }
  void executable(std::uint32_t& h) {
    if (h != 0) h = shift(HeapKind::Executables, h);
  }
  void string_handle(std::uint32_t& h) {
    if (h != 0) h = shift(HeapKind::HeapStrings, h);
  }
  void substring_parent(std::uint32_t& h) { h = shift(HeapKind::HeapStrings, h); }
  void shape(ShapeWord& s) {
    if (s.index() != 0) s = ShapeWord::from_bits(shift(HeapKind::ObjectShapes, s.index()) | (s.bits() & ShapeWord::kNotExtensibleBit));
  }
  void weak_shape(ShapeWord& s) {
    if (s.index() == 0) return;
    std::uint32_t to = shift_weak(HeapKind::ObjectShapes, s.index());
    s = to == 0 ? ShapeWord() : ShapeWord::from_bits(to | (s.bits() & ShapeWord::kNotExtensibleBit));
  }
  // Lookup-cache handles saturate rather than stop (`shift_saturating`).
  void cache(CacheHandle& c) {
    if (c.is_none()) return;
    const ShiftTable& t = shifts_.of(HeapKind::PropertyLookupCaches);
    if constexpr (kGcCheckedBuild) {
      if (!t.is_live(c.raw())) fatal_dead_strong(HeapKind::PropertyLookupCaches, c.raw());
    }
    c = CacheHandle::from_raw(t.shift_saturating(c.raw()));
  }
  void object_record(OptionalIndex<ObjectRecord>& o) {
    if (!o.is_none()) o = BaseIndex<ObjectRecord>::from_raw(shift(HeapKind::OrdinaryObjects, o.raw()));
  }
  // Runs after the shape word was rewritten and the shapes compacted: the
  // class is the compacted shape's.
  void object_values(ObjectRecord& r);
  void keys(KeyArrayRef& k) {
    if (static_cast<std::uint8_t>(k.cls) >= 2) k.index = shift(element_class_kind(k.cls, true), k.index);
  }
  void elements(ElementsVector& e) {
    if (static_cast<std::uint8_t>(e.cls) >= 2) e.index = shift(element_class_kind(e.cls, false), e.index);
  }
  void realm(BaseIndex<RealmRecord>& r) {
    if (r.raw() != 0) r = BaseIndex<RealmRecord>::from_raw(shift(HeapKind::Realms, r.raw()));
  }
  void array_buffer(std::uint32_t& h) {
    if (h != 0xFFFFFFFFu) h = shift(HeapKind::ArrayBuffers, h);
  }
  void realm_index(OptionalIndex<RealmRecord>& r) {
    if (!r.is_none()) r = BaseIndex<RealmRecord>::from_raw(shift(HeapKind::Realms, r.raw()));
  }
  void environment(EnvironmentHandle& e) { e.handle = shift(environment_heap_kind(e.kind), e.handle); }
  void private_environment(std::uint32_t& h) {
    if (h != 0) h = shift(HeapKind::PrivateEnvironments, h);
  }
  void source_text_module(std::uint32_t& index) { index = shift(HeapKind::SourceTextModules, index + 1) - 1; }
  void script(std::uint32_t& h) {
    if (h != 0) h = shift(HeapKind::Scripts, h);
  }
  void source_code(std::uint32_t& h) {
    if (h != 0) h = shift(HeapKind::SourceCodes, h);
  }
  void record_handle(HeapKind k, std::uint32_t& h) {
    if (h != 0) h = shift(k, h);
  }
  void ecmascript_function_index(std::uint32_t& h) {
    if (h != 0) h = shift(HeapKind::EcmascriptFunctions, h);
  }
  void intrinsics(RealmIntrinsics& i);
  void root_entry(RootEntry& e);
  // A weak key's new word, or the empty key when its record died.
  WeakKey shift_weak_key(WeakKey k) const;
  void weak_ref_target(WeakKey& k, bool) {
    if (!k.is_empty()) k = shift_weak_key(k);
  }
  // Entries of dead keys are erased, moved keys re-inserted under their new
  // hash, and spare room given back.
  void weak_entries(WeakEntryTable& t, KeyedHasher& hasher);
  // Members rebuilt under a fresh hash state.
  void weak_members(WeakKeySet& t, KeyedHasher& hasher);
  // Every entry rewritten; a moved object or symbol raises the flag (the
  // other kinds hash by content).
  void keyed_entries(MeterVec<Value>& entries, std::uint8_t& needs_rehash) {
    for (Value& e : entries) {
      Value before = e;
      value(e);
      if (e.bits() != before.bits() && keyed_hashes_by_handle(e.tag())) needs_rehash = 1;
    }
  }
  // Both tables rebuilt under fresh hash states: cells of dead targets give
  // their held values to `pending`; an unregistration whose token or target
  // died is forgotten, and all of them once no cell is left.
  void registry_cells(FinalizationRegistryCells& c, MeterVec<Value>& pending);

 private:
  static HeapKind heap_kind_of(Tag t) {
    return tag_info(t).form == TagForm::Heap ? tag_info(t).kind : HeapKind::None;
  }
  static Value rehandle(Value v, std::uint32_t handle) {
    return Value::from_bits((v.bits() & 0xFFFFFFFFull) | (std::uint64_t(handle) << 32));
  }
  template <class R>
  void base(OptionalIndex<R>& b, HeapKind k) {
    if (!b.is_none()) b = BaseIndex<R>::from_raw(shift(k, b.raw()));
  }
  [[noreturn, gnu::cold]] void fatal_dead_strong(HeapKind k, std::uint32_t handle) const;
  GcRun& run_;
  const ShiftTables& shifts_;
};

// The verifier's visitor: checks every handle it is shown against its
// kind's vector and records each problem under the current place's name.
class VerifyVisitor {
 public:
  using Borrow = SharedBorrow;
  using GlobalsBorrow = SharedBorrow;
  VerifyVisitor(Heap& heap, std::vector<std::string>& problems);
  void set_where(std::string where) { where_ = std::move(where); }

  void value(Value& v) { check_tag(v.tag(), v.handle()); }
  void key(PropertyKey& k) {
    if (k.tag_byte() == 4) check(HeapKind::HeapStrings, k.handle());
    if (k.tag_byte() == 6) check(HeapKind::Symbols, k.handle());
  }
  void object(Object& o) {
    if (!o.is_none()) check_tag(o.tag(), o.handle());
  }
  void function(FunctionValue& f) { check_tag(f.tag(), f.handle()); }
  void executable(std::uint32_t& h) {
    if (h != 0) check(HeapKind::Executables, h);
  }
  void string_handle(std::uint32_t& h) {
    if (h != 0) check(HeapKind::HeapStrings, h);
  }
  void substring_parent(std::uint32_t& h) { check(HeapKind::HeapStrings, h); }
  void shape(ShapeWord& s) {
    if (s.index() != 0) check(HeapKind::ObjectShapes, s.index());
  }
  void weak_shape(ShapeWord& s) { shape(s); }
  void cache(CacheHandle& c) {
    if (!c.is_none()) check(HeapKind::PropertyLookupCaches, c.raw());
  }
  void object_record(OptionalIndex<ObjectRecord>& o) {
    if (!o.is_none()) check(HeapKind::OrdinaryObjects, o.raw());
  }
  void object_values(ObjectRecord& r);
  void keys(KeyArrayRef& k) {
    if (static_cast<std::uint8_t>(k.cls) >= 2) check(element_class_kind(k.cls, true), k.index);
  }
  void elements(ElementsVector& e) {
    if (static_cast<std::uint8_t>(e.cls) >= 2) check(element_class_kind(e.cls, false), e.index);
  }
  void realm(BaseIndex<RealmRecord>& r) {
    if (r.raw() != 0) check(HeapKind::Realms, r.raw());
  }
  void array_buffer(std::uint32_t& h) {
    if (h != 0xFFFFFFFFu) check(HeapKind::ArrayBuffers, h);
  }
  void realm_index(OptionalIndex<RealmRecord>& r) {
    if (!r.is_none()) check(HeapKind::Realms, r.raw());
  }
  void environment(EnvironmentHandle& e) { check(environment_heap_kind(e.kind), e.handle); }
  void private_environment(std::uint32_t& h) {
    if (h != 0) check(HeapKind::PrivateEnvironments, h);
  }
  void source_text_module(std::uint32_t& index) { check(HeapKind::SourceTextModules, index + 1); }
  void script(std::uint32_t& h) {
    if (h != 0) check(HeapKind::Scripts, h);
  }
  void source_code(std::uint32_t& h) {
    if (h != 0) check(HeapKind::SourceCodes, h);
  }
  void record_handle(HeapKind k, std::uint32_t& h) {
    if (h != 0) check(k, h);
  }
  void ecmascript_function_index(std::uint32_t& h) {
    if (h != 0) check(HeapKind::EcmascriptFunctions, h);
  }
  void intrinsics(RealmIntrinsics& i);
  void root_entry(RootEntry& e);
  void weak_ref_target(WeakKey& k, bool) {
    if (!k.is_empty()) weak_key(k);
  }
  // Keys and values in range, and every key found under its hash.
  void weak_entries(WeakEntryTable& t, KeyedHasher& hasher);
  void weak_members(WeakKeySet& t, KeyedHasher& hasher);
  void keyed_entries(MeterVec<Value>& entries, std::uint8_t&) {
    for (Value& e : entries) value(e);
  }
  // Weak keys in range and every entry found by its key.
  void registry_cells(FinalizationRegistryCells& c, MeterVec<Value>&);

 private:
  void weak_key(WeakKey k);
  void check(HeapKind k, std::uint32_t handle);
  void check_tag(Tag tag, std::uint32_t handle);
  void run(HeapKind k, std::uint32_t base, std::uint32_t count);
  void report(std::string problem);
  Heap& heap_;
  std::vector<std::string>& problems_;
  std::array<std::uint64_t, kHeapKindCount> counts_;
  std::string where_;
};

}  // namespace kelvo

namespace kelvo {

// The record contract as the collector needs it: every record kind can be
// traced and rewritten (the trace and sweep switches instantiate both).
template <class R>
concept CollectedRecord = HeapRecord<R> && requires(R& r, MarkVisitor& m, RetargetVisitor& t, VerifyVisitor& c) {
  visit_handles(r, m);
  visit_handles(r, t);
  visit_handles(r, c);
};

}  // namespace kelvo
