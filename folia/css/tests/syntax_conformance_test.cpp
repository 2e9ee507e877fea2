/*
 * Runs JSON conformance suites against the CSS tokenizer, parser and sheet decoder. Each test
 * hands run_suite a function that turns one input into result JSON, and input that cannot be read
 * becomes an error value instead of stopping the test. Component value and declaration tests start
 * from parse(), while rule list and sheet tests go through rules_of_text(), which also checks that
 * two ways of reading rules agree. The An+B test reaches its grammar through the selector parser.
 */
#include <gtest/gtest.h>

#include "folia/css/component.h"
#include "folia/css/tests/conformance.h"

namespace folia::testing {
namespace {

using sandbox::JsonValue;

constexpr double kFloatTolerance = 1e-6;

CssTokens parse(const JsonValue& input) { return css_parse_component_values(input.as_string(), parse_mode::kNested); }

// The result is an ordinary array such as ["error", "empty"], so a rejected input is returned like
// any other answer.
JsonValue error(const char* what) { return JsonValue(JsonValue::Array{JsonValue("error"), JsonValue(what)}); }

// Only the ends are trimmed; whitespace between values stays and counts as an entry. The back goes
// first, so a list of nothing but whitespace is already empty when the front is scanned and the
// erase removes nothing.
void trim_whitespace(CssTokens& list) {
  while (!list.empty() && list.back().kind == tok::kWhitespace) list.pop_back();
  std::size_t i = 0;
  while (i < list.size() && list[i].kind == tok::kWhitespace) ++i;
  list.erase(list.begin(), list.begin() + static_cast<long>(i));
}

TEST(SyntaxConformance, ComponentValueList) {
  run_suite("component_value_list.json", "component_value_list.json",
            [](const JsonValue& in) { return component_list_json(parse(in)); }, kFloatTolerance);
}

TEST(SyntaxConformance, OneComponentValue) {
  run_suite("one_component_value.json", "one_component_value.json", [](const JsonValue& in) {
    CssTokens list = parse(in);
    trim_whitespace(list);
    if (list.empty()) return error("empty");
    // For input "a b" the trimmed list holds a, whitespace and b, so its size is 3 and it ends
    // here.
    if (list.size() > 1) return error("extra-input");
    return component_json(list[0]);
  }, kFloatTolerance);
}

// The rules as the sheet parser reads them (each token read from the text as
// a rule takes it), which must be those read from the whole token list.
JsonValue rules_of_text(const std::string& decoded, bool top_level) {
  const std::string text = css_preprocess(decoded);
  CssTokenStream listed(css_tokenize(text));
  JsonValue::Array from_list;
  for (const CssRawRule& r : css_consume_rule_list(listed, top_level)) from_list.push_back(raw_rule_json(r));
  // This stream reads through a view of text, so text must be a named local that outlives it.
  CssTokenStream read{std::string_view(text)};
  JsonValue::Array from_text;
  // Each rule is turned into JSON inside the callback, so nothing here relies on it once the
  // callback returns.
  css_consume_rules(read, top_level, [&](CssRawRule& r) { from_text.push_back(raw_rule_json(r)); });
  JsonValue listed_json(std::move(from_list)), read_json(std::move(from_text));
  // EXPECT is needed because ASSERT cannot be used in a function that returns a value. The text
  // reading is returned even after a mismatch.
  EXPECT_EQ(sandbox::json_to_string(read_json), sandbox::json_to_string(listed_json)) << decoded;
  return read_json;
}

// The flag is the one difference between the RuleList and Stylesheet tests. In CSS Syntax, CDO and
// CDC tokens are skipped at the top level of a sheet but not in a nested rule list.
JsonValue rules_json(const JsonValue& in, bool top_level) { return rules_of_text(in.as_string(), top_level); }

TEST(SyntaxConformance, RuleList) {
  run_suite("rule_list.json", "rule_list.json", [](const JsonValue& in) { return rules_json(in, false); },
            kFloatTolerance);
}

TEST(SyntaxConformance, Stylesheet) {
  run_suite("stylesheet.json", "stylesheet.json", [](const JsonValue& in) { return rules_json(in, true); },
            kFloatTolerance);
}

TEST(SyntaxConformance, OneRule) {
  run_suite("one_rule.json", "one_rule.json", [](const JsonValue& in) {
    CssTokenStream stream(css_tokenize(css_preprocess(in.as_string())));
    while (stream.peek().kind == tok::kWhitespace) stream.take();
    // Whitespace is skipped before this check, so blank input is reported as empty and not as
    // invalid.
    if (stream.at_end()) return error("empty");
    JsonValue result;
    if (stream.peek().kind == tok::kAtKeyword) {
      result = raw_rule_json(css_consume_at_rule(stream));
    } else if (auto rule = css_consume_qualified_rule(stream)) {
      result = raw_rule_json(*rule);
    } else {
      return error("invalid");
    }
    while (stream.peek().kind == tok::kWhitespace) stream.take();
    // For "a{} b{}" the first rule is read, the space is skipped and b is left, which gives
    // extra-input; "a{} " passes.
    if (!stream.at_end()) return error("extra-input");
    return result;
  }, kFloatTolerance);
}

}  // namespace
}  // namespace folia::testing

