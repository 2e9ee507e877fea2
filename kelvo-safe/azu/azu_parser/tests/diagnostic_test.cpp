/*
 * Builds diagnostics through their factory functions and compares the result with the exact text a
 * user would read. Two tables pair a deferred factory call with the expected message, help and
 * code, and the second also lists the expected label texts; a loop in the same test builds a row's
 * diagnostic and checks it part by part. Optional parts are compared first for presence and then
 * for content. The remaining tests look at how a message is stored, how placeholders are filled,
 * and how labels are replaced, appended and cloned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kelvo-safe/azu/azu_parser/diagnostic.h"

namespace kelvo::azu {
namespace {

// One row of the first table: a factory call to run later and the text it must yield. The strings
// are plain literals, so a row owns nothing but its callable.
struct CatalogueRow {
  // Runs in the checking loop, not when the table is built. The lambdas capture the test's local
  // span by reference, so a row must not outlive the test body that declares it.
  std::function<DiagPtr()> build;
  const char* message;
  const char* help;  // nullptr: none
  const char* code;  // nullptr: none
};

// Texts as the catalogue lists them.
TEST(Diagnostics, CatalogueTexts) {
  // Shared by the rows that need a position. Nothing in this test reads labels, so the numbers
  // have no effect on the expected values.
  Span s{1, 3};
  // An argument can alter more than the wording. `diagnostic_yield_identifier_in_generator`
  // appears twice: with `true` it must carry the parentheses advice, with `false` it must have no
  // help at all. Where a factory takes text, the expected message shows where that text lands:
  // flag "x" gives "Unexpected flag x in regular expression literal". A new row must list its
  // columns in the order message, help, code.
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
  // Only EXPECT checks are used in this loop, so a mismatch in one row still lets the later rows
  // run and report.
  for (const auto& row : rows) {
    DiagPtr d = row.build();
    EXPECT_EQ(d->text(), row.message);
    // Severity has no column in the row, so a factory with another severity can't be added here
    // without giving the table one.
    EXPECT_EQ(d->severity, 2);
    // Comparing presence as two booleans catches an unexpected help as well as a missing one. The
    // message is streamed because the failure output would otherwise not say which row it came
    // from.
    EXPECT_EQ(d->help.has_value(), row.help != nullptr) << row.message;
    // EXPECT does not stop on failure, so after a presence mismatch this guard keeps the test from
    // reading an absent help or comparing with a null pointer.
    if (d->help && row.help) {
      EXPECT_EQ(d->help->view(), row.help);
    }
    EXPECT_EQ(d->code_number.has_value(), row.code != nullptr) << row.message;
    // Same guard as for help: the content is read only when both the diagnostic and the row have a
    // code.
    if (d->code_number && row.code) {
      EXPECT_EQ(*d->code_number, row.code);
      // Number and scope are separate optional fields. A row lists only the number, as "2730", and
      // any row that has one expects the scope "TS" beside it.
      EXPECT_EQ(*d->code_scope, "TS");
    }
  }
}

// Like the row above, with the expected labels added. The lambdas here also capture spans of the
// enclosing test by reference and must run before it returns.
struct LabelledRow {
  std::function<DiagPtr()> build;
  const char* message;
  const char* help;
  const char* code;
  // The length of this list is itself an expectation: `{nullptr}` means exactly one label that has
  // no text, which differs from having no labels.
  std::vector<const char*> labels;  // label texts in order; nullptr: no text
};

// Statement, class, module and refused-syntax diagnostics: texts, codes and
// labels as the catalogue lists them.
TEST(Diagnostics, StatementAndModuleCatalogue) {
  // Two spans, for the factories that point at two places. The loop compares the number of labels,
  // their order and their texts, not these positions.
  Span a{1, 3}, b{5, 8};
  const char* kInit = "Add an initializer (e.g. ` = undefined`) here";
  // Two rows expect this help: `for await` without `of`, and a for-in head with `await using`.
  const char* kForOf = "Did you mean to use a for...of statement?";
  // Also shared by two rows: a using declaration in a bare case, and a lexical declaration in a
  // single-statement context.
  const char* kBlock = "Wrap this declaration in a block statement";
  // Some rows fix what a caller has to pass. `diagnostic_export_string_without_from` receives the
  // names with their quotes, since they show up unchanged in `export { "a" as "a" }`.
  // `diagnostic_jsx_unexpected_token` takes the character and its entity name apart, and ">" with
  // "gt" gives `{'>'}` or `&gt;`. `diagnostic_duplicate_default_export` takes a list of spans and
  // yields a label for each, so `{a, b}` expects two labels without text.
  const LabelledRow rows[] = {
      {[&] { return diagnostic_return_outside_function(a); },
       "A 'return' statement can only be used within a function body.", nullptr, "1108", {nullptr}},
      {[&] { return diagnostic_illegal_newline(a, b); }, "Illegal newline after throw", nullptr, nullptr,
       {"throw starts here", "A newline is not expected here"}},
      {[&] { return diagnostic_missing_catch_or_finally(a); }, "Missing catch or finally clause",
       "Either unwrap this try block or add catch / finally clause", nullptr, {nullptr}},
      {[&] { return diagnostic_expected_switch_clause(a); }, "Expected switch clause",
       "If this is intended to be the condition for the switch statement, add `case` before it.", nullptr,
       {"`case` or `default` clause expected here"}},
      {[&] { return diagnostic_using_in_case(a); }, "Using declaration cannot appear in the bare case statement.",
       kBlock, nullptr, {nullptr}},
      {[&] { return diagnostic_for_await_without_of(a); },
       "await can only be used in conjunction with `for...of` statements", kForOf, nullptr, {nullptr}},
      {[&] { return diagnostic_for_of_async(a); }, "The left-hand side of a `for...of` statement may not be `async`",
       "Did you mean to use a for await...of statement?", nullptr, {nullptr}},
      {[&] { return diagnostic_for_in_await_using(a); },
       "The left-hand side of a for...in statement cannot be an await using declaration.", kForOf, nullptr, {nullptr}},
      {[&] { return diagnostic_const_without_initializer(a); }, "Missing initializer in const declaration", kInit,
       nullptr, {nullptr}},
      {[&] { return diagnostic_ambient_await_using(a); },
       "'await using' declarations are not allowed in ambient contexts.", nullptr, "1546", {nullptr}},
      {[&] { return diagnostic_lexical_single_statement(a); },
       "Lexical declaration cannot appear in a single-statement context", kBlock, nullptr, {nullptr}},
      {[&] { return diagnostic_export_using_declaration(a, "x"); }, "Using declarations cannot be exported directly.",
       "Remove the `export` here and add `export { x }` as a separate statement to export the declaration", nullptr,
       {nullptr}},
      {[&] { return diagnostic_expected_function_name(a); }, "Expected function name",
       "Function name is required in function declaration or named export", nullptr, {nullptr}},
      {[&] { return diagnostic_multiple_extends(a); }, "Classes can only extend a single class.",
       "Remove the extra base class or use interfaces for multiple inheritance", "1174", {nullptr}},
      {[&] { return diagnostic_extends_after_implements(a, b); }, "'extends' clause must precede 'implements' clause",
       "Move the 'extends' clause before the 'implements' clause", "1173",
       {"'extends' clause found here", "'implements' clause found here"}},
      {[&] { return diagnostic_modifier_order("public", "static", a); },
       "'public' modifier must precede 'static' modifier.", nullptr, "1029", {nullptr}},
      {[&] { return diagnostic_modifier_already_seen("export", a); }, "'export' modifier already seen.",
       "Remove the duplicate modifier.", "1030", {nullptr}},
      {[&] { return diagnostic_const_class_member("const", a); }, "A class member cannot have the 'const' keyword.",
       "Did you mean `readonly`?", "1248", {nullptr}},
      {[&] { return diagnostic_accessor_modifier("declare", a); },
       "'accessor' modifier cannot be used with 'declare' modifier.", nullptr, "1243", {nullptr}},
      {[&] { return diagnostic_abstract_property_initializer("x", a); },
       "Property 'x' cannot have an initializer because it is marked abstract.", nullptr, "1267", {nullptr}},
      {[&] { return diagnostic_optional_and_definite(a); }, "A property cannot be both optional and definite.",
       "Remove either the `?` or the `!`", nullptr, {nullptr}},
      {[&] { return diagnostic_redeclaration("type", a, b); }, "Identifier `type` has already been declared", nullptr,
       nullptr, {"`type` has already been declared here", "It can not be redeclared here"}},
      {[&] { return diagnostic_ts_import_equals(a); }, "'import ... =' can only be used in TypeScript files.",
       "TypeScript transforms 'import ... =' to 'const ... ='", "8002", {nullptr}},
      {[&] { return diagnostic_deferred_named_imports(a); }, "Named imports are not allowed in a deferred import.",
       nullptr, "18059", {nullptr}},
      {[&] { return diagnostic_module_attribute_value(a); },
       "Only string literals are allowed as module attribute values.", "Wrap this with quotes", nullptr, {nullptr}},
      {[&] { return diagnostic_export_string_without_from(a, "\"a\"", "\"a\""); },
       "A string literal cannot be used as an exported binding without `from`",
       "Did you mean `export { \"a\" as \"a\" } from 'some-module'`?", nullptr, {nullptr}},
      {[&] { return diagnostic_duplicated_export("a", a, b); }, "Duplicated export 'a'", nullptr, nullptr,
       {"Export has already been declared here", "It cannot be redeclared here"}},
      {[&] { return diagnostic_duplicate_default_export({a, b}); }, "A module cannot have multiple default exports.",
       nullptr, "2528", {nullptr, nullptr}},
      {[&] { return diagnostic_required_after_optional(b, a); }, "A required element cannot follow an optional element.",
       nullptr, "1257", {"Required element here", "Optional element seen here"}},
      {[&] { return diagnostic_jsx_unexpected_token(">", "gt", a); },
       "Unexpected token. Did you mean `{'>'}` or `&gt;`?", nullptr, nullptr, {nullptr}},
      {[&] { return diagnostic_jsx_closing_tag("a.b", b, a); }, "Expected corresponding JSX closing tag for 'a.b'.",
       nullptr, nullptr, {"Expected `</a.b>`", "Opened here"}},
      {[&] { return diagnostic_jsx_empty_attribute_expression(a); },
       "JSX attributes must only be assigned a non-empty 'expression'.", nullptr, "17000", {nullptr}},
      {[&] { return diagnostic_label_redeclaration("l", a, b); }, "Label `l` has already been declared", nullptr,
       nullptr, {"`l` has already been declared here", "It can not be redeclared here"}},
      {[&] { return diagnostic_formal_parameter_expression("yield", a); },
       "yield expression not allowed in formal parameter", nullptr, nullptr,
       {"yield expression not allowed in formal parameter"}},
  };
  for (const auto& row : rows) {
    DiagPtr d = row.build();
    EXPECT_EQ(d->text(), row.message);
    EXPECT_EQ(d->help.has_value(), row.help != nullptr) << row.message;
    if (d->help && row.help) {
      EXPECT_EQ(d->help->view(), row.help);
    }
    EXPECT_EQ(d->code_number.has_value(), row.code != nullptr) << row.message;
    if (d->code_number && row.code) {
      EXPECT_EQ(*d->code_number, row.code);
    }
    // The label list can be absent altogether. ASSERT ends the test here because the lines below
    // dereference it.
    ASSERT_TRUE(d->labels) << row.message;
    // The loop below counts by the row's list but indexes the diagnostic's list, so the sizes must
    // agree before it starts.
    ASSERT_EQ(d->labels->size(), row.labels.size()) << row.message;
    for (size_t i = 0; i < row.labels.size(); ++i) {
      const auto& text = (*d->labels)[i].text;
      // A label without text is a valid result, written as nullptr in the row, so presence is
      // compared before content.
      EXPECT_EQ(text.has_value(), row.labels[i] != nullptr) << row.message;
      // Reached even after a presence mismatch, so both sides are tested before the text is read.
      if (text && row.labels[i]) {
        EXPECT_EQ(*text, row.labels[i]);
      }
    }
  }
}

TEST(Diagnostics, ConstantTextsAreBorrowedAndPlaceholdersFormatted) {
  DiagPtr plain = diagnostic_unexpected_token({0, 1});
  // A fixed text needs no storage of its own, so the message only refers to it.
  EXPECT_FALSE(plain->message.is_owned());
  // The length is given explicitly because a view built from the bare literal would stop at the
  // null character and be empty.
  DiagPtr filled = diagnostic_invalid_character(std::string_view("\0", 1), {0, 1});
  EXPECT_TRUE(filled->message.is_owned());
  // The null character must survive formatting. The expected length is 21: 19 characters up to and
  // including the first backtick, the null character, and the closing backtick.
  EXPECT_EQ(filled->text(), std::string_view("Invalid Character `\0`", 21));
  // Values are inserted in a single pass. `{b}` becomes the text `{a}`, which is not expanded
  // again to `1`, and `{c}` has no value and stays as written.
  EXPECT_EQ(fill_placeholders("{a}-{b}-{c}", {{"a", "1"}, {"b", "{a}"}}), "1-{a}-{c}");
}

// The steps build on one another: the label counts below depend on what the earlier calls left in
// `d`.
TEST(Diagnostics, LabelOperations) {
  // The span `{5, 5}` is empty, which is how a position at the end of input is marked; the first
  // label therefore has length 0.
  DiagPtr d = diagnostic_expected_closing(",", "]", "EOF", {5, 5}, {0, 1});
  ASSERT_EQ(d->labels->size(), 2u);
  // Exactly one of the two labels is primary: the one where the closing token was expected.
  EXPECT_TRUE((*d->labels)[0].primary);
  EXPECT_EQ((*d->labels)[0].text, "`,` or `]` expected");
  EXPECT_EQ((*d->labels)[0].length, 0u);
  EXPECT_FALSE((*d->labels)[1].primary);
  // Replaces the whole list instead of adding to it: the two labels from the factory become one,
  // and that one has no text.
  diagnostic_with_label(*d, {2, 4});
  ASSERT_EQ(d->labels->size(), 1u);
  EXPECT_FALSE((*d->labels)[0].text);
  // Appends, so the count goes from one to two.
  diagnostic_add_label(*d, label_at({7, 9}, "x"));
  EXPECT_EQ(d->labels->size(), 2u);
  DiagPtr copy = d->clone();
  EXPECT_EQ(copy->text(), d->text());
  EXPECT_EQ(copy->labels->size(), 2u);
  DiagPtr bare = diagnostic_parsing_interrupted();
  // This diagnostic starts with no label list at all, not with an empty one.
  EXPECT_FALSE(bare->labels);
  // Adding must create the missing list first; the count afterwards is 1.
  diagnostic_add_label(*bare, label_at({0, 0}));
  EXPECT_EQ(bare->labels->size(), 1u);
}

}  // namespace
}  // namespace kelvo::azu
