// The compiled form of one script, module, eval body, function body, class
// constructor or field initialiser, as it lives in the heap's executable
// vector (1-based 32-bit index, 0 none).
//
// Sharing: the instruction bytes and the switch tables are immutable once
// finished and shared with copies by atomic count; the code record (constant
// pool, lookup caches, binding-site caches) holds one agent's handles and
// belongs to its executable alone, counted without atomics while the
// interpreter holds it. Table buffers are allocated once at finishing and
// never reallocated, so the interpreter may keep pointers into them.
//
// This header holds only the record types (the heap's record list includes
// it); finishing and dropping live in executable.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/name_list.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/source_positions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/shape_word.h"
#include "kelvo-safe/kelvo_vm/heap/compact_vec.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

inline constexpr std::uint32_t kInstructionPadding = 8;

// The sealed instruction stream followed by kInstructionPadding zero bytes,
// in one block with its atomic count and length (an executable holds
// hundreds of these: a block and a control record each would cost more
// than most streams). Immutable once made. The stream starts 16 bytes into
// the block, as a heap block's own payload would: where the interpreter's
// loops fall against cache lines moved the numeric workloads by 10 %.
class alignas(16) ByteBlock {
 public:
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return size_; }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
  std::uint8_t operator[](std::size_t i) const { return data()[i]; }

 private:
  friend class SharedBytes;
  ByteBlock(std::uint32_t size) : size_(size) {}
  mutable std::atomic<std::uint32_t> count_{1};
  std::uint32_t size_;
};

// A counted reference to a ByteBlock (null: none).
class SharedBytes {
 public:
  SharedBytes() = default;
  // A block holding `stream` followed by the padding.
  static SharedBytes padded(const std::uint8_t* stream, std::size_t length);
  SharedBytes(const SharedBytes& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) block_->count_.fetch_add(1, std::memory_order_relaxed);
  }
  SharedBytes(SharedBytes&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedBytes& operator=(SharedBytes other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedBytes() { reset(); }
  void reset() noexcept;
  const ByteBlock* operator->() const { return block_; }
  const ByteBlock& operator*() const { return *block_; }
  const ByteBlock* get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }
  // The bytes the block takes in the heap (0 for none).
  std::uint64_t block_bytes() const { return block_ == nullptr ? 0 : sizeof(ByteBlock) + block_->size_; }

 private:
  const ByteBlock* block_ = nullptr;
};

struct CaseEntry {
  std::uint16_t constant = 0;
  std::uint32_t target = 0;
};

// One switch statement's cases in source order; the dense table, when the
// cases are integers spanning at most 256 values, maps value - minimum to
// a target (0: no case).
struct SwitchTable {
  MeterVec<CaseEntry> cases;
  std::int64_t minimum = 0;
  std::optional<MeterVec<std::uint32_t>> dense;
};
using SwitchTables = std::vector<SwitchTable>;

// A binding site's cache as finishing writes it; the interpreter updates it.
struct BindingSiteCache {
  std::uint64_t descriptor = 0x0000FFFF00000000ull;
  std::uint64_t name_key = kUnknownSiteName;
  static constexpr std::uint64_t kUnknownSiteName = 0xFFFFFFFFFFFFFF01ull;
};

// The initial name key of a site named by a constant: a heap string's index
// in the upper half, an inline string's payload with the low byte 1, else
// unknown.
constexpr std::uint64_t binding_site_name_key(Value name) {
  if (name.tag() == Tag::String) return static_cast<std::uint64_t>(name.handle() - 1) << 32;
  if (name.tag() == Tag::SmallString) return (name.bits() & ~0xFFull) | 1;
  return BindingSiteCache::kUnknownSiteName;
}

// One nested function, method or constructor. `name` is a String value or
// empty for none; `executable` is 0 until the body is compiled.
struct FunctionTableEntry {
  Value name;
  std::uint32_t executable = 0;
  std::uint8_t kind = 0;
  std::uint8_t strict = 0;
  std::uint32_t span_start = 0, span_end = 0;
  std::uint32_t expected_arguments = 0;
  std::uint8_t name_state = 0;
  std::uint8_t node_flag = 0;
};

struct ArrowFunctionRecord {
  std::uint32_t executable = 0;
  std::uint8_t kind = 5;
  std::uint8_t strict = 0;
  std::uint32_t span_start = 0, span_end = 0;
  std::uint32_t expected_arguments = 0;
  std::uint8_t name_state = 0;
};

