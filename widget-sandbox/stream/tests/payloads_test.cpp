/*
 * Pins down how JSON payloads from the host turn into typed values. The config helper wraps a
 * member list that decodes by itself around one extra fragment, so each check shows the effect of
 * that fragment alone. A bad required member rejects the whole config, while a bad optional one
 * falls back to its default or is left empty. Request outcomes are checked from a table that also
 * fixes which member wins when several are present.
 */
#include "widget-sandbox/stream/payloads.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

// Has no braces of its own, so that config can append more members after a comma.
const std::string kBase = R"("innerWidth":1,"innerHeight":2,"devicePixelRatio":3,"theme":"dark")";
std::optional<LaunchConfig> config(const std::string& extra) {
  return decode_launch_config("{" + kBase + (extra.empty() ? "" : "," + extra) + "}");
}

TEST(Payloads, ObjectPayloadBoundsDepthAndSpace) {
  // The object and its seven arrays make eight levels, which pass; the next line adds one more
  // array and is refused.
  EXPECT_TRUE(parse_object_payload(" \t\r\n{\"a\":[[[[[[[1]]]]]]]}\n "));
  EXPECT_FALSE(parse_object_payload("{\"a\":[[[[[[[[1]]]]]]]]}"));
  EXPECT_FALSE(parse_object_payload("[1]"));
  EXPECT_FALSE(parse_object_payload("{} x"));
  // A form feed is not JSON whitespace, unlike the four characters accepted around the object
  // above.
  EXPECT_FALSE(parse_object_payload("\f{}"));
  // The text around the x's is 8 bytes, six before and two after, so the payload lands exactly on
  // the bound. One trailing space then breaks it, though the parser would otherwise skip it.
  const std::string padded = "{\"a\":\"" + std::string(kPayloadBound - 8, 'x') + "\"}";
  EXPECT_EQ(padded.size(), kPayloadBound);
  EXPECT_TRUE(parse_object_payload(padded));
  EXPECT_FALSE(parse_object_payload(padded + " "));
  // A lone surrogate escape is kept as its own three bytes.
  auto lone = parse_object_payload(R"({"s":"\ud800"})");
  ASSERT_TRUE(lone);
  EXPECT_EQ(json_object_get(*lone, "s")->as_string(), "\xED\xA0\x80");
}

TEST(Payloads, LaunchConfigRequiredMembers) {
  EXPECT_TRUE(config(""));
  for (const char* bad : {R"({"innerWidth":1,"innerHeight":2,"theme":"dark"})",
                          R"({"innerWidth":1,"innerHeight":2,"devicePixelRatio":"3","theme":"dark"})",
                          R"({"innerWidth":1,"innerHeight":2,"devicePixelRatio":3,"theme":7})", "[]", "{"})
    EXPECT_FALSE(decode_launch_config(bad)) << bad;
}

