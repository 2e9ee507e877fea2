// kelvo_t262: the engine's conformance runner over a test262 tree.
//
//   kelvo_t262 --shell BIN [--jobs N] [--timeout SECONDS] [--heap-limit BYTES] [--expected FILE]
//              [--write-expected FILE] [--exclusions FILE] [--module-flag] [--list FILE] SUITE [PATH...]
//
// Runs the files of SUITE/test (or the PATHs below SUITE, and those the
// --list FILE names one a line, '#' starting a comment) through the
// shell BIN the way the suite's INTERPRETING.md asks: the frontmatter's
// includes, flags, features and negative expectation; the runs its flags
// ask for (raw, module, onlyStrict, noStrict, else sloppy and strict); the
// harness prefix (assert.js and sta.js, doneprintHandle.js for async tests,
// then the includes); fixtures copied beside the prepared file. A positive
// run passes with status 0, no line starting "Uncaught " and, for async
// tests, "Test262:AsyncTestComplete" on standard output; a negative run
// passes with a non-zero status and the expected error named on its
// "Uncaught NAME" line. A crash or a timeout always fails. Module tests run
// with `--module` when --module-flag is given and are skipped otherwise.
//
// Files whose features (or paths, or texts) the exclusion file names are
// skipped. The output is one line per folder (the two levels below test/),
// "FOLDER passed failed skipped", then "N passed, N failed, N skipped".
//
// The expected-failures file holds "PATH<TAB>REASON" lines; a PATH ending in
// "/" covers its folder. With --expected a failure not listed fails the run
// (exit 1), and so does a listed test that passes ("now passes: PATH"; only
// printed for one listed as "timeout"), so that the list only shrinks; a
// listed failure whose reason is no longer the
// listed one (for a folder: none of its failures has it) is printed as
// "reason changed: PATH: OLD -> NEW" without failing the run.
// --write-expected writes the failures of this run with this run's reasons,
// a folder whose tests all failed as one line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kelvo-safe/azu/azu_parser/tools/t262_cases.h"
#include "kelvo-safe/kelvo_vm/tools/child_run.h"

namespace kelvo::t262 {
namespace {

namespace fs = std::filesystem;
using azu::t262::Meta;

struct Options {
  std::string shell;
  unsigned jobs = 4;
  double timeout = 10;
  // Passed to the shell: a file that allocates without end (an endless
  // iterator fed to a combinator) ends at this limit, not the shell's 1 GB,
  // which with its record tables takes several times that of the machine.
  std::string heap_limit;
  std::string expected, write_expected, exclusions;
  bool module_flag = false;
  fs::path suite;
  std::vector<std::string> paths;
};

struct Exclusions {
  std::set<std::string> features;
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  bool proposals = false;
};

struct Case {
  std::string rel;  // "test/..." below the suite
  bool skipped = false;
  bool passed = false;
  std::string reason;
};

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The frontmatter's includes and the negative test's error type.
struct Extra {
  std::vector<std::string> includes;
  std::string negative_type;
};
Extra read_extra(const std::string& frontmatter) {
  Extra x;
  std::stringstream ss(frontmatter);
  std::string line, key;
  while (std::getline(ss, line)) {
    bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    std::string t = trim(line);
    if (!indented) {
      std::size_t colon = t.find(':');
      key = colon == std::string::npos ? std::string() : t.substr(0, colon);
      if (key == "includes") {
        std::string value = t.substr(colon + 1);
        std::size_t open = value.find('['), close = value.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open) {
          std::stringstream items(value.substr(open + 1, close - open - 1));
          std::string item;
          while (std::getline(items, item, ',')) {
            if (!trim(item).empty()) x.includes.push_back(trim(item));
          }
        }
      }
      continue;
    }
    if (key == "includes" && t.rfind("- ", 0) == 0) x.includes.push_back(trim(t.substr(2)));
    if (key == "negative" && t.rfind("type:", 0) == 0) x.negative_type = trim(t.substr(5));
  }
  return x;
}

bool read_exclusions(const std::string& file, Exclusions& out) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::size_t space = line.find(' ');
    std::string kind = line.substr(0, space), value = space == std::string::npos ? "" : trim(line.substr(space));
    if (kind == "feature") out.features.insert(value);
    if (kind == "path") out.paths.push_back(value);
    if (kind == "text") out.texts.push_back(value);
    if (kind == "proposals") out.proposals = true;
  }
  return true;
}

