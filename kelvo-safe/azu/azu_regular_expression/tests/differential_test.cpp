// Generated patterns in several flag combinations: every pattern the
// regular-expression engine compiles is accepted by the check, apart from the
// rules where the check follows the language and the engine is lenient.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_regular_expression/tests/check_support.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo::azu::regexp {
namespace {

// Builds patterns by recursive descent from fixed pieces, valid and broken ones mixed. The random
// engine is its whole state, so a seed fixes the sequence of patterns; adding a pick or changing
// the size of a table shifts the patterns drawn after it.
class PatternGenerator {
 public:
  explicit PatternGenerator(std::uint32_t seed) : random_(seed) {}

  std::string pattern() {
    std::string out;
    alternatives(out, 0);
    return out;
  }

 private:
  // Gives 0 to n - 1, and n must not be zero. A plain modulo, unlike the standard distributions,
  // gives the same numbers with every standard library.
  std::uint32_t pick(std::uint32_t n) { return random_() % n; }
  // Takes the table by reference so that its length is deduced and new entries are drawn without
  // further changes. An entry listed twice, like the plain group opener, comes up twice as often.
  template <std::size_t N>
  const char* one_of(const char* const (&items)[N]) {
    return items[pick(N)];
  }

  void alternatives(std::string& out, int depth) {
    // Three draws in four give one alternative; the fourth adds 0 to 2 more, so there are never
    // more than three.
    std::uint32_t count = 1 + (pick(4) == 0 ? pick(3) : 0);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i) out += '|';
      terms(out, depth);
    }
  }

  void terms(std::string& out, int depth) {
    // Zero terms is a normal draw, which yields empty alternatives, empty groups and now and then
    // an empty pattern.
    std::uint32_t count = pick(5);
    for (std::uint32_t i = 0; i < count; ++i) {
      term(out, depth);
      // A quantifier may follow any term, including a boundary, an assertion or an unclosed group,
      // so refused combinations come up too.
      if (pick(4) == 0) out += one_of(kQuantifiers);
    }
  }

  void term(std::string& out, int depth) {
    std::uint32_t kind = pick(10);
    // Half of the draws are atoms, three in ten are groups and two in ten are classes. From depth
    // 3 on only atoms are made, which ends the recursion.
    if (kind < 5 || depth >= 3) {
      out += one_of(kAtoms);
    } else if (kind < 8) {
      out += one_of(kGroupOpeners);
      alternatives(out, depth + 1);
      // One group in twelve stays open, so unterminated groups reach both parsers; what follows
      // then becomes part of the open group.
      if (pick(12)) out += ')';
    } else {
      out += pick(3) ? "[" : "[^";
      class_contents(out, depth + 1);
      if (pick(12)) out += ']';
    }
  }

  void class_contents(std::string& out, int depth) {
    std::uint32_t count = pick(4);
    for (std::uint32_t i = 0; i < count; ++i) {
      // Contents start at depth 1 or deeper, and nesting stops at depth 3, so this recursion ends
      // as well. Without `v` the inner bracket is an ordinary class character, so the same text
      // parses differently per flag set.
      if (depth < 3 && pick(8) == 0) {
        out += pick(3) ? "[" : "[^";
        class_contents(out, depth + 1);
        out += ']';
      } else {
        out += one_of(kClassPieces);
      }
    }
  }

  // Pieces are joined without separators, so neighbours can fuse: a lone backslash followed by `a`
  // becomes the escape `\a`, and `{` followed by `}` becomes a pair of braces.
  static constexpr const char* kAtoms[] = {
      "a", "b", "z", ".", "\\d", "\\W", "\\b", "\\B", "^", "$", "\\1", "\\2", "\\k<n>", "\\k", "\\u0041",
      "\\u{1F600}", "\\uD83D\\uDE00", "\\uD800", "\\x41", "\\x4", "\\cA", "\\c", "\\c1", "\\0", "\\01", "\\8",
      "\\377", "\\p{L}", "\\p{sc=Greek}", "\\p{Script_Extensions=Latn}", "\\p{RGI_Emoji}", "\\P{Lu}", "\\p{Latin}",
      "\\p{Foo}", "\\p", "\\q{ab}", "\\-", "\\/", "\\a", "\\", "]", "}", "{", "{1}", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
      "-", "&&", "--", "!", "\xC3\xA9", "\\t", "\\f",
  };
  static constexpr const char* kQuantifiers[] = {"*", "+", "?", "{2}", "{2,}", "{2,3}", "{3,2}", "*?", "{,2}", "{2",
                                                 "??", "{9007199254740992}"};
  static constexpr const char* kGroupOpeners[] = {"(", "(", "(?:", "(?=", "(?!", "(?<=", "(?<!", "(?<n>", "(?<m>",
                                                  "(?i:", "(?-s:", "(?i-i:", "(?<\\u{1D49C}>", "(?x:", "(?<1>"};
  static constexpr const char* kClassPieces[] = {
      "a", "z", "a-z", "z-a", "\\d", "\\d-z", "-", "\\b", "\\-", "&&", "--", "\\q{a|bc}", "\\q{}", "\\p{L}",
      "\\p{RGI_Emoji}", "^", "\\c", "\\cA", "\\k", "\\u{41}", "\\uD83D\\uDE00", "\xF0\x9F\x98\x80", "!!", "\\!",
      "\\&", "(", "|", "\\w-\\W", ".", "\\0", "\\8",
  };

  std::mt19937 random_;
};

