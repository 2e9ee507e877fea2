// The record census: every record kind's samples hold a distinct sentinel
// in each handle field; the collector's visitor forms must report every one
// (strong or weak as the sample says), rewriting must leave none of them in
// the record or in any block allocated while building it, and dropping the
// samples must give every byte back. A kind without samples does not link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/gc_visit.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"
#include "kelvo-safe/rexil/parse.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "platform/heap/process_heap.h"

namespace kelvo {
namespace {

using platform::ProcessHeap;
using platform::ProcessHeapApi;
using platform::set_process_heap_api;
using platform::system_process_heap;

// Fills records, agent roots and heap tables with recognisable made-up handles and checks that the
// collector's visiting code shows and rewrites them. For a record kind, run_census builds samples
// under a recording process heap, visits them with CensusRecorder and then CensusRetarget, scans
// the records and the logged blocks for leftovers, and finally drops the samples and compares the
// meter. The agent tests put the same sort of handles into an Agent and go through the root
// functions of the collector instead. The hooks reach the log through the global g_log, so
// recording has to be on while samples are built and off before the checks allocate their own
// strings and sets.
constexpr std::uint32_t kSentinelBase = 0x3C000000u;
// Large enough to move a sentinel out of the issued range: 0x3C000102 becomes 0x3B000102, which no
// Sentinels object used here hands out, so a rewritten word cannot be mistaken for a leftover.
constexpr std::uint32_t kLowering = 0x01000000u;

// The sentinels one sample uses, and which of them are held weakly. Only
// their count and weak bits are stored, so that no copy of a sentinel lies
// in the blocks the scan reads.
class Sentinels {
 public:
  // The kind selects a run of 256 values. Samples of one kind start again at the first value of
  // that run, so two samples of a kind share sentinels and are told apart by the sample number in
  // the messages.
  explicit Sentinels(std::uint32_t kind) : kind_(kind) {}
  // The limit of 64 is the width of weak_, which keeps one bit for each sentinel. Going past it
  // records a test failure; a sample that needs more has to be split in two.
  std::uint32_t next() {
    if (count_ == 64) ADD_FAILURE() << "more than 64 sentinels in one sample";
    return at(count_++);
  }
  // The bit is set before next() advances the count, so its position equals the index that at()
  // and is_weak() take for this sentinel.
  std::uint32_t weak() {
    weak_ |= std::uint64_t(1) << count_;
    return next();
  }
  Value value(Tag t = Tag::Object) { return Value::heap(t, next()); }
  Object object() { return Object::make(Tag::Object, next()); }
  // The handle sits in the upper 32 bits and the tag byte in the lowest. Tag byte 4 is one of the
  // two, with 6, that the key methods of both visitors treat as carrying a handle.
  PropertyKey string_key() { return PropertyKey::from_bits(std::uint64_t(next()) << 32 | 4); }
  BackingSlot backing() { return BaseIndex<ObjectRecord>::from_raw(next()); }
  std::uint32_t count() const { return count_; }
  // Recomputes a sentinel from its index, so the checks need no stored list. With kind 1, index 0
  // gives 0x3C000000 + 0x100 + 1 = 0x3C000101 and index 1 gives 0x3C000102.
  std::uint32_t at(std::uint32_t i) const { return kSentinelBase + (kind_ << 8) + 1 + i; }
  bool is_weak(std::uint32_t i) const { return (weak_ >> i) & 1; }