bool excluded(const Exclusions& x, const std::string& rel, const Meta& meta, const std::string& source) {
  for (const std::string& p : x.paths) {
    if (rel.rfind(p, 0) == 0) return true;
  }
  for (const std::string& f : meta.features) {
    if (x.features.count(f)) return true;
  }
  if (x.proposals && azu::t262::uses_proposal_feature(meta)) return true;
  for (const std::string& t : x.texts) {
    if (source.find(t) != std::string::npos) return true;
  }
  return false;
}

// Runs the shell on one file with a wall-clock limit.
ChildRun run_shell(const Options& o, const std::string& file, bool module) {
  std::vector<std::string> args = {o.shell};
  if (module) args.push_back("--module");
  if (!o.heap_limit.empty()) {
    args.push_back("--heap-limit");
    args.push_back(o.heap_limit);
  }
  args.push_back(file);
  ChildRun r = run_child(args, o.timeout);
  // Starting a process can fail for a moment on a loaded machine (seen
  // under wine): two more tries before the file counts as failed.
  for (int again = 0; again < 2 && !r.started; ++again) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    r = run_child(args, o.timeout);
  }
  if (!r.started) r.err = "cannot start the shell";
  return r;
}

std::string first_line_with(const std::string& text, std::string_view prefix) {
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return std::string();
}

// A reason short and stable enough for the expected file.
std::string short_text(std::string s) {
  for (char& c : s) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  if (s.size() > 120) s = s.substr(0, 120);
  return s;
}

// Whether the run passed; otherwise why not.
std::optional<std::string> judge(const ChildRun& r, const Meta& meta, const Extra& extra) {
  if (!r.started) return std::string("cannot start the shell");
  if (r.timed_out) return std::string("timeout");
  std::string panic = first_line_with(r.err, "kelvo_shell: the engine panicked: ");
  if (!panic.empty()) {
    std::string message = panic.substr(34);
    constexpr std::string_view kNotImplemented = "not yet implemented: ";
    if (message.rfind(kNotImplemented, 0) == 0) return "unimplemented " + message.substr(kNotImplemented.size());
    return short_text("panic: " + message);
  }
  if (!r.exited) return "crash: signal " + std::to_string(r.crash);
  std::string uncaught = first_line_with(r.err, "Uncaught ");
  if (uncaught.empty()) uncaught = first_line_with(r.out, "Uncaught ");
  if (!meta.negative_phase.empty()) {
    if (r.status == 0) return "expected " + extra.negative_type + ", ran to the end";
    std::string want = "Uncaught " + extra.negative_type;
    if (uncaught.rfind(want, 0) == 0 && (uncaught.size() == want.size() || uncaught[want.size()] == ':')) {
      return std::nullopt;
    }
    return short_text("expected " + extra.negative_type + ", got " + (uncaught.empty() ? "exit " + std::to_string(r.status) : uncaught));
  }
  if (!uncaught.empty()) return short_text(uncaught);
  if (r.status != 0) return "exit " + std::to_string(r.status);
  if (meta.flags.count("async") && r.out.find("Test262:AsyncTestComplete") == std::string::npos) {
    return std::string("async test did not complete");
  }
  return std::nullopt;
}

class Runner {
 public:
  explicit Runner(const Options& o) : o_(o) {}

