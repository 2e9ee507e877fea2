// Pattern parser, IR, optimiser, emitter and program assembly.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/rexil/optimizer.h"
#include "kelvo-safe/rexil/tests/test_support.h"

namespace kelvo::rexil {
namespace {

using testing::compile;
using testing::dump;

// Repeats s n times to build patterns that sit right at a limit or one past it; n = 0 gives an
// empty string.
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t k = 0; k < n; ++k) out += s;
  return out;
}

// dump returns "SyntaxError: " and the message when a pattern is refused, and the instruction
// listing otherwise, so a pattern accepted by mistake fails here too.
TEST(Parse, RefusalsCarryTheirMessage) {
  struct Case { std::string pattern, flags, message; };
  // Limit rows go just past what AcceptedEdgeCases takes: 257 levels against 256, and 420 copies
  // of a 625-instruction piece (262,500, over the cap of 262,144) against 419. If a limit moves,
  // both tables must move.
  const Case cases[] = {
      {repeat("(", 257) + repeat(")", 257), "", "regular expression is nested too deeply"},
      {repeat("[", 257), "v", "regular expression is nested too deeply"},
      {"(?<a>x)(?<a>y)", "", "Duplicate capture group name"},
      {"((?<a>x)|y)(?<a>z)", "", "Duplicate capture group name"},
      {"(?:(?<a>x)|y)(?:(?<a>z)|w)", "", "Duplicate capture group name"},
      {"a)", "", "Unbalanced parenthesis"},
      {"(a", "", "Unbalanced parenthesis"},
      {"*a", "", "Invalid atom character"},
      {"{", "u", "Invalid atom character"},
      {"]", "u", "Invalid atom character"},
      {"{2}", "", "Invalid braced quantifier"},
      {"^*", "", "Quantifier not allowed here"},
      {"a$+", "", "Quantifier not allowed here"},
      {"(?=a)*", "u", "Quantifier not allowed here"},
      {"(?<=a)?", "", "Quantifier not allowed here"},
      {"a{3,2}", "", "Invalid quantifier"},
      {"a{2", "u", "Invalid quantifier"},
      {"(?i-i:a)", "", "Invalid group modifier"},
      {"(?-:a)", "", "Invalid group modifier"},
      {"(?x:a)", "", "Invalid group modifier"},
      {"(?ii:a)", "", "Invalid group modifier"},
      {"(?i--m:a)", "", "Invalid group modifier"},
      {"(?i", "", "Invalid group modifier"},
      {"(?<1a>x)", "", "Invalid token at named capture group identifier"},
      {"(?<a", "", "Invalid token at named capture group identifier"},
      {"\\", "", "Incomplete escape"},
      {"\\k", "u", "Invalid named backreference syntax"},
      {"(?<a>.)\\k<a", "", "Invalid named backreference syntax"},
      {"\\k<b>(?<a>x)", "", "Backreference to invalid named capture group: b"},
      {"\\8", "u", "Invalid character escape"},
      {"\\-", "u", "Invalid character escape"},
      {"\\c1", "u", "Invalid character escape"},
      {"\\01", "u", "Invalid character escape"},
      {"\\xZ", "u", "Invalid character escape"},
      {"\\P{RGI_Emoji}", "v", "Invalid character escape"},
      {"\\u{110000}", "u", "Invalid unicode escape"},
      {"\\uZ", "u", "Invalid unicode escape"},
      {"[a", "", "Unbalanced bracket"},
      {"[\\", "", "Unterminated escape"},
      {"[z-a]", "", "Range values reversed, start char code is greater than end char code."},
      {"[\\d-z]", "u", "Invalid character range"},
      {"[\\p{RGI_Emoji}]", "u", "Invalid property escape"},
      {"[a", "v", "Unbalanced class set bracket"},
      {"[a&&b&c]", "v", "Unbalanced class set bracket"},
      {"[a&&b-c]", "v", "Unexpected character in class set intersection"},
      {"[a--b&&c]", "v", "Unexpected character in class set subtraction"},
      {"[a-\\d]", "v", "Invalid class set range"},
      {"[z-a]", "v", "Invalid class set range"},
      {"[a&&", "v", "Empty class set operand"},
      {"[\\", "v", "Incomplete class set escape"},
      {"[\\q]", "v", "Invalid class set escape: expected {"},
      {"[\\q{abc]", "v", "Unbalanced class set string disjunction"},
      {"[(]", "v", "Invalid class set character"},
      {"[a!!b]", "v", "Invalid class set character"},
      {"[a-z&&b--c]", "v", "Invalid class set character"},
      {"\\p", "u", "Invalid character at property escape start"},
      {"\\p{Foo}", "u", "Invalid property name"},
      {"\\p{Script=}", "u", "Invalid property name"},
      {"\\p{gc=L=L}", "u", "Invalid property name"},
      {"\\p{Foo=Bar}", "u", "Invalid property name"},
      {"\\p{RGI_Emoji}", "u", "Invalid property name"},
      {"\\p{L", "u", "Invalid property name"},
      {"[^\\p{RGI_Emoji}]", "v", "Invalid character escape"},
      {"[^\\q{ab}]", "v", "Invalid character escape"},
      {"[^[\\p{RGI_Emoji}]]", "v", "Invalid character escape"},
      {repeat("a*", 65536), "", "Loop count limit exceeded"},
      {repeat("()", 65536), "", "Capture group count limit exceeded"},
      // 25 bytes unroll into 625 instructions; enough copies pass the instruction cap.
      {repeat("(?:(?:(?:x{5}){5}){5}){5}", 420), "",
       "Regular expression is too large: more than 262144 instructions"},
  };
  // The pattern is cut to 40 characters in the failure text because some rows run to more than a
  // hundred thousand.
  for (const Case& c : cases)
    EXPECT_EQ(dump(c.pattern, c.flags), "SyntaxError: " + c.message)
        << c.pattern.substr(0, 40) << " /" << c.flags;
}

