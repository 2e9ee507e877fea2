#include "widget-sandbox/bundle_stamp/bundle_stamp.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

constexpr const char* kRelease =
    "the bundles and the glue must come from one release (rebuild the bundles from the release that built this helper)";
const std::string kGlue = "widget-sandbox 0.6.5 (protocol 1, profile 1, sdk 1)";

std::string unstamped(const std::string& name) { return name + " has no version stamp, this glue is " + kGlue + ": " + kRelease; }

TEST(BundleStamp, GlueStampFormats) {
  EXPECT_EQ(format_stamp(glue_stamp()), kGlue);
  EXPECT_EQ(format_stamp(BundleStamp{"x", 4294967295u, 0, 12}), "widget-sandbox x (protocol 4294967295, profile 0, sdk 12)");
}

TEST(BundleStamp, FirstLinesThatMatchOrCarryNoStamp) {
  struct Case {
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"/* widget-sandbox version=9.9.9 protocol=1 profile=1 sdk=1 */\nvar x;", true},
      {"/* widget-sandbox version=0.6.5 protocol=0001 profile=000001 sdk=1 */", true},
      {"/* widget-sandbox sdk=1 version=a=b build=42 profile=1 protocol=1 */\n", true},
      {"/* widget-sandbox version=1 protocol=2 profile=1 sdk=1 protocol=1 */", true},  // the last value counts
      {"/* widget-sandbox version=0.6.5 protocol=1234567 profile=1 sdk=1 */", false},
      {"/* widget-sandbox version=0.6.5 protocol=-1 profile=1 sdk=1 */", false},
      {"/* widget-sandbox version=0.6.5 protocol= profile=1 sdk=1 */", false},
      {"/* widget-sandbox version=0.6.5 protocol=1a profile=1 sdk=1 */", false},
      {"/* widget-sandbox protocol=1 profile=1 sdk=1 */", false},
      {"/* widget-sandbox version= protocol=1 profile=1 sdk=1 */", false},
      {"/* widget-sandbox version=0.6.5 protocol=1  profile=1 sdk=1 */", false},
      {"/* widget-sandbox  version=0.6.5 protocol=1 profile=1 sdk=1 */", false},
      {"/* widget-sandbox version=0.6.5 protocol=1 profile=1 sdk=1  */", false},
      {"/* widget-sandbox version=0.6.5 protocol=1 profile=1 sdk */", false},
      {"/* widget-sandbox version=0.6.5 =x protocol=1 profile=1 sdk=1 */", false},
      {"/* widget-sandbox Version=0.6.5 protocol=1 profile=1 sdk=1 */", false},
      {"/* widget-sandbox  */", false},  // 21 bytes: nothing between
      {"/* widget-sandbox */", false},   // 20 bytes sharing one space
      {"", false},
      {"/* widget-sandbox version=0.6.5 protocol=1 profile=1 sdk=1 */\r\nvar x;", false},
      {"\n/* widget-sandbox version=0.6.5 protocol=1 profile=1 sdk=1 */", false},
      {"// widget-sandbox version=0.6.5 protocol=1 profile=1 sdk=1 */", false},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> message = check_bundle_stamp(c.text, "sandbox-bundle.js");
    if (c.matches)
      EXPECT_EQ(message, std::nullopt) << c.text;
    else
      EXPECT_EQ(message, unstamped("sandbox-bundle.js")) << c.text;
  }
}

TEST(BundleStamp, DifferentNumbersNameTheBundleAndBothStamps) {
  EXPECT_EQ(check_bundle_stamp("/* widget-sandbox version=0.6.5 protocol=2 profile=1 sdk=1 */", "sandbox-bundle.js"),
            std::string("sandbox-bundle.js is widget-sandbox 0.6.5 (protocol 2, profile 1, sdk 1), this glue is ") + kGlue +
                ": " + kRelease);
  EXPECT_EQ(check_bundle_stamp("/* widget-sandbox version=x protocol=1 profile=000000 sdk=999999 */", "r.js"),
            std::string("r.js is widget-sandbox x (protocol 1, profile 0, sdk 999999), this glue is ") + kGlue + ": " +
                kRelease);
}

}  // namespace
}  // namespace sandbox
