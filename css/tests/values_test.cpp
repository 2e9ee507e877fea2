/*
 * Tests the low-level CSS value code: skipping opaque text, splitting lists, parsing numbers,
 * calc() and colours, and writing numbers back as text. The colour tests run from single channels
 * and arguments up to rewriting the colours inside a longer text. Number formatting is checked
 * twice, against fixed rows and against the standard library over thousands of generated values.
 * Several inputs are made very long or deep, so that slow or recursive handling would show.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "css/color.h"
#include "css/format.h"
#include "css/normalize_colors.h"
#include "css/values.h"

namespace css {
namespace {

TEST(CssValues, SkipOpaque) {
  struct Case {
    std::string text;
    std::size_t pos;
    std::size_t expected;
  } cases[] = {
      {"'a\\'b' x", 0, 6},     // an escaped quote does not end the string
      {"\"ab\ncd\"", 0, 3},    // an LF ends it unterminated, at the LF
      {"'abc", 0, 4},          // the end of the text ends it
      {"/* a */b", 0, 7},      {"/* a", 0, 4},       {"/*/ x", 0, 5},
      {"url( a;b)c", 0, 9},    {"URL(a\\)b)c", 0, 9}, {"url( 'a')", 0, 0},  // a quoted url is not opaque
      {"xurl(a)", 1, 1},       {"-url(a)", 1, 1},     {"\x80url(a)", 1, 1}, {" url(a)", 1, 7},
      {"url(abc", 0, 7},       {"\\;x", 0, 2},        {"\\", 0, 1},         {"abc", 1, 1},
  };
  // The result is the position just past the opaque piece, or the start itself when none begins
  // there. url( counts only at the start of a word, so it is not opaque after x, a dash or a byte
  // above 127.
  for (const Case& c : cases) EXPECT_EQ(css_skip_opaque(c.text, c.pos), c.expected) << c.text;
}

TEST(CssValues, SplitListAndTokens) {
  using List = std::vector<std::string>;
  EXPECT_EQ(css_split_list("a,,b", ','), (List{"a", "", "b"}));
  // An empty piece in the middle is kept, but an empty last one is dropped.
  EXPECT_EQ(css_split_list("a,b,", ','), (List{"a", "b"}));
  // Parentheses, quotes and a backslash all shield the comma that follows them.
  EXPECT_EQ(css_split_list("f(a,b),'c,d',\"e,\\\"f\",g\\,h", ','), (List{"f(a,b)", "'c,d'", "\"e,\\\"f\"", "g\\,h"}));
  // A ')' at depth 0 leaves the depth at 0; a quote byte that is the separator splits.
  EXPECT_EQ(css_split_list(")a,b", ','), (List{")a", "b"}));
  EXPECT_EQ(css_split_list("a'b'c", '\''), (List{"a", "b", "c"}));
  EXPECT_EQ(css_split_tokens("1px, 2px 3px"), (List{"1px", "2px", "3px"}));
  EXPECT_EQ(css_split_tokens(" rotate(1deg 2deg)\t "), (List{"rotate(1deg 2deg)"}));
  // The views are the same tokens; past the capacity they are only counted.
  std::string_view views[2];
  // Returns the full count of 3 though only two views fit, so a caller can see that tokens were
  // left out.
  EXPECT_EQ(css_split_token_views("1px, 2px 3px", views, 2), 3u);
  EXPECT_EQ(List(views, views + 2), (List{"1px", "2px"}));
  EXPECT_EQ(css_split_token_views(" , ", views, 2), 0u);
}