// A class defined by the code: its field-initialiser executable (0 none) and
// whether it is derived.
struct ClassRecord {
  std::uint32_t executable = 0;
  std::uint8_t derived = 0;
};

// A cached read site's copy of its last own-slot hit: an object of `shape`
// holds the value `slot_bytes` into its values, which start at byte
// (values index - 1) << the site's `shift` of the flat storage of its values
// class; that storage lies the site's `storage` bytes into the heap's element
// store, so a hit reaches it without a class check or a multiply. A filled
// memo is always current: every change to a cache entry and every
// collection empties all filled memos (`Heap::lookup_caches_changed`). An
// empty memo has the zero shape word, which no object has, so a hit needs no
// other test. `next` chains the filled memos of one code record (site
// index + 1, 0 ends).
struct PropertyReadMemo {
  ShapeWord shape;
  std::uint32_t next = 0;
  std::uint64_t slot_bytes = 0;
};

// A lookup-cache operand: its cache and the memo of the read sites using it.
// A site that met a read its memo cannot answer (another shape, a prototype
// or absent entry, another kind of base) turns the memo off for good: it
// stays empty, and `memo_off` keeps the cache path from refilling it. The
// memo's shift and storage offset fill the words beside the cache id.
struct LookupCacheSite {
  LookupCacheSite() = default;
  explicit LookupCacheSite(CacheHandle c) : cache(c) {}
  CacheHandle cache;
  std::uint8_t memo_off = 0;
  std::uint8_t shift = 0;
  std::uint16_t storage = 0;
  PropertyReadMemo memo;
  // The table this site belongs to, whose chain a filled memo joins (null:
  // the memo is never filled).
  struct FilledReadMemos* table = nullptr;
};
static_assert(sizeof(LookupCacheSite) == 32);

// The filled read memos of one table of sites (a code record's), chained
// through the sites, and the table's place in the heap's list of tables
// with filled memos, which `Heap::lookup_caches_changed` empties. A table
// leaves the list when it is destroyed, so the list never names freed sites.
struct FilledReadMemos {
  FilledReadMemos() = default;
  FilledReadMemos(const FilledReadMemos&) = delete;
  FilledReadMemos& operator=(const FilledReadMemos&) = delete;
  ~FilledReadMemos() { unlist(); }
  // Leaves the heap's list (the chain is kept).
  void unlist() noexcept {
    if (link == nullptr) return;
    *link = next;
    if (next != nullptr) next->link = link;
    link = nullptr;
    next = nullptr;
  }
  LookupCacheSite* sites = nullptr;  // the table the chain indexes
  std::uint32_t count = 0;           // its sites
  std::uint32_t first = 0;           // the first filled site's index + 1 (0: none)
  FilledReadMemos* next = nullptr;
  FilledReadMemos** link = nullptr;  // the pointer that names this table (null: not listed)
};

// The interpreter's view of one executable's tables, filled when the
// executable enters the heap. It lives in the code record, which stays where
// it is while the executable lives (records move; this does not), so the
// interpreter keeps one pointer to it across calls and collections.
struct ExecutableView {
  const std::uint8_t* code = nullptr;  // the padded stream (null: none)
  const Value* constants = nullptr;
  LookupCacheSite* caches = nullptr;
  BindingSiteCache* sites = nullptr;
  std::uint32_t end = 0;  // the stream's length without its padding
  std::uint32_t constant_count = 0;
  std::uint32_t cache_count = 0;
  std::uint32_t site_count = 0;
  // The unchecked-fetch bound: every position below it starts a valid
  // instruction that ends inside the stream.
  std::uint32_t fetch_fence = 0;
};

