/*
 * Checks the standard alphabet and its = padding for input lengths with each remainder modulo 3,
 * and that the appending form keeps the text already in its output string.
 */
#include "widget-sandbox/json/base64.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

TEST(Base64, EncodesTheStandardVectorsWithPadding) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string_view("\xfb\xff\x00", 3), "+/8A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
  std::string appended = "x";
  base64_encode_into("fo", appended);
  EXPECT_EQ(appended, "xZm8=");
}

}  // namespace
}  // namespace sandbox
