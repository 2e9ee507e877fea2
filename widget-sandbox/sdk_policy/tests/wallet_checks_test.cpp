/*
 * Each test writes a request as JSON text, runs it through the checks and compares the outcome
 * with an expected string or verdict. sign and send join the steps: parse the text, check the
 * value, encode what was accepted, or give "refused". As accepted requests are compared as whole
 * encoded texts, member order and omitted members are tested along with the verdict. The small
 * builders above the tests assemble valid JSON, so that a row differs from an accepted request
 * only in the part it is about.
 */
#include "widget-sandbox/sdk_policy/wallet_checks.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

// 48 bytes of the Base64 alphabet, which passes both as a message's address and as "from". kRaw is
// 66 characters long and passes as "from" only.
const std::string kAddress(48, 'A');
const std::string kRaw = "0:" + std::string(64, '0');

// A text that does not parse marks the test failed but still yields a default value, so the
// remaining rows run. EXPECT is needed because ASSERT cannot be used in a function that returns a
// value. The printed text is cut, since some inputs are kilobytes long.
JsonValue parse(const std::string& text) {
  std::optional<JsonValue> v = json_parse(text);
  EXPECT_TRUE(v.has_value()) << text.substr(0, 80);
  return v.value_or(JsonValue());
}

// "refused" cannot be mistaken for an accepted request, whose encoding starts with "[".
std::string sign(const std::string& json) {
  const std::optional<SignDataRequest> r = check_sign_data(parse(json));
  return r ? encode_wallet_request(*r) : "refused";
}

std::string send(const std::string& json) {
  const std::optional<SendTransactionRequest> r = check_send_transaction(parse(json));
  return r ? encode_wallet_request(*r) : "refused";
}

// Adds quotes but escapes nothing, so the text must hold no quote, backslash or control character.
std::string str(const std::string& s) { return "\"" + s + "\""; }

// {"address":A48,"amount":"1"} plus the given members.
std::string message(const std::string& more = "") {
  // The members stand in the encoder's order, which lets the same text serve as input and as
  // expected output. The added text must start with its own comma.
  return R"({"address":)" + str(kAddress) + R"(,"amount":"1")" + more + "}";
}

// The n messages are identical, so the size of their attachments grows in proportion to n.
std::string messages(std::size_t n, const std::string& more = "") {
  std::string list;
  for (std::size_t i = 0; i < n; ++i) list += (i ? "," : "") + message(more);
  return R"({"messages":[)" + list + "]}";
}