#include "folia/css/declaration.h"

namespace folia::testing {
namespace {

JsonValue declaration_json(const CssRawDeclaration& d) {
  return JsonValue(JsonValue::Array{JsonValue("declaration"), JsonValue(d.name), component_list_json(d.value),
                                    JsonValue(d.important)});
}

// Rules and declarations share one array in the order the reader returns them, and is_rule decides
// which member of the item is used.
JsonValue block_items_json(const JsonValue& in) {
  JsonValue::Array out;
  for (const CssBlockItem& item : css_read_block_items(parse(in))) {
    out.push_back(item.is_rule ? raw_rule_json(item.rule) : declaration_json(item.declaration));
  }
  return JsonValue(std::move(out));
}

TEST(SyntaxConformance, DeclarationList) {
  run_suite("declaration_list.json", "declaration_list.json", block_items_json, kFloatTolerance);
}

TEST(SyntaxConformance, OneDeclaration) {
  run_suite("one_declaration.json", "one_declaration.json", [](const JsonValue& in) {
    CssTokens list = parse(in);
    std::size_t i = 0;
    while (i < list.size() && list[i].kind == tok::kWhitespace) ++i;
    if (i >= list.size()) return error("empty");
    // The first token after whitespace must be an identifier, so input starting with an at-keyword
    // is refused before the block reader sees it.
    if (list[i].kind != tok::kIdent) return error("invalid");
    std::vector<CssBlockItem> items = css_read_block_items(std::move(list));
    // No items, several items or a nested rule all give invalid; unlike OneRule, this test has no
    // extra-input answer.
    if (items.size() != 1 || items[0].is_rule) return error("invalid");
    return declaration_json(items[0].declaration);
  }, kFloatTolerance);
}

}  // namespace
}  // namespace folia::testing

#include "folia/css/selector.h"
#include "folia/css/stylesheet.h"

namespace folia::testing {
namespace {

TEST(SyntaxConformance, StylesheetBytes) {
  run_suite("stylesheet_bytes.json", "stylesheet_bytes.json", [](const JsonValue& in) {
    // Code points 0 to 255 stand for the bytes of the same value.
    std::string bytes;
    std::size_t pos = 0;
    const std::string& text = json_object_get(in, "css_bytes")->as_string();
    while (pos < text.size()) {
      std::uint32_t cp = css_next_code_point(text, pos);
      // Without this step pos would stay on the NUL and the loop would not end. The zero byte
      // itself is still appended below.
      if (cp == 0) ++pos;  // a NUL byte reads as the end; step over it
      // U+00FF takes two bytes in the UTF-8 JSON text but becomes the single byte FF here.
      bytes.push_back(static_cast<char>(cp));
    }
    std::string decoded = css_decode_sheet_bytes(bytes);
    // The label comes from the leading bytes alone, not from the decoder: input without a UTF-16
    // byte order mark is labelled utf-8. The decoder is tested through the rules read from its
    // text.
    const char* encoding = bytes.starts_with("\xFF\xFE") ? "utf-16le" : bytes.starts_with("\xFE\xFF") ? "utf-16be"
                                                                                                       : "utf-8";
    return JsonValue(JsonValue::Array{rules_of_text(decoded, true), JsonValue(encoding)});
  }, kFloatTolerance);
}

TEST(SyntaxConformance, AnPlusB) {
  run_suite("An+B.json", "An+B.json", [](const JsonValue& in) {
    // As the :nth-child() argument reader sees it.
    StringIdTable names;
    seed_name_table(names);
    // The input is wrapped as a whole selector because the reader starts at the colon, at pos 0.
    // An input of 2n+1 should yield step 2 and offset 1.
    CssTokens fn = css_parse_component_values(":nth-child(" + in.as_string() + ")", parse_mode::kNested);
    SelectorCounters counters;
    std::size_t pos = 0;
    CssSimpleSelector s = pseudo_class_parse(names, fn, pos, 0, counters);
    // An empty name marks a selector that was not accepted, and the answer is then a default
    // JsonValue instead of a pair.
    if (s.name == names::kEmptyName) return JsonValue();
    return JsonValue(JsonValue::Array{JsonValue(static_cast<double>(s.nth_step)),
                                      JsonValue(static_cast<double>(s.nth_offset))});
  }, 0, false);
}

}  // namespace
}  // namespace folia::testing
