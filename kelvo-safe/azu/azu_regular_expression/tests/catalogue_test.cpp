// The diagnostic texts, and the property names the check knows, against
// lists transcribed once into data files.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "kelvo-safe/azu/azu_regular_expression/diagnostics.h"
#include "kelvo-safe/azu/azu_regular_expression/tests/check_support.h"
#include "kelvo-safe/rexil/unicode.h"
#include "kelvo-safe/rexil/unicode_data.h"

namespace kelvo::azu::regexp {
namespace {

std::vector<std::vector<std::string>> read_rows(const std::string& name, char separator) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/kelvo-safe/azu/azu_regular_expression/tests/data/" + name);
  // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
  // value. If the file doesn't open, the failure is recorded and no rows come back, so the counts
  // that the callers compare fail as well.
  EXPECT_TRUE(in) << name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // An empty field inside a row is kept, but one after the last separator is lost: split at
    // commas, `a,,b` gives three fields and `a,` only one.
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, separator)) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Checks the map and the data file against each other. The columns of a row are the builder's
// name, its argument, the expected text and the expected help.
TEST(RegexpCatalogue, EveryBuilderHasItsTextHelpAndLabel) {
  using Builder = std::function<DiagPtr(const std::string&, Span)>;
  // The two adapters give the builders one signature; plain ignores the argument column. They
  // capture f by value because the returned Builder outlives the parameter.
  auto plain = [](DiagPtr (*f)(Span)) { return Builder([f](const std::string&, Span s) { return f(s); }); };
  auto text = [](DiagPtr (*f)(std::string_view, Span)) {
    return Builder([f](const std::string& a, Span s) { return f(a, s); });
  };
  const std::map<std::string, Builder> builders = {
      {"diagnostic_regexp_duplicated_flag", text(diagnostic_regexp_duplicated_flag)},
      {"diagnostic_regexp_unknown_flag", text(diagnostic_regexp_unknown_flag)},
      {"diagnostic_regexp_u_and_v_flags", plain(diagnostic_regexp_u_and_v_flags)},
      {"diagnostic_regexp_duplicated_group_names",
       [](const std::string&, Span s) { return diagnostic_regexp_duplicated_group_names(s, s); }},
      {"diagnostic_regexp_too_many_groups", plain(diagnostic_regexp_too_many_groups)},
      {"diagnostic_regexp_unparsed_rest", plain(diagnostic_regexp_unparsed_rest)},
      {"diagnostic_regexp_nested_too_deeply", plain(diagnostic_regexp_nested_too_deeply)},
      {"diagnostic_regexp_lone_quantifier", text(diagnostic_regexp_lone_quantifier)},
      {"diagnostic_regexp_invalid_braced_quantifier", plain(diagnostic_regexp_invalid_braced_quantifier)},
      {"diagnostic_regexp_invalid_extended_atom_escape", plain(diagnostic_regexp_invalid_extended_atom_escape)},
      {"diagnostic_regexp_quantifier_too_large", plain(diagnostic_regexp_quantifier_too_large)},
      {"diagnostic_regexp_quantifier_out_of_order", plain(diagnostic_regexp_quantifier_out_of_order)},
      {"diagnostic_regexp_number_too_large", text(diagnostic_regexp_number_too_large)},
      {"diagnostic_regexp_unterminated", text(diagnostic_regexp_unterminated)},
      {"diagnostic_regexp_unknown_modifiers", plain(diagnostic_regexp_unknown_modifiers)},
      {"diagnostic_regexp_duplicated_modifier", plain(diagnostic_regexp_duplicated_modifier)},
      {"diagnostic_regexp_empty_modifiers", plain(diagnostic_regexp_empty_modifiers)},
      {"diagnostic_regexp_invalid_modifiers", plain(diagnostic_regexp_invalid_modifiers)},
      {"diagnostic_regexp_invalid_indexed_reference",
       [](const std::string& a, Span s) { return diagnostic_regexp_invalid_indexed_reference(std::stoul(a), s); }},
      {"diagnostic_regexp_invalid_named_reference",
       [](const std::string& a, Span s) {
         // Splits the argument at commas: with `a,b`, i goes 0, 2, 4 and the names are a and b. An
         // empty argument would give one empty name, so `-` is what stands for no names at all.
         // The views point into the argument, which lives through the call.
         std::vector<std::string_view> names;
         for (std::size_t i = 0; a != "-" && i <= a.size();) {
           std::size_t comma = std::min(a.find(',', i), a.size());
           names.push_back(std::string_view(a).substr(i, comma - i));
           i = comma + 1;
         }
         return diagnostic_regexp_invalid_named_reference(names, s);
       }},
      {"diagnostic_regexp_empty_group_specifier", plain(diagnostic_regexp_empty_group_specifier)},
      {"diagnostic_regexp_invalid_unicode_property", text(diagnostic_regexp_invalid_unicode_property)},
      {"diagnostic_regexp_property_needs_unicode_sets", text(diagnostic_regexp_property_needs_unicode_sets)},
      {"diagnostic_regexp_property_not_allowed", text(diagnostic_regexp_property_not_allowed)},
      {"diagnostic_regexp_invalid_surrogate_pair", plain(diagnostic_regexp_invalid_surrogate_pair)},
      {"diagnostic_regexp_invalid_unicode_escape", plain(diagnostic_regexp_invalid_unicode_escape)},
      {"diagnostic_regexp_negated_class_with_strings", plain(diagnostic_regexp_negated_class_with_strings)},
      {"diagnostic_regexp_negated_nested_class_with_strings",
       plain(diagnostic_regexp_negated_nested_class_with_strings)},
      {"diagnostic_regexp_range_out_of_order_dash", plain(diagnostic_regexp_range_out_of_order_dash)},
      {"diagnostic_regexp_range_out_of_order", text(diagnostic_regexp_range_out_of_order)},
      {"diagnostic_regexp_range_invalid_atom", plain(diagnostic_regexp_range_invalid_atom)},
      {"diagnostic_regexp_empty_class_set", plain(diagnostic_regexp_empty_class_set)},
      {"diagnostic_regexp_unexpected_class_set_character", text(diagnostic_regexp_unexpected_class_set_character)},
      {"diagnostic_regexp_third_ampersand", plain(diagnostic_regexp_third_ampersand)},
      {"diagnostic_regexp_invalid_class_atom", plain(diagnostic_regexp_invalid_class_atom)},
  };
  // A set, so several rows can try the same builder with different arguments.
  std::set<std::string> seen;
  for (const auto& row : read_rows("diagnostics.txt", '\t')) {
    ASSERT_EQ(row.size(), 4u);
    auto it = builders.find(row[0]);
    ASSERT_NE(it, builders.end()) << row[0];
    seen.insert(row[0]);
    // Offsets 3 to 7 must come out in each label as offset 3 and length 7 - 3 = 4; as the span
    // doesn't start at 0, its length and its end differ.
    DiagPtr d = it->second(row[1], Span{3, 7});
    EXPECT_EQ(d->text(), row[2]) << row[0] << " " << row[1];
    ASSERT_TRUE(d->help.has_value()) << row[0];
    EXPECT_EQ(d->help->view(), row[3]) << row[0] << " " << row[1];
    EXPECT_EQ(d->severity, 2);
    EXPECT_FALSE(d->code_number.has_value());
    ASSERT_TRUE(d->labels);
    // The builder for duplicated names gets the same span twice, so the same numbers hold for both
    // its labels.
    EXPECT_EQ(d->labels->size(), row[0] == "diagnostic_regexp_duplicated_group_names" ? 2u : 1u);
    for (const DiagnosticLabel& l : *d->labels) {
      EXPECT_FALSE(l.text.has_value());
      EXPECT_FALSE(l.primary);
      EXPECT_EQ(l.offset, 3u);
      EXPECT_EQ(l.length, 4u);
    }
  }
  // Fails when a builder has no row; a row with no builder has already stopped the test above.
  EXPECT_EQ(seen.size(), builders.size());
}

