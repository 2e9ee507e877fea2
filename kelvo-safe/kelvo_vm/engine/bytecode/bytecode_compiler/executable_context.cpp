/*
 * Appends bytecode to a context and keeps the tables, limits and recent-instruction window that go
 * with it. The emitters turn operands into 16-bit fields, many offer the request to fusion, and
 * otherwise append through emit_raw, which charges the shared budget first. Once the budget stops,
 * emitters return without writing, so callers need not test each step. Jumps are emitted with
 * target 0 and bound or patched later; binding one, or marking a target, clears the window so that
 * fusion cannot reach across it. thread_resumption_jumps rewrites finished jumps, so it must run
 * after all of them are bound.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"

#include <bit>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace msg = compile_messages;

// --- WordIndexMap --------------------------------------------------------------

std::optional<std::uint32_t> WordIndexMap::find(std::uint64_t word) const {
  // The vacancy test matters because the vacant entry holds word 0: without it, looking up word 0
  // would answer the index 0xFFFFFFFF.
  if (!Traits::is_vacant(last_hit_) && last_hit_.word == word) return last_hit_.index;
  auto pos = table_.find(hash(word), [&](const Entry& e) { return e.word == word; });
  if (!pos) return std::nullopt;
  last_hit_ = table_.slot_at(*pos);
  return last_hit_.index;
}

// No check is made for an existing entry, so callers look the word up first. The index 0xFFFFFFFF
// marks a vacant slot and must not be inserted.
void WordIndexMap::insert(std::uint64_t word, std::uint32_t index) {
  last_hit_ = Traits::vacant();
  table_.insert_growing(hash(word), Entry{word, index}, [&](const Entry& e) { return hash(e.word); });
}

void WordIndexMap::clear() {
  // A remembered hit would otherwise survive the clearing and answer an index into a table that
  // has been emptied.
  last_hit_ = Traits::vacant();
  table_.with_capacity(table_.group_count());
}

// --- Ring ------------------------------------------------------------------------


namespace {

void ring_push(ExecutableContext& ctx, std::uint32_t start) {
  // The head wraps from 7 to 0, and a ninth entry overwrites the oldest while the count stays at
  // 8.
  ctx.recent_head = static_cast<std::uint8_t>((ctx.recent_head + 1) & 7);
  ctx.recent[ctx.recent_head] = start;
  if (ctx.recent_count < 8) ++ctx.recent_count;
}

void clear_window(ExecutableContext& ctx) {
  // A count of zero is enough to hide the old starts; the head can stay where it is.
  ctx.recent_count = 0;
  ctx.kept_slots.clear();
  ctx.repeat_marker.reset();
}

bool charge_bytes(ExecutableContext& ctx, std::uint32_t n) {
  if (ctx.budget == nullptr) return true;
  if (ctx.budget->stopped) return false;
  // The charge is made before the append and is not returned when instructions are later
  // truncated, so the count is total bytes emitted across all contexts of the entry, not the
  // current length. Reaching the limit exactly is allowed.
  ctx.budget->bytes += n;
  if (ctx.budget->bytes > ctx.budget->byte_limit) {
    compile_budget_stop(ctx, msg::kTooLargeToCompile);
    return false;
  }
  return true;
}

// Writes the low byte first, the order in which emit_raw lays out the fields.
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// --- Limits and budget --------------------------------------------------------

void record_first_error(ExecutableContext& ctx, std::string_view message) {
  if (!ctx.first_error) ctx.first_error = message;
}

std::uint16_t limit_field(ExecutableContext& ctx, std::uint64_t index, std::string_view message) {
  // 65535 is the last index that fits; 65536 records the message and yields 0, and emission
  // carries on.
  if (index > 0xFFFF) {
    record_first_error(ctx, message);
    return 0;
  }
  return static_cast<std::uint16_t>(index);
}

void compile_budget_stop(ExecutableContext& ctx, std::string_view message) {
  // The first reason is kept for the whole entry. A context that stops later records that same
  // reason as its own error, not the message it was called with.
  if (ctx.budget != nullptr && !ctx.budget->stopped) ctx.budget->stopped = message;
  record_first_error(ctx, ctx.budget != nullptr ? *ctx.budget->stopped : message);
}

bool compile_budget_poll(ExecutableContext& ctx) {
  if (ctx.budget == nullptr) return true;
  if (ctx.budget->stopped) return false;
  // The agent is asked only when the countdown runs out, so the usual call costs one decrement.
  if (--ctx.budget->countdown == 0) {
    ctx.budget->countdown = kCompilePollInterval;
    if (agent_compile_limits_stop(*ctx.agent, ctx.budget->memory)) {
      compile_budget_stop(ctx, ctx.agent->termination_state == TerminationState::OutOfMemory ? msg::kOutOfMemory
                                                                                             : msg::kInterrupted);
      return false;
    }
  }
  return true;
}

bool compile_budget_enter(ExecutableContext& ctx) {
  if (ctx.budget == nullptr) return true;
  if (ctx.budget->stopped) return false;
  // Checked on each entry, not by countdown, because a single further level of recursion may
  // exhaust the stack.
  if (agent_native_stack_exhausted(*ctx.agent)) {
    compile_budget_stop(ctx, msg::kNestsTooDeeply);
    return false;
  }
  return true;
}

void compile_budget_copy_begin(ExecutableContext& ctx, std::uint32_t copies_after) {
  if (ctx.budget == nullptr) return;
  // The frame is pushed even when the budget has stopped, so that each begin still has its
  // matching end.
  ctx.budget->finally_copies.push_back(FinallyCopyFrame{ctx.budget->bytes, copies_after});
}

void compile_budget_copy_end(ExecutableContext& ctx) {
  CompileBudget* budget = ctx.budget;
  if (budget == nullptr) return;
  if (budget->finally_copies.empty()) fatal_unreachable();
  FinallyCopyFrame done = budget->finally_copies.back();
  // The frame is popped before the stopped test to keep begin and end paired while a stopped
  // compile unwinds.
  budget->finally_copies.pop_back();
  if (budget->stopped) return;
  // A lower bound of the bytes a later copy emits, given what one copy
  // emitted or will emit at least: copies differ only in the few
  // instructions that save the result and in the fusion at their start.
  auto later_copy = [](std::uint64_t bytes) { return bytes > 64 ? bytes / 2 : 0; };
  const std::uint64_t now = budget->bytes;
  // The min keeps the subtraction from wrapping: a count past the limit leaves no room.
  const std::uint64_t room = budget->byte_limit - std::min(now, budget->byte_limit);
  // Bytes still to come: the remaining copies of the block just finished,
  // then, block by block outwards, those of each enclosing copy, which
  // repeats everything its current copy emitted and will still emit.
  std::uint64_t ahead = done.copies_after * later_copy(now - done.start);
  // Example: the finished copy emitted 1000 bytes and 2 copies follow, so ahead starts at 2 * 500
  // = 1000. If the enclosing copy began 3000 bytes ago with 1 copy to follow, it counts as 4000
  // bytes and adds 2000, making 3000. The walk ends as soon as the room is exceeded.
  for (auto it = budget->finally_copies.rbegin(); it != budget->finally_copies.rend() && ahead <= room; ++it) {
    const std::uint64_t copy = now - it->start + ahead;
    // Sizes beyond room + 1 make no difference to the outcome, and capping them keeps the product
    // small.
    ahead += it->copies_after * later_copy(std::min(copy, room + 1));
  }
  if (ahead > room) compile_budget_stop(ctx, msg::kTooLargeToCompile);
}

// --- Appending -------------------------------------------------------------------

void emit_raw(ExecutableContext& ctx, Op op, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  std::uint8_t size = operand_size(op);
  // A refused charge appends nothing and leaves the ring and terminal flag alone; the budget is
  // then stopped.
  if (!charge_bytes(ctx, 1u + size)) return;
  std::uint32_t start = ctx.length();
  // Positions and jump targets are 32-bit, so the stream must end below 0xFFFFFFFF.
  if (static_cast<std::uint64_t>(start) + 1 + size >= 0xFFFFFFFFull) fatal_arithmetic_overflow();
  // The opcode and the four little-endian fields as two words, stored whole.
  static_assert(std::endian::native == std::endian::little);
  // The opcode takes byte 0, a bytes 1 and 2, b bytes 3 and 4, c bytes 5 and 6. The field d
  // straddles the words: its low byte is byte 7, its high byte comes from the second word.
  std::uint64_t words[2] = {static_cast<std::uint64_t>(op) | std::uint64_t{a} << 8 | std::uint64_t{b} << 24 |
                                std::uint64_t{c} << 40 | std::uint64_t{d} << 56,
                            std::uint64_t{d} >> 8};
  std::uint8_t bytes[16];
  std::memcpy(bytes, words, sizeof bytes);
  // All 16 bytes are stored but the length grows only by the instruction's own size, so the next
  // append overwrites the surplus.
  ctx.instructions.append16(bytes, 1u + size);
  ring_push(ctx, start);
  // Tells later code whether control can run past the current end; it describes only the newest
  // instruction.
  ctx.terminal = is_terminal(op) ? 1 : 0;
}

// Bypasses fusion, for callers that need exactly this opcode in the stream.
void emit_opcode(ExecutableContext& ctx, Op op) { emit_raw(ctx, op); }

void emit_instruction(ExecutableContext& ctx, Op op) {
  if (ctx.stopped()) return;
  // A true answer means fusion has dealt with the request, so appending here as well would
  // duplicate it.
  if (ctx.fuse() && fusion::fuse_instruction(ctx, op)) return;
  emit_raw(ctx, op);
}

std::uint32_t name_constant(ExecutableContext& ctx, PropertyKey name) {
  if (name.is_private_name() || name.is_no_key()) fatal_unreachable();
  return constant_pool_add(ctx, name.as_value());
}

void emit_instruction_with_constant(ExecutableContext& ctx, Op op, Value value) {
  if (ctx.stopped()) return;
  // From 60000 entries on, new constants of these two instructions go to the wide table, which
  // leaves the remaining 16-bit indices to instructions that have no wide form here. A constant
  // already in the ordinary pool keeps its short index.
  if ((op == Op::StoreConstant || op == Op::LoadConstant) && ctx.constants.size() >= 60000 &&
      !ctx.constant_index.find(value.bits())) {
    std::uint32_t index;
    if (auto found = ctx.wide_constant_index.find(value.bits())) {
      index = *found;
    } else {
      if (ctx.wide_constants.size() >= 0xFFFFFFFFull) {
        record_first_error(ctx, msg::kTooManyValues);
        index = 0;
      } else {
        index = static_cast<std::uint32_t>(ctx.wide_constants.size());
        ctx.wide_constants.push_back(value);
        ctx.wide_constant_index.insert(value.bits(), index);
      }
    }
    // The 32-bit index is split into low and high halves: 70000 becomes 4464 and 1.
    emit_raw(ctx, op == Op::StoreConstant ? Op::StoreConstantWide : Op::LoadConstantWide,
             static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(index >> 16));
    return;
  }
  std::uint16_t k = limit_field(ctx, constant_pool_add(ctx, value), msg::kTooManyConstants);
  if (op == Op::StoreConstant && ctx.fuse() && fusion::fuse_store_constant(ctx, k)) return;
  emit_raw(ctx, op, k);
}

void emit_instruction_with_identifier(ExecutableContext& ctx, Op op, PropertyKey name) {
  if (ctx.stopped()) return;
  emit_raw(ctx, op, limit_field(ctx, name_constant(ctx, name), msg::kTooManyConstants));
}

void emit_instruction_with_identifier_and_cache(ExecutableContext& ctx, Op op, PropertyKey name, CacheHandle cache) {
  if (ctx.stopped()) return;
  std::uint16_t n = limit_field(ctx, name_constant(ctx, name), msg::kTooManyConstants);
  std::uint16_t c = limit_field(ctx, lookup_cache_add(ctx, cache), msg::kTooManyPropertyNames);
  emit_raw(ctx, op, n, c);
}

void emit_instruction_with_site(ExecutableContext& ctx, Op op, PropertyKey name, std::uint32_t site) {
  if (ctx.stopped()) return;
  std::uint32_t index = name_constant(ctx, name);
  std::uint16_t n = limit_field(ctx, index, msg::kTooManyConstants);
  // When fusion takes the read, the function returns before a name is recorded for the site.
  if (op == Op::GetBindingAtSite && ctx.fuse() && fusion::fuse_site(ctx, op, n)) return;
  binding_site_record_name(ctx, site, index);
  emit_raw(ctx, op, n, limit_field(ctx, site, msg::kTooManyValues));
}

void emit_instruction_with_identifier_and_index(ExecutableContext& ctx, Op op, PropertyKey name, std::uint32_t index) {
  if (ctx.stopped()) return;
  std::uint16_t n = limit_field(ctx, name_constant(ctx, name), msg::kTooManyConstants);
  emit_raw(ctx, op, n, limit_field(ctx, index, msg::kTooManyValues));
}

void emit_instruction_with_cache(ExecutableContext& ctx, Op op, CacheHandle cache) {
  if (ctx.stopped()) return;
  // The cache gets its index before fusion is tried, because the fused form needs that index as
  // its operand.
  std::uint16_t c = limit_field(ctx, lookup_cache_add(ctx, cache), msg::kTooManyPropertyNames);
  if (ctx.fuse() && fusion::fuse_cache(ctx, op, c)) return;
  emit_raw(ctx, op, c);
}

void emit_instruction_with_index(ExecutableContext& ctx, Op op, std::uint32_t index) {
  if (ctx.stopped()) return;
  std::uint16_t i = limit_field(ctx, index, msg::kTooManyValues);
  if (ctx.fuse() && fusion::fuse_index(ctx, op, i)) return;
  emit_raw(ctx, op, i);
}

void emit_instruction_with_two_indexes(ExecutableContext& ctx, Op op, std::uint32_t first, std::uint32_t second) {
  if (ctx.stopped()) return;
  std::uint16_t a = limit_field(ctx, first, msg::kTooManyValues);
  emit_raw(ctx, op, a, limit_field(ctx, second, msg::kTooManyValues));
}

void emit_binding_pattern_bind_to_index(ExecutableContext& ctx, std::uint32_t slot, PropertyKey name) {
  if (ctx.stopped()) return;
  std::uint16_t s = limit_field(ctx, slot, msg::kTooManyValues);
  emit_raw(ctx, Op::BindingPatternBindToIndex, s, limit_field(ctx, name_constant(ctx, name), msg::kTooManyConstants));
}

void emit_put_index_property_with_cache(ExecutableContext& ctx, PropertyKey name, CacheHandle cache,
                                        std::uint32_t slot) {
  if (ctx.stopped()) return;
  std::uint16_t n = limit_field(ctx, name_constant(ctx, name), msg::kTooManyConstants);
  std::uint16_t c = limit_field(ctx, lookup_cache_add(ctx, cache), msg::kTooManyPropertyNames);
  emit_raw(ctx, Op::PutIndexPropertyWithCache, n, c, limit_field(ctx, slot, msg::kTooManyValues), 0);
}

void emit_instruction_with_function(ExecutableContext& ctx, Op op, const FunctionTableEntry& entry,
                                    std::uint16_t extra) {
  if (ctx.stopped()) return;
  // Entries are not de-duplicated: each emission adds one, and its index is the table size before
  // the push.
  std::uint64_t index = ctx.functions.size();
  ctx.functions.push_back(entry);
  emit_raw(ctx, op, limit_field(ctx, index, msg::kTooManyFunctions), extra);
}

void emit_binary_operator_to_index_with_constant(ExecutableContext& ctx, std::uint8_t operator_code,
                                                 std::uint32_t slot, Value constant) {
  if (ctx.stopped()) return;
  std::uint16_t k = limit_field(ctx, constant_pool_add(ctx, constant), msg::kTooManyConstants);
  emit_raw(ctx, Op::ApplyBinaryOperatorToIndexWithConstant,
           operator_word(operator_code, false, static_cast<std::uint16_t>(slot)), k);
}

// --- Jumps -----------------------------------------------------------------------

std::uint32_t emit_jump(ExecutableContext& ctx, Op op) {
  if (!is_jump_form(op)) fatal_unreachable("emit_jump of an instruction without a target");
  // A stopped compile answers slot 0, which needs no special handling because patch_jump returns
  // at once while the budget is stopped.
  if (ctx.stopped()) return 0;
  if (ctx.fuse()) {
    if (auto slot = fusion::fuse_jump(ctx, op)) return *slot;
  }
  emit_raw(ctx, op);
  // The target is the last four bytes of a jump form, so its slot is found by counting back from
  // the end.
  return ctx.length() - 4;
}

std::uint32_t emit_jump_if_result_compares_with_constant(ExecutableContext& ctx, std::uint16_t kind,
                                                         std::uint16_t operand) {
  if (ctx.stopped()) return 0;
  // kind and operand fill the first two fields; the target takes the last two and stays 0 until
  // the slot is patched.
  emit_raw(ctx, Op::JumpIfResultComparesWithConstant, kind, operand);
  return ctx.length() - 4;
}

void patch_jump(ExecutableContext& ctx, std::uint32_t slot, std::uint32_t target) {
  // The sum is done in 64 bits so that a slot near the 32-bit limit cannot wrap and pass the test.
  if (ctx.stopped() || static_cast<std::uint64_t>(slot) + 4 > ctx.length()) return;
  std::uint8_t* p = ctx.instructions.data() + slot;
  put16(p, static_cast<std::uint16_t>(target));
  put16(p + 2, static_cast<std::uint16_t>(target >> 16));
}

std::uint32_t mark_jump_target_here(ExecutableContext& ctx) {
  clear_window(ctx);
  return ctx.length();
}

void bind_jump_here(ExecutableContext& ctx, std::uint32_t slot) {
  // Done even in a stopped compile and before any change to the stream, since control may now
  // enter here from elsewhere.
  clear_window(ctx);
  if (ctx.stopped()) return;
  // A Jump is five bytes: with its opcode at 20 and slot 21, binding at length 25 cuts the stream
  // back to 20. The terminal test guards jumps already bound to this end: binding them cleared the
  // flag, and dropping the Jump would leave them pointing past the cut.
  if (ctx.terminal != 0 && ctx.length() >= 5 && slot == ctx.length() - 4 &&
      ctx.instructions[ctx.length() - 5] == static_cast<std::uint8_t>(Op::Jump)) {
    // The Jump being bound jumps to its own end: drop it.
    ctx.instructions.truncate(ctx.length() - 5);
  } else {
    if (ctx.length() >= 0xFFFFFFFFu) fatal_assertion("jump target below 0xFFFFFFFF");
    patch_jump(ctx, slot, ctx.length());
  }
  // The bound jump arrives here, so the code that follows is reachable whatever the last
  // instruction was.
  ctx.terminal = 0;
}

void truncate_instructions(ExecutableContext& ctx, std::uint32_t position, std::uint32_t dropped) {
  if (position < ctx.length()) ctx.instructions.truncate(position);
  // dropped counts the ring entries being removed and must match the instructions cut at position;
  // more than the ring holds is fatal.
  if (dropped > ctx.recent_count) fatal_arithmetic_overflow();
  // Unsigned wrap and the mask step the head backwards round the ring: from 1, dropping 3 gives 6.
  ctx.recent_head = static_cast<std::uint8_t>((ctx.recent_head - dropped) & 7);
  ctx.recent_count = static_cast<std::uint8_t>(ctx.recent_count - dropped);
  std::size_t keep = 0;
  for (std::size_t i = 0; i < ctx.kept_slots.size(); ++i) {
    // Records at or past the cut describe removed bytes; the rest are compacted in place in their
    // old order.
    if (ctx.kept_slots[i].position < position) ctx.kept_slots[keep++] = ctx.kept_slots[i];
  }
  ctx.kept_slots.truncate(keep);
  keep = 0;
  for (std::size_t i = 0; i < ctx.resumption_jumps.size(); ++i) {
    if (ctx.resumption_jumps[i] < position) ctx.resumption_jumps[keep++] = ctx.resumption_jumps[i];
  }
  ctx.resumption_jumps.truncate(keep);
  // A marker at the cut itself goes too, since the next append would put a different instruction
  // there.
  if (ctx.repeat_marker && *ctx.repeat_marker >= position) ctx.repeat_marker.reset();
}

void thread_resumption_jumps(ExecutableContext& ctx) {
  constexpr auto kJump = static_cast<std::uint8_t>(Op::Jump);
  const std::uint32_t length = ctx.length();
  auto jump_at = [&](std::uint32_t position) {
    // The bounds come first, so a target equal to the end of the stream is never read and five
    // whole bytes are present.
    return position < length && length - position >= 5 && ctx.instructions[position] == kJump;
  };
  auto target_of = [&](std::uint32_t position) {
    const std::uint8_t* p = ctx.instructions.data() + position + 1;
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
  };
  if (ctx.fuse() && !ctx.stopped()) {
    for (std::uint32_t slot : ctx.resumption_jumps) {
      // The opcode sits one byte before its slot. Slot 0 has none, being the answer of a stopped
      // emit_jump, and a slot not preceded by a Jump is left alone.
      if (slot == 0 || !jump_at(slot - 1)) continue;
      std::uint32_t target = target_of(slot - 1);
      // A chain is followed a few links at most; a cycle of Jumps is left
      // as it is.
      for (int hops = 0; hops < 8 && jump_at(target) && target != slot - 1; ++hops) target = target_of(target);
      // If the Jump at 10 targets 40 and a Jump at 40 targets 90, slot 11 now receives 90; the
      // Jump at 40 stays for other paths.
      patch_jump(ctx, slot, target);
    }
  }
  // The list is emptied even when threading is off, so no slots carry over.
  ctx.resumption_jumps.clear();
}

}  // namespace kelvo
