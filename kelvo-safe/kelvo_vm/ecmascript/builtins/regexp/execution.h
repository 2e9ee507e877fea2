// Running a RegExp: RegExpExec, RegExpBuiltinExec, the matcher run under
// the step budget and the host's interrupt, the match array and
// AdvanceStringIndex.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/rexil/classicalbacktrack.h"

namespace kelvo {

// The compiled program of a RegExp (compiled on first use), or the stored
// compile error as a SyntaxError.
Completion<std::shared_ptr<const rexil::RegexProgram>> regexp_program(Agent& agent, Object regexp);
// The same program as the record holds it, without a reference of its own:
// valid while no user code runs (RegExp.prototype.compile replaces it).
Completion<const rexil::RegexProgram*> regexp_program_in_place(Agent& agent, Object regexp);
// What the interrupt hook of one run knows: the memory in use when the run
// began and whether a collection may still free memory then.
struct RegExpHookContext {
  Agent* agent = nullptr;
  std::uint64_t usage_at_start = 0;
  bool collect_first = false;
};
// One run of the program of `regexp` on `subject` (a string) from `start`
// (UTF-16 units): the match, none, or the error of a run stopped by the
// budget or the host. Without `captures` the match holds only its range.
Completion<std::optional<rexil::RegexMatch>> regexp_run_matcher(Agent& agent, Object regexp, Value subject,
                                                               std::uint64_t start, bool one_attempt,
                                                               bool captures = true);
// For split's loop over positions: a search from `start` without the
// sticky rule finds the first position at which a sticky attempt of the
// program matches, with that attempt's match. A run stopped by the budget,
// the host or a heap limit (or a program that failed to compile) answers
// `stopped` and makes no error: the caller then takes its attempts one by
// one, each with the allowance of a fresh run, as without the search.
struct RegExpSearch {
  bool stopped = false;
  std::optional<rexil::RegexMatch> match;
};
RegExpSearch regexp_search_from(Agent& agent, Object regexp, Value subject, std::uint64_t start);
// The matches of split's loop over positions for a splitter that is a copy
// of `regexp` nobody sees, without Unicode steps: from q = 0, a search (or,
// once a search is stopped, one attempt at q) finds the next match at or
// after q, charged one step for each attempt it stands for; a match empty
// at the previous end p, or one at the end of the string, moves q on by one.
// `at` is where the match starts and `end` its end. The loop ends once the
// pieces the matches give (one each and one a group) reach `lim`; each
// group kept is charged a step. One matcher state serves every run, as
// nothing here allocates on the heap.
struct RegExpSplitMatch {
  std::uint64_t at = 0;
  std::uint64_t end = 0;
  rexil::RegexCaptures captures;
};
Completion<void> regexp_split_matches(Agent& agent, Object regexp, Value subject, std::uint64_t lim,
                                      std::vector<RegExpSplitMatch>& matches);
// One step of the native loops of match and replace: a tick of the step
// countdown, then a run from `position`, none when it is past `length`.
// After a failed run lastIndex is set to `position` when `keep_position`
// asks (a refusal is ignored) and the run's error is answered.
Completion<std::optional<rexil::RegexMatch>> regexp_fast_loop_step(Agent& agent, Object regexp, Value subject,
                                                                  std::uint64_t position, std::uint64_t length,
                                                                  bool keep_position);
// The whole native loop of a global match from position 0 with one matcher
// state: the range of every match in order, each step as
// regexp_fast_loop_step takes it (the tick, lastIndex set to the position
// after a failed run, the heap-limit test every 4,096 matches); an empty
// match moves the position on by AdvanceStringIndex.
Completion<void> regexp_fast_loop_ranges(Agent& agent, Object regexp, Value subject,
                                         std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges);
// The same loop keeping each match's captures too (for a program without
// named groups), one after another in `captures` (as many a match as the
// program has groups, so that a pattern without groups keeps none): each
// step as regexp_fast_loop_step takes it, with the heap-limit test of 32
// bytes a match every 4,096 matches.
// Tests: while set, a global replace with captures or a replacer runs each
// match as a fresh search (regexp_fast_loop_step) instead of the scanner of
// regexp_fast_loop_matches. Process-wide; off unless a test sets it.
void regexp_set_scan_loops_disabled(bool disabled);
bool regexp_scan_loops_disabled();
Completion<void> regexp_fast_loop_matches(Agent& agent, Object regexp, Value subject,
                                          std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                                          std::vector<rexil::RegexCaptures::Entry>& captures);
// Sticky runs of one RegExp on one subject with one matcher state, each with
// the allowance of a fresh run, for split's loop over positions. The
// budget's memory figures are taken once, so it serves only without a heap
// limit (`usable`). Nothing may collect while it lives; the subject's text
// may move (new strings are made between runs) and is found again per run.
class RegExpStickyRunner {
 public:
  static bool usable(const Agent& agent) { return agent.heap_limit == 0; }
  RegExpStickyRunner(Agent& agent, Object regexp, Value subject, std::shared_ptr<const rexil::RegexProgram> program);
  RegExpStickyRunner(const RegExpStickyRunner&) = delete;
  RegExpStickyRunner& operator=(const RegExpStickyRunner&) = delete;
  // One attempt at `start` (at most the subject's length): true on a match,
  // which is written over `match`, captures included.
  Completion<bool> run(Agent& agent, std::uint64_t start, rexil::RegexMatch& match);

