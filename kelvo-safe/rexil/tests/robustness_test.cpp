// Random pattern text in every mode: each pattern compiles or is refused with a
// message, and every compiled one runs to an answer; no internal stop is reached.
#include <gtest/gtest.h>

#include <random>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/rexil/tests/test_support.h"

namespace kelvo::rexil {
namespace {

// Whole tokens such as a group opener are drawn as well as single characters, so short random
// joins reach group, class and lookbehind syntax. Two byte fragments are not valid UTF-8: the
// three-byte form of a lone surrogate, and 0xFF.
TEST(Robustness, RandomPatternsCompileOrRefuseAndRun) {
  static const char* const fragments[] = {
      "a", "b", "(", ")", "[", "]", "{", "}", "|", "*", "+", "?", "^", "$", ".", "-", "\\", ",", "&", "&&",
      "--", "(?:", "(?=", "(?!", "(?<=", "(?<!", "(?<n>", "(?i:", "\\k<n>", "\\1", "\\2", "\\b", "\\B", "\\d",
      "\\W", "\\p{L}", "\\P{Lu}", "\\p{RGI_Emoji}", "\\q{ab|c}", "\\u{1F600}", "\\uD83D", "\\x4", "\\c", "\\0",
      "{2}", "{1,3}", "{2,}", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xFF", "[^", "]]", "!", "!!", "<", ">",
  };
  static const char* const flag_sets[] = {"", "i", "u", "v", "iu", "iv", "ms", "imsu"};
  const std::u16string subjects[] = {u"", u"ab", u"aAb-\u00E9\n", u"\U0001F600a\xD800", u"bbbbabababba"};
  // The fixed seed and plain remainders give the same patterns on each run and platform; a
  // standard distribution could differ between libraries.
  std::mt19937 rng(12345);
  kelvo::FatalBoundary boundary;
  std::size_t compiled = 0, refused = 0;
  for (int n = 0; n < 3000; ++n) {
    std::string pattern;
    int len = 1 + int(rng() % 10);
    for (int k = 0; k < len; ++k) pattern += fragments[rng() % std::size(fragments)];
    for (const char* flags : flag_sets) {
      try {
        auto p = testing::compile(pattern, flags);
        if (std::holds_alternative<std::string>(p)) {
          ++refused;
          continue;
        }
        ++compiled;
        for (const auto& s : subjects) {
          RegexStepBudget budget;
          // Each subject gets a fresh budget, small enough to cut off runaway backtracking.
          // Running out is an accepted answer here, since it comes back as the text "Exhausted".
          budget.remaining = 100000;
          std::string r = testing::exec_program(std::get<RegexProgram>(p), flags, s, 0, &budget);
          ASSERT_FALSE(r.empty());
        }
      } catch (const kelvo::FatalError& e) {
        FAIL() << "/" << pattern << "/" << flags << ": " << e.message;
      }
    }
  }
  // Of 24000 attempts (3000 patterns by 8 flag sets), both outcomes need a fair share, or the test
  // would prove little.
  EXPECT_GT(compiled, 500u);
  EXPECT_GT(refused, 500u);
}

}  // namespace
}  // namespace kelvo::rexil