 private:
  std::uint32_t kind_;
  std::uint32_t count_ = 0;
  std::uint64_t weak_ = 0;
};

// Pairs a record with the object that issued its handles. Neither part of Sentinels is an address,
// so a sample can move when the vector grows without upsetting the check.
template <class R>
struct CensusSample {
  R record;
  Sentinels sentinels;
};

// Every record kind's samples; defined below for each row of the kind table.
template <class R>
std::vector<CensusSample<R>> census_samples();

// --- The census visitors ---------------------------------------------------------

// Records every handle shown, with its strength.
struct CensusRecorder {
  // A handle shown twice keeps the strength of the later visit, as note() overwrites the entry.
  std::map<std::uint32_t, bool> seen;  // handle -> weak
  // Zero means no handle in these fields and is dropped here, so callers can pass empty fields
  // without testing them first.
  void note(std::uint32_t h, bool weak = false) {
    if (h != 0) seen[h] = weak;
  }
  // Inline values such as integers and short strings have no handle; the tag table decides, since
  // the upper bits of an inline value could look like one.
  void value(Value& v) {
    if (tag_info(v.tag()).form == TagForm::Heap) note(v.handle());
  }
  void key(PropertyKey& k) {
    if (k.tag_byte() == 4 || k.tag_byte() == 6) note(k.handle());
  }
  void object(Object& o) {
    if (!o.is_none()) note(o.handle());
  }
  void executable(std::uint32_t& h) { note(h); }
  void string_handle(std::uint32_t& h) { note(h); }
  void substring_parent(std::uint32_t& h) { note(h); }
  void function(FunctionValue& f) { note(f.handle()); }
  void shape(ShapeWord& s) { note(s.index()); }
  void weak_shape(ShapeWord& s) { note(s.index(), true); }
  void weak_value(Value& v) {
    if (tag_info(v.tag()).form == TagForm::Heap) note(v.handle(), true);
  }
  // An empty cache handle, shape or optional index is expected to come through as 0 and is
  // filtered by note(), which is why these methods have no test of their own.
  void cache(CacheHandle& c) { note(c.raw()); }
  void object_record(OptionalIndex<ObjectRecord>& o) { note(o.raw()); }
  void object_values(ObjectRecord& r) { note(r.values); }
  void keys(KeyArrayRef& k) { note(k.index); }
  void elements(ElementsVector& e) { note(e.index); }
  void realm(BaseIndex<RealmRecord>& r) { note(r.raw()); }
  // A view without a buffer holds all ones here and not 0, so the general zero test in note()
  // would let it through as a handle.
  void array_buffer(std::uint32_t& h) {
    if (h != 0xFFFFFFFFu) note(h);
  }
  void realm_index(OptionalIndex<RealmRecord>& r) { note(r.raw()); }
  void environment(EnvironmentHandle& e) { note(e.handle); }
  void private_environment(std::uint32_t& h) { note(h); }
  // Module indices are stored 0-based. Adding one gives back the 1-based sentinel: a sample stores
  // 0x3C000101 as 0x3C000100 and this notes 0x3C000101 again.
  void source_text_module(std::uint32_t& i) { note(i + 1); }
  void script(std::uint32_t& h) { note(h); }
  void source_code(std::uint32_t& h) { note(h); }
  void record_handle(HeapKind, std::uint32_t& h) { note(h); }
  void ecmascript_function_index(std::uint32_t& h) { note(h); }
  // Lists the same five base handles that the realm sample fills. A new base in RealmIntrinsics
  // has to be added here, in CensusRetarget and in that sample.
  void intrinsics(RealmIntrinsics& i) {
    note(i.objects_base.raw());
    note(i.shapes_base.index());
    note(i.primitive_objects_base.raw());
    note(i.array.raw());
    note(i.builtin_functions_base.raw());
  }
  void root_entry(RootEntry& e) { note(e.handle); }
  // The strength depends on the record's state: a target kept alive for the current evaluation is
  // strong, otherwise it is weak, hence the negated flag.
  void weak_ref_target(WeakKey& k, bool kept) {
    if (!k.is_empty()) note(k.handle(), !kept);
  }
  // Keys are weak, while the mapped values are shown through value() and so count as strong. The
  // hasher is not needed because nothing is moved.
  void weak_entries(WeakEntryTable& t, KeyedHasher&) {
    t.for_each_live_mut([&](WeakEntry& e) {
      note(e.key.handle(), true);
      value(e.value);
    });
  }
  void weak_members(WeakKeySet& t, KeyedHasher&) {
    t.for_each_live_mut([&](WeakKey& k) { note(k.handle(), true); });
  }
  // Serves keys and values alike. Deleted and inline entries pass through value(), which ignores
  // what is not a heap value.
  void keyed_entries(MeterVec<Value>& entries, std::uint8_t&) {
    for (Value& e : entries) value(e);
  }
  // Cells have a weak target and a strong held value, but in the token table both the key and the
  // value are weak, so the tokens cannot go through weak_entries. The pending held values in the
  // second parameter are not noted here; for the census to pass they must be shown by another call
  // from the record's visitor.
  void registry_cells(FinalizationRegistryCells& c, MeterVec<Value>&) {
    weak_entries(c.cells, c.cells_hasher);
    c.tokens.for_each_live_mut([&](WeakEntry& e) {
      note(e.key.handle(), true);
      note(e.value.handle(), true);
    });
  }
};

// Rewrites every handle through a table that lowers each by `kLowering`
// (the shift rule past a range), in each form's own encoding.
struct CensusRetarget {
  // Uses the collector's own ShiftTable, so the rewriting follows its rule and not a second
  // subtraction written for the test.
  ShiftTable t = ShiftTable::lowering(kLowering);
  // Zero stays zero: it stands for no handle, and shifting it would turn an empty field into a
  // bogus one.
  std::uint32_t lower(std::uint32_t h) const { return h == 0 ? 0 : t.shift(h); }
  // Replaces the upper half and keeps the lower 32 bits, where the tag is. A value with handle
  // 0x3C000102 keeps its tag and gets 0x3B000102.
  static Value rehandle(Value v, std::uint32_t h) { return Value::from_bits((v.bits() & 0xFFFFFFFFull) | (std::uint64_t(h) << 32)); }
  void value(Value& v) {
    if (tag_info(v.tag()).form == TagForm::Heap) v = rehandle(v, lower(v.handle()));
  }
  // Strength does not matter when rewriting, since nothing dies in this census; weak and strong
  // forms share the same code.
  void weak_value(Value& v) { value(v); }
  void key(PropertyKey& k) {
    if (k.tag_byte() == 4 || k.tag_byte() == 6) k = PropertyKey::from_bits((k.bits() & 0xFFFFFFFFull) | (std::uint64_t(lower(k.handle())) << 32));
  }
  void object(Object& o) {
    if (!o.is_none()) o = Object::make(o.tag(), lower(o.handle()));
  }
  void executable(std::uint32_t& h) { h = lower(h); }
  void string_handle(std::uint32_t& h) { h = lower(h); }
  void substring_parent(std::uint32_t& h) { h = lower(h); }
  // The function wrapper gives no way to change its handle here, so the value is taken out, given
  // the new handle and wrapped again with the same tag.
  void function(FunctionValue& f) { f = FunctionValue::unchecked(rehandle(f.value(), lower(f.handle()))); }
  // The not-extensible flag shares the word with the index and must be carried over, or the
  // rewrite would silently make the object extensible again. An index of 0 leaves the word
  // untouched.
  void shape(ShapeWord& s) {
    if (s.index() != 0) s = ShapeWord::from_bits(lower(s.index()) | (s.bits() & ShapeWord::kNotExtensibleBit));
  }
  void weak_shape(ShapeWord& s) { shape(s); }
  void cache(CacheHandle& c) { c = CacheHandle::from_raw(lower(c.raw())); }
  // Optional forms are tested first, so that an empty one stays empty and from_raw is called with
  // a real handle.
  void object_record(OptionalIndex<ObjectRecord>& o) {
    if (!o.is_none()) o = BaseIndex<ObjectRecord>::from_raw(lower(o.raw()));
  }
  void object_values(ObjectRecord& r) { r.values = lower(r.values); }
  void keys(KeyArrayRef& k) { k.index = lower(k.index); }
  void elements(ElementsVector& e) { e.index = lower(e.index); }
  void realm(BaseIndex<RealmRecord>& r) { r = BaseIndex<RealmRecord>::from_raw(lower(r.raw())); }
  void array_buffer(std::uint32_t& h) {
    if (h != 0xFFFFFFFFu) h = lower(h);
  }
  void realm_index(OptionalIndex<RealmRecord>& r) {
    if (!r.is_none()) r = BaseIndex<RealmRecord>::from_raw(lower(r.raw()));
  }
  void environment(EnvironmentHandle& e) { e.handle = lower(e.handle); }
  void private_environment(std::uint32_t& h) { h = lower(h); }
  // The table works on 1-based handles, so the index is raised, shifted and lowered again:
  // 0x3C000100 goes to 0x3C000101, then 0x3B000101, and is stored as 0x3B000100.
  void source_text_module(std::uint32_t& i) { i = lower(i + 1) - 1; }
  void script(std::uint32_t& h) { h = lower(h); }
  void source_code(std::uint32_t& h) { h = lower(h); }
  void record_handle(HeapKind, std::uint32_t& h) { h = lower(h); }
  void ecmascript_function_index(std::uint32_t& h) { h = lower(h); }
  // shapes_base goes through shape() and not from_raw, because its word can carry the
  // not-extensible flag beside the index.
  void intrinsics(RealmIntrinsics& i) {
    i.objects_base = BaseIndex<ObjectRecord>::from_raw(lower(i.objects_base.raw()));
    shape(i.shapes_base);
    i.primitive_objects_base = BaseIndex<PrimitiveObjectRecord>::from_raw(lower(i.primitive_objects_base.raw()));
    i.array = BaseIndex<ArrayRecord>::from_raw(lower(i.array.raw()));
    i.builtin_functions_base = BaseIndex<BuiltinFunctionRecord>::from_raw(lower(i.builtin_functions_base.raw()));
  }
  void root_entry(RootEntry& e) { e.handle = lower(e.handle); }
  // The kept flag is ignored: a weak target that survives has to be rewritten just as a kept one.
  void weak_ref_target(WeakKey& k, bool) {
    if (!k.is_empty()) k = k.with_handle(lower(k.handle()));
  }
  // Keys are changed in place and the table is not rehashed, so entries stay in the slots chosen
  // for their old keys. After this pass the table can be walked and scanned, but should not be
  // searched by key.
  void weak_entries(WeakEntryTable& t, KeyedHasher&) {
    t.for_each_live_mut([&](WeakEntry& e) {
      e.key = e.key.with_handle(lower(e.key.handle()));
      value(e.value);
    });
  }
  void weak_members(WeakKeySet& t, KeyedHasher&) {
    t.for_each_live_mut([&](WeakKey& k) { k = k.with_handle(lower(k.handle())); });
  }
  // As with the weak tables, an index kept beside the entries is not rebuilt; positions do not
  // change, so the entries can still be walked.
  void keyed_entries(MeterVec<Value>& entries, std::uint8_t&) {
    for (Value& e : entries) value(e);
  }
  // Unlike in the recorder, tokens can share weak_entries here, because their weak value is
  // rewritten in the same way as a strong one. The pending held values are again left to another
  // call of the record's visitor.
  void registry_cells(FinalizationRegistryCells& c, MeterVec<Value>&) {
    weak_entries(c.cells, c.cells_hasher);
    weak_entries(c.tokens, c.tokens_hasher);
  }
};

// --- Blocks allocated while a sample is built -------------------------------------

// A process-heap table that remembers the live blocks it handed out (a
// fixed table: recording must not allocate).
struct BlockLog {
  // With 8-byte pointers 65536 entries take 1 MiB, so the tests hold the log through a unique_ptr
  // and not on the stack.
  static constexpr std::size_t kMax = 1 << 16;
  struct Block {
    void* at;
    std::size_t size;
  };
  Block blocks[kMax];
  std::size_t count = 0;
  // Stays set once an entry has been lost. The tests check it, because a block missing from the
  // log would be missing from the scan.
  bool overflow = false;
  // A failed allocation returns null and owns nothing, so it is not logged.
  void add(void* p, std::size_t n) {
    if (p == nullptr) return;
    if (count == kMax) {
      overflow = true;
      return;
    }
    blocks[count++] = Block{p, n};
  }
  // The last entry fills the gap, so the order of the log is not kept. A pointer that is not found
  // is ignored: blocks made before recording started can be freed while it runs.
  void remove(void* p) {
    for (std::size_t i = 0; i < count; ++i) {
      if (blocks[i].at == p) {
        blocks[i] = blocks[--count];
        return;
      }
    }
  }
};
// Null means the hooks pass calls through without logging. It is a plain global because the
// process-heap table takes bare function pointers that have no place for a context.
BlockLog* g_log = nullptr;
// The table the hooks forward to. RecordingHeap sets it before installing them, since the first
// allocation afterwards already goes through it.
const ProcessHeapApi* g_system = nullptr;

// Blocks come zeroed (growth included), so that bytes a record never
// wrote cannot hold an older sentinel.
void* log_alloc(ProcessHeap* h, bool, std::size_t n) {
  // The caller's own zeroing flag is dropped and true is passed in its place.
  void* p = g_system->heap_alloc(h, true, n);
  if (g_log) g_log->add(p, n);
  return p;
}
// Declared ahead because log_realloc releases the old block through it.
bool log_free(ProcessHeap* h, void* b);
// A logged block is replaced by a fresh zeroed one, copied, and then freed, so that the log
// follows the move and the grown tail reads as zero. The old size comes from the log.
void* log_realloc(ProcessHeap* h, void* b, std::size_t n) {
  std::size_t old = 0;
  if (g_log) {
    for (std::size_t i = 0; i < g_log->count; ++i) {
      if (g_log->blocks[i].at == b) old = g_log->blocks[i].size;
    }
  }
  // A block the log does not know keeps the system's reallocation and stays unlogged.
  if (old == 0) return g_system->heap_realloc(h, b, n);
  void* p = log_alloc(h, true, n);
  // The old block is neither freed nor taken out of the log here, matching the usual contract of a
  // failed reallocation: the caller still owns it.
  if (p == nullptr) return nullptr;
  // The smaller size bounds the copy: growing from 16 to 64 copies 16 bytes, shrinking from 64 to
  // 16 copies 16 as well.
  std::memcpy(p, b, std::min(old, n));
  log_free(h, b);
  return p;
}
bool log_free(ProcessHeap* h, void* b) {
  // Taken out of the log before the memory goes back, so a later scan does not read freed memory.
  if (g_log) g_log->remove(b);
  return g_system->heap_free(h, b);
}

// Installs the logging hooks for its lifetime and puts the previous table back at the end.
// Installing alone logs nothing; start() and stop() choose the stretch that counts. The hooks add
// no header to a block, so one made while recording can be freed after this object is gone, as
// run_census does with its samples.
class RecordingHeap {
 public:
  RecordingHeap() {
    g_system = &system_process_heap();
    // Starts from a full copy of the system table, so entries other than the three replaced below
    // keep working.
    api_ = *g_system;
    api_.heap_alloc = log_alloc;
    api_.heap_realloc = log_realloc;
    api_.heap_free = log_free;
    previous_ = set_process_heap_api(&api_);
  }
  ~RecordingHeap() {
    // Cleared first, because the log may belong to a caller and is no longer to be touched.
    g_log = nullptr;
    set_process_heap_api(previous_);
  }
  // The installed table is the member api_, so the process heap holds an address inside this
  // object; a copy would also restore the previous table a second time.
  RecordingHeap(const RecordingHeap&) = delete;
  RecordingHeap& operator=(const RecordingHeap&) = delete;
  // The log is borrowed and must live until stop() or the end of the RecordingHeap. Starting again
  // with the same log adds to what it already holds.
  void start(BlockLog& log) { g_log = &log; }
  void stop() { g_log = nullptr; }