// The watch hears every step of a compile, in chunks and at its end, and
// stops it at the poll where it says so; a stopped compile names no pattern
// fault.
TEST(Parse, TheWatchHearsTheStepsAndMayStopTheCompile) {
  // Filled by the poll callback through its ctx pointer, so it must outlive the compile that
  // reports to it.
  struct Heard {
    std::uint64_t steps = 0;
    int polls = 0;
    int stop_at = 0;  // 0: never
  };
  // Captures nothing and reaches its state through ctx. Each call adds the steps it is given, so
  // h->steps ends as the total over all the chunks.
  auto poll = [](void* ctx, std::uint64_t steps) {
    auto* h = static_cast<Heard*>(ctx);
    h->steps += steps;
    // polls is raised before the comparison, so the first call compares 1; a stop_at of 0 is never
    // met and the compile runs to its end.
    return ++h->polls == h->stop_at;
  };
  // 14 bytes repeated 3000 times, 42,000 bytes in all, long enough for the steps to arrive in
  // several polls.
  const std::string pattern = repeat("(?:ab|cd)[x-z]", 3000);
  auto run = [&](Heard& h) {
    const RegexCompileWatch watch{&h, poll};
    return regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(), 0, &watch);
  };
  Heard all;
  ParseResult whole = run(all);
  ASSERT_TRUE(std::holds_alternative<RegexProgram>(whole));
  // More than two polls also keeps the stopping points 1, 2 and all.polls below distinct.
  EXPECT_GT(all.polls, 2);
  // At least seven steps for each of the 3000 copies, so more than 21,000.
  EXPECT_GT(all.steps, 3000u * 7);
  // Twice the text, twice the steps (within the fixed costs).
  Heard twice;
  const std::string longer = pattern + pattern;
  const RegexCompileWatch watch2{&twice, poll};
  ASSERT_TRUE(std::holds_alternative<RegexProgram>(
      regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(longer.data()), longer.size(), 0, &watch2)));
  // The ratio holds the compile to linear work: a quadratic pass over the pattern would push it
  // towards 4.
  EXPECT_NEAR(double(twice.steps) / double(all.steps), 2.0, 0.1);
  // Stops at the first poll, the second and the last. The same pattern polls the same number of
  // times on each run, so the count from the full run names the final poll, and a stop there must
  // still discard the program.
  for (int at : {1, 2, all.polls}) {
    Heard h;
    h.stop_at = at;
    ParseResult r = run(h);
    ASSERT_TRUE(std::holds_alternative<ParseError>(r)) << at;
    EXPECT_TRUE(std::get<ParseError>(r).stopped) << at;
    // No poll follows the one that asked to stop.
    EXPECT_EQ(h.polls, at);
  }
  // A class of atoms in any order is one sorted set.
  EXPECT_EQ(testing::exec("^[zb-cax-y]+$", "", u"abcxyz"), "[[0,6]]");
  // x lies between the members w and y, so sorting and joining the ranges must not close the gap.
  EXPECT_EQ(testing::exec("[z-zw-wy-y]", "", u"x"), "null");
}

