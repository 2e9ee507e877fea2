// Every builder of the analysis' catalogue against the transcribed data file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_semantic/diagnostics.h"

namespace kelvo::azu::semantic {
namespace {

// Checks the diagnostic builders against a tab-separated data file, one expected diagnostic per
// line. A line names a builder and gives its arguments, followed by the text, labels, help and
// code the result must have. The name is looked up in a table of small adapters, which turn the
// argument strings into texts, optional suggestions or spans and call the real builder. Coverage
// is checked both ways: a line with an unknown name stops the test, and a builder without a line
// fails the count at the end. Texts are handed over as views into the argument list, so that list
// must outlive the diagnostic.
struct Values {
  std::vector<std::string> items;
  // A missing argument makes `at` throw, which fails the test instead of reading past the list.
  std::string_view text(size_t i) const { return items.at(i); }
  // A lone `-` stands for no suggestion, so the data file cannot express a suggestion that is
  // itself a dash. `text` has no such rule and passes a dash through.
  std::optional<std::string_view> suggestion(size_t i) const {
    if (items.at(i) == "-") return std::nullopt;
    // The index was already checked by the `at` above.
    return std::string_view(items[i]);
  }
  // Reads two decimal numbers around `..`: for `4..11`, `dots` is 1, the first part is `4`, and
  // the second starts at index 3, giving a span of 4 and 11. `stoul` throws when a part does not
  // begin with a number.
  Span span(size_t i) const {
    const std::string& s = items.at(i);
    size_t dots = s.find("..");
    return {static_cast<uint32_t>(std::stoul(s.substr(0, dots))), static_cast<uint32_t>(std::stoul(s.substr(dots + 2)))};
  }
};

using Builder = std::function<DiagPtr(const Values&)>;

// The map is built on the first call and the same one is returned afterwards. The test relies on
// this, as it compares an iterator from one call with the end from another.
const std::map<std::string, Builder>& builders() {
  // The key has to match the first field of the data line exactly, and the indexes in each adapter
  // fix the order of the arguments in the second field. For `diagnostic_redeclaration` that is a
  // name and then two spans. A new entry here needs at least one line in the data file, or the
  // final count fails.
  static const std::map<std::string, Builder> table = {
      {"ts_diagnostic", [](const Values& v) { return ts_diagnostic(v.text(0), v.text(1)); }},
      {"ts_diagnostic_formatted",
       [](const Values& v) { return ts_diagnostic_formatted(v.text(0), std::string(v.text(1))); }},
      {"diagnostic_legacy_octal", [](const Values& v) { return diagnostic_legacy_octal(v.span(0)); }},
      {"diagnostic_strict_escape_8_9", [](const Values& v) { return diagnostic_strict_escape_8_9(v.span(0)); }},
      {"diagnostic_leading_zero_decimal", [](const Values& v) { return diagnostic_leading_zero_decimal(v.span(0)); }},
      {"diagnostic_with_statement", [](const Values& v) { return diagnostic_with_statement(v.span(0)); }},
      {"diagnostic_delete_unqualified_identifier",
       [](const Values& v) { return diagnostic_delete_unqualified_identifier(v.span(0)); }},
      {"diagnostic_assign_in_strict_mode",
       [](const Values& v) { return diagnostic_assign_in_strict_mode(v.text(0), v.span(1)); }},
      {"diagnostic_use_strict_with_complex_parameters",
       [](const Values& v) { return diagnostic_use_strict_with_complex_parameters(v.span(0)); }},
      {"diagnostic_function_declaration_strict",
       [](const Values& v) { return diagnostic_function_declaration_strict(v.span(0)); }},
      {"diagnostic_function_declaration_sloppy",
       [](const Values& v) { return diagnostic_function_declaration_sloppy(v.span(0)); }},
      {"diagnostic_reserved_keyword", [](const Values& v) { return diagnostic_reserved_keyword(v.text(0), v.span(1)); }},
      {"diagnostic_let_in_lexical_declaration",
       [](const Values& v) { return diagnostic_let_in_lexical_declaration(v.text(0), v.span(1)); }},
      {"diagnostic_await_in_static_block", [](const Values& v) { return diagnostic_await_in_static_block(v.span(0)); }},
      {"diagnostic_formal_parameter_expression",
       [](const Values& v) { return diagnostic_formal_parameter_expression(v.text(0), v.span(1)); }},
      {"diagnostic_arguments_in_class_initializer",
       [](const Values& v) { return diagnostic_arguments_in_class_initializer(v.text(0), v.span(1)); }},
      {"diagnostic_invalid_assignment_target",
       [](const Values& v) { return diagnostic_invalid_assignment_target(v.span(0)); }},
      {"diagnostic_unexpected_new_target", [](const Values& v) { return diagnostic_unexpected_new_target(v.span(0)); }},
      {"diagnostic_unexpected_import_meta",
       [](const Values& v) { return diagnostic_unexpected_import_meta(v.span(0)); }},
      {"diagnostic_unexpected_super", [](const Values& v) { return semantic::diagnostic_unexpected_super(v.span(0)); }},
      {"diagnostic_super_call_outside_constructor",
       [](const Values& v) { return diagnostic_super_call_outside_constructor(v.span(0)); }},
      {"diagnostic_super_without_derived_class",
       [](const Values& v) { return diagnostic_super_without_derived_class(v.span(0), v.span(1)); }},
      {"diagnostic_class_name_required", [](const Values& v) { return diagnostic_class_name_required(v.span(0)); }},
      {"diagnostic_multiple_constructors",
       [](const Values& v) { return diagnostic_multiple_constructors(v.span(0), v.span(1)); }},
      {"diagnostic_reserved_type_name",
       [](const Values& v) { return diagnostic_reserved_type_name(v.text(0), v.text(1), v.span(2)); }},
      {"diagnostic_private_identifier_outside_class",
       [](const Values& v) { return diagnostic_private_identifier_outside_class(v.text(0), v.span(1)); }},
      {"diagnostic_private_field_on_super", [](const Values& v) { return diagnostic_private_field_on_super(v.span(0)); }},
      {"diagnostic_delete_private_field", [](const Values& v) { return diagnostic_delete_private_field(v.span(0)); }},
      {"diagnostic_undeclared_private_field",
       [](const Values& v) { return diagnostic_undeclared_private_field(v.text(0), v.suggestion(1), v.span(2)); }},
      {"diagnostic_illegal_break", [](const Values& v) { return diagnostic_illegal_break(v.span(0)); }},
      {"diagnostic_illegal_continue", [](const Values& v) { return diagnostic_illegal_continue(v.span(0)); }},
      {"diagnostic_jump_across_function", [](const Values& v) { return diagnostic_jump_across_function(v.span(0)); }},
      {"diagnostic_undefined_label",
       [](const Values& v) { return diagnostic_undefined_label(v.suggestion(0), v.span(1)); }},
      {"diagnostic_continue_non_iteration_label",
       [](const Values& v) { return diagnostic_continue_non_iteration_label(v.span(0), v.span(1)); }},
      {"diagnostic_label_redeclaration",
       [](const Values& v) { return diagnostic_label_redeclaration(v.text(0), v.span(1), v.span(2)); }},
      {"diagnostic_duplicate_default_clause",
       [](const Values& v) { return diagnostic_duplicate_default_clause(v.span(0), v.span(1)); }},
      {"diagnostic_for_head_multiple_declarations",
       [](const Values& v) { return diagnostic_for_head_multiple_declarations(v.text(0), v.span(1)); }},
      {"diagnostic_for_head_initializer",
       [](const Values& v) { return diagnostic_for_head_initializer(v.text(0), v.span(1)); }},
      {"diagnostic_for_await_in_static_block",
       [](const Values& v) { return diagnostic_for_await_in_static_block(v.span(0)); }},
      {"diagnostic_using_at_script_top_level",
       [](const Values& v) { return diagnostic_using_at_script_top_level(v.span(0)); }},
      {"diagnostic_await_using_in_static_block",
       [](const Values& v) { return diagnostic_await_using_in_static_block(v.span(0)); }},
      {"diagnostic_module_syntax_in_script",
       [](const Values& v) { return diagnostic_module_syntax_in_script(v.text(0), v.span(1)); }},
      {"diagnostic_module_syntax_not_top_level",
       [](const Values& v) { return diagnostic_module_syntax_not_top_level(v.text(0), v.span(1)); }},
      {"diagnostic_export_not_defined",
       [](const Values& v) { return diagnostic_export_not_defined(v.text(0), v.suggestion(1), v.span(2)); }},
      {"diagnostic_redeclaration",
       [](const Values& v) { return diagnostic_redeclaration(v.text(0), v.span(1), v.span(2)); }},
      {"diagnostic_invalid_escape_sequence",
       [](const Values& v) { return diagnostic_invalid_escape_sequence(v.span(0)); }},
      {"diagnostic_modifier_type_parameter_only",
       [](const Values& v) { return diagnostic_modifier_type_parameter_only(v.text(0), v.span(1)); }},
  };
  return table;
}

// Keeps empty pieces, so the fields of a line stay in their positions: two tabs in a row give an
// empty string between them, and an empty input gives one empty piece. For `a,b` the first round
// finds the comma at 1, pushes `a` and moves to 2; the second finds none, pushes `b` and returns.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = s.find(sep, at);
    // With no separator left, `npos` is passed on as it is, which takes the rest of the string.
    out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    // Steps over the separator, which must not be empty: an empty one would be found at the same
    // place again and the loop would not end.
    at = next + sep.size();
  }
}