 private:
  ProcessHeapApi api_{};
  const ProcessHeapApi* previous_ = nullptr;
};

// Eight digits with leading zeros, such as 0x3C000102; the canary test compares this text exactly.
// Ten characters and the terminator fit the buffer.
std::string hex(std::uint32_t w) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", w);
  return buf;
}

// Every aligned 4-byte word of a byte range that still equals one of the
// sentinels issued. Only exact values count: padding and hash states hold
// arbitrary words, and one of them may share a sentinel's high bits.
void scan(const void* at, std::size_t n, const std::string& where, std::vector<std::string>& out, const char* name,
          const std::set<std::uint32_t>& issued) {
  const auto* b = static_cast<const std::uint8_t*>(at);
  // Steps through whole words from the start of the range; a tail shorter than four bytes is not
  // read. For a 64-bit value at offset 8 a handle in the upper half is reported at offset 12 on a
  // little-endian machine.
  for (std::size_t off = 0; off + 4 <= n; off += 4) {
    std::uint32_t w;
    // Copied out and not read through a cast pointer, as the bytes belong to objects of other
    // types.
    std::memcpy(&w, b + off, 4);
    // One line for each leftover word, so a handle that survives in two places is named twice with
    // different offsets.
    if (issued.count(w) != 0) out.push_back(std::string(name) + ": sentinel " + hex(w) + " not rewritten (offset " + std::to_string(off) + " in " + where + ")");
  }
}

// Weak and strong sentinels are both included, as both have to be rewritten.
std::set<std::uint32_t> issued_sentinels(const Sentinels& s) {
  std::set<std::uint32_t> out;
  for (std::uint32_t i = 0; i < s.count(); ++i) out.insert(s.at(i));
  return out;
}

// The three halves over one kind.
template <class R>
std::vector<std::string> run_census(const char* name) {
  std::vector<std::string> problems;
  // A meter slot of its own keeps other allocations of the test program out of the balance checked
  // at the end.
  MeterSlotRef slot = meter_acquire_slot();
  std::int64_t baseline = 0;
  // Declared outside the recording block, because the samples must outlive the recording and be
  // checked and dropped after it.
  std::vector<CensusSample<R>> samples;
  // Made before recording starts, so the log does not contain its own block.
  auto block_log = std::make_unique<BlockLog>();
  BlockLog& log = *block_log;
  {
    RecordingHeap recording;
    MeterSlotScope scope(slot.slot());
    // Read inside the scope but before a sample exists, so the final comparison covers exactly
    // what building and dropping the samples charges and gives back.
    baseline = meter_counter(slot.slot());
    recording.start(log);
    // Move assignment takes over the storage of the returned vector, so the logged blocks stay the
    // ones in use. The end of this block then stops the recording, before the checks build message
    // strings.
    samples = census_samples<R>();
  }
  if (log.overflow) problems.push_back(std::string(name) + ": too many blocks to record");
  std::set<std::uint32_t> issued;
  // Samples of one kind share their first sentinels, so merging drops duplicates and the set ends
  // up as long as the longest sample needs.
  for (const CensusSample<R>& s : samples) issued.merge(issued_sentinels(s.sentinels));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    CensusSample<R>& s = samples[i];
    // Mark half.
    CensusRecorder rec;
    // Marking has to come before the retarget pass, which changes the very handles looked up here.
    visit_handles(s.record, rec);
    for (std::uint32_t k = 0; k < s.sentinels.count(); ++k) {
      std::uint32_t h = s.sentinels.at(k);
      auto it = rec.seen.find(h);
      // A handle that was not shown has no strength to compare, so it gets one message and not
      // two.
      if (it == rec.seen.end()) {
        problems.push_back(std::string(name) + ": sentinel " + hex(h) + " not visited (sample " + std::to_string(i) + ")");
      } else if (it->second != s.sentinels.is_weak(k)) {
        problems.push_back(std::string(name) + ": sentinel " + hex(h) + (it->second ? " visited weakly" : " visited strongly") +
                           " (sample " + std::to_string(i) + ")");
      }
    }
    // Retarget half.
    CensusRetarget rt;
    // The same visit_handles runs with the other visitor. A field that visit_handles leaves out is
    // therefore named twice, as not visited and as not rewritten.
    visit_handles(s.record, rt);
    // Covers just the bytes inside the record. Its out-of-line blocks wait until the loop is over,
    // since the log does not say which sample a block belongs to and the samples share sentinel
    // values.
    scan(&s.record, sizeof(R), "record", problems, name, issued);
  }
  // The blocks made for the samples, but the sample vector's own block
  // (it holds the records, scanned above).
  const auto* records = reinterpret_cast<const std::uint8_t*>(samples.data());
  // Blocks freed while the samples were built, such as the smaller ones left behind by growing
  // vectors, are no longer in the log.
  for (std::size_t b = 0; b < log.count; ++b) {
    const auto* at = static_cast<const std::uint8_t*>(log.blocks[b].at);
    // Tests for containment and not for an equal address, so the block is also recognised if the
    // records do not begin at its first byte.
    if (records >= at && records < at + log.blocks[b].size) continue;
    scan(at, log.blocks[b].size, "a block of the sample", problems, name, issued);
  }
  // Drop half.
  {
    // The same slot is made current again, so that the releases are charged against the counter
    // the allocations went to.
    MeterSlotScope scope(slot.slot());
    samples.clear();
    // clear() destroys the records but keeps the vector's capacity; this asks for that storage to
    // be released too.
    samples.shrink_to_fit();
  }
  // The balance must be exact. A positive remainder is memory a record failed to give back; a
  // negative one means more was released than was charged.
  if (meter_counter(slot.slot()) != baseline) {
    problems.push_back(std::string(name) + ": dropping the samples left " +
                       std::to_string(meter_counter(slot.slot()) - baseline) + " bytes charged");
  }
  return problems;
}

// Starts a sample with a fresh Sentinels, so its first handle is the first of the kind's run. The
// record is taken by value and moved, which also works for records that cannot be copied.
template <class R>
CensusSample<R> sample(std::uint32_t kind, R record = R{}) {
  return CensusSample<R>{std::move(record), Sentinels(kind)};
}
// Gives heap kinds separate runs of 256 values, four times the 64 that one sample may issue, so a
// sentinel in a message points to its kind.
constexpr std::uint32_t kind_of(HeapKind k) { return static_cast<std::uint32_t>(k) - 22; }

// --- Samples -----------------------------------------------------------------------

// Kinds that hold only their backing object for now.
#define QW_BACKING_SAMPLE(Record, Kind)                            \
  template <>                                                      \
  std::vector<CensusSample<Record>> census_samples<Record>() {     \
    std::vector<CensusSample<Record>> out;                         \
    out.push_back(sample<Record>(kind_of(HeapKind::Kind)));        \
    out.back().record.backing = out.back().sentinels.backing();    \
    return out;                                                    \
  }
QW_BACKING_SAMPLE(EmbedderObjectRecord, EmbedderObjects)
#undef QW_BACKING_SAMPLE

// The built-in kinds with handle fields beside their backing object.
template <class R>
CensusSample<R>& backed_sample(std::vector<CensusSample<R>>& out, HeapKind k) {
  // The backing object takes the first sentinel of the sample. The returned reference points into
  // the vector and is valid until the next push, so a caller must finish one sample before adding
  // another.
  out.push_back(sample<R>(kind_of(k)));
  out.back().record.backing = out.back().sentinels.backing();
  return out.back();
}
// --- Samples of the keyed collections, buffers, typed arrays and iterators ----------

// Keys of every kind that hashes by its word or its contents, a deleted pair
// and an inline key, with a built index (it holds positions only).
template <>
std::vector<CensusSample<MapRecord>> census_samples<MapRecord>() {
  std::vector<CensusSample<MapRecord>> out;
  auto& s = backed_sample(out, HeapKind::Maps);
  for (Tag t : {Tag::Object, Tag::Symbol, Tag::String, Tag::Number, Tag::BigInt, Tag::Array}) {
    s.record.keys.push_back(s.sentinels.value(t));
    s.record.values.push_back(s.sentinels.value());
  }
  // Deleting leaves the pair in place with both halves empty, so the walk has to step over it and
  // still reach the entry behind it.
  s.record.keys.push_back(Value());
  s.record.values.push_back(Value());
  // The key has no handle but its value does: a visitor that skipped the whole pair on seeing an
  // inline key would miss this sentinel.
  s.record.keys.push_back(Value::integer(2));
  s.record.values.push_back(s.sentinels.value(Tag::String));
  s.record.index.with_capacity(1);
  s.record.index.insert_new(1, KeyedSlot{1, 0});
  // An empty Map.
  backed_sample(out, HeapKind::Maps);
  return out;
}
// A buffer owning a block (its bytes are data, never handles), a detached
// one and a resizable one.
template <>
std::vector<CensusSample<ArrayBufferRecord>> census_samples<ArrayBufferRecord>() {
  std::vector<CensusSample<ArrayBufferRecord>> out;
  for (int variant = 0; variant < 3; ++variant) {
    auto& s = backed_sample(out, HeapKind::ArrayBuffers);
    // Leaves the detached buffer with its backing object alone.
    if (variant == 1) continue;
    if (variant == 2) s.record.max_byte_length = 64;
    // Zeroed bytes cannot match a sentinel, although the scan reads this block like the others.
    s.record.block = DataBlock::allocate_zeroed(16);
  }
  return out;
}
template <>
std::vector<CensusSample<TypedArrayRecord>> census_samples<TypedArrayRecord>() {
  std::vector<CensusSample<TypedArrayRecord>> out;
  // A view of a buffer with its values in the side tables, and one without
  // a buffer.
  auto& s = backed_sample(out, HeapKind::TypedArrays);
  s.record.buffer = Object::make(Tag::ArrayBuffer, s.sentinels.next());
  // These constants say that the real numbers are in side tables keyed by the record. They are not
  // handles and must come through the rewrite unchanged.
  s.record.byte_length = kTypedArrayLengthInTable;
  s.record.array_length = kTypedArrayLengthInTable;
  s.record.byte_offset = kTypedArrayOffsetInTable;
  backed_sample(out, HeapKind::TypedArrays);
  return out;
}
template <>
std::vector<CensusSample<RegExpRecord>> census_samples<RegExpRecord>() {
  std::vector<CensusSample<RegExpRecord>> out;
  auto& s = backed_sample(out, HeapKind::RegExps);
  s.record.source = s.sentinels.value(Tag::String);
  s.record.last_subject = s.sentinels.value(Tag::String);
  // Gives the record a block of its own, so that the drop half notices if it is not released.
  s.record.utf16.push_back(u'a');
  // A stored compile error owns its message bytes.
  auto& e = backed_sample(out, HeapKind::RegExps);
  e.record.source = e.sentinels.value(Tag::String);
  e.record.matcher = MeterString::from("Invalid regular expression");
  // A compiled program, with a lastIndex held elsewhere and no last subject.
  auto& c = backed_sample(out, HeapKind::RegExps);
  c.record.source = c.sentinels.value(Tag::String);
  const std::string_view pattern = "(a|b)+c{2,}";
  // The pattern has a group, an alternation and two quantifiers. It has to parse, because the next
  // line takes the program out of the result without looking for an error.
  rexil::ParseResult parsed = rexil::regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(), 0);
  // The record holds the program through a shared pointer; this sample is its one owner, so
  // dropping the sample must free it.
  c.record.matcher = std::make_shared<const rexil::RegexProgram>(std::move(std::get<rexil::RegexProgram>(parsed)));
  c.record.last_index = kRegExpLastIndexElsewhere;
  c.record.flags = kRegExpGlobal;
  return out;
}
// The iterators: live ones, and exhausted ones (no iterated object).
template <>
std::vector<CensusSample<ArrayIteratorRecord>> census_samples<ArrayIteratorRecord>() {
  std::vector<CensusSample<ArrayIteratorRecord>> out;
  auto& s = backed_sample(out, HeapKind::ArrayIterators);
  // Filled in one sample and left empty in the other, so the visitor is run on both states of the
  // field.
  s.record.iterated = s.sentinels.object();
  s.record.kind = IterationKind::Entries;
  backed_sample(out, HeapKind::ArrayIterators);
  return out;
}
template <>
std::vector<CensusSample<SetIteratorRecord>> census_samples<SetIteratorRecord>() {
  std::vector<CensusSample<SetIteratorRecord>> out;
  auto& s = backed_sample(out, HeapKind::SetIterators);
  // The object carries the Set tag, as the visitor rewrites just the handle and has to leave the
  // tag as it was.
  s.record.collection = Object::make(Tag::Set, s.sentinels.next());
  backed_sample(out, HeapKind::SetIterators);
  return out;
}
template <>
std::vector<CensusSample<MapIteratorRecord>> census_samples<MapIteratorRecord>() {
  std::vector<CensusSample<MapIteratorRecord>> out;
  auto& s = backed_sample(out, HeapKind::MapIterators);
  s.record.collection = Object::make(Tag::Map, s.sentinels.next());
  backed_sample(out, HeapKind::MapIterators);
  return out;
}
// A heap string, and an inline one (not a handle).
template <>
std::vector<CensusSample<StringIteratorRecord>> census_samples<StringIteratorRecord>() {
  std::vector<CensusSample<StringIteratorRecord>> out;
  auto& s = backed_sample(out, HeapKind::StringIterators);
  s.record.string = s.sentinels.value(Tag::String);
  auto& small = backed_sample(out, HeapKind::StringIterators);
  small.record.string = Value::small_string(*SmallString::from_text("ab"));
  return out;
}

// --- end of the keyed collections, buffers, typed arrays and iterators --------------

