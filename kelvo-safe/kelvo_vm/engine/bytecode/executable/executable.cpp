/*
 * Packs a compile context into an executable record on the agent's heap and manages the memory
 * that record shares. compile_context_finish ends a context either through executable_create or,
 * for an error, through compile_context_finish_with_error, which swaps the body for throwing code
 * and then uses executable_create too. That function copies the instruction stream, moves the
 * tables out of the context, checks the record and pushes it. The record and its code record hold
 * one reference-counted byte block, and the view holds raw pointers into the code record's tables,
 * so it is filled only once those tables are final.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/lazy_function.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace kelvo {

// Header and bytes share one metered allocation, with the stream placed straight after the
// ByteBlock and followed by kInstructionPadding zero bytes. The stored size includes the padding,
// because reset() rebuilds the allocation size from it.
SharedBytes SharedBytes::padded(const std::uint8_t* stream, std::size_t length) {
  const std::size_t size = length + kInstructionPadding;
  // The block keeps its size in 32 bits; a longer stream would be truncated by the cast below and
  // later given back with the wrong size.
  if (size > 0xFFFFFFFFu) fatal_allocation_failure(SIZE_MAX);
  void* memory = meter_alloc(alignof(ByteBlock), sizeof(ByteBlock) + size);
  if (memory == nullptr) fatal_allocation_failure(sizeof(ByteBlock) + size);
  auto* block = new (memory) ByteBlock(static_cast<std::uint32_t>(size));
  auto* bytes = reinterpret_cast<std::uint8_t*>(block + 1);
  // An empty stream may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (length != 0) std::memcpy(bytes, stream, length);
  std::memset(bytes + length, 0, kInstructionPadding);
  SharedBytes shared;
  shared.block_ = block;
  return shared;
}

// The holder that takes the count from 1 to 0 frees the block. The acquire-release order makes the
// other holders' earlier accesses happen before the destruction.
void SharedBytes::reset() noexcept {
  if (block_ != nullptr && block_->count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Read before the destructor runs, since the size lives in the block itself.
    const std::size_t bytes = sizeof(ByteBlock) + block_->size_;
    block_->~ByteBlock();
    meter_dealloc(const_cast<ByteBlock*>(block_), bytes, alignof(ByteBlock));
  }
  block_ = nullptr;
}

void CodeRef::release() noexcept {
  if (code_ != nullptr && --code_->refcount == 0) delete code_;
  code_ = nullptr;
}

// Counts capacities rather than sizes, so spare room in a table is included.
std::uint64_t estimate_extra(const ExecutableRecord& r) {
  auto table = [](const auto& v) { return std::remove_cvref_t<decltype(v)>::block_bytes(v.capacity()); };
  std::uint64_t bytes = table(r.wide_constants) + table(r.shapes) + table(r.functions) + table(r.arrows) + table(r.classes);
  // The stream and the position table, shared with the code record (and
  // with copies, each of which counts them: a copy may outlive this one).
  bytes += r.instructions.block_bytes();
  if (r.positions) bytes += sizeof(SourcePositions) + r.positions->bytes.capacity();
  if (r.lazy) {
    // A stub: its record and classes, and its share of the script's table
    // of split functions, which lives while any stub of the script waits.
    const LazyFunction& lazy = *r.lazy;
    const LazyScript& script = *lazy.script;
    // The split table's cost is divided among the owners of the script: with 4 owners and 1000
    // bytes, each stub reports 250. The estimate therefore changes as owners come and go.
    std::uint64_t holders = static_cast<std::uint64_t>(lazy.script.use_count());
    bytes += sizeof(LazyFunction) + 16 + script.split.entries[lazy.entry].name_count +
             (sizeof(LazyScript) + script.split.bytes()) / (holders == 0 ? 1 : holders);
  }
  if (const ExecutableCode* code = r.code.get()) {
    bytes += sizeof(ExecutableCode) + table(code->constants) + table(code->lookup_caches) + table(code->sites);
    if (const EntryBindingRun* run = code->entry_bindings.get()) bytes += run->chain_bytes();
  }
  return bytes;
}

}  // namespace kelvo

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/verifier.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

template <class T>
MeterVec<T> shrunk(MeterVec<T>& v) {
  v.shrink_to(v.size());
  return std::move(v);
}

// Takes the contents out of the context's table, so anything that still reads that table must run
// before this call.
template <class T>
CompactVec<T> compact(MeterVec<T>& v) {
  return CompactVec<T>(std::move(v));
}

// 0xFFFF marks a site without a name; it and an entry outside the constants both give the unknown
// key.
std::uint64_t site_name_key(const MeterVec<Value>& constants, std::uint16_t entry) {
  if (entry == 0xFFFF || entry >= constants.size()) return BindingSiteCache::kUnknownSiteName;
  return binding_site_name_key(constants[entry]);
}

// Keeps the case list and adds a dense table when every case is an integer and the values span at
// most 256 slots. Cases 3 to target 40, 5 to 60 and 3 again to 80 give minimum 3 and dense {40, 0,
// 60}: the gap stays 0 and the first of two equal cases wins.
SwitchTable build_switch_table(const ExecutableContext& ctx, MeterVec<CaseEntry>& cases) {
  SwitchTable table;
  bool integers = !cases.empty();
  std::int64_t lo = 0, hi = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].constant >= ctx.constants.size()) engine_fatal("index out of bounds: switch case constant");
    Value v = ctx.constants[cases[i].constant];
    if (v.tag() != Tag::Integer) {
      integers = false;
      continue;
    }
    std::int64_t n = v.int_payload();
    // If the first case is no integer, the bounds start from 0 instead, but then integers is false
    // and they go unused.
    lo = i == 0 ? n : std::min(lo, n);
    hi = i == 0 ? n : std::max(hi, n);
  }
  if (integers && hi - lo <= 255) {
    MeterVec<std::uint32_t> dense;
    dense.assign_exact(static_cast<std::size_t>(hi - lo + 1), 0);
    std::vector<bool> written(dense.size(), false);
    for (const CaseEntry& c : cases) {
      auto at = static_cast<std::size_t>(ctx.constants[c.constant].int_payload() - lo);
      if (!written[at]) {
        dense[at] = c.target;
        written[at] = true;
      }
    }
    table.minimum = lo;
    table.dense = std::move(dense);
  }
  table.cases = shrunk(cases);
  return table;
}

VerifyEntry verify_entry_of(const CompileContext& ctx) {
  switch (ctx.entry) {
    case EntryKind::Script:
    case EntryKind::Module:
    case EntryKind::Eval: return VerifyEntry::TopLevel;
    case EntryKind::DirectArgumentsFunction: return VerifyEntry::DirectArguments;
    case EntryKind::Function: return VerifyEntry::Function;
    case EntryKind::FieldInitialiser: return VerifyEntry::FieldInitialiser;
  }
  return VerifyEntry::TopLevel;
}

// Adds a record that passed its load check.
std::uint32_t push_checked_executable(Heap& heap, ExecutableRecord record) {
  if (heap.executables.size() > 0xFFFFFFFFull) engine_fatal("Executables overflowed");
  // The pointers stored in the view stay good across the move below, because the code record and
  // the byte block are separate allocations that the record only refers to.
  executable_fill_view(record);
  std::uint32_t index = heap.push(std::move(record)).raw();
  heap.charge(kExecutableRecordBytes);
  fatal_assert(index != 0xFFFFFFFFu, "executable index != u32::MAX");
  return index;
}

[[noreturn]] void fail_load_check(const VerifyError& error, const ExecutableRecord& record) {
  engine_fatal("executable fails its load check: " + verify_error_text(error, record));
}

}  // namespace

// A record that fails the check stops the engine here. executable_create runs the check itself so
// that it can hand a refusal back, and then shares the push step.
std::uint32_t heap_push_executable(Heap& heap, ExecutableRecord record) {
  if (auto error = verify_load_operands(heap, record)) fail_load_check(*error, record);
  return push_checked_executable(heap, std::move(record));
}

// Assigning an empty record releases the old one's references; bytes and code that a copy still
// holds live on.
void drop_executable(ExecutableRecord& record) { record = ExecutableRecord{}; }

// Finds the first position in the last 8 bytes where a byte, read as an opcode, is unknown or has
// operands running past the end. With length 20 the scan starts at 12, and an opcode at 18 with 2
// operand bytes would need 21 bytes, so the fence is 18. Operand bytes are tested as opcodes too,
// so the fence can lie before the last real instruction. Positions before the window need no test
// as long as no operand size exceeds 8.
std::uint32_t executable_compute_fetch_fence(const std::uint8_t* bytes, std::uint32_t length) {
  for (std::uint32_t p = length > 8 ? length - 8 : 0; p < length; ++p) {
    const std::uint8_t op = bytes[p];
    if (op >= kOpcodeCount || std::uint64_t{p} + 1 + kOperandSize[op] > length) return p;
  }
  return length;
}

// The view caches raw pointers and counts, so it must be filled again if a table of the code
// record is ever replaced or resized.
void executable_fill_view(ExecutableRecord& record) {
  ExecutableCode* code = record.code.get();
  if (code == nullptr) return;
  ExecutableView& v = code->view;
  v.code = record.bytes();
  v.end = record.stream_length();
  v.fetch_fence = v.code != nullptr ? executable_compute_fetch_fence(v.code, v.end) : 0;
  v.constants = code->constants.data();
  v.constant_count = static_cast<std::uint32_t>(code->constants.size());
  v.caches = code->lookup_caches.data();
  code->memos.sites = v.caches;
  code->memos.count = static_cast<std::uint32_t>(code->lookup_caches.size());
  // Each site points back to the memo table inside the same code record, which in turn points to
  // the sites.
  for (LookupCacheSite& site : code->lookup_caches) site.table = &code->memos;
  v.cache_count = static_cast<std::uint32_t>(code->lookup_caches.size());
  v.sites = code->sites.data();
  v.site_count = static_cast<std::uint32_t>(code->sites.size());
}

Value executable_load_wide_constant(const ExecutableRecord& record, std::uint32_t index) {
  if (index >= record.wide_constants.size()) engine_fatal("index out of bounds: wide constant");
  return record.wide_constants[index];
}

// Consumes the context: its tables are moved into the record, so it can be built only once.
// Returns the heap index, or 0 with the reason in refused when the load check fails.
std::uint32_t executable_create(CompileContext& ctx, std::string* refused) {
  Heap& heap = ctx.agent->heap;
  // The body is compiled: what its control stack and locals grew to is given
  // back before the executable's own tables are made.
  std::vector<ControlStackEntry>().swap(ctx.control_stack);
  // Swapping with an empty vector frees the storage, which clear() would keep.
  std::vector<LocalBinding>().swap(ctx.locals);
  ctx.local_index = LocalBindingIndex{};
  // Constructors whose bodies were never compiled throw when called.
  for (FunctionTableEntry& f : ctx.functions) {
    if (f.executable == 0) {
      auto placeholder = compile_context_new(*ctx.agent, ctx.budget);
      // Called directly rather than through compile_context_finish, so placeholders do not count
      // towards the budget's executable limit.
      f.executable = compile_context_finish_with_error(*placeholder, compile_messages::kConstructorNotCompiled, 6);
    }
  }
  // Code without a switch keeps no table list.
  std::shared_ptr<SwitchTables> tables;
  if (!ctx.switch_case_lists.empty()) {
    tables = std::make_shared<SwitchTables>();
    tables->reserve(ctx.switch_case_lists.size());
    // Needs the case constants, so it has to run before ctx.constants is moved out below.
    for (MeterVec<CaseEntry>& cases : ctx.switch_case_lists) tables->push_back(build_switch_table(ctx, cases));
  }

  // Comes before the copy, since later changes to ctx.instructions would not reach the
  // executable's bytes.
  thread_resumption_jumps(ctx);
  SharedBytes shared = SharedBytes::padded(ctx.instructions.data(), ctx.instructions.size());

  auto* code = new ExecutableCode;
  code->instructions = shared;
  code->sites.reserve_exact(ctx.binding_sites.size());
  for (std::uint16_t entry : ctx.binding_sites) {
    // The name is looked up while the context still owns its constants; they are moved out right
    // after this loop.
    code->sites.push_back(BindingSiteCache{0x0000FFFF00000000ull, site_name_key(ctx.constants, entry)});
  }
  code->constants = compact(ctx.constants);
  code->lookup_caches.reserve_exact(ctx.lookup_caches.size());
  for (CacheHandle cache : ctx.lookup_caches) code->lookup_caches.push_back(LookupCacheSite{cache});

  ExecutableRecord record;
  record.instructions = std::move(shared);
  record.wide_constants = compact(ctx.wide_constants);
  record.shapes = compact(ctx.shapes);
  record.functions = compact(ctx.functions);
  record.arrows = compact(ctx.arrows);
  record.classes = compact(ctx.classes);
  record.switch_tables = std::move(tables);
  record.code = CodeRef(code);
  record.derived_constructor_initialiser = ctx.derived_constructor_initialiser;
  record.direct_arguments = ctx.direct_arguments;
  record.direct_argument_count = ctx.direct_argument_count;
  record.environment_need = ctx.environment_need;
  if (!ctx.positions.empty()) {
    record.positions = encode_source_positions(ctx.budget != nullptr ? ctx.budget->options.script : 0, ctx.positions);
    std::vector<PositionMark>().swap(ctx.positions);
  }

  // A failure of this optional full check stops the engine even when the caller passed refused.
  if (ctx.budget != nullptr && ctx.budget->options.verify) {
    if (auto error = verify_executable(heap, record, verify_entry_of(ctx))) {
      engine_fatal("compiled code fails verification: " + verify_error_text(*error, record));
    }
  }
  // Checked once: a caller that asks for the refusal gets it, the engine's
  // own code stops.
  if (auto error = verify_load_operands(heap, record)) {
    if (refused == nullptr) fail_load_check(*error, record);
    *refused = verify_error_text(*error, record);
    // Nothing has been pushed at this point, but the context's tables are already gone.
    return 0;
  }
  std::uint32_t index = push_checked_executable(heap, std::move(record));
  // These indexes describe tables that now belong to the record, so their entries would be stale.
  ctx.constant_index.clear();
  ctx.wide_constant_index.clear();
  ctx.lookup_cache_index.clear();
  ctx.kept_slots.clear();
  ctx.binding_sites.clear();
  ctx.switch_case_lists.clear();
  ctx.instructions.clear();
  return index;
}

// Drops all that the body produced and emits two instructions that load the message and throw it.
// Clearing the function table also means executable_create finds no uncompiled constructors here,
// so making a placeholder does not lead to further ones.
std::uint32_t compile_context_finish_with_error(CompileContext& ctx, std::string_view message,
                                               std::uint16_t error_kind) {
  ctx.instructions.clear();
  ctx.positions.clear();
  ctx.recent_count = 0;
  ctx.repeat_marker.reset();
  ctx.kept_slots.clear();
  ctx.resumption_jumps.clear();
  ctx.lookup_caches.clear();
  ctx.constants.clear();
  ctx.wide_constants.clear();
  ctx.shapes.clear();
  ctx.functions.clear();
  ctx.arrows.clear();
  ctx.classes.clear();
  ctx.switch_case_lists.clear();
  ctx.constant_index.clear();
  ctx.wide_constant_index.clear();
  ctx.lookup_cache_index.clear();
  ctx.direct_arguments = 0;
  ctx.direct_argument_count = 0;
  ctx.stack_depth = 0;
  ctx.derived_constructor_initialiser = 0;
  ctx.terminal = 0;
  ctx.environment_need = 0;
  ctx.first_error.reset();
  // The sites keep their number but no longer know their names.
  for (std::uint16_t& site : ctx.binding_sites) site = 0xFFFF;
  // The throwing code is written whatever the budget says.
  CompileBudget* budget = ctx.budget;
  CompileBudget unlimited;
  // The verify option alone is carried over, so the throwing code is still verified when the rest
  // is.
  unlimited.options.verify = budget != nullptr && budget->options.verify;
  ctx.budget = &unlimited;
  emit_instruction_with_constant(ctx, Op::StoreConstant, string_from_text(ctx.agent->heap, message));
  emit_instruction_with_index(ctx, Op::ThrowError, error_kind);
  std::uint32_t index = executable_create(ctx);
  // The substitute budget is a local, so the context must not keep pointing at it after the
  // return.
  ctx.budget = budget;
  return index;
}

// Takes ownership, so the context is destroyed on return. The result is always an executable, with
// errors turned into code that throws.
std::uint32_t compile_context_finish(std::unique_ptr<CompileContext> ctx) {
  // The count rises before the comparison: with a limit of 100, the 100th executable passes and
  // the 101st stops the budget. Once stopped, nothing more is counted.
  if (ctx->budget != nullptr && !ctx->budget->stopped && ++ctx->budget->executables > ctx->budget->executable_limit) {
    compile_budget_stop(*ctx, compile_messages::kTooLargeToCompile);
  }
  // A stopped budget outranks unsupported syntax: its message must reach
  // the compile entry.
  bool stopped = ctx->budget != nullptr && ctx->budget->stopped;
  if (stopped) record_first_error(*ctx, *ctx->budget->stopped);
  std::uint32_t index;
  // Unsupported syntax only yields a throwing executable; unlike the branch below, it leaves no
  // pending compile error on the agent.
  if (ctx->unsupported_error && !stopped) {
    index = compile_context_finish_with_error(*ctx, *ctx->unsupported_error, 0xFFFF);
  } else if (ctx->first_error) {
    Agent& agent = *ctx->agent;
    // An error left by a context that finished earlier is kept, so the first one is reported.
    if (!agent.pending_compile_error) agent.pending_compile_error = ctx->first_error;
    index = compile_context_finish_with_error(*ctx, *ctx->first_error, 0xFFFF);
  } else {
    index = executable_create(*ctx);
  }
  return index;
}

}  // namespace kelvo
