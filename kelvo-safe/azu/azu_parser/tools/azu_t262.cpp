// Development tool: parse conformance over an unpacked test262 tree, or over
// the pass / fail / early folders of the parser-tests package.
//
//   azu_t262 [-j N] [--parser-only] [--check-regexp] [--check-counts]
//            [--expected FILE] [--write-expected FILE] [--verbose] DIR
//   azu_t262 --parser-tests [-j N] [--parser-only] [--expected FILE] [--write-expected FILE] DIR
//
// A run is accepted when the parse records no diagnostic and then (unless
// --parser-only) the semantic analysis reports none either: the engine's
// acceptance. --check-counts compares the pre-count with the tables after
// every accepted run; any mismatch is a failure.
//
// test262: each test's frontmatter says how it runs (flags onlyStrict,
// noStrict, module, raw; negative phase parse). A must-parse test passes when
// every run is accepted, a negative-parse test when every run is refused.
// The expected-failures file lists "PATH MODE REASON" lines (MODE is the run
// mode that fails: sloppy, strict, module or raw); a failure not in the list
// makes the exit status 1, and listed entries that now pass are printed so
// the list only shrinks. --write-expected writes the failing runs, each with
// its reason from the --expected list when listed there. The last line is
// "N passed, N failed" over tests.
#include <random>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "kelvo-safe/azu/azu_ast/dump.h"
#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_parser/tools/t262_cases.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvo::azu;

using t262::Meta;
using t262::read_meta;
using t262::read_file;
using t262::run_workers;

// The message is the first diagnostic's text or "count mismatch". It stays empty for an accepted
// run and for a parse that was interrupted without a diagnostic.
struct RunOutcome {
  bool accepted = false;
  std::string message;
};

// A tree dump normalised so that a program and its fully parenthesised twin
// compare equal: ParenthesizedExpression wrappers and parenthesized flags go,
// numeric literals lose their values (the twins rewrite them), and a
// sequence whose first item is a sequence is flattened into it.
struct SNode {
  std::string head;
  // Strings are atoms exactly as dumped, quotes included; nested nodes are held in place, so order
  // is kept across both sorts.
  std::vector<std::variant<std::string, SNode>> items;
};

// Recursive reader for one "(Head item ...)" node starting at i. On success i stands just past the
// closing parenthesis, which lets the parent carry on from there. It returns false when no node
// starts here or the text ends early, and out may then be half filled.
bool read_snode(const std::string& s, size_t& i, SNode& out) {
  auto skip = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n')) ++i;
  };
  skip();
  if (i >= s.size() || s[i] != '(') return false;
  ++i;
  size_t b = i;
  while (i < s.size() && s[i] != ' ' && s[i] != ')') ++i;
  out.head = s.substr(b, i - b);
  for (;;) {
    skip();
    if (i >= s.size()) return false;
    if (s[i] == ')') {
      ++i;
      return true;
    }
    if (s[i] == '(') {
      SNode child;
      if (!read_snode(s, i, child)) return false;
      out.items.emplace_back(std::move(child));
    } else if (s[i] == '"') {
      // A backslash skips two characters, so an escaped quote does not end the atom: in "a\"b" the
      // scan goes from index 1 to 2, 4 and 5, where the real closing quote is. Spaces and
      // parentheses inside the quotes are kept as text. An unclosed string runs past the end and
      // makes the next pass return false.
      size_t j = i + 1;
      while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
      out.items.emplace_back(s.substr(i, j + 1 - i));
      i = j + 1;
    } else {
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != ')' && s[j] != '\n') ++j;
      out.items.emplace_back(s.substr(i, j - i));
      i = j;
    }
  }
}

