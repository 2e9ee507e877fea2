/*
 * Compiles the tests of a test262 folder and compares the failures with a list of expected ones.
 * The files are first expanded into a fixed vector of runs, one per mode; worker threads then take
 * runs by index and write each result into its own slot. After that a single pass sorts the
 * results into totals, buckets and failure lines. The exit status is 0 without unexpected
 * failures, 1 with some, and 2 for wrong usage or an unreadable input.
 */
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/conformance.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kelvo-safe/azu/azu_parser/tools/t262_cases.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/compile_entry.h"

namespace kelvo::tools {

namespace {

namespace fs = std::filesystem;
using azu::t262::read_file;
using azu::t262::run_workers;

// NotParsed runs are counted apart and left out of the bucket totals; Refused, Fatal and Verifier
// are the failures that get listed.
enum class Result { Compiled, Refused, Fatal, Verifier, NotParsed };

struct Run {
  std::string rel, mode, prefix;
  fs::path path;
  std::string bucket;
  bool module = false;
  Result result = Result::Compiled;
  std::string text;  // the refusal or fatal message
};

// Matched against the start of the fatal message; if the wording differs, verifier failures are
// counted as plain fatal stops.
constexpr std::string_view kVerifierPrefix = "compiled code fails verification: ";
// Agents are replaced after this many compiles so that heaps stay small.
constexpr int kCompilesPerAgent = 200;

bool contains(const std::string& s, const char* needle) { return s.find(needle) != std::string::npos; }

std::string bucket_of(const std::string& rel) {
  if (contains(rel, "test/staging/")) return "staging";
  if (contains(rel, "test/intl402/")) return "intl402";
  if (contains(rel, "test/annexB/")) return "annexB";
  if (contains(rel, "test/built-ins/")) return "built-ins";
  if (contains(rel, "test/language/")) return "language";
  return "other";
}

const char* mode_text(Result r) {
  switch (r) {
    case Result::Refused: return "refused";
    case Result::Fatal: return "fatal";
    case Result::Verifier: return "verifier";
    default: return "";
  }
}

// The tool and its counter belong to the calling worker and carry over from run to run. The result
// is left alone on success, since a Run starts out as Compiled.
void compile_run(Run& run, const std::string& source, std::unique_ptr<ToolAgent>& tool, int& compiles) {
  FatalBoundary boundary;
  try {
    // The test comes before the count: compiles 1 to 200 share an agent and the 201st builds a new
    // one.
    if (!tool || compiles >= kCompilesPerAgent) {
      tool = std::make_unique<ToolAgent>();
      compiles = 0;
    }
    ++compiles;
    CompileRequest request;
    request.kind = run.module ? SourceKind::Module : SourceKind::Script;
    request.options.verify = true;
    CompileOutcome outcome = compile_source(*tool, run.prefix + source, request);
    // A refusal by the parser or the analysis is tested first and keeps no text, as such runs are
    // not listed.
    if (outcome.refused) {
      run.result = Result::NotParsed;
    } else if (outcome.compile_error) {
      run.result = Result::Refused;
      run.text = *outcome.compile_error;
    }
  } catch (const FatalError& e) {
    bool verifier = e.message.rfind(kVerifierPrefix, 0) == 0;
    run.result = verifier ? Result::Verifier : Result::Fatal;
    run.text = e.message;
    // The agent was stopped in the middle of its work, so it is dropped; the next run builds a
    // fresh one whatever the counter says.
    tool.reset();
  }
}

int usage() {
  std::fputs("usage: kelvo_bc --conformance [-j N] [--expected FILE] [--write-expected FILE] DIR\n", stderr);
  return 2;
}

}  // namespace

int run_conformance(int argc, char** argv) {
  unsigned jobs = 0;
  std::string expected_path, write_path, dir;
  // Starts at 2, after the program name and the word that selected this mode. An option given last
  // without its value matches none of the first three tests and ends in the usage message.
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-j" && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--expected" && i + 1 < argc) {
      expected_path = argv[++i];
    } else if (a == "--write-expected" && i + 1 < argc) {
      write_path = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (dir.empty()) {
      dir = a;
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();
  // hardware_concurrency may return 0, which becomes one job; 16 becomes 6. A number given with -j
  // is not capped, while `-j 0` or a word that is not a number lands here.
  if (jobs == 0) jobs = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
  fs::path root(dir);
  std::error_code ec;
  if (!fs::is_directory(root / "test", ec)) {
    std::fprintf(stderr, "kelvo_bc: %s has no test folder\n", root.string().c_str());
    return 2;
  }

  std::vector<fs::path> files;
  for (auto& entry : fs::recursive_directory_iterator(root / "test")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".js") continue;
    if (contains(entry.path().filename().string(), "_FIXTURE")) continue;
    files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the report and the written list the same
  // from run to run.
  std::sort(files.begin(), files.end());

  // The runs of the must-parse tests, in path order.
  std::vector<Run> runs;
  std::vector<std::string> sources;
  for (const fs::path& p : files) {
    std::string source;
    if (!read_file(p, source)) continue;
    azu::t262::Meta meta = azu::t262::read_meta(source);
    if (meta.negative_phase == "parse" || azu::t262::uses_proposal_feature(meta)) continue;
    for (auto& [mode, prefix] : azu::t262::runs_of(meta)) {
      Run r;
      r.rel = fs::relative(p, root).generic_string();
      r.mode = mode;
      r.prefix = prefix;
      r.path = p;
      r.bucket = bucket_of(r.rel);
      r.module = mode == "module";
      runs.push_back(std::move(r));
    }
  }

  // Each index is handed out once and runs does not change size while the workers run, so they
  // need no lock. The totals below rely on the workers having finished when run_workers returns.
  std::atomic<std::size_t> next{0};
  run_workers(jobs, [&] {
    std::unique_ptr<ToolAgent> tool;
    int compiles = 0;
    for (;;) {
      std::size_t i = next.fetch_add(1);
      if (i >= runs.size()) break;
      std::string source;
      if (!read_file(runs[i].path, source)) {
        runs[i].result = Result::NotParsed;
        continue;
      }
      compile_run(runs[i], source, tool, compiles);
    }
  });

  std::map<std::pair<std::string, std::string>, std::string> expected;
  if (!expected_path.empty()) {
    std::ifstream in(expected_path);
    if (!in) {
      std::fprintf(stderr, "kelvo_bc: cannot read %s\n", expected_path.c_str());
      return 2;
    }
    // Reads the form that --write-expected produces, `path mode result: message`. Only path and
    // mode form the key, so a known failure whose message or kind has changed still counts as
    // expected.
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::stringstream ss(line);
      std::string path, mode, text;
      ss >> path >> mode;
      std::getline(ss >> std::ws, text);
      if (!path.empty() && !mode.empty()) expected[{path, mode}] = text;
    }
  }

  std::map<std::string, std::pair<std::size_t, std::size_t>> buckets;  // compiled, runs
  std::map<std::string, std::size_t> refusals;
  std::size_t compiled = 0, refused = 0, fatal_stops = 0, verifier = 0, not_parsed = 0;
  std::vector<std::string> unexpected, now_compiling, listing;
  for (const Run& r : runs) {
    if (r.result == Result::NotParsed) {
      ++not_parsed;
      continue;
    }
    auto& b = buckets[r.bucket];
    ++b.second;
    auto key = std::make_pair(r.rel, r.mode);
    if (r.result == Result::Compiled) {
      ++compiled;
      ++b.first;
      // Reported so that the expected list can be shortened; it does not affect the exit status.
      if (expected.count(key)) now_compiling.push_back(r.rel + " " + r.mode);
      continue;
    }
    if (r.result == Result::Refused) ++refused, ++refusals[r.text];
    if (r.result == Result::Fatal) ++fatal_stops;
    if (r.result == Result::Verifier) ++verifier;
    std::string line = r.rel + " " + r.mode + " " + mode_text(r.result) + ": " + r.text;
    listing.push_back(line);
    if (!expected.count(key)) unexpected.push_back(line);
  }

  for (auto& [name, counts] : buckets) std::printf("%s: %zu / %zu\n", name.c_str(), counts.first, counts.second);
  std::vector<std::pair<std::size_t, std::string>> by_count;
  for (auto& [text, n] : refusals) by_count.emplace_back(n, text);
  // Most frequent first, equal counts by text: (3, "b"), (5, "c"), (3, "a") prints as c, a, b.
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (auto& [n, text] : by_count) std::printf("refused %s: %zu\n", text.c_str(), n);
  for (const std::string& line : unexpected) std::printf("unexpected: %s\n", line.c_str());
  for (const std::string& line : now_compiling) std::printf("now compiles: %s\n", line.c_str());
  std::printf("%zu compiled, %zu refused, %zu fatal, %zu verifier failures, %zu not parsed\n", compiled, refused,
              fatal_stops, verifier, not_parsed);

  if (!write_path.empty()) {
    std::ofstream out(write_path);
    // Holds all the failures, expected or not, so the file can serve as the next --expected list.
    for (const std::string& line : listing) out << line << "\n";
  }
  return unexpected.empty() ? 0 : 1;
}

}  // namespace kelvo::tools
