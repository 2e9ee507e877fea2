/*
 * Pins down the instruction set's encoding: the name and operand size stored for chosen opcodes,
 * how the decoder turns bytes into fields, and the fatal message for each way an instruction can
 * reach the wrong executor. Decoding depends on the size table, so a wrong size would misplace
 * every instruction after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

TEST(InstructionTable, NamesAndSizesOfTheEdgesAndOperatorRows) {
  struct Row {
    std::uint8_t code;
    const char* name;
    // Counts operand bytes only, without the opcode: a size of 8 means a 9-byte instruction.
    std::uint8_t size;
  };
  const Row rows[] = {{0x00, "Load", 0},
                      {0x09, "ApplyBinaryOperatorToIndexWithConstant", 4},
                      {0x2C, "GetIndexPropertyWithCache", 8},
                      {0x6D, "ApplyAdditionBinaryOperator", 0},
                      {0x78, "ApplyBitwiseAndBinaryOperator", 0},
                      {0xB9, "ThrowError", 2},
                      {0xE8, "JumpIfResultComparesWithConstant", 8},
                      {0xF5, "DropReference", 0},
                      {0xF6, "ToPropertyKey", 0},
                      {0xF7, "ResolveVariableBinding", 2},
                      {0xF8, "CreateCatchParameterBinding", 2},
                      {0xF9, "CreateInitializedBinding", 2},
                      {0xFA, "CreateBindingFromIndex", 4},
                      {0xFB, "EvaluateApplyOfArguments", 2},
                      {0xFD, "CreateRestArgumentsArray", 2}};
  // Names and sizes live in two tables indexed by the same opcode byte, so both are checked to
  // keep them in step.
  for (const Row& r : rows) {
    EXPECT_STREQ(kOpInfo[r.code].name, r.name);
    EXPECT_EQ(kOperandSize[r.code], r.size) << r.name;
  }
  // Codes with no instruction still format to a name.
  EXPECT_EQ(instruction_debug_format(static_cast<Op>(254)), "Unused254");
  EXPECT_EQ(instruction_debug_format(static_cast<Op>(255)), "Unused255");
  EXPECT_EQ(optional_instruction_debug_format(std::nullopt), "None");
  EXPECT_EQ(optional_instruction_debug_format(Op::Jump), "Some(Jump)");
}

TEST(InstructionDecoder, ReadsFieldsLittleEndianAndStopsOnInvalidStreams) {
  // JumpIfIndexNotLessThanConstant 3, 0x0102, target 0x0A0B0C0D; then a
  // two-byte instruction that ends exactly at the end of the stream.
  std::vector<std::uint8_t> s = {0x49, 3, 0, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0x0D, 7, 0};
  Insn in = decode_instruction(s.data(), static_cast<std::uint32_t>(s.size()), 0);
  EXPECT_EQ(in.op, Op::JumpIfIndexNotLessThanConstant);
  EXPECT_EQ(in.a, 3);
  EXPECT_EQ(in.b, 0x0102);
  EXPECT_EQ(in.target, 0x0A0B0C0Du);
  // One opcode byte, two 2-byte fields and a 4-byte target: the next instruction starts at 9.
  EXPECT_EQ(in.next(), 9u);
  // Needs bytes 9 to 11 of a 12-byte stream, so a bounds check that is off by one would refuse it.
  Insn last = decode_instruction(s.data(), static_cast<std::uint32_t>(s.size()), 9);
  EXPECT_EQ(last.op, Op::GetValueFromIndex);
  EXPECT_EQ(last.a, 7);

  // In order: no operand bytes out of 2, an unused opcode, 3 of a jump's 4 target bytes, 1 of 2,
  // and 4 of 8.
  const std::vector<std::vector<std::uint8_t>> bad = {{0xF7}, {0xFF}, {0x11, 0, 0, 0}, {0x0D, 1}, {0x2C, 0, 0, 0, 0}};
  for (const auto& b : bad) {
    EXPECT_EQ(fatal_message([&] { decode_instruction(b.data(), static_cast<std::uint32_t>(b.size()), 0); }),
              "Invalid bytecode instruction");
  }
}

// The route in an instruction's table entry selects the message, so one instruction per route is
// enough to tell them apart.
TEST(InstructionTable, RouteStops) {
  EXPECT_EQ(fatal_message([] { panic_instruction_route(op_info(Op::Load).route); }),
            "internal error: entered unreachable code: plain instruction not handled before execute_instruction");
  EXPECT_EQ(fatal_message([] { panic_instruction_route(op_info(Op::JumpIfIndexTrue).route); }),
            "internal error: entered unreachable code: hot instruction not handled before execute_cold_instruction");
  EXPECT_EQ(fatal_message([] { panic_instruction_route(op_info(Op::BindingPatternSkip).route); }),
            "internal error: entered unreachable code: BeginArrayBindingPattern should take care of stepping over these");
  EXPECT_EQ(fatal_message([] { panic_instruction_route(op_info(Op::Debug).route); }),
            "internal error: entered unreachable code");
}

}  // namespace
}  // namespace kelvo