SNode normalise(SNode n) {
  // Recursing on the inner node removes several nested wrappers in one go, and the replacement is
  // itself normalised.
  if (n.head == "ParenthesizedExpression" && n.items.size() == 1 && std::holds_alternative<SNode>(n.items[0])) {
    return normalise(std::get<SNode>(std::move(n.items[0])));
  }
  if (n.head == "NumericLiteral" || n.head == "BigIntLiteral") {
    // The node itself stays, so a number in one tree must still face a number in the other.
    n.items.clear();
    return n;
  }
  std::vector<std::variant<std::string, SNode>> items;
  for (auto& item : n.items) {
    if (auto* atom = std::get_if<std::string>(&item)) {
      if (*atom != "parenthesized") items.emplace_back(std::move(*atom));
      continue;
    }
    SNode child = normalise(std::get<SNode>(std::move(item)));
    // Because the child was normalised first, it is already flat. With a, b, c as items, ((a, b),
    // c) becomes (a, b, c), while (a, (b, c)) keeps its inner sequence, as items is no longer
    // empty by then.
    if (n.head == "SequenceExpression" && items.empty() && child.head == "SequenceExpression") {
      for (auto& inner : child.items) items.push_back(std::move(inner));
    } else {
      items.emplace_back(std::move(child));
    }
  }
  n.items = std::move(items);
  return n;
}

// Writes single spaces and no line breaks, so differences in the dump's layout cannot make two
// equal trees compare as different.
void write_snode(const SNode& n, std::string& out) {
  out += '(';
  out += n.head;
  for (const auto& item : n.items) {
    out += ' ';
    if (auto* atom = std::get_if<std::string>(&item)) {
      out += *atom;
    } else {
      write_snode(std::get<SNode>(item), out);
    }
  }
  out += ')';
}

std::string strip_parentheses(const std::string& dump) {
  SNode root;
  size_t i = 0;
  // A dump that cannot be read is returned unchanged, so the comparison then falls back to the raw
  // text.
  if (!read_snode(dump, i, root)) return dump;
  std::string out;
  write_snode(normalise(std::move(root)), out);
  return out;
}

struct RunSettings {
  bool check_regexp = false;
  bool semantic = true;
  bool check_counts = false;
};

// Shared by the worker threads, hence atomic. It counts runs rather than tests, and includes those
// of proposal extras.
std::atomic<size_t> g_count_mismatches{0};

// One complete run: parse, then optionally analyse, then optionally compare counts. The allocation
// context lives only for this call, so results leave as copied strings. tree is written just for
// an accepted run and is otherwise left untouched.
RunOutcome parse_once(const std::string& text, bool module, const RunSettings& settings,
                      std::string* tree = nullptr) {
  AllocationContext alloc;
  ParserArguments args;
  args.source = text.data();
  args.length = text.size();
  args.alloc = &alloc;
  args.options = module ? SourceType::module() : SourceType::script();
  args.options.check_regexp_patterns = settings.check_regexp ? 1 : 0;
  ParseResult r = run_parser(args);
  RunOutcome out;
  // An interrupted parse is refused even when it recorded no diagnostic. The same test guards the
  // uses of r.program below.
  out.accepted = r.errors.empty() && !r.interrupted;
  if (!r.errors.empty()) out.message = std::string(r.errors.front()->text());
  if (out.accepted && settings.semantic) {
    semantic::SemanticResult sem = semantic::semantic_build(*r.program, {});
    if (!sem.diagnostics.empty()) {
      out.accepted = false;
      out.message = std::string(sem.diagnostics.front()->text());
    } else if (settings.check_counts) {
      semantic::TableCounts pre = semantic::count_semantic_items(*r.program);
      const semantic::SemanticTables& t = sem.tables;
      // Nodes, scopes and references must match exactly, but the symbol pre-count is an upper
      // bound: 10 counted and 8 built is fine, 8 counted and 10 built is a mismatch. Under
      // --parser-only there are no tables and this comparison is not reached.
      bool ok = pre.nodes == t.nodes.size() && pre.scopes == t.scoping.scope_count &&
                pre.references == t.scoping.references.size() && t.scoping.symbol_count <= pre.symbols;
      if (!ok) {
        g_count_mismatches.fetch_add(1);
        out.accepted = false;
        out.message = "count mismatch";
      }
    }
  }
  // Spans are left out because added parentheses shift source positions, which would make
  // equivalent trees differ.
  if (tree && out.accepted) *tree = strip_parentheses(dump_program(*r.program, {.spans = false}));
  return out;
}