TEST(Parse, AcceptedEdgeCases) {
  struct Case { std::string pattern, flags; };
  const Case cases[] = {
      {repeat("(?:", 256) + repeat(")", 256), ""},
      {repeat("(?=", 256) + repeat(")", 256), ""},
      {repeat("(?:", 255) + "[a]" + repeat(")", 255), ""},
      {"[" + repeat("[", 255) + repeat("]", 256), "v"},
      {repeat("(", 254) + "[[a]]" + repeat(")", 254), "v"},
      {"(?<a>x)|(?<a>y)", ""},
      {"(?:(?<a>x)|y)(?:z|(?<a>w))", ""},
      {"(?:a|(?<n>x))(?:(?<n>y)|b)", ""},
      {"\\2(a)(b)", "u"},
      {"a{99999999999999999999}", ""},
      {"\\b+\\B{2}", ""},
      {"(?=a)*", ""},
      {"(?i:a)b(?-i:c)(?m-s:d)", ""},
      {"[\\p{RGI_Emoji}]", "v"},
      {"\\p{Script=Greek}\\p{sc=Greek}\\p{Letter}\\p{scx=Zyyy}", "u"},
      {"a{2", ""},
      {"x{", ""},
      {"}]", ""},
      {"\\k<a>", ""},
      {"(?<$_\\u0061\\u{62}>x)\\k<$_ab>", ""},
      {"(?<\\uD835\\uDC9C>x)", ""},
      {"(?<\xF0\x9D\x92\x9C>x)", "u"},
      {"[^\\q{a}]", "v"},
      {repeat("(?:(?:(?:x{5}){5}){5}){5}", 419), ""},  // 261,876 instructions, just under the cap
  };
  for (const Case& c : cases) {
    // compile yields either a program or the refusal's message. The message is read only when the
    // expectation fails, since gtest evaluates the streamed part only then; on a passing row
    // std::get<std::string> would throw.
    auto p = compile(c.pattern, c.flags);
    EXPECT_TRUE(std::holds_alternative<RegexProgram>(p))
        << c.pattern.substr(0, 40) << " /" << c.flags << ": " << std::get<std::string>(p);
  }
  // A literal supplementary character cannot be read as a name in the UTF-16 reading.
  EXPECT_EQ(dump("(?<\xF0\x9D\x92\x9C>x)"), "SyntaxError: Invalid token at named capture group identifier");
}

