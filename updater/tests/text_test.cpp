#include <gtest/gtest.h>

#include "updater/text.h"

namespace updater {
namespace {

TEST(Text, EqualsIgnoreCaseFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(equalsIgnoreCase(u"-UPDATE", u"-update"));
  EXPECT_TRUE(equalsIgnoreCase(u"C:\\x\\UPDATER.EXE", u"c:\\X\\updater.exe"));
  EXPECT_FALSE(equalsIgnoreCase(u"-update", u"-updat"));
  EXPECT_FALSE(equalsIgnoreCase(u"\u00C4", u"\u00E4"));  // no folding beyond A-Z
  EXPECT_FALSE(equalsIgnoreCase(u"[", u"{"));           // 0x5B vs 0x7B: not letters
}

TEST(Text, FormatDecimal) {
  EXPECT_EQ(formatDecimal(0), u"0");
  EXPECT_EQ(formatDecimal(7), u"7");
  EXPECT_EQ(formatDecimal(10), u"10");
  EXPECT_EQ(formatDecimal(100), u"100");
  EXPECT_EQ(formatDecimal(4294967295u), u"4294967295");
  EXPECT_EQ(formatDecimal64(18446744073709551615ull), u"18446744073709551615");
}

TEST(Text, ParseProcessIdTable) {
  struct Case {
    const char16_t* pid;
    const char16_t* time;
    bool ok;
  } cases[] = {
      {u"0", u"123", false},           {u"4294967296", u"1", false}, {u"12", u"0", false},
      {u"12", u"1x", false},           {u"", u"1", false},           {u"12", u"", false},
      {u"+12", u"1", false},           {u"4294967295", u"1", true},  {u"1", u"18446744073709551615", true},
      {u"1", u"18446744073709551616", false},
      {u"99999999999999999999", u"1", false},
  };
  for (const auto& c : cases) {
    uint32_t pid = 77;
    uint64_t time = 88;
    EXPECT_EQ(parseProcessId(c.pid, c.time, pid, time), c.ok) << utf8(c.pid) << " " << utf8(c.time);
    if (!c.ok) {
      EXPECT_EQ(pid, 77u);  // outputs untouched on failure
      EXPECT_EQ(time, 88u);
    }
  }
  uint32_t pid = 0;
  uint64_t time = 0;
  ASSERT_TRUE(parseProcessId(u"4294967295", u"133000000000000000", pid, time));
  EXPECT_EQ(pid, 4294967295u);
  EXPECT_EQ(time, 133000000000000000ull);
}

TEST(Text, CanonicalizePath) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"C:\\a\\.\\b\\..\\c\\", u"C:\\a\\c\\"},
      {u"C:\\a\\b", u"C:\\a\\b"},
      {u"C:\\..\\..\\a\\", u"C:\\a\\"},
      {u"C:\\a\\..", u"C:\\"},
      {u"\\tmp\\x\\..\\inst\\", u"\\tmp\\inst\\"},
      {u"\\\\srv\\share\\..\\a", u"\\\\srv\\share\\a"},
      {u"C:\\a\\b\\.", u"C:\\a\\b\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalizePath(c.in), c.out) << utf8(c.in);
}

TEST(Text, ExpandEnvironmentKeepsUnsetNames) {
  auto lookup = [](const std::u16string& name, std::u16string& value) {
    if (name != u"LOCALAPPDATA") return false;
    value = u"C:\\Users\\u\\AppData\\Local";
    return true;
  };
  size_t required = 0;
  EXPECT_EQ(expandEnvironment(u"%LOCALAPPDATA%\\Apps\\", lookup, required), u"C:\\Users\\u\\AppData\\Local\\Apps\\");
  EXPECT_EQ(required, 31u);  // 30 characters and the NUL
  EXPECT_EQ(expandEnvironment(u"%NOPE%\\%LOCALAPPDATA%", lookup, required), u"%NOPE%\\C:\\Users\\u\\AppData\\Local");
  EXPECT_EQ(expandEnvironment(u"50% off %", lookup, required), u"50% off %");
  EXPECT_EQ(expandEnvironment(u"a%%b", lookup, required), u"a%%b");
}

TEST(Text, QuotedArgumentsSplitBackUnchanged) {
  const char16_t* values[] = {u"C:\\Data",  u"C:\\a b\\", u"say \"hi\"", u"x\\\"y",   u"",
                              u"\\\\srv\\", u"tab\there", u"end\\\\",     u"\"", u"k -workdir x"};
  for (const char16_t* v : values) {
    std::u16string line = u"-key " + quoteArgument(v) + u" -next";
    auto words = splitCommandLine(line);
    ASSERT_EQ(words.size(), 3u) << utf8(line);
    EXPECT_EQ(words[1], v) << utf8(line);
    EXPECT_EQ(words[2], u"-next");
  }
}

TEST(Text, SplitCommandLineRules) {
  auto w = splitCommandLine(u"  a\\\\b \"c d\" e\\\\\\\"f \"g\"\"h\" ");
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], u"a\\\\b");
  EXPECT_EQ(w[1], u"c d");
  EXPECT_EQ(w[2], u"e\\\"f");
  EXPECT_EQ(w[3], u"g\"h");
  // The unescaped form breaks a value that ends in a backslash.
  auto broken = splitCommandLine(u"-workdir \"C:\\a b\\\" -key \"k\"");
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[1], u"C:\\a b\" -key k");
}

TEST(Text, PlainFileNames) {
  for (const char16_t* ok : {u"Client.exe", u"Quillmar.exe", u"console.exe", u"COM0.exe", u"com10"}) {
    EXPECT_TRUE(isPlainFileName(ok)) << utf8(ok);
  }
  for (const char16_t* bad : {u"", u".", u"..", u"sub\\Client.exe", u"a/b.exe", u"C:evil.exe", u"CON", u"nul.txt",
                              u"Com1.exe", u"LPT9", u"aux .exe"}) {
    EXPECT_FALSE(isPlainFileName(bad)) << utf8(bad);
  }
}

TEST(Text, Utf8RoundTrip) {
  std::u16string s = u"a\u00E9\u4E2D\U0001F600";
  EXPECT_EQ(utf16(utf8(s)), s);
  EXPECT_EQ(utf16("\xFF" "a"), u"\uFFFDa");
}

}  // namespace
}  // namespace updater
