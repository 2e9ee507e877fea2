#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "folia/names/name_memo.h"
#include "folia/names/string_id.h"
#include "folia/names/text_split.h"

namespace folia {
namespace {

class SeededTable : public ::testing::Test {
 protected:
  void SetUp() override { seed_name_table(table); }
  StringIdTable table;
};

TEST_F(SeededTable, BuiltinIdsAreFixed) {
  EXPECT_EQ(table.size(), 385u);
  struct Case {
    StringId id;
    const char* name;
  } cases[] = {{0, "a"},          {34, "div"},        {121, "-tag-before"}, {122, "-tag-after"},
               {144, "active"},   {145, "hover"},     {147, "background-color"},
               {164, "-folia-border-spacing-x"},      {246, "display"},     {262, "-webkit-user-select"},
               {343, "deg"},      {380, "monochrome"}, {381, ""},           {382, "*"},
               {383, "unicode-bidi"}, {384, "empty-cells"}};
  for (const Case& c : cases) {
    EXPECT_EQ(*string_id_name(table, c.id), c.name) << c.id;
    EXPECT_EQ(string_id_intern(table, c.name), c.id) << c.name;
  }
  EXPECT_EQ(names::kDisplay, 246u);
  EXPECT_EQ(names::kHover, 145u);
  EXPECT_EQ(names::kTagBefore, 121u);
  EXPECT_EQ(names::kEmptyName, 381u);
  EXPECT_EQ(names::kStar, 382u);
  EXPECT_EQ(names::kUnicodeBidi, 383u);
  EXPECT_EQ(names::kEmptyCells, 384u);
  EXPECT_EQ(table.size(), 385u);
}

TEST_F(SeededTable, InterningKnownNameChangesNothing) {
  NameCounters before = string_id_thread_counters();
  std::uint64_t bytes = table.total_bytes();
  EXPECT_EQ(string_id_intern(table, "display"), 246u);
  NameCounters after = string_id_thread_counters();
  EXPECT_EQ(after.names, before.names);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(table.total_bytes(), bytes);
}

TEST_F(SeededTable, NewNamesGetNextIdsAndBumpCounters) {
  NameCounters before = string_id_thread_counters();
  StringId a = string_id_intern(table, "my-class");
  StringId b = string_id_intern(table, "Div");  // case-sensitive: not "div"
  EXPECT_EQ(a, 385u);
  EXPECT_EQ(b, 386u);
  NameCounters after = string_id_thread_counters();
  EXPECT_EQ(after.names - before.names, 2u);
  EXPECT_EQ(after.bytes - before.bytes, 11u);
  EXPECT_EQ(string_id_find(table, "my-class"), a);
  EXPECT_EQ(string_id_find(table, "unknown-unit"), std::nullopt);
  EXPECT_EQ(table.size(), 387u);  // find added nothing
}

TEST_F(SeededTable, UnknownIdGivesEmptyName) {
  EXPECT_EQ(*string_id_name(table, 385), "");
  EXPECT_EQ(*string_id_name(table, 0xFFFFFFFFu), "");
  // Handing a name out shares it rather than copying.
  EXPECT_EQ(string_id_name(table, 34).get(), string_id_name(table, 34).get());
}

// The custom property test reads the name in place: it must agree with the
// name handed out, an unknown id and names too short counting as no match.
TEST_F(SeededTable, TwoHyphensAgreeWithTheName) {
  for (const char* name : {"--a", "--", "-a", "-", "a--", "---x", "- -"}) {
    const StringId id = table.intern(name);
    const std::string& held = *table.name(id);
    EXPECT_EQ(table.starts_with_two_hyphens(id), held.size() >= 2 && held[0] == '-' && held[1] == '-') << name;
  }
  EXPECT_TRUE(table.starts_with_two_hyphens(table.intern("--x")));
  EXPECT_FALSE(table.starts_with_two_hyphens(names::kEmptyName));
  EXPECT_FALSE(table.starts_with_two_hyphens(names::kTagBefore));
  EXPECT_FALSE(table.starts_with_two_hyphens(static_cast<StringId>(table.size())));
  EXPECT_FALSE(table.starts_with_two_hyphens(0xFFFFFFFFu));
  // The built-in ids are answered without reading the names.
  for (StringId id = 0; id < names::kBuiltinCount; ++id) {
    const std::string& held = *table.name(id);
    EXPECT_EQ(table.starts_with_two_hyphens(id), held.size() >= 2 && held[0] == '-' && held[1] == '-') << held;
  }
  // A table that was not seeded holds other names at those ids.
  StringIdTable unseeded;
  EXPECT_TRUE(unseeded.starts_with_two_hyphens(unseeded.intern("--a")));
}

// A memo gives the table's ids: names met again (hits), names that share a
// slot and push each other out, the empty name, names too long to keep and
// names new to the table, whose counters move as through the table alone.
TEST_F(SeededTable, NameMemoGivesTheTablesIds) {
  StringIdTable plain;
  seed_name_table(plain);
  NameMemo memo(table);
  std::vector<std::string> names = {"", "div", "card", "head", "a-very-long-class-name-beyond-the-memo", "x"};
  for (int i = 0; i < 300; ++i) names.push_back("c" + std::to_string(i));
  for (int i = 0; i < 40; ++i) names.push_back(std::string(static_cast<std::size_t>(i % 30), 'a' + i % 26));
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Every third name again at once, so that many look-ups hit.
      for (std::size_t k = 0; k < (i % 3 == 0 ? 2u : 1u); ++k) {
        const NameCounters before = string_id_thread_counters();
        const StringId id = memo.intern(names[i]);
        const NameCounters grew{string_id_thread_counters().names - before.names,
                                string_id_thread_counters().bytes - before.bytes};
        const NameCounters plain_before = string_id_thread_counters();
        ASSERT_EQ(id, plain.intern(names[i])) << names[i];
        EXPECT_EQ(grew.names, string_id_thread_counters().names - plain_before.names) << names[i];
        EXPECT_EQ(grew.bytes, string_id_thread_counters().bytes - plain_before.bytes) << names[i];
        EXPECT_EQ(*table.name(id), names[i]);
      }
    }
  }
  EXPECT_EQ(table.size(), plain.size());
}

