// The matcher's hints: lookarounds settled from one character, and greedy
// runs that keep no way back. Each answer must be the one the same program
// gives when run in full, in every subject kind.
#include <gtest/gtest.h>

#include <vector>

#include "kelvo-safe/rexil/tests/test_support.h"

namespace kelvo::rexil {
namespace {

using testing::compile;
using testing::exec_kind;

// The hints of a program, one letter an instruction that has one: O a
// lookaround of one character, F a lookaround with known first units, R a
// run that keeps no way back.
std::string hints_of(const RegexProgram& p) {
  std::string out;
  for (const RegexInstruction& in : p.insns) {
    if (in.op == Op::Lookahead || in.op == Op::Lookbehind) {
      if (in.c == kLookOneChar) out += "O";
      if (in.c == kLookFirstUnits) out += "F";
    } else if (in.op == Op::Loop1CharBody && in.c == kRunNoBacktrack) {
      out += "R";
    }
  }
  return out;
}

RegexProgram without_hints(RegexProgram p) {
  for (RegexInstruction& in : p.insns) {
    if (in.op == Op::Lookahead || in.op == Op::Lookbehind) in.c = kLookFull;
    if (in.op == Op::Loop1CharBody) in.c = 0;
  }
  return p;
}

TEST(MatchHints, WhereTheyAreSet) {
  struct Case { const char* pattern; const char* flags; const char* want; };
  const Case cases[] = {
      {"(?<![a-z])x", "", "O"},
      {"(?=.)", "s", "O"},
      {"(?=ab|c|\\d)", "", "F"},
      {"(?<!ab|c)", "", "F"},
      {"(?=(\\d)x)", "", "F"},
      {"(?=a*)b", "", ""},       // the body may be empty
      {"(?=$|a)", "", "F"},      // or only at the end
      {"(?<=^|a)", "", "F"},     // or only at the start
      {"(?=$|a)", "m", ""},      // or before any line terminator
      {"(?=\\bx)", "", "F"},
      {"[a-z]+@", "", "R"},
      {"[^\"]*\"", "", "R"},
      {"\\d+\\.", "", "R"},
      {"\\s*-", "", "R"},
      {"a+a", "", ""},
      {"[^a]+b", "", ""},         // [^a] takes b as well
      {"[a-z]*?@", "", ""},       // a lazy run gives nothing back anyway
      {"\\w+\\u0100", "", ""},    // a follower above 255 is not looked into
      {"\\w+.", "", ""},
      {"k+\\u212A", "iu", ""},
      {"(?<=a[b-d]*e)x", "", "FR"},  // read backwards: e, the run, then a
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hints_of(std::get<RegexProgram>(compile(c.pattern, c.flags))), c.want) << c.pattern << "/" << c.flags;
  }
}

TEST(MatchHints, AnswersAgreeWithTheFullRun) {
  const std::u16string emoji = u"\U0001F600";
  const std::u16string lone_trail(1, char16_t(0xDE00));
  struct Case { const char* pattern; const char* flags; std::vector<std::u16string> subjects; };
  const Case cases[] = {
      {"(?<![a-zA-Z])(?:https?|ftp)://", "", {u"see http://x", u"xhttp://", u"http://", u"ftp://a", u"\u00e9ftp://"}},
      {"[\\s\\S]*?(?:(?=[`*_~]|\\b_|https?://|$)|[^ ](?= {2,}\\n)|[^a-z0-9](?=[a-z0-9.+-]+@))",
       "",
       {u"abc def_ `x", u"", u"ab", u"\u00e9_x", u"hi  \nthere", u"mail me a.b@c", u"x http://y"}},
      {"(?=[a-z]+@)\\w+", "", {u"ab@c", u"ab c@", u"ab", u"@"}},
      {"(?<=\\u{1F600})a", "u", {emoji + u"a", lone_trail + u"a", u"a"}},
      {"(?<=\\uDE00)a", "", {emoji + u"a", u"a"}},
      {"(?<=\\uDE00)a", "u", {emoji + u"a", lone_trail + u"a"}},
      {"(?<!.)a", "u", {u"a", emoji + u"a", u"ba"}},
      {"(?<!.)a", "", {u"a", emoji + u"a"}},
      {"a(?=.)", "", {u"a", u"ab", u"a\n"}},
      {"a(?=$|b)", "", {u"a", u"ab", u"ac", u"aa"}},
      {"(?<=^|b)a", "", {u"a", u"ba", u"ca", u"aa"}},
      {"(?<!^|b)a", "", {u"a", u"ba", u"ca"}},
      {"a(?!$|b)", "", {u"a", u"ab", u"ac"}},
      {"a(?!\\n).", "s", {u"a\nb", u"ab"}},
      {"(?=\u00e9|a)\\w", "", {u"\u00e9a", u"ba", u"\u00e9"}},
      {"(?=\u00e9|a).", "", {u"\u00e9a", u"b\u00e9"}},
      {"(?=\\u{1F600}|b).", "u", {emoji + u"b", u"a" + emoji}},
      {"(?<=\u00e9|b)x", "", {u"\u00e9x", u"bx", u"ax"}},
      {"(?=(\\d)\\d)\\d+", "", {u"a1b23", u"9"}},
      {"(?!(\\d)x)\\d(\\1)?", "", {u"1x2", u"12"}},
      {"(?<![a-z])s", "iu", {u"\u017Fs", u"Ks", u"\u212As", u" s"}},
      {"(?<![a-z])s", "i", {u"\u017Fs", u"\u212As", u"Ks"}},
      {"\\b(?=\\w)\\w+\\b(?!\\()", "", {u"f(x) y", u"(a)"}},
      {"[a-z]+@", "", {u"ab@", u"ab cd@", u"ab", u"A@"}},
      {"[a-z]+@", "i", {u"AB@", u"\u212A@"}},
      {"\"[^\"]*\"", "g", {u"say \"hi\" \"yo", u"\"\""}},
      {"(\\d+)\\.(\\d*)", "", {u"12.5", u"12", u"1.2.3"}},
      {"\\s*-?\\d+\\s*$", "", {u"  -12  ", u" 1 2"}},
      {"(?<=a[b-d]*e)x", "", {u"abcex", u"aex", u"bcex", u"abaex", u"aebex"}},
      {"(?<=[a-z]+@)x", "", {u"ab@x", u"@x"}},
      {"[^\\n]*\\n", "", {u"line\nnext", u"none"}},
      {"\\w+\\u00e9", "", {u"caf\u00e9", u"\u00e9"}},
      {"[^a]*a", "u", {emoji + u"xa", emoji}},
      {"(?:[a-c]+d)+$", "", {u"abdcd", u"abdce"}},
      // Runs that must give characters back.
      {"a+a", "", {u"aaa", u"a"}},
      {"[^a]+b", "", {u"xbxb", u"xbxa"}},
      {"\\w+\\d", "", {u"ab12", u"ab"}},
      {"(?<=\\d+1)x", "", {u"121x", u"12x"}},
  };
  for (const Case& c : cases) {
    const RegexProgram hinted = std::get<RegexProgram>(compile(c.pattern, c.flags));
    const RegexProgram full = without_hints(hinted);
    const bool unicode = hinted.flags.unicode || hinted.flags.unicode_sets;
    for (const std::u16string& s : c.subjects) {
      std::vector<SubjectKind> kinds{unicode ? SubjectKind::Utf16 : SubjectKind::Ucs2};
      bool ascii = true;
      for (char16_t u : s) ascii = ascii && u < 0x80;
      if (ascii) kinds.push_back(SubjectKind::Bytes);
      for (SubjectKind kind : kinds) {
        for (std::uint64_t start = 0; start <= s.size(); ++start) {
          // A Unicode search never starts between the halves of a pair.
          if (kind == SubjectKind::Utf16 && start > 0 && start < s.size() && is_trail(s[start]) && is_lead(s[start - 1]))
            continue;
          EXPECT_EQ(exec_kind(hinted, kind, s, start, false), exec_kind(full, kind, s, start, false))
              << c.pattern << "/" << c.flags << " at " << start << " kind " << int(kind);
          EXPECT_EQ(exec_kind(hinted, kind, s, start, true), exec_kind(full, kind, s, start, true))
              << c.pattern << "/" << c.flags << " sticky at " << start << " kind " << int(kind);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::rexil
