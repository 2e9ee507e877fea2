// The instruction set: opcodes, operand layouts, execution routes and the one
// decoder that the compiler's look-back, the dump, the verifier, the assembler
// and the interpreter all use.
//
// An instruction is an opcode byte followed by 0, 2, 4 or 8 little-endian
// operand bytes, fixed per opcode. Fields A and B are the first two 16-bit
// halves; an 8-byte form continues with C and D, or with a 32-bit jump
// target. Every table here is generated from instruction_table.inc.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

enum class OperandKind : std::uint8_t {
  Nil, Slot, Const, Wide, Str, Key, Cache, Site, Func, Arrow, Class, Shape, Case, Target, Num, Flag, OpWord, Step,
  Bits, Unused,
};

enum class Route : std::uint8_t { FastOnly, FastHot, Hot, PatternBody, General, Invalid };

// How the dump prints an instruction's operands.
enum class DumpForm : std::uint8_t {
  Plain, Jump, Num, ConstA, WideA, Name, NameNum, JumpToCase, SlotConst, SlotSlot, OpMove, ConstOp, SlotConstOp,
  SlotOp, StepIndex, StepValue, Arrow, Function, ClassCtor, ClassDefaultCtor, ObjMethod, ObjGetter, ObjSetter,
  PrivMethod, PrivProp, VarEnv, ArrayPattern, BindArgs, BindNamed, BindToIndex, CmpJump8, IndexJump8, IndexProp8,
  SiteOnce8, KeptProp8, Invalid,
};

namespace op_flags {
inline constexpr std::uint8_t Terminal = 1;  // control never continues after it
inline constexpr std::uint8_t JumpForm = 2;  // the operand ends in a 32-bit target
}  // namespace op_flags

enum class Op : std::uint8_t {
#define X(name, code, ...) name = code,
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction_table.inc"
#undef X
};

inline constexpr std::uint32_t kOpcodeCount = 254;

struct OpInfo {
  const char* name = nullptr;
  std::uint8_t size = 0;
  std::array<OperandKind, 4> fields{};
  Route route = Route::Invalid;
  DumpForm dump = DumpForm::Invalid;
  std::uint8_t flags = 0;
  bool valid = false;
};

namespace detail {
constexpr std::array<OpInfo, 256> make_op_info() {
  using namespace op_flags;
  std::array<OpInfo, 256> t{};
  constexpr const char* kUnused[2] = {"Unused254", "Unused255"};
  for (int i = 0; i < 2; ++i) t[254 + i].name = kUnused[i];
#define X(name, code, size, a, b, c, d, route, dump, flags) \
  t[code] = OpInfo{#name,                                                                                \
                   size,                                                                                 \
                   {OperandKind::a, OperandKind::b, OperandKind::c, OperandKind::d},                     \
                   Route::route,                                                                         \
                   DumpForm::dump,                                                                       \
                   static_cast<std::uint8_t>(flags),                                                     \
                   true};
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction_table.inc"
#undef X
  return t;
}
}  // namespace detail

inline constexpr std::array<OpInfo, 256> kOpInfo = detail::make_op_info();

// Operand size by opcode byte (0 for the invalid bytes 254 and 255).
inline constexpr std::array<std::uint8_t, 256> kOperandSize = [] {
  std::array<std::uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = kOpInfo[i].size;
  return s;
}();

constexpr const OpInfo& op_info(Op op) { return kOpInfo[static_cast<std::uint8_t>(op)]; }
constexpr std::uint8_t operand_size(Op op) { return op_info(op).size; }
constexpr bool is_terminal(Op op) { return (op_info(op).flags & op_flags::Terminal) != 0; }
constexpr bool is_jump_form(Op op) { return (op_info(op).flags & op_flags::JumpForm) != 0; }
// Byte offset of the 32-bit target from the opcode byte (jump forms only).
constexpr std::uint32_t jump_target_offset(Op op) { return operand_size(op) == 8 ? 5u : 1u; }

