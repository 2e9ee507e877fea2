/*
 * Checks how viewer data is written as JSON and how a wallet request's fields are read. The
 * expected texts fix member order as well as content. The wallet check writes through two
 * optionals owned by the caller, so its tests look at both the returned flag and what is left in
 * those optionals.
 */
#include "widget-sandbox/sdk_policy/viewer_fields.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

JsonValue parse(const std::string& text) {
  std::optional<JsonValue> v = json_parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(JsonValue());
}

// A false is_premium is omitted, but an empty last name is present and so is written.
TEST(ViewerFields, ViewerObjectHoldsTheIdAndWhatIsPresent) {
  ViewerRecord viewer;
  viewer.id = 7;
  EXPECT_EQ(json_to_string(viewer_to_json(viewer)), R"({"id":7})");
  viewer.first_name = "ab";
  EXPECT_EQ(json_to_string(viewer_to_json(viewer)), R"({"id":7,"first_name":"ab"})");
  viewer.username = "user_1";
  viewer.last_name = "";
  viewer.is_premium = true;
  // The largest admitted id has to come out with all its digits, without rounding or an exponent.
  viewer.id = 9'007'199'254'740'991;
  EXPECT_EQ(json_to_string(viewer_to_json(viewer)),
            R"({"id":9007199254740991,"first_name":"ab","last_name":"","username":"user_1","is_premium":true})");
}

TEST(ViewerFields, SetIntegerReplacesOrAppends) {
  // A value that is not an object is replaced by one, so the text is lost.
  JsonValue v("text");
  json_set_integer(v, "n", -3);
  EXPECT_EQ(json_to_string(v), R"({"n":-3})");
  // The inner call runs first and returns the same value for the outer one. "m" is appended and
  // "n" is then changed in place, so "n" stays in front.
  json_set_integer(json_set_integer(v, "m", 1), "n", 4);
  EXPECT_EQ(json_to_string(v), R"({"n":4,"m":1})");
  // Only the first of two equal keys is replaced; the second stays.
  JsonValue twice = parse(R"({"k":"a","k":"b"})");
  json_set_integer(twice, "k", 2);
  EXPECT_EQ(json_to_string(twice), R"({"k":2,"k":"b"})");
}

// 0 stands for absent, null or false, 1 for true, and 2 for anything else, including an unknown
// member beside a valid one.
TEST(ViewerFields, RequestOptions) {
  const std::pair<const char*, int> cases[] = {
      {"{}", 0},           {R"({"wallet":null})", 0}, {R"({"wallet":false})", 0},       {R"({"wallet":true})", 1},
      {R"({"wallet":1})", 2}, {R"({"wallet":"true"})", 2}, {R"({"wallet":true,"x":1})", 2}, {R"({"Wallet":true})", 2},
      {"[]", 2},           {"null", 2},              {"true", 2},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(request_options_wallet(parse(json)), expected) << json;
}

TEST(ViewerFields, WalletNetworkAndSender) {
  // 22 digits of mixed case plus 42 make the 64 that a raw address needs.
  const std::string hex64 = "0123456789abcdefABCDEF" + std::string(42, 'a');
  struct Case {
    std::string json;
    bool ok;
    const char* network;  // null: left as it was
    std::string from;     // empty: left absent
  };
  // A sender is "0:" or "-1:" with 64 hex digits, or 48 base64 characters in either alphabet;
  // padding is refused even at the right length. The network must match as a whole, so "-2390"
  // fails. In the last row the first of two networks counts.
  const Case cases[] = {
      {R"({"network":"-239","from":"0:)" + hex64 + R"("})", true, "-239", "0:" + hex64},
      {R"({"network":"-3"})", true, "-3", ""},
      {R"({"from":"-1:)" + hex64 + R"("})", true, nullptr, "-1:" + hex64},
      {R"({"from":")" + std::string(46, 'A') + R"(+/"})", true, nullptr, std::string(46, 'A') + "+/"},
      {R"({"from":")" + std::string(46, 'a') + R"(-_"})", true, nullptr, std::string(46, 'a') + "-_"},
      {R"({"network":null,"from":null})", true, nullptr, ""},
      {"{}", true, nullptr, ""},
      {R"({"network":"-2390"})", false, nullptr, ""},
      {R"({"network":239})", false, nullptr, ""},
      {R"({"network":""})", false, nullptr, ""},
      {R"({"from":"0:)" + hex64.substr(1) + R"("})", false, nullptr, ""},
      {R"({"from":"1:)" + hex64 + R"("})", false, nullptr, ""},
      {R"({"from":"0:)" + hex64.substr(1) + R"(g"})", false, nullptr, ""},
      {R"({"from":")" + std::string(47, 'A') + R"(="})", false, nullptr, ""},
      {R"({"from":7})", false, nullptr, ""},
      {R"({"network":"-3","network":"x"})", true, "-3", ""},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that no row sees what an earlier one stored.
    std::optional<std::string> network, from;
    EXPECT_EQ(check_wallet_network_and_from(parse(c.json), network, from), c.ok) << c.json;
    EXPECT_EQ(network, c.network ? std::optional<std::string>(c.network) : std::nullopt) << c.json;
    EXPECT_EQ(from, c.from.empty() ? std::nullopt : std::optional<std::string>(c.from)) << c.json;
  }
  // Accepted fields replace what was there; absent ones leave it; a bad sender clears it.
  std::optional<std::string> network = "-239", from = "kept";
  EXPECT_TRUE(check_wallet_network_and_from(parse(R"({"network":"-3"})"), network, from));
  EXPECT_EQ(network, "-3");
  EXPECT_EQ(from, "kept");
  EXPECT_FALSE(check_wallet_network_and_from(parse(R"({"from":"nope"})"), network, from));
  EXPECT_EQ(from, std::nullopt);
}

}  // namespace
}  // namespace sandbox
