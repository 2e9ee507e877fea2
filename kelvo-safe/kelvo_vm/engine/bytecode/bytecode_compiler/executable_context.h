// The part of a compile context that becomes an executable: the instruction
// buffer with its recent-instruction ring, the constant pool and the other
// tables operands index, and the emitters every compile operation appends
// through. Emission applies the peephole fusion of fusion.cpp as it goes.
//
// Limits never stop a compile: a field past its 16-bit range is written as
// 0 and the context's first error records the message (later ones are
// ignored); finishing turns the context into an executable that throws.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/compile_memory.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo::azu {
class NodeArena;
}

namespace kelvo {

class Agent;

// A de-duplicating map from a 64-bit word to a table index. Only looked up,
// never iterated, so nothing depends on its hash keys.
class WordIndexMap {
 public:
  WordIndexMap() : hasher_(KeyedHasher::fresh()) {}
  std::optional<std::uint32_t> find(std::uint64_t word) const;
  void insert(std::uint64_t word, std::uint32_t index);
  // Drops the entries and keeps the capacity.
  void clear();

 private:
  struct Entry {
    std::uint64_t word;
    std::uint32_t index;
  };
  struct Traits {
    using Slot = Entry;
    static constexpr Slot vacant() { return Entry{0, 0xFFFFFFFFu}; }
    static constexpr bool is_vacant(const Slot& s) { return s.index == 0xFFFFFFFFu; }
  };
  std::uint64_t hash(std::uint64_t word) const { return hasher_.feed_u64(hasher_.seed, word); }
  KeyedHasher hasher_;
  EngineTable<Traits> table_;
  // The last word found and its index: code asks for the same constant or
  // cache many times in a row (undefined, the name of a loop variable).
  mutable Entry last_hit_ = Traits::vacant();
};

// The instruction stream being written. Appends copy a whole instruction
// with one fixed-size store: the buffer keeps 16 bytes of room past its end.
class InstructionBuffer {
 public:
  InstructionBuffer() = default;
  InstructionBuffer(InstructionBuffer&& other) noexcept
      : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0)) {}
  InstructionBuffer& operator=(InstructionBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  const std::uint8_t* begin() const { return bytes_.get(); }
  const std::uint8_t* end() const { return bytes_.get() + size_; }
  // Appends the first n (at most 16) of the 16 bytes at p.
  void append16(const std::uint8_t* p, std::size_t n) {
    if (size_ + 16 > capacity_) grow(size_ + 16);
    std::memcpy(bytes_.get() + size_, p, 16);
    size_ += n;
  }
  void push_back(std::uint8_t b) {
    std::uint8_t block[16] = {b};
    append16(block, 1);
  }
  void truncate(std::size_t n) {
    if (n < size_) size_ = n;
  }
  void clear() { size_ = 0; }
  // Caps the doubling: the stream never needs more than n bytes.
  void set_capacity_limit(std::size_t n) { capacity_limit_ = n; }

 private:
  void grow(std::size_t required) {
    std::size_t capacity = std::max({2 * capacity_, required, std::size_t(64)});
    // Never beyond what the compile budget lets one stream hold.
    capacity = std::max(std::min(capacity, capacity_limit_), required);
    auto fresh = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size_ != 0) std::memcpy(fresh.get(), bytes_.get(), size_);
    bytes_ = std::move(fresh);
    capacity_ = capacity;
  }
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t capacity_limit_ = SIZE_MAX;
};

struct KeptSlotRecord {
  std::uint16_t slot = 0;
  std::uint64_t position = 0;
};

// Options of one compile entry.
struct CompileOptions {
  bool fuse = true;  // false: the unfused stream (differential tests)
  // false: parameters that closures capture make the whole parameter list
  // bind through the argument iterator (differential tests).
  bool direct_captured_parameters = true;
#ifdef NDEBUG
  bool verify = false;
#else
  bool verify = true;  // verify every finished executable
#endif
  // The embedder's number of the source, kept with the code's positions.
  std::uint32_t script = 0;
  // false: a script's split functions are compiled with it rather than at
  // their first call (tools that show every executable).
  bool lazy_functions = true;
};

// A finally block's copy being compiled: the budget's byte count when it
// began and how many more copies of the block follow it.
struct FinallyCopyFrame {
  std::uint64_t start = 0;
  std::uint32_t copies_after = 0;
};

