#include "wire/text_run.h"

#include <gtest/gtest.h>

#include <vector>

namespace wire {
namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

TEST(TextRun, LayoutAndCaps) {
  const std::vector<std::uint32_t> values = {0x01020304, 7};
  std::string out = "head";
  ASSERT_TRUE(encode_text_run(out, "ab", values, 2, 2));  // both exactly at their caps
  EXPECT_EQ(out, "head" + bytes({2, 0, 0, 0, 'a', 'b', 2, 0, 0, 0, 4, 3, 2, 1, 7, 0, 0, 0}));

  out.clear();
  EXPECT_FALSE(encode_text_run(out, "abc", values, 2, 2));  // text one past its cap: nothing written
  EXPECT_EQ(out, "");
  EXPECT_FALSE(encode_text_run(out, "ab", values, 2, 1));  // values past their cap: the text stays
  EXPECT_EQ(out, bytes({2, 0, 0, 0, 'a', 'b'}));

  out.clear();
  ASSERT_TRUE(encode_text_run(out, "", {}, 0, 0));
  EXPECT_EQ(out, bytes({0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace wire