// Binary operators: operator code c is the plain instruction 0x6D + c.
inline constexpr std::uint8_t kBinaryOperatorBase = 0x6D;
inline constexpr std::uint16_t kOperatorPushFlag = 0x800;
inline constexpr std::uint8_t kExponentOperator = 5;
constexpr bool is_binary_operator(Op op) {
  auto c = static_cast<std::uint8_t>(op);
  return c >= kBinaryOperatorBase && c <= kBinaryOperatorBase + 11;
}
constexpr std::uint8_t binary_operator_code(Op op) { return static_cast<std::uint8_t>(op) - kBinaryOperatorBase; }
constexpr Op binary_operator_op(std::uint8_t code) { return static_cast<Op>(kBinaryOperatorBase + code); }
constexpr std::uint16_t operator_word(std::uint8_t code, bool push, std::uint16_t slot) {
  return static_cast<std::uint16_t>((code << 12) | (push ? kOperatorPushFlag : 0) | (slot & 0x7FF));
}
constexpr std::uint8_t operator_word_code(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 12); }
constexpr bool operator_word_pushes(std::uint16_t w) { return (w & kOperatorPushFlag) != 0; }
constexpr std::uint16_t operator_word_slot(std::uint16_t w) { return w & 0x7FF; }

// The typeof names in type-code order (JumpIfResultComparesWithConstant).
inline constexpr std::array<std::string_view, 8> kTypeofNames = {"undefined", "boolean", "string", "symbol",
                                                                 "number",    "bigint",  "object", "function"};

// One decoded instruction. `word` is the first four operand bytes (A low,
// B high; a 4-byte target or wide index is the whole word).
struct Insn {
  Op op = Op::Load;
  std::uint32_t pos = 0;
  std::uint8_t size = 0;
  std::uint16_t a = 0, b = 0, c = 0, d = 0;
  std::uint32_t word = 0;
  std::uint32_t target = 0;  // jump forms
  std::uint32_t next() const { return pos + 1 + size; }
  const OpInfo& info() const { return op_info(op); }
};

// The fields of an instruction whose operand bytes are known to be present.
inline Insn decode_present_instruction(const std::uint8_t* bytes, std::uint32_t pos) {
  const std::uint8_t* p = bytes + pos;
  const OpInfo& info = kOpInfo[*p];
  auto field = [&](std::uint32_t i) { return static_cast<std::uint16_t>(p[1 + 2 * i] | (p[2 + 2 * i] << 8)); };
  // The words are put together from locals, not read back from the fields:
  // a wide read over two narrow stores just made stalls the load.
  const std::uint16_t a = info.size >= 2 ? field(0) : 0;
  const std::uint16_t b = info.size >= 4 ? field(1) : 0;
  const std::uint16_t c = info.size == 8 ? field(2) : 0;
  const std::uint16_t d = info.size == 8 ? field(3) : 0;
  Insn in;
  in.op = static_cast<Op>(*p);
  in.pos = pos;
  in.size = info.size;
  in.a = a;
  in.b = b;
  in.c = c;
  in.d = d;
  in.word = static_cast<std::uint32_t>(a) | (static_cast<std::uint32_t>(b) << 16);
  if ((info.flags & op_flags::JumpForm) != 0) {
    in.target = info.size == 8 ? (static_cast<std::uint32_t>(c) | (static_cast<std::uint32_t>(d) << 16)) : in.word;
  }
  return in;
}

// Decodes the instruction at `pos` of a stream of `length` bytes. An opcode
// byte of 254 or more, or operands cut off by the end, is the fatal stop
// "Invalid bytecode instruction".
Insn decode_instruction(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t pos);

// The fatal stop of an executor reached by an instruction it does not run:
// FastOnly and FastHot instructions past the fast path, pattern-body
// instructions outside their pattern, any other route in the hot executor.
[[noreturn]] void panic_instruction_route(Route route);

// The instruction's name (Unused254 and Unused255 for the bytes that are not
// instructions).
std::string_view instruction_debug_format(Op op);
// "None", or "Some(" name ")".
std::string optional_instruction_debug_format(std::optional<Op> op);

}  // namespace kelvo
