/*
 * Reads the metadata block of a conformance test and works out how the test is to be run.
 * read_file supplies the source text, read_meta turns it into a Meta, and uses_proposal_feature
 * and runs_of judge a test by that Meta alone, so read_meta has to come first. run_workers stands
 * apart and runs one shared job on several threads. The functions keep no mutable state between
 * calls.
 */
#include "kelvo-safe/azu/azu_parser/tools/t262_cases.h"

#include <pthread.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kelvo::azu::t262 {

namespace {

// Feature tags of proposals outside ECMAScript proper.
const std::set<std::string> kProposalFeatures = {
    "decorators", "source-phase-imports", "source-phase-imports-module-source", "import-defer", "export-defer",
    "import-text", "import-bytes", "legacy-regexp", "ShadowRealm", "immutable-arraybuffer", "await-dictionary",
    "error-stack-accessor", "nonextensible-applies-to-private", "Iterator.prototype.join", "Intl.Era-monthcode",
    "Intl.Locale-info", "Intl.NumberFormat-v3"};

// The `\r` counts as blank too, so a file with CRLF line ends gives the same values as one with
// LF. A string of blanks gives an empty string.
std::string trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r");
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Items of "[a, b]" or of the "- a" lines that follow a key.
std::vector<std::string> inline_list(const std::string& value) {
  std::vector<std::string> out;
  size_t open = value.find('['), close = value.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return out;
  std::stringstream ss(value.substr(open + 1, close - open - 1));
  std::string item;
  while (std::getline(ss, item, ',')) {
    item = trim(item);
    // Empty pieces are dropped: "[a, , b]" gives a and b, and "[]" gives nothing.
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

Meta read_meta(const std::string& source) {
  Meta m;
  size_t b = source.find("/*---");
  size_t e = b == std::string::npos ? b : source.find("---*/", b);
  if (b == std::string::npos || e == std::string::npos) return m;
  m.frontmatter = source.substr(b + 5, e - b - 5);
  std::stringstream ss(m.frontmatter);
  std::string line, list_key;
  bool in_negative = false;
  while (std::getline(ss, line)) {
    std::string t = trim(line);
    // Indentation is the whole nesting model: a line that starts in the first column, or an empty
    // line, ends the open `negative` block or list.
    bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!indented) {
      in_negative = false;
      list_key.clear();
    }
    // Takes one item of a block list, as in "features:" followed by "  - BigInt". list_key is set
    // only when the key had no value on its own line.
    if (t.rfind("- ", 0) == 0 && !list_key.empty()) {
      std::string item = trim(t.substr(2));
      if (list_key == "flags") m.flags.insert(item);
      if (list_key == "features") m.features.push_back(item);
      continue;
    }
    size_t colon = t.find(':');
    if (colon == std::string::npos) continue;
    std::string key = t.substr(0, colon), value = trim(t.substr(colon + 1));
    if (in_negative && indented) {
      if (key == "phase") m.negative_phase = value;
      continue;
    }
    // Drops nested lines of other keys, such as a long description, so that a colon inside them is
    // not read as a key.
    if (indented) continue;
    if (key == "negative") {
      in_negative = true;
    } else if (key == "flags" || key == "features") {
      if (value.empty()) {
        list_key = key;
      } else {
        for (auto& item : inline_list(value)) {
          if (key == "flags") m.flags.insert(item);
          else m.features.push_back(item);
        }
      }
    } else if (key == "esid") {
      m.esid = value;
    }
  }
  return m;
}

bool uses_proposal_feature(const Meta& m) {
  return std::any_of(m.features.begin(), m.features.end(),
                     [](const std::string& f) { return kProposalFeatures.count(f) > 0; });
}

std::vector<std::pair<std::string, std::string>> runs_of(const Meta& m) {
  // The order of the tests is the precedence: a test flagged both raw and noStrict gets the single
  // raw run. With none of the four flags the test runs twice.
  if (m.flags.count("module")) return {{"module", ""}};
  if (m.flags.count("raw")) return {{"raw", ""}};
  if (m.flags.count("onlyStrict")) return {{"strict", "\"use strict\";\n"}};
  if (m.flags.count("noStrict")) return {{"sloppy", ""}};
  return {{"sloppy", ""}, {"strict", "\"use strict\";\n"}};
}

// Binary mode keeps the bytes as stored. When the file cannot be opened, `out` keeps its old
// value; an empty file gives an empty string and true.
bool read_file(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::stringstream buf;
  buf << in.rdbuf();
  out = buf.str();
  return true;
}

// The threads share `fn` by address without copying it, so it must be callable from several
// threads at once. The joins before the return keep the reference valid for as long as a worker
// uses it.
void run_workers(unsigned n, const std::function<void()>& fn) {
  std::vector<pthread_t> threads(n);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  for (auto& t : threads) {
    pthread_create(
        &t, &attr,
        [](void* f) -> void* {
          (*static_cast<const std::function<void()>*>(f))();
          return nullptr;
        },
        const_cast<std::function<void()>*>(&fn));
  }
  for (auto& t : threads) pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace kelvo::azu::t262
