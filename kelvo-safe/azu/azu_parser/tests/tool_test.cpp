/*
 * Runs the built command-line tools as child processes and compares what they print and the status
 * they exit with. Input goes through temporary files with unique names, so parallel runs do not
 * collide. The parse tool is called through one helper that merges both output streams, while the
 * test of the expected-failures list builds its own small directory tree and removes it at the
 * end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the tool on `source`; the exit status goes to `status` when given and
// standard error is folded into the output.
std::string run_tool(const std::string& args, const std::string& source, int* status = nullptr) {
  // A file of its own: runs of other users or in parallel must not share it.
  std::string path = ::testing::TempDir() + "azu_parse_input_XXXXXX";
  // `mkstemp` replaces the six X's in place and creates the file, so the name is reserved from
  // here on. Only the name is needed, so the descriptor is closed and the file reopened as a
  // stream.
  const int fd = mkstemp(path.data());
  if (fd < 0) return "cannot create " + path;
  close(fd);
  std::ofstream(path, std::ios::binary) << source;
  std::string command = std::string(QM_BIN_DIR) + "/azu_parse " + args + " " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int raw = pclose(pipe);
  // -1 marks a tool that did not exit normally, for instance one killed by a signal, so a crash
  // cannot pass for an exit status.
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  unlink(path.c_str());
  return out;
}

TEST(AzuParse, DumpsTokensTreesAndDiagnostics) {
  EXPECT_EQ(run_tool("--dump=tokens", ""), "Eof 0..0\n");
  EXPECT_EQ(run_tool("--dump=tokens", " "), "Eof 1..1\n");
  EXPECT_EQ(run_tool("--dump=ast", "a;"),
            "(Program@0..2 (ExpressionStatement@0..2 (IdentifierReference@0..1 \"a\")))\n");
  // A label prints as offset+length, so `1+0` is an empty range right after `a`.
  EXPECT_EQ(run_tool("--dump=diag", "a b"),
            "\"Expected a semicolon or an implicit semicolon after a statement, but found none\"\n"
            "  label 1+0\n  help \"Try inserting a semicolon here\"\n");
  EXPECT_EQ(run_tool("--module --dump=diag", "\n<!-- x"), "\"HTML comments are not allowed in modules\"\n  label 1+4\n");
  EXPECT_EQ(run_tool("--dump=diag", "\n<!-- x"), "");
  // The comment `// c` covers bytes 2 to 6. It is trailing because it shares the line with the `a`
  // before it.
  EXPECT_EQ(run_tool("--dump=comments", "a // c\nb"), "Line 2..6 trailing nl-after Plain\n");
}

TEST(AzuParse, CheckModeReportsTheFirstDiagnostic) {
  int status = -1;
  EXPECT_EQ(run_tool("--check", "class A { m() { return 1 } }", &status), "");
  EXPECT_EQ(status, 0);
  // The text has two errors, the stray `return` and a `try` without catch or finally. Only the
  // first is printed.
  EXPECT_EQ(run_tool("--check", "return 1; try {}", &status),
            "A 'return' statement can only be used within a function body.\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(run_tool("--check --module", "export { a }; export { a };", &status), "Duplicated export 'a'\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(run_tool("--check", "export { a }; export { a };", &status), "Duplicated export 'a'\n");
}

// A rewritten expected list keeps the reason of every run it listed already,
// gives new failures a placeholder, and drops the runs that now pass.
TEST(AzuT262, RewrittenListKeepsListedReasons) {
  namespace fs = std::filesystem;
  std::string dir = ::testing::TempDir() + "azu_t262_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  fs::path root(dir);
  auto write = [&](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  };
  // One file for each outcome: a.js parses as it should, b.js fails and is listed, c.js fails
  // without being listed, and d.js is listed although it now passes.
  write(root / "tree/pass/a.js", "a;");
  write(root / "tree/fail/b.js", "(class {a})");
  write(root / "tree/fail/c.js", "'\\8'");
  write(root / "tree/early/d.js", "break;");
  write(root / "expected.txt", "# header\nfail/b.js script outdated: class fields\nearly/d.js script old reason\n");
  std::string command = std::string(QM_BIN_DIR) + "/azu_t262 --parser-tests -j 1 --expected " +
                        (root / "expected.txt").string() + " --write-expected " + (root / "written.txt").string() +
                        " " + (root / "tree").string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int raw = pclose(pipe);
  // The status is 1 because c.js is a failure the list does not know, even though a new list is
  // written in the same run.
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << out;
  EXPECT_NE(out.find("NEW FAILURE fail/c.js script"), std::string::npos) << out;
  EXPECT_NE(out.find("NOW PASSES (remove from the list) early/d.js script"), std::string::npos) << out;
  std::ifstream in(root / "written.txt");
  std::stringstream written;
  written << in.rdbuf();
  // The tool writes its own header line instead of keeping the old one. b.js keeps its reason word
  // for word, c.js gets the placeholder, and d.js is gone.
  EXPECT_EQ(written.str(),
            "# Expected parse failures: PATH MODE REASON (regenerate with azu_t262 --write-expected).\n"
            "fail/b.js script outdated: class fields\n"
            "fail/c.js script accepted: no early-error rule refuses it\n");
  fs::remove_all(root);
}

}  // namespace
