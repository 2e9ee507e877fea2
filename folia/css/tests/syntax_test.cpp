/*
 * Checks the CSS syntax layers from the bottom up: text to tokens, tokens to nested component
 * values and raw rules, and those to typed lengths and calc() trees resolved to pixels.
 * Expectations are mostly tables of input and result, with token lists compared as compact JSON
 * through dump(). The numeric tests use the library's strtod as their reference, and the
 * round-trip tests rely on each token keeping its exact source text. css_preprocess() has to run
 * before css_tokenize() when the input may hold a NUL, since a raw NUL ends the token list. The
 * tests use no fixture, so they can run in any order.
 */
#include <gtest/gtest.h>
#include "testing/shared_data.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "cstd/cstd.h"
#include "folia/css/component.h"
#include "folia/css/document_container.h"
#include "folia/css/length.h"
#include "folia/css/tests/conformance.h"

namespace folia {
namespace {

using testing::component_list_json;

// Tokens as the suite's compact JSON, for readable expectations.
std::string dump(std::string_view css, int mode = parse_mode::kTokens) {
  return sandbox::json_to_string(component_list_json(css_parse_component_values(css, mode)));
}

// Each row pins one branch of the tokenizer. The number type is easy to misread: an exponent makes
// a number "number" even when its value is whole (2E+3), while a percentage reports "integer"
// whatever its digits, so 1.5e2% is 150 and "integer". An unfinished exponent is not part of the
// number, so 1e is the dimension 1 with unit e. Strings, urls and comments left open at the end of
// the input are closed there without an error.
TEST(Tokenizer, Table) {
  struct Case {
    const char* css;
    const char* want;
  } cases[] = {
      {"a/*x*/b", R"j([["ident","a"],["ident","b"]])j"},
      {"/* open", "[]"},
      {"a /**/ b", R"j([["ident","a"]," "," ",["ident","b"]])j"},
      {"10px", R"j([["dimension","10",10,"integer","px"]])j"},
      {"1.5e2%", R"j([["percentage","1.5e2",150,"integer"]])j"},
      {"+.5", R"j([["number","+.5",0.5,"number"]])j"},
      {"1e", R"j([["dimension","1",1,"integer","e"]])j"},
      {"2E+3", R"j([["number","2E+3",2000,"number"]])j"},
      {"-x --x", R"j([["ident","-x"]," ",["ident","--x"]])j"},
      {"--> <!--", R"j(["-->"," ","<!--"])j"},
      {"<!-", R"j(["<","!","-"])j"},
      {"#1a #a1 # #", R"j([["hash","1a","unrestricted"]," ",["hash","a1","id"]," ","#"," ","#"])j"},
      {"\\41 x", R"j([["ident","Ax"]])j"},
      {"\\0 \\110000", "[[\"ident\",\"\xEF\xBF\xBD\xEF\xBF\xBD\"]]"},
      {"\\\nx", R"j(["\\"," ",["ident","x"]])j"},
      {"url( a )", R"j([["url","a"]])j"},
      {"url(a b)", R"j([["error","bad-url"]])j"},
      {"URL(\"a\")", R"j([["function","URL"],["string","a"],")"])j"},
      {"url( 'a')", R"j([["function","url"]," ",["string","a"],")"])j"},
      {"url(a\"b) c", R"j([["error","bad-url"]," ",["ident","c"]])j"},
      {"'abc", R"j([["string","abc"]])j"},
      {"'a\nb'", R"j([["error","bad-string"]," ",["ident","b"],["string",""]])j"},
      {"'a\\\nb'", R"j([["string","ab"]])j"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(c.css), c.want) << c.css;
}

// Short plain numbers are converted without the library; the result must be
// the same float bit for bit, at the digit-count boundary and for the forms
// only the library reads.
TEST(Tokenizer, NumberConversionMatchesFullReading) {
  // The inputs sit on both sides of the 15-digit limit. 3.14159265358979 has 15 digits and is
  // computed as 314159265358979 / 1e14, while 9999999999999999 has 16 and goes to the library.
  // "1.", "1e3", "1.5.3", "2px", " 1" and the empty text also go there, because the short path
  // wants the whole text to be plain digits with a digit after any point. 16777217 is one above
  // 2^24, so it has to be rounded to fit a float.
  const char* cases[] = {"0",      "-0",       "+0",          ".5",          "-.0",          "0.1",
                         "0.85",   "1.4",      "3.14159265358979", "999999999999999", "9999999999999999",
                         "0.000000000000001", "123456789.123456", "16777217", "1.",  "1e3",  "+",
                         "",       "1.5.3",    " 1",          "2px",         "33554431.5"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    float got = css_number_from_text(c);
    float want = cstd::cstd_strtod(c, std::strlen(c)).value;
    // Comparing bytes tells -0 from +0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
  }
}

// The tokenizer gathers a number's digits as it reads them; its value must be
// the full reading's, bit for bit, for numbers, percentages and dimensions.
TEST(Tokenizer, NumericTokenValuesMatchFullReading) {
  // The second column is the part of the token that the library should read, without the unit or
  // percent sign. For "7.e" that is just 7, because a point counts as part of a number only when a
  // digit follows it.
  const struct {
    const char* css;
    const char* number;
  } cases[] = {
      {"0", "0"},           {"-0", "-0"},
      {"+0.5", "+0.5"},     {"-.0", "-.0"},
      {".85%", ".85"},      {"3.14159265358979", "3.14159265358979"},
      {"999999999999999px", "999999999999999"},
      {"9999999999999999", "9999999999999999"},
      {"0.000000000000001", "0.000000000000001"},
      {"123456789.123456", "123456789.123456"},
      {"16777217", "16777217"}, {"33554431.5em", "33554431.5"},
      {"1e3", "1e3"},       {"2E+3%", "2E+3"},
      {"-1.5e-3x", "-1.5e-3"}, {"7.e", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    CssTokens tokens = css_tokenize(c.css);
    ASSERT_FALSE(tokens.empty());
    // Only the first token is checked; "7.e", for one, leaves a point and a name behind it.
    const CssToken& t = tokens[0];
    ASSERT_TRUE(t.kind == tok::kNumber || t.kind == tok::kPercentage || t.kind == tok::kDimension);
    float want = cstd::cstd_strtod(c.number, std::strlen(c.number)).value;
    EXPECT_EQ(std::memcmp(&t.value, &want, sizeof want), 0) << t.value << " vs " << want;
  }
}

TEST(Tokenizer, PreprocessAndRawRoundTrip) {
  // The length is given because the text holds a NUL that would otherwise end it early. CR LF
  // becomes one line feed, a lone CR or form feed becomes one each, and the NUL becomes U+FFFD.
  // The expected literal is split before "e" because a hex escape would take that letter as
  // another digit.
  EXPECT_EQ(css_preprocess(std::string("a\r\nb\rc\fd\0e", 10)), "a\nb\nc\nd\xEF\xBF\xBD" "e");
  // Every suite input: the raw texts concatenate to the preprocessed input
  // without its comments.
  QM_SHARED_DATA_OR_SKIP(path, "css-parsing-tests/component_value_list.json");
  auto data = sandbox::json_parse(testing::read_test_file(path), 4096);
  ASSERT_TRUE(data);
  // Steps by two because the inputs are the entries at even positions.
  for (std::size_t i = 0; i < data->as_array().size(); i += 2) {
    std::string text = css_preprocess(data->as_array()[i].as_string());
    std::string no_comments;
    for (std::size_t p = 0; p < text.size();) {
      if (text.compare(p, 2, "/*") == 0) {
        std::size_t end = text.find("*/", p + 2);
        p = end == std::string::npos ? text.size() : end + 2;
      } else {
        no_comments.push_back(text[p++]);
      }
    }
    // Comments inside strings and urls are part of the token, so compare
    // only where no quote or url is involved.
    if (text.find_first_of("\"'") != std::string::npos || text.find("url") != std::string::npos) continue;
    // Comments are skipped before a token's start is recorded, so they appear in no token's source
    // text. Every other byte belongs to exactly one token.
    EXPECT_EQ(css_tokens_to_text(css_tokenize(text)), no_comments) << text;
  }
}

// Source texts on both sides of the inline size survive copies, moves,
// appends and assignment from themselves.
TEST(Tokenizer, RawTextInlineAndLong) {
  const std::vector<std::string> texts{"",          "a",           "ab",           "abc",          "abcd",
                                       "abcdefg",   "abcdefgh",    "abcdefghijk",  "123456789012", "1234567890123",
                                       std::string(300, 'x')};
  for (const std::string& text : texts) {
    CssRawText r(text);
    CssRawText copy = r;
    CssRawText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    // Stricter than the standard library's promise for moved-from objects: the source must be
    // empty, not merely valid.
    EXPECT_TRUE(copy.empty());
    moved += "px";
    EXPECT_EQ(moved.view(), text + "px");
    // The right side is a view into the object being assigned. For long texts this works because
    // assign_long() copies the new bytes before it releases the old block; the reverse order would
    // read freed memory.
    moved = moved.view().substr(1);
    EXPECT_EQ(moved.view(), (text + "px").substr(1));
    // A second name for r, which makes the next statement a self-assignment.
    const CssRawText& same = r;
    r = same;
    EXPECT_EQ(r.view(), text);
    moved = std::move(r);
    EXPECT_EQ(std::string(moved), text);
  }
}

// A long sheet's token list is sized from samples of it; one sparse where
// it is sampled and dense elsewhere still gives every token, in order.
TEST(Tokenizer, LongSheetsKeepEveryToken) {
  // Both orders give a text of over 400,000 bytes, far beyond the 64 KiB above which run() sizes
  // its list by sampling.
  for (bool dense_first : {false, true}) {
    std::string sparse, dense;
    while (sparse.size() < 200'000) sparse += "\"" + std::string(1000, 's') + "\" ";
    std::size_t units = 0;
    for (; dense.size() < 200'000; ++units) dense += "a{b:1}";
    // The added space is a whitespace token of its own, which the count below allows for.
    const std::string text = dense_first ? dense + " " + sparse : sparse + dense;
    CssTokens tokens = css_tokenize(text);
    // A sparse unit is 1003 bytes (1000 letters, two quotes, a space) and gives two tokens, the
    // string and the space. A dense unit gives six, one per byte. With 200 sparse units and 33,334
    // dense ones that is 400 + 200,004 tokens, plus one when the dense part comes first.
    EXPECT_EQ(tokens.size(), 2 * (sparse.size() / 1003) + 6 * units + (dense_first ? 1 : 0));
    EXPECT_EQ(css_tokens_to_text(tokens), text);
  }
}

TEST(Tokenizer, DecoderStaysInsideItsInput) {
  // Cut-short sequences at the very end of an exactly sized heap buffer.
  for (const char* bytes : {"\xE2\x82", "\xF0\x9F\x98", "\xC3", "\x80", "\xFF"}) {
    std::size_t n = std::strlen(bytes);
    // Exactly n bytes with no terminating NUL, so a decoder that trusts the length promised by a
    // lead byte would read outside the allocation.
    auto buf = std::make_unique<char[]>(n);
    std::memcpy(buf.get(), bytes, n);
    std::string_view text(buf.get(), n);
    std::size_t pos = 0;
    // Zero is the decoder's end signal. A cut-short sequence still gives a nonzero value from the
    // bytes it has: E2 82 decodes to 0x82.
    while (css_next_code_point(text, pos) != 0) {
    }
    // Shows that the zero came from the end of the text and not from a sequence that decoded to 0
    // earlier.
    EXPECT_EQ(pos, n);
    CssTokens t = css_tokenize(text);
    // Source texts are slices of the input bytes, so malformed input comes back unchanged although
    // the decoded names differ from it.
    EXPECT_EQ(css_tokens_to_text(t), text);
  }
}

// Tokens read one at a time are those of the whole list, field by field,
// up to the same end (comments, NULs and malformed bytes included).
TEST(Tokenizer, ReaderGivesTheTokensOfTheWholeList) {
  const std::string texts[] = {
      "",
      "/* only a comment */",
      "a/**/b /* open",
      "a{b:1.5e3px!important}/**/",
      std::string("x\0y", 3),
      "\xff\xfe q \xe2\x82",
      "url( a\\)b ) url(x y) 'str\nnext' \"\\\n\" #id #1a -->\t<!-- @media",
      "\\30 x -\\ -- --a 12% +.5 -7e-2 1e 0x u+1 .",
      std::string(20000, ' ') + "z",
  };
  for (const std::string& raw : texts) {
    // Without this step the NUL in one of the inputs would end both token lists early, and the
    // text after it would go untested.
    const std::string text = css_preprocess(raw);
    const CssTokens listed = css_tokenize(text);
    // Built from a view of the text instead of a finished token list, so the text has to outlive
    // the stream.
    CssTokenStream read{std::string_view(text)};
    std::size_t i = 0;
    for (; !read.at_end(); ++i) {
      const CssToken t = read.take();
      // Stops the test before listed[i] could be read out of range, should the reader give too
      // many tokens.
      ASSERT_LT(i, listed.size()) << raw;
      const CssToken& want = listed[i];
      EXPECT_EQ(t.kind, want.kind) << raw << " token " << i;
      EXPECT_EQ(t.name, want.name) << raw << " token " << i;
      EXPECT_EQ(t.raw.view(), want.raw.view()) << raw << " token " << i;
      // Compared as bits so that the sign of zero counts too.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(t.value), std::bit_cast<std::uint32_t>(want.value)) << raw;
      EXPECT_EQ(t.number_type, want.number_type) << raw << " token " << i;
      EXPECT_EQ(t.hash_is_id, want.hash_is_id) << raw << " token " << i;
    }
    // Catches a reader that stops too soon, which the checks inside the loop cannot see.
    EXPECT_EQ(i, listed.size()) << raw;
    EXPECT_EQ(read.peek().kind, tok::kEof);
  }
}

TEST(Tokenizer, TokensToTextSpaced) {
  CssTokens list = css_parse_component_values("f(a,b) [x]", parse_mode::kNestedNoWhitespace);
  // The space between the two items was dropped in parsing, so joining source texts does not bring
  // it back.
  EXPECT_EQ(css_tokens_to_text(list), "f(a,b)[x]");
  // Spacing goes between neighbours at every level, but not just inside the brackets.
  EXPECT_EQ(css_tokens_to_text(list, -1, true), "f(a , b) [x]");
  // The count is of top-level items: the function with its arguments is one, and the block after
  // it is left out.
  EXPECT_EQ(css_tokens_to_text(list, 1, false), "f(a,b)");
}

TEST(ComponentValues, Nesting) {
  // Blocks still open at the end of the input are closed there, with what they hold kept.
  EXPECT_EQ(dump("f(a (b", parse_mode::kNested), R"j([["function","f",["ident","a"]," ",["()",["ident","b"]]]])j");
  // A closing bracket that does not match the open block stays in it as an ordinary token.
  EXPECT_EQ(dump("[a)]", parse_mode::kNested), R"j([["[]",["ident","a"],")"]])j");
  // Goes past the nesting limit by one level. The "y" after the brackets shows that they are still
  // paired up correctly beyond it.
  std::string deep = std::string(130, '(') + "x" + std::string(130, ')') + "y";
  CssTokens list = css_parse_component_values(deep, parse_mode::kNested);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "y");
  const CssToken* t = &list[0];
  for (int level = 1; level < 129; ++level) {
    ASSERT_EQ(t->kind, tok::kParenBlock);
    ASSERT_EQ(t->children.size(), 1u) << level;
    t = &t->children[0];
  }
  // After 128 steps down from the first block this is the 129th. It is kept but empty: the 130th
  // block and the "x" inside it are dropped.
  EXPECT_EQ(t->kind, tok::kParenBlock);
  EXPECT_TRUE(t->children.empty());
}

TEST(ComponentValues, WhitespaceKeepRule) {
  CssTokens list = css_parse_component_values("a > = b", parse_mode::kNested);
  css_drop_whitespace(list, true);
  // With true, the space between ">" and "=" stays, since removing it would make the text read as
  // ">=".
  EXPECT_EQ(css_tokens_to_text(list), "a> =b");
  list = css_parse_component_values("a > = b", parse_mode::kNested);
  css_drop_whitespace(list, false);
  EXPECT_EQ(css_tokens_to_text(list), "a>=b");
  // Two whitespace items split by a comment: in place, the second one sees
  // ">" as the last kept item; a long list looks at its unfiltered neighbour.
  list = css_parse_component_values("> /**/ =", parse_mode::kNested);
  css_drop_whitespace(list, true);
  EXPECT_EQ(css_tokens_to_text(list), "> =");
  std::string long_text;
  // Makes 60 tokens, which with the four that follow is enough for the long-list path.
  for (int i = 0; i < 30; ++i) long_text += "a ";
  list = css_parse_component_values(long_text + "> /**/ =", parse_mode::kNested);
  css_drop_whitespace(list, true);
  EXPECT_EQ(css_tokens_to_text(list), std::string(30, 'a') + ">=");
}

TEST(ComponentValues, RawRules) {
  // The flag says whether the rules are at the top level of a sheet. There "<!--" and "-->" are
  // skipped; elsewhere they become part of the next rule's prelude, as the last two checks show.
  auto rules = [](std::string_view css, bool top) {
    CssTokenStream s(css_tokenize(css_preprocess(css)));
    sandbox::JsonValue::Array out;
    for (const CssRawRule& r : css_consume_rule_list(s, top)) out.push_back(testing::raw_rule_json(r));
    return sandbox::json_to_string(sandbox::JsonValue(std::move(out)));
  };
  // An at-rule ended by a semicolon has null for its block, which differs from the empty list of
  // an empty block.
  EXPECT_EQ(rules("@import 'x';", true), R"j([["at-rule","import",[" ",["string","x"]],null]])j");
  EXPECT_EQ(rules("@media screen { a { } }", true),
            R"j([["at-rule","media",[" ",["ident","screen"]," "],[" ",["ident","a"]," ",["{}"," "]," "]]])j");
  EXPECT_EQ(rules("a { b", true), R"j([["qualified rule",[["ident","a"]," "],[" ",["ident","b"]]]])j");
  // A qualified rule that reaches the end of the input without a block is dropped, while one whose
  // block is merely unclosed is kept.
  EXPECT_EQ(rules("a b", true), "[]");
  EXPECT_EQ(rules("<!-- a{} -->", true), R"j([["qualified rule",[["ident","a"]],[]]])j");
  EXPECT_EQ(rules("<!-- a{}", false), R"j([["qualified rule",["<!--"," ",["ident","a"]],[]]])j");
}

TEST(ComponentValues, Queries) {
  // Returns a copy of the first item, because the list it comes from is gone when the lambda ends.
  auto one = [](std::string_view css) { return css_parse_component_values(css, parse_mode::kNestedNoWhitespace)[0]; };
  EXPECT_EQ(css_token_ident_text(one("Color")), "color");
  // Custom property names are case-sensitive, so a name starting with "--" is not lowercased.
  EXPECT_EQ(css_token_ident_text(one("--Main")), "--Main");
  EXPECT_EQ(css_token_ident_text(one("'x'")), "");
  std::vector<std::string_view> kw = css_keyword_list("normal;bold");
  EXPECT_EQ(token_keyword_index(one("BOLD"), kw).value, 1);
  EXPECT_FALSE(token_keyword_index(one("'bold'"), kw).found);
  EXPECT_EQ(token_keyword_index(one("normal"), kw, 1).value, 1);
  // The search goes into nested blocks and ignores case, but wants a function: the bare name in
  // the next check does not count.
  EXPECT_TRUE(css_tokens_have_var(css_parse_component_values("calc(1px + (VAR(--y)))", parse_mode::kNested)));
  EXPECT_FALSE(css_tokens_have_var(css_parse_component_values("calc(1px + var)", parse_mode::kNested)));
  EXPECT_EQ(css_split_at_commas({}).size(), 1u);
  // The comma inside the parentheses belongs to that block, and the trailing comma adds an empty
  // last part. An empty list likewise gives one empty part, not none.
  EXPECT_EQ(css_split_at_commas(css_parse_component_values("a,(b,c),", parse_mode::kNested)).size(), 3u);
}

TEST(ComponentValues, TypedValues) {
  using namespace value_flag;
  std::vector<std::string_view> kw = {"auto", "none"};
  // A plain zero passes as a length but not as a percentage, and any other plain number needs a
  // unit. -0px passes the non-negative check because -0 is not below zero. A calc() that mixes
  // lengths and percentages needs both flags.
  struct Case {
    const char* css;
    int flags;
    bool ok;
    std::int32_t unit;
    float value;
  } cases[] = {
      {"0", kLength, true, unit::kNone, 0},     {"5", kLength, false, 0, 0},
      {"5px", kLength, true, unit::kPx, 5},     {"5PX", kLength, true, unit::kPx, 5},
      {"5%", kLength, false, 0, 0},             {"5dpi", kLength, false, 0, 0},
      {"1.5", kNumber | kInteger, false, 0, 0}, {"2", kNumber | kInteger, true, unit::kNone, 2},
      {"-1px", kLength | kNonNegative, false, 0, 0},
      {"-0px", kLength | kNonNegative, true, unit::kPx, 0},
      {"50%", kPercentage, true, unit::kPercent, 50},
      {"0", kPercentage, false, 0, 0},
      {"calc(10px + 5%)", kLength | kPercentage, true, unit::kCalc, 0},
      {"calc(10px + 5%)", kLength, false, 0, 0},
      {"calc(3)", kLength | kPercentage, false, 0, 0},
      {"'x'", kLength | kPercentage | kNumber, false, 0, 0},
  };
  for (const Case& c : cases) {
    // A value that no row produces, so that a failed parse can be seen to leave its output alone.
    CssLength l = CssLength::make(unit::kEm, 7);
    CssToken t = css_parse_component_values(c.css, parse_mode::kNestedNoWhitespace)[0];
    EXPECT_EQ(css_value_from_tokens(l, t, c.flags, kw), c.ok) << c.css;
    if (c.ok) {
      EXPECT_EQ(l.unit, c.unit) << c.css;
      // A calc() result keeps its content in a tree, so there is no single value to compare.
      if (c.unit != unit::kCalc) {
        EXPECT_EQ(l.value, c.value) << c.css;
      }
    } else {
      EXPECT_EQ(l, CssLength::make(unit::kEm, 7)) << c.css;  // unchanged on failure
    }
  }
  CssLength l;
  CssToken autos = css_parse_component_values("Auto", parse_mode::kNested)[0];
  // Keywords are matched without regard to case and need no flag, only the list; with an empty
  // list the same token is refused.
  ASSERT_TRUE(css_value_from_tokens(l, autos, 0, kw));
  EXPECT_EQ(l.is_keyword, 1);
  EXPECT_EQ(l.keyword, 0);
  EXPECT_FALSE(css_value_from_tokens(l, autos, 0, {}));
  // A tree above 128 nodes parses but is refused.
  std::string big = "calc(1px";
  // Each round adds a min() node and four lengths. With the first length and the sum itself that
  // makes 2 + 30 * 5 = 152 nodes.
  for (int i = 0; i < 30; ++i) big += " + min(1px, 2px, 3px, 4px)";
  big += ")";
  CssToken bt = css_parse_component_values(big, parse_mode::kNested)[0];
  EXPECT_FALSE(css_value_from_tokens(l, bt, kLength | kPercentage));
}

struct Calc {
  bool ok;
  CssCalcNode tree;
};
Calc parse_calc(std::string_view css) {
  // In "100%-10px" the tokenizer reads "-10px" as one signed dimension, so the parser finds two
  // values with no operator between them and fails.
  CssTokens list = css_parse_component_values(css, parse_mode::kNested);
  Calc c;
  std::size_t pos = 0;
  c.ok = css_length_parse_unary(list, pos, c.tree, 0);
  return c;
}

// The base is what percentages are taken of: 100% - 10px at 200 gives 190. In clamp() the lower
// bound wins over the upper, so clamp(5px, 1px, 3px) is 5. Division by zero is refused at parse
// time, even when the zero comes from a bracket such as (1 - 1).
TEST(Calc, ParseAndEvaluate) {
  struct Case {
    const char* css;
    bool ok;
    float base;
    float want;
  } cases[] = {
      {"calc(100% - 10px)", true, 200, 190},   {"calc(100%-10px)", false, 0, 0},
      {"calc(2 * 10px)", true, 0, 20},         {"calc(10px * 2)", true, 0, 20},
      {"calc(10px / 4)", true, 0, 2.5},        {"calc(10px / 0)", false, 0, 0},
      {"calc(10px * 2px)", false, 0, 0},       {"clamp(1px, 5px, 3px)", true, 0, 3},
      {"clamp(1px, 2px)", false, 0, 0},        {"min(1px)", true, 0, 1},
      {"max(1px, 2px, 3px)", true, 0, 3},      {"min(1px,)", false, 0, 0},
      {"min(1px 2px)", false, 0, 0},           {"calc((1px + 2px) * 3)", true, 0, 9},
      {"calc(1in)", true, 0, 1},               {"calc(1px + foo)", false, 0, 0},
      {"calc(2 * 3 * 1px)", true, 0, 6},       {"clamp(5px, 1px, 3px)", true, 0, 5},
      // A bracketed expression of numbers is one number on either side of "*" or "/".
      {"calc(100% - 10px * (3 - 1))", true, 300, 280},
      {"calc((2 + 2) * 10px + 5%)", true, 100, 45},
      {"calc(100px / (2 + 3))", true, 0, 20},  {"calc(10px * (1 - 1 * 2))", true, 0, -10},
      {"calc(10px / (1 - 1))", false, 0, 0},   {"calc(10px * (1px - 1))", false, 0, 0},
      {"calc(10px * min(2, 3))", true, 0, 20},
  };
  for (const Case& c : cases) {
    Calc r = parse_calc(c.css);
    EXPECT_EQ(r.ok, c.ok) << c.css;
    if (r.ok && c.ok) {
      // Without a context units are not converted, which is why calc(1in) gives 1 here and 96 in
      // UnitConversion.
      EXPECT_FLOAT_EQ(css_length_to_px(r.tree, nullptr, c.base), c.want) << c.css;
    }
  }
  Calc sum = parse_calc("calc(100% - 10px)");
  EXPECT_EQ(sum.tree.kind, CssCalcNode::kSum);
  // Subtraction is stored as a sign for each operand, the first included.
  EXPECT_EQ(sum.tree.signs, (std::vector<std::int8_t>{1, -1}));
  Calc product = parse_calc("calc(2 * 10px)");
  ASSERT_EQ(product.tree.kind, CssCalcNode::kProduct);
  // The plain number of a product is folded into its value, which leaves the length as the
  // operand.
  EXPECT_EQ(product.tree.value, 2);
  EXPECT_EQ(product.tree.operands[0].unit, unit::kPx);
  EXPECT_TRUE(parse_calc("calc(3)").tree.is_plain_number());
}

TEST(Calc, Limits) {
  // The count is of brackets inside calc(), so calc() itself comes on top of it.
  auto nested = [](int blocks) { return "calc(" + std::string(blocks, '(') + "1px" + std::string(blocks, ')') + ")"; };
  // A browser's limits: 32 levels and more parse, 100 do not.
  for (const int blocks : {15, 16, 32, 99}) EXPECT_TRUE(parse_calc(nested(blocks)).ok) << blocks;
  EXPECT_FALSE(parse_calc(nested(100)).ok);
  std::string args = "1px";
  // Brings the list to 32 arguments, the most min() takes; the last check adds one more.
  for (int i = 1; i < 32; ++i) args += ",1px";
  EXPECT_TRUE(parse_calc("min(" + args + ")").ok);
  EXPECT_FALSE(parse_calc("min(" + args + ",1px)").ok);
}

TEST(Calc, UnitConversion) {
  LengthContext ctx;
  ctx.units.viewport_width = 800;
  ctx.units.viewport_height = 600;
  ctx.units.root_font_size = 10;
  ctx.font.size = 20;
  ctx.font.x_height = 9;
  ctx.font.ch_width = 11;
  EXPECT_FLOAT_EQ(css_length_to_px(parse_calc("calc(1in)").tree, &ctx, 0), 96);
  struct Case {
    std::int32_t unit;
    float value;
    float want;
  } cases[] = {
      {unit::kPercent, 50, 50},  {unit::kIn, 1, 96},    {unit::kCm, 2.54f, 96}, {unit::kMm, 25.4f, 96},
      {unit::kPt, 72, 96},       {unit::kPc, 6, 96},    {unit::kEm, 2, 40},     {unit::kEx, 2, 18},
      {unit::kPx, 3, 3},         {unit::kVw, 10, 80},   {unit::kVh, 10, 60},    {unit::kVmin, 10, 60},
      {unit::kVmax, 10, 80},     {unit::kRem, 2, 20},   {unit::kCh, 2, 22},     {unit::kNone, 4, 4},
      {unit::kPx, 1e30f, 33554432},
  };
  for (const Case& c : cases) {
    // Percentages are taken of 100. The tolerance is for units such as 2.54cm, which a float
    // cannot hold exactly. The last row shows the clamp at 33554432, which is 2^25.
    EXPECT_NEAR(layout_resolve_length_clamped(ctx.units, CssLength::make(c.unit, c.value), ctx.font, 100), c.want, 1e-3) << c.unit;
  }
  EXPECT_EQ(layout_resolve_length_clamped(ctx.units, CssLength::keyword_at(1), ctx.font, 100), 0);
  CssLength nan = CssLength::make(unit::kPercent, std::nanf(""));
  // NaN must become 0 here, as it would otherwise spread through later arithmetic.
  EXPECT_EQ(css_length_against_base(nan, 10), 0);
  EXPECT_EQ(css_length_against_base(CssLength::make(unit::kPercent, 1e30f), 10), 33554432);
}

TEST(Calc, ResolveToPixels) {
  UnitsContext units;
  FontMetrics font;
  auto resolve = [&](std::string_view css) {
    CssLength l;
    CssToken t = css_parse_component_values(css, parse_mode::kNestedNoWhitespace)[0];
    std::vector<std::string_view> kw = {"auto"};
    // EXPECT and not ASSERT, because gtest's fatal checks cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(css_value_from_tokens(l, t, value_flag::kLength | value_flag::kPercentage | value_flag::kNumber, kw));
    css_length_resolve_px(units, l, font);
    return l;
  };
  // The default font size is 16, so 2em is 32px.
  EXPECT_EQ(resolve("2em"), CssLength::px(32));
  // No base is known at this stage, so percentages pass through unchanged.
  EXPECT_EQ(resolve("50%"), CssLength::make(unit::kPercent, 50));
  EXPECT_EQ(resolve("auto"), CssLength::keyword_at(0));
  // A calc() without percentages collapses to a plain pixel length: 96 + 4 = 100.
  EXPECT_EQ(resolve("calc(1in + 4px)"), CssLength::px(100));
  EXPECT_EQ(resolve("3"), CssLength::px(3));
  // The divisor is tiny but not zero, so parsing succeeds, and the huge quotient has to end up as
  // 0.
  EXPECT_EQ(resolve("calc(1px / 0.0000000000000000000000000000000000000001)"), CssLength::px(0));

  CssLength l;
  CssToken t = css_parse_component_values("calc(50% + 2em)", parse_mode::kNestedNoWhitespace)[0];
  ASSERT_TRUE(css_value_from_tokens(l, t, value_flag::kLength | value_flag::kPercentage));
  // Keeps hold of the tree as parsed, to compare it with what resolving leaves behind.
  auto original = l.calc;
  css_length_resolve_px(units, l, font);
  ASSERT_EQ(l.unit, unit::kCalc);
  // Resolving puts a new tree in place instead of editing the old one, because other values may
  // share it. The percentage keeps the result a calc(), with only the 2em turned into 32px.
  EXPECT_NE(l.calc, original);
  EXPECT_EQ(l.calc->operands[1].unit, unit::kPx);
  EXPECT_EQ(l.calc->operands[1].value, 32);
  EXPECT_EQ(original->operands[1].unit, unit::kEm);  // the shared tree is untouched
}

}  // namespace
}  // namespace folia