// The limits of one compile entry, shared by all its contexts.
inline constexpr std::uint64_t kCompileByteLimit = 64ull << 20;
inline constexpr std::uint32_t kCompileExecutableLimit = 1u << 20;
inline constexpr std::uint32_t kCompilePollInterval = 4096;

struct SplitFunctions;
struct LazyScript;

struct CompileBudget {
  // The limits (tests lower them).
  std::uint64_t byte_limit = kCompileByteLimit;
  std::uint32_t executable_limit = kCompileExecutableLimit;
  std::uint64_t bytes = 0;
  std::uint32_t executables = 0;
  std::uint32_t countdown = kCompilePollInterval;
  // Set once a limit is exceeded; from then on every compile operation
  // returns at once.
  std::optional<std::string_view> stopped;
  // The first unsupported-syntax error of any context of the entry.
  std::optional<std::string_view> first_unsupported;
  // The finally copies under way, outermost first.
  std::vector<FinallyCopyFrame> finally_copies;
  CompileOptions options;
  // What the compile holds outside the heap, counted against the heap limit
  // at every poll; an entry that parsed first gives its parse's start.
  CompileMemory memory;
  // The source's lines (null: the code keeps no positions).
  SourceLines* lines = nullptr;
  // The tree's arena, whose function-body regions are given back once the
  // function's code is made (null: the tree is kept whole).
  azu::NodeArena* tree = nullptr;
  // The plain functions the script's analysis left apart (null: none).
  const SplitFunctions* split = nullptr;
  // Set when the split functions are compiled at their first call, with
  // the script's source string, which their stubs keep.
  std::shared_ptr<LazyScript> lazy;
  Value source;
};

struct ExecutableContext {
  explicit ExecutableContext(Agent& a, CompileBudget* b = nullptr) : agent(&a), budget(b) {
    // Every byte is charged to the budget before it is appended, plus the
    // buffer's 16 bytes of room.
    if (b != nullptr && b->byte_limit < SIZE_MAX - 16) instructions.set_capacity_limit(b->byte_limit + 16);
  }
  ExecutableContext(const ExecutableContext&) = delete;
  ExecutableContext& operator=(const ExecutableContext&) = delete;

  std::optional<std::uint64_t> repeat_marker;
  InstructionBuffer instructions;
  MeterVec<CacheHandle> lookup_caches;
  MeterVec<KeptSlotRecord> kept_slots;
  // The jump slots of the Jumps that follow suspension points, threaded
  // when the executable is made (`thread_resumption_jumps`).
  MeterVec<std::uint32_t> resumption_jumps;
  MeterVec<std::uint16_t> binding_sites;
  MeterVec<MeterVec<CaseEntry>> switch_case_lists;
  MeterVec<Value> constants;
  MeterVec<Value> wide_constants;
  MeterVec<ShapeWord> shapes;
  MeterVec<FunctionTableEntry> functions;
  MeterVec<ArrowFunctionRecord> arrows;
  MeterVec<ClassRecord> classes;
  Agent* agent;
  WordIndexMap lookup_cache_index;
  WordIndexMap constant_index;
  WordIndexMap wide_constant_index;
  // The starts of the last instructions in a circle: entry k (0 newest) is
  // recent[(recent_head - k) & 7], valid for k < recent_count.
  std::array<std::uint32_t, 8> recent{};
  std::uint8_t recent_head = 0;
  std::uint8_t recent_count = 0;
  std::uint32_t recent_start(std::uint32_t k) const { return recent[(recent_head - k) & 7]; }
  std::optional<std::string_view> first_error;
  std::uint16_t direct_arguments = 0, direct_argument_count = 0;
  std::uint32_t stack_depth = 0;
  std::uint32_t derived_constructor_initialiser = 0;
  std::uint8_t terminal = 0;
  std::uint8_t environment_need = 0;
  // The source places of the instructions so far (see note_source_position).
  std::vector<PositionMark> positions;
  // A property reference's place, kept for the read its user emits.
  std::optional<std::uint32_t> pending_read_place;
  // Not null inside a compile entry.
  CompileBudget* budget;

  std::uint32_t length() const { return static_cast<std::uint32_t>(instructions.size()); }
  bool fuse() const { return budget == nullptr || budget->options.fuse; }
  bool direct_captured_parameters() const { return budget == nullptr || budget->options.direct_captured_parameters; }
  bool stopped() const { return budget != nullptr && budget->stopped.has_value(); }
};

