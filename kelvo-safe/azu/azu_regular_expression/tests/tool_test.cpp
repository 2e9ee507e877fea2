// The azu_regexp_check tool: one pattern, hex patterns, usage errors and the
// recorded corpus.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Inside single quotes the shell takes each character literally, so only a quote needs work: it
// closes the string, adds an escaped quote and opens it again, turning a'b into 'a'\''b'. An empty
// argument becomes '' and still reaches the tool, which the empty-flags case needs.
std::string quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the tool with the arguments (each quoted); the exit status goes to `status`.
std::string run(std::initializer_list<std::string> args, int* status) {
  std::string command = std::string(QM_BIN_DIR) + "/azu_regexp_check";
  for (const std::string& a : args) command += " " + quote(a);
  // popen captures standard output only, so standard error is joined to it to bring usage and file
  // errors into the returned text.
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose returns a wait status, not an exit code. A tool killed by a signal gives -1, which no
  // test expects.
  int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string temp_file(const std::string& contents) {
  std::string path = ::testing::TempDir() + "azu_regexp_check_XXXXXX";
  // mkstemp writes the chosen name over the X's in place, so `path` names the new file from here
  // on. The caller unlinks it.
  int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

const std::string kData = std::string(QM_SOURCE_DIR) + "/kelvo-safe/azu/azu_regular_expression/tests/data/";
const std::string kCorpus = std::string(QM_SOURCE_DIR) + "/kelvo-safe/rexil/tests/data/oracle_corpus.jsonl";

TEST(RegexpCheckTool, OnePattern) {
  int status = -1;
  EXPECT_EQ(run({"a)"}, &status),
            "error: Invalid regular expression: Could not parse the entire pattern\nlabels: 1..1\n"
            "help: Check for unbalanced brackets or invalid escape sequences\n");
  EXPECT_EQ(status, 1);
  // The labels count within the flags text here: `x` is the second letter of "gx", hence 1..2.
  EXPECT_EQ(run({"x", "gx"}, &status),
            "error: Invalid regular expression: Unknown flag: `x` found\nlabels: 1..2\n"
            "help: Valid flags are: d, g, i, m, s, u, v, y\n");
  EXPECT_EQ(status, 1);
  // The labels cover the names alone: the first `a` is at index 3, and the second group opens at
  // 7, which puts its `a` at 10.
  EXPECT_EQ(run({"(?<a>x)(?<a>y)"}, &status),
            "error: Invalid regular expression: Duplicated capturing group names\nlabels: 3..4, 10..11\n"
            "help: Duplicate names must be in different alternatives\n");
  EXPECT_EQ(run({"\\p{RGI_Emoji}", "v"}, &status), "ok\n");
  EXPECT_EQ(status, 0);
  // No flags argument is no flags text; an empty one is an empty text.
  EXPECT_EQ(run({"\\p{L}", ""}, &status), "ok\n");
  EXPECT_EQ(run({"\\p{L}", "u"}, &status), "ok\n");
  // Lone surrogates as WTF-8 in both modes.
  EXPECT_EQ(run({"--hex", "eda080"}, &status), "ok\n");
  EXPECT_EQ(run({"--hex", "61edb080", "u"}, &status), "ok\n");
  // These bytes spell a class range from `a` to U+D800 (ed a0 80), so the lone surrogate is a
  // range end.
  EXPECT_EQ(run({"--hex", "5b612deda0805d", "v"}, &status), "ok\n");
  EXPECT_EQ(status, 0);
}

TEST(RegexpCheckTool, UsageErrorsExitTwo) {
  int status = -1;
  // The cases are no arguments, an odd digit count, non-hex digits, one argument too many, a
  // missing corpus path, a wrong corpus option and an unknown option.
  for (auto args : {std::initializer_list<std::string>{}, {"--hex", "e"}, {"--hex", "zz"}, {"a", "g", "extra"},
                    {"--corpus"}, {"--corpus", "x", "--bogus", "y"}, {"--what"}}) {
    run(args, &status);
    EXPECT_EQ(status, 2);
  }
  run({"--corpus", "/nonexistent/corpus.jsonl"}, &status);
  EXPECT_EQ(status, 2);
}

TEST(RegexpCheckTool, RecordedCorpusAgreesOutsideTheDeviationList) {
  int status = -1;
  std::string out = run({"--corpus", kCorpus, "--expected", kData + "corpus_deviations.txt"}, &status);
  EXPECT_EQ(status, 0) << out;
  // The tally is the first output line; any differing pairs follow it.
  EXPECT_EQ(out.substr(0, out.find('\n')), "4698 agree, 0 differ");
}

// Generated and hand-picked patterns with an independent engine's verdicts.
TEST(RegexpCheckTool, SyntaxCorpusAgreesOutsideTheDeviationList) {
  int status = -1;
  std::string out =
      run({"--corpus", kData + "syntax_corpus.jsonl", "--expected", kData + "syntax_corpus_deviations.txt"}, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "5140 agree, 16 differ");
}

TEST(RegexpCheckTool, DifferingPairsFailUnlessListed) {
  // The first two lines hold the same pair, and the first verdict seen (accepted) is kept. That
  // leaves three pairs, of which only the refused "(" agrees.
  std::string corpus = temp_file(
      "{\"p\":\"a)\",\"f\":\"\",\"r\":null}\n{\"p\":\"a)\",\"f\":\"\",\"r\":[1]}\n"
      "{\"p\":\"\\ud800\",\"f\":\"u\",\"r\":\"SyntaxError\"}\n{\"p\":\"(\",\"f\":\"\",\"r\":\"SyntaxError\"}\n");
  int status = -1;
  EXPECT_EQ(run({"--corpus", corpus}, &status),
            "1 agree, 2 differ\n"
            "differ: \"a)\"  recorded=accepted check=refused: Invalid regular expression: Could not parse the entire "
            "pattern\n"
            "differ: \"\\ud800\" u recorded=refused check=accepted\n");
  EXPECT_EQ(status, 1);
  std::string list = temp_file("# listed\n\"a)\"\t\treason\n\"\\ud800\"\tu\treason\n");
  std::string out = run({"--corpus", corpus, "--expected", list}, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("differ (listed): \"a)\""), std::string::npos);
  // A numeric pattern with no other fields is not a corpus line, so the run stops with status 2.
  std::string bad = temp_file("{\"p\":1}\n");
  run({"--corpus", bad}, &status);
  EXPECT_EQ(status, 2);
  for (const std::string& path : {corpus, list, bad}) unlink(path.c_str());
}

}  // namespace
