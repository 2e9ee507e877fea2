// The backtracking matcher, one instance per subject kind, and the exec loop over
// start positions that the RegExp built-ins and the tests share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/rexil/budget.h"
#include "kelvo-safe/rexil/cursor.h"
#include "kelvo-safe/rexil/program.h"

namespace kelvo::rexil {

inline constexpr std::uint64_t kUnsetPosition = ~std::uint64_t(0);

struct LoopState {
  std::uint64_t iterations = 0;
  std::uint64_t entry = 0;
};

struct CaptureSlot {
  std::uint64_t start = kUnsetPosition;  // kUnsetPosition when unset
  std::uint64_t end = kUnsetPosition;
};

enum class BacktrackKind : std::uint8_t {
  StackFloor,
  ResumeAt,
  RestoreLoop,
  RestoreCapture,
  EnterNonGreedyLoop,
  GreedyCharRun,
  LazyCharRun,
};

// Fixed-size entry: ip is the instruction, loop id or group; a, b, c are positions
// or saved values as the kind needs.
struct BacktrackEntry {
  BacktrackKind kind = BacktrackKind::StackFloor;
  std::uint32_t ip = 0;
  std::uint64_t a = 0, b = 0, c = 0;
};

struct MatcherState {
  std::vector<BacktrackEntry> backtrack_stack;
  std::vector<LoopState> loops;
  std::vector<CaptureSlot> groups;
  RegexStepBudget* budget = nullptr;
  const RegexProgram* program = nullptr;
  RegexSubject subject;
  std::vector<std::vector<BacktrackEntry>> spare_stacks;  // reused by lookaround runs

  MatcherState(const RegexProgram& p, const RegexSubject& s, RegexStepBudget& b);
};

struct RegexMatch {
  std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> captures;
  std::vector<std::string> group_names;
  std::pair<std::uint64_t, std::uint64_t> range;
};

enum class SubjectKind : std::uint8_t { Bytes, Utf16, Ucs2 };

// One match attempt from instruction 0 at pos; the end position on a match.
std::optional<std::uint64_t> run_backtracker(MatcherState& state, SubjectKind kind, std::uint64_t pos);
RegexMatch build_regex_match(MatcherState& state, std::uint64_t start, std::uint64_t end);

enum class SearchStatus : std::uint8_t { Match, NoMatch, Stopped };

struct SearchResult {
  SearchStatus status = SearchStatus::NoMatch;
  RegexMatch match;                       // when Match
  BudgetStatus stop = BudgetStatus::Running;  // when Stopped
};

// Runs the program at start (one_attempt) or at start and every later character
// position up to the length, stopping at the first match or a budget stop.
SearchResult regex_search(const RegexProgram& program, const RegexSubject& subject, SubjectKind kind,
                          std::uint64_t start, bool one_attempt, RegexStepBudget& budget);

// An all-ASCII string read in place as bytes.
SearchResult regex_exec_bytes(const RegexProgram& program, const std::uint8_t* bytes, std::uint64_t length,
                              std::uint64_t start, bool one_attempt, RegexStepBudget& budget);

// The exec operation's choice of kind (it scans the units for non-ASCII first): all-ASCII text as bytes; otherwise the
// UTF-16 units, with pairs when the program is in Unicode mode (a start between
// the halves of a pair then moves back one unit). No match past the length.
SearchResult regex_exec_utf16(const RegexProgram& program, const char16_t* units, std::uint64_t length,
                              std::uint64_t start, bool one_attempt, RegexStepBudget& budget);

}  // namespace kelvo::rexil