  bool load_harness() {
    for (const fs::directory_entry& e : fs::directory_iterator(o_.suite / "harness")) {
      std::string text;
      if (e.is_regular_file() && azu::t262::read_file(e.path(), text)) harness_[e.path().filename().string()] = text;
    }
    return harness_.count("assert.js") && harness_.count("sta.js");
  }

  void run_case(Case& c, unsigned worker) {
    std::string source;
    if (!azu::t262::read_file(o_.suite / c.rel, source)) {
      c.reason = "cannot read the file";
      return;
    }
    Meta meta = azu::t262::read_meta(source);
    if (excluded(exclusions, c.rel, meta, source) || (meta.flags.count("module") && !o_.module_flag)) {
      c.skipped = true;
      return;
    }
    Extra extra = read_extra(meta.frontmatter);
    std::string prefix;
    if (!meta.flags.count("raw")) {
      std::vector<std::string> names = {"assert.js", "sta.js"};
      if (meta.flags.count("async")) names.push_back("doneprintHandle.js");
      names.insert(names.end(), extra.includes.begin(), extra.includes.end());
      for (const std::string& n : names) {
        auto h = harness_.find(n);
        if (h == harness_.end()) {
          c.reason = "missing harness file " + n;
          return;
        }
        prefix += h->second + "\n";
      }
    }
    fs::path dir = scratch_ / ("w" + std::to_string(worker));
    fs::create_directories(dir);
    fs::path test_dir = (o_.suite / c.rel).parent_path();
    bool module = meta.flags.count("module") != 0;
    // Module files and scripts calling import() load the fixtures beside them.
    {
      for (const fs::directory_entry& e : fs::directory_iterator(test_dir)) {
        std::string name = e.path().filename().string();
        if (name.find("_FIXTURE") != std::string::npos) fs::copy_file(e.path(), dir / name, fs::copy_options::overwrite_existing);
      }
    }
    fs::path file = dir / (o_.suite / c.rel).filename();
    for (const auto& [mode, run_prefix] : azu::t262::runs_of(meta)) {
      {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << run_prefix << prefix << source;
      }
      ChildRun r = run_shell(o_, file.string(), module);
      if (std::optional<std::string> why = judge(r, meta, extra)) {
        c.reason = (mode == "strict" ? "strict: " : "") + *why;
        return;
      }
    }
    c.passed = true;
  }

  Exclusions exclusions;
  fs::path scratch_;

 private:
  const Options& o_;
  std::map<std::string, std::string> harness_;
};

// The folder a test is counted under: two levels below test/.
std::string folder_of(const std::string& rel) {
  std::size_t first = rel.find('/', 5);
  std::size_t second = first == std::string::npos ? first : rel.find('/', first + 1);
  return second == std::string::npos ? rel.substr(0, rel.rfind('/') + 1) : rel.substr(0, second + 1);
}

struct ExpectedList {
  std::map<std::string, std::string> entries;  // path (or folder/) -> reason
  // The entry covering `rel`: its own line, else its nearest listed folder.
  const std::pair<const std::string, std::string>* entry(const std::string& rel) const {
    if (auto it = entries.find(rel); it != entries.end()) return &*it;
    for (std::size_t slash = rel.rfind('/'); slash != std::string::npos && slash > 0; slash = rel.rfind('/', slash - 1)) {
      if (auto it = entries.find(rel.substr(0, slash + 1)); it != entries.end()) return &*it;
    }
    return nullptr;
  }
  const std::string* find(const std::string& rel) const {
    const auto* e = entry(rel);
    return e != nullptr ? &e->second : nullptr;
  }
};

bool read_expected(const std::string& file, ExpectedList& out) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    out.entries[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
  }
  return true;
}

