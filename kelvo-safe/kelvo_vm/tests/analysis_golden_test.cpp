// The analysis report against the golden files of tests/data/analysis: each
// case names its mode, gives a source and the expected report. Setting
// QM_UPDATE_GOLDEN=1 rewrites the expected parts from the current report
// (review the diff before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/analysis_report.h"

namespace kelvo::bc {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  // Kept whole, so that an update writes the line back unchanged.
  std::string header;  // "=== <mode> <title>"
  std::string mode;
  std::string source;
  std::string expected;
};

// A file: optional comment lines, then cases "=== mode title", source lines,
// "---", expected lines.
struct GoldenFile {
  std::string preamble;
  std::vector<GoldenCase> cases;
};

// Reads line by line in three states: before the first case, in a source, and in an expected part.
// Source lines are gathered and joined at the end, so the source has no final newline, while each
// expected line keeps its own.
GoldenFile read_golden(const fs::path& path) {
  std::ifstream in(path);
  GoldenFile file;
  std::string line;
  GoldenCase* current = nullptr;
  bool in_expected = false;
  std::vector<std::string> source_lines;
  auto finish_source = [&]() {
    if (!current) return;
    std::string text;
    for (size_t i = 0; i < source_lines.size(); ++i) text += (i ? "\n" : "") + source_lines[i];
    current->source = text;
    source_lines.clear();
  };
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      // A case without a "---" line still gets its source here, with an empty expected part. This
      // must precede the push below, which may move the cases and leave `current` dangling.
      if (current && !in_expected) finish_source();
      // The mode is the word after the marker: in "=== eval title" the next space is at 8, so four
      // characters are taken. Without a title the length is huge and the rest of the line is used.
      file.cases.push_back({line, line.substr(4, line.find(' ', 4) - 4), "", ""});
      current = &file.cases.back();
      in_expected = false;
    } else if (!current) {
      file.preamble += line + '\n';
    } else if (!in_expected && line == "---") {
      finish_source();
      in_expected = true;
    } else if (in_expected) {
      current->expected += line + '\n';
    } else {
      source_lines.push_back(line);
    }
  }
  if (current && !in_expected) finish_source();
  return file;
}

AnalysisMode mode_of(const std::string& mode) {
  if (mode == "module") return AnalysisMode::Module;
  if (mode == "eval") return AnalysisMode::Eval;
  if (mode == "direct-eval") return AnalysisMode::DirectEval;
  // An unknown mode fails the test without ending it; the case then runs as a script.
  EXPECT_EQ(mode, "script") << "unknown mode";
  return AnalysisMode::Script;
}

TEST(AnalysisGolden, EveryCase) {
  fs::path dir = fs::path(QM_SOURCE_DIR) / "kelvo-safe/kelvo_vm/tests/data/analysis";
  ASSERT_TRUE(fs::is_directory(dir)) << "no golden folder " << dir;
  // Being set is enough, whatever the value. Reports are then written back instead of compared.
  bool update = std::getenv("QM_UPDATE_GOLDEN") != nullptr;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    ++files;
    GoldenFile file = read_golden(entry.path());
    EXPECT_FALSE(file.cases.empty()) << entry.path();
    std::string rewritten = file.preamble;
    for (GoldenCase& c : file.cases) {
      std::string actual = analysis_report(c.source, mode_of(c.mode));
      if (!update) {
        EXPECT_EQ(actual, c.expected) << entry.path().filename() << ": " << c.header << "\n" << c.source;
      }
      // Puts back the newline that the joined source lacks, and the current report in place of the
      // expected part.
      rewritten += c.header + '\n' + c.source + "\n---\n" + actual;
    }
    if (update) std::ofstream(entry.path()) << rewritten;
  }
  // Without this a folder holding no .txt file would pass.
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace kelvo::bc