// The order here is also the order of the printed bucket table, since the tallies sit in a map
// keyed by this enum.
enum class Bucket { Core, Staging, Intl, Grammar, Early, Regexp, Proposal, Pass, Fail, EarlyParserOnly, Explicit };
const char* bucket_name(Bucket b) {
  switch (b) {
    case Bucket::Core: return "core must-parse";
    case Bucket::Staging: return "staging";
    case Bucket::Intl: return "intl402";
    case Bucket::Grammar: return "grammar-negatives";
    case Bucket::Early: return "early-negatives";
    case Bucket::Regexp: return "regexp-negatives";
    case Bucket::Proposal: return "proposal extras";
    case Bucket::Pass: return "parser-tests pass";
    case Bucket::Fail: return "parser-tests fail";
    case Bucket::EarlyParserOnly: return "parser-tests early";
    case Bucket::Explicit: return "parser-tests pass-explicit trees";
  }
  return "";
}

// Set up by main and completed by the one worker that claims it, so its fields need no lock. rel
// is the sort key and, paired with a mode, the key into the expected-failures list.
struct Case {
  std::string rel;  // path relative to DIR
  fs::path path;
  Bucket bucket = Bucket::Core;
  bool negative = false;
  // The prefix is put in front of the source text for that run, so one file can be parsed in
  // several modes.
  std::vector<std::pair<std::string, std::string>> runs;  // (mode, prefix)
  fs::path twin;  // the parenthesised twin of a pass file
  bool module = false;
  // Results.
  std::vector<std::string> failed_modes;
  std::string message;
  bool counted = true;  // proposal extras are reported but not counted
};

bool contains(const std::string& s, const char* needle) { return s.find(needle) != std::string::npos; }

void classify_test262(Case& c, const std::string& source) {
  Meta m = read_meta(source);
  // A test that expects an error in some other phase still has to parse, so it counts as
  // must-parse here.
  c.negative = m.negative_phase == "parse";
  bool proposal = t262::uses_proposal_feature(m);
  c.module = m.flags.count("module") > 0;
  c.runs = t262::runs_of(m);
  // Tested first, so a negative test that uses a proposal feature also goes to this bucket. It
  // keeps its negative flag, which still decides whether its runs pass.
  if (proposal) {
    c.bucket = Bucket::Proposal;
    c.counted = false;
  } else if (c.negative) {
    std::string lower_esid = m.esid;
    // The path decides before the early-error wording does, so a negative regular-expression test
    // that mentions early errors stays in Regexp.
    if (contains(c.rel, "built-ins/RegExp/") || contains(c.rel, "language/literals/regexp/")) {
      c.bucket = Bucket::Regexp;
    } else if (contains(lower_esid, "early-errors") || contains(lower_esid, "static-semantics") ||
               contains(m.frontmatter, "It is a Syntax Error if") || contains(m.frontmatter, "early error") ||
               contains(fs::path(c.rel).filename().string(), "early")) {
      c.bucket = Bucket::Early;
    } else {
      c.bucket = Bucket::Grammar;
    }
  } else if (contains(c.rel, "test/staging/")) {
    c.bucket = Bucket::Staging;
  } else if (contains(c.rel, "test/intl402/")) {
    c.bucket = Bucket::Intl;
  } else {
    c.bucket = Bucket::Core;
  }
}

struct Options {
  unsigned jobs = 0;
  bool parser_tests = false;
  bool check_regexp = false;
  bool parser_only = false;
  bool check_counts = false;
  bool verbose = false;
  std::string expected, write_expected, dir;
};

int usage() {
  std::fprintf(stderr,
               "usage: azu_t262 [-j N] [--parser-only] [--check-regexp] [--check-counts] [--expected FILE] "
               "[--write-expected FILE] [--verbose] DIR\n"
               "       azu_t262 --parser-tests [-j N] [--parser-only] [--expected FILE] [--write-expected FILE] DIR\n");
  return 2;
}