TEST(Parse, NestingDepth) {
  // The depth is counted from the raw bytes, so unbalanced text has an answer too.
  auto depth = [](const std::string& s) {
    return regexp_nesting_depth(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(depth(""), 0u);
  EXPECT_EQ(depth("((a)(b))"), 2u);
  // Escaped parentheses are skipped, leaving one that opens.
  EXPECT_EQ(depth("\\(\\(("), 1u);
  // Inside a class "(" is an ordinary character, so only the bracket counts.
  EXPECT_EQ(depth("[(((]"), 1u);
  EXPECT_EQ(depth("[[[]]]"), 3u);
  // Closers with nothing open do not take the depth below zero; otherwise the two openers after
  // them would be hidden.
  EXPECT_EQ(depth(")))(("), 2u);
}

// A backslash inside a class skips the next unit in every mode, so "[\\]" ends
// at its "]" and the group after it is counted.
TEST(Parse, EscapedBackslashEndsAClassInTheGroupScan) {
  // Without u, \1 is a back reference only if the scan has counted a group, and an octal escape
  // otherwise. A scan that took the "]" as escaped would miss (a) and no BackRef would appear.
  EXPECT_NE(dump("[\\\\](a)\\1").find("BackRef { group: 0, icase: false }"), std::string::npos);
  EXPECT_NE(dump("[\\\\](a)\\1", "u").find("BackRef"), std::string::npos);
  EXPECT_EQ(dump("[\\\\](?<a>x)(?<a>y)"), "SyntaxError: Duplicate capture group name");
}

TEST(Emit, InstructionLayouts) {
  // secondary is the index of the second branch; the first branch ends with a Jump over it, here
  // to 4.
  EXPECT_EQ(dump("a|b"),
            "0: Alt { secondary: 3 }\n1: Char { c: 97 }\n2: Jump { target: 4 }\n3: Char { c: 98 }\n4: Goal\n");
  // 18446744073709551615 is the largest 64-bit value and stands for no upper bound. The group is
  // reset at the start of each round, LoopAgain returns to the EnterLoop at 0, and exit is the
  // first instruction after the loop.
  EXPECT_EQ(dump("(a)*"),
            "0: EnterLoop(LoopFields { loop_id: 0, min_iters: 0, max_iters: 18446744073709551615, greedy: true, "
            "exit: 6 })\n1: ResetCaptureGroup(0)\n2: BeginCaptureGroup(0)\n3: Char { c: 97 }\n"
            "4: EndCaptureGroup(0)\n5: LoopAgain { begin: 0 }\n6: Goal\n");
  // The body ends in a Goal of its own, at 2, which ends the assertion only; the outer match goes
  // on at continuation, 3.
  EXPECT_EQ(dump("(?=a)"),
            "0: Lookahead { negate: false, start_group: 0, end_group: 0, continuation: 3 }\n1: Char { c: 97 }\n"
            "2: Goal\n3: Goal\n");
  EXPECT_EQ(dump("[a-z]"), "0: AsciiBracket(AsciiBitmap[97-122])\n1: Goal\n");
  EXPECT_EQ(dump("[\\da-c_]"), "0: AsciiBracket(AsciiBitmap[48-57 95 97-99])\n1: Goal\n");
  // The two bytes are the UTF-8 form of U+00E9. One member past ASCII rules out the bitmap form,
  // so the class is stored apart and named by its index, as is the inverted class below.
  EXPECT_EQ(dump("[a-z\xC3\xA9]"), "0: Bracket(0)\n1: Goal\n");
  EXPECT_EQ(dump("[^a-z]"), "0: Bracket(0)\n1: Goal\n");
  // A CharSet has four slots, and the unused ones repeat the first character: x, y, x, x. Padding
  // with a member leaves the set unchanged.
  EXPECT_EQ(dump("[xy]"), "0: CharSet([120, 121, 120, 120])\n1: Goal\n");
  // An empty class can never match, so the whole pattern shrinks to one failing instruction
  // without even a Goal.
  EXPECT_EQ(dump("[]b"), "0: JustFail\n");
  // Under i with v, k also stands for K and the Kelvin sign U+212A (8490), which fills three
  // slots; the fourth repeats 75.
  EXPECT_EQ(dump("[\\q{k}]", "iv"), "0: CharSet([75, 107, 8490, 75])\n1: Goal\n");
  EXPECT_EQ(dump("\\b\\B", "iu"),
            "0: WordBoundaryUnicodeICase { invert: false }\n1: WordBoundaryUnicodeICase { invert: true }\n2: Goal\n");
  EXPECT_EQ(dump("^$", "m"), "0: StartOfLine { multiline: true }\n1: EndOfLine { multiline: true }\n2: Goal\n");
  EXPECT_EQ(dump("(a)\\1", "i"),
            "0: BeginCaptureGroup(0)\n1: CharSet([65, 97, 65, 65])\n2: EndCaptureGroup(0)\n"
            "3: BackRef { group: 0, icase: true }\n4: Goal\n");
  // A body of one character takes the compact loop: the body is the next instruction, with no
  // LoopAgain and no exit index.
  EXPECT_EQ(dump("a*?"), "0: Loop1CharBody { min_iters: 0, max_iters: 18446744073709551615, greedy: false }\n"
                         "1: Char { c: 97 }\n2: Goal\n");
  // Lookbehind bodies are laid out in reverse: group 1 (b) comes first.
  EXPECT_EQ(dump("(?<=(?<a>x)(?<b>y))z"),
            "0: Lookbehind { negate: false, start_group: 0, end_group: 2, continuation: 8 }\n"
            "1: BeginCaptureGroup(1)\n2: Char { c: 121 }\n3: EndCaptureGroup(1)\n4: BeginCaptureGroup(0)\n"
            "5: Char { c: 120 }\n6: EndCaptureGroup(0)\n7: Goal\n8: Char { c: 122 }\n9: Goal\n");
  EXPECT_EQ(dump("[\\q{ab|c}]", "v"),
            "0: Alt { secondary: 4 }\n1: Char { c: 97 }\n2: Char { c: 98 }\n3: Jump { target: 5 }\n"
            "4: Char { c: 99 }\n5: Goal\n");
}

TEST(Emit, ProgramRecord) {
  auto prog = [](const std::string& p, const std::string& f = "") { return std::get<RegexProgram>(compile(p, f)); };
  // One entry a group in pattern order, with an empty string for an unnamed group; the list itself
  // is empty when no group has a name.
  EXPECT_EQ(prog("(a)(?<x>b)(c)").group_names, (std::vector<std::string>{"", "x", ""}));
  EXPECT_TRUE(prog("(a)(b)").group_names.empty());
  EXPECT_TRUE(prog("ab").group_names.empty());
  // The names keep the pattern's order although the lookbehind's code is emitted in reverse.
  EXPECT_EQ(prog("(?<=(?<a>x)(?<b>y))z").group_names, (std::vector<std::string>{"a", "b"}));
  // Neither loop is unrolled: the first encloses a capture group, which cannot be copied, and the
  // second keeps its count of 8. Hence two loops beside the two groups.
  RegexProgram p = prog("(a){7}(?:b|c){8}(d)", "v");
  EXPECT_EQ(p.group_count, 2u);
  EXPECT_EQ(p.loop_count, 2u);
  EXPECT_TRUE(p.flags.unicode && p.flags.unicode_sets && !p.flags.icase);
  EXPECT_EQ(prog("abc").loop_count, 0u);
  EXPECT_EQ(prog("abc").group_count, 0u);
}

// A program is a plain text only when every unit is an exact ASCII character.
TEST(Emit, LiteralText) {
  struct Case { std::string pattern, flags, literal; };
  // An empty literal means "not a plain text", so the empty pattern reads the same as a refused
  // one. (?:ab) qualifies because a plain group emits nothing, while [a] becomes a character set
  // and does not.
  const Case cases[] = {
      {"&", "", "&"}, {"&amp;", "g", "&amp;"}, {"\\n\\.", "", "\n."}, {"\\x41", "u", "A"}, {"-", "m", "-"},
      {"a", "i", ""}, {"\\u00e9", "", ""}, {"(a)", "", ""}, {"(?:ab)", "", "ab"}, {"a.b", "", ""}, {"^a", "", ""},
      {"a|b", "", ""}, {"a+", "", ""}, {"", "", ""}, {"(?:)", "", ""}, {"a(?=b)", "", ""}, {"[a]", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::get<RegexProgram>(compile(c.pattern, c.flags)).literal, c.literal) << c.pattern << "/" << c.flags;
  }
}

// A compact text of the IR for the optimiser's outcomes.
std::string ir_text(const IrNode& n) {
  // A loop without a maximum prints inf, as in [2,inf].
  auto bound = [](const IrNode& l) {
    return "[" + std::to_string(l.min) + "," + (l.max ? std::to_string(*l.max) : std::string("inf")) + "]";
  };
  // Characters outside printable ASCII print as U+ and their decimal value, so U+1114110 in the
  // tables below is code point 0x10FFFE.
  auto ch = [](std::uint32_t c) { return c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "U+" + std::to_string(c); };
  switch (n.kind) {
    case IrKind::Empty: return "E";
    case IrKind::Goal: return "G";
    case IrKind::Char: return ch(n.c);
    case IrKind::CharSet: {
      std::string s = "{";
      for (auto c : n.chars) s += ch(c);
      return s + "}";
    }
    case IrKind::Concat: {
      std::string s = "(";
      for (std::size_t k = 0; k < n.children.size(); ++k) s += (k ? " " : "") + ir_text(*n.children[k]);
      return s + ")";
    }
    case IrKind::Alt: return "(" + ir_text(*n.left) + "|" + ir_text(*n.right) + ")";
    case IrKind::MatchAny: return "ANY";
    case IrKind::MatchAnyExceptLineTerminator: return ".";
    case IrKind::LineAnchor: return n.is_end ? "$" : "^";
    case IrKind::WordBoundary: return n.invert ? "\\B" : "\\b";
    case IrKind::CaptureGroup: return "group" + std::to_string(n.group) + "(" + ir_text(*n.body) + ")";
    // ref_group counts from 1 while the group number above counts from 0, so \1 refers to group0.
    case IrKind::BackRef: return "\\" + std::to_string(n.ref_group);
    case IrKind::Bracket: {
      std::string s = n.invert ? "[^" : "[";
      for (const auto& iv : n.set.intervals) s += ch(iv.first) + (iv.last != iv.first ? "-" + ch(iv.last) : "");
      return s + "]";
    }
    case IrKind::StringAlternatives: return "strings";
    case IrKind::LookaroundAssertion: return std::string(n.negate ? "!" : "") + (n.backwards ? "behind(" : "ahead(") + ir_text(*n.body) + ")";
    case IrKind::Loop: return std::string("loop") + bound(n) + (n.greedy ? "" : "?") + "(" + ir_text(*n.body) + ")";
    case IrKind::Loop1CharBody: return std::string("loop1") + bound(n) + (n.greedy ? "" : "?") + "(" + ir_text(*n.body) + ")";
  }
  return "?";
}

// Parses to IR and prints it. A refused pattern gives its bare message, without the "SyntaxError:
// " that dump puts before it; optimise = false shows the tree as parsed.
std::string optimised(const std::string& pattern, const std::string& flags = "", bool optimise = true) {
  auto ir = regexp_parse_to_ir(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(),
                               testing::flag_bits(flags), optimise);
  if (auto* e = std::get_if<ParseError>(&ir)) return e->message;
  return ir_text(*std::get<RegexIr>(ir).node);
}

TEST(Optimizer, Outcomes) {
  struct Case { std::string pattern, flags, ir; };
  // A small minimum is unrolled and the rest stays a loop: x{2,5} gives two copies and loop1[0,3],
  // while a{6} is left whole. Loops around a capture group stay, even (a){0}, though a{0}
  // disappears. Sets of up to four characters become {..}; five stay a bracket. A lookbehind's
  // sequence is reversed, but a lookahead inside it keeps its own order.
  const Case cases[] = {
      {"x{2,5}", "", "((x x loop1[0,3](x)) G)"},
      {"x{3}", "", "((x x x) G)"},
      {"x+", "", "((x loop1[0,inf](x)) G)"},
      {"a{6}", "", "(loop1[6,6](a) G)"},
      {"(?:a*){2}", "", "(loop[2,2](loop1[0,inf](a)) G)"},
      {"(a){2}", "", "(loop[2,2](group0(a)) G)"},
      {"(?:a{0})", "", "G"},
      {"(a){0}b", "", "(loop[0,0](group0(a)) b G)"},
      {"a|[]", "", "(a G)"},
      {"[]b", "", "{}"},
      {"([])|a", "", "((group0({})|a) G)"},
      {"[a]", "", "({a} G)"},
      {"[abcd]", "", "({abcd} G)"},
      {"[a-e]", "", "([a-e] G)"},
      {"[^\\0-\\u{10FFFE}]", "u", "([^U+0-U+1114110] G)"},
      {"[\\0-@B-\\u{10FFFF}]", "u", "([^A] G)"},
      {"(?=)a", "", "(a G)"},
      {"(?!)a", "", "(!ahead(E) a G)"},
      {"(?:x{1})y", "", "((x) y G)"},
      {"(?:(?:x{2}){2})", "", "(((x x) (x x)) G)"},
      {"(?:ab){2,}", "", "(((a b) (a b) loop[0,inf]((a b))) G)"},
      {"a{0,3}?", "", "(loop1[0,3]?(a) G)"},
      {"(?<=ab)", "", "(behind((b a)) G)"},
      {"(?<=a(?=bc))", "", "(behind((ahead((b c)) a)) G)"},
      // A reference to a name of several groups checks them in turn; unset ones match empty.
      {"(?:(?<a>x)|(?<b>y)(?<a>z))\\k<a>", "", "((group0(x)|(group1(y) group2(z))) \\1 \\3 G)"},
  };
  for (const Case& c : cases) EXPECT_EQ(optimised(c.pattern, c.flags), c.ir) << c.pattern;
  // Without the optimiser the loop is neither unrolled nor turned into loop1, and an empty pattern
  // keeps its E node.
  EXPECT_EQ(optimised("x{2,5}", "", false), "(loop[2,5](x) G)");
  EXPECT_EQ(optimised("", "", false), "(E G)");
}

TEST(Ir, ConstructionAndDuplication) {
  std::vector<IrNodePtr> none;
  EXPECT_EQ(make_concat(std::move(none))->kind, IrKind::Empty);
  std::vector<IrNodePtr> one;
  one.push_back(make_char('a'));
  // A single child comes back as it is, without a Concat around it.
  EXPECT_EQ(make_concat(std::move(one))->kind, IrKind::Char);
  std::vector<IrNodePtr> five;
  for (char c : std::string("abcde")) five.push_back(make_char(std::uint32_t(c)));
  // Alternatives are halved, the odd one going right: five split into a|b and c|(d|e). The tree
  // stays shallow while the order of trial is kept.
  EXPECT_EQ(ir_text(*make_alternation(std::move(five))), "((a|b)|(c|(d|e)))");

  // Wraps a character in depth Concat nodes. They are built by hand because make_concat would
  // return a lone child unwrapped and no depth would build up.
  auto chain = [](int depth) {
    IrNodePtr n = make_char('x');
    for (int k = 0; k < depth; ++k) {
      auto c = make_node(IrKind::Concat);
      c->children.push_back(std::move(n));
      n = std::move(c);
    }
    return n;
  };
  EXPECT_NE(ir_try_duplicate(*chain(100)), nullptr);
  // One wrapper more than the copy accepts: it answers with null, so a caller must be ready to
  // keep the original.
  EXPECT_EQ(ir_try_duplicate(*chain(101)), nullptr);
  auto loop = make_node(IrKind::Loop);
  std::vector<IrNodePtr> ab;
  ab.push_back(make_char('a'));
  ab.push_back(make_char('b'));
  loop->body = make_concat(std::move(ab));
  loop->min = 2;
  auto copy = ir_try_duplicate(*loop);
  // Changing the source after the copy shows that the two share no nodes; a shallow copy would
  // print z.
  loop->body->children[0]->c = 'z';
  EXPECT_EQ(ir_text(*copy), "loop[2,inf]((a b))");
  EXPECT_EQ(ir_try_duplicate(*make_node(IrKind::StringAlternatives)), nullptr);

  // With a boundary in scope a fatal error is thrown as FatalError and can be caught; without one
  // it ends the process.
  kelvo::FatalBoundary boundary;
  auto group = make_node(IrKind::CaptureGroup);
  group->body = make_char('a');
  try {
    ir_try_duplicate(*group);
    // Reached only if the call returns; without it a copy that went through would pass unnoticed.
    ADD_FAILURE() << "duplicated a capture group";
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "Refusing to duplicate a capture group");
  }
}

}  // namespace
}  // namespace kelvo::rexil
