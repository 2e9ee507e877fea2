// The backtracking matcher, one instance per subject kind, and the exec loop over
// start positions that the RegExp built-ins and the tests share.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kelvo-safe/rexil/budget.h"
#include "kelvo-safe/rexil/cursor.h"
#include "kelvo-safe/rexil/program.h"
#include "kelvo-safe/rexil/scratch.h"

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

// The scratch of one search, reused at every start position. A lookaround run
// works on the same backtrack stack above a floor entry of its own, so the
// stack's size is the whole backtrack depth.
struct MatcherState {
  ScratchVec<BacktrackEntry, 64> backtrack_stack;
  ScratchVec<LoopState, 8> loops;
  ScratchVec<CaptureSlot, 16> groups;
  std::size_t floor = 0;  // index of the floor entry of the innermost run
  RegexStepBudget* budget = nullptr;
  const RegexProgram* program = nullptr;
  RegexSubject subject;

  MatcherState(const RegexProgram& p, const RegexSubject& s, RegexStepBudget& b);
  MatcherState(const MatcherState&) = delete;
  MatcherState& operator=(const MatcherState&) = delete;
};

// The (start, end) of each capture group of a match, absent for a group that
// did not participate. The first few live in place, so that the match of a
// small pattern allocates nothing.
class RegexCaptures {
 public:
  using Entry = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  static constexpr std::size_t kInPlace = 4;

