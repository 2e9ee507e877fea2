/*
 * Checks how a keyframe effect's value is made, from splitting texts into number and literal
 * tokens up to the value of a whole animation at a given progress and iteration. compose_values
 * adds or accumulates two texts, and keyframe_effect_value picks the interval around the progress,
 * composes its ends with the underlying value and mixes them. The value helper wraps that last
 * call and also checks how often the underlying value is requested. The closing test compares
 * indexed animations with unindexed ones over many kinds of value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animations/keyframe_effect.h"

namespace animations {
namespace {

// Writes numbers as [value unit] and literals as <text>. The value is cut to six characters, so
// -0.5 reads "-0.500" and 300 reads "300.00"; a number without a unit keeps the space before the
// bracket.
std::string tokens_text(std::string_view text) {
  std::string out;
  for (const ValueToken& t : tokenize_composite_value(text)) {
    out += t.is_number ? "[" + std::to_string(t.value).substr(0, 6) + " " + t.text + "]" : "<" + t.text + ">";
  }
  return out;
}

TEST(CompositeTokens, NumbersStartOnlyWhereTheyCan) {
  // A plus sign does not continue an exponent, so the e becomes a unit and 5 a new number. A minus
  // sign does, as "2E-1x" shows with 0.2.
  EXPECT_EQ(tokens_text("1e+5"), "[1.0000 e]<+>[5.0000 ]");
  EXPECT_EQ(tokens_text("-.5em"), "[-0.500 em]");
  EXPECT_EQ(tokens_text("a-5"), "<a-5>");
  EXPECT_EQ(tokens_text("#0f0 h1"), "<#0f0 h1>");
  EXPECT_EQ(tokens_text("translate3d(1px,-2px, 3e2%)"), "<translate3d(>[1.0000 px]<,>[-2.000 px]<, >[300.00 %]<)>");
  EXPECT_EQ(tokens_text("5--3"), "[5.0000 ]<->[-3.000 ]");
  EXPECT_EQ(tokens_text("2E-1x"), "[0.2000 x]");
  EXPECT_EQ(tokens_text(""), "");
}

TEST(CompositeTokens, JoinWritesShortNumbers) {
  // Joining rounds to six decimals and drops trailing zeros, so the binary error in 0.1 + 0.2 does
  // not reach the text.
  EXPECT_EQ(join_value_tokens({{"px", 0.1 + 0.2, true}, {" ", 0, false}, {"", 2.0, true}}), "0.3px 2");
  EXPECT_EQ(join_value_tokens(tokenize_composite_value("rotate(45.1234567deg)")), "rotate(45.123457deg)");
}

TEST(Composition, AddAccumulateAndTheScaleRule) {
  struct Case {
    const char *u, *v, *property;
    bool accumulate;
    const char* expected;
  };
  // Accumulating scales adds their distance from 1: 2 + 3 - 1 = 4. Unlike units give the second
  // text alone, as 10px and 2em do, but a zero with a unit still pairs and keeps its own unit, so
  // 0px and 2em give 2px.
  const Case cases[] = {
      {"0.5", "0.25", "opacity", false, "0.75"},
      {"translateX(10px)", "rotate(45deg)", "transform", false, "translateX(10px) rotate(45deg)"},
      {"translateX(10px)", "translateX(5px)", "transform", false, "translateX(10px) translateX(5px)"},
      {"translateX(10px)", "translateX(5px)", "transform", true, "translateX(15px)"},
      {"scale(2)", "scale(3)", "transform", true, "scale(4)"},
      {"none", "scale(3)", "transform", true, "scale(3)"},
      {" scale(3) ", "NONE", "transform", false, "scale(3)"},
      {"translateX(10px)", "rotate(45deg)", "transform", true, "translateX(10px) rotate(45deg)"},
      {"10px", "2em", "width", false, "2em"},
      {"0px", "2em", "width", false, "2px"},
      {"0", "2em", "width", false, "2em"},
      {"1px 2px", "3px", "margin", false, "3px"},
      {"scale(2)", "scale(3)", "filter", false, "scale(5)"},  // the scale rule is for transforms only
      {"red", "rgba(0, 0, 255, 0.5)", "color", false, "rgba(255, 0, 255, 1)"},
      {"rgba(0, 0, 0, 0.5) 10px 10px", "rgba(0, 0, 0, 0.5) 5px 5px", "box-shadow", false, "rgba(0, 0, 0, 1) 15px 15px"},
      {"RGBA(0, 0, 0, 0.5)", "rgba(0, 0, 0, 0.25)", "color", false, "rgba(0, 0, 0, 0.75)"},
      {"blur(2px)", "Blur(3px)", "filter", false, "blur(5px)"},
      {"blur(2px)", "blurs(3px)", "filter", false, "blurs(3px)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compose_values(c.u, c.v, c.property, c.accumulate), c.expected)
        << c.u << " + " << c.v << " (" << c.property << (c.accumulate ? ", accumulating)" : ")");
  }
}

// An empty composite leaves the choice to the animation's own composite.
ScriptKeyframe keyframe(double offset, std::vector<std::pair<std::string, std::string>> values,
                        std::string composite = "") {
  ScriptKeyframe k;
  k.offset = offset;
  k.values = std::move(values);
  k.composite = std::move(composite);
  return k;
}

// Every call gets a fresh cache, so results do not depend on earlier samples. The callback counts
// its uses: none are allowed when no keyframe names the property, since the result is then empty.
std::optional<std::string> value(const ScriptAnimation& a, std::string_view property, std::string underlying,
                                 double progress, double iteration = 0) {
  InterpolationPlanCache cache;
  int asked = 0;
  std::optional<std::string> result = keyframe_effect_value(
      cache, a, property,
      [&](std::string_view) {
        ++asked;
        return underlying;
      },
      progress, iteration);
  EXPECT_LE(asked, result ? 1 : 0) << "the underlying value is asked at most once, for a named property";
  return result;
}

TEST(KeyframeEffect, ImplicitEndsStandForTheUnderlyingValue) {
  ScriptAnimation a;
  // The single keyframe at 0.5 gets an implicit end on either side. At 1.5 the last interval, from
  // 0 at 0.5 to 1 at 1, is followed to (1.5 - 0.5) / 0.5 = 2.
  a.keyframes = {keyframe(0.5, {{"opacity", "0"}})};
  EXPECT_EQ(value(a, "opacity", "1", 0.25), "0.5");
  EXPECT_EQ(value(a, "opacity", "1", 0.75), "0.5");
  EXPECT_EQ(value(a, "opacity", "1", 1), "1");
  EXPECT_EQ(value(a, "opacity", "1", 1.5), "2");  // the last interval extrapolates
  EXPECT_EQ(value(a, "width", "1px", 0.5), std::nullopt);
}

TEST(KeyframeEffect, IntervalsAtAndBeyondTheEnds) {
  ScriptAnimation a;
  a.keyframes = {keyframe(0, {{"opacity", "0.2"}}), keyframe(0, {{"opacity", "0.4"}}), keyframe(1, {{"opacity", "0.6"}}),
                 keyframe(1, {{"opacity", "0.8"}})};
  EXPECT_EQ(value(a, "opacity", "1", -0.1), "0.2");  // the first of the two at 0, unmixed
  EXPECT_EQ(value(a, "opacity", "1", 1.2), "0.8");   // the last of the two at 1
  EXPECT_EQ(value(a, "opacity", "1", 0.5), "0.5");   // between the last at 0 and the first at 1
}

TEST(KeyframeEffect, LaterValueOfANameInOneKeyframeWins) {
  ScriptAnimation a;
  // Other names stand around the repeated one, so the right answer depends on finding the last
  // match for the name and not just the last entry.
  a.keyframes = {keyframe(0, {{"a", "x"}, {"opacity", "0.1"}, {"opacity", "0.3"}, {"z", "y"}}),
                 keyframe(1, {{"opacity", "1"}})};
  EXPECT_EQ(value(a, "opacity", "", 0), "0.3");
}

TEST(KeyframeEffect, CompositeOperations) {
  ScriptAnimation a;
  a.keyframes = {keyframe(0, {{"opacity", "0.25"}}), keyframe(1, {{"opacity", "0.5"}}, "replace")};
  a.composite = "add";
  EXPECT_EQ(value(a, "opacity", "0.5", 0), "0.75");  // the animation's composite applies
  EXPECT_EQ(value(a, "opacity", "0.5", 1), "0.5");   // the keyframe's own replaces it
  a.keyframes[1].composite = "accumulate";
  EXPECT_EQ(value(a, "opacity", "0.25", 1), "0.75");
}

TEST(KeyframeEffect, IterationAccumulation) {
  ScriptAnimation a;
  a.iteration_composite = "accumulate";
  a.keyframes = {keyframe(0, {{"transform", "translateX(10px)"}}), keyframe(1, {{"transform", "translateX(100px)"}})};
  // Each finished iteration adds the end value: 10 + 2 * 100 = 210. For scales the distance from 1
  // is added instead, 1 + 2 * (2 - 1) = 3.
  EXPECT_EQ(value(a, "transform", "none", 0, 2), "translateX(210px)");
  EXPECT_EQ(value(a, "transform", "none", 0, 0), "translateX(10px)");
  a.keyframes = {keyframe(0, {{"transform", "scale(1)"}}), keyframe(1, {{"transform", "scale(2)"}})};
  EXPECT_EQ(value(a, "transform", "none", 0, 2), "scale(3)");
  // Without an explicit end keyframe nothing accumulates.
  a.keyframes = {keyframe(0, {{"transform", "translateX(10px)"}})};
  EXPECT_EQ(value(a, "transform", "none", 0, 2), "translateX(10px)");
  // Colours accumulate channel by channel, clamped.
  a.keyframes = {keyframe(0, {{"color", "rgba(100, 0, 0, 0.5)"}}), keyframe(1, {{"color", "rgba(200, 0, 0, 0.5)"}})};
  EXPECT_EQ(value(a, "color", "", 0, 1), "rgba(255, 0, 0, 1)");
}

// Indexed animations sample their tracks through the packed values; the
// same animation unindexed samples the keyframe texts. Both give one text
// for every kind of value, whether the track names the property in every
// keyframe or not, under each composite.
TEST(KeyframeEffect, PackedValuesSampleAsTheirTexts) {
  std::string many_start, many_end;  // more tokens than a packed span holds
  for (int i = 0; i < 200; ++i) {
    many_start += std::to_string(i) + "px ";
    many_end += std::to_string(2 * i) + "px ";
  }
  // This and the long number lists exceed what the packed form holds, so they exercise values that
  // have to be sampled another way.
  const std::string long_word(200, 'w');  // a literal longer than a packed text
  const std::pair<std::string, std::string> pairs[] = {
      {many_start, many_end},
      {long_word + "(1px)", long_word + "(3px)"},
      {"10px", "20px"},
      {"0", "10px"},
      {"0%", "100px"},
      {"10px", "20%"},
      {"1e3px", "-.5px"},
      {"0.25", "1"},
      {"#ff0000", "#0000ff"},
      {"red", "rgba(0, 0, 255, 0.5)"},
      {"rgba(0, 0, 0, 0.5) 10px 10px 4px", "rgba(0, 0, 0, 0.25) 2px 4px 8px"},
      {"none", "rotate(45deg)"},
      {"rotate(45deg)", "NONE"},
      {"translate(10px)", "translate(20px) rotate(90deg)"},
      {"translate(10%)", "translate(20px)"},
      {"translateX(10px)", "translateX(1em)"},
      {"scale(2)", "translate(5px)"},
      {"10px 20px", "30px"},
      {"auto", "10px"},
      {"visible", "hidden"},
      {"", "5px"},
  };
  // Includes both exact ends and a point outside each, where the first and last intervals are
  // extended.
  const double progresses[] = {-0.5, 0, 0.3, 0.5, 0.75, 1, 1.5};
  for (const auto& [start, end] : pairs) {
    for (const char* composite : {"replace", "add"}) {
      for (const bool middle : {false, true}) {
        ScriptAnimation plain;
        plain.composite = composite;
        plain.iteration_composite = "accumulate";
        plain.keyframes = {keyframe(0, {{"p", start}}), keyframe(1, {{"p", end}})};
        // The extra keyframe names only q, so p is missing from one keyframe of three and its
        // track is sparse.
        if (middle) plain.keyframes.insert(plain.keyframes.begin() + 1, keyframe(0.5, {{"q", "1"}}));
        // Copied before indexing, so the plain animation keeps no tracks and both start from
        // identical keyframes.
        ScriptAnimation indexed = plain;
        index_keyframe_tracks(indexed);
        for (const double progress : progresses) {
          for (const double iteration : {0.0, 2.0}) {
            // Only agreement is asserted, for 2 composites * 2 layouts * 7 progresses * 2
            // iterations = 56 samples of each pair. What the values should be is covered by the
            // tests above.
            EXPECT_EQ(value(indexed, "p", "3px", progress, iteration), value(plain, "p", "3px", progress, iteration))
                << start << " -> " << end << " (" << composite << (middle ? ", sparse" : "") << ") at " << progress
                << ", iteration " << iteration;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace animations