// A rule under which the check refuses what the engine compiles.
const char* check_is_stricter(const std::string& pattern, bool unicode, const std::string& message) {
  // A word boundary takes no quantifier, in either mode (the engine repeats it).
  if ((message == "Invalid regular expression: Invalid braced quantifier" ||
       message == "Invalid regular expression: Lone quantifier found, expected with `Atom`") &&
      (pattern.find("\\b") != std::string::npos || pattern.find("\\B") != std::string::npos)) {
    // The caller tests this for null and does not print it; the text names the rule for the
    // reader.
    return "quantified boundary";
  }
  // Braced quantifier bounds stop below 2^53.
  if (message == "Invalid regular expression: Number is too large in braced quantifier" &&
      pattern.find("9007199254740992") != std::string::npos) {
    return "quantifier bound";
  }
  // With a named group anywhere, `\k` in a class is no identity escape.
  if (!unicode && message == "Invalid regular expression: Invalid class atom" &&
      pattern.find("\\k") != std::string::npos && pattern.find("(?<") != std::string::npos) {
    // This exception is limited to patterns without `u` or `v`; the same disagreement in unicode
    // mode counts as a failure.
    return "\\k in a class";
  }
  // Null means that no listed rule explains the refusal, which makes the caller report a failure.
  return nullptr;
}

TEST(RegexpDifferential, EverythingTheEngineCompilesIsAccepted) {
  const char* combinations[] = {"", "u", "v", "g", "iu", "dmv", "sy", "imsu"};
  // The fixed seed makes runs repeatable, so a reported pattern turns up again in the next run.
  PatternGenerator generator(20261227);
  std::size_t runs = 0, both = 0, engine_only = 0, check_only = 0, neither = 0, failures = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string pattern = generator.pattern();
    for (const char* flags : combinations) {
      std::uint8_t bits = 0;
      ASSERT_TRUE(rexil::regexp_flags_from_text(flags, bits));
      bool engine = std::holds_alternative<rexil::RegexProgram>(rexil::regexp_parse_pattern(
          reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(), bits));
      // Empty flags are passed as no flags text at all, while the engine gets zero bits for them.
      auto checked = regexp_literal_parse_pattern({pattern, *flags ? std::optional<std::string_view>(flags) : std::nullopt, 0, 0});
      auto* error = std::get_if<DiagPtr>(&checked);
      ++runs;
      if (engine && !error) ++both;
      if (!engine && error) ++neither;
      // Accepting more than the engine is counted but is no failure, since the test demands
      // agreement in one direction: what the engine compiles, the check must accept.
      if (!engine && !error) {
        ++check_only;
        if (std::getenv("REGEXP_DIFFERENTIAL_VERBOSE")) std::printf("accepted by the check only: /%s/%s\n", pattern.c_str(), flags);
      }
      if (engine && error) {
        ++engine_only;
        bool unicode = std::string_view(flags).find_first_of("uv") != std::string_view::npos;
        // The rules compare the message text exactly, so rewording a message in the check turns a
        // listed exception into a failure here.
        if (!check_is_stricter(pattern, unicode, std::string((*error)->text()))) {
          ++failures;
          ADD_FAILURE() << "/" << pattern << "/" << flags << ": " << (*error)->text();
        }
      }
      // Stops at the 31st failure to keep the output readable. The return also skips the summary
      // and the two checks on the totals.
      if (failures > 30) return;
    }
  }
  std::printf("%zu runs: %zu accepted by both, %zu refused by both, %zu accepted by the engine only (listed rules), "
              "%zu accepted by the check only\n",
              runs, both, neither, engine_only, check_only);
  // A full run makes 3000 * 8 = 24000 comparisons, so both totals must exceed 2400. Without this,
  // a generator that drifted to nearly all valid or all broken patterns would leave the comparison
  // with little to prove.
  EXPECT_GT(both, runs / 10);
  EXPECT_GT(neither, runs / 10);
}

}  // namespace
}  // namespace kelvo::azu::regexp
