#include <gtest/gtest.h>

#include <functional>

#include "kelvo-safe/azu/azu_parser/diagnostic.h"

namespace kelvo::azu {
namespace {

struct CatalogueRow {
  std::function<DiagPtr()> build;
  const char* message;
  const char* help;  // nullptr: none
  const char* code;  // nullptr: none
};

// Texts as the catalogue lists them.
TEST(Diagnostics, CatalogueTexts) {
  Span s{1, 3};
  const CatalogueRow rows[] = {
      {[&] { return diagnostic_expected_semicolon(s); },
       "Expected a semicolon or an implicit semicolon after a statement, but found none",
       "Try inserting a semicolon here", nullptr},
      {[&] { return diagnostic_escaped_keyword(s); }, "Keywords cannot contain escape characters", nullptr, nullptr},
      {[&] { return diagnostic_unexpected_token(s); }, "Unexpected token", nullptr, nullptr},
      {[&] { return diagnostic_class_declaration_position(s); }, "Invalid class declaration",
       "Classes can only be declared at top level or inside a block", nullptr},
      {[&] { return diagnostic_arrow_this_parameter(s); }, "An arrow function cannot have a `this` parameter.",
       "Arrow function does not bind `this` and inherits `this` from the outer scope", "2730"},
      {[&] { return diagnostic_yield_outside_generator(s); },
       "A 'yield' expression is only allowed in a generator body.",
       "Either remove this `yield` or change the enclosing function to a generator function (`function*`)", nullptr},
      {[&] { return diagnostic_yield_identifier_in_generator(s, true); },
       "Cannot use `yield` as an identifier in a generator context",
       "Wrap this in parentheses if you want to use a `yield` expression here", nullptr},
      {[&] { return diagnostic_yield_identifier_in_generator(s, false); },
       "Cannot use `yield` as an identifier in a generator context", nullptr, nullptr},
      {[&] { return diagnostic_unparenthesized_exponent("await", s); }, "Unexpected exponentiation expression",
       "Wrap await expression in parentheses to enforce operator precedence", nullptr},
      {[&] { return diagnostic_regexp_u_and_v_flags(s); },
       "The 'u' and 'v' regular expression flags cannot be enabled at the same time",
       "v flag enables additional syntax over u flag", "1502"},
      {[&] { return diagnostic_regexp_unexpected_flag("x", s); }, "Unexpected flag x in regular expression literal",
       "The allowed flags are `gimsuydv`", nullptr},
      {[&] { return diagnostic_regexp_duplicate_flag("g", s); },
       "Flag g is mentioned twice in regular expression literal", "Remove the duplicated flag here", nullptr},
      {[&] { return diagnostic_ts_type_assertion(s); },
       "Type assertion expressions can only be used in TypeScript files.", nullptr, "8016"},
      {[&] { return diagnostic_ts_satisfies_expression(s); },
       "Type satisfaction expressions can only be used in TypeScript files.", nullptr, "8037"},
      {[&] { return diagnostic_jsx_expression_disabled(s); }, "Unexpected JSX expression",
       "JSX syntax is disabled and should be enabled via the parser options", nullptr},
      {[&] { return diagnostic_trailing_comma("Parenthesized expressions", s); },
       "Parenthesized expressions may not have a trailing comma.", "Remove the trailing comma here", nullptr},
      {[&] { return diagnostic_invalid_number("invalid float", s); }, "Invalid Number invalid float", nullptr, nullptr},
      {[&] { return diagnostic_setter_parameter_count(s, false); }, "A 'set' accessor must have exactly one parameter.",
       "Add a parameter here", "1049"},
      {[&] { return diagnostic_reserved_word("if", s); },
       "Identifier expected. 'if' is a reserved word that cannot be used here.", nullptr, nullptr},
      {[&] { return diagnostic_binary_file(); }, "File appears to be binary.", nullptr, "1490"},
      {[&] { return diagnostic_new_dynamic_import(s); }, "Cannot use new with dynamic import",
       "Wrap this with parenthesis", nullptr},
      {[&] { return diagnostic_default_value_operator(s); },
       "Only '=' operator can be used for specifying default value.", "Replace this operator with `=`.", nullptr},
  };
  for (const auto& row : rows) {
    DiagPtr d = row.build();
    EXPECT_EQ(d->text(), row.message);
    EXPECT_EQ(d->severity, 2);
    EXPECT_EQ(d->help.has_value(), row.help != nullptr) << row.message;
    if (d->help && row.help) {
      EXPECT_EQ(d->help->view(), row.help);
    }
    EXPECT_EQ(d->code_number.has_value(), row.code != nullptr) << row.message;
    if (d->code_number && row.code) {
      EXPECT_EQ(*d->code_number, row.code);
      EXPECT_EQ(*d->code_scope, "TS");
    }
  }
}

TEST(Diagnostics, ConstantTextsAreBorrowedAndPlaceholdersFormatted) {
  DiagPtr plain = diagnostic_unexpected_token({0, 1});
  EXPECT_FALSE(plain->message.is_owned());
  DiagPtr filled = diagnostic_invalid_character(std::string_view("\0", 1), {0, 1});
  EXPECT_TRUE(filled->message.is_owned());
  EXPECT_EQ(filled->text(), std::string_view("Invalid Character `\0`", 21));
  EXPECT_EQ(fill_placeholders("{a}-{b}-{c}", {{"a", "1"}, {"b", "{a}"}}), "1-{a}-{c}");
}

TEST(Diagnostics, LabelOperations) {
  DiagPtr d = diagnostic_expected_closing(",", "]", "EOF", {5, 5}, {0, 1});
  ASSERT_EQ(d->labels->size(), 2u);
  EXPECT_TRUE((*d->labels)[0].primary);
  EXPECT_EQ((*d->labels)[0].text, "`,` or `]` expected");
  EXPECT_EQ((*d->labels)[0].length, 0u);
  EXPECT_FALSE((*d->labels)[1].primary);
  diagnostic_with_label(*d, {2, 4});
  ASSERT_EQ(d->labels->size(), 1u);
  EXPECT_FALSE((*d->labels)[0].text);
  diagnostic_add_label(*d, label_at({7, 9}, "x"));
  EXPECT_EQ(d->labels->size(), 2u);
  DiagPtr copy = d->clone();
  EXPECT_EQ(copy->text(), d->text());
  EXPECT_EQ(copy->labels->size(), 2u);
  DiagPtr bare = diagnostic_parsing_interrupted();
  EXPECT_FALSE(bare->labels);
  diagnostic_add_label(*bare, label_at({0, 0}));
  EXPECT_EQ(bare->labels->size(), 1u);
}

}  // namespace
}  // namespace kelvo::azu
