// The compiler's dump goldens: each case is a title, the kelvo_bc flags, a
// source text and the exact `--dump --stable` output expected for it.
//
//   >>> title
//   $ --tables                (optional flags line)
//   source lines
//   ---
//   expected output lines
#include <gtest/gtest.h>
#include "testing/scratch.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
  std::string title, flags, source, expected;
};

std::string dir() { return std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tools/kelvo_bc/tests/golden/compiler/"; }

// A line starting with `>>> ` opens a new case wherever it stands, so neither a source nor an
// expected text can hold one. Lines before the first title are dropped, and a missing file gives
// no cases.
std::vector<Case> read_cases(const std::string& path) {
  std::ifstream in(path);
  std::vector<Case> cases;
  std::string line;
  bool in_expected = false;
  while (std::getline(in, line)) {
    if (line.rfind(">>> ", 0) == 0) {
      cases.push_back(Case{line.substr(4), "", "", ""});
      in_expected = false;
    } else if (cases.empty()) {
      continue;
    } else if (!in_expected && line == "---") {
      // Only the first `---` of a case divides it; a later one is expected text.
      in_expected = true;
    } else if (!in_expected && line.rfind("$ ", 0) == 0 && cases.back().source.empty()) {
      // A `$ ` line counts as flags only ahead of the source; after that it is source text.
      cases.back().flags = line.substr(2);
    } else {
      (in_expected ? cases.back().expected : cases.back().source) += line + "\n";
    }
  }
  return cases;
}

std::string run_dump(const Case& c) {
  std::string path = qm_testing::scratch_path("case.js");
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the tool reads it.
  std::ofstream(path, std::ios::binary) << c.source;
  // The flags go in unquoted so that the shell splits them, and stderr is merged in so that a
  // refusal's SyntaxError text can be compared too.
  std::string command = std::string(QM_BIN_DIR) + "/kelvo_bc --dump --stable " + c.flags + " " + path + " 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Blank lines separate dump sections; they carry nothing a case checks.
std::string without_blank_lines(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty()) out += line + "\n";
  }
  return out;
}

class CompilerGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(CompilerGolden, DumpsMatch) {
  std::vector<Case> cases = read_cases(dir() + GetParam());
  // Without this a misspelt or unreadable file would pass with nothing compared.
  ASSERT_FALSE(cases.empty()) << "no cases in " << dir() + GetParam();
  for (const Case& c : cases) {
    EXPECT_EQ(without_blank_lines(run_dump(c)), without_blank_lines(c.expected)) << c.title;
  }
}

// A golden file is run only if it is named here.
INSTANTIATE_TEST_SUITE_P(Files, CompilerGolden,
                         ::testing::Values("binding_classification.txt", "blocks.txt", "function_bodies.txt",
                                           "binding_initialization.txt", "statements.txt", "faults.txt", "operators.txt",
                                           "members.txt", "calls.txt", "loops.txt", "assignment.txt",
                                           "destructuring.txt", "templates.txt", "literals.txt", "for_in_of.txt",
                                           "switch.txt", "try.txt", "classes.txt", "generators.txt", "meta_properties.txt", "exports.txt"));

}  // namespace