 private:
  std::shared_ptr<const rexil::RegexProgram> program_;
  RegExpHookContext context_;
  rexil::RegexStepBudget budget_;
  Object regexp_;
  Value subject_;
  std::optional<rexil::RegexScanner> scanner_;
};
// The error of a stopped run, by the agent's termination state.
Value regexp_failure_to_error(Agent& agent);
// The hook the budget asks once per chunk: true stops the run. It only
// changes the agent's state (the error is made after the run): the host's
// interrupt, or a heap limit already passed when the run began, which asks
// for a collection when one may help and is out of memory otherwise.
bool regexp_match_interrupt_hook(const RegExpHookContext& context);
// The steps of RegExpBuiltinExec up to the match: the match, or none after
// lastIndex has been updated for a failure. Only a lastIndex the record
// does not hold is read with [[Get]] and ToLength (user code may run there);
// nothing after it collects.
// Without `captures` the match holds only its range.
Completion<std::optional<rexil::RegexMatch>> regexp_builtin_exec_match(Agent& agent, Object regexp, Value subject,
                                                                      bool captures = true);
// RegExpBuiltinExec: null or the match array; lastIndex read and written
// as the standard does.
Completion<Value> regexp_builtin_exec(Agent& agent, Object regexp, Value subject);
// The same answering only whether it matched (no array is built).
Completion<bool> regexp_builtin_test(Agent& agent, Object regexp, Value subject);
// RegExpExec: a callable "exec" is called and must answer an object or
// null; otherwise the object must be a RegExp.
Completion<Value> regexp_exec(Agent& agent, Object regexp, Value subject);
// Whether a RegExp would run the built-in exec: its "exec" is the realm's
// %RegExp.prototype.exec% found without user code.
bool regexp_exec_is_builtin(Agent& agent, Object regexp);
// The value of "test" on a RegExp without a backing object, read from where
// the builtins memo found it (its holder's slot, read again each time); the
// empty word when the memo does not know it.
Value regexp_test_method_read(Agent& agent, Object regexp);
// Remembers where the lookup cache of "test" finds `found` (a built-in
// function) for `regexp`, for the reads above.
void regexp_test_method_note(Agent& agent, Object regexp, Value found);
// The methods whose lookup on a RegExp is remembered (Heap::RegExpMethodMemo).
enum class RegExpMethod : std::uint8_t { Exec, Replace, Split, Test };
// Whether the memo of `method` describes `regexp`, and then whether the
// method it reads now is the built-in one it remembered; none when it does
// not describe it (a lookup decides).
std::optional<bool> regexp_method_memo_answer(Agent& agent, Object regexp, RegExpMethod method);
// Remembers where the lookup cache of `key` finds `builtin` for `regexp`,
// when a prototype entry of the RegExp's shape holds it (for a RegExp
// without a backing object, in the builtins memo as well).
void regexp_method_memo_fill(Agent& agent, Object regexp, RegExpMethod method, PropertyKey key, Value builtin);
// The builtins memo (Heap::RegExpBuiltinsMemo) when it describes `regexp`, a
// RegExp without a backing object asked in the memo's realm; null otherwise.
// The fill form answers it for such a RegExp emptied first when anything it
// relies on changed, so that a fact found now can be noted.
const Heap::RegExpBuiltinsMemo* regexp_builtins_memo(Agent& agent, Object regexp);
Heap::RegExpBuiltinsMemo* regexp_builtins_memo_for_fill(Agent& agent, Object regexp);
// What the builtins memo says of `method`: whether it reads the built-in it
// remembered now; none when it remembers none.
std::optional<bool> regexp_builtins_memo_method(Agent& agent, const Heap::RegExpBuiltinsMemo& memo, RegExpMethod method);
// Tests: while set, String.prototype.replace reads and calls a RegExp's
// Symbol.replace as it does any object's, even when it is the running realm's
// built-in one (whose steps it otherwise runs in place, through
// regexp_symbol_replace), and RegExp.prototype[Symbol.replace]
// roots its operands before its fast path even for a string and a
// replacement string. Process-wide; off unless a test or the shell sets it.
void regexp_set_replace_shortcut_disabled(bool disabled);
bool regexp_replace_shortcut_disabled();
// The steps of RegExp.prototype[Symbol.replace] after its `this` test, with
// `rx` as the this value and the string and replaceValue arguments.
Completion<Value> regexp_symbol_replace(Agent& agent, Object rx, Value string, Value replace_value);
// AdvanceStringIndex.
std::uint64_t advance_string_index(Heap& heap, Value s, std::uint64_t index, bool full_unicode);
// Cuts the texts of matches out of one subject: an ASCII heap string's
// units are its bytes, so its slices are cut by bytes directly; any other
// subject's slices are made from the UTF-16 copy its match was run on, when
// the RegExp still holds it, so that no index table of the subject is built.
class RegExpSubjectCutter {
 public:
  RegExpSubjectCutter(Heap& heap, Value s);
  // Reads the copy `regexp` holds of `s` (made now when `s` is not ASCII,
  // and reused by a match run on `s`), unless the agent's string shortcuts
  // are off. The copy must stay: no script runs while the cutter is used.
  RegExpSubjectCutter(Agent& agent, Object regexp, Value s);
  // The text of `s` (the subject the cutter was made for) from `from` to `to`.
  Value cut(Heap& heap, Value s, std::uint64_t from, std::uint64_t to) const;
  // Appends that text to a WTF-8 buffer.
  void append(Heap& heap, Value s, std::string& out, std::uint64_t from, std::uint64_t to) const;
  std::uint64_t length() const { return length_; }
  bool ascii() const { return ascii_; }
  // For cuts between which scripts run: takes the copy `regexp` holds into
  // the cutter, where neither a run of that RegExp or another on some other
  // subject nor a collection can change it. The RegExp then holds no copy
  // (a match it runs meanwhile makes its own).
  void keep_across_scripts(Heap& heap, Object regexp);
  // Hands the copy back to `regexp` as the copy of `s` (both read again
  // from their roots), unless the RegExp has made another since.
  void give_back(Heap& heap, Object regexp, Value s);

 private:
  MeterVec<std::uint16_t> owned_;
  bool owned_from_heap_ = false;  // the heap's copy of a substring's parent text
  std::span<const std::uint16_t> units_;
  std::uint64_t length_ = 0;
  bool ascii_ = false;
};
// The match array of a match of `regexp` on `subject`.
Completion<Value> regexp_match_array(Agent& agent, Object regexp, Value subject, const rexil::RegexMatch& match);

}  // namespace kelvo
