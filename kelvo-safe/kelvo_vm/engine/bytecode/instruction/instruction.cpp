/*
 * Proves at compile time that the generated instruction tables agree with the constants and layout
 * rules the decoder relies on, then defines the checked decoder, the fatal stop for misrouted
 * instructions and the debug names. The checks run over kOpInfo and the two .inc lists, so a table
 * edit that breaks a rule stops the build. At run time decode_instruction tests the bounds and
 * hands the field extraction to decode_present_instruction, which tests nothing itself.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

constexpr bool rows_in_opcode_order() {
  int expected = 0;
  bool ok = true;
#define X(name, code, ...) ok = ok && (code == expected++);
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction_table.inc"
#undef X
  return ok && expected == static_cast<int>(kOpcodeCount);
}
static_assert(rows_in_opcode_order(), "row k of the instruction table must have opcode k");

// Covers all 256 entries, so a real instruction cannot take the name Unused254 or Unused255
// either.
constexpr bool names_unique() {
  std::array<std::string_view, 256> names{};
  for (std::uint32_t i = 0; i < 256; ++i) names[i] = kOpInfo[i].name;
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}
static_assert(names_unique(), "instruction names must be unique");

constexpr int count_size(int size) {
  int n = 0;
  for (std::uint32_t i = 0; i < kOpcodeCount; ++i) n += kOpInfo[i].size == size;
  return n;
}
// The four counts add up to 254, so no opcode has another operand size; adding or resizing an
// instruction means updating them.
static_assert(count_size(0) == 103 && count_size(2) == 49 && count_size(4) == 63 && count_size(8) == 39);

constexpr int count_route(Route r) {
  int n = 0;
  for (std::uint32_t i = 0; i < kOpcodeCount; ++i) n += kOpInfo[i].route == r;
  return n;
}
static_assert(count_route(Route::FastOnly) == 26 && count_route(Route::FastHot) == 6 && count_route(Route::Hot) == 58 &&
              count_route(Route::PatternBody) == 10 && count_route(Route::General) == 154);

// Unused still occupies two bytes; only Nil takes no space.
constexpr int field_width(OperandKind k) {
  return k == OperandKind::Nil ? 0 : (k == OperandKind::Target || k == OperandKind::Wide) ? 4 : 2;
}
constexpr bool layouts_consistent() {
  for (std::uint32_t i = 0; i < kOpcodeCount; ++i) {
    const OpInfo& o = kOpInfo[i];
    int width = 0;
    bool has_target = false;
    for (OperandKind k : o.fields) {
      width += field_width(k);
      has_target = has_target || k == OperandKind::Target;
    }
    if (width != o.size) return false;
    // JumpForm makes the decoder fill in Insn::target, so the flag and the Target field must come
    // together.
    if (has_target != ((o.flags & op_flags::JumpForm) != 0)) return false;
    // A target is always the last field, at byte 1 (4-byte forms) or 5.
    if (has_target && o.fields[o.size == 8 ? 2 : 0] != OperandKind::Target) return false;
  }
  return true;
}
static_assert(layouts_consistent(), "field widths must fill the operand; JumpForm iff a Target field");

// Pins both ends of the binary operator block: 0x78 is 0x6D + 11, the last code is_binary_operator
// accepts.
static_assert(static_cast<int>(Op::ApplyAdditionBinaryOperator) == 0x6D &&
              static_cast<int>(Op::ApplyBitwiseAndBinaryOperator) == 0x78);
static_assert(is_terminal(Op::Jump) && is_terminal(Op::Return) && is_terminal(Op::Throw) && is_terminal(Op::ThrowError));

constexpr bool effects_in_table_order() {
  constexpr std::string_view names[] = {
#define X(name, ...) #name,
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction_effects.inc"
#undef X
  };
  if (std::size(names) != kOpcodeCount) return false;
  for (std::uint32_t i = 0; i < kOpcodeCount; ++i) {
    if (names[i] != std::string_view(kOpInfo[i].name)) return false;
  }
  return true;
}
static_assert(effects_in_table_order(), "instruction_effects.inc must list the instructions in table order");

}  // namespace

Insn decode_instruction(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t pos) {
  if (pos >= length) panic_invalid_bytecode_instruction();
  std::uint8_t code = bytes[pos];
  const OpInfo& info = kOpInfo[code];
  // Must precede the length test: invalid bytes have size 0 and would pass it.
  if (!info.valid) panic_invalid_bytecode_instruction();
  // The sum is 64-bit so that a large pos cannot wrap. With length 5 and pos 2, a 2-byte operand
  // ends exactly at 5 and passes, while a 4-byte one gives 7 and stops.
  if (static_cast<std::uint64_t>(pos) + 1 + info.size > length) panic_invalid_bytecode_instruction();
  return decode_present_instruction(bytes, pos);
}

void panic_instruction_route(Route route) {
  switch (route) {
    case Route::FastOnly: fatal_unreachable("plain instruction not handled before execute_instruction");
    case Route::FastHot: fatal_unreachable("hot instruction not handled before execute_cold_instruction");
    case Route::PatternBody: fatal_unreachable("BeginArrayBindingPattern should take care of stepping over these");
    default: fatal_unreachable();
  }
}

std::string_view instruction_debug_format(Op op) { return op_info(op).name; }

std::string optional_instruction_debug_format(std::optional<Op> op) {
  if (!op) return "None";
  return "Some(" + std::string(instruction_debug_format(*op)) + ")";
}

}  // namespace kelvo