// The failures as lines, a folder whose run tests all failed folded into
// one line with its most common reason.
void write_expected(const std::string& file, const std::vector<Case>& cases) {
  struct Tally {
    std::size_t run = 0, failed = 0;
    std::map<std::string, std::size_t> reasons;
  };
  std::map<std::string, Tally> folders;
  for (const Case& c : cases) {
    if (c.skipped) continue;
    for (std::size_t slash = c.rel.find('/'); slash != std::string::npos; slash = c.rel.find('/', slash + 1)) {
      Tally& t = folders[c.rel.substr(0, slash + 1)];
      ++t.run;
      if (!c.passed) {
        ++t.failed;
        ++t.reasons[c.reason];
      }
    }
  }
  std::ofstream out(file);
  out << "# Expected failures of kelvo_t262: PATH<TAB>REASON; a PATH ending in / covers its folder.\n"
         "# Regenerate: kelvo_t262 --shell BUILD/bin/kelvo_shell --expected THIS --write-expected THIS SUITE\n";
  std::string folded;
  for (const Case& c : cases) {
    if (c.skipped || c.passed) continue;
    if (!folded.empty() && c.rel.rfind(folded, 0) == 0) continue;
    folded.clear();
    // The outermost folder (below test/) whose run tests all failed.
    for (std::size_t slash = c.rel.find('/', 5); slash != std::string::npos; slash = c.rel.find('/', slash + 1)) {
      std::string f = c.rel.substr(0, slash + 1);
      const Tally& t = folders[f];
      if (t.failed == t.run && t.failed > 1) {
        folded = f;
        break;
      }
    }
    if (!folded.empty()) {
      const Tally& t = folders[folded];
      auto top = std::max_element(t.reasons.begin(), t.reasons.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; });
      out << folded << '\t' << top->first << '\n';
      continue;
    }
    out << c.rel << '\t' << c.reason << '\n';
  }
}

int usage() {
  std::fprintf(stderr,
               "kelvo_t262: usage: kelvo_t262 --shell BIN [--jobs N] [--timeout SECONDS] [--heap-limit BYTES] [--expected FILE] "
               "[--write-expected FILE] [--exclusions FILE] [--module-flag] [--list FILE] SUITE [PATH...]\n");
  return 2;
}