// Supplies a reason for a written entry that has none of its own. The message is looked at first,
// then the bucket. A file that could not be read ends up as "not yet analysed: cannot read the
// file".
std::string default_reason(const Case& c) {
  if (contains(c.message, "Invalid Character")) return "identifier tables predate this Unicode version";
  // A placeholder to replace by the rule that leaves the run accepted.
  if (c.negative && (c.bucket == Bucket::Grammar || c.bucket == Bucket::Early)) {
    return "accepted: no early-error rule refuses it";
  }
  switch (c.bucket) {
    case Bucket::Regexp: return "regular-expression pattern: checked with --check-regexp";
    case Bucket::EarlyParserOnly:
    case Bucket::Fail:
      return "accepted: no early-error rule refuses it";
    default: return "not yet analysed: " + c.message;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-j" && i + 1 < argc) {
      // Text that is not a number gives 0, which later selects the automatic job count. A bare -j
      // at the end of the line matches neither form and prints the usage.
      o.jobs = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a.rfind("-j", 0) == 0 && a.size() > 2) {
      o.jobs = static_cast<unsigned>(std::atoi(a.c_str() + 2));
    } else if (a == "--parser-only") {
      o.parser_only = true;
    } else if (a == "--check-counts") {
      o.check_counts = true;
    } else if (a == "--check-regexp") {
      o.check_regexp = true;
    } else if (a == "--parser-tests") {
      o.parser_tests = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--expected" && i + 1 < argc) {
      o.expected = argv[++i];
    } else if (a == "--write-expected" && i + 1 < argc) {
      o.write_expected = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      o.dir = a;
    }
  }
  if (o.dir.empty()) return usage();
  {
    std::random_device random;
    auto word = [&] { return (uint64_t{random()} << 32) | random(); };
    // The first word is drawn into a variable so that both draws happen in a fixed order. Seeding
    // comes before the workers start, because they share the hash seed.
    uint64_t k0 = word();
    semantic::semantic_seed_name_hash(k0, word());
  }
  // Filled by position, so the order must follow the fields of RunSettings. The parser_only option
  // is inverted to give semantic.
  RunSettings settings{o.check_regexp, !o.parser_only, o.check_counts};
  // Zero stands for automatic: 16 hardware threads give 6 jobs, 4 give 4, and an unknown count,
  // reported as 0, gives 1. An explicit -j value is not capped at 6.
  if (o.jobs == 0) o.jobs = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
  fs::path root(o.dir);

  std::vector<Case> cases;
  std::error_code ec;
  if (o.parser_tests) {
    for (const char* folder : {"pass", "fail", "early"}) {
      fs::path d = root / folder;
      // The three folders are required, and a missing one ends the program with 2, the status for
      // setup errors, instead of counting as a test failure.
      if (!fs::is_directory(d, ec)) {
        std::fprintf(stderr, "azu_t262: %s is not a folder\n", d.string().c_str());
        return 2;
      }
      for (auto& entry : fs::directory_iterator(d)) {
        if (entry.path().extension() != ".js") continue;
        Case c;
        c.path = entry.path();
        c.rel = std::string(folder) + "/" + entry.path().filename().string();
        c.module = contains(c.rel, ".module.js");
        c.runs = {{c.module ? "module" : "script", ""}};
        // The first letter is enough to tell pass, fail and early apart.
        c.bucket = folder[0] == 'p' ? Bucket::Pass : folder[0] == 'f' ? Bucket::Fail : Bucket::EarlyParserOnly;
        // The early files must be refused too: this parser reports many early
        // errors itself and semantic analysis the rest.
        c.negative = c.bucket != Bucket::Pass;
        fs::path twin = root / "pass-explicit" / entry.path().filename();
        if (c.bucket == Bucket::Pass && fs::exists(twin, ec)) {
          // The copy has to be made before c is moved into the list below. A pass file with a twin
          // therefore yields two cases: the ordinary one and this tree comparison.
          Case e = c;
          e.rel = "pass-explicit/" + entry.path().filename().string();
          e.bucket = Bucket::Explicit;
          // Reported only: an approximate oracle (see strip_parentheses).
          e.counted = false;
          e.twin = twin;
          cases.push_back(std::move(e));
        }
        cases.push_back(std::move(c));
      }
    }
  } else {
    fs::path tests = root / "test";
    if (!fs::is_directory(tests, ec)) {
      std::fprintf(stderr, "azu_t262: %s has no test folder\n", root.string().c_str());
      return 2;
    }
    for (auto& entry : fs::recursive_directory_iterator(tests)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".js") continue;
      std::string name = entry.path().filename().string();
      // By test262 convention these are modules loaded by other tests, not tests in themselves.
      if (contains(name, "_FIXTURE")) continue;
      Case c;
      c.path = entry.path();
      // The generic form uses forward slashes on every platform, which the folder matching and the
      // keys of the expected list rely on.
      c.rel = fs::relative(entry.path(), root).generic_string();
      cases.push_back(std::move(c));
    }
  }
  // Directory iteration has no defined order, so sorting keeps the reports and the written list
  // stable between runs.
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.rel < b.rel; });

  std::atomic<size_t> next{0};
  run_workers(o.jobs, [&] {
    for (;;) {
      // Each index is handed out once, so no two workers touch the same case. The vector must not
      // grow or shrink while they run, as they hold references into it.
      size_t i = next.fetch_add(1);
      if (i >= cases.size()) break;
      Case& c = cases[i];
      std::string source;
      if (!read_file(c.path, source)) {
        // A recorded mode marks the case as failed whatever it expected, so an unreadable negative
        // test does not pass as refused.
        c.failed_modes.push_back("read");
        c.message = "cannot read the file";
        continue;
      }
      if (!o.parser_tests) classify_test262(c, source);
      if (c.bucket == Bucket::Explicit) {
        // Equal trees for the program and its parenthesised twin.
        std::string twin;
        if (!read_file(c.twin, twin)) {
          c.failed_modes.push_back("explicit");
          c.message = "cannot read the twin";
          continue;
        }
        std::string a, b;
        RunSettings plain = settings;
        // Keeps a pattern diagnostic from deciding a case that is about tree shape. Semantic
        // analysis and count checks still apply as set.
        plain.check_regexp = false;
        RunOutcome ra = parse_once(source, c.module, plain, &a);
        RunOutcome rb = parse_once(twin, c.module, plain, &b);
        // Acceptance has to be tested as well as equality: two refused runs leave both strings
        // empty, and those would compare equal.
        if (!ra.accepted || !rb.accepted || a != b) {
          c.failed_modes.push_back("explicit");
          c.message = !ra.accepted || !rb.accepted ? "not accepted" : "trees differ";
        }
        continue;
      }
      for (auto& [mode, prefix] : c.runs) {
        RunOutcome r = parse_once(prefix + source, c.module, settings);
        // The run fails when the two flags agree: accepted although it must be refused, or refused
        // although it must be accepted.
        if (r.accepted == c.negative) {
          c.failed_modes.push_back(mode);
          // The first failing run sets the message, and later modes of the same test are reported
          // with it.
          if (c.message.empty()) c.message = r.accepted ? "accepted" : r.message;
        }
      }
    }
  });

  // Expected failures: "PATH MODE REASON".
  // Each listed run with its reason, which a rewrite of the list keeps.
  std::map<std::pair<std::string, std::string>, std::string> expected;
  if (!o.expected.empty()) {
    std::ifstream in(o.expected);
    if (!in) {
      std::fprintf(stderr, "azu_t262: cannot read %s\n", o.expected.c_str());
      return 2;
    }
    std::string line;
    // For "test/a.js strict some words" the key is test/a.js with strict and the reason is "some
    // words". An entry without a reason is still listed, and when a key appears twice the later
    // line wins.
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::stringstream ss(line);
      std::string path, mode, reason;
      ss >> path >> mode;
      std::getline(ss >> std::ws, reason);
      if (!path.empty() && !mode.empty()) expected[{path, mode}] = reason;
    }
  }

  struct Tally {
    size_t tests = 0, passed = 0, runs = 0, runs_passed = 0;
  };
  std::map<std::string, Tally> by_dir;
  std::map<Bucket, Tally> by_bucket;
  size_t passed = 0, failed = 0, unexpected = 0;
  std::set<std::pair<std::string, std::string>> still_failing;
  std::vector<std::string> new_failures;
  std::ofstream write_out;
  if (!o.write_expected.empty()) {
    // Opening truncates the file. The expected list is already in memory by now, so both options
    // may name the same path and existing reasons survive the rewrite.
    write_out.open(o.write_expected);
    write_out << "# Expected parse failures: PATH MODE REASON (regenerate with azu_t262 --write-expected).\n";
  }
  for (const Case& c : cases) {
    bool ok = c.failed_modes.empty();
    std::string dir = c.rel;
    {
      // Per directory: the first two levels below test/ (or the folder).
      size_t cut = 0;
      int parts = o.parser_tests ? 1 : 3;
      // Finds the third slash for test262, so test/language/expressions/addition/x.js is grouped
      // under test/language/expressions. In parser-tests mode the first slash is used, giving pass
      // or fail. A path with too few slashes keeps its full name as its own row.
      for (int k = 0; k < parts && cut != std::string::npos; ++k) cut = dir.find('/', cut + 1);
      if (cut != std::string::npos) dir = dir.substr(0, cut);
    }
    Tally& d = by_dir[dir];
    Tally& b = by_bucket[c.bucket];
    // The same figures go to the directory row and the bucket row. Uncounted cases are included
    // here, so these tables can add up to more than the final totals.
    for (Tally* t : {&d, &b}) {
      t->tests++;
      t->passed += ok;
      t->runs += c.runs.size();
      t->runs_passed += c.runs.size() - c.failed_modes.size();
    }
    if (!ok && o.verbose) std::printf("FAIL %s: %s\n", c.rel.c_str(), c.message.c_str());
    // Cases past this point affect the totals, the expected list and the exit status. Proposal
    // extras and tree comparisons stop here.
    if (!c.counted) continue;
    if (ok) {
      ++passed;
    } else {
      ++failed;
    }
    // Works per run while the totals above are per test: a test that fails in both sloppy and
    // strict adds 1 to failed but up to 2 to unexpected.
    for (const std::string& mode : c.failed_modes) {
      if (expected.count({c.rel, mode})) {
        still_failing.insert({c.rel, mode});
      } else {
        ++unexpected;
        new_failures.push_back(c.rel + " " + mode + ": " + c.message);
      }
      if (write_out) {
        auto listed = expected.find({c.rel, mode});
        // A reason from the expected list is carried over; a missing or empty one is replaced by
        // the default text.
        bool kept = listed != expected.end() && !listed->second.empty();
        write_out << c.rel << " " << mode << " " << (kept ? listed->second : default_reason(c)) << "\n";
      }
    }
  }

  std::printf("Per directory (tests passed / tests, runs passed / runs):\n");
  for (auto& [dir, t] : by_dir) {
    std::printf("  %-56s %6zu / %-6zu %7zu / %zu\n", dir.c_str(), t.passed, t.tests, t.runs_passed, t.runs);
  }
  std::printf("Buckets:\n");
  for (auto& [bucket, t] : by_bucket) {
    // A bucket without runs shows 100 percent, which avoids dividing by zero.
    double pct = t.runs ? 100.0 * static_cast<double>(t.runs_passed) / static_cast<double>(t.runs) : 100.0;
    std::printf("  %-36s %6zu / %-6zu tests, %7zu / %-7zu runs (%.2f%%)\n", bucket_name(bucket), t.passed, t.tests,
                t.runs_passed, t.runs, pct);
  }
  for (const std::string& f : new_failures) std::printf("NEW FAILURE %s\n", f.c_str());
  size_t now_passing = 0;
  for (auto& [e, reason] : expected) {
    // An entry counts as passing when no counted case failed in that mode during this run.
    if (!still_failing.count(e)) {
      std::printf("NOW PASSES (remove from the list) %s %s\n", e.first.c_str(), e.second.c_str());
      ++now_passing;
    }
  }
  std::printf("%zu unexpected failures, %zu expected failures, %zu listed entries now pass\n", unexpected,
              still_failing.size(), now_passing);
  if (o.check_counts) std::printf("count mismatches: %zu\n", g_count_mismatches.load());
  std::printf("%zu passed, %zu failed\n", passed, failed);
  // Listed failures alone still give 0, and so do entries that now pass. A count mismatch in a
  // counted case makes its run fail, so unless listed it leads to 1.
  return unexpected == 0 ? 0 : 1;
}
