// The backtracking matcher, the subject kinds and the step budget.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/rexil/tests/test_support.h"

namespace kelvo::rexil {
namespace {

using testing::compile;
using testing::exec;
using testing::exec_kind;

const std::u16string kEmoji = u"\U0001F600";

TEST(Match, SubjectKindsAndCaseFolding) {
  struct Case { std::string pattern, flags; std::u16string subject; std::uint64_t last; std::string want; };
  const Case cases[] = {
      {"^.$", "u", kEmoji, 0, "[[0,2]]"},
      {"^.$", "", kEmoji, 0, "null"},
      {"^..$", "", kEmoji, 0, "[[0,2]]"},
      {"^.", "u", u"\xD83D" u"a", 0, "[[0,1]]"},
      {"(?<=\\u{1F600})x", "u", kEmoji + u"x", 0, "[[2,3]]"},
      {".", "uy", kEmoji, 1, "[[0,2]]"},
      {".", "y", kEmoji, 1, "[[1,2]]"},
      {"^(.+)(.)$", "u", kEmoji + kEmoji, 0, "[[0,4],[0,2],[2,4]]"},
      {"(\\u017F)\\1", "i", u"\u017FS", 0, "null"},
      {"(\\u017F)\\1", "iu", u"\u017FS", 0, "[[0,2],[0,1]]"},
      {"(a)\\1", "i", u"aA", 0, "[[0,2],[0,1]]"},
      {"(a)\\1", "iu", u"aA", 0, "[[0,2],[0,1]]"},
      {"(a)?\\1b", "", u"b", 0, "[[0,1],null]"},
      {"\\b\\u017F", "iu", u"\u017F", 0, "[[0,1]]"},
      {"\\b\\u017F", "i", u"\u017F", 0, "null"},
      {"$", "", u"abc", 0, "[[3,3]]"},
      {"\\u0100*y", "", u"y", 0, "[[0,1]]"},
      {"\\u0100*?y", "", u"y", 0, "[[0,1]]"},
      {"\\u0100+y", "", u"y", 0, "null"},
      {"[\\u{1F600}]", "u", u"a" + kEmoji, 0, "[[1,3]]"},
      {"\\uD83D\\uDE00", "", kEmoji, 0, "[[0,2]]"},
      // Without unicode mode "\u{" is a "u" and a quantifier or a literal
      // brace; group names take the braced form in either mode.
      {"^\\u{2}$", "", u"uu", 0, "[[0,2]]"},
      {"^\\u{1,2}$", "", u"uu", 0, "[[0,2]]"},
      {"[\\u{61}]", "", u"x{", 0, "[[1,2]]"},
      {"\\u{61}", "u", u"a", 0, "[[0,1]]"},
      {"(?<\\u{61}>x)\\k<a>", "", u"xx", 0, "[[0,2],[0,1]]"},
      {"^[^a]$", "u", kEmoji, 0, "[[0,2]]"},
      // A positive lookahead's captures are undone when the path after it fails;
      // a negative one never shows them.
      {"(?:(?=(a))b|a)", "", u"a", 0, "[[0,1],null]"},
      {"(?!(b))a", "", u"a", 0, "[[0,1],null]"},
      {"(?=(a+))a*b\\1", "", u"baaabac", 0, "[[3,6],[3,4]]"},
      // The legacy reading canonicalises by the simple uppercase mapping.
      {"\\u1F80", "i", u"\u1F88", 0, "[[0,1]]"},
      {"[\\u1F80]", "i", u"\u1F88", 0, "[[0,1]]"},
      {"[\\u017F]", "i", u"s", 0, "null"},
      {"[K]", "i", u"\u212A", 0, "null"},
      {"[\\u017F]", "iu", u"S", 0, "[[0,1]]"},
      {"[K]", "iu", u"\u212A", 0, "[[0,1]]"},
      {"[a-c]", "i", u"B", 0, "[[0,1]]"},
      {"[^]", "", u"\n", 0, "[[0,1]]"},
      {"[]", "v", u"a", 0, "null"},
      {"(?i:a)b", "", u"Ab", 0, "[[0,2]]"},
      {"(?i:a)b", "", u"AB", 0, "null"},
      {"(?-i:a)b", "i", u"aB", 0, "[[0,2]]"},
      {"(?m:^b)", "", u"a\nb", 0, "[[2,3]]"},
      {"(?s:.)", "", u"\n", 0, "[[0,1]]"},
      {"\\b+a", "", u"a", 0, "[[0,1]]"},
      {"\\B{2}a", "", u"ba", 0, "[[1,2]]"},
      {"[\\q{abc|d|}]", "v", u"xabc", 0, "[[1,4]]"},
      {"[\\w--\\d]+", "v", u"12ab_3", 0, "[[2,5]]"},
      {"[[^a]&&\\w]", "iv", u"Aab", 0, "[[2,3]]"},
      {"\\P{Ll}", "iv", u"aA1", 0, "[[2,3]]"},
      {"\\P{Ll}", "iu", u"aA1", 0, "[[0,1]]"},
      {"(?:a|(?<n>x))(?:(?<n>y)|b)\\k<n>", "", u"xbx", 0, "[[0,3],[0,1],null]"},
      {"\\k<n>(?<n>a)", "", u"a", 0, "[[0,1],[0,1]]"},
      // A reference to a name borne by several groups follows the group that took part.
      {"(?:(?<n>a)|(?<n>b))\\k<n>", "", u"bb", 0, "[[0,2],null,[0,1]]"},
      {"(?:(?<n>a)|(?<n>b))\\k<n>", "", u"ba", 0, "null"},
      {"(?:(?<n>x)|(?<n>y)|a)\\k<n>b", "", u"ab", 0, "[[0,2],null,null]"},
      {"[\\\\](a)\\1", "", u"\\aa", 0, "[[0,3],[1,2]]"},
      // An earlier run of a counted loop keeps its own count when backtracking returns to it.
      {"^(?:(?:a|ab){6}c?)*$", "", u"aaaaaab", 0, "[[0,7]]"},
      {"(?:a|)*?b", "", u"aab", 0, "[[0,3]]"},
      {"(a?)*$", "", u"aa", 0, "[[0,2],[1,2]]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exec(c.pattern, c.flags, c.subject, c.last), c.want) << "/" << c.pattern << "/" << c.flags;
}

// A lazy character loop reads only as far as its match: its steps do not
// grow with the rest of the subject, forwards or in a lookbehind, in every
// subject kind; bounded lazy loops stop at their count.
TEST(Match, LazyRunsCostWhatTheyMatch) {
  struct Case { const char* pattern; const char* flags; std::u16string head; std::u16string tail; const char* want; };
  const Case cases[] = {
      {"\"[^]*?\"", "", u"\"ab\"", u"x", "[[0,4]]"},
      {"\".*?\"", "", u"\"ab\"", u"x", "[[0,4]]"},
      {"\"([^]*?)\"", "", u"\"ab\"", u"x", "[[0,4],[1,3]]"},
      {"\"[a-z]*?\"", "i", u"\"aB\"", u"x", "[[0,4]]"},
      {"\"\\w{2,}?\"", "", u"\"abc\"", u"x", "[[0,5]]"},
      {"\"[^]*?\"", "u", u"\"\U0001F600\"", u"x", "[[0,4]]"},
      {"\"\u0100*?\"", "", u"\"\u0100\"", u"\u0100", "[[0,3]]"},
      {"(?<=\"[^]*?)a", "", u"\"a", u"x", "[[1,2]]"},
  };
  for (const Case& c : cases) {
    RegexProgram p = std::get<RegexProgram>(compile(c.pattern, c.flags));
    std::uint64_t used[2] = {0, 0};
    for (int big = 0; big < 2; ++big) {
      std::u16string text = c.head;
      for (int k = 0; k < (big ? 100000 : 10); ++k) text += c.tail;
      RegexStepBudget b;
      std::string got = testing::exec_program(p, c.flags, text, 0, &b);
      EXPECT_EQ(got, c.want) << c.pattern;
      used[big] = 199995904u + 4096u - b.remaining - b.chunk;
    }
    EXPECT_EQ(used[0], used[1]) << c.pattern;
  }
  // The ends of a lazy run: its least and greatest counts, and the
  // characters it steps over one by one in each subject kind.
  const Case bounded[] = {
      {"x{2,3}?y", "", u"xxxxy", u"", "[[1,5]]"},
      {"x{2,3}?y", "", u"xy", u"", "null"},
      {"^x{1,2}?$", "", u"xxx", u"", "null"},
      {"^x{0,2}?$", "", u"xx", u"", "[[0,2]]"},
      {"^.{1,2}?$", "u", u"\U0001F600\U0001F600", u"", "[[0,4]]"},
      {"^.{1,2}?$", "", u"\U0001F600\U0001F600", u"", "null"},
      {"(?<=^a.{1,2}?)b", "", u"axxb", u"", "[[3,4]]"},
      {"(?<=^a.{1,2}?)b", "", u"axxxb", u"", "null"},
      {"\\d*?(\\d)$", "", u"12345", u"", "[[0,5],[4,5]]"},
  };
  for (const Case& c : bounded) {
    EXPECT_EQ(exec(c.pattern, c.flags, c.head), c.want) << c.pattern;
    if (std::all_of(c.head.begin(), c.head.end(), [](char16_t u) { return u < 0x80; }) && !*c.flags) {
      RegexProgram p = std::get<RegexProgram>(compile(c.pattern, c.flags));
      for (SubjectKind kind : {SubjectKind::Bytes, SubjectKind::Ucs2})
        EXPECT_EQ(exec_kind(p, kind, c.head, 0, false), c.want) << c.pattern;
    }
  }
}

TEST(Match, KindLimits) {
  // A code point above 0xFFFF never matches one by one; above 255 never in bytes.
  RegexProgram emoji = std::get<RegexProgram>(compile("\\u{1F600}", "u"));
  EXPECT_EQ(exec_kind(emoji, SubjectKind::Utf16, kEmoji, 0, false), "[[0,2]]");
  EXPECT_EQ(exec_kind(emoji, SubjectKind::Ucs2, kEmoji, 0, false), "null");
  RegexProgram wide = std::get<RegexProgram>(compile("\\u0161", ""));
  EXPECT_EQ(exec_kind(wide, SubjectKind::Bytes, u"a", 0, false), "null");
  // After a match the same state starts clean: the exec scan reuses it.
  RegexProgram p = std::get<RegexProgram>(compile("(a)|b", ""));
  EXPECT_EQ(exec_kind(p, SubjectKind::Bytes, u"xb", 0, false), "[[1,2],null]");
}

// The deepest nesting accepted still matches: every one of 256 nested groups captures.
TEST(Match, DeepestNestingCaptures) {
  std::string pattern = std::string(256, '(') + "a" + std::string(256, ')');
  auto spans = [](const std::string& span) {
    std::string all = "[" + span;
    for (int k = 0; k < 256; ++k) all += "," + span;
    return all + "]";
  };
  EXPECT_EQ(exec(pattern, "", u"a"), spans("[0,1]"));
  EXPECT_EQ(exec(pattern, "u", u"\U0001F600a"), spans("[2,3]"));
}

// A class with members past ASCII or an inversion keeps its intervals and
// holds its ASCII answers in the instruction's bitmap: every ASCII character
// gets the intervals' answer, and the flat readings (bytes, UTF-16 unit by
// unit), which test the bitmap and run single-character loops in place,
// find what the pair-reading cursor finds with the intervals and one read per
// character.
TEST(Match, BracketAsciiAnswersAgreeWithTheIntervals) {
  const char* classes[] = {"[^a-c]", "[^\\]\"]", "\\S", "\\W", "[^\\s\\d]", "[a-z\\u00e9]", "[\\u0100-\\uFFFF\\x00-\\x20]",
                           "[^\\u017F]", "[k\\u212A]", "[^x-\\u0100]", "\\D"};
  const char* flags[] = {"", "i", "u", "iu"};
  int brackets = 0;
  std::u16string all;
  for (char16_t c = 0; c < 128; ++c) all.push_back(c);
  for (const char* cls : classes) {
    for (const char* f : flags) {
      SCOPED_TRACE(std::string(cls) + "/" + f);
      RegexProgram p = std::get<RegexProgram>(compile(cls, f));
      for (const RegexInstruction& in : p.insns) {
        if (in.op != Op::Bracket) continue;
        ++brackets;
        const BracketClass& bc = p.brackets.at(in.bracket);
        for (std::uint32_t c = 0; c < 128; ++c) {
          bool inside = false;
          for (const Interval& iv : bc.intervals) inside = inside || (iv.first <= c && c <= iv.last);
          EXPECT_EQ(in.bitmap.contains(c), inside != bc.invert) << c;
        }
      }
      // Loops greedy and lazy, with a minimum, and single steps, over every
      // ASCII character and a subject that ends early.
      const std::string bodies[] = {std::string(cls) + "+", std::string(cls) + "{2,}?x", "(" + std::string(cls) + "{3})",
                                    "a" + std::string(cls) + "*", std::string(cls) + "\\d" + std::string(cls) + "?"};
      for (const std::string& b : bodies) {
        RegexProgram q = std::get<RegexProgram>(compile(b, f));
        for (std::uint64_t start : {0, 40, 97, 127}) {
          EXPECT_EQ(testing::exec_kind(q, SubjectKind::Bytes, all, start, false),
                    testing::exec_kind(q, SubjectKind::Utf16, all, start, false))
              << b << " from " << start;
          EXPECT_EQ(testing::exec_kind(q, SubjectKind::Ucs2, all, start, true),
                    testing::exec_kind(q, SubjectKind::Utf16, all, start, true))
              << b << " at " << start;
        }
      }
    }
  }
  EXPECT_GT(brackets, 30);
  // Past ASCII the intervals answer, also for the unit-by-unit reading.
  EXPECT_EQ(testing::exec("[^a]+", "", u"\u00e9\u0100a"), "[[0,2]]");
  EXPECT_EQ(testing::exec("[\\u00e9b]+", "", u"a\u00e9b\u0100"), "[[1,3]]");
  EXPECT_EQ(testing::exec("\\S+", "", u"\u00A0\u00e9 "), "[[1,2]]");
}

TEST(Budget, RefillArithmetic) {
  RegexStepBudget b;
  EXPECT_TRUE(regexp_budget_charge(b, 4095, 1));
  EXPECT_EQ(b.chunk, 1u);
  EXPECT_EQ(b.remaining, 199995904u);
  EXPECT_TRUE(regexp_budget_charge(b, 1, 1));  // a charge equal to the chunk refills, using nothing more
  EXPECT_EQ(b.chunk, 4096u);
  EXPECT_EQ(b.remaining, 199995904u - 4096);

  RegexStepBudget big;
  EXPECT_TRUE(regexp_budget_charge(big, 1000000, 1));  // one large charge is taken from remaining at once
  EXPECT_EQ(big.remaining, 199995904u - (1000000 - 4096) - 4096);

  RegexStepBudget eq;
  eq.remaining = 10;
  EXPECT_FALSE(regexp_budget_refill(eq, 10, 0));
  EXPECT_EQ(eq.status, BudgetStatus::Exhausted);
  EXPECT_FALSE(regexp_budget_refill(eq, 0, 0));  // a stop stays in force
  EXPECT_EQ(eq.remaining, 10u);

  RegexStepBudget deep;
  deep.depth_base = ~std::uint64_t(0) - 1;
  EXPECT_FALSE(regexp_budget_refill(deep, 0, 5));
  EXPECT_EQ(deep.status, BudgetStatus::TooDeep);

  RegexStepBudget limit;
  limit.depth_limit = 100;
  EXPECT_TRUE(regexp_budget_refill(limit, 0, 100));
  EXPECT_FALSE(regexp_budget_refill(limit, 0, 101));

  RegexStepBudget nohook;
  for (int k = 0; k < 1000; ++k) ASSERT_TRUE(regexp_budget_refill(nohook, 0, 0));
  EXPECT_EQ(nohook.status, BudgetStatus::Running);

  RegexStepBudget tail;
  tail.remaining = 100;
  EXPECT_TRUE(regexp_budget_refill(tail, 0, 0));
  EXPECT_EQ(tail.chunk, 100u);
  EXPECT_EQ(tail.remaining, 0u);

  EXPECT_EQ(regexp_depth_limit_for_heap(false, 0, 0), 4194304u);
  EXPECT_EQ(regexp_depth_limit_for_heap(true, 80000, 0), 4096u);
  EXPECT_EQ(regexp_depth_limit_for_heap(true, 100, 200), 4096u);
  EXPECT_EQ(regexp_depth_limit_for_heap(true, 80ull * 100000 + 5, 5), 100000u);
  EXPECT_EQ(regexp_depth_limit_for_heap(true, ~0ull, 0), 4194304u);
}

std::u16string as(std::size_t n) { return std::u16string(n, u'a'); }

TEST(Budget, InterruptHookIsAskedOncePerChunk) {
  RegexProgram p = std::get<RegexProgram>(compile("(a*)*b", ""));
  RegexStepBudget b;
  int calls = 0;
  b.interrupt_hook = [&] { return ++calls == 3; };
  EXPECT_EQ(testing::exec_program(p, "", as(32), 0, &b), "Interrupted");
  EXPECT_EQ(calls, 3);
  // Two full chunks passed before the third question.
  EXPECT_EQ(b.remaining, 199995904u - 2 * 4096);
}

TEST(Budget, CatastrophicBacktrackingStops) {
  RegexProgram p = std::get<RegexProgram>(compile("(a*)*b", ""));
  RegexStepBudget small;
  small.remaining = 1000000;
  EXPECT_EQ(testing::exec_program(p, "", as(32), 0, &small), "Exhausted");

  RegexStepBudget deep;
  deep.depth_limit = 4096;
  std::string r = testing::exec_program(p, "", as(32), 0, &deep);
  EXPECT_TRUE(r == "Exhausted" || r == "TooDeep") << r;

  // The stack of a long run is bounded by the depth limit.
  RegexProgram q = std::get<RegexProgram>(compile("(?:a|b)*c", ""));
  RegexStepBudget shallow;
  shallow.depth_limit = 100000;
  std::u16string text(5000000, u'a');
  for (std::size_t k = 1; k < text.size(); k += 2) text[k] = u'b';
  EXPECT_EQ(testing::exec_program(q, "", text, 0, &shallow), "TooDeep");
  // The program stays usable: the next exec has a fresh budget.
  EXPECT_EQ(testing::exec_program(q, "", u"abc"), "[[0,3]]");
}

// Each lookaround run costs work for every group it encloses, and is charged for it:
// with nothing left beyond the first chunk, 4000 enclosed groups fit in it, 5000 do not.
TEST(Budget, LookaroundsEnclosingManyGroupsAreCharged) {
  auto run = [](int groups) {
    std::string pattern = "(?=|";
    for (int k = 0; k < groups; ++k) pattern += "(x)";
    pattern += ")a";
    RegexProgram p = std::get<RegexProgram>(compile(pattern, ""));
    RegexStepBudget b;
    b.remaining = 0;
    return testing::exec_program(p, "", u"a", 0, &b);
  };
  EXPECT_EQ(run(4000).substr(0, 7), "[[0,1],");
  EXPECT_EQ(run(5000), "Exhausted");

  std::string pattern = "(?:a|a)*(?=|";
  for (int k = 0; k < 60000; ++k) pattern += "(x)";
  pattern += ")b";
  RegexProgram p = std::get<RegexProgram>(compile(pattern, ""));
  RegexStepBudget b;
  b.remaining = 2000000;
  EXPECT_EQ(testing::exec_program(p, "", as(25), 0, &b), "Exhausted");
}

RegexInstruction insn(Op op) {
  RegexInstruction i;
  i.op = op;
  return i;
}

std::string fatal_message(const RegexProgram& p) {
  kelvo::FatalBoundary boundary;
  try {
    exec_kind(p, SubjectKind::Bytes, u"a", 0, false);
  } catch (const kelvo::FatalError& e) {
    return e.message;
  }
  return "";
}

TEST(Match, BrokenProgramsStop) {
  RegexProgram p;
  RegexInstruction loop = insn(Op::Loop1CharBody);
  p.insns = {loop, insn(Op::Jump), insn(Op::Goal)};
  EXPECT_EQ(fatal_message(p), "internal error: entered unreachable code: Missing SCM: Jump { target: 0 }");
  RegexProgram q;
  RegexInstruction again = insn(Op::LoopAgain);
  again.index = 1;
  q.insns = {again, insn(Op::Goal)};
  EXPECT_EQ(fatal_message(q), "internal error: entered unreachable code: EnterLoop should always refer to loop field");
}

TEST(MatchDeathTest, MissingSingleCharacterBodyAborts) {
  RegexProgram p;
  p.insns = {insn(Op::Loop1CharBody), insn(Op::Jump), insn(Op::Goal)};
  EXPECT_DEATH(exec_kind(p, SubjectKind::Bytes, u"a", 0, false),
               "internal error: entered unreachable code: Missing SCM: Jump \\{ target: 0 \\}");
}

}  // namespace
}  // namespace kelvo::rexil

namespace kelvo::rexil {
namespace {

// A pattern, its flags and what the start filter's text of it should be.
struct FilterCase {
  const char* pattern;
  const char* flags;
  const char* want;
};

template <std::size_t N>
void expect_texts(const FilterCase (&cases)[N], std::string (*text)(const std::string&, const std::string&)) {
  for (const FilterCase& c : cases) EXPECT_EQ(text(c.pattern, c.flags), c.want) << c.pattern << "/" << c.flags;
}

std::string filter_text(const std::string& pattern, const std::string& flags = "") {
  StartFilter f = std::get<RegexProgram>(compile(pattern, flags)).start;
  std::string out = f.anchored ? "^" : "";
  for (std::size_t k = 0; k < f.prefix_length; ++k) {
    out += "[";
    for (std::uint32_t u = 0; u < 256; ++u)
      if (f.prefix[k].contains(u)) out += static_cast<char>(u < 32 || u > 126 ? '?' : u);
    if (f.prefix[k].high) out += "+";
    out += "]";
  }
  if (f.or_at_start) out += "|^";
  if (f.or_at_end) out += "|$";
  return out;
}

// What a match can start with: a prefix of single characters, the union over
// alternatives and optional parts, or nothing when a match may be empty or
// begin anywhere.
TEST(StartFilter, SetsAndPrefixes) {
  const FilterCase cases[] = {
      {"abc", "", "[a][b][c]"},
      {"ab", "i", "[Aa][Bb]"},
      {"(a)(b)", "", "[a][b]"},
      {"k", "iu", "[Kk+]"},
      {"a+b", "", "[a]"},
      {"(?:x|yz)w", "", "[xy]"},
      {"a*b", "", "[ab]"},
      {"(?:ab)*c", "", "[ac]"},
      {"\\bfoo", "", "[f]"},
      {"(?=a)b", "", "[b]"},
      {"[a-c]", "", "[abc]"},
      {"\\u{1F600}x", "u", "[+]"},
      {"\\u0100", "", "[+]"},
      {"^ab", "", "^[a]"},
      {"^a|b", "", "[b]|^"},
      {"^a", "m", "[a]"},
      {"^x*|y*$", "", "[y]|^|$"},
      {"(?:a|\\b)*$", "", "[a]|$"},
      {"$", "", "[]|$"},
      {"x*$", "m", ""},
      {"^$", "", "^"},
      {"a?", "", ""},
      {"(a)\\1", "", "[a]"},
      {"\\1a", "", "[?][a]"},  // an octal escape without u
      {"(a)?\\1b", "", ""},
      {".", "", ""},
      {"[^a]", "", ""},
      {"x*", "", ""},
      {"[]", "", "[]"},
  };
  expect_texts(cases, filter_text);
}

TEST(StartFilter, SearchesFindWhatTheMatcherFinds) {
  // A start between the halves of a pair, candidates near the end, and the
  // UTF-16 and byte readings of the same text.
  std::u16string pair_then_trail = u"\U0001F600";
  pair_then_trail.push_back(char16_t(0xDE00));
  EXPECT_EQ(testing::exec("\\uDE00", "u", pair_then_trail), "[[2,3]]");
  EXPECT_EQ(testing::exec("\\uDE00", "", pair_then_trail), "[[1,2]]");
  EXPECT_EQ(testing::exec("ab", "", u"xxxxa"), "null");
  EXPECT_EQ(testing::exec("ab", "", u"xxxab"), "[[3,5]]");
  EXPECT_EQ(testing::exec("[xy]z", "g", u"xy yz", 2), "[[3,5]]");
  EXPECT_EQ(testing::exec("^b", "g", u"ab", 1), "null");
  EXPECT_EQ(testing::exec("^a", "", u"ab"), "[[0,1]]");
  std::u16string wide = u"\u00e9t\u00e9 quillmar";
  EXPECT_EQ(testing::exec("QUILL", "i", wide), "[[4,9]]");
  RegexProgram p = std::get<RegexProgram>(compile("mar|qu", ""));
  EXPECT_EQ(testing::exec_kind(p, SubjectKind::Bytes, u"a quillmar", 0, false), "[[2,4]]");
  EXPECT_EQ(testing::exec_kind(p, SubjectKind::Bytes, u"a quillmar", 3, false), "[[7,10]]");
}

// A first set that is one run of units (\d, [a-z]) is scanned a block at a
// time: a candidate on either side of a block's edge, in the scalar tail, or
// behind units whose low byte lies in the run is found as a plain scan finds
// it, in bytes and in units; a set of two runs keeps the plain scan.
TEST(StartFilter, RunsAreScannedInBlocks) {
  auto first_run = [](const char* pattern) { return std::get<RegexProgram>(compile(pattern, "")).start.first_run; };
  EXPECT_TRUE(first_run("\\d"));
  EXPECT_TRUE(first_run("[a-z]x"));
  EXPECT_FALSE(first_run("[0-9A-Z]"));
  EXPECT_FALSE(first_run("[0-2]"));  // three members or fewer: a member search instead
  for (const char* pattern : {"\\d", "[0-9]-", "[a-z]x", "[0-9A-Z]"}) {
    RegexProgram p = std::get<RegexProgram>(compile(pattern, ""));
    std::string hit = std::string(pattern) == "[a-z]x" ? "qx" : std::string(pattern) == "[0-9]-" ? "5-" : "5";
    for (std::size_t at : {0u, 7u, 15u, 16u, 17u, 31u, 38u}) {
      std::u16string text(40, u'.');
      for (std::size_t i = 0; i < hit.size(); ++i) text[at + i] = static_cast<char16_t>(hit[i]);
      std::string want = "[[" + std::to_string(at) + "," + std::to_string(at + hit.size()) + "]]";
      EXPECT_EQ(testing::exec_kind(p, SubjectKind::Bytes, text, 0, false), want) << pattern << " at " << at;
      EXPECT_EQ(testing::exec_kind(p, SubjectKind::Ucs2, text, 0, false), want) << pattern << " at " << at;
      std::u16string wide = text;
      for (std::size_t i = 0; i < at; ++i) wide[i] = static_cast<char16_t>(i % 2 ? 0x0135 : 0x7178);
      EXPECT_EQ(testing::exec_kind(p, SubjectKind::Ucs2, wide, 0, false), want) << pattern << " at " << at;
      EXPECT_EQ(testing::exec_kind(p, SubjectKind::Bytes, text, at + 1, false), "null") << pattern << " at " << at;
    }
  }
}

// Skipped positions cost one step each: a search for an absent word still ends
// when the budget does, and a leading ^ is charged for the positions after it.
TEST(StartFilter, SkippedPositionsAreCharged) {
  std::u16string text(100000, u'x');
  for (const char* pattern : {"absent", "^absent"}) {
    RegexProgram p = std::get<RegexProgram>(compile(pattern, ""));
    RegexStepBudget small;
    small.remaining = 50000;
    EXPECT_EQ(testing::exec_program(p, "", text, 0, &small), "Exhausted") << pattern;
    RegexStepBudget enough;
    EXPECT_EQ(testing::exec_program(p, "", text, 0, &enough), "null") << pattern;
    EXPECT_GE(199995904u - enough.remaining, 100000u - 4096u) << pattern;
  }
}

// A pattern, its flags and a subject, for the search and scanner tests.
struct ScanRow {
  const char* pattern;
  const char* flags;
  std::u16string subject;
};

std::string needle_text(const std::string& pattern, const std::string& flags = "") {
  StartFilter f = std::get<RegexProgram>(compile(pattern, flags)).start;
  if (f.needle_length == 0) return "";
  std::string max = f.needle_max == kNeedleUnbounded ? "*" : std::to_string(f.needle_max);
  return std::string(f.needle.data(), f.needle_length) + "@" + std::to_string(f.needle_min) + "-" + max;
}

// The exact ASCII text every match holds, with the distance from the match's
// start: the longest run in the straight part of the pattern, across groups
// and assertions, after alternations and bounded or unbounded character
// loops; none where the prefix already starts with it or the part before it
// has no width to tell. Beside a prefix, only a text of three characters or
// more, longer than the prefix, is kept.
TEST(StartFilter, TextsAtADistance) {
  const FilterCase cases[] = {
      {"(^|[^\\\\])\"\\\\/Date\\((-?[0-9]+)\\)", "", "\"\\/Date(@0-1"},
      {"\\s*foo", "", "foo@0-*"},
      {".*foo", "", "foo@0-*"},
      {"a.bcd", "", "bcd@2-2"},
      {"(?:x|yz)abc", "", "abc@1-2"},
      {"x{2,5}hello", "", "hello@2-5"},
      {"(a+)bc(d)", "", "bcd@1-*"},
      {"[^x](?=y)z\\bw", "", "zw@1-1"},
      {"\\d.-%%", "i", "-%%@2-2"},
      {"\u00e9.\u00e9abc", "", "abc@3-3"},
      {".abcdefghijklmnopqrst", "", "abcdefghijklmnop@1-1"},
      {"abc", "", ""},
      {"\\bfoo\\b", "", "foo@0-0"},
      {"[xy]z", "", ""},
      {"(?:x|yz)ab", "", ""},
      {"quillmar widget", "i", ""},
      {"[^a]xy", "i", ""},
      {"(?:ab)+cd", "", ""},
      {"(a)\\1xyz", "", ""},
      {"a|bcd", "", ""},
  };
  expect_texts(cases, needle_text);
}

// The program with its start filter and without it (a plain scan over every
// position) give the same answer from every start of a global search, read
// as the exec operation reads the subject and as bytes or single units.
void expect_like_plain_scan(const RegexProgram& p, const ScanRow& row) {
  RegexProgram plain = p;
  plain.start = StartFilter{};
  bool ascii = std::all_of(row.subject.begin(), row.subject.end(), [](char16_t u) { return u < 0x80; });
  SubjectKind kind = ascii ? SubjectKind::Bytes : SubjectKind::Ucs2;
  for (std::uint64_t start = 0; start <= row.subject.size(); ++start) {
    EXPECT_EQ(testing::exec_program(p, "g", row.subject, start), testing::exec_program(plain, "g", row.subject, start))
        << row.pattern << " from " << start;
    EXPECT_EQ(testing::exec_kind(p, kind, row.subject, start, false),
              testing::exec_kind(plain, kind, row.subject, start, false))
        << row.pattern << " from " << start;
  }
}

// A search that looks for the text first finds what the plain scan over every
// position finds: the text at a block's edge or in the scalar tail, texts
// whose first and last characters agree but not their middle, a start up to
// the whole distance before the text, units of any width before it, and in
// Unicode mode a character before the text that takes two units.
TEST(StartFilter, TextSearchesFindWhatThePlainScanFinds) {
  const ScanRow rows[] = {
      {"[^\\\\]\"ab", "", u"\\\"ab x\"ab \"ab"},
      {"(^|[^\\\\])\"ab", "", u"\"ab"},
      {".?x..y", "", u"x--zx..y x..y"},
      {"\\w*end", "", u"a enx end"},
      {"[^x]abcd", "", u"abc abxd aabcd"},
      {".ab", "u", u"\U0001F600ab"},
      {".ab", "", u"\U0001F600ab"},
      {"(?:\\d|\u00e9)=zz", "", u"\u00e9\u00e9=zz 1=zz"},
  };
  for (const ScanRow& row : rows) {
    RegexProgram p = std::get<RegexProgram>(compile(row.pattern, row.flags));
    ASSERT_GT(p.start.needle_length, 0u) << row.pattern;
    expect_like_plain_scan(p, row);
  }
  RegexProgram p = std::get<RegexProgram>(compile(".?wxyz", ""));
  RegexProgram near = std::get<RegexProgram>(compile(".?wz", ""));
  for (std::size_t at : {0u, 1u, 7u, 15u, 16u, 17u, 30u, 35u}) {
    std::u16string text(40, u'w');
    for (std::size_t i = 0; i < 40; i += 3) text[i] = u'z';  // w..z pairs that are no "wxyz"
    std::u16string units = text;
    text.replace(at, 4, u"wxyz");
    units.replace(at, 4, u"wxyz");
    units[at == 0 ? 39 : 0] = u'\u0135';
    std::string want = "[[" + std::to_string(at == 0 ? 0 : at - 1) + "," + std::to_string(at + 4) + "]]";
    EXPECT_EQ(testing::exec_kind(p, SubjectKind::Bytes, text, 0, false), want) << at;
    EXPECT_EQ(testing::exec_kind(p, SubjectKind::Ucs2, units, 0, false), want) << at;
    RegexProgram plain = near;
    plain.start = StartFilter{};
    EXPECT_EQ(testing::exec_kind(near, SubjectKind::Bytes, text, 0, false),
              testing::exec_kind(plain, SubjectKind::Bytes, text, 0, false)) << at;
  }
}

// A leading ^ with m: a search tries only 0 and the places after a line
// terminator (\n, \r, U+2028, U+2029), the length among them when the text
// ends with one, alone or with a prefix and a text; it finds what the plain
// scan over every position finds, from every start, in bytes and in units.
TEST(StartFilter, LineStartsAfterTerminators) {
  EXPECT_TRUE(std::get<RegexProgram>(compile("(^a)", "m")).start.line_start);
  EXPECT_FALSE(std::get<RegexProgram>(compile("^a", "")).start.line_start);
  EXPECT_FALSE(std::get<RegexProgram>(compile("a^", "m")).start.line_start);
  const ScanRow rows[] = {
      {"^", "m", u"a\nb\r\nc\n"},
      {"^$", "m", u"a\n\nb\n"},
      {"^(\\w+) (\\d+)$", "m", u"ab 12\ncd x\r\nx 5"},
      {"^b", "m", u"a\u2028b\u2029b\nab"},
      {"^.* HTTP/1$", "m", u"GET / HTTP/1\nx HTTP/2\ny HTTP/1"},
      {"^\\u00e9", "mu", u"\U0001F600\n\u00e9\r\u00e9"},
  };
  for (const ScanRow& row : rows) expect_like_plain_scan(std::get<RegexProgram>(compile(row.pattern, row.flags)), row);
}

// Alternatives held to the subject's start or end by ^ or $ without m (the
// trims /^\s*|\s*$/g, /\s*$/): a search tries 0, the places where the set's
// units stand and the length, and finds what the plain scan finds, empty
// matches at either end and empty subjects included, in bytes and in units.
TEST(StartFilter, StartsAndEndsBesideASet) {
  const ScanRow rows[] = {
      {"^\\s*|\\s*$", "", u"  ab  c  "},
      {"^\\s*|\\s*$", "", u"abc"},
      {"^\\s*|\\s*$", "", u""},
      {"\\s*$", "", u"a \u00e9  \u00e9 "},
      {"^a|b$", "", u"babab"},
      {"(x)*$|^", "u", u"\U0001F600x\U0001F600xx"},
      {"$", "", u"abc"},
      {"\\bq*$", "", u"qq qq"},
  };
  for (const ScanRow& row : rows) {
    RegexProgram p = std::get<RegexProgram>(compile(row.pattern, row.flags));
    ASSERT_TRUE(p.start.or_at_start || p.start.or_at_end) << row.pattern;
    expect_like_plain_scan(p, row);
  }
}

// Positions passed over for want of the text cost one step each, as the
// prefix's skips do: a search for an absent text behind an unbounded loop
// stops when the budget ends, and takes at least a step a position otherwise.
TEST(StartFilter, TextSkipsAreCharged) {
  std::u16string text(100000, u'x');
  RegexProgram p = std::get<RegexProgram>(compile("x*absent", ""));
  ASSERT_GT(p.start.needle_length, 0u);
  RegexStepBudget small;
  small.remaining = 50000;
  EXPECT_EQ(testing::exec_program(p, "", text, 0, &small), "Exhausted");
  RegexStepBudget enough;
  EXPECT_EQ(testing::exec_program(p, "", text, 0, &enough), "null");
  EXPECT_GE(199995904u - enough.remaining, 100000u - 4096u);
}

bool all_ascii(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x80; });
}

// A scanner reading an ASCII text as bytes, any other as units.
RegexScanner scanner_over(const RegexProgram& p, const std::string& bytes, const std::u16string& units,
                          RegexStepBudget& budget) {
  if (all_ascii(units)) {
    return regex_scanner_bytes(p, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), budget);
  }
  return regex_scanner_utf16(p, units.data(), units.size(), budget);
}

// A scanner finds, search after search, what single searches from the same
// positions find: one state serves them all, its groups start unset each
// time, and a Unicode-mode search never starts inside a pair.
TEST(Scanner, AgreesWithSingleSearches) {
  const ScanRow rows[] = {
      {"\\w+", "", u"ab12 cd  e"},
      {"(a)|b", "", u"abab"},
      {"x*", "", u"axxb"},
      {"^a", "", u"aaa"},
      {"(?:)", "u", u"a\U0001F600b"},
      {"\\d+", "", u"\u00e9 12 \u4e00 345"},
      {"[^]", "u", u"\U0001F600\U0001F600"},
      {"^\\s*|\\s*$", "", u" a b "},
  };
  for (const ScanRow& row : rows) {
    RegexProgram p = std::get<RegexProgram>(compile(row.pattern, row.flags));
    std::string bytes(row.subject.begin(), row.subject.end());
    RegexStepBudget scan_budget;
    RegexScanner scanner = scanner_over(p, bytes, row.subject, scan_budget);
    for (std::uint64_t start = 0; start <= row.subject.size() + 1; ++start) {
      RegexStepBudget one;
      SearchResult single = regex_exec_utf16(p, row.subject.data(), row.subject.size(), start, false, one, false);
      std::pair<std::uint64_t, std::uint64_t> range{0, 0};
      SearchStatus status = scanner.next(start, range);
      ASSERT_EQ(status, single.status) << row.pattern << " from " << start;
      if (status == SearchStatus::Match) {
        EXPECT_EQ(range, single.match.range) << row.pattern << " from " << start;
      }
    }
  }
}

// Attempts at one position each, on one scanner, answer what a fresh
// one-attempt search does, captures included: a failed attempt leaves no
// group or loop record behind. Half-way the text moves and is rebased.
TEST(Scanner, AttemptsAgreeWithStickySearches) {
  const ScanRow rows[] = {
      {"\\s+", "", u"a b  c "},
      {"(-)|(_)", "", u"a-b_c"},
      {"(a+)(b)?c|(a)", "", u"aab aac a"},
      {"((a)|b)+x", "", u"abab abx"},
      {"(?=(b))", "", u"abab"},
      {"", "u", u"a\U0001F600b"},
      {"(\\d)", "", u"\u00e91\u4e002"},
  };
  for (const ScanRow& row : rows) {
    RegexProgram p = std::get<RegexProgram>(compile(row.pattern, row.flags));
    std::string bytes(row.subject.begin(), row.subject.end());
    std::u16string units = row.subject;
    std::string moved_bytes = bytes;
    std::u16string moved_units = units;
    RegexStepBudget budget;
    RegexScanner scanner = scanner_over(p, bytes, units, budget);
    for (std::uint64_t start = 0; start <= row.subject.size(); ++start) {
      if (start == row.subject.size() / 2) {
        // The old text is overwritten: a search still reading it would differ.
        std::fill(bytes.begin(), bytes.end(), '#');
        std::fill(units.begin(), units.end(), u'#');
        scanner.rebase(reinterpret_cast<const std::uint8_t*>(moved_bytes.data()), moved_units.data());
      }
      RegexStepBudget one;
      SearchResult single = regex_exec_utf16(p, row.subject.data(), row.subject.size(), start, true, one, false);
      RegexMatch match;
      SearchStatus status = scanner.attempt(start, match);
      ASSERT_EQ(status, single.status) << row.pattern << " at " << start;
      if (status == SearchStatus::Match) {
        EXPECT_EQ(match.range, single.match.range) << row.pattern << " at " << start;
        EXPECT_EQ(match.captures, single.match.captures) << row.pattern << " at " << start;
      }
    }
  }
}

// Each search of a scanner has the whole allowance: searches that together
// take more steps than it still run, and one too costly for it stops.
TEST(Scanner, EverySearchHasAFreshBudget) {
  RegexProgram p = std::get<RegexProgram>(compile("absent|x", ""));
  std::string text(20000, 'y');
  text += 'x';
  RegexStepBudget budget;
  budget.chunk = 4096;
  budget.remaining = 30000;
  RegexScanner scanner = regex_scanner_bytes(p, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), budget);
  std::pair<std::uint64_t, std::uint64_t> range;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(scanner.next(0, range), SearchStatus::Match) << i;
    EXPECT_EQ(range, (std::pair<std::uint64_t, std::uint64_t>{20000, 20001}));
  }
  RegexStepBudget small;
  small.chunk = 100;
  small.remaining = 100;
  RegexScanner short_of_steps =
      regex_scanner_bytes(p, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), small);
  EXPECT_EQ(short_of_steps.next(0, range), SearchStatus::Stopped);
  EXPECT_EQ(small.status, BudgetStatus::Exhausted);
}

}  // namespace
}  // namespace kelvo::rexil
