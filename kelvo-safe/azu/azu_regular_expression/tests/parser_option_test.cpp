// The parser's option that checks every regular-expression literal.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_parser/tests/parse_util.h"

namespace kelvo::azu {
namespace {

// The first diagnostic's message and label spans, or "ok".
std::string parse_checked(const std::string& source) {
  AllocationContext alloc;
  ParserArguments args;
  args.source = source.data();
  args.length = source.size();
  args.alloc = &alloc;
  args.options = SourceType::script();
  args.options.check_regexp_patterns = 1;
  ParseResult r = run_parser(args);
  if (r.errors.empty()) return "ok";
  std::string out(r.errors.front()->text());
  if (r.errors.front()->labels)
    for (const DiagnosticLabel& l : *r.errors.front()->labels)
      out += " " + std::to_string(l.offset) + ".." + std::to_string(l.offset + l.length);
  return out;
}

TEST(RegexpParserOption, LiteralsAreCheckedWithSourceOffsets) {
  EXPECT_EQ(parse_checked("x = /a(?<n>b)\\k<n>/gu;"), "ok");
  // Pattern labels count from the first pattern character, flag labels from
  // the first flag letter.
  EXPECT_EQ(parse_checked("x = /a)/;"), "Invalid regular expression: Could not parse the entire pattern 6..6");
  EXPECT_EQ(parse_checked("x = /[z-a]/u;"), "Invalid regular expression: Character class atom range out of order 7..9");
  EXPECT_EQ(parse_checked("x = /\\p{Latin}/v;"),
            "Invalid regular expression: Invalid unicode property name and/or value 8..13");
  // Repeated and unknown letters and u with v stay the lexer's and parser's own.
  EXPECT_EQ(parse_checked("x = /a/gg;").rfind("Flag g is mentioned twice", 0), 0u);
  EXPECT_EQ(parse_checked("x = /a/uv;").rfind("The 'u' and 'v' regular expression flags", 0), 0u);
  // Valid ECMAScript the engine's parser used to refuse.
  EXPECT_EQ(parse_checked("/(?<\\u{1d4d1}>.)/;"), "ok");
}

TEST(RegexpParserOption, DeepNestingIsRefusedNotOverflowed) {
  const std::size_t depth = 100000;
  std::string source = "/" + std::string(depth, '(') + std::string(depth, ')') + "/;";
  std::string got;
  test::on_script_stack([&] { got = parse_checked(source); });
  EXPECT_EQ(got, "Invalid regular expression: regular expression is nested too deeply 1..1");
}

}  // namespace
}  // namespace kelvo::azu