  RegexCaptures() = default;
  RegexCaptures(const RegexCaptures& o) : spilled_(o.spilled_), size_(o.size_) { copy_in_place(o); }
  RegexCaptures(RegexCaptures&& o) noexcept : spilled_(std::move(o.spilled_)), size_(o.size_) { copy_in_place(o); }
  RegexCaptures& operator=(const RegexCaptures& o) {
    if (this != &o) {
      spilled_ = o.spilled_;
      size_ = o.size_;
      copy_in_place(o);
    }
    return *this;
  }
  RegexCaptures& operator=(RegexCaptures&& o) noexcept {
    if (this != &o) {
      spilled_ = std::move(o.spilled_);
      size_ = o.size_;
      copy_in_place(o);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Entry* begin() const { return size_ > kInPlace ? spilled_.data() : in_place(); }
  const Entry* end() const { return begin() + size_; }
  const Entry& operator[](std::size_t i) const { return begin()[i]; }
  void clear() {
    spilled_.clear();
    size_ = 0;
  }
  void reserve(std::size_t n) {
    if (n > kInPlace) spilled_.reserve(n);
  }
  void push_back(const Entry& e) {
    if (size_ < kInPlace) {
      ::new (static_cast<void*>(in_place() + size_++)) Entry(e);
      return;
    }
    if (size_ == kInPlace) spilled_.assign(in_place(), in_place() + kInPlace);
    spilled_.push_back(e);
    ++size_;
  }
  // Makes the list `n` entries long (each absent until written) and gives
  // them to be written in place.
  Entry* fill(std::size_t n) {
    size_ = n;
    if (n <= kInPlace) {
      for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(in_place() + i)) Entry();
      return in_place();
    }
    spilled_.assign(n, Entry());
    return spilled_.data();
  }
  friend bool operator==(const RegexCaptures& a, const RegexCaptures& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  // The list as a vector, for holders that keep captures beyond the match.
  operator std::vector<Entry>() const { return std::vector<Entry>(begin(), end()); }

 private:
  static_assert(std::is_trivially_destructible_v<Entry>);
  // The entries of `o` that live in place, when its list is that short.
  void copy_in_place(const RegexCaptures& o) {
    if (o.size_ > kInPlace) return;
    for (std::size_t i = 0; i < o.size_; ++i) ::new (static_cast<void*>(in_place() + i)) Entry(o.in_place()[i]);
  }
  Entry* in_place() { return std::launder(reinterpret_cast<Entry*>(in_place_)); }
  const Entry* in_place() const { return std::launder(reinterpret_cast<const Entry*>(in_place_)); }
  // Raw room whose first size_ entries are made as they are written: a
  // match result is made for every exec call, and clearing the whole room
  // each time cost more than the match itself on a short pattern.
  alignas(Entry) unsigned char in_place_[kInPlace * sizeof(Entry)];
  std::vector<Entry> spilled_;
  std::size_t size_ = 0;
};

struct RegexMatch {
  RegexCaptures captures;
  std::vector<std::string> group_names;
  std::pair<std::uint64_t, std::uint64_t> range;
};

enum class SubjectKind : std::uint8_t { Bytes, Utf16, Ucs2 };

// One match attempt from instruction 0 at pos: the end position on a match,
// else kNoMatchEnd. (A plain word: an attempt is made at every start
// position, and an optional came back through memory.)
inline constexpr std::uint64_t kNoMatchEnd = ~std::uint64_t{0};
std::uint64_t run_backtracker(MatcherState& state, SubjectKind kind, std::uint64_t pos);
// The match found from `start` to `end`, written over `match`.
void build_regex_match(MatcherState& state, std::uint64_t start, std::uint64_t end, RegexMatch& match);

enum class SearchStatus : std::uint8_t { Match, NoMatch, Stopped };

struct SearchResult {
  SearchStatus status = SearchStatus::NoMatch;
  RegexMatch match;                       // when Match
  BudgetStatus stop = BudgetStatus::Running;  // when Stopped
};

// Runs the program at start (one_attempt) or at start and every later character
// position up to the length, stopping at the first match or a budget stop.
// Without `captures` the match holds only its range.
SearchResult regex_search(const RegexProgram& program, const RegexSubject& subject, SubjectKind kind,
                          std::uint64_t start, bool one_attempt, RegexStepBudget& budget, bool captures = true);

// Whether a search of a program whose matches all begin at the subject's
// start (a leading ^ without m) has no match from its first unit alone:
// every match starts with a unit of the program's first set, so a subject
// whose unit at the search's start (`unit`, or -1 past its end) lies outside
// it has none. False when the program is not so anchored or the set is not
// known. A search it refuses charges the positions it passes over, one step
// each, as the matcher's refusal there does.
bool regex_anchored_start_refused(const RegexProgram& program, std::int32_t unit);
// Whether a single-character instruction (Char, CharSet, the brackets, the
// dots) accepts the unit `u` read on its own, as the matcher tests it.
bool single_char_accepts(const RegexProgram& p, const RegexInstruction& in, std::uint32_t u);

// Successive searches over one subject with one matcher state, for the
// global loops that need only each match's range. Every search has the step
// allowance the budget had when the scanner was made, as a fresh call would.
// Its state lives inside it (a scanner is made for every global replace or
// match, and a state this size is past the allocator's cache of small
// blocks), so it is made in place and never moved.
class RegexScanner {
 public:
  RegexScanner(const RegexProgram& program, const RegexSubject& subject, SubjectKind kind, RegexStepBudget& budget);
  // The subject read as regex_scanner_bytes does when `bytes` is given, else
  // as regex_scanner_utf16 does.
  RegexScanner(const RegexProgram& program, const std::uint8_t* bytes, const char16_t* units, std::uint64_t length,
               RegexStepBudget& budget);
  RegexScanner(const RegexScanner&) = delete;
  RegexScanner& operator=(const RegexScanner&) = delete;
  ~RegexScanner();
  // A search from `start` up to the subject's end; on Match `range` is the
  // match. On Stopped the budget's status tells why.
  SearchStatus next(std::uint64_t start, std::pair<std::uint64_t, std::uint64_t>& range);
  // The same search with the captures: on Match `match` holds the range and
  // the captures, as regex_search gives them.
  SearchStatus next_match(std::uint64_t start, RegexMatch& match);
  // One attempt at `start` alone, as a sticky search; on Match `match` holds
  // the range and the captures.
  SearchStatus attempt(std::uint64_t start, RegexMatch& match);
  // The subject's text now lives at `bytes` or `units` (the one of its kind):
  // its owner moved it between searches.
  void rebase(const std::uint8_t* bytes, const char16_t* units);

 private:
  struct State;
  // Room for the State (its size is checked where it is defined).
  static constexpr std::size_t kStateBytes = 2816;
  State& state() { return *std::launder(reinterpret_cast<State*>(storage_)); }
  alignas(std::max_align_t) unsigned char storage_[kStateBytes];
};

// Scanners reading a subject as regex_exec_bytes and regex_exec_utf16 (not
// all ASCII) do.
RegexScanner regex_scanner_bytes(const RegexProgram& program, const std::uint8_t* bytes, std::uint64_t length,
                                 RegexStepBudget& budget);
RegexScanner regex_scanner_utf16(const RegexProgram& program, const char16_t* units, std::uint64_t length,
                                 RegexStepBudget& budget);

// An all-ASCII string read in place as bytes.
SearchResult regex_exec_bytes(const RegexProgram& program, const std::uint8_t* bytes, std::uint64_t length,
                              std::uint64_t start, bool one_attempt, RegexStepBudget& budget, bool captures = true);

// A UTF-16 subject, read in place. The caller says whether it is all ASCII
// (strings know it without a scan); such a subject is read unit by unit.
// Otherwise the units are read with pairs when the program is in Unicode mode
// (a start between the halves of a pair then moves back one unit). No match
// past the length.
SearchResult regex_exec_utf16(const RegexProgram& program, const char16_t* units, std::uint64_t length,
                              std::uint64_t start, bool one_attempt, RegexStepBudget& budget, bool ascii,
                              bool captures = true);

}  // namespace kelvo::rexil