// Covers, for each kind, the members it needs, those it allows and the length limits of its text.
TEST(WalletChecks, SignDataKindsAndTheirMembers) {
  struct Case {
    std::string json;
    std::string expected;  // the encoding, or "refused"
  };
  // The longest schema that passes and one a byte longer.
  const std::string s1024(1024, 's'), s1025(1025, 's');
  // A null "from" counts as absent and so vanishes from the encoding. "ab===" is refused because
  // only two "=" are taken as padding, which leaves "ab=" with a byte outside the alphabet.
  // "-2390" shows that the network is compared as a whole, not by its start.
  const Case cases[] = {
      {R"({"type":"text","text":"hi"})", R"([1,"signData",{"type":"text","text":"hi"}])"},
      {R"({"text":"hi","from":null,"network":"-3","type":"text"})", R"([1,"signData",{"type":"text","text":"hi","network":"-3"}])"},
      {R"({"type":"text","text":"hi","x":1})", "refused"},
      {R"({"type":"text"})", "refused"},
      {R"({"type":"text","text":""})", "refused"},
      {R"({"type":"text","text":"a\u0000b"})", "refused"},
      {R"({"type":"text","text":"hi","bytes":"ab"})", "refused"},
      {R"({"type":"text","text":)" + str(std::string(4096, 't')) + "}",
       R"([1,"signData",{"type":"text","text":")" + std::string(4096, 't') + R"("}])"},
      {R"({"type":"text","text":)" + str(std::string(4097, 't')) + "}", "refused"},
      {R"({"type":"binary","bytes":"ab-_+/=="})", R"([1,"signData",{"type":"binary","bytes":"ab-_+/=="}])"},
      {R"({"type":"binary","bytes":"=="})", "refused"},
      {R"({"type":"binary","bytes":"ab==="})", "refused"},
      {R"({"type":"binary","bytes":"a=b"})", "refused"},
      {R"({"type":"binary","bytes":"a b"})", "refused"},
      {R"({"type":"binary","text":"hi"})", "refused"},
      {R"({"type":"cell","schema":)" + str(s1024) + R"(,"cell":"te6=","from":)" + str(kRaw) + "}",
       R"([1,"signData",{"type":"cell","schema":")" + s1024 + R"(","cell":"te6=","from":")" + kRaw + R"("}])"},
      {R"({"type":"cell","schema":)" + str(s1025) + R"(,"cell":"te6="})", "refused"},
      {R"({"type":"cell","schema":"s"})", "refused"},
      {R"({"type":"cell","cell":"te6="})", "refused"},
      {R"({"type":"text","text":"hi","network":"-2390"})", "refused"},
      {R"({"type":"text","text":"hi","from":"0:abc"})", "refused"},
      {R"({"type":"Text","text":"hi"})", "refused"},
      {R"({"type":1,"text":"hi"})", "refused"},
      {R"({"text":"hi"})", "refused"},
      {R"(["text"])", "refused"},
      // The first "type" counts; the second is a member the kind allows.
      {R"({"type":"text","type":"cell","text":"hi"})", R"([1,"signData",{"type":"text","text":"hi"}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(sign(c.json), c.expected) << c.json.substr(0, 100);
}

// Only the verdict is compared here; the encoded form has a test of its own.
TEST(WalletChecks, SendTransactionShape) {
  struct Case {
    std::string json;
    bool accepted;
  };
  // Already quoted, with exactly 8192 bytes inside. Four messages with two of these reach 4 * 2 *
  // 8192 = 65,536 and pass; nine with one each make 73,728 and are refused.
  const std::string p8192 = str(std::string(8192, 'p'));
  // The outer object is left open, so each row adds its members and the closing brace.
  const std::string one = R"({"messages":[)" + message() + "]";
  const Case cases[] = {
      {one + "}", true},
      {one + R"(,"valid_until":null,"network":null,"from":null})", true},
      {one + R"(,"valid_until":4294967295})", true},
      {one + R"(,"valid_until":0})", false},
      {one + R"(,"valid_until":1.5})", false},
      {one + R"(,"valid_until":4294967296})", false},
      {one + R"(,"valid_until":-1})", false},
      {one + R"(,"valid_until":"1"})", false},
      {one + R"(,"x":1})", false},
      {one + R"(,"network":"-239","from":)" + str(kAddress) + "}", true},
      {one + R"(,"network":"-1"})", false},
      {R"({})", false},
      {R"({"messages":[]})", false},
      {R"({"messages":{}})", false},
      {messages(255), true},
      {messages(256), false},
      {messages(1, R"(,"payload":null,"stateInit":null)"), true},
      {messages(1, R"(,"payload":"ab==","stateInit":"cd")"), true},
      {messages(1, R"(,"payload":"")"), false},
      {messages(1, R"(,"payload":"ab=c")"), false},
      {messages(1, R"(,"payload":)" + str(std::string(8193, 'p'))), false},
      {messages(1, R"(,"bounce":true)"), false},
      // Payloads and state-inits add up to at most 65,536 bytes.
      {messages(2, R"(,"payload":)" + p8192), true},
      {messages(4, R"(,"payload":)" + p8192 + R"(,"stateInit":)" + p8192), true},
      {messages(9, R"(,"payload":)" + p8192), false},
      {R"({"messages":[{"amount":"1"}]})", false},
      {R"({"messages":[{"address":)" + str(kAddress) + "}]}", false},
      {R"({"messages":[{"address":)" + str(kAddress + "A") + R"(,"amount":"1"}]})", false},
      {R"({"messages":[{"address":)" + str(std::string(47, 'A') + "=") + R"(,"amount":"1"}]})", false},
      {R"({"messages":[1]})", false},
      {"[]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(send(c.json) != "refused", c.accepted) << c.json.substr(0, 120);
}

TEST(WalletChecks, Amounts) {
  // 37 nines pass and 38 do not; a lone "0" passes while "00" and "007" do not.
  const std::pair<std::string, bool> cases[] = {
      {"0", true}, {"5", true}, {std::string(37, '9'), true}, {"007", false}, {"00", false},
      {std::string(38, '9'), false}, {"", false}, {"1.5", false}, {"-1", false}, {"1e3", false},
  };
  for (const auto& [amount, ok] : cases) {
    const std::string json = R"({"messages":[{"address":)" + str(kAddress) + R"(,"amount":)" + str(amount) + "}]}";
    EXPECT_EQ(send(json) != "refused", ok) << amount;
  }
  // An amount given as a JSON number is refused even where the same digits as a string pass. It
  // stands outside the table because the loop quotes every amount.
  EXPECT_EQ(send(R"({"messages":[{"address":)" + str(kAddress) + R"(,"amount":5}]})"), "refused");
}

TEST(WalletChecks, SendTransactionEncodingOrder) {
  // Members come in an order unlike the encoder's, so the expected text proves that output order
  // does not follow input order. The messages themselves keep their sequence.
  const std::string json = R"({"messages":[{"stateInit":"si","payload":"ab==","amount":"5","address":)" + str(kAddress) +
                           R"(},{"address":)" + str(kAddress) + R"(,"amount":"0"}],"from":)" + str(kRaw) +
                           R"(,"network":"-239","valid_until":1})";
  EXPECT_EQ(send(json), R"([1,"sendTransaction",{"valid_until":1,"network":"-239","from":")" + kRaw +
                            R"(","messages":[{"address":")" + kAddress + R"(","amount":"5","payload":"ab==","stateInit":"si"},)" +
                            R"({"address":")" + kAddress + R"(","amount":"0"}]}])");
  const std::optional<SendTransactionRequest> r = check_send_transaction(parse(R"({"valid_until":4294967295,"messages":[)" + message() + "]}"));
  // Stops the test here on a refusal, since the lines below dereference the result.
  ASSERT_TRUE(r.has_value());
  // The largest accepted time must survive the trip through a double unchanged, and below be
  // written as plain digits.
  EXPECT_EQ(r->valid_until, 4294967295u);
  EXPECT_EQ(encode_wallet_request(*r), R"([1,"sendTransaction",{"valid_until":4294967295,"messages":[)" + message() + "]}]");
}

}  // namespace
}  // namespace sandbox
