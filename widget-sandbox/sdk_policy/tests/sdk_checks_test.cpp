/*
 * Pins the argument and boot-field checks with tables of inputs and the value each should forward.
 * The rows cluster around edges: the last accepted length next to the first refused one, or a
 * legal byte sequence next to its closest illegal neighbour. Lengths are counted in different
 * units by different checks (bytes, UTF-16 units), so multi-byte text is used to tell the units
 * apart. Small helpers parse JSON arguments and build repeated text, and the input itself is
 * usually streamed into the failure message to identify the row.
 */
#include "widget-sandbox/sdk_policy/sdk_checks.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

// Text that does not parse records a failure and yields a default JsonValue, so the calling test
// goes on without dereferencing an empty optional.
JsonValue parse(std::string_view text) {
  std::optional<JsonValue> v = json_parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(JsonValue());
}

// Repeats a whole string, which the std::string fill constructor cannot do for a multi-byte
// character.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

constexpr const char* kRefused = "refused";

TEST(SdkChecks, LinkMethods) {
  EXPECT_TRUE(is_link_method("openLink"));
  EXPECT_TRUE(is_link_method("openQuillmarLink"));
  EXPECT_FALSE(is_link_method("openlink"));
  EXPECT_FALSE(is_link_method("copyText"));
}

