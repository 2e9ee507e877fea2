// Golden files: small sources through `azu_parse --dump=...`, one file per
// concern. Each case is
//
//   === title
//   args: --dump=WHAT [--module]
//   --- source
//   <source lines; the last line break is not part of the source>
//   --- expect
//   <the tool's output>
//
// AZU_GOLDEN_UPDATE=1 rewrites the expected blocks from the tool's output
// (review the diff before committing it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes the source to a temporary file, runs azu_parse on it through the shell and returns what
// it printed. The file is removed before returning. If status is given, it receives the tool's
// exit code, or -1 when the process did not exit normally.
std::string run_tool(const std::string& args, const std::string& source, int* status = nullptr) {
  std::string path = ::testing::TempDir() + "azu_golden_XXXXXX";
  // mkstemp replaces the X characters in path with a unique suffix, so the path is usable only
  // after this call. The descriptor is then closed because the stream below opens the file by
  // name.
  const int fd = mkstemp(path.data());
  if (fd < 0) return "cannot create " + path;
  close(fd);
  std::ofstream(path, std::ios::binary) << source;
  // Stderr is merged into stdout, so error messages take part in the comparison as well.
  std::string command = std::string(QM_BIN_DIR) + "/azu_parse " + args + " " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int raw = pclose(pipe);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  unlink(path.c_str());
  return out;
}

struct Case {
  std::string title, args, source, expect;
};

// A line-by-line state machine over the format described at the top. Lines before the first title
// are skipped, and an args line counts only before the source block starts, so a source may itself
// contain such text.
std::vector<Case> read_cases(const std::string& text) {
  std::vector<Case> cases;
  std::istringstream in(text);
  std::string line;
  enum { None, Source, Expect } part = None;
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      cases.push_back({line.substr(4), "", "", ""});
      part = None;
    } else if (cases.empty()) {
      continue;
    } else if (part == None && line.rfind("args: ", 0) == 0) {
      cases.back().args = line.substr(6);
    } else if (line == "--- source") {
      part = Source;
    } else if (line == "--- expect") {
      part = Expect;
    } else if (part == Source) {
      cases.back().source += line + "\n";
    } else if (part == Expect) {
      cases.back().expect += line + "\n";
    }
  }
  for (Case& c : cases) {
    // Every source line was stored with a line break. Dropping the last one keeps offsets at the
    // end of input exact.
    if (!c.source.empty()) c.source.pop_back();
  }
  return cases;
}

void check_file(const std::string& name) {
  std::string path = std::string(QM_SOURCE_DIR) + "/kelvo-safe/azu/azu_semantic/tests/data/" + name;
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  std::vector<Case> cases = read_cases(text);
  ASSERT_FALSE(cases.empty());
  bool update = std::getenv("AZU_GOLDEN_UPDATE") != nullptr;
  // Keeps the text before the first title, which read_cases() does not return, so that an update
  // does not lose it.
  std::string rewritten = text.substr(0, text.find("=== "));
  for (const Case& c : cases) {
    std::string out = run_tool(c.args, c.source);
    if (update) {
      // Puts back the line break that read_cases() removed from the source. In update mode nothing
      // is compared.
      rewritten += "=== " + c.title + "\nargs: " + c.args + "\n--- source\n" + c.source + "\n--- expect\n" + out;
      continue;
    }
    EXPECT_EQ(out, c.expect) << name << ": " << c.title;
  }
  if (update) std::ofstream(path) << rewritten;
}

// --check runs the analysis after a clean parse; --parser-only does not.
TEST(SemanticGolden, CheckModeAnalyses) {
  int status = -1;
  EXPECT_EQ(run_tool("--check", "let a; var a;", &status), "Identifier `a` has already been declared\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(run_tool("--check --parser-only", "let a; var a;", &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run_tool("--check", "class string {}", &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run_tool("--check --module", "export { a };", &status), "Export 'a' is not defined\n");
  EXPECT_EQ(status, 1);
  // A parse error comes first and stops the analysis.
  EXPECT_EQ(run_tool("--check", "let a; var a; +", &status), "Unexpected token\n");
  EXPECT_EQ(status, 1);
  // The source is 8 bytes long, so 8+0 is an empty label at the end of input, where the operand of
  // + is missing.
  EXPECT_EQ(run_tool("--dump=symbols", "let a; +", &status), "\"Unexpected token\"\n  label 8+0\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(run_tool("--dump=diag --parser-only", "let a; var a;", &status), "");
}

TEST(SemanticGolden, WalkAndTables) { check_file("golden-walk.txt"); }
TEST(SemanticGolden, Declarations) { check_file("golden-declarations.txt"); }
TEST(SemanticGolden, References) { check_file("golden-references.txt"); }
TEST(SemanticGolden, Classes) { check_file("golden-classes.txt"); }

}  // namespace
