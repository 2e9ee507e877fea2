/*
 * Checks a quick tokenizer for transform values against the general one. It either accepts a text
 * and fills in the tokens, or refuses it and leaves the output empty. A refusal does not mean that
 * the value is invalid, since calc() and skew() are refused too. Chosen examples fix the accepted
 * and refused forms, and a random comparison then checks that accepted texts give the same tokens
 * as the general tokenizer.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "folia/css/component.h"
#include "folia/css_effects/fast_transform.h"

namespace folia {
namespace {

// The tokens as text: kind, name, raw text, value and fraction flag, with
// function arguments in brackets.
std::string describe(const CssTokens& tokens) {
  std::string out;
  for (const CssToken& t : tokens) {
    out += "{" + std::to_string(t.kind) + " " + t.name + " '" + std::string(t.raw.view()) + "'";
    if (t.kind == tok::kNumber || t.kind == tok::kPercentage || t.kind == tok::kDimension) {
      out += " " + std::to_string(t.value) + "/" + std::to_string(int{t.number_type});
    }
    if (t.kind == tok::kFunction) out += " [" + describe(t.children) + "]";
    out += "}";
  }
  return out;
}

TEST(FastTransform, AcceptedForms) {
  CssTokens out;
  ASSERT_TRUE(css_fast_tokenize_transform("translate(10px, 20px)", out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, tok::kFunction);
  // The comma is kept as a token of its own and the blank after it is dropped, hence three
  // children for two lengths.
  ASSERT_EQ(out[0].children.size(), 3u);
  EXPECT_EQ(out[0].children[0].kind, tok::kDimension);
  EXPECT_EQ(out[0].children[0].name, "px");
  EXPECT_EQ(out[0].children[0].value, 10);
  EXPECT_TRUE(out[0].children[1].is_delim(','));
  EXPECT_EQ(out[0].children[2].value, 20);

  ASSERT_TRUE(css_fast_tokenize_transform("rotate(45deg) scale(1.5)", out));
  EXPECT_EQ(out.size(), 2u);
  ASSERT_TRUE(css_fast_tokenize_transform("ROTATE(.5TURN)", out));
  EXPECT_EQ(out[0].name, "ROTATE");
  EXPECT_EQ(out[0].children[0].name, "TURN");
  for (const char* none : {"none", " \tNone\n "}) {
    ASSERT_TRUE(css_fast_tokenize_transform(none, out)) << none;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, tok::kIdent);
  }
}

TEST(FastTransform, RefusedForms) {
  const std::string long_number = "translate(" + std::string(33, '1') + ")";
  // The function takes 8 characters, so 505 blanks bring the text to 513, as checked further down.
  const std::string too_long = "scale(1)" + std::string(505, ' ');
  std::string many;
  for (int i = 0; i < 33; ++i) many += "scale(1) ";
  for (const std::string& text :
       {std::string("translate(10px"), std::string("translate()"), std::string("rotate(1e3deg)"),
        std::string("translate(calc(10px))"), std::string("translate3d(1px,2px,3px)"), std::string("skew(10deg)"),
        std::string("matrix(1,0,0,1,0,0,0)"), std::string("scale(1000000001)"), long_number, std::string(""), too_long,
        std::string("none x"), std::string("scale (1)"), std::string("scale(1)x"), std::string("scale(.)"),
        std::string("translate(1em)"), many, std::string("none-x")}) {
    // Starts with one token so that the check below proves a refusal clears old content.
    CssTokens out(1);
    EXPECT_FALSE(css_fast_tokenize_transform(text, out)) << text;
    EXPECT_TRUE(out.empty()) << text;
  }
  EXPECT_EQ(too_long.size(), 513u);
  CssTokens out;
  EXPECT_FALSE(css_fast_tokenize_transform("scale(" + std::string(32, '1') + ")", out));  // above 1e9
  // The bound includes 1e9 itself; 1000000001 is among the refused forms above.
  EXPECT_TRUE(css_fast_tokenize_transform("scale(1000000000)", out));
  std::size_t pos = 0;
  skip_css_blanks(" \t\n\fx", pos);
  // Space, tab and newline are skipped and the form feed is not, so the position stops at 3.
  EXPECT_EQ(pos, 3u);
}

// Whatever the fast tokenizer accepts, the general tokenizer reads the same
// way once its white space is dropped.
TEST(FastTransform, SameTokensAsTheGeneralTokenizer) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const char* functions[] = {"translate", "translateX", "rotate", "scale", "scaleY", "matrix", "skewX", "skewy"};
  const char* units[] = {"", "px", "deg", "%", "rad", "turn", "PX"};
  const char* numbers[] = {"0", "1", "-2", "+3", "1.5", ".25", "-0.125", "100", "999999999", "12.000"};
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text = random() % 4 ? "" : " ";
    const int count = 1 + static_cast<int>(random() % 3);
    for (int f = 0; f < count; ++f) {
      text += functions[random() % std::size(functions)];
      text += "(";
      const int args = 1 + static_cast<int>(random() % 3);
      for (int a = 0; a < args; ++a) {
        if (a) text += random() % 2 ? ", " : ",";
        text += numbers[random() % std::size(numbers)];
        text += units[random() % std::size(units)];
      }
      text += ")";
      if (f + 1 < count) text += random() % 2 ? " " : "\t";
    }
    CssTokens fast;
    // The generator also pairs functions with units and argument counts that do not fit, and those
    // refusals are skipped.
    if (!css_fast_tokenize_transform(text, fast)) continue;
    ++accepted;
    EXPECT_EQ(describe(fast), describe(css_parse_component_values(text, parse_mode::kNestedNoWhitespace))) << text;
  }
  // Keeps the test from passing by skipping: more than half of the 2000 texts must reach the
  // comparison.
  EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace folia