// Writes the labels in the form used by the data file: offset, plus sign, length, then a colon and
// the text if there is one. A label at 4 of length 1 without text becomes `4+1`, and several are
// joined with ` ; ` in their stored order. A missing list and an empty one both give `-`, so the
// comparison does not tell them apart.
std::string labels_text(const ParseDiagnostic& d) {
  if (!d.labels || d.labels->empty()) return "-";
  std::string out;
  for (const DiagnosticLabel& l : *d.labels) {
    if (!out.empty()) out += " ; ";
    out += std::to_string(l.offset) + "+" + std::to_string(l.length);
    if (l.text) out += ":" + *l.text;
    // The written form has no place for the primary mark, so it is checked here: no label of a
    // catalogue entry may carry it.
    EXPECT_FALSE(l.primary);
  }
  return out;
}

TEST(SemanticDiagnostics, EveryBuilderMatchesTheCatalogue) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/kelvo-safe/azu/azu_semantic/tests/data/diagnostics.txt");
  // Ends the test at once with the cause, instead of leaving an unread file to appear as a wrong
  // count of builders.
  ASSERT_TRUE(in) << "cannot read tests/data/diagnostics.txt";
  std::string line;
  std::set<std::string> seen;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with `#` are notes in the data file.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split(line, "\t");
    // Fields up to index 5 are read below, so a line of another shape has to end the test here.
    ASSERT_EQ(f.size(), 6u) << line;
    SCOPED_TRACE(f[0] + " " + f[1]);
    auto it = builders().find(f[0]);
    // Must hold before the iterator is used to call the builder.
    ASSERT_NE(it, builders().end());
    // A set, so several lines may exercise one builder, for example with and without a suggestion,
    // and still count once.
    seen.insert(f[0]);
    // The coded builders keep views of their fixed texts: the values outlive the record.
    Values values{split(f[1], ",")};
    DiagPtr d = it->second(values);
    EXPECT_EQ(d->text(), f[2]);
    EXPECT_EQ(labels_text(*d), f[3]);
    // Absent help is compared as `-`, the same mark the labels use.
    EXPECT_EQ(d->help ? std::string(d->help->view()) : "-", f[4]);
    // No code is no code at all, never an empty one.
    if (f[5] == "-") {
      EXPECT_FALSE(d->code_scope.has_value());
      EXPECT_FALSE(d->code_number.has_value());
    } else {
      // Both halves must be present before they are dereferenced; the file holds them joined as
      // one string, scope first.
      ASSERT_TRUE(d->code_scope && d->code_number);
      EXPECT_EQ(std::string(*d->code_scope) + std::string(*d->code_number), f[5]);
    }
    // The severity has no column in the file because it is expected to be the same for each line.
    EXPECT_EQ(d->severity, 2);
  }
  // Names enter `seen` only after being found in the map, so equal sizes mean that each builder
  // had at least one line.
  EXPECT_EQ(seen.size(), builders().size());
}

}  // namespace
}  // namespace kelvo::azu::semantic