TEST(CssValues, NumbersAndDimensions) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } numbers[] = {
      {" +.5e1 ", true, 5}, {"0x10", true, 16}, {"0x1A", true, 26}, {"-0", true, 0}, {"5px", false, 0},
      {"1e", false, 0},     {"inf", false, 0},  {"nan", false, 0},  {"", false, 0},  {"\v1", true, 1},
  };
  // A number has to fill the whole text apart from surrounding space, so "5px" and "1e" fail,
  // while hex is read as in 0x1A = 26.
  for (const Case& c : numbers) {
    std::optional<double> v = css_parse_number(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (c.ok && v) {
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
  std::optional<CssDimension> d = css_parse_dimension("1e");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->number, 1);
  // With no digits after it, the e is no exponent and becomes the unit.
  EXPECT_EQ(d->unit, "e");
  EXPECT_FALSE(css_parse_dimension(""));
  EXPECT_FALSE(css_parse_dimension("px"));
}

TEST(CssValues, CalcErrorsAndKinds) {
  struct Case {
    const char* text;
    bool ok;
    double px;
  } lengths[] = {
      {"calc(50% - 10px)", true, 90}, {"calc(0)", true, 0},          {"calc(2 * (10px + 5%))", true, 40},
      {"calc(10px / 2)", true, 5},    {"calc(10px * 2px)", false, 0}, {"calc(10px / 1px)", false, 0},
      {"calc(1px + 1)", false, 0},    {"calc(1px", false, 0},         {"calc(1px) x", false, 0},
      {"calc(5)", false, 0},          {"calc(1e3px)", false, 0},      {"calc()", false, 0},
      {"CALC(1PX)", true, 1},         {"calc(1px/0)", false, 0},
  };
  // Percentages are taken of 200, so 50% - 10px is 100 - 10 = 90 and 2 * (10px + 5%) is 2 * 20 =
  // 40. The refused rows mix kinds: length times length, length over length, or length plus a
  // plain number. A bare 0 counts as a length, a bare 5 does not.
  for (const Case& c : lengths) {
    std::optional<double> v = css_parse_length_px(c.text, 200);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (c.ok && v) {
      EXPECT_EQ(*v, c.px) << c.text;
    }
  }
  // Non-finite results fail even when the arithmetic did not trap.
  std::string huge = "calc(" + std::string(300, '9') + "px * " + std::string(100, '9') + ")";
  // About 1e300 times 1e100 is past the largest double and becomes infinity.
  EXPECT_FALSE(css_parse_length_px(huge, 0));
}

TEST(CssValues, EveryNamedColourInAnyCase) {
  struct Row {
    const char* name;
    const char* hex;
  };
  static constexpr Row rows[] = {
#include "cstd/named_colors.inc"
  };
  // Catches a row lost from or added to the included table, which the loop alone would not notice.
  ASSERT_EQ(std::size(rows), 148u);
  for (const Row& row : rows) {
    std::string upper = row.name;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uint32_t packed = 0;
    ASSERT_TRUE(parse_color(" " + upper + "\t", packed)) << row.name;
    // Skips the first character of the hex text, the '#', which stoul could not read.
    std::uint32_t rgb = static_cast<std::uint32_t>(std::stoul(std::string(row.hex + 1), nullptr, 16));
    EXPECT_EQ(packed, css_pack_color(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 255)) << row.name;
  }
  // Starts at 1 so that the 0 expected below proves the call wrote it.
  std::uint32_t packed = 1;
  EXPECT_TRUE(css_named_color("TRANSPARENT", packed));
  EXPECT_EQ(packed, 0u);
  EXPECT_FALSE(css_named_color("currentcolor", packed));
}

TEST(CssValues, ColourChannelsAndArguments) {
  // NaN has to be caught explicitly, since converting it to an integer is undefined.
  EXPECT_EQ(css_channel_byte(std::nan("")), 0);
  EXPECT_EQ(css_channel_byte(127.5), 128);
  EXPECT_EQ(css_channel_byte(127.49999999999999), 127);
  EXPECT_EQ(css_channel_byte(-1e300), 0);
  EXPECT_EQ(css_channel_byte(1e300), 255);
  CssColorArgs args = css_parse_color_args("120deg, 50% / x 0.5 9 9");
  // The x is skipped without leaving a gap: 120, 0.5, 0.5, 9 and 9 remain, so the value after x
  // moves to index 2.
  EXPECT_EQ(args.count, 5u);
  EXPECT_EQ(args.values[0], 120);
  EXPECT_EQ(args.values[1], 0.5);
  EXPECT_TRUE(args.percent[1]);
  EXPECT_FALSE(args.percent[0]);
  EXPECT_EQ(args.values[2], 0.5);
  // Hue in degrees; saturation and lightness clamped, so a plain 50 counts as 1.
  std::uint32_t packed = 0;
  ASSERT_TRUE(parse_color("hsla(0deg 50 25% / 0)", packed));
  // Saturation 50 clamps to 1; with lightness 0.25 red is 0.5, and 0.5 * 255 = 127.5 rounds up to
  // 128.
  EXPECT_EQ(packed, css_pack_color(128, 0, 0, 0));
  EXPECT_FALSE(parse_color("rgb (1,2,3)", packed));  // no trimming of the function name
  EXPECT_FALSE(parse_color("#ggg", packed));
}

TEST(CssValues, NormalizedColoursWithAndWithoutAClosingParenthesis) {
  const std::pair<std::string, std::string> cases[] = {
      {"rgb(1,2,3) red", "rgba(1, 2, 3, 1) rgba(255, 0, 0, 1)"},
      {"rgb(x rgb(4,5,6)", "rgb(x rgba(4, 5, 6, 1)"},  // both find the same ')'; the first fails
      {"rgb(1 rgb(4,5)", "rgb(1 rgb(4,5)"},
      {"rgb(1,2) rgba(10%,0,0,0.5)", "rgb(1,2) rgba(25.5, 0, 0, 0.5)"},
      {"rgb(1,2,3", "rgb(1,2,3"},
      {"rgb(rgb(rgb(", "rgb(rgb(rgb("},
      {"rgb(4,5,6) rgb(1,2,3 blue", "rgba(4, 5, 6, 1) rgb(1,2,3 rgba(0, 0, 255, 1)"},
  };
  for (const auto& [text, normalized] : cases) EXPECT_EQ(css_normalize_colors(text), normalized) << text;
  // Many unclosed functions: every byte stays, the names are still read.
  std::string open_calls;
  for (int i = 0; i < 2000; ++i) open_calls += "rgb(1 2 ";
  // Each of the 2000 calls looks for a ')' that does not exist, so searching the rest of the text
  // anew for each would take quadratic time.
  EXPECT_EQ(css_normalize_colors(open_calls + "red"), open_calls + "rgba(255, 0, 0, 1)");
}

// Functions nested inside one another share their closing ')'; each reads
// its first piece and the numbers after it.
TEST(CssValues, NormalizedColoursNestedUnderOneClosingParenthesis) {
  const std::pair<std::string, std::string> cases[] = {
      {"rgb(rgb(1,2,3)", "rgb(rgba(1, 2, 3, 1)"},
      {"rgb(rgb(1,2,3,4)", "rgba(2, 3, 4, 1)"},
      {"rgb( rgb(1 2 3)", "rgb( rgba(1, 2, 3, 1)"},
      {"rgba(50% rgb(1 ,2 , 3 / 0.5)", "rgba(127.5, 2, 3, 0.5)"},
      {"rgb(1rgb(2 3 4)", "rgb(1rgb(2 3 4)"},
      {"rgb(rgb(10%deg 2 3) rgb(4 5 6)", "rgb(rgb(10%deg 2 3) rgba(4, 5, 6, 1)"},
      {"rgb(1,rgb(2,rgb(3,4)", "rgb(1,rgb(2,rgb(3,4)"},
      {"rgb(x,y,z,1,2,3,4,5)", "rgba(1, 2, 3, 4)"},
      {"rgb(()", "rgb(()"},
      {"rgb(rgb(rgb())", "rgb(rgb(rgb())"},
      {"rgb(1 2 3 4 5) rgb(6 7 rgb(8 9)", "rgba(1, 2, 3, 4) rgba(6, 7, 9, 1)"},
      {"rgb(5%,rgb(,6,7deg,8)", "rgba(12.75, 6, 7, 8)"},
      {"rgb(1 2 3) rgb(rgb(4 5) 6 7)", "rgba(1, 2, 3, 1) rgb(rgb(4 5) 6 7)"},
      {"rgb(9 rgb(8 rgb(7 6) 5 4)", "rgb(9 rgb(8 rgb(7 6) 5 4)"},
      {"RGB(1 RgBa(2 3 4)", "rgba(1, 3, 4, 1)"},
      {"rgb(1.5e1 20% 3 4 5 6)", "rgba(15, 51, 3, 4)"},
      {"rgb(-rgb(1 2 3)", "rgb(-rgb(1 2 3)"},
      {"rgb(#fff rgb(1 2 3 4)", "rgba(2, 3, 4, 1)"},
      {"rgb( , / 1 2)", "rgb( , / 1 2)"},
  };
  // Pieces that are not numbers are passed over. In "rgba(50% rgb(1 ,2 , 3 / 0.5)" the piece
  // "rgb(1" is lost, leaving 50%, 2, 3 and 0.5, hence rgba(127.5, 2, 3, 0.5). Numbers after the
  // fourth are ignored.
  for (const auto& [text, normalized] : cases) EXPECT_EQ(css_normalize_colors(text), normalized) << text;
  // Thousands of levels: with three numbers only the innermost call has them
  // all; with four the outermost takes the last three and the whole text.
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "rgb(";
  // The 1 is glued to "rgb(" for the outer calls, which are left with two numbers and fail. The
  // innermost one succeeds, so 4999 prefixes stay as text.
  EXPECT_EQ(css_normalize_colors(nested + "1,2,3)"), nested.substr(4) + "rgba(1, 2, 3, 1)");
  EXPECT_EQ(css_normalize_colors(nested + "1,2,3,4)"), "rgba(2, 3, 4, 1)");
  std::string spaced;
  for (int i = 0; i < 5000; ++i) spaced += "rgb( ";
  // The spaces set the 1 apart from the names, so the outermost call sees all four numbers and
  // swallows the rest.
  EXPECT_EQ(css_normalize_colors(spaced + "1 2 3 4) red"), "rgba(1, 2, 3, 4) rgba(255, 0, 0, 1)");
}

TEST(CssValues, FormatNumber) {
  struct Case {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {3.14159, 2, "3.14"}, {-2, 3, "-2"},       {0.5, 3, "0.5"},  {2.0, 3, "2"},
      {1e9, 3, "1000000000"}, {-0.0001, 3, "0"}, {-0.0, 6, "0"},   {1e12 + 0.5, 2, "1000000000000.5"},
      {-999999999.5, 0, "-1000000000"},          {0.125, 2, "0.12"}, {1.0 / 3, 6, "0.333333"},
  };
  // Exact ties go to the even digit, so 0.125 gives 0.12. Trailing zeros are dropped, and a
  // negative value that rounds to zero loses its sign.
  for (const Case& c : cases) EXPECT_EQ(css_format_number(c.x, c.decimals), c.text) << c.x;
  // Long fixed texts are cut to 63 bytes; no exponent ever appears.
  EXPECT_EQ(css_format_number(1e300, 6).size(), 63u);
  EXPECT_EQ(css_format_number(1e300, 6).find('e'), std::string::npos);
}

// The fixed texts of non-integers against the library's general conversion,
// over ties on the exact binary value, their neighbours and a spread of
// magnitudes and signs.
TEST(CssValues, FormatNumberRoundsAsTheGeneralConversion) {
  // std::to_chars rounds the exact binary value correctly; the rest copies the trimming rules of
  // css_format_number.
  const auto reference = [](double x, int decimals) {
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
    std::string text(buffer, r.ptr);
    // Zeros may be stripped only behind a point, or 100 would turn into 1.
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? std::string("0") : text;
  };
  std::vector<double> values;
  for (int k = 1; k < 64; k += 2) {
    // For example 3 / 8 = 0.375 lies exactly between 0.37 and 0.38 at two decimals.
    for (int n = 1; n <= 12; ++n) values.push_back(std::ldexp(k, -n));  // k / 2^n: many exact ties
  }
  std::uint64_t seed = 12345;
  for (int i = 0; i < 4000; ++i) {
    // A fixed seed with wrapping 64-bit arithmetic gives the same values on each run, so a failure
    // can be repeated.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits over 2^53 fill a double exactly and stay below 1.
    const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
    // Scales by powers of ten from -6 to 9.
    values.push_back(unit * std::pow(10.0, static_cast<int>(seed % 16) - 6));
  }
  values.push_back(999999999.99999);
  values.push_back(0.00004999);
  values.push_back(1e-30);
  // Loops over a copy, because push_back may reallocate the vector and invalidate its iterators.
  for (double v : std::vector<double>(values)) {
    // The closest doubles on either side of a tie must round down and up, which a formatter that
    // first scales with rounding error gets wrong.
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, 1e10));
  }
  for (double v : values) {
    for (double x : {v, -v}) {
      // Leaves out whole numbers and magnitudes from 1e9 up, as this test is about the rounding of
      // smaller non-integers.
      if (x == std::round(x) || std::fabs(x) >= 1e9) continue;
      for (int decimals = 0; decimals <= 10; ++decimals) {
        ASSERT_EQ(css_format_number(x, decimals), reference(x, decimals)) << x << " " << decimals;
      }
    }
  }
}

}  // namespace
}  // namespace css
