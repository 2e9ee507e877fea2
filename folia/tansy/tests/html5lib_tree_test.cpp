// Runs the html5lib tree-construction tests of the shared selection: every
// document case (fragment cases and scripting-on cases do not apply) is parsed
// and printed in the "#document" format. Failures must be listed, with their
// reason, in html5lib_expected_differences.txt.
#include <gtest/gtest.h>
#include "testing/shared_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "folia/tansy/html_parse.h"
#include "folia/tansy/tree_dump.h"

namespace {

using folia::tansy::HtmlParseOutput;

// One case of a test file. The index also counts the fragment and scripting cases that the test
// leaves out, so the keys in the list of differences match positions in the file.
struct TreeCase {
  std::string file;
  int index = 0;  // 0-based position in the file
  std::string data;
  std::string document;
  bool fragment = false;
  bool script_on = false;
};

// Lines come without their line feed; a carriage return would stay, as the file is read in binary
// mode.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Walks the lines with section as its state: a marker line switches the section, and other lines
// go to the current case's data or document, or are dropped, as those under "#errors" are.
std::vector<TreeCase> load_cases(const std::string& dir, const std::string& file) {
  std::vector<std::string> lines = read_lines(dir + "/" + file);
  std::vector<TreeCase> cases;
  std::string section;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // A "#data" line opens a case only at the top of the file, after a blank line or before the
    // first section. Elsewhere it is ordinary content, so a test input may hold that text.
    if (l == "#data" && (i == 0 || lines[i - 1].empty() || section.empty())) {
      if (!cases.empty() && !cases.back().document.empty() && cases.back().document.back() == '\n') {
        // The blank line before "#data" separates tests.
      }
      cases.push_back(TreeCase{file, static_cast<int>(cases.size()), "", "", false, false});
      section = "#data";
      continue;
    }
    if (cases.empty()) continue;
    TreeCase& c = cases.back();
    // Only these exact markers end a section. Another line that starts with '#' may be part of the
    // test's input and is kept.
    if (!l.empty() && l[0] == '#' &&
        (l == "#errors" || l == "#new-errors" || l == "#document" || l == "#document-fragment" || l == "#script-on" ||
         l == "#script-off")) {
      section = l;
      if (l == "#document-fragment") c.fragment = true;
      if (l == "#script-on") c.script_on = true;
      continue;
    }
    if (section == "#data") {
      c.data += l + "\n";
    } else if (section == "#document") {
      c.document += l + "\n";
    } else if (section == "#document-fragment") {
      // the context line
    }
  }
  // The comparison is exact, so line ends matter. Data lines "a" and "b" gather as "a\nb\n" and
  // become "a\nb"; a document that ends in two line feeds keeps one.
  for (auto& c : cases) {
    if (!c.data.empty()) c.data.pop_back();  // the line break that ends the data section
    // The blank separator line after the document.
    while (c.document.size() >= 2 && c.document.compare(c.document.size() - 2, 2, "\n\n") == 0) c.document.pop_back();
  }
  return cases;
}

std::string dump(const std::string& data, bool merge) {
  HtmlParseOutput out;
  folia::tansy::tansy_parse_with_error_limit(out, data.data(), data.size(), -1);
  return folia::tansy::dump_document(out, data.data(), data.size(), merge);
}

// Same layout as the tokenizer's list but without a state: the key is the file name and the index,
// and the rest of the line is the reason.
std::map<std::string, std::string> expected_differences() {
  std::map<std::string, std::string> m;
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/folia/tansy/tests/html5lib_expected_differences.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string file, index;
    ls >> file >> index;
    std::string reason;
    std::getline(ls, reason);
    m[file + " " + index] = reason;
  }
  return m;
}

TEST(Html5libTree, SelectionPassesOrIsAnExpectedDifference) {
  QM_SHARED_DATA_OR_SKIP(dir, "html5lib-tests/tree-construction");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".dat") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  auto allowed = expected_differences();
  std::set<std::string> seen_failures;
  int in_scope = 0, passed = 0, passed_merged = 0;
  for (const auto& f : files) {
    for (const auto& c : load_cases(dir, f)) {
      // Left out before counting, so the pass rate covers only cases that were run. A list entry
      // for such a case fails the check at the end.
      if (c.fragment || c.script_on) continue;
      ++in_scope;
      std::string got = dump(c.data, false);
      std::string key = f + " " + std::to_string(c.index);
      if (got == c.document) {
        ++passed;
        // The list must be exact in both directions: a listed case that passes fails the test just
        // as an unlisted failure does.
        EXPECT_EQ(allowed.count(key), 0u) << key << " passes but is listed as an expected difference";
      } else {
        seen_failures.insert(key);
        EXPECT_EQ(allowed.count(key), 1u) << key << " fails\n#data\n"
                                          << c.data << "\n#expected\n"
                                          << c.document << "#got\n"
                                          << got;
      }
      // Parses again with merge set. This count is only printed; it neither excuses a failure nor
      // enters the rate.
      if (dump(c.data, true) == c.document) ++passed_merged;
    }
  }
  for (const auto& [key, reason] : allowed)
    EXPECT_TRUE(seen_failures.count(key)) << key << " is listed but was not run or passes";
  // With no case in scope the rate is 0 rather than a division by zero, and the last check then
  // fails.
  double rate = in_scope ? 100.0 * passed / in_scope : 0;
  std::printf("html5lib tree construction: %d of %d in-scope cases pass (%.2f %%); %d with adjacent text merged\n",
              passed, in_scope, rate, passed_merged);
  // Limits how far the list can grow: of 1000 cases in scope, at most 25 may fail even if all of
  // them are listed.
  EXPECT_GE(rate, 97.5);
}

}  // namespace