template <>
std::vector<CensusSample<PromiseResolvingFunctionRecord>> census_samples<PromiseResolvingFunctionRecord>() {
  std::vector<CensusSample<PromiseResolvingFunctionRecord>> out;
  auto& s = backed_sample(out, HeapKind::PromiseResolvingFunctions);
  // The promise and the partner function are separate handles, and the record has to show both for
  // neither to be lost.
  s.record.promise = Object::make(Tag::Promise, s.sentinels.next());
  s.record.partner = Object::make(Tag::BuiltinPromiseResolvingFunction, s.sentinels.next());
  return out;
}

// A pending promise with one fulfil reaction inline and a vector of reject
// reactions, a fulfilled and a rejected one.
template <>
std::vector<CensusSample<PromiseRecord>> census_samples<PromiseRecord>() {
  std::vector<CensusSample<PromiseRecord>> out;
  auto& pending = backed_sample(out, HeapKind::Promises);
  PromisePending p;
  p.fulfil_reactions.append(pending.sentinels.next());
  p.reject_reactions.append(pending.sentinels.next());
  // The second append is what takes this list out of its inline form, so these two sentinels are
  // checked through the block scan and the fulfil one through the record scan.
  p.reject_reactions.append(pending.sentinels.next());
  pending.record.state = std::move(p);
  auto& fulfilled = backed_sample(out, HeapKind::Promises);
  fulfilled.record.state = PromiseFulfilled{fulfilled.sentinels.value(Tag::String)};
  auto& rejected = backed_sample(out, HeapKind::Promises);
  rejected.record.state = PromiseRejected{rejected.sentinels.value(Tag::Error), true};
  return out;
}
// Every handler kind with its payload; capabilities on some.
template <>
std::vector<CensusSample<PromiseReactionRecord>> census_samples<PromiseReactionRecord>() {
  std::vector<CensusSample<PromiseReactionRecord>> out;
  // The numbers 0 to 7 are cast to handler kinds, so a sample's position in the vector equals the
  // kind it tests, and the sample number in a message gives the kind directly.
  for (std::uint8_t k = 0; k <= 7; ++k) {
    out.push_back(sample<PromiseReactionRecord>(kind_of(HeapKind::PromiseReactions)));
    auto& s = out.back();
    s.record.kind = static_cast<ReactionHandlerKind>(k);
    // Four kinds get a capability. The flag follows the lowest bit, so it is clear for 0 and 4 and
    // set for 3 and 7.
    if (k == 0 || k == 3 || k == 4 || k == 7) {
      s.record.capability_promise = s.sentinels.next();
      s.record.capability_flag = k & 1;
    }
    // Kinds 0, 2 and 4 carry their payload in value, while 1, 5 and 6 carry a handle; kind 3 has a
    // plain word and kind 7 nothing. Filling just the field in use matters, since a sentinel in an
    // unused one would be reported as not visited.
    if (k == 0) s.record.value = s.sentinels.value(Tag::ECMAScriptFunction);
    if (k == 2) s.record.value = s.sentinels.value(Tag::AsyncGenerator);
    if (k == 4) s.record.value = s.sentinels.value(Tag::Object);
    if (k == 1 || k == 6) s.record.handle = s.sentinels.next();
    // The field holds a handle for kinds 1 and 6 but an index one lower for kind 5, so the visitor
    // has to look at the kind before it can read or rewrite it.
    if (k == 5) s.record.handle = s.sentinels.next() - 1;  // a 0-based module index
    if (k == 3 || k == 6) s.record.word = 1;
  }
  return out;
}
// A suspended generator's boxed run with its saved stack, context and
// executable, and a generator not yet initialized; an async generator with
// its run and a queued request.
GeneratorSuspensionBox sample_suspension(Sentinels& sentinels) {
  // Issues four sentinels in all: one for a value on the saved stack, the realm and the function
  // of the context, and the executable passed last.
  auto saved = std::make_unique<SuspendedVmState>();
  saved->stack.push_back(sentinels.value(Tag::Object));
  ExecutionContext context(BaseIndex<RealmRecord>::from_raw(sentinels.next()));
  // The context is moved into the suspension on the next line, so it has to be complete before
  // then.
  context.function = sentinels.value(Tag::ECMAScriptFunction);
  return make_generator_suspension(GeneratorPhase::SuspendedYield, std::move(saved), std::move(context),
                                   sentinels.next());
}
template <>
std::vector<CensusSample<GeneratorRecord>> census_samples<GeneratorRecord>() {
  std::vector<CensusSample<GeneratorRecord>> out;
  auto& s = backed_sample(out, HeapKind::Generators);
  // The other generator has no suspension box, so the visitor must cope with an empty one.
  s.record.suspension = sample_suspension(s.sentinels);
  backed_sample(out, HeapKind::Generators);
  return out;
}
template <>
std::vector<CensusSample<AsyncGeneratorRecord>> census_samples<AsyncGeneratorRecord>() {
  std::vector<CensusSample<AsyncGeneratorRecord>> out;
  auto& s = backed_sample(out, HeapKind::AsyncGenerators);
  s.record.suspension = sample_suspension(s.sentinels);
  s.record.queue.push_back(AsyncGeneratorRequest{0, s.sentinels.value(Tag::String),
                                                  AsyncGeneratorRequestTarget::promise(s.sentinels.next(), false)});
  // A queue whose first request was answered: only the live part from the
  // head on holds handles.
  auto& q = backed_sample(out, HeapKind::AsyncGenerators);
  q.record.queue.push_back(AsyncGeneratorRequest{});
  q.record.queue.push_back(AsyncGeneratorRequest{2, q.sentinels.value(Tag::Object),
                                                  AsyncGeneratorRequestTarget::promise(q.sentinels.next(), true)});
  q.record.queue.push_back(AsyncGeneratorRequest{1, q.sentinels.value(Tag::String),
                                                  AsyncGeneratorRequestTarget::promise(q.sentinels.next(), true)});
  // Entry 0 is now behind the head, and entries 1 and 2 are the live part. A visitor that began at
  // 0, or that skipped one entry too many, would disagree with the sentinels issued.
  q.record.head = 1;
  // Direct requests of a for-await: not yet waited on, waited on by an
  // async function and by an async generator; the answer of one answered
  // early and the settlement a continuation job holds.
  auto& d = backed_sample(out, HeapKind::AsyncGenerators);
  d.record.queue.push_back(AsyncGeneratorRequest{0, d.sentinels.value(Tag::String), AsyncGeneratorRequestTarget::direct()});
  d.record.queue.push_back(AsyncGeneratorRequest{0, d.sentinels.value(Tag::Object),
                                                  AsyncGeneratorRequestTarget::await_reaction(d.sentinels.next())});
  // The value is undefined here, so the waiting generator in the target is the one handle this
  // request has.
  d.record.queue.push_back(AsyncGeneratorRequest{0, Value::undefined(),
                                                  AsyncGeneratorRequestTarget::generator(d.sentinels.next())});
  d.record.direct_answer = d.sentinels.next();
  // A settlement in a waiting job has left the queue, so the record itself must show its value.
  d.record.waiting = WaitingJob{d.sentinels.value(Tag::Object), ReactionType::Reject, true};
  return out;
}
// A waiting continuation with its saved stack, context, function, promise
// and job settlement; and one whose state and context are taken out.
template <>
std::vector<CensusSample<AwaitReactionRecord>> census_samples<AwaitReactionRecord>() {
  std::vector<CensusSample<AwaitReactionRecord>> out;
  out.push_back(sample<AwaitReactionRecord>(kind_of(HeapKind::AwaitReactions)));
  auto& s = out.back();
  s.record.state = std::make_unique<SuspendedVmState>();
  s.record.state->stack.push_back(s.sentinels.value(Tag::Object));
  s.record.owner_kind = AwaitReactionRecord::Owner::Function;
  // How owner is read depends on owner_kind: for a function it is the handle itself, for the
  // module in the second sample it is an index one lower.
  s.record.owner = s.sentinels.next();
  // The context is optional and is created in place with its realm; the function on the next line
  // can be set only once it exists.
  s.record.context.emplace(BaseIndex<RealmRecord>::from_raw(s.sentinels.next()));
  s.record.context->function = s.sentinels.value(Tag::ECMAScriptFunction);
  s.record.return_promise = s.sentinels.next();
  s.record.waiting = WaitingJob{s.sentinels.value(Tag::String), ReactionType::Fulfil, true};
  out.push_back(sample<AwaitReactionRecord>(kind_of(HeapKind::AwaitReactions)));
  out.back().record.owner_kind = AwaitReactionRecord::Owner::Module;
  // With the state and the context taken out, the owner is what remains to be shown.
  out.back().record.owner = out.back().sentinels.next() - 1;
  return out;
}

// A combinator group: its values array and its promise.
template <>
std::vector<CensusSample<PromiseGroupRecord>> census_samples<PromiseGroupRecord>() {
  std::vector<CensusSample<PromiseGroupRecord>> out;
  out.push_back(sample<PromiseGroupRecord>(kind_of(HeapKind::PromiseGroups)));
  auto& s = out.back();
  s.record.values = s.sentinels.next();
  s.record.promise = s.sentinels.next();
  // A plain count that must pass the rewrite unchanged.
  s.record.remaining = 2;
  return out;
}

// Kinds without handle fields yet: one empty sample each.
#define QW_EMPTY_SAMPLE(Record, Kind)                              \
  template <>                                                      \
  std::vector<CensusSample<Record>> census_samples<Record>() {     \
    std::vector<CensusSample<Record>> out;                         \
    out.push_back(sample<Record>(kind_of(HeapKind::Kind)));        \
    return out;                                                    \
  }
QW_EMPTY_SAMPLE(NumberHeapData, HeapNumbers)
#undef QW_EMPTY_SAMPLE

template <>
std::vector<CensusSample<SourceCodeRecord>> census_samples<SourceCodeRecord>() {
  std::vector<CensusSample<SourceCodeRecord>> out;
  out.push_back(sample<SourceCodeRecord>(kind_of(HeapKind::SourceCodes)));
  auto& s = out.back();
  s.record.source = s.sentinels.value(Tag::String);
  return out;
}

// A script: its realm, source code, executable and the executables of its
// top-level functions; the name lists own blocks of their own.
template <>
std::vector<CensusSample<ScriptRecord>> census_samples<ScriptRecord>() {
  std::vector<CensusSample<ScriptRecord>> out;
  out.push_back(sample<ScriptRecord>(kind_of(HeapKind::Scripts)));
  auto& s = out.back();
  s.record.realm = BaseIndex<RealmRecord>::from_raw(s.sentinels.next());
  s.record.source_code = s.sentinels.next();
  s.record.executable = s.sentinels.next();
  for (int i = 0; i < 2; ++i) {
    FunctionToInitialize f{MeterString::from("f"), 0, FunctionData{}};
    // The executable lies inside the function data of an element of functions_to_initialize, so
    // the visitor has to walk into that list. Two elements show that it does not stop after the
    // first.
    f.data.executable = s.sentinels.next();
    s.record.functions_to_initialize.push_back(std::move(f));
  }
  s.record.lexically_declared_names.push_back(MeterString::from("a"));
  s.record.var_declaration_names.push_back(MeterString::from("b"));
  s.record.lexical_declarations.push_back(LexicalDeclaration{MeterString::from("c"), true});
  return out;
}

