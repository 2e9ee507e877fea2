// Code-point sets, case tables and property data.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kelvo-safe/rexil/codepointset.h"
#include "kelvo-safe/rexil/unicode.h"
#include "kelvo-safe/rexil/unicode_data.h"

namespace kelvo::rexil {
namespace {

using Cps = std::vector<std::uint32_t>;

// Stores the intervals as written, with no sorting or merging. Expected values must therefore be
// in ascending order with neighbours already joined, or equality fails.
CodePointSet S(std::initializer_list<Interval> ivs) {
  CodePointSet s;
  s.intervals = ivs;
  return s;
}

TEST(CodePointSet, AddIntervalMergesOverlapsAndNeighbours) {
  CodePointSet s = S({{1, 3}, {9, 10}});
  add_interval(s, 5, 7);
  EXPECT_EQ(s, S({{1, 3}, {5, 7}, {9, 10}}));
  // 4 to 8 covers 5 to 7 and touches both 3 and 9, so three intervals collapse into one.
  add_interval(s, 4, 8);
  EXPECT_EQ(s, S({{1, 10}}));
  // Adds the highest code point first and 12 afterwards, so the second insertion lands in the
  // middle. 12 stays apart from 1 to 10 because 11 is missing.
  add_interval(s, 0x10FFFF, 0x10FFFF);
  add_interval(s, 12, 12);
  EXPECT_EQ(s, S({{1, 10}, {12, 12}, {0x10FFFF, 0x10FFFF}}));
}

TEST(CodePointSet, Operations) {
  // The empty set and the full range are each other's complement; these are the cases with no gap
  // to walk.
  EXPECT_EQ(invert_set({}), S({{0, 0x10FFFF}}));
  EXPECT_EQ(invert_set(S({{0, 0x10FFFF}})), CodePointSet{});
  EXPECT_EQ(invert_set(S({{0x41, 0x5A}})), S({{0, 0x40}, {0x5B, 0x10FFFF}}));
  // The interval 8 to 12 meets two intervals of the other operand and gives two pieces, 8 to 9 and
  // 11 to 12.
  EXPECT_EQ(intersect_sets(S({{1, 5}, {8, 12}}), S({{4, 9}, {11, 20}})), S({{4, 5}, {8, 9}, {11, 12}}));
  // Removing 3 to 4 splits the interval, and removing 10 trims its end.
  EXPECT_EQ(remove_set(S({{1, 10}}), S({{3, 4}, {10, 10}})), S({{1, 2}, {5, 9}}));
  CodePointSet big = S({{1, 1}, {3, 3}, {5, 5}});
  union_sets(big, S({{2, 2}}));  // the smaller set goes into the larger
  EXPECT_EQ(big, S({{1, 3}, {5, 5}}));
  // The same union with the operands the other way round must give the same set, whichever side is
  // the larger.
  CodePointSet small = S({{2, 2}});
  union_sets(small, S({{1, 1}, {3, 3}, {5, 5}}));
  EXPECT_EQ(small, big);
  EXPECT_EQ(code_point_count(S({{0, 9}, {20, 20}})), 11u);
  // The complement of nothing is one full interval. For the last case the gaps are 0, 3 and
  // everything from 6 up, so three.
  EXPECT_EQ(complement_interval_count({}), 1u);
  EXPECT_EQ(complement_interval_count(S({{0, 0x10FFFE}})), 1u);
  EXPECT_EQ(complement_interval_count(S({{1, 2}, {4, 5}})), 3u);
}

TEST(CodePointSet, ClassSetValues) {
  auto str = [](std::u32string s) { return s; };
  // Code points and one-character strings stand for the same thing across operands. The operand's
  // string "c" removes the code point c, and its code point b removes the string "b"; "xy" goes by
  // plain string equality.
  ClassSetValue v{S({{'a', 'c'}}), {str(U"a"), str(U"xy"), str(U"b")}};
  ClassSetValue minus{S({{'b', 'b'}}), {str(U"xy"), str(U"c")}};
  subtract_class_set_value(v, minus);
  EXPECT_EQ(v.set, S({{'a', 'a'}}));
  EXPECT_EQ(v.strings, (std::vector<std::u32string>{U"a"}));

  // The string "q" survives because the operand holds q as a code point, although not as a string.
  ClassSetValue w{S({{'a', 'c'}}), {str(U"ab"), str(U"q")}};
  intersect_class_set_value(w, ClassSetValue{S({{'q', 'q'}}), {str(U"ab"), str(U"b")}});
  EXPECT_EQ(w.set, S({{'b', 'b'}}));  // b is a one-character string of the operand
  EXPECT_EQ(w.strings, (std::vector<std::u32string>{U"ab", U"q"}));
}

TEST(Unicode, BuiltinClasses) {
  CodePointSet space = builtin_class_set(BuiltinClass::Space, false);
  EXPECT_EQ(space.intervals.size(), 10u);
  EXPECT_EQ(space.intervals[0], (Interval{0x09, 0x0D}));
  // U+212A folds to k and U+017F to s, so they count as word characters only when Unicode
  // case-insensitive matching is on.
  EXPECT_TRUE(set_contains(builtin_class_set(BuiltinClass::Word, true), 0x212A));
  EXPECT_FALSE(set_contains(builtin_class_set(BuiltinClass::Word, false), 0x17F));
  EXPECT_EQ(builtin_class_set(BuiltinClass::Digit, false, true), S({{0, 0x2F}, {0x3A, 0x10FFFF}}));
}

// The table shape doubles as the data-version check.
TEST(Unicode, CaseTablesHaveTheExpectedRuns) {
  // These checks are fatal to the test because the fixed indexes further down, up to 207 and 201,
  // need tables of this size.
  ASSERT_EQ(data::kFoldRuns_count, 208u);
  ASSERT_EQ(data::kUpperRuns_count, 202u);
  std::size_t folded = 0;
  // A run's length is the span it covers, not its number of members, so the division rounds up.
  // The run at 0x100 with length 0x2F and stride 2 has (47 + 1) / 2 = 24 members.
  for (std::size_t i = 0; i < data::kFoldRuns_count; ++i)
    folded += (data::kFoldRuns[i].length + data::kFoldRuns[i].stride - 1) / data::kFoldRuns[i].stride;
  EXPECT_EQ(folded, 1512u);
  const auto& f = data::kFoldRuns;
  EXPECT_EQ((std::tuple{f[0].first, f[0].length, f[0].delta}), (std::tuple{0x41u, std::uint16_t(26), 32}));
  // 0xB5 + 775 is 0x3BC: the micro sign folds to the Greek small mu.
  EXPECT_EQ((std::tuple{f[1].first, f[1].delta}), (std::tuple{0xB5u, 775}));
  EXPECT_EQ((std::tuple{f[4].first, f[4].length, f[4].stride}), (std::tuple{0x100u, std::uint16_t(0x2F), std::uint8_t(2)}));
  EXPECT_EQ(f[207].first, 0x1E900u);
  EXPECT_EQ(f[207].delta, 34);
  const auto& u = data::kUpperRuns;
  EXPECT_EQ((std::tuple{u[0].first, u[0].delta}), (std::tuple{0x61u, -32}));
  EXPECT_EQ((std::tuple{u[4].first, u[4].delta}), (std::tuple{0xFFu, 121}));
  EXPECT_EQ(u[201].first, 0x1E922u);
  // fold, then canonicalisation (simple uppercase, never from outside ASCII into it).
  struct Named { std::uint32_t cp, fold, canon; };
  // U+017F, U+212A and U+0131 show the two mappings parting. The first two fold into ASCII, but
  // none of the three is canonicalised to an ASCII letter. U+1F80 is its own fold and still has an
  // uppercase image.
  for (Named n : {Named{0x17F, 0x73, 0x17F}, Named{0x1E9E, 0xDF, 0x1E9E}, Named{0x212A, 0x6B, 0x212A},
                  Named{0x131, 0x131, 0x131}, Named{0x1F80, 0x1F80, 0x1F88}, Named{'a', 'a', 'A'},
                  Named{0xFF, 0xFF, 0x178}, Named{0xB5, 0x3BC, 0x39C}, Named{0x10FFFF, 0x10FFFF, 0x10FFFF}}) {
    EXPECT_EQ(fold_unicode_case(n.cp), n.fold) << std::hex << n.cp;
    EXPECT_EQ(canonicalize_case(n.cp), n.canon) << std::hex << n.cp;
  }
}

TEST(Unicode, CaseEquivalents) {
  struct Case { std::uint32_t c; bool icase, unicode; Cps want; };
  // The wanted lists are ascending and free of duplicates, because vectors are compared element by
  // element. Without the Unicode flag U+017F and U+212A stand alone, while with it each joins the
  // group of its ASCII letter.
  for (const Case& t : {
           Case{'k', true, true, {0x4B, 0x6B, 0x212A}},
           Case{0x17F, true, true, {0x53, 0x73, 0x17F}},
           Case{'S', true, false, {0x53, 0x73}},
           Case{0x17F, true, false, {0x17F}},
           Case{0x212A, true, false, {0x212A}},
           Case{'a', false, true, {'a'}},
           Case{0x3A3, true, true, {0x3A3, 0x3C2, 0x3C3}},
           // Legacy canonicalisation by the simple uppercase mapping.
           Case{0x1F80, true, false, {0x1F80, 0x1F88}},
           Case{0x1F88, true, false, {0x1F80, 0x1F88}},
           Case{0x1FB3, true, false, {0x1FB3, 0x1FBC}},
       })
    EXPECT_EQ(case_equivalents(t.c, t.icase, t.unicode), t.want) << std::hex << t.c;
}

TEST(Unicode, Closures) {
  // Starting from the capital alone tests both directions: K leads to its fold k, and k leads back
  // to U+212A.
  CodePointSet k = S({{0x4B, 0x4B}});
  close_under_case_folding(k);
  EXPECT_EQ(k, S({{0x4B, 0x4B}, {0x6B, 0x6B}, {0x212A, 0x212A}}));
  CodePointSet s = S({{'s', 's'}});
  close_under_canonicalization(s);
  EXPECT_EQ(s, S({{'S', 'S'}, {'s', 's'}}));  // U+017F canonicalises to itself
  // Lowercase letters are already folded, so Q and U+017F can only come from the step that looks
  // for what folds into the set.
  CodePointSet az = S({{'a', 'z'}});
  close_under_case_folding(az);
  EXPECT_TRUE(set_contains(az, 0x17F));
  EXPECT_TRUE(set_contains(az, 'Q'));
}

TEST(Unicode, PropertyLookup) {
  auto found = [](const char* name, PropertyKind kind, bool strings) {
    return unicode_property_lookup(name, kind, strings).found;
  };
  using F = PropertyLookup::Found;
  // Names must match exactly, including case, and only under the right kind: Greek is a script
  // value but no lone name. A string property is found only if the caller allows strings.
  EXPECT_EQ(found("Lu", PropertyKind::Lone, false), F::Set);
  EXPECT_EQ(found("lu", PropertyKind::Lone, false), F::None);
  EXPECT_EQ(found("Uppercase_letter", PropertyKind::Lone, false), F::None);
  EXPECT_EQ(found("RGI_Emoji", PropertyKind::Lone, false), F::None);
  EXPECT_EQ(found("RGI_Emoji", PropertyKind::Lone, true), F::Strings);
  EXPECT_EQ(found("Greek", PropertyKind::Script, false), F::Set);
  EXPECT_EQ(found("Greek", PropertyKind::Lone, false), F::None);
  EXPECT_EQ(found("Lu", PropertyKind::Script, false), F::None);
  EXPECT_EQ(found("Zyyy", PropertyKind::ScriptExtensions, false), F::Set);
  EXPECT_EQ(found("Garay", PropertyKind::Script, false), F::Set);
  // A script value without code points exists and matches nothing.
  EXPECT_EQ(found("Hrkt", PropertyKind::Script, false), F::Set);
  EXPECT_EQ(found("Katakana_Or_Hiragana", PropertyKind::ScriptExtensions, false), F::Set);
  // Being found and being empty are separate answers; an unknown name would give None instead.
  EXPECT_TRUE(unicode_property_lookup("Hrkt", PropertyKind::Script, false).set.intervals.empty());
  EXPECT_EQ(found("Hrkt", PropertyKind::GeneralCategory, false), F::None);
  EXPECT_EQ(found("Hrkt", PropertyKind::Lone, false), F::None);
  EXPECT_EQ(found("space", PropertyKind::Lone, false), F::Set);
  EXPECT_EQ(unicode_property_lookup("RGI_Emoji", PropertyKind::Lone, true).strings.size(), 3953u);
  EXPECT_EQ(unicode_property_lookup("Emoji_Keycap_Sequence", PropertyKind::Lone, true).strings.size(), 12u);
  EXPECT_EQ(unicode_property_lookup("Any", PropertyKind::Lone, false).set, S({{0, 0x10FFFF}}));
  // The name-only lookup answers the same without building anything.
  for (const char* name :
       {"Lu", "lu", "RGI_Emoji", "Greek", "Latn", "Any", "space", "Script", "", "Basic_Emoji", "Hrkt"})
    for (PropertyKind kind : {PropertyKind::GeneralCategory, PropertyKind::Script, PropertyKind::ScriptExtensions,
                              PropertyKind::Lone})
      EXPECT_EQ(unicode_property_name_lookup(name, kind), found(name, kind, true)) << name;
  // A digit may continue an identifier but not start one, and a hyphen may do neither.
  EXPECT_TRUE(is_id_start('a') && !is_id_start('1') && is_id_continue('1') && !is_id_continue('-'));
}

// FNV-1a over the decimal text of the intervals, so 0x30 to 0x39 feeds in "48-57,". The recorded
// file holds hashes of this exact text; changing the separators or the number base would make
// every recorded set hash fail.
std::string interval_hash(const CodePointSet& s) {
  std::uint32_t h = 0x811c9dc5;
  for (const auto& iv : s.intervals)
    for (char ch : std::to_string(iv.first) + "-" + std::to_string(iv.last) + ",") {
      h ^= std::uint8_t(ch);
      h *= 0x01000193;
    }
  char buf[16];
  // Padded to eight digits, because the hash is compared as text and leading zeros count.
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

// Every accepted name against node's answers, recorded once.
TEST(Unicode, PropertyTablesEqualTheRecordedOracle) {
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/rexil/tests/data/property_golden.txt");
  ASSERT_TRUE(in);
  std::string line;
  std::size_t checked = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind, name;
    std::uint64_t count = 0;
    std::string hash;
    // Each line holds kind, name, count and hash. For kind "s" the count is a number of strings
    // and the hash is not compared; otherwise kind is the numeric value of a PropertyKind and the
    // count is of code points.
    ls >> kind >> name >> count >> hash;
    if (kind == "s") {
      auto r = unicode_property_lookup(name, PropertyKind::Lone, true);
      EXPECT_EQ(r.strings.size(), count) << name;
      EXPECT_EQ(unicode_property_name_lookup(name, PropertyKind::Lone), PropertyLookup::Found::Strings) << name;
    } else {
      auto r = unicode_property_lookup(name, PropertyKind(std::stoi(kind)), false);
      ASSERT_EQ(r.found, PropertyLookup::Found::Set) << name;
      EXPECT_EQ(unicode_property_name_lookup(name, PropertyKind(std::stoi(kind))), PropertyLookup::Found::Set) << name;
      EXPECT_EQ(code_point_count(r.set), count) << kind << " " << name;
      EXPECT_EQ(interval_hash(r.set), hash) << kind << " " << name;
    }
    ++checked;
  }
  // A floor on the lines read, so that a cut-off or empty data file can't pass by checking almost
  // nothing.
  EXPECT_GT(checked, 700u);
}

}  // namespace
}  // namespace kelvo::rexil