// Ring entry k (0 newest) decoded, while it is complete: its end is where
// entry k - 1 starts (entry 0: the end of the buffer).
inline std::optional<Insn> recent_instruction(const ExecutableContext& ctx, std::uint32_t k) {
  if (k >= ctx.recent_count) return std::nullopt;
  std::uint32_t start = ctx.recent_start(k);
  std::uint32_t end = k == 0 ? ctx.length() : ctx.recent_start(k - 1);
  if (start >= end) return std::nullopt;
  const OpInfo& info = kOpInfo[ctx.instructions[start]];
  if (!info.valid || start + 1 + info.size != end) return std::nullopt;
  return decode_present_instruction(ctx.instructions.data(), start);
}

// The instructions emitted since the previous mark came from the source at
// byte `offset` (nothing when the entry keeps no positions).
// A mark at the same end as the last one is left out: of marks at one end
// the table keeps the first (see encode_source_positions).
inline void note_source_position(ExecutableContext& ctx, std::uint32_t offset) {
  if (ctx.budget == nullptr || ctx.budget->lines == nullptr) return;
  ctx.pending_read_place.reset();
  if (!ctx.positions.empty() && ctx.positions.back().end == ctx.length()) return;
  ctx.positions.push_back(PositionMark{ctx.length(), ctx.budget->lines->at(offset)});
}

// --- Limits ------------------------------------------------------------------
void record_first_error(ExecutableContext& ctx, std::string_view message);
// The field value of an index, or 0 with the message recorded.
std::uint16_t limit_field(ExecutableContext& ctx, std::uint64_t index, std::string_view message);

// --- Budget --------------------------------------------------------------------
// Stops the budget with its first message (also the context's first error).
void compile_budget_stop(ExecutableContext& ctx, std::string_view message);
// Every compiled node or analysis step: polls the host's interrupt every
// 4096 calls. False once the budget is stopped.
bool compile_budget_poll(ExecutableContext& ctx);
// At every recursive compile entry: the native stack guard. False once the
// budget is stopped.
bool compile_budget_enter(ExecutableContext& ctx);
// Around each copy of a finally block, with the number of copies of that
// block still to come. At the end of a copy the budget stops as too large
// when the copies still to come, of this block and of those around it,
// cannot fit: each later copy repeats the first but for a few instructions
// at its edges.
void compile_budget_copy_begin(ExecutableContext& ctx, std::uint32_t copies_after);
void compile_budget_copy_end(ExecutableContext& ctx);

// --- Primitive emitters ------------------------------------------------------
void emit_instruction(ExecutableContext& ctx, Op op);
void emit_opcode(ExecutableContext& ctx, Op op);
void emit_instruction_with_constant(ExecutableContext& ctx, Op op, Value value);
void emit_instruction_with_identifier(ExecutableContext& ctx, Op op, PropertyKey name);
void emit_instruction_with_identifier_and_cache(ExecutableContext& ctx, Op op, PropertyKey name, CacheHandle cache);
void emit_instruction_with_site(ExecutableContext& ctx, Op op, PropertyKey name, std::uint32_t site);
void emit_instruction_with_identifier_and_index(ExecutableContext& ctx, Op op, PropertyKey name, std::uint32_t index);
void emit_instruction_with_cache(ExecutableContext& ctx, Op op, CacheHandle cache);
void emit_instruction_with_index(ExecutableContext& ctx, Op op, std::uint32_t index);
void emit_instruction_with_two_indexes(ExecutableContext& ctx, Op op, std::uint32_t first, std::uint32_t second);
void emit_binding_pattern_bind_to_index(ExecutableContext& ctx, std::uint32_t slot, PropertyKey name);
void emit_put_index_property_with_cache(ExecutableContext& ctx, PropertyKey name, CacheHandle cache, std::uint32_t slot);
void emit_instruction_with_function(ExecutableContext& ctx, Op op, const FunctionTableEntry& entry, std::uint16_t extra);
void emit_binary_operator_to_index_with_constant(ExecutableContext& ctx, std::uint8_t operator_code, std::uint32_t slot,
                                                 Value constant);
// Appends an instruction with raw field values (A..D, or a 32-bit target in
// place of the last two), without fusion; used by fusion and the assembler.
void emit_raw(ExecutableContext& ctx, Op op, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0,
              std::uint16_t d = 0);

