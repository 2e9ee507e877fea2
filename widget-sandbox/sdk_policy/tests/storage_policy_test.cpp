/*
 * Checks commits and preloads by comparing whole results as text. outcome folds the three possible
 * answers to a commit into one string, so a table row can state the exact JSON or the exact
 * refusal message. Sizes are built to land on the quota or one byte past it, with repeated keys
 * showing when the measuring happens.
 */
#include "widget-sandbox/sdk_policy/storage_policy.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

// Spelled out again because the policy's own constant has internal linkage; a change to the
// wording there has to be made here as well.
constexpr const char* kMalformed =
    "a storage commit that is not { local?, session? } objects of strings within 4096 bytes each; the client keeps "
    "the previous content";

// "ignored", "refused: MESSAGE", or the commit as {"local":...,"session":...}.
std::string outcome(std::string_view text, bool preview = false) {
  const StorageCheck check = check_storage_commit(text, preview);
  if (std::holds_alternative<StorageIgnored>(check)) return "ignored";
  if (const auto* refused = std::get_if<StorageRefused>(&check)) return "refused: " + refused->message;
  // Only the commit alternative is left, so std::get cannot throw.
  const auto& commit = std::get<StorageCommit>(check);
  JsonValue out = JsonValue::object();
  // An absent scope is left out while an empty one prints as {}, which keeps the two apart in the
  // expected text.
  if (commit.local) json_set_value(out, "local", scope_to_json(*commit.local));
  if (commit.session) json_set_value(out, "session", scope_to_json(*commit.session));
  return json_to_string(out);
}

// A local scope of one entry whose key and value make `size` bytes.
std::string local_of_size(std::size_t size) {
  // The value takes one byte and the key the rest. The size must be at least 1, or the unsigned
  // subtraction wraps.
  return R"({"local":{")" + std::string(size - 1, 'k') + R"(":"v"}})";
}

TEST(StoragePolicy, CommitShapes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string refused = std::string("refused: ") + kMalformed;
  // A repeated scope name replaces the earlier scope instead of merging with it: the row with two
  // "session" members keeps only "b". Key order in the results comes from the map, not from the
  // input.
  const Case cases[] = {
      {R"({"local":{"a":"b"}})", R"({"local":{"a":"b"}})"},
      {R"( {"session":{}}  )", R"({"session":{}})"},
      {R"({"local":{"a":"1","a":"22"}})", R"({"local":{"a":"22"}})"},
      {R"({"local":{"b":"1","a":"2","ab":"3"},"session":{"x":""}})", R"({"local":{"a":"2","ab":"3","b":"1"},"session":{"x":""}})"},
      {R"({"session":{"a":"1"},"local":{},"session":{"b":"2"}})", R"({"local":{},"session":{"b":"2"}})"},
      {R"({})", refused},
      {R"({"local":{},"x":{}})", refused},
      {R"({"local":{"a":1}})", refused},
      {R"({"local":[]})", refused},
      {R"({"Local":{}})", refused},
      {R"({"local":null})", refused},
      {R"([{"local":{}}])", refused},
      {R"({"local":{}} x)", refused},
      {R"({"local":{})", refused},
      {"", refused},
      {local_of_size(4096), R"({"local":{")" + std::string(4095, 'k') + R"(":"v"}})"},
      {local_of_size(4097), refused},
      // The quota is measured after a repeated key keeps its last value.
      {R"({"session":{"k":")" + std::string(4000, 'v') + R"(","k":"v"}})", R"({"session":{"k":"v"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text.substr(0, 80);
}

TEST(StoragePolicy, LongCommitsAreRefusedUnparsedAndPreviewsIgnored) {
  std::string text = R"({"local":{"a":"b"}})";
  // Pads the 19 bytes of JSON with trailing blanks, which a JSON text may have, up to the longest
  // length still parsed.
  text.resize(98'368, ' ');
  EXPECT_EQ(outcome(text), R"({"local":{"a":"b"}})");
  text += ' ';
  EXPECT_EQ(outcome(text), "refused: a commit of 98369 bytes cannot be within the quota");
  // The text is malformed as well, so getting the size message shows that the length is judged
  // first.
  EXPECT_EQ(outcome(std::string(200'000, '{')), "refused: a commit of 200000 bytes cannot be within the quota");
  EXPECT_EQ(outcome(R"({"local":{"a":"b"}})", true), "ignored");
  EXPECT_EQ(outcome("not json", true), "ignored");
}

TEST(StoragePolicy, ScopeSizeCountsKeyAndValueBytes) {
  EXPECT_EQ(scope_size({}), 0u);
  // 1 + 2 for the first entry and 2 + 0 for the second, whose key is one character of two bytes.
  EXPECT_EQ(scope_size({{"a", "22"}, {"\xC3\xA9", ""}}), 5u);
}

TEST(StoragePolicy, PreloadWithinTheQuotaOrEmpty) {
  auto preload = [](const StringMap& local, const StringMap& session) {
    auto [json, within] = storage_preload_json(local, session);
    return json_to_string(json) + (within ? " true" : " false");
  };
  EXPECT_EQ(preload({{"b", "1"}, {"a", "2"}}, {}), R"({"local":{"a":"2","b":"1"},"session":{}} true)");
  EXPECT_EQ(preload({}, {}), R"({"local":{},"session":{}} true)");
  // The local scope is small enough but is dropped along with the oversized session.
  EXPECT_EQ(preload({{"a", "b"}}, {{"s", std::string(5000, 'v')}}), "{} false");
  // 1 + 4095 = 4096 is still within the quota.
  EXPECT_EQ(preload({{"k", std::string(4095, 'v')}}, {}), R"({"local":{"k":")" + std::string(4095, 'v') + R"("},"session":{}} true)");
  EXPECT_EQ(preload({{"k", std::string(4096, 'v')}}, {}), "{} false");
  // The first value alone would break the quota, but the later "v" replaces it before measuring.
  EXPECT_EQ(preload({{"k", std::string(4096, 'v')}, {"k", "v"}}, {}), R"({"local":{"k":"v"},"session":{}} true)");
}

}  // namespace
}  // namespace sandbox