int main_impl(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--shell" && has_value) {
      o.shell = argv[++i];
    } else if ((a == "--jobs" || a == "-j") && has_value) {
      o.jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (a == "--timeout" && has_value) {
      o.timeout = std::atof(argv[++i]);
    } else if (a == "--heap-limit" && has_value) {
      o.heap_limit = argv[++i];
    } else if (a == "--expected" && has_value) {
      o.expected = argv[++i];
    } else if (a == "--write-expected" && has_value) {
      o.write_expected = argv[++i];
    } else if (a == "--exclusions" && has_value) {
      o.exclusions = argv[++i];
    } else if (a == "--module-flag") {
      o.module_flag = true;
    } else if (a == "--list" && has_value) {
      std::ifstream in(argv[++i]);
      if (!in) {
        std::fprintf(stderr, "kelvo_t262: cannot read %s\n", argv[i]);
        return 2;
      }
      for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (!line.empty() && line[0] != '#') o.paths.push_back(line);
      }
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (o.suite.empty()) {
      o.suite = a;
    } else {
      o.paths.push_back(a);
    }
  }
  if (o.shell.empty() || o.suite.empty() || o.timeout <= 0) return usage();
  if (!fs::is_directory(o.suite / "test") || !fs::is_directory(o.suite / "harness")) {
    std::fprintf(stderr, "kelvo_t262: %s has no test/ and harness/ folders\n", o.suite.string().c_str());
    return 2;
  }
  disable_core_files();

  Runner runner(o);
  if (!runner.load_harness()) {
    std::fprintf(stderr, "kelvo_t262: %s/harness lacks assert.js or sta.js\n", o.suite.string().c_str());
    return 2;
  }
  if (!o.exclusions.empty() && !read_exclusions(o.exclusions, runner.exclusions)) {
    std::fprintf(stderr, "kelvo_t262: cannot read %s\n", o.exclusions.c_str());
    return 2;
  }
  ExpectedList expected;
  if (!o.expected.empty() && !read_expected(o.expected, expected)) {
    std::fprintf(stderr, "kelvo_t262: cannot read %s\n", o.expected.c_str());
    return 2;
  }

  std::vector<Case> cases;
  std::vector<std::string> roots = o.paths.empty() ? std::vector<std::string>{"test"} : o.paths;
  for (const std::string& root : roots) {
    fs::path p = o.suite / root;
    auto add = [&](const fs::path& file) {
      std::string name = file.filename().string();
      if (file.extension() != ".js" || name.find("_FIXTURE") != std::string::npos) return;
      Case c;
      c.rel = fs::relative(file, o.suite).generic_string();
      cases.push_back(std::move(c));
    };
    if (fs::is_regular_file(p)) {
      add(p);
    } else if (fs::is_directory(p)) {
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(p)) {
        if (e.is_regular_file()) add(e.path());
      }
    } else {
      std::fprintf(stderr, "kelvo_t262: no such test path %s\n", root.c_str());
      return 2;
    }
  }
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.rel < b.rel; });

  runner.scratch_ = fs::temp_directory_path() / ("kelvo_t262." + std::to_string(current_process_id()));
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned> worker_ids{0};
  azu::t262::run_workers(o.jobs, [&] {
    unsigned id = worker_ids++;
    for (std::size_t i = next++; i < cases.size(); i = next++) runner.run_case(cases[i], id);
  });
  std::error_code ignored;
  fs::remove_all(runner.scratch_, ignored);

  struct Counts {
    std::size_t passed = 0, failed = 0, skipped = 0;
  };
  std::map<std::string, Counts> folders;
  Counts total;
  int status = 0;
  // Listed folders: whether one of their failures still has the listed reason.
  std::map<std::string, bool> folder_reason_seen;
  std::map<std::string, std::string> folder_reason_now;
  for (const Case& c : cases) {
    Counts& f = folders[folder_of(c.rel)];
    if (c.skipped) {
      ++f.skipped, ++total.skipped;
      continue;
    }
    if (c.passed) {
      ++f.passed, ++total.passed;
      if (const std::string* listed = o.expected.empty() ? nullptr : expected.find(c.rel)) {
        std::printf("now passes: %s\n", c.rel.c_str());
        // A listed timeout depends on the machine's load: reported only.
        if (*listed != "timeout") status = 1;
      }
      continue;
    }
    ++f.failed, ++total.failed;
    if (o.expected.empty()) continue;
    const auto* listed = expected.entry(c.rel);
    if (listed == nullptr) {
      std::printf("FAIL %s: %s\n", c.rel.c_str(), c.reason.c_str());
      status = 1;
    } else if (listed->first != c.rel) {
      bool& seen = folder_reason_seen[listed->first];
      seen = seen || listed->second == c.reason;
      folder_reason_now.emplace(listed->first, c.reason);
    } else if (listed->second != c.reason) {
      std::printf("reason changed: %s: %s -> %s\n", c.rel.c_str(), listed->second.c_str(), c.reason.c_str());
    }
  }
  for (const auto& [folder, seen] : folder_reason_seen) {
    if (!seen) {
      std::printf("reason changed: %s: %s -> %s\n", folder.c_str(), expected.entries.at(folder).c_str(),
                  folder_reason_now[folder].c_str());
    }
  }
  for (const auto& [folder, n] : folders) std::printf("%s %zu %zu %zu\n", folder.c_str(), n.passed, n.failed, n.skipped);
  if (!o.write_expected.empty()) write_expected(o.write_expected, cases);
  std::printf("%zu passed, %zu failed, %zu skipped\n", total.passed, total.failed, total.skipped);
  return status;
}

}  // namespace
}  // namespace kelvo::t262

int main(int argc, char** argv) { return kelvo::t262::main_impl(argc, argv); }