// --- Jumps ---------------------------------------------------------------------
// Appends a jump form with target 0 and answers the position of its 32-bit
// target field (its jump slot).
std::uint32_t emit_jump(ExecutableContext& ctx, Op op);
std::uint32_t emit_jump_if_result_compares_with_constant(ExecutableContext& ctx, std::uint16_t kind, std::uint16_t operand);
// Makes the current end the target of the slot (see the jump-removal rule).
void bind_jump_here(ExecutableContext& ctx, std::uint32_t slot);
// Patches a slot to an explicit target (no ring change).
void patch_jump(ExecutableContext& ctx, std::uint32_t slot, std::uint32_t target);
// Records the current end as a jump target: no fusion reaches back across
// it (ring, kept slots and repeat marker cleared). Every position a compile
// operation records as a target (loop heads, case offsets) goes through it.
std::uint32_t mark_jump_target_here(ExecutableContext& ctx);
void truncate_instructions(ExecutableContext& ctx, std::uint32_t position, std::uint32_t dropped);
// The Jump after a suspension point (its slot in `resumption_jumps`) runs
// on every resumption: one that lands on another Jump is made to jump to
// that Jump's final target instead, saving a dispatch per resumption. The
// Jump itself stays (a return resumption skips it). Runs once the stream is
// complete; off with fusion.
void thread_resumption_jumps(ExecutableContext& ctx);

// --- Constants, caches, sites -------------------------------------------------
std::uint32_t constant_pool_add(ExecutableContext& ctx, Value value);
std::uint32_t lookup_cache_add(ExecutableContext& ctx, CacheHandle cache_handle);
// Appends a site (0xFFFF: name not known yet); none when the table is full.
std::optional<std::uint32_t> binding_site_add(ExecutableContext& ctx);
void binding_site_record_name(ExecutableContext& ctx, std::uint32_t site, std::uint32_t constant_index);
void emit_boolean_constant(ExecutableContext& ctx, bool value);
void emit_number_constant(ExecutableContext& ctx, Value number);
void emit_property_key_constant(ExecutableContext& ctx, PropertyKey key);
// A BigInt literal's value from its digits (radix 2, 8, 10 or 16), stored
// with StoreConstant; answers the value.
Value emit_bigint_literal(ExecutableContext& ctx, std::string_view digits, std::uint32_t radix);
// Stores the RegExp made from the pattern and flags, then
// InstantiateRegExpLiteral.
void emit_regexp_literal(ExecutableContext& ctx, std::string_view pattern, std::uint8_t flags);
// A string literal's value; lone surrogates are marked in the text as U+FFFD
// followed by four lower-case hex digits.
Value string_from_source_literal(Agent& agent, std::string_view text, bool has_lone_surrogates);
// The integer a key's source text names (its canonical text within the safe
// range), which becomes an integer key; none for any other text.
std::optional<std::int64_t> source_text_integer_key(std::string_view text);
PropertyKey property_key_from_source_text(Agent& agent, std::string_view text);
// The constant key of a name, or 0xFFFFFFFF for a private name (fatal).
std::uint32_t name_constant(ExecutableContext& ctx, PropertyKey name);

// The property lookup cache of a key (the object model's, made on first request).
CacheHandle property_lookup_cache_for_key(Agent& agent, PropertyKey key);
// The RegExp a literal's evaluations are cloned from: its pattern (a String
// value) and flags, compiled on first use.
Value regexp_create_from_literal(Agent& agent, Value pattern, std::uint8_t flags);

// --- Fusion (fusion.cpp) ----------------------------------------------------
namespace fusion {
// Each answers true when it appended (or rewrote) the request itself.
bool fuse_instruction(ExecutableContext& ctx, Op op);
bool fuse_store_constant(ExecutableContext& ctx, std::uint16_t constant);
bool fuse_site(ExecutableContext& ctx, Op op, std::uint16_t name);
bool fuse_cache(ExecutableContext& ctx, Op op, std::uint16_t cache);
bool fuse_index(ExecutableContext& ctx, Op op, std::uint16_t index);
// Answers the slot position when it appended the jump.
std::optional<std::uint32_t> fuse_jump(ExecutableContext& ctx, Op op);
}  // namespace fusion

}  // namespace kelvo