// Environment records: every handle field, the outer handles and the
// declarative parts in their stored forms.
template <>
std::vector<CensusSample<FunctionEnvironmentRecord>> census_samples<FunctionEnvironmentRecord>() {
  std::vector<CensusSample<FunctionEnvironmentRecord>> out;
  out.push_back(sample<FunctionEnvironmentRecord>(kind_of(HeapKind::FunctionEnvironments)));
  auto& s = out.back();
  s.record.this_value = s.sentinels.value();
  s.record.new_target_or_home = s.sentinels.object();
  s.record.function = s.sentinels.value(Tag::ECMAScriptFunction);
  // The first number tells the kind of environment and the second is the handle; the rewrite may
  // change only the second.
  s.record.saved_variable_environment = EnvironmentHandle{1, s.sentinels.next()};
  s.record.declarative = s.sentinels.next();
  return out;
}

// The var names are hashed by their strings' texts, which sentinels lack:
// the set stays empty here.
template <>
std::vector<CensusSample<GlobalEnvironmentRecord>> census_samples<GlobalEnvironmentRecord>() {
  std::vector<CensusSample<GlobalEnvironmentRecord>> out;
  out.push_back(sample<GlobalEnvironmentRecord>(kind_of(HeapKind::GlobalEnvironments)));
  auto& s = out.back();
  s.record.global_this = s.sentinels.object();
  s.record.object_record = s.sentinels.next();
  s.record.declarative_record = s.sentinels.next();
  return out;
}

template <>
std::vector<CensusSample<ModuleEnvironmentRecord>> census_samples<ModuleEnvironmentRecord>() {
  std::vector<CensusSample<ModuleEnvironmentRecord>> out;
  out.push_back(sample<ModuleEnvironmentRecord>(kind_of(HeapKind::ModuleEnvironments)));
  auto& s = out.back();
  s.record.indirect.with_capacity(1);
  PropertyKey name = s.sentinels.string_key();
  PropertyKey target = s.sentinels.string_key();
  // Three handles in one slot: the name, the target name, and the module as an index one lower.
  // The two names are taken beforehand, which fixes their numbers.
  s.record.indirect.insert_new(1, IndirectBindingSlot{name, target, s.sentinels.next() - 1});
  s.record.declarative = s.sentinels.next();
  return out;
}

// Two bindings without an index (the census rewrite does not rebuild one):
// a heap-string name (stored 0-based) with a value, and an inline name
// with none.
template <>
std::vector<CensusSample<DeclarativeEnvironmentRecord>> census_samples<DeclarativeEnvironmentRecord>() {
  std::vector<CensusSample<DeclarativeEnvironmentRecord>> out;
  out.push_back(sample<DeclarativeEnvironmentRecord>(kind_of(HeapKind::DeclarativeEnvironments)));
  auto& s = out.back();
  s.record.outer = EnvironmentHandle{2, s.sentinels.next()};
  NameEntry named{};
  // The string handle is held one lower in the upper half with the lower half zero, so sentinel
  // 0x3C000102 is stored with 0x3C000101 on top.
  named.key = std::uint64_t(s.sentinels.next() - 1) << 32;
  binding_set_value(named, s.sentinels.value());
  s.record.bindings.entries.push_back(named);
  NameEntry inline_name{};
  // The letter x is 0x78, which makes the key 0x7801. Its upper half is zero, as it also is for a
  // heap name with handle 1, so the two forms have to be told apart by the low bits and not by a
  // zero handle.
  inline_name.key = (std::uint64_t('x') << 8) | 1;
  binding_set_value(inline_name, Value());
  s.record.bindings.entries.push_back(inline_name);
  return out;
}

template <>
std::vector<CensusSample<SourceTextModuleRecord>> census_samples<SourceTextModuleRecord>() {
  std::vector<CensusSample<SourceTextModuleRecord>> out;
  out.push_back(sample<SourceTextModuleRecord>(kind_of(HeapKind::SourceTextModules)));
  // Just the environment is set, which runs the visitor over a module whose other fields still
  // have their initial values.
  out.back().record.environment = out.back().sentinels.next();
  // Every handle a loaded, linked and evaluating module holds.
  out.push_back(sample<SourceTextModuleRecord>(kind_of(HeapKind::SourceTextModules)));
  auto& s = out.back();
  SourceTextModuleRecord& r = s.record;
  std::uint32_t request = s.sentinels.next();
  std::uint32_t loaded = s.sentinels.next() - 1;
  // The stored hash is simply 1, and the callback used on growth returns the same, so the slot
  // stays findable wherever it is moved. The slot has both a 1-based request and a 0-based module
  // to rewrite.
  r.loaded_modules.insert_growing(1, LoadedModuleSlot{request, loaded}, [](const LoadedModuleSlot&) { return 1; });
  r.async_parent_modules.push_back(s.sentinels.next() - 1);
  r.cycle_root = s.sentinels.next() - 1;
  // The flag beside the promise is not a handle.
  r.top_level_capability = ModuleCapability{s.sentinels.next(), true};
  r.evaluation_error = s.sentinels.value();
  r.requested_modules.push_back(s.sentinels.next());
  ModuleLexicalDeclaration d;
  d.binding_name = MeterString::from("f");
  d.function = FunctionData{};
  // The function data is optional on a declaration, so the visitor has to test for it before
  // reading the executable.
  d.function->executable = s.sentinels.next();
  r.lexical_declarations.push_back(std::move(d));
  // Three handles each: two strings and a module request. The export lists below mix entries with
  // and without a request, so the visitor needs a separate walk for each list.
  r.import_entries.push_back(ImportEntry{s.sentinels.value(Tag::String), s.sentinels.value(Tag::String), s.sentinels.next()});
  r.local_export_entries.push_back(LocalExportEntry{s.sentinels.value(Tag::String), s.sentinels.value(Tag::String)});
  r.indirect_export_entries.push_back(
      IndirectExportEntry{s.sentinels.value(Tag::String), s.sentinels.value(Tag::String), s.sentinels.next()});
  r.star_export_entries.push_back(s.sentinels.next());
  r.environment = s.sentinels.next();
  r.namespace_object = s.sentinels.next();
  r.realm = BaseIndex<RealmRecord>::from_raw(s.sentinels.next());
  r.source_code = s.sentinels.next();
  r.executable = s.sentinels.next();
  r.suspended_executable = s.sentinels.next();
  r.import_meta = s.sentinels.value();
  return out;
}

// A namespace: its module and export names.
template <>
std::vector<CensusSample<ModuleNamespaceRecord>> census_samples<ModuleNamespaceRecord>() {
  std::vector<CensusSample<ModuleNamespaceRecord>> out;
  out.push_back(sample<ModuleNamespaceRecord>(kind_of(HeapKind::ModuleNamespaces)));
  auto& s = out.back();
  // A module index one lower than its sentinel, as in the other module fields.
  s.record.module = s.sentinels.next() - 1;
  s.record.exports.push_back(s.sentinels.value(Tag::String));
  return out;
}

// A request: its specifier and one attribute.
template <>
std::vector<CensusSample<ModuleRequestRecord>> census_samples<ModuleRequestRecord>() {
  std::vector<CensusSample<ModuleRequestRecord>> out;
  out.push_back(sample<ModuleRequestRecord>(kind_of(HeapKind::ModuleRequests)));
  auto& s = out.back();
  s.record.specifier = s.sentinels.value(Tag::String);
  // Both the key and the value of the attribute are strings, and both lie in the vector's own
  // block.
  s.record.attributes.push_back(ImportAttributeEntry{s.sentinels.value(Tag::String), s.sentinels.value(Tag::String)});
  return out;
}

template <>
std::vector<CensusSample<ObjectEnvironmentRecord>> census_samples<ObjectEnvironmentRecord>() {
  std::vector<CensusSample<ObjectEnvironmentRecord>> out;
  out.push_back(sample<ObjectEnvironmentRecord>(kind_of(HeapKind::ObjectEnvironments)));
  auto& s = out.back();
  s.record.outer = EnvironmentHandle{3, s.sentinels.next()};
  s.record.binding_object = s.sentinels.object();
  return out;
}

template <>
std::vector<CensusSample<PrivateEnvironmentRecord>> census_samples<PrivateEnvironmentRecord>() {
  std::vector<CensusSample<PrivateEnvironmentRecord>> out;
  out.push_back(sample<PrivateEnvironmentRecord>(kind_of(HeapKind::PrivateEnvironments)));
  auto& s = out.back();
  // An accessor pair holds two functions, a method one, a field none.
  s.record.elements.push_back(PrivateElementRecord{3, 0, s.sentinels.next(), s.sentinels.next()});
  // The zero in place of a second function means none: the recorder ignores it and the rewrite
  // leaves it at zero.
  s.record.elements.push_back(PrivateElementRecord{1, 1, s.sentinels.next(), 0});
  s.record.elements.push_back(PrivateElementRecord{0, 2, 0, 0});
  s.record.names.with_capacity(1);
  // The slot pairs the name with an element's position, here 0, which is not a handle.
  s.record.names.insert_new(1, KeyValueSlot{s.sentinels.string_key(), 0});
  s.record.outer = s.sentinels.next();
  return out;
}

template <>
std::vector<CensusSample<BigIntHeapData>> census_samples<BigIntHeapData>() {
  std::vector<CensusSample<BigIntHeapData>> out;
  // A default record beside the one with digits checks that an empty number is dropped without
  // giving back memory it did not take.
  out.push_back(sample<BigIntHeapData>(kind_of(HeapKind::BigInts)));
  // Three digits held out of line: dropping the record gives them back.
  const numerus::Digit digits[3] = {1, 2, 3};
  out.push_back(sample<BigIntHeapData>(kind_of(HeapKind::BigInts), BigIntHeapData{numerus::bigint_from_slice(digits)}));
  return out;
}

template <>
std::vector<CensusSample<StringRecord>> census_samples<StringRecord>() {
  std::vector<CensusSample<StringRecord>> out;
  // The text is owned by the record and holds no handles, so this sample is there for the drop
  // half.
  out.push_back(sample<StringRecord>(kind_of(HeapKind::HeapStrings), StringRecord::owned("a census text")));
  return out;
}

template <>
std::vector<CensusSample<SymbolHeapData>> census_samples<SymbolHeapData>() {
  std::vector<CensusSample<SymbolHeapData>> out;
  out.push_back(sample<SymbolHeapData>(kind_of(HeapKind::Symbols)));
  out.back().record.description = out.back().sentinels.value(Tag::String);
  return out;
}