// One step of a binding run: a binding holding undefined or an argument
// slot's value (`slot`, kNoEntrySlot for undefined), an uninitialised
// binding (`uninitialized`, mutable or not), or the push of a constant
// between them (a slot var's undefined).
struct EntryBindingStep {
  static constexpr std::uint16_t kNoEntrySlot = 0xFFFF;
  std::uint16_t constant = 0;
  std::uint16_t slot = kNoEntrySlot;
  bool push = false;
  bool uninitialized = false;
  bool immutable = false;
  std::uint16_t binding = 0;  // a binding's place in the run
};
// A straight run of binding-creation instructions (CreateInitializedBinding,
// CreateBindingFromIndex, CreateMutableBinding, CreateImmutableBinding, with
// constant pushes between them): a function's entry, the lexical
// declarations of its body after its parameters, a block's. Each is worked
// out from the code once, when its first instruction first runs. Its names
// are new to the environment (the compiler emits these instructions only
// then; a run into a table that already holds one of its uninitialised
// names runs one by one), so a call makes the whole run's bindings in one
// step: room made once, no search, the entries copied from an image of them
// written out once (names and flags, values undefined or uninitialised), a
// captured parameter's value then put in from its slot. Held apart from the
// code record, and only by code that has a run; the code's runs are
// chained in the order they were first met, up to kMaxRuns.
struct EntryBindingRun {
  static constexpr std::uint32_t kMaxRuns = 8;
  std::uint32_t start = 0;  // the run's first instruction
  std::uint32_t end = 0;    // the position past its last
  std::uint32_t bindings = 0;
  enum class State : std::uint8_t { NotWorkedOut, None, Run };
  // None: the instructions at `start` run one by one.
  State state = State::None;
  // The run makes an uninitialised binding.
  bool has_uninitialized = false;
  // The image names a heap string: its keys hold the string's handle, which
  // a collection may move, so the image holds for `image_epoch` only.
  bool image_names_heap_strings = false;
  std::uint64_t image_epoch = 0;
  MeterVec<EntryBindingStep> steps;
  MeterVec<NameEntry> image;  // one entry per binding, in order
  // The steps that push a constant or read a slot, in order: what a call
  // does once the image is copied.
  MeterVec<EntryBindingStep> after_image;
  std::unique_ptr<EntryBindingRun> next;
  // The bytes of this run and the ones chained after it.
  std::uint64_t chain_bytes() const {
    std::uint64_t bytes = 0;
    for (const EntryBindingRun* run = this; run != nullptr; run = run->next.get()) {
      bytes += sizeof(EntryBindingRun) + (run->steps.capacity() + run->after_image.capacity()) * sizeof(EntryBindingStep) +
               run->image.capacity() * sizeof(NameEntry);
    }
    return bytes;
  }
};

struct ExecutableCode {
  std::uint32_t refcount = 1;
  ExecutableView view;
  SharedBytes instructions;
  CompactVec<Value> constants;
  CompactVec<LookupCacheSite> lookup_caches;
  CompactVec<BindingSiteCache> sites;
  FilledReadMemos memos;
  // Run: `entry_bindings` holds the first run met and chains the others.
  EntryBindingRun::State entry_state = EntryBindingRun::State::NotWorkedOut;
  std::unique_ptr<EntryBindingRun> entry_bindings;
};

// One counted reference to a code record; the last one frees it.
class CodeRef {
 public:
  CodeRef() = default;
  explicit CodeRef(ExecutableCode* code) noexcept : code_(code) {}
  CodeRef(CodeRef&& other) noexcept : code_(std::exchange(other.code_, nullptr)) {}
  CodeRef& operator=(CodeRef&& other) noexcept {
    if (this != &other) {
      release();
      code_ = std::exchange(other.code_, nullptr);
    }
    return *this;
  }
  CodeRef(const CodeRef&) = delete;
  CodeRef& operator=(const CodeRef&) = delete;
  ~CodeRef() { release(); }
  friend void swap(CodeRef& a, CodeRef& b) noexcept { std::swap(a.code_, b.code_); }

  // A further reference (the interpreter's, while it runs the code).
  CodeRef acquire() const {
    if (code_ != nullptr) ++code_->refcount;
    return CodeRef(code_);
  }
  ExecutableCode* get() const { return code_; }
  ExecutableCode* operator->() const { return code_; }
  explicit operator bool() const { return code_ != nullptr; }
  void release() noexcept;

 private:
  ExecutableCode* code_ = nullptr;
};

// The entry kinds of ExecutableRecord::direct_arguments.
inline constexpr std::uint16_t kDirectArguments = 1, kKeptArguments = 2;
// The slots a function's entry fills before its first instruction.
inline constexpr std::uint32_t direct_entry_depth(std::uint16_t kind, std::uint16_t count) {
  return kind == kKeptArguments ? std::uint32_t{count} + 1 : kind == kDirectArguments ? count : 0;
}

struct LazyFunction;