TEST(StringIdTable, RawPropertiesBuiltOnce) {
  StringIdTable table;
  int builds = 0;
  auto build = [&](StringIdTable& t, RawPropertyTable& raw) {
    ++builds;
    StringId color = t.intern("color");
    raw.raw_of[color] = t.intern("-fo-raw-color");
  };
  const RawPropertyTable& first = table.raw_properties(build);
  const RawPropertyTable& second = table.raw_properties(build);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(first.raw_of.at(0), 1u);
}

// Callers compare tag ids with the built-in constants only when the table
// says its built-in names have them: a table seeded while empty does, one
// that held a name before seeding or was never seeded does not.
TEST(StringIdTable, HoldsBuiltinIdsOnlyWhenSeededEmpty) {
  StringIdTable seeded;
  seed_name_table(seeded);
  EXPECT_TRUE(seeded.holds_builtin_ids());
  EXPECT_EQ(seeded.find("textarea"), std::optional<StringId>(names::kTextarea));
  EXPECT_EQ(seeded.find("div"), std::optional<StringId>(names::kDiv));

  StringIdTable late;
  late.intern("custom");
  seed_name_table(late);
  EXPECT_FALSE(late.holds_builtin_ids());
  EXPECT_NE(late.find("textarea"), std::optional<StringId>(names::kTextarea));

  StringIdTable plain;
  EXPECT_FALSE(plain.holds_builtin_ids());
  plain.intern("textarea");
  EXPECT_FALSE(plain.holds_builtin_ids());
}

TEST(StringIdTable, ConcurrentInterningGivesOneIdPerName) {
  StringIdTable table;
  seed_name_table(table);
  constexpr int kThreads = 8;
  constexpr int kNames = 500;
  std::vector<std::vector<StringId>> got(kThreads);
  std::vector<NameCounters> counters(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNames; ++i) {
        // Every thread interns the same names, in a different order.
        int n = (i * 7 + t * 13) % kNames;
        StringId id = table.intern("name-" + std::to_string(n));
        got[t].push_back(id);
        EXPECT_EQ(*table.name(id), "name-" + std::to_string(n));
        EXPECT_EQ(table.intern("hover"), 145u);
      }
      counters[t] = string_id_thread_counters();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(table.size(), 385u + kNames);
  std::uint64_t total = 0;
  for (const NameCounters& c : counters) total += c.names;
  EXPECT_EQ(total, static_cast<std::uint64_t>(kNames));  // each new name counted once
  for (int t = 1; t < kThreads; ++t) {
    for (int i = 0; i < kNames; ++i) {
      int n = (i * 7 + t * 13) % kNames;
      EXPECT_EQ(got[t][i], *table.find("name-" + std::to_string(n)));
    }
  }
}

TEST(TextSplit, Split) {
  struct Case {
    const char* text;
    const char* delims;
    const char* quotes;
    std::vector<std::string> want;
  } cases[] = {
      {"a,,b,", ",", "", {"a", "b"}},
      {"", ",", "", {}},
      {",,,", ",", "", {}},
      {"a b(c d) e", " (", "(", {"a", "b(c d)", "e"}},
      {"a (b c", " (", "(", {"a", "(b c"}},
      {"f((a b) c) d", " (", "(", {"f((a b) c)", "d"}},
      {"x \"a b\" y", " \"", "\"", {"x", "\"a b\"", "y"}},
      {"x (a b) y", " ", "(", {"x", "(a", "b)", "y"}},  // group byte not a delimiter
      {"a\"b,c\"", ",", "\"", {"a\"b", "c\""}},
      {"\xc3\xa9\xff\xc3x", "\xff", "", {"\xc3\xa9", "\xc3x"}},  // bytes above 127 as delimiters
      {" card\tpinned\n\fitem-12 \r", " \n\r\t\f", "", {"card", "pinned", "item-12"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_split_string(c.text, c.delims, c.quotes), c.want) << c.text;
  }
}

TEST(TextSplit, Trim) {
  EXPECT_EQ(html_trim_chars(" \tx y \n", kHtmlWhitespace), "x y");
  EXPECT_EQ(html_trim_chars("\"''\"", kHtmlQuotes), "");
  EXPECT_EQ(html_trim_chars("", kHtmlWhitespace), "");
  EXPECT_EQ(html_trim_chars("'a'", kHtmlQuotes), "a");
  EXPECT_EQ(html_trim_chars("\f\rb", kHtmlWhitespace), "b");
}

}  // namespace
}  // namespace folia
