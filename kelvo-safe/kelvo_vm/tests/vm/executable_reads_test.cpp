// Reads of the running executable through its root: constants as keys and
// identifiers, the instruction fetch at the end of the stream, and the
// stops for a root that no longer holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

struct ExecutableReadsTest : ::testing::Test {
  testing_support::SeededHashKeys seeded;
  std::unique_ptr<Agent> agent = testing_support::make_test_agent();

  ScopedIndex assemble(const std::string& body) {
    AssembleResult r = assemble_executables(*agent, "### executable 1: script\n" + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    return scoped_root_heap_record(*agent, r.executables.at(0).index);
  }
};

TEST_F(ExecutableReadsTest, FetchStopsAtThePaddingAndReadsShortLastInstructions) {
  ScopedIndex exe = assemble("LoadConstant(\"k\")\nReturn\n");
  std::uint32_t at = 0;
  std::optional<FetchedInstruction> first = executable_fetch_instruction(*agent, exe, at);
  ASSERT_TRUE(first);
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(first->word & 0xFFFF, 0u);
  std::optional<FetchedInstruction> last = executable_fetch_instruction(*agent, exe, at);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->word, 0u);
  EXPECT_FALSE(last->short_tail);
  EXPECT_EQ(at, 4u);
  EXPECT_FALSE(executable_fetch_instruction(*agent, exe, at));
  EXPECT_EQ(at, 4u);
}

// The loop's unchecked fetches end at the first position of the last 8
// bytes that holds no opcode or an instruction cut off by the end; every
// position below it starts an instruction that fits.
TEST(ExecutableFetchFence, EndsAtTheFirstPositionWhoseInstructionDoesNotFit) {
  const auto ret = static_cast<std::uint8_t>(Op::Return);
  const auto get = static_cast<std::uint8_t>(Op::GetValueFromIndex);  // two operand bytes
  const auto wide = static_cast<std::uint8_t>(Op::IncrementIndexJumpIfLessThanConstant);  // eight
  ASSERT_EQ(kOperandSize[get], 2);
  ASSERT_EQ(kOperandSize[wide], 8);
  struct Row {
    std::vector<std::uint8_t> stream;
    std::uint32_t fence;
  };
  std::vector<Row> rows = {
      {{get, 0, 0, ret}, 4},                  // short and complete: no checked fetch
      {{ret, get, 0}, 1},                     // the last instruction is cut off
      {{0xFF, ret}, 0},                       // no opcode
      {std::vector<std::uint8_t>(20, ret), 20},
      {{ret, ret, ret, ret, ret, ret, ret, ret, ret, wide, 0, 0, 0, 0, 0, 0, 0}, 9},
      {{wide, 0, 0, 0, 0, 0, 0, 0, 0, ret}, 10},
      {{}, 0},
  };
  for (const Row& row : rows) {
    std::vector<std::uint8_t> padded = row.stream;
    padded.resize(padded.size() + kInstructionPadding, 0);
    EXPECT_EQ(executable_compute_fetch_fence(padded.data(), static_cast<std::uint32_t>(row.stream.size())), row.fence)
        << "stream of " << row.stream.size() << " bytes";
  }
}

TEST_F(ExecutableReadsTest, ConstantsOfTheWrongKind) {
  ScopedIndex exe = assemble("LoadConstant(\"name\")\nLoadConstant(1.5)\nReturn\n");
  EXPECT_EQ(executable_constant_string(*agent, exe, 0).tag(), Tag::SmallString);
  EXPECT_EQ(executable_constant_property_key(*agent, exe, 0).tag_byte(), 5);
  EXPECT_EQ(fatal_message([&] { executable_constant_property_key(*agent, exe, 1); }),
            "internal error: entered unreachable code");
  EXPECT_EQ(fatal_message([&] { executable_constant_string(*agent, exe, 1); }),
            "Invalid identifier index: Value was not a String");
}

TEST_F(ExecutableReadsTest, ATakenRootStopsTheRead) {
  ScopedIndex exe = assemble("Return\n");
  scoped_root_heap_record(*agent, scoped_get_single(*agent, exe, 128));
  scoped_heap_record_take(*agent, exe);
  EXPECT_EQ(fatal_message([&] { executable_constant_value(*agent, exe, 0); }),
            "Attempted to convert mismatched Scoped");
  EXPECT_EQ(fatal_message([&] { executable_constant_value(*agent, ScopedIndex{4000}, 0); }),
            "Attempted to access dropped Scoped");
}

}  // namespace
}  // namespace kelvo
