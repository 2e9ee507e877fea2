/*
 * Checks the embedded widget profile: its exact text form, its structure, and the one style sheet
 * read from it. write_canonical rebuilds the text from the parsed value, so comparing the two
 * catches stray formatting as well as lost content. The counts and key lists are literals, and an
 * edit to the profile has to update them too. The two-thread test must stay ahead of the others
 * that ask for the sheet, or the first call would already be over.
 */
#include "shadow/widget_profile.h"

#include <gtest/gtest.h>

#include <thread>

#include "widget-sandbox/json/json.h"

namespace shadow {
namespace {

using sandbox::JsonValue;

// The canonical text form: one space per level, ": " after keys, one member
// or element per line, CR LF line ends.
void write_canonical(const JsonValue& v, int level, std::string& out) {
  // Members are indented one level deeper than the bracket that closes them, which uses level
  // itself.
  std::string inner(level + 1, ' ');
  if (const JsonValue::Object* o = v.if_object()) {
    out += "{\r\n";
    for (std::size_t i = 0; i < o->size(); ++i) {
      out += inner;
      sandbox::json_write_string((*o)[i].key, out);
      out += ": ";
      write_canonical((*o)[i].value, level + 1, out);
      // The last member takes no comma. An empty object skips the loop and still spans two lines.
      out += i + 1 < o->size() ? ",\r\n" : "\r\n";
    }
    out += std::string(level, ' ') + '}';
  } else if (const JsonValue::Array* a = v.if_array()) {
    out += "[\r\n";
    for (std::size_t i = 0; i < a->size(); ++i) {
      out += inner;
      write_canonical((*a)[i], level + 1, out);
      out += i + 1 < a->size() ? ",\r\n" : "\r\n";
    }
    out += std::string(level, ' ') + ']';
  } else {
    sandbox::json_write_value(v, out);
  }
}

// Keeps the stored order and any repeats, so comparing with a list checks order as well as
// presence.
std::vector<std::string> keys(const JsonValue& v) {
  std::vector<std::string> out;
  for (const sandbox::JsonEntry& e : v.as_object()) out.push_back(e.key);
  return out;
}

// First in this program, so that both threads ask first.
TEST(WidgetProfile, TwoThreadsAskingFirstGetTheSameSheet) {
  std::string_view a, b;
  std::thread first([&] { a = widget_profile_ua_stylesheet(); });
  std::thread second([&] { b = widget_profile_ua_stylesheet(); });
  first.join();
  second.join();
  // Equal addresses prove that both threads got the same stored string, not two equal copies. The
  // joins above must come first, as they make a and b readable here.
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a.size(), 3305u);
}

TEST(WidgetProfile, TheSheetIsTheProfilesUserAgentLayer) {
  std::string_view sheet = widget_profile_ua_stylesheet();
  EXPECT_EQ(sheet.size(), 3305u);
  EXPECT_TRUE(sheet.starts_with("@layer qw-ua{:where(html){"));
  EXPECT_TRUE(sheet.ends_with("cursor:default}}"));
  EXPECT_EQ(sheet.find('\n'), std::string_view::npos);
}

TEST(WidgetProfile, TheEmbeddedTextIsCanonicalAndComplete) {
  std::string_view text = widget_profile_text();
  auto profile = sandbox::json_parse(text);
  ASSERT_TRUE(profile && profile->is_object());
  std::string canonical;
  write_canonical(*profile, 0, canonical);
  canonical += "\r\n";
  // Compared inside EXPECT_TRUE, so a failure does not print both whole documents.
  EXPECT_TRUE(canonical == text);
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    ASSERT_EQ(text[at - 1], '\r');
  }

  EXPECT_EQ(keys(*profile), (std::vector<std::string>{"$comment", "profile", "frozen", "decisions", "tables", "features"}));
  EXPECT_EQ(*sandbox::json_object_get(*profile, "profile"), JsonValue(1.0));
  EXPECT_EQ(*sandbox::json_object_get(*profile, "frozen"), JsonValue("2026-10-17"));
  std::vector<std::string> decisions = keys(*sandbox::json_object_get(*profile, "decisions"));
  EXPECT_EQ(decisions, (std::vector<std::string>{"D3", "D3a", "D3b", "D4", "D5", "D6", "D8", "D11", "D12a", "D14", "D17",
                                                 "D18", "D20", "D21", "D23", "inv1", "inv2", "inv4", "inv5", "inv6", "P1",
                                                 "P1-grid", "P1-libs", "P1-ua", "SDK", "G1", "G2", "R1", "I1", "L1", "L2",
                                                 "P1-safe-area", "L3"}));
  const JsonValue& tables = *sandbox::json_object_get(*profile, "tables");
  EXPECT_EQ(keys(tables), (std::vector<std::string>{"html", "svg", "images", "events", "methods", "properties", "canvas",
                                                    "css", "uaStylesheet"}));
  EXPECT_EQ(sandbox::json_object_get(*sandbox::json_object_get(tables, "html"), "elements")->as_object().size(), 131u);
  EXPECT_EQ(sandbox::json_object_get(*sandbox::json_object_get(tables, "css"), "properties")->as_array().size(), 216u);
  EXPECT_EQ(sandbox::json_object_get(tables, "uaStylesheet")->as_string(), widget_profile_ua_stylesheet());

  const JsonValue::Array& features = sandbox::json_object_get(*profile, "features")->as_array();
  ASSERT_EQ(features.size(), 280u);
  std::size_t in = 0;
  std::set<std::string> ids;
  for (const JsonValue& row : features) {
    std::vector<std::string> k = keys(row);
    // An assertion that ends the test, since the next line takes k.begin() + 5 and needs that many
    // keys.
    ASSERT_GE(k.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(k.begin(), k.begin() + 5),
              (std::vector<std::string>{"id", "area", "title", "status", "decision"}));
    const std::string& status = sandbox::json_object_get(row, "status")->as_string();
    in += status == "in";
    if (status == "out") {
      // A feature that is out must carry a "neutralise" member; its value is not checked.
      EXPECT_TRUE(sandbox::json_object_get(row, "neutralise"));
    }
    // Ties each row to a key of the "decisions" object, so a feature cannot name a decision that
    // is not there.
    EXPECT_TRUE(std::count(decisions.begin(), decisions.end(), sandbox::json_object_get(row, "decision")->as_string()));
    ids.insert(sandbox::json_object_get(row, "id")->as_string());
  }
  EXPECT_EQ(in, 202u);
  // The set drops repeats, so 280 entries for 280 rows means that no id occurs twice.
  EXPECT_EQ(ids.size(), 280u);
}

TEST(WidgetProfile, AnyFailureGivesTheEmptySheet) {
  // White space after the document is accepted: here a space, CR LF and a tab.
  EXPECT_EQ(ua_stylesheet_from_profile(R"({"tables":{"uaStylesheet":"a{}"}} )" "\r\n\t"), "a{}");
  // Among the failures are a stray character after the document, a space before it, a sheet that
  // is not a string, and tables or a root of the wrong type.
  for (std::string_view bad : {R"({"tables":{"uaStylesheet":"a{}"}}x)", R"( {"tables":{"uaStylesheet":"a{}"}})",
                               R"({"tables":{"uaStylesheet":1}})", R"({"tables":[]})", R"({})", R"([])", ""}) {
    EXPECT_EQ(ua_stylesheet_from_profile(bad), "") << bad;
  }
}

}  // namespace
}  // namespace shadow
