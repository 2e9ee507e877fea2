/*
 * Checks that encoded Base64 has the padded length and decodes back to the same bytes, for lengths
 * on and beside three-byte boundaries.
 */
#include <gtest/gtest.h>

#include <string>

#include "widget-sandbox/host/renderer_reports.h"
#include "widget-sandbox/json/base64.h"

namespace {

TEST(Base64, RoundTripsThroughTheHostDecoder) {
  std::string bytes;
  // 37 is odd, so the first 256 steps produce every byte value once.
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 37 % 256));
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 999, 1000}) {
    const std::string text = sandbox::base64_encode(std::string_view(bytes).substr(0, n));
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(sandbox::decode_base64_payload(text), bytes.substr(0, n)) << n;
  }
}

}  // namespace