template <>
std::vector<CensusSample<ErrorRecord>> census_samples<ErrorRecord>() {
  std::vector<CensusSample<ErrorRecord>> out;
  out.push_back(sample<ErrorRecord>(kind_of(HeapKind::Errors)));
  auto& s = out.back();
  s.record.message = s.sentinels.value(Tag::String);
  s.record.cause = s.sentinels.value();
  s.record.backing = s.sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<ProxyRecord>> census_samples<ProxyRecord>() {
  std::vector<CensusSample<ProxyRecord>> out;
  out.push_back(sample<ProxyRecord>(kind_of(HeapKind::Proxies)));
  auto& s = out.back();
  s.record.target = s.sentinels.object();
  s.record.handler = s.sentinels.object();
  return out;
}

// A function record with a realm, a name and a backing object.
template <class R>
std::vector<CensusSample<R>> function_samples(HeapKind k) {
  std::vector<CensusSample<R>> out;
  out.push_back(sample<R>(kind_of(k)));
  auto& s = out.back();
  s.record.realm = BaseIndex<RealmRecord>::from_raw(s.sentinels.next());
  s.record.name = s.sentinels.value(Tag::String);
  // The two kinds of record name their backing field differently. The choice is made at compile
  // time, because the branch not taken would not compile for the other type.
  if constexpr (std::is_same_v<R, ECMAScriptFunctionRecord>) {
    s.record.backing_slot = s.sentinels.backing();
  } else {
    s.record.backing = s.sentinels.backing();
  }
  return out;
}

template <>
std::vector<CensusSample<BuiltinFunctionRecord>> census_samples<BuiltinFunctionRecord>() {
  return function_samples<BuiltinFunctionRecord>(HeapKind::BuiltinFunctions);
}

// A class's default constructor also holds its class environment, source
// code, field initialiser and private environment.
template <>
std::vector<CensusSample<BuiltinConstructorRecord>> census_samples<BuiltinConstructorRecord>() {
  std::vector<CensusSample<BuiltinConstructorRecord>> out = function_samples<BuiltinConstructorRecord>(HeapKind::BuiltinConstructors);
  // Continues the sample made by function_samples, whose realm, name and backing object took the
  // first three sentinels; the environment here gets the fourth.
  auto& s = out.back();
  // Says which sort of environment the next handle belongs to and is not a handle itself.
  s.record.environment_kind = 1;
  s.record.environment = s.sentinels.next();
  s.record.source_code = s.sentinels.next();
  s.record.field_initializer = s.sentinels.next();
  s.record.private_environment = s.sentinels.next();
  return out;
}

template <>
std::vector<CensusSample<PromiseFinallyFunctionRecord>> census_samples<PromiseFinallyFunctionRecord>() {
  std::vector<CensusSample<PromiseFinallyFunctionRecord>> out;
  out.push_back(sample<PromiseFinallyFunctionRecord>(kind_of(HeapKind::PromiseFinallyFunctions)));
  auto& s = out.back();
  s.record.kind = PromiseFinallyFunctionRecord::Kind::ThenFinally;
  s.record.first = s.sentinels.value(Tag::BuiltinFunction);
  // For this kind the second word is a function, whereas for the thunk below it is not; the pair
  // of samples covers both readings of the same field.
  s.record.second = s.sentinels.value(Tag::BuiltinFunction);
  s.record.backing = s.sentinels.backing();
  // A value thunk holds its one value; its second word is not a handle.
  out.push_back(sample<PromiseFinallyFunctionRecord>(kind_of(HeapKind::PromiseFinallyFunctions)));
  auto& t = out.back();
  t.record.kind = PromiseFinallyFunctionRecord::Kind::ValueThunk;
  t.record.first = t.sentinels.value(Tag::Object);
  t.record.second = Value::integer(7);
  t.record.backing = t.sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<BoundFunctionRecord>> census_samples<BoundFunctionRecord>() {
  std::vector<CensusSample<BoundFunctionRecord>> out;
  out.push_back(sample<BoundFunctionRecord>(kind_of(HeapKind::BoundFunctions)));
  auto& s = out.back();
  s.record.bound_this = s.sentinels.value(Tag::Object);
  s.record.target = FunctionValue::unchecked(s.sentinels.value(Tag::BuiltinFunction));
  s.record.name = s.sentinels.value(Tag::String);
  s.record.backing = s.sentinels.backing();
  // The bound arguments are reached through the handle of an element array, so the handle is
  // checked here and the arguments themselves are not part of this record.
  s.record.bound_arguments = ElementsVector{2, s.sentinels.next(), ElementArrayClass::E1, true};
  return out;
}

template <>
std::vector<CensusSample<ECMAScriptFunctionRecord>> census_samples<ECMAScriptFunctionRecord>() {
  // One made by a script, one by a module: the two forms of the creator.
  auto out = function_samples<ECMAScriptFunctionRecord>(HeapKind::EcmascriptFunctions);
  // Added before the loop, as a push could move the first sample while a reference to it is in
  // use.
  out.push_back(sample<ECMAScriptFunctionRecord>(kind_of(HeapKind::EcmascriptFunctions)));
  for (std::uint8_t i = 0; i < 2; ++i) {
    auto& s = out[i];
    // The first sample gets form 1 with the handle as it is, the second form 2 with the handle
    // less one. Modules are 0-based and scripts 1-based, so the visitor must choose by the form.
    s.record.script_or_module = ScriptOrModule{static_cast<std::uint8_t>(i + 1), s.sentinels.next() - i};
    s.record.environment = EnvironmentHandle{2, s.sentinels.next()};
    s.record.home_object = s.sentinels.object();
    s.record.source_code = s.sentinels.next();
    s.record.private_environment = s.sentinels.next();
    s.record.executable = s.sentinels.next();
  }
  // function_samples filled the realm, name and backing slot of the first sample; the second was
  // added bare and gets them here.
  auto& s = out[1];
  s.record.realm = BaseIndex<RealmRecord>::from_raw(s.sentinels.next());
  s.record.name = s.sentinels.value(Tag::String);
  s.record.backing_slot = s.sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<ObjectRecord>> census_samples<ObjectRecord>() {
  std::vector<CensusSample<ObjectRecord>> out;
  out.push_back(sample<ObjectRecord>(kind_of(HeapKind::OrdinaryObjects)));
  auto& s = out.back();
  s.record.shape = ShapeWord::make(s.sentinels.next());
  s.record.values = s.sentinels.next();
  return out;
}

template <>
std::vector<CensusSample<ObjectShape>> census_samples<ObjectShape>() {
  std::vector<CensusSample<ObjectShape>> out;
  out.push_back(sample<ObjectShape>(kind_of(HeapKind::ObjectShapes)));
  auto& s = out.back();
  s.record.prototype = s.sentinels.object();
  s.record.keys = KeyArrayRef{ElementArrayClass::E2, s.sentinels.next()};
  // A count of keys, not a handle: the rewrite must leave it at 2.
  s.record.key_count = 2;
  return out;
}

template <>
std::vector<CensusSample<PropertyLookupCacheRecord>> census_samples<PropertyLookupCacheRecord>() {
  std::vector<CensusSample<PropertyLookupCacheRecord>> out;
  out.push_back(sample<PropertyLookupCacheRecord>(kind_of(HeapKind::PropertyLookupCaches)));
  auto& s = out.back();
  // The shapes are weak, so a cache does not keep the shapes it was filled for alive, while the
  // link to the next cache record is strong.
  for (ShapeWord& w : s.record.shapes) w = ShapeWord::make(s.sentinels.weak());
  s.record.next = CacheHandle::from_raw(s.sentinels.next());
  return out;
}

template <>
std::vector<CensusSample<PrimitiveObjectRecord>> census_samples<PrimitiveObjectRecord>() {
  std::vector<CensusSample<PrimitiveObjectRecord>> out;
  out.push_back(sample<PrimitiveObjectRecord>(kind_of(HeapKind::PrimitiveObjects)));
  auto& s = out.back();
  s.record.value = s.sentinels.value(Tag::String);
  s.record.backing = s.sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<ArrayRecord>> census_samples<ArrayRecord>() {
  std::vector<CensusSample<ArrayRecord>> out;
  out.push_back(sample<ArrayRecord>(kind_of(HeapKind::Arrays)));
  auto& s = out.back();
  s.record.elements = ElementsVector{3, s.sentinels.next(), ElementArrayClass::E4, true};
  s.record.backing = s.sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<RealmRecord>> census_samples<RealmRecord>() {
  std::vector<CensusSample<RealmRecord>> out;
  out.push_back(sample<RealmRecord>(kind_of(HeapKind::Realms)));
  auto& s = out.back();
  RealmIntrinsics& i = s.record.intrinsics;
  i.objects_base = BaseIndex<ObjectRecord>::from_raw(s.sentinels.next());
  // Built with ShapeWord::make like other shape fields, because the visitor also hands it over as
  // a shape word.
  i.shapes_base = ShapeWord::make(s.sentinels.next());
  i.primitive_objects_base = BaseIndex<PrimitiveObjectRecord>::from_raw(s.sentinels.next());
  i.array = BaseIndex<ArrayRecord>::from_raw(s.sentinels.next());
  i.builtin_functions_base = BaseIndex<BuiltinFunctionRecord>::from_raw(s.sentinels.next());
  s.record.global_object = s.sentinels.object();
  s.record.global_environment = s.sentinels.next();
  return out;
}

template <>
std::vector<CensusSample<ExecutableRecord>> census_samples<ExecutableRecord>() {
  std::vector<CensusSample<ExecutableRecord>> out;
  // Without code, and with code holding constants, caches and sites.
  for (bool with_code : {false, true}) {
    out.push_back(sample<ExecutableRecord>(kind_of(HeapKind::Executables)));
    auto& s = out.back();
    ExecutableRecord& r = s.record;
    // These tables belong to the record itself, so they have to be visited even in the sample that
    // has no code.
    r.wide_constants.push_back(s.sentinels.value(Tag::String));
    r.shapes.push_back(ShapeWord::make(s.sentinels.next()));
    FunctionTableEntry f;
    f.name = s.sentinels.value(Tag::String);
    f.executable = s.sentinels.next();
    r.functions.push_back(f);
    ArrowFunctionRecord arrow;
    // Functions, arrows and classes each have an executable of their own in a separate table, and
    // the visitor has to walk all three.
    arrow.executable = s.sentinels.next();
    r.arrows.push_back(arrow);
    ClassRecord c;
    c.executable = s.sentinels.next();
    r.classes.push_back(c);
    r.derived_constructor_initialiser = s.sentinels.next();
    // The first sample ends here with no code object, so the visitor must test for one before
    // going into it.
    if (!with_code) continue;
    auto* code = new ExecutableCode();
    code->constants.push_back(s.sentinels.value(Tag::String));
    code->lookup_caches.push_back(LookupCacheSite{CacheHandle::from_raw(s.sentinels.next())});
    BindingSiteCache site;
    // The same stored form as a binding name in a declarative environment: the handle less one in
    // the upper half, with the lower half zero.
    site.name_key = std::uint64_t(s.sentinels.next() - 1) << 32;
    code->sites.push_back(site);
    // Handed over once it is filled; from here the record is responsible for the code object, and
    // dropping the sample has to release it.
    r.code = CodeRef(code);
  }
  return out;
}

template <>
std::vector<CensusSample<WeakMapRecord>> census_samples<WeakMapRecord>() {
  std::vector<CensusSample<WeakMapRecord>> out;
  out.push_back(sample<WeakMapRecord>(kind_of(HeapKind::WeakMaps)));
  auto& s = out.back();
  testkit::seed_fixed_hash_keys();
  // Nine entries take 18 sentinels, well under the limit of 64 even with the backing object. Keys
  // alternate between objects for even i and symbols for odd i.
  for (int i = 0; i < 9; ++i) {
    WeakKey k = WeakKey::from_bits(std::uint64_t(s.sentinels.weak()) << 32 | static_cast<std::uint8_t>(i % 2 ? Tag::Symbol : Tag::Object));
    // The value is strong although its key is weak, which is how weak_entries in the recorder
    // reports the pair.
    Value v = s.sentinels.value(Tag::String);
    weak_entries_set(s.record.entries, s.record.hasher, k, v);
  }
  s.record.backing = s.sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<WeakSetRecord>> census_samples<WeakSetRecord>() {
  std::vector<CensusSample<WeakSetRecord>> out;
  out.push_back(sample<WeakSetRecord>(kind_of(HeapKind::WeakSets)));
  auto& s = out.back();
  testkit::seed_fixed_hash_keys();
  for (int i = 0; i < 3; ++i) {
    // Members have no value beside them, so a set of three issues three weak sentinels and then
    // one strong one for its backing object.
    weak_members_add(s.record.members, s.record.hasher,
                     WeakKey::from_bits(std::uint64_t(s.sentinels.weak()) << 32 | static_cast<std::uint8_t>(Tag::Object)));
  }
  s.record.backing = s.sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<WeakRefRecord>> census_samples<WeakRefRecord>() {
  std::vector<CensusSample<WeakRefRecord>> out;
  // Kept (its target strong), not kept (weak), and empty.
  for (int variant = 0; variant < 3; ++variant) {
    out.push_back(sample<WeakRefRecord>(kind_of(HeapKind::WeakRefs)));
    auto& s = out.back();
    s.record.backing = s.sentinels.backing();
    // Just the first variant is kept; the flag is what the visitor passes on as kept.
    s.record.kept_alive = variant == 0;
    if (variant == 2) continue;
    // The sentinel is issued with the strength the flag calls for, so the check fails if the
    // visitor ignores the flag or reads it the wrong way round.
    std::uint32_t h = variant == 0 ? s.sentinels.next() : s.sentinels.weak();
    s.record.target = WeakKey::from_bits(std::uint64_t(h) << 32 | static_cast<std::uint8_t>(Tag::Symbol));
  }
  return out;
}

template <>
std::vector<CensusSample<SetRecord>> census_samples<SetRecord>() {
  std::vector<CensusSample<SetRecord>> out;
  out.push_back(sample<SetRecord>(kind_of(HeapKind::Sets)));
  auto& s = out.back();
  // Members of every handle-bearing kind, a deleted one and an inline one.
  for (Tag t : {Tag::Object, Tag::Symbol, Tag::String, Tag::Number, Tag::BigInt, Tag::Map}) s.record.values.push_back(s.sentinels.value(t));
  // An empty value marks the deleted member; the one behind it and the handles in front of it must
  // still be treated as usual.
  s.record.values.push_back(Value());
  s.record.values.push_back(Value::integer(3));
  s.record.backing = s.sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<FinalizationRegistryRecord>> census_samples<FinalizationRegistryRecord>() {
  std::vector<CensusSample<FinalizationRegistryRecord>> out;
  // One with cells, tokens and pending held values; one empty but for its
  // callback and realm.
  for (int variant = 0; variant < 2; ++variant) {
    out.push_back(sample<FinalizationRegistryRecord>(kind_of(HeapKind::FinalizationRegistries)));
    auto& s = out.back();
    testkit::seed_fixed_hash_keys();
    FinalizationRegistryRecord& r = s.record;
    r.cleanup.cleanup_callback = FunctionValue::unchecked(s.sentinels.value(Tag::ECMAScriptFunction));
    r.cleanup.realm = BaseIndex<RealmRecord>::from_raw(s.sentinels.next());
    // The second variant shows that the callback and the realm are visited even when there are no
    // cells.
    if (variant == 1) continue;
    r.backing = s.sentinels.backing();
    // Issues a weak sentinel in key form: the handle goes in the upper half and the tag in the
    // lowest byte.
    auto weak = [&](Tag t) { return WeakKey::from_bits(std::uint64_t(s.sentinels.weak()) << 32 | static_cast<std::uint8_t>(t)); };
    for (int i = 0; i < 3; ++i) {
      WeakKey target = weak(i == 1 ? Tag::Symbol : Tag::Object);
      weak_entries_set(r.cells.cells, r.cells.cells_hasher, target, s.sentinels.value(Tag::String));
      // Both halves of a token entry are weak, so it does not matter which argument the compiler
      // evaluates first and thus gets the lower number.
      weak_entries_set(r.cells.tokens, r.cells.tokens_hasher, weak(Tag::Object), weak(Tag::Array).value());
    }
    // Values waiting for the cleanup callback are strong: their targets are gone, and nothing else
    // need hold them until the callback runs.
    for (int i = 0; i < 2; ++i) r.cleanup.pending_held_values.push_back(s.sentinels.value(Tag::Symbol));
  }
  return out;
}

template <>
std::vector<CensusSample<DataViewRecord>> census_samples<DataViewRecord>() {
  std::vector<CensusSample<DataViewRecord>> out;
  // A view of a buffer, and one without (all ones, not a handle).
  for (int variant = 0; variant < 2; ++variant) {
    out.push_back(sample<DataViewRecord>(kind_of(HeapKind::DataViews)));
    auto& s = out.back();
    s.record.backing = s.sentinels.backing();
    // The second variant keeps the record's initial buffer, the all-ones form that array_buffer()
    // in both visitors passes over.
    if (variant == 0) s.record.buffer = s.sentinels.next();
    s.record.byte_length = DataViewRecord::kInSideTable;
  }
  return out;
}

template <>
std::vector<CensusSample<DateRecord>> census_samples<DateRecord>() {
  std::vector<CensusSample<DateRecord>> out;
  // The number is plain data; the backing object set below is the one handle.
  out.push_back(sample<DateRecord>(kind_of(HeapKind::Dates), DateRecord{-86400000, BackingSlot()}));
  out.back().record.backing = out.back().sentinels.backing();
  return out;
}

template <>
std::vector<CensusSample<RegExpStringIteratorRecord>> census_samples<RegExpStringIteratorRecord>() {
  std::vector<CensusSample<RegExpStringIteratorRecord>> out;
  out.push_back(sample<RegExpStringIteratorRecord>(kind_of(HeapKind::RegExpStringIterators)));
  auto& s = out.back();
  s.record.string = s.sentinels.value(Tag::String);
  s.record.regexp = Object::make(Tag::RegExp, s.sentinels.next());
  s.record.backing = s.sentinels.backing();
  return out;
}

// The side records kept beside shapes and caches.
template <>
std::vector<CensusSample<ObjectShapeTransitions>> census_samples<ObjectShapeTransitions>() {
  std::vector<CensusSample<ObjectShapeTransitions>> out;
  out.push_back(sample<ObjectShapeTransitions>(kind_of(HeapKind::ObjectShapes)));
  auto& s = out.back();
  // The parent is strong and the children in the table below are weak, so a shape keeps its
  // ancestors but not the shapes derived from it.
  s.record.parent = ShapeWord::make(s.sentinels.next());
  testkit::seed_fixed_hash_keys();
  KeyedHasher hasher = KeyedHasher::fresh();
  for (int i = 0; i < 3; ++i) {
    PropertyKey k = s.sentinels.string_key();
    // The table stores the child as the raw bits of a shape word, and the key that leads to it is
    // strong.
    s.record.transitions.insert(hasher, k, ShapeWord::make(s.sentinels.weak()).bits());
  }
  return out;
}

template <>
std::vector<CensusSample<PropertyLookupCacheHolders>> census_samples<PropertyLookupCacheHolders>() {
  std::vector<CensusSample<PropertyLookupCacheHolders>> out;
  out.push_back(sample<PropertyLookupCacheHolders>(kind_of(HeapKind::PropertyLookupCaches)));
  auto& s = out.back();
  // Holders are strong here, unlike the shapes in the cache record they sit beside.
  for (Object& o : s.record.holders) o = s.sentinels.object();
  return out;
}

class Census : public ::testing::Test {
 protected:
  // Reported at the end and one by one, so a problem in one kind does not hide those of the kinds
  // after it.
  void TearDown() override {
    for (const std::string& p : problems_) ADD_FAILURE() << p;
  }
  std::vector<std::string> problems_;
};

TEST_F(Census, EveryRecordKindNamesEveryHandleField) {
// Expanded for each row of the kind table. Just the record column is used, both as the template
// argument and, turned into text, as the name in the messages.
#define QW_CENSUS_KIND(kind, record, member, name, ...)           \
  {                                                               \
    std::vector<std::string> p = run_census<record>(#record);     \
    problems_.insert(problems_.end(), p.begin(), p.end());        \
  }
  QW_HEAP_RECORD_KINDS(QW_CENSUS_KIND)
#undef QW_CENSUS_KIND
  for (const std::string& p : run_census<ObjectShapeTransitions>("ObjectShapeTransitions")) problems_.push_back(p);
  // The two side records are run separately from the row macro above, each with a name given by
  // hand.
  for (const std::string& p : run_census<PropertyLookupCacheHolders>("PropertyLookupCacheHolders")) problems_.push_back(p);
}

// Fields a record keeps but no longer uses name nothing: a completed
// generator's stale executable, and the value word of reaction kinds whose
// payload is elsewhere or absent.
TEST_F(Census, ExactVisitsSkipWhatARecordNoLongerHolds) {
  // Deliberately outside the sentinel run, as this test calls the visitor directly and does no
  // scan.
  constexpr std::uint32_t kStale = 0x5EED;
  GeneratorRecord completed;
  // Both the context's realm and the executable get the stale number, so showing either would add
  // a second entry to the recorder.
  completed.suspension = make_generator_suspension(
      GeneratorPhase::Completed, nullptr, ExecutionContext(BaseIndex<RealmRecord>::from_raw(kStale)), kStale);
  completed.backing = BaseIndex<ObjectRecord>::from_raw(7);
  CensusRecorder rec;
  visit_handles(completed, rec);
  // The backing object is still in use after completion, so exactly one handle, 7, must be seen.
  EXPECT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen.count(7), 1u);
  for (ReactionHandlerKind k : {ReactionHandlerKind::AwaitReaction, ReactionHandlerKind::AsyncFromSyncIteratorUnwrap,
                                ReactionHandlerKind::AsyncModule, ReactionHandlerKind::PromiseGroupElement,
                                ReactionHandlerKind::NoHandler}) {
    PromiseReactionRecord r;
    r.kind = k;
    r.value = Value::heap(Tag::Object, kStale);
    // Gives the kinds that do read this field something valid, so the check below concerns the
    // value word alone.
    r.handle = 9;
    CensusRecorder seen;
    visit_handles(r, seen);
    EXPECT_EQ(seen.seen.count(kStale), 0u) << static_cast<int>(k);
  }
}

// One sentinel in every root form: an execution context's realm, function
// and this value, a Scoped slot, each rooted collection, a Global and a
// parked interpreter.
void fill_root_sentinels(Agent& a, Sentinels& s, Vm& parked) {
  // A context is added on top of those the agent already has, and the lines below fill that one.
  // The caller has to remove it again, because its handles name no records.
  a.execution_contexts.push_back(ExecutionContext(BaseIndex<RealmRecord>::from_raw(s.next())));
  a.execution_contexts.back().function = s.value(Tag::BuiltinFunction);
  a.execution_contexts.back().cached_this = s.value(Tag::Object);
  // Form 1 takes the handle without the subtraction that module indices need.
  a.execution_contexts.back().script_or_module = ScriptOrModule{1, s.next()};
  // The code state is optional and must exist before the environments are written into it.
  a.execution_contexts.back().code = ExecutionContext::CodeState{};
  a.execution_contexts.back().code->lexical = EnvironmentHandle{1, s.next()};
  a.execution_contexts.back().code->variable = EnvironmentHandle{2, s.next()};
  a.execution_contexts.back().code->private_environment = s.next();
  a.execution_contexts.back().code->source_code = s.next();
  // The returned word is not needed: what counts is that the slot stays in the agent's root list.
  scoped_root_value_word(a, s.value(Tag::Object));
  MeterVec<Value> values;
  values.push_back(s.value(Tag::Symbol));
  scoped_collection_push(a, std::move(values));
  MeterVec<PropertyKey> keys;
  keys.push_back(s.string_key());
  scoped_root_property_key(a, std::move(keys));
  auto groups = std::make_unique<KeyedGroups>();
  groups->keys.push_back(s.value(Tag::String));
  // An inner list is added for the key, so that the keys and the nested groups are both walked.
  groups->groups.push_back(MeterVec<Value>());
  groups->groups.back().push_back(s.value(Tag::Array));
  scoped_collection_push_keyed_groups(a, std::move(groups));
  MeterVec<Value> arguments;
  arguments.push_back(s.value(Tag::Error));
  scoped_collection_push_arguments(a, std::move(arguments));
  global_root_value(a, s.value(Tag::Map));
  // An interpreter parked on the agent's stack: its value stack and result.
  parked.stack.push_back(s.value(Tag::Object));
  parked.result = s.value(Tag::String);
  // Stores the address of the caller's interpreter, which therefore has to leave vm_stack before
  // it goes out of scope.
  a.vm_stack.push_back(&parked);
}

// The agent's roots filled with sentinels (handles past every vector): the
// verifier's walk over the root list must name each one as out of range,
// so no root form is skipped by the collector's root visit.
TEST(AgentCensus, EveryRootFormFilledWithASentinelIsShown) {
  std::unique_ptr<Agent> owner = testkit::make_test_agent();
  Agent& a = *owner;
  // Kinds 0xF0 and 0xF1 are used for the two agent tests; the first sentinel here is 0x3C00F001.
  Sentinels s(0xF0);
  Vm parked;
  fill_root_sentinels(a, s, parked);

  std::vector<std::string> problems;
  // Reports a handle that lies beyond its vector, which a sentinel of this size does, so a
  // complaint is the proof that the root was shown.
  VerifyVisitor vv(a.heap, problems);
  gc_visit_agent_roots(a, vv);
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  for (std::uint32_t i = 0; i < s.count(); ++i) {
    // The messages give handles in decimal: 0x3C00F001 is looked for as 1006694401. The space in
    // front and the word behind keep a match from starting or ending inside a longer number.
    EXPECT_NE(all.find(" " + std::to_string(s.at(i)) + " of "), std::string::npos) << hex(s.at(i)) << " not shown:\n" << all;
  }
  a.execution_contexts.clear();
  // The interpreter was declared after the agent and is destroyed before it, so the agent must not
  // be left pointing to it.
  a.vm_stack.clear();
}

TEST(AgentCensus, RootsAndHeapTablesAreMarkedAndRewrittenByTheirPolicy) {
  // The log and the recorder come before the agent, so that the agent's own blocks are logged as
  // it is built and both outlive it.
  auto log = std::make_unique<BlockLog>();
  RecordingHeap recording;
  recording.start(*log);
  std::unique_ptr<Agent> owner = testkit::make_test_agent();
  Agent& a = *owner;
  Heap& heap = a.heap;
  Sentinels s(0xF1);
  Vm parked;
  fill_root_sentinels(a, s, parked);
  // The heap tables: strong prototypes, weak root shapes.
  ProtoRootShapeSlot proto{s.object(), ShapeWord::make(s.weak())};
  // The same hash function is used for the insertion and for growth, since a slot moved by growth
  // must land where a lookup by prototype expects it.
  heap.proto_root_shapes.insert_growing(proto_root_shape_hash(heap, proto.prototype), proto,
                                        [&heap](const ProtoRootShapeSlot& x) { return proto_root_shape_hash(heap, x.prototype); });
  // Strong keys, weak cache ids (the key hashes by its record, so a real
  // symbol's entry is made and then given the sentinels).
  Value symbol = heap.create_symbol(Value());
  // The real handle is needed for this call alone. Changing the slot in place afterwards avoids
  // hashing a key whose record does not exist.
  heap.cache_key_table.insert(heap, PropertyKey::from_bits(std::uint64_t(symbol.handle()) << 32 | 6), 1);
  heap.cache_key_table.for_each_live_mut([&](KeyValueSlot& slot) {
    slot.key = PropertyKey::from_bits(std::uint64_t(s.next()) << 32 | 6);
    slot.value = s.weak();
  });
  // The front cache is emptied, not followed.
  heap.cache_front[3] = Heap::FrontCacheSlot{PropertyKey::from_bits(std::uint64_t(s.weak()) << 32 | 6), CacheHandle::from_raw(s.weak())};
  // A fill in progress holds its object, key, cache and shape strongly, so these four must be
  // among the pushed handles.
  heap.pending_fill = Heap::PendingCacheFill{s.value(Tag::Object), s.string_key(), CacheHandle::from_raw(s.next()),
                                             ShapeWord::make(s.next())};
  // Interned strings and every side table: weak. (The builtin strings'
  // entries are set aside: real handles do not take the lowering rule.)
  InternTable builtin_entries = std::move(heap.intern);
  // Assigned afresh, because a table that has been moved from should not be relied on to be empty.
  heap.intern = InternTable();
  std::uint32_t interned = s.weak();
  // The sentinel has no text to hash, so a fixed hash of 7 is used for the insertion and given
  // again by the callback.
  heap.intern.insert_growing(7, interned, [](std::uint32_t) { return std::uint64_t(7); });
  for (HandleSideTable* t : {&heap.data_view_byte_lengths, &heap.data_view_byte_offsets, &heap.typed_array_byte_lengths,
                             &heap.typed_array_byte_offsets, &heap.typed_array_lengths, &heap.array_buffer_set}) {
    // One entry in each of the six tables. The stored number is above the 32-bit range, and its
    // two halves, 0 and 2, cannot be taken for a sentinel by the scan.
    t->set(s.weak(), std::uint64_t(1) << 33);
  }

  // The copies the check makes are not the agent's: not recorded.
  recording.stop();
  {
    std::map<std::uint32_t, int> pushed;
    // Handles are counted without regard to their kind, which is enough here because sentinels are
    // distinct within the agent.
    for (auto [kind, h] : gc_root_pushes(a)) ++pushed[h];
    for (std::uint32_t i = 0; i < s.count(); ++i) {
      bool was_pushed = pushed.count(s.at(i)) != 0;
      // Checks both directions at once: a strong sentinel must have been pushed, and a weak one
      // must not.
      EXPECT_EQ(was_pushed, !s.is_weak(i)) << hex(s.at(i)) << (was_pushed ? " marked though weak" : " not marked");
    }
  }
  // The same log is continued, so blocks made while rewriting are scanned too and freed ones leave
  // it. Nothing logged earlier may be freed during the pause, since the log would not hear of it.
  recording.start(*log);
  gc_retarget_roots(a, kLowering);
  // Must stop before the set below is built: its nodes hold the sentinels themselves and would be
  // reported as leftovers.
  recording.stop();
  std::vector<std::string> problems;
  const std::set<std::uint32_t> issued = issued_sentinels(s);
  // Covers the fields inside the agent; tables it keeps out of line are covered by the logged
  // blocks that follow.
  scan(&a, sizeof(Agent), "the agent", problems, "Agent", issued);
  for (std::size_t b = 0; b < log->count; ++b) {
    scan(log->blocks[b].at, log->blocks[b].size, "a block of the agent", problems, "Agent", issued);
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_FALSE(log->overflow);
  // Lowered by the rule, not dropped: the weak entries stay (nothing died).
  EXPECT_EQ(heap.typed_array_lengths.count(), 1u);
  EXPECT_EQ(heap.intern.count(), 1u);
  // From here on the made-up contexts, tables and pending fill are taken out and the real interned
  // strings put back, so that the agent is not torn down with them in place.
  a.execution_contexts.clear();
  a.vm_stack.clear();
  heap.proto_root_shapes = ProtoRootShapeTable();
  heap.cache_key_table = PropertyKeyCacheIds();
  heap.pending_fill = Heap::PendingCacheFill{};
  heap.intern = std::move(builtin_entries);
}

// --- end of the agent census ----------------------------------------------------------

// A record whose visitor forgets a field, and one that holds a weak field
// in the strong form: the census names both.
struct ForgetfulRecord {
  // Two 8-byte values and a shape word, so the forgotten value starts at offset 8, on which the
  // expected message below depends.
  Value kept;
  Value forgotten;
  ShapeWord weak_child;
};
// Leaves out forgotten and shows the weak child through shape() in place of weak_shape(); these
// are the two mistakes the canary plants.
template <class V>
void visit_handles(ForgetfulRecord& r, V& v) {
  v.value(r.kept);
  v.shape(r.weak_child);
}
// Kind 1 gives 0x3C000101 to kept, 0x3C000102 to forgotten and 0x3C000103 to the weak child.
template <>
std::vector<CensusSample<ForgetfulRecord>> census_samples<ForgetfulRecord>() {
  std::vector<CensusSample<ForgetfulRecord>> out;
  out.push_back(sample<ForgetfulRecord>(1));
  auto& s = out.back();
  s.record.kept = s.sentinels.value();
  s.record.forgotten = s.sentinels.value();
  s.record.weak_child = ShapeWord::make(s.sentinels.weak());
  return out;
}

TEST(CensusCanary, AForgottenFieldAndAStrongFormOfAWeakFieldAreNamed) {
  std::vector<std::string> p = run_census<ForgetfulRecord>("ForgetfulRecord");
  // The messages come in this order because the mark half runs before the scan. Offset 12 is the
  // upper half of the value at offset 8. The weak child is reported once: it was shown with the
  // wrong strength but still rewritten.
  std::vector<std::string> want = {
      "ForgetfulRecord: sentinel 0x3C000102 not visited (sample 0)",
      "ForgetfulRecord: sentinel 0x3C000103 visited strongly (sample 0)",
      "ForgetfulRecord: sentinel 0x3C000102 not rewritten (offset 12 in record)",
  };
  EXPECT_EQ(p, want);
}

}  // namespace
}  // namespace kelvo
