// atob and btoa: the forgiving-base64 edge cases, the InvalidCharacterError
// object, a round trip over random byte strings and budget charging.
#include <random>

#include "kelvo-safe/kelvo_embed/tests/embed_fixture.h"
#include "kelvo-safe/kelvo_embed/web.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo::embed_test {
namespace {

using WebTest = EmbedEngineTest;

// Each row runs as script and is compared as text, so an array result appears as its comma-joined
// elements. The doubled backslashes leave the escapes for the script parser to resolve. 'YR=='
// decodes like 'YQ==' because a single output byte uses only the top two bits of the second
// character: Q is 16 (010000), R is 17 (010001), and both start with 01.
TEST_F(WebTest, DecodeAndEncodeCases) {
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"atob('')", ""},
      {"atob('YQ')", "a"},
      {"atob('YQ==')", "a"},
      {"atob(' Y\\tQ=\\n= ')", "a"},
      {"atob('\\fYQ\\r==')", "a"},
      {"atob('YR==')", "a"},
      {"atob('YWJj')", "abc"},
      {"atob('/w==').charCodeAt(0) + ':' + atob('/w==').length", "255:1"},
      {"atob('AP8A').split('').map(c => c.charCodeAt(0))", "0,255,0"},
      {"btoa('')", ""},
      {"btoa('a')", "YQ=="},
      {"btoa('ab')", "YWI="},
      {"btoa('abc')", "YWJj"},
      {"btoa('\\xff\\x00\\x80')", "/wCA"},
      {"btoa()", "dW5kZWZpbmVk"},
      {"btoa(12)", "MTI="},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.expression), c.expected) << c.expression;
}

TEST_F(WebTest, FailuresThrowTheInvalidCharacterError) {
  // 'YQ=' has three characters, so its padding is not stripped and '=' then fails the alphabet
  // lookup. atob() decodes the word "undefined", whose nine characters leave a remainder of one.
  const char* failing[] = {"atob('YQ=')", "atob('Y')", "atob()", "atob('YQ===')", "atob('Y=Q=')",
                           "atob('YQ\\u00e9=')", "btoa('\\u0100')", "btoa('\\u{1F600}')", "btoa('a\\ud800')"};
  for (const char* call : failing) {
    // The joined fields also pin down that the prototype is Error.prototype itself, not that of a
    // subclass, and that name and code stay out of Object.keys.
    std::string probe = "(() => { try { " + std::string(call) +
                        "; return 'no throw'; } catch (e) { return [e.name, e.code, e instanceof Error,"
                        " Object.getPrototypeOf(e) === Error.prototype, Object.keys(e).length].join(); } })()";
    EXPECT_EQ(text_of(probe), "InvalidCharacterError,5,true,true,0") << call;
  }
  EXPECT_EQ(text_of("(() => { try { atob('Y') } catch (e) { return e.message } })()"),
            "The string to be decoded is not correctly encoded");
  EXPECT_EQ(text_of("(() => { try { btoa('\\u0100') } catch (e) { return e.message } })()"),
            "String contains an invalid character");
  // ToString's own error passes through.
  EXPECT_EQ(text_of("(() => { try { btoa({ toString() { throw 7 } }) } catch (e) { return e } })()"), "7");
}

// The byte string's WTF-8 text: characters U+0000..U+00FF.
std::string byte_string_text(const std::string& bytes) {
  // Two bytes suffice for 0x80 and up: 0xE9 becomes C3 A9.
  std::string out;
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | b >> 6));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

TEST_F(WebTest, RoundTripsRandomByteStrings) {
  EmbedScope scope(state().record());
  // The fixed seed repeats the same byte strings on each run, so a failure can be reproduced.
  std::mt19937 random(20261227);
  std::uniform_int_distribution<int> length(0, 300), byte(0, 255);
  for (int n = 0; n < 10000; ++n) {
    std::string bytes(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    std::string text = byte_string_text(bytes);
    RootScope roots(agent());
    Value args[1] = {string_from_text(agent().heap, text)};
    Completion<Value> encoded = web_btoa(agent(), Value::undefined(), args);
    ASSERT_FALSE(encoded.is_throw());
    // web_btoa itself ends in base64_encode, so this comparison checks the step from characters
    // back to bytes rather than the encoder.
    ASSERT_EQ(string_bytes(agent().heap, encoded.value()), base64_encode(bytes));
    args[0] = encoded.value();
    Completion<Value> decoded = web_atob(agent(), Value::undefined(), args);
    ASSERT_FALSE(decoded.is_throw());
    ASSERT_EQ(string_bytes(agent().heap, decoded.value()), text) << "length " << bytes.size();
  }
}

TEST_F(WebTest, LargeInputsReachTheLimitsCheck) {
  EmbedScope scope(state().record());
  agent_begin_outermost_run(agent());
  // Ten MiB of 'A' is valid base64 of a valid length, so the throw cannot come from the decoder.
  // The input alone is charged 10485760 / 1024 = 10240 steps.
  Value args[1] = {string_from_owned(agent().heap, std::string(10u << 20, 'A'))};
  log->interrupt = true;
  Completion<Value> r = web_atob(agent(), Value::undefined(), args);
  ASSERT_TRUE(r.is_throw());
  EXPECT_EQ(agent().termination_state, TerminationState::Interrupted);
  // A small input is charged one step and does not stop.
  agent_begin_outermost_run(agent());
  log->interrupt = false;
  args[0] = string_from_text(agent().heap, "YWJj");
  EXPECT_FALSE(web_atob(agent(), Value::undefined(), args).is_throw());
}

TEST(ForgivingBase64, DecodesByTheRules) {
  EXPECT_EQ(forgiving_base64_decode("YWJjZA"), "abcd");
  // Seven characters pass the remainder test, but the '=' that was not stripped is rejected as a
  // non-alphabet character.
  EXPECT_EQ(forgiving_base64_decode("YWJjZA="), std::nullopt);
  EXPECT_EQ(forgiving_base64_decode("YWJjZA=="), "abcd");
  EXPECT_EQ(forgiving_base64_decode("YWJ\xc3\xa9"), std::nullopt);
  // Two of the four signs are stripped as padding; the other two fail the lookup.
  EXPECT_EQ(forgiving_base64_decode("===="), std::nullopt);
  EXPECT_EQ(forgiving_base64_decode(" \t\n\f\r"), "");
  // A vertical tab does not count as whitespace here, so five characters remain and the length
  // test rejects them.
  EXPECT_EQ(forgiving_base64_decode("YQ\v=="), std::nullopt);
}

}  // namespace
}  // namespace kelvo::embed_test