struct ExecutableRecord {
  SharedBytes instructions;
  CompactVec<Value> wide_constants;
  CompactVec<ShapeWord> shapes;
  CompactVec<FunctionTableEntry> functions;
  CompactVec<ArrowFunctionRecord> arrows;
  CompactVec<ClassRecord> classes;
  std::shared_ptr<const SwitchTables> switch_tables;
  CodeRef code;
  // A constructor's field code compiled apart (0: none): run once super(...)
  // binds this in a derived class, before the parameters bind in a base one.
  std::uint32_t derived_constructor_initialiser = 0;
  // How a function body finds its arguments (0: a list read through an
  // iterator record; kDirectArguments: in its first `direct_argument_count`
  // slots; kKeptArguments: the call's arguments stay below the frame, slot 0
  // holds their count and the parameters follow).
  std::uint16_t direct_arguments = 0, direct_argument_count = 0;
  std::uint8_t environment_need = 0;
  // Whether every instruction only moves values between slots, the stack
  // and the result register (so an inline frame may defer its execution
  // context): 0 not worked out yet, 1 no, 2 yes.
  std::uint8_t slot_only = 0;
  // Where the instructions came from (null: not known); read only to report
  // an error, shared by copies.
  std::shared_ptr<const SourcePositions> positions;
  // A function compiled at its first call: until then the record is only
  // this (see lazy_function.h).
  std::shared_ptr<const LazyFunction> lazy;

  // The instruction stream without its padding.
  std::uint32_t stream_length() const {
    return instructions ? static_cast<std::uint32_t>(instructions->size()) - kInstructionPadding : 0;
  }
  const std::uint8_t* bytes() const { return instructions ? instructions->data() : nullptr; }
};

// The first position of the stream's last 8 bytes (or of a shorter stream)
// that holds no valid opcode or whose instruction runs past the end; the
// stream's length when there is none. Earlier positions always fit.
std::uint32_t executable_compute_fetch_fence(const std::uint8_t* bytes, std::uint32_t length);
// Fills the code record's view from the record's stream and tables (done
// when the record enters the heap; its tables are final by then).
void executable_fill_view(ExecutableRecord& record);

// Every handle of the record: values (constants, wide constants, function
// names), shapes, lookup caches, executables (function, arrow and class
// entries, the derived initialiser) and the heap-string index kept in the
// upper 32 bits of a binding site's heap-string name key.
template <class V>
void visit_handles(ExecutableRecord& r, V& v) {
  for (Value& c : r.wide_constants) v.value(c);
  for (ShapeWord& s : r.shapes) v.shape(s);
  for (FunctionTableEntry& f : r.functions) {
    v.value(f.name);
    v.executable(f.executable);
  }
  for (ArrowFunctionRecord& a : r.arrows) v.executable(a.executable);
  for (ClassRecord& c : r.classes) v.executable(c.executable);
  v.executable(r.derived_constructor_initialiser);
  if (ExecutableCode* code = r.code.get()) {
    for (Value& c : code->constants) v.value(c);
    for (LookupCacheSite& site : code->lookup_caches) v.cache(site.cache);
    for (BindingSiteCache& site : code->sites) {
      if ((site.name_key & 0xFF) == 0) {
        // Heap-string name: (string handle - 1) in the upper half.
        std::uint32_t handle = static_cast<std::uint32_t>(site.name_key >> 32) + 1;
        v.string_handle(handle);
        site.name_key = static_cast<std::uint64_t>(handle - 1) << 32;
      }
    }
  }
}
std::uint64_t estimate_extra(const ExecutableRecord& r);

class Heap;
class Agent;
struct ExecutableContext;
struct CompileContext;

// --- Finishing ---------------------------------------------------------------
// Consumes a compile context: an executable that throws the recorded error
// when the context has one (the first limit message also becomes the agent's
// pending compile error when none is stored), else the ordinary executable.
// Answers the 1-based executable index.
std::uint32_t compile_context_finish(std::unique_ptr<CompileContext> ctx);
// Empties the context and finishes it into an executable that throws
// `message` with the error kind (0..7, or 0xFFFF for a SyntaxError).
std::uint32_t compile_context_finish_with_error(CompileContext& ctx, std::string_view message,
                                               std::uint16_t error_kind);
// With `refused` given (code from outside), an executable that fails the
// load check is not made: the check's text goes there and 0 is answered.
std::uint32_t executable_create(CompileContext& ctx, std::string* refused = nullptr);
// Appends to the heap's executable vector, charging kExecutableRecordBytes,
// after the load check (a failure is fatal: the caller made the code).
std::uint32_t heap_push_executable(Heap& heap, ExecutableRecord record);
// Releases the record's shared parts and owned tables.
void drop_executable(ExecutableRecord& record);
// The wide constant at `index` (a fatal bounds stop past the table).
Value executable_load_wide_constant(const ExecutableRecord& record, std::uint32_t index);

// The fixed heap charge of one executable (not sizeof, which differs
// between compilers).
inline constexpr std::uint64_t kExecutableRecordBytes = 112;

}  // namespace kelvo
