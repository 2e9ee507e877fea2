/*
 * Checks the exact bytes encode_canvas_path appends: a command count and one byte for each
 * command, then a coordinate count and four bytes for each float. The cases also cover both caps
 * and what a refused call leaves behind.
 */
#include "wire/canvas_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wire/tests/hex.h"

namespace wire {
namespace {

using testing::hex;

TEST(CanvasPath, CapsAndLayout) {
  const float nan_bits = std::bit_cast<float>(0x7fc01234u);
  struct Case {
    const char* name;
    CanvasPath path;
    std::uint64_t command_cap, coordinate_cap;
    bool ok;
    std::string bytes;  // what the call appended
  };
  // The two caps fail differently: too many commands append nothing, while too many coordinates
  // leave the command part already written, so a caller must drop the partial output itself.
  const Case cases[] = {
      {"empty path", {}, 0, 0, true, "00 00 00 00 00 00 00 00"},
      {"commands at their cap", {{0, 1}, {1.0f, 2.0f}}, 2, 2, true,
       "02 00 00 00 00 01 02 00 00 00 00 00 80 3f 00 00 00 40"},
      {"one command past the cap", {{0, 1, 1}, {}}, 2, 8, false, ""},
      {"command cap 0 refuses one command", {{0}, {}}, 0, 8, false, ""},
      {"command cap 0 with coordinates only", {{}, {3.0f}}, 0, 1, true, "00 00 00 00 01 00 00 00 00 00 40 40"},
      {"coordinates past their cap keep the commands", {{0, 1, 1}, {1, 2, 3}}, 3, 2, false, "03 00 00 00 00 01 01"},
      {"negative zero and a NaN keep their bits", {{}, {-0.0f, nan_bits}}, 0, 2, true,
       "00 00 00 00 02 00 00 00 00 00 00 80 34 12 c0 7f"},
  };
  for (const Case& c : cases) {
    // The byte already in the string shows that the encoder appends; it is cut off again before
    // the comparison.
    std::string out = "\x47";
    EXPECT_EQ(encode_canvas_path(out, c.path, c.command_cap, c.coordinate_cap), c.ok) << c.name;
    EXPECT_EQ(hex(out.substr(1)), c.bytes) << c.name;
  }
}

TEST(CanvasPath, PathsLieBackToBack) {
  std::string out;
  ASSERT_TRUE(encode_canvas_path(out, {{7}, {}}, 1, 0));
  ASSERT_TRUE(encode_canvas_path(out, {{}, {1.0f}}, 1, 1));
  EXPECT_EQ(hex(out), "01 00 00 00 07 00 00 00 00 00 00 00 00 01 00 00 00 00 00 80 3f");
}

}  // namespace
}  // namespace wire
