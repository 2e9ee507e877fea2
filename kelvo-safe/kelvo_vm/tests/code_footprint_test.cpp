// What compiled code holds: the compact tables and the shared stream block
// an executable keeps, and the heap estimate, which must count what the
// code holds and agree with the census the shell prints.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/heap/compact_vec.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/heap/heap_size.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

std::int64_t metered() { return meter_counter(meter_current_slot()); }

TEST(CompactVec, TakesAMeterVecExactlyGrowsByTheRuleAndFreesWhatItTook) {
  const std::int64_t before = metered();
  {
    CompactVec<std::uint64_t> empty{MeterVec<std::uint64_t>{}};
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(CompactVec<std::uint64_t>::block_bytes(empty.capacity()), 0u);
    EXPECT_EQ(metered(), before);  // an empty table allocates nothing

    MeterVec<std::uint64_t> source;
    for (std::uint64_t i = 0; i < 5; ++i) source.push_back(i * 3);
    CompactVec<std::uint64_t> taken{std::move(source)};
    EXPECT_EQ(source.capacity(), 0u);
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(taken.capacity(), 5u);
    EXPECT_EQ(CompactVec<std::uint64_t>::block_bytes(taken.capacity()), 8u + 5u * 8u);
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(taken[i], i * 3);

    taken.push_back(99);  // a full table grows as a MeterVec does
    EXPECT_EQ(taken.capacity(), 10u);
    EXPECT_EQ(taken.back(), 99u);
    std::uint64_t sum = 0;
    for (std::uint64_t v : taken) sum += v;
    EXPECT_EQ(sum, 3u * (0 + 1 + 2 + 3 + 4) + 99u);

    CompactVec<std::uint64_t> moved = std::move(taken);
    EXPECT_EQ(taken.size(), 0u);
    EXPECT_EQ(moved.size(), 6u);
    moved = CompactVec<std::uint64_t>{};
    EXPECT_EQ(moved.size(), 0u);
  }
  EXPECT_EQ(metered(), before);
}

TEST(SharedBytes, OneBlockPaddedWithZerosFreedByItsLastHolder) {
  const std::int64_t before = metered();
  const std::uint8_t stream[3] = {7, 8, 9};
  {
    SharedBytes bytes = SharedBytes::padded(stream, 3);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 3u + kInstructionPadding);
    EXPECT_EQ(bytes.block_bytes(), sizeof(ByteBlock) + 3u + kInstructionPadding);
    EXPECT_EQ((*bytes)[2], 9);
    for (std::uint32_t i = 3; i < 3 + kInstructionPadding; ++i) EXPECT_EQ((*bytes)[i], 0) << i;
    SharedBytes copy = bytes;
    EXPECT_EQ(copy->data(), bytes->data());
    const std::int64_t held = metered();
    bytes.reset();
    EXPECT_FALSE(bytes);
    EXPECT_EQ(metered(), held);  // the copy still holds the block
    EXPECT_EQ(copy->data()[0], 7);
    SharedBytes empty = SharedBytes::padded(nullptr, 0);
    EXPECT_EQ(empty->size(), kInstructionPadding);
  }
  EXPECT_EQ(metered(), before);
  EXPECT_EQ(SharedBytes().block_bytes(), 0u);
}

class CodeFootprintTest : public testing_support::FullRealmTest {
 protected:
  // A script of `n` plain functions, each called once.
  static std::string functions(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      const std::string k = std::to_string(i);
      s += "function f" + k + "(list, limit) { var total = 0, name = 'item " + k + "';\n"
           "  for (var j = 0; j < list.length && j < limit; j++) total += list[j].size * " + k + ";\n"
           "  return { name: name, total: total }; }\n";
    }
    s += "var sum = 0;\n";
    for (int i = 0; i < n; ++i) sum_line(s, i);
    return s + "sum;";
  }
  static void sum_line(std::string& s, int i) { s += "sum += f" + std::to_string(i) + "([{size: 2}], 1).total;\n"; }
};

// The census adds up to the estimate, and the code's own lines hold all of
// what compiling added to the estimate but the function objects and
// environments made by running it.
TEST_F(CodeFootprintTest, TheCensusAddsUpToTheEstimateAndCountsTheStreams) {
  gc_collect(a);
  auto code_bytes = [&] {
    std::uint64_t n = 0, streams = 0;
    for (const HeapCensusLine& line : heap_size_census(a)) {
      if (line.name.rfind("code: ", 0) == 0) n += line.bytes;
      if (line.name == "code: instruction bytes" || line.name == "code: position tables") {
        EXPECT_TRUE(line.estimated) << line.name;
        streams += line.bytes;
      }
    }
    return std::pair{n, streams};
  };
  const auto [code_before, streams_before] = code_bytes();
  EXPECT_EQ(script_text(functions(60)), std::to_string(2 * (60 * 59 / 2)));
  gc_collect(a);
  std::uint64_t total = 0;
  for (const HeapCensusLine& line : heap_size_census(a)) {
    if (line.estimated) total += line.bytes;
  }
  EXPECT_EQ(total, heap_size_estimate(a));
  const auto [code_after, streams_after] = code_bytes();
  // 60 functions of about 60 bytes of code and their position tables.
  EXPECT_GT(streams_after - streams_before, 60u * 60u);
  EXPECT_GT(code_after - code_before, streams_after - streams_before);
}

}  // namespace
}  // namespace kelvo