// The messenger's domain splits the two methods: openLink refuses it and its subdomains, while
// openQuillmarLink accepts nothing else. The match has to fall on a label boundary at the end of
// the host, so "notquillmar.link" counts as foreign and so does "quillmar.link.example.com".
TEST(SdkChecks, LinkUrls) {
  struct Case {
    const char* method;
    std::string url;
    std::string expected;  // the normalised URL or "refused"
  };
  // 8 + 11 + path: a URL of exactly 256 bytes whose path ends in U+00E9.
  const std::string at_bound = "https://example.com/" + std::string(234, 'p') + "\xC3\xA9";
  // The length rows show that encoding counts. at_bound has 20 + 234 + 2 = 256 bytes, but its last
  // character grows from 2 bytes to the 6 of "%C3%A9", which makes 260, and it is refused. Its
  // first 254 bytes are plain ASCII and pass unchanged, while 20 + 237 = 257 ASCII bytes are
  // refused. An "@" is refused before the host but kept in the path, and existing percent escapes
  // keep their case.
  const Case cases[] = {
      {"openLink", "HTTPS://Example.COM/A/b?x=%2f#F", "https://example.com/A/b?x=%2f#F"},
      {"openLink", "https://example.com", "https://example.com"},
      {"openLink", "https://example.com?q#f", "https://example.com?q#f"},
      {"openLink", "https://example.com/a b", kRefused},
      {"openLink", "https://example.com/a%20b", "https://example.com/a%20b"},
      {"openLink", "https://example.com/a%2", kRefused},
      {"openLink", "https://example.com/a%zz", kRefused},
      {"openLink", "https://example.com:443/x", "https://example.com:443/x"},
      {"openLink", "https://example.com:65535", "https://example.com:65535"},
      {"openLink", "https://example.com:/x", kRefused},
      {"openLink", "https://example.com:123456/x", kRefused},
      {"openLink", "https://example.com:65536/x", kRefused},
      {"openLink", "https://example.com:1:2/x", kRefused},
      {"openLink", "https://u@example.com/", kRefused},
      {"openLink", "https://example.com/u@x", "https://example.com/u@x"},
      {"openLink", "https://example.com/caf\xC3\xA9", "https://example.com/caf%C3%A9"},
      {"openLink", "https://example.com/\xF0\x9F\x98\x80", "https://example.com/%F0%9F%98%80"},
      {"openLink", "https://example.com/\xC3", kRefused},
      {"openLink", "https://example.com/\xC0\xAF", kRefused},
      {"openLink", "https://example.com/\xED\xA0\x80", kRefused},
      {"openLink", "https://example.com/a\"b", kRefused},
      {"openLink", "https://example.com/a\\b", kRefused},
      {"openLink", "https://example.com/a{b", kRefused},
      {"openLink", "https://example.com/a\tb", kRefused},
      {"openLink", "https://-a.example.com/", kRefused},
      {"openLink", "https://a-.example.com/", kRefused},
      {"openLink", "https://a..b/", kRefused},
      {"openLink", "https://.a/", kRefused},
      {"openLink", "https://a./", kRefused},
      {"openLink", "https:///x", kRefused},
      {"openLink", "https://a_b.com/", kRefused},
      {"openLink", "https://caf\xC3\xA9.com/", kRefused},
      {"openLink", "https://" + std::string(63, 'a') + ".com/", "https://" + std::string(63, 'a') + ".com/"},
      {"openLink", "https://" + std::string(64, 'a') + ".com/", kRefused},
      {"openLink", "http://example.com/", kRefused},
      {"openLink", "https:/example.com/", kRefused},
      {"openLink", "https:/", kRefused},
      {"openLink", at_bound, kRefused},
      {"openLink", at_bound.substr(0, 254), at_bound.substr(0, 254)},
      {"openLink", "https://example.com/" + std::string(237, 'p'), kRefused},
      {"openLink", "https://quillmar.link/x", kRefused},
      {"openLink", "https://a.QUILLMAR.link/x", kRefused},
      {"openLink", "https://notquillmar.link/x", "https://notquillmar.link/x"},
      {"openQuillmarLink", "https://a.quillmar.link/x", "https://a.quillmar.link/x"},
      {"openQuillmarLink", "https://Quillmar.Link", "https://quillmar.link"},
      {"openQuillmarLink", "https://example.com/", kRefused},
      {"openQuillmarLink", "https://quillmar.link.example.com/", kRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(check_link_url(c.method, c.url).value_or(kRefused), c.expected) << c.url;
}

// Each kind has its own set of styles, so "error" is refused for an impact and "heavy" for a
// notification. The array length must fit the kind exactly: a spare argument is refused just like
// a missing one.
TEST(SdkChecks, Haptics) {
  struct Case {
    const char* args;
    const char* kind;  // null: refused
    // Null in an accepted row means the action must carry no style.
    const char* style;
  };
  const Case cases[] = {
      {R"(["selection"])", "selection", nullptr},
      {R"(["impact","light"])", "impact", "light"},
      {R"(["impact","soft"])", "impact", "soft"},
      {R"(["notification","warning"])", "notification", "warning"},
      {R"(["impact","Light"])", nullptr, nullptr},
      {R"(["impact","error"])", nullptr, nullptr},
      {R"(["notification","heavy"])", nullptr, nullptr},
      {R"(["selection","x"])", nullptr, nullptr},
      {R"(["impact"])", nullptr, nullptr},
      {R"(["impact","light","x"])", nullptr, nullptr},
      {R"(["impact",1])", nullptr, nullptr},
      {R"(["Selection"])", nullptr, nullptr},
      {R"([1])", nullptr, nullptr},
      {R"([])", nullptr, nullptr},
      {R"("selection")", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<HapticAction> action = check_haptic(parse(c.args));
    if (c.kind == nullptr) {
      EXPECT_FALSE(action.has_value()) << c.args;
      continue;
    }
    // The lines below dereference the action, so a missing one has to end the test here; the
    // remaining rows then do not run.
    ASSERT_TRUE(action.has_value()) << c.args;
    EXPECT_EQ(action->kind, c.kind);
    // The null case is split off because a std::string must not be built from a null pointer.
    EXPECT_EQ(action->style, c.style ? std::optional<std::string>(c.style) : std::nullopt);
  }
}

// 128 astral characters make 128 * 2 = 256 units and pass although they take 512 bytes; 129 make
// 258 and fail. The row of 256 would pass if characters were counted, and the 256 three-byte
// characters would fail if bytes were.
TEST(SdkChecks, CopyTextCountsUtf16Units) {
  const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two units
  EXPECT_EQ(check_copy_text(repeat(astral, 128)), repeat(astral, 128));
  EXPECT_EQ(check_copy_text(repeat(astral, 129)), std::nullopt);
  EXPECT_EQ(check_copy_text(repeat(astral, 256)), std::nullopt);
  EXPECT_EQ(check_copy_text(repeat("\xE2\x82\xAC", 256)), repeat("\xE2\x82\xAC", 256));
  EXPECT_EQ(check_copy_text(std::string(257, 'a')), std::nullopt);
  EXPECT_EQ(check_copy_text(""), std::nullopt);
  EXPECT_EQ(check_copy_text("a\xFF"), std::nullopt);
}

TEST(SdkChecks, AnchorAndShortText) {
  EXPECT_EQ(check_resize_anchor(parse(R"("top")")), "top");
  EXPECT_EQ(check_resize_anchor(parse(R"("bottom")")), "bottom");
  // The array holding "top" is refused too: the value itself must be the string, with no
  // unwrapping.
  for (const char* bad : {R"("Top")", R"("middle")", R"(["top"])", "null", R"("")"})
    EXPECT_EQ(check_resize_anchor(parse(bad)), std::nullopt) << bad;

  EXPECT_EQ(check_short_text(JsonValue(std::string(64, 'a'))), std::string(64, 'a'));
  // Bytes are the unit here, unlike in the copied text: 21 * 3 = 63 fits in 64, while 22
  // characters already exceed it.
  EXPECT_EQ(check_short_text(JsonValue(repeat("\xE2\x82\xAC", 21))), repeat("\xE2\x82\xAC", 21));
  EXPECT_EQ(check_short_text(JsonValue(repeat("\xE2\x82\xAC", 22))), std::nullopt);  // 66 bytes
  EXPECT_EQ(check_short_text(JsonValue(std::string(65, 'a'))), std::nullopt);
  EXPECT_EQ(check_short_text(JsonValue("")), std::nullopt);
  EXPECT_EQ(check_short_text(JsonValue("\xC3")), std::nullopt);
  // A number is refused, not turned into text.
  EXPECT_EQ(check_short_text(JsonValue(7.0)), std::nullopt);
}

// A bad name costs only that name, while a bad id costs the whole viewer. The same record is
// changed step by step, so later checks still see the id and any field that was not reassigned.
TEST(SdkChecks, ViewerIdRangeAndFields) {
  Viewer sent;
  sent.id = 7;
  sent.first_name = "";
  sent.last_name = "Li";
  // Four characters, one short of the minimum for a username.
  sent.username = "abcd";
  sent.is_premium = true;
  ViewerCheck check = check_viewer(sent);
  ASSERT_TRUE(check.viewer.has_value());
  EXPECT_EQ(check.viewer->id, 7);
  EXPECT_EQ(check.viewer->first_name, std::nullopt);
  EXPECT_EQ(check.viewer->last_name, "Li");
  EXPECT_EQ(check.viewer->username, std::nullopt);
  EXPECT_TRUE(check.viewer->is_premium);
  // The order matters in this comparison: refused names follow the order first_name, last_name,
  // username.
  EXPECT_EQ(check.refused, (std::vector<std::string>{"first_name", "username"}));

  // Names count UTF-16 units; usernames are 5 to 32 of letters, digits and "_".
  sent.first_name = repeat("\xF0\x9F\x98\x80", 32);
  // 33 * 2 = 66 units is too long, while the 64 units of the first name above pass.
  sent.last_name = repeat("\xF0\x9F\x98\x80", 33);
  sent.username = "a_b_9";
  check = check_viewer(sent);
  EXPECT_EQ(check.viewer->first_name, sent.first_name);
  EXPECT_EQ(check.viewer->username, "a_b_9");
  EXPECT_EQ(check.refused, std::vector<std::string>{"last_name"});
  // These break the rules by a "-", by a length of 33, and by a non-ASCII letter.
  for (const char* bad : {"a-b-c", "abcdefghijklmnopqrstuvwxyz0123456", "caf\xC3\xA9s"}) {
    sent.username = bad;
    // last_name is still the overlong one, so the list is never empty and back() is valid. Had the
    // username been accepted, back() would give "last_name" and the row would fail.
    EXPECT_EQ(check_viewer(sent).refused.back(), "username") << bad;
  }

  // The empty first name would be refused if it were looked at. The empty refused list below
  // therefore shows that a bad id ends the check before the names are reported.
  Viewer none;
  none.first_name = "";
  // The last value is 2^53, one past the largest id admitted; the accepted neighbour follows after
  // the loop.
  for (std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{9'007'199'254'740'992}}) {
    none.id = id;
    check = check_viewer(none);
    EXPECT_FALSE(check.viewer.has_value()) << id;
    EXPECT_TRUE(check.refused.empty()) << id;
  }
  none.id = 9'007'199'254'740'991;
  none.first_name.reset();
  check = check_viewer(none);
  ASSERT_TRUE(check.viewer.has_value());
  EXPECT_EQ(check.viewer->id, 9'007'199'254'740'991);
  EXPECT_FALSE(check.viewer->is_premium);
}

TEST(SdkChecks, LocalesAndChatTypes) {
  for (const char* ok : {"en", "en-US", "zh-Hant-HK", "sr-Latn-RS", "abcdefgh", "de-1996", "EN-us"})
    EXPECT_TRUE(check_locale(ok)) << ok;
  // 3 + 4 * 8 = 35 bytes, so the length is legal and only the empty part after the last dash can
  // cause the refusal.
  const std::string trailing_dash = "en-" + repeat("abcdefg-", 4);
  for (const std::string& bad :
       {std::string("e"), std::string("en-"), std::string("en--US"), std::string("abcdefghi"), std::string("en-abcdefghi"),
        std::string("-en"), std::string("en_US"), std::string("e1"), std::string(""), trailing_dash,
        "en-" + repeat("abcdefg-", 3) + "abcdefgh1"})
    EXPECT_FALSE(check_locale(bad)) << bad;
  // 3 + 3 * 8 + 8 = 35, the longest text accepted.
  EXPECT_TRUE(check_locale("en-" + repeat("abcdefg-", 3) + "abcdefgh"));  // 35 bytes
  EXPECT_FALSE(check_locale("en-" + repeat("abcdefg-", 3) + "abcdefgh-a"));  // 37 bytes
  // Every part is well formed here, so this row isolates the length limit at 4 + 24 + 8 = 36.
  EXPECT_FALSE(check_locale("enn-" + repeat("abcdefg-", 3) + "abcdefgh"));  // 36 bytes

  for (const char* ok : {"private", "group", "supergroup", "channel"}) EXPECT_TRUE(check_chat_type(ok)) << ok;
  for (const char* bad : {"Group", "groups", "", "sender"}) EXPECT_FALSE(check_chat_type(bad)) << bad;
}

TEST(SdkChecks, Utf8AndUtf16Length) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The valid multi-byte rows sit on range edges: U+0080 and U+07FF for two bytes, U+0800 for
  // three, U+D7FF and U+E000 on either side of the surrogates, U+10000 and U+10FFFF for four. The
  // texts are C strings, so a row cannot contain a zero byte.
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},
      {"\xEE\x80\x80", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\x80", false},
      {"\xC0\x80", false},            // overlong
      {"\xC1\xBF", false},            // overlong
      {"\xE0\x9F\xBF", false},        // overlong
      {"\xED\xA0\x80", false},        // a surrogate
      {"\xF0\x8F\xBF\xBF", false},    // overlong
      {"\xF4\x90\x80\x80", false},    // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x82", false},            // cut short
      {"\xE2\x28\xA1", false},
      {"\xFF", false},
  };
  // PrintToString escapes the bytes, which keeps the failure message readable for invalid text.
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
  EXPECT_EQ(utf16_length(""), 0u);
  // Characters of 1, 2, 3 and 4 bytes give 1 + 1 + 1 + 2 = 5 units from 10 bytes.
  EXPECT_EQ(utf16_length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5u);
}

}  // namespace
}  // namespace sandbox