TEST(Payloads, LaunchConfigMemberRules) {
  auto c = config("");
  EXPECT_EQ(c->memory_limit_bytes, 8'388'608);
  EXPECT_EQ(c->max_timers, 64);
  EXPECT_EQ(c->locale, "en-US");
  EXPECT_EQ(c->policy, "strict");
  EXPECT_TRUE(c->visible);
  // Numbers out of range are clamped to the 32-bit limits, fractions are cut towards zero, and a
  // value of the wrong type leaves the default of 64.
  EXPECT_EQ(config(R"("maxTimers":1e12)")->max_timers, 2147483647);
  EXPECT_EQ(config(R"("maxTimers":-1e12)")->max_timers, -2147483647 - 1);
  EXPECT_EQ(config(R"("maxTimers":"9")")->max_timers, 64);
  EXPECT_EQ(config(R"("maxTimers":7.9)")->max_timers, 7);
  EXPECT_EQ(config(R"("memoryLimitBytes":-5)")->memory_limit_bytes, 0);
  // The ceiling is 2^53, up to which a double holds every whole number exactly.
  EXPECT_EQ(config(R"("memoryLimitBytes":1e20)")->memory_limit_bytes, 9007199254740992);
  EXPECT_EQ(config(R"("memoryLimitBytes":3.7)")->memory_limit_bytes, 3);
  // One element of the wrong type empties the whole list instead of being skipped; the string maps
  // below follow the same rule.
  EXPECT_TRUE(config(R"("features":["a",1])")->features.empty());
  EXPECT_EQ(config(R"("features":["a","b"])")->features, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(config(R"("themeParams":{"a":"1","b":2})")->theme_params.empty());
  EXPECT_EQ(config(R"("themeParams":{"b":"2","a":"1"})")->theme_params, (StringMap{{"b", "2"}, {"a", "1"}}));
  // The two storage maps are judged separately: the bad session value does not cost the local map
  // its entry.
  auto storage = config(R"("storage":{"local":{"k":"v"},"session":{"k":1}})");
  EXPECT_EQ(storage->local_storage, (StringMap{{"k", "v"}}));
  EXPECT_TRUE(storage->session_storage.empty());
  // Here a bad member costs only itself: left is a string and reads as 0, while top and
  // cornerRight keep their values.
  auto area = config(R"("contentSafeArea":{"top":1,"cornerRight":2,"left":"3"},"visible":false,"policy":"compat")");
  EXPECT_EQ(area->content_safe_area, (SafeArea{1, 0, 0, 0, 0, 2}));
  EXPECT_FALSE(area->visible);
  EXPECT_EQ(area->policy, "compat");
  auto data = config(R"("data":{"chatData":"c","publicData":5})");
  EXPECT_EQ(data->data.chat_data, "c");
  EXPECT_FALSE(data->data.public_data);
}

TEST(Payloads, LaunchContextAndViewer) {
  auto c = config(R"("context":{"isCopy":true,"wallet":1,"chatType":"group",)"
                  R"("viewer":{"id":-9223372036854775808,"username":"u","is_premium":true}})");
  EXPECT_TRUE(c->context.is_copy);
  EXPECT_FALSE(c->context.wallet);
  EXPECT_EQ(c->context.chat_type, "group");
  ASSERT_TRUE(c->context.viewer);
  EXPECT_EQ(c->context.viewer->id, INT64_MIN);
  EXPECT_EQ(c->context.viewer->username, "u");
  EXPECT_TRUE(c->context.viewer->is_premium);
  // This id is 2^63, one past the largest signed 64-bit value. The viewer is dropped as a whole,
  // just as when the id is absent.
  EXPECT_FALSE(config(R"("context":{"viewer":{"id":9223372036854775808}})")->context.viewer);
  EXPECT_FALSE(config(R"("context":{"viewer":{"first_name":"n"}})")->context.viewer);
  EXPECT_EQ(config(R"("context":{"viewer":{"id":12.9}})")->context.viewer->id, 12);
}

TEST(Payloads, RequestOutcomes) {
  // An empty kind means the text must decode to nothing. The rows also fix precedence: unsupported
  // beats an answer even with the value 0, and a failure that is not a string is passed over in
  // favour of the answer.
  struct Case {
    const char* text;
    std::optional<Reply::Kind> kind;
    int code;
    std::optional<std::string> answer;
  } cases[] = {
      {R"({"failure":"TIMEOUT"})", Reply::Kind::Failure, 1, std::nullopt},
      {R"({"failure":"RATE_LIMITED"})", Reply::Kind::Failure, 2, std::nullopt},
      {R"({"failure":"BAD_REQUEST"})", Reply::Kind::Failure, 5, std::nullopt},
      {R"({"failure":"other"})", Reply::Kind::Failure, 6, std::nullopt},
      {R"({"failure":1,"answer":"a"})", Reply::Kind::Answer, 0, "a"},
      {R"({"answer":1})", Reply::Kind::Answer, 0, std::nullopt},
      {R"({"answer":"x","unsupported":0})", Reply::Kind::Unsupported, 0, std::nullopt},
      {R"({"other":1})", std::nullopt, 0, std::nullopt},
      {R"({"failure":1})", std::nullopt, 0, std::nullopt},
      {R"("answer")", std::nullopt, 0, std::nullopt},
      {"{", std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Reply> r = decode_request_outcome(c.text);
    // Stops the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(r.has_value(), c.kind.has_value()) << c.text;
    if (!r) continue;
    EXPECT_EQ(r->kind, *c.kind) << c.text;
    EXPECT_EQ(r->failure_code, c.code) << c.text;
    EXPECT_EQ(r->answer, c.answer) << c.text;
  }
}

}  // namespace
}  // namespace sandbox