TEST(RegexpCatalogue, PropertyNamesAreTheEnginesExactly) {
  // Sets, so the sizes below count distinct names and a repeated row doesn't raise them.
  std::map<std::string, std::set<std::string>> lists;
  for (const auto& row : read_rows("property_names.txt", ' ')) {
    ASSERT_EQ(row.size(), 2u);
    lists[row[0]].insert(row[1]);
  }
  // The sizes are checked because the loops below would pass on an empty list, and operator[]
  // gives an empty set for a kind the file doesn't have.
  EXPECT_EQ(lists["gc"].size(), 80u);
  EXPECT_EQ(lists["sc"].size(), 346u);
  EXPECT_EQ(lists["binary"].size(), 98u);
  EXPECT_EQ(lists["strings"].size(), 7u);
  // The engine knows each name under its kind, and its tables hold no other.
  using Found = rexil::PropertyLookup::Found;
  using Kind = rexil::PropertyKind;
  auto found = rexil::unicode_property_name_lookup;
  for (const std::string& name : lists["gc"]) EXPECT_EQ(found(name, Kind::GeneralCategory), Found::Set) << name;
  for (const std::string& name : lists["sc"]) {
    EXPECT_EQ(found(name, Kind::Script), Found::Set) << name;
    EXPECT_EQ(found(name, Kind::ScriptExtensions), Found::Set) << name;
  }
  for (const std::string& name : lists["binary"]) {
    EXPECT_EQ(found(name, Kind::Lone), Found::Set) << name;
    // The kinds are kept apart: a binary name must not also be found as a general category value.
    EXPECT_EQ(found(name, Kind::GeneralCategory), Found::None) << name;
  }
  for (const std::string& name : lists["strings"]) EXPECT_EQ(found(name, Kind::Lone), Found::Strings) << name;
  // Indexed by t.kind, which must be below 4; 1 and 2 share the script list. The loop runs in the
  // opposite direction to those above: a name in the engine's tables but not in the file fails.
  const char* kinds[] = {"gc", "sc", "sc", "binary"};
  for (std::size_t i = 0; i < rexil::data::kPropertyTables_count; ++i) {
    const auto& t = rexil::data::kPropertyTables[i];
    EXPECT_EQ(lists[kinds[t.kind]].count(t.name), 1u) << t.name;
  }
  // And the check accepts each in its form.
  for (const std::string& name : lists["gc"]) {
    // One pattern holds all three forms, so a single refused form is enough to lose the ok. For Lu
    // it is `\p{Lu}\p{gc=Lu}\P{General_Category=Lu}`.
    EXPECT_EQ(testing::verdict("\\p{" + name + "}\\p{gc=" + name + "}\\P{General_Category=" + name + "}", "u"), "ok");
    // The value is judged under the property it is given for: a general category after `sc=` must
    // be refused.
    EXPECT_NE(testing::verdict("\\p{sc=" + name + "}", "u"), "ok") << name;
  }
  for (const std::string& name : lists["sc"]) {
    EXPECT_EQ(testing::verdict("\\p{sc=" + name + "}\\p{Script=" + name + "}\\p{scx=" + name +
                                   "}\\P{Script_Extensions=" + name + "}",
                               "u"),
              "ok");
  }
  for (const std::string& name : lists["binary"]) {
    EXPECT_EQ(testing::verdict("\\p{" + name + "}\\P{" + name + "}", "u"), "ok") << name;
  }
  for (const std::string& name : lists["strings"]) {
    // Properties of strings pass inside a class with the v flag; with u the same name is refused,
    // and the message must quote it.
    EXPECT_EQ(testing::verdict("[\\p{" + name + "}]", "v"), "ok") << name;
    EXPECT_EQ(testing::message("\\p{" + name + "}", "u"), "Invalid unicode property `" + name + "`");
  }
}

}  // namespace
}  // namespace kelvo::azu::regexp
