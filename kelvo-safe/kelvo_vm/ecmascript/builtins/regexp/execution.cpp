#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo {

namespace {

Completion<void> define_on_array(Agent& agent, Object array, PropertyKey key, Value value) {
  TryResult<bool> r = create_own_data_property_or_throw(agent, array, key, value);
  if (r.kind() == TryResult<bool>::Kind::Thrown) return Thrown{r.error()};
  return {};
}

// The program of a RegExp, or null when its pattern failed to compile. The
// record keeps it alive for as long as no script runs.
const rexil::RegexProgram* program_of(Agent& agent, Object regexp) {
  const RegExpMatcher& m = compile_regexp(agent, regexp_record_of(agent.heap, regexp));
  const auto* p = std::get_if<std::shared_ptr<const rexil::RegexProgram>>(&m);
  return p ? p->get() : nullptr;
}

// The subject as the matcher reads it: an ASCII string's bytes in place,
// any other string through the record's UTF-16 copy (made once for a new
// subject and reused while the subject stays the same; the growth of its
// capacity is accounted), whose size is the subject's length. An inline
// string's bytes live in its value word: `subject` must outlive the run.
struct RunSubject {
  const std::uint8_t* bytes = nullptr;
  const char16_t* units = nullptr;
  std::uint64_t length = 0;
};

[[gnu::always_inline]] inline RunSubject run_subject(Agent& agent, Object regexp, const Value& subject) {
  Heap& heap = agent.heap;
  RunSubject out;
  // An ASCII subject is never converted, so its answer comes first.
  if (string_is_ascii(heap, subject)) {
    std::string_view bytes = string_bytes(heap, subject);
    out.bytes = reinterpret_cast<const std::uint8_t*>(bytes.data());
    out.length = bytes.size();
    return out;
  }
  std::span<const std::uint16_t> units = regexp_subject_utf16_kept(heap, regexp, subject);
  if (units.empty()) units = regexp_subject_utf16(agent, regexp, subject);
  out.units = reinterpret_cast<const char16_t*>(units.data());
  out.length = units.size();
  return out;
}

}  // namespace

Completion<std::optional<rexil::RegexMatch>> regexp_builtin_exec_match(Agent& agent, Object regexp, Value subject,
                                                                      bool captures) {
  Value stored = regexp_record_last_index(agent.heap, regexp);
  std::uint64_t last_index = 0;
  if (stored.tag() == Tag::Integer) {
    last_index = static_cast<std::uint64_t>(stored.int_payload());
  } else {
    RootScope scope(agent);
    ScopedIndex r_root = scoped_root_object(agent, regexp);
    RootWord s_root = scoped_root_value_word(agent, subject);
    QW_TRY(v, get(agent, regexp, kLastIndexKey));
    QW_TRY(converted, to_length_value(agent, v));
    last_index = converted;
    regexp = scoped_object_get(agent, r_root);
    subject = scoped_value_get(agent, s_root);
  }
  std::uint8_t flags = regexp_record_of(agent.heap, regexp).flags;
  bool global = (flags & rexil::kFlagGlobal) != 0;
  bool sticky = (flags & rexil::kFlagSticky) != 0;
  if (!global && !sticky) last_index = 0;
  // The run's result is handed on as it is: a match is a sizeable record.
  Completion<std::optional<rexil::RegexMatch>> run =
      last_index == 0 || last_index <= run_subject(agent, regexp, subject).length
          ? regexp_run_matcher(agent, regexp, subject, last_index, sticky, captures)
          : Completion<std::optional<rexil::RegexMatch>>(std::optional<rexil::RegexMatch>());
  if (run.is_throw()) return run;
  if (global || sticky) {
    const std::optional<rexil::RegexMatch>& match = run.value();
    std::int64_t end = match ? static_cast<std::int64_t>(match->range.second) : 0;
    Completion<void> set = regexp_set_last_index_fast(agent, regexp, Value::integer(end));
    if (set.is_throw()) run = set.error();
  }
  return run;
}

Value regexp_failure_to_error(Agent& agent) {
  switch (agent.termination_state) {
    case TerminationState::Interrupted:
      return error_from_static_message(agent, ErrorKind::Error, "Script terminated: interrupted");
    case TerminationState::OutOfMemory:
      return error_from_static_message(agent, ErrorKind::Error, "Script terminated: out of memory");
    case TerminationState::Running:
      break;
  }
  return error_from_static_message(agent, ErrorKind::RangeError, "regular expression is too complex to match");
}

bool regexp_match_interrupt_hook(const RegExpHookContext& context) {
  Agent& agent = *context.agent;
  if (agent.termination_state == TerminationState::Running) {
    if (agent.host_hooks && agent.host_hooks->should_interrupt()) {
      agent.termination_state = TerminationState::Interrupted;
    } else if (agent.heap_limit != 0 && context.usage_at_start > agent.heap_limit) {
      // No error is made here: the run stops and the caller makes it.
      if (context.collect_first) agent.next_collection_threshold = 0;
      else agent.termination_state = TerminationState::OutOfMemory;
    }
  }
  if (agent.termination_state == TerminationState::Running) return false;
  agent.step_countdown = 1;
  return true;
}

Completion<const rexil::RegexProgram*> regexp_program_in_place(Agent& agent, Object regexp) {
  const RegExpMatcher& m = compile_regexp(agent, regexp_record_of(agent.heap, regexp));
  if (const auto* p = std::get_if<std::shared_ptr<const rexil::RegexProgram>>(&m)) return p->get();
  QW_TRY(failed, regexp_program(agent, regexp));
  return failed.get();
}

Completion<std::shared_ptr<const rexil::RegexProgram>> regexp_program(Agent& agent, Object regexp) {
  const RegExpMatcher& m = compile_regexp(agent, regexp_record_of(agent.heap, regexp));
  if (const MeterString* e = std::get_if<MeterString>(&m)) {
    return Thrown{error_from_owned_message(agent, ErrorKind::SyntaxError,
                                           "Invalid regular expression: " + std::string(e->view()))};
  }
  // The limits stopped the compile: the agent is interrupted or out of memory.
  if (std::holds_alternative<RegExpNotCompiled>(m)) return Thrown{regexp_failure_to_error(agent)};
  return std::get<std::shared_ptr<const rexil::RegexProgram>>(m);
}

namespace {

// The budget of one run: rexil's defaults, the hook bound to `context`, and
// under a heap limit the depth limit and the hook's limit rule from the
// memory in use now. The usage is only asked for under a heap limit: it
// sets the depth limit and the hook's limit rule, neither of which applies
// without one.
[[gnu::always_inline]] inline void prepare_run(Agent& agent, RegExpHookContext& context, rexil::RegexStepBudget& budget) {
  Heap& heap = agent.heap;
  context.agent = &agent;
  if (agent.heap_limit != 0) {
    context.usage_at_start = agent_memory_in_use(agent);
    context.collect_first = agent.collect_before_refusing || heap.external_bytes != 0 ||
                            heap.string_memory->bytes_since_collection.load(std::memory_order_relaxed) != 0;
    budget.depth_limit = rexil::regexp_depth_limit_for_heap(true, agent.heap_limit, context.usage_at_start);
  }
  budget.interrupt_hook = [&context] { return regexp_match_interrupt_hook(context); };
}

// Whether a program anchored at the subject's start (a leading ^ without
// m) has no match because no match of it begins with the subject's unit at
// `start` (a number's pattern tried on a word): true before the subject is
// copied or a matcher made, its positions counted as the matcher's refusal
// counts them. Only within one chunk of the budget, so that no interrupt
// would have been asked; never at the second half of a pair, where a
// Unicode search starts at the first. Out of line, so that the run keeps
// its short entry.
[[gnu::noinline]] bool anchored_start_refused(Agent& agent, const rexil::RegexProgram& program, Value subject,
                                              std::uint64_t start) {
  Heap& heap = agent.heap;
  // A text of fewer bytes than a chunk has fewer units; one of fewer than 16
  // counts no step.
  const std::string_view text = string_bytes(heap, subject);
  if (text.size() >= rexil::RegexStepBudget{}.chunk_size) return false;
  std::int32_t unit = -1;
  if (start != 0) {
    unit = string_code_unit_or_end(heap, subject, start);
  } else if (!text.empty()) {
    const auto b = static_cast<std::uint8_t>(text[0]);
    unit = b < 0x80 ? b : string_first_unit_or_end(heap, subject);
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
  if (!rexil::regex_anchored_start_refused(program, unit)) return false;
  if (text.size() >= 16) {
    const std::uint64_t length = string_utf16_len(heap, subject);
    agent_count_steps(agent, (length - std::min(start, length)) / 16);
  }
  return true;
}

// One run of a compiled program under a fresh budget.
rexil::SearchResult run_program(Agent& agent, const rexil::RegexProgram& program, Object regexp, Value subject,
                                std::uint64_t start, bool one_attempt, bool captures) {
  // A program anchored at the subject's start whose first set lacks the
  // subject's first unit has no match.
  if (!one_attempt && program.start.anchored && program.start.prefix_length > 0 &&
      anchored_start_refused(agent, program, subject, start)) {
    return rexil::SearchResult{};
  }
  RegExpHookContext context;
  rexil::RegexStepBudget budget;
  // The allowance before the run, read off the fresh budget.
  const std::uint64_t allowance = budget.remaining + budget.chunk;
  prepare_run(agent, context, budget);
  RunSubject rs = run_subject(agent, regexp, subject);
  rexil::SearchResult result =
      rs.bytes ? rexil::regex_exec_bytes(program, rs.bytes, rs.length, start, one_attempt, budget, captures)
               : rexil::regex_exec_utf16(program, rs.units, rs.length, start, one_attempt, budget, false, captures);
  // The matcher asked the host itself as it went; its steps (a step per 16
  // of its own) count toward the agent's countdown as well.
  const std::uint64_t used = allowance - std::min(allowance, budget.remaining + budget.chunk);
  agent_count_steps(agent, used / 16);
  return result;
}

}  // namespace

RegExpSearch regexp_search_from(Agent& agent, Object regexp, Value subject, std::uint64_t start) {
  const rexil::RegexProgram* program = program_of(agent, regexp);
  if (!program) return RegExpSearch{true, std::nullopt};
  rexil::SearchResult result = run_program(agent, *program, regexp, subject, start, false, true);
  switch (result.status) {
    case rexil::SearchStatus::Match:
      return RegExpSearch{false, std::move(result.match)};
    case rexil::SearchStatus::NoMatch:
      return RegExpSearch{};
    case rexil::SearchStatus::Stopped:
      break;
  }
  return RegExpSearch{true, std::nullopt};
}

Completion<std::optional<rexil::RegexMatch>> regexp_run_matcher(Agent& agent, Object regexp, Value subject,
                                                               std::uint64_t start, bool one_attempt, bool captures) {
  const rexil::RegexProgram* program = program_of(agent, regexp);
  if (!program) return regexp_program(agent, regexp).error();
  rexil::SearchResult result = run_program(agent, *program, regexp, subject, start, one_attempt, captures);
  switch (result.status) {
    case rexil::SearchStatus::Match:
      return std::optional<rexil::RegexMatch>(std::move(result.match));
    case rexil::SearchStatus::NoMatch:
      return std::optional<rexil::RegexMatch>();
    case rexil::SearchStatus::Stopped:
      break;
  }
  return Thrown{regexp_failure_to_error(agent)};
}

Completion<std::optional<rexil::RegexMatch>> regexp_fast_loop_step(Agent& agent, Object regexp, Value subject,
                                                                  std::uint64_t position, std::uint64_t length,
                                                                  bool keep_position) {
  if (auto e = agent_charge(agent, 1)) return Thrown{*e};
  if (position > length) return std::optional<rexil::RegexMatch>();
  Completion<std::optional<rexil::RegexMatch>> run = regexp_run_matcher(agent, regexp, subject, position, false);
  if (run.is_throw() && keep_position) {
    Completion<bool> kept = regexp_set_last_index(agent, regexp, Value::integer(static_cast<std::int64_t>(position)));
    (void)kept;
  }
  return run;
}

namespace {

std::atomic<bool> scan_loops_disabled{false};

// The loop of a global search's matches with one matcher state: each step
// charged, a stop that sets lastIndex and throws, the heap-limit test of
// `bytes_per_match` a match every 4,096 matches, and an empty match moving
// the position on by AdvanceStringIndex. `search(scanner, position)` gives
// the status and, on a match, its range; `keep()` then records the match.
template <class Search, class Keep>
Completion<void> scan_matches(Agent& agent, Object regexp, Value subject,
                              std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                              std::uint64_t bytes_per_match, Search search, Keep keep) {
  Heap& heap = agent.heap;
  const rexil::RegexProgram* program = program_of(agent, regexp);
  if (!program) return regexp_program(agent, regexp).error();
  bool full_unicode = program->flags.unicode || program->flags.unicode_sets;
  // Nothing here allocates on the heap, so the memory in use measured for
  // the budget holds for every run.
  RegExpHookContext context;
  rexil::RegexStepBudget budget;
  prepare_run(agent, context, budget);
  RunSubject rs = run_subject(agent, regexp, subject);
  rexil::RegexScanner scanner(*program, rs.bytes, rs.bytes ? nullptr : rs.units, rs.length, budget);
  std::uint64_t position = 0;
  for (;;) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    if (position > rs.length) return {};
    std::pair<std::uint64_t, std::uint64_t> range;
    rexil::SearchStatus status = search(scanner, position, range);
    if (status == rexil::SearchStatus::NoMatch) return {};
    if (status == rexil::SearchStatus::Stopped) {
      Value error = regexp_failure_to_error(agent);
      Completion<bool> kept = regexp_set_last_index(agent, regexp, Value::integer(static_cast<std::int64_t>(position)));
      (void)kept;
      return Thrown{error};
    }
    if (ranges.size() % 4096 == 4095) {
      if (auto e = heap_limit_check_for_array(agent, bytes_per_match * (ranges.size() + 1))) return Thrown{*e};
    }
    // Most subjects hold a few matches: room for them at once.
    if (ranges.empty()) ranges.reserve(8);
    ranges.push_back(range);
    keep();
    position = range.second;
    if (range.first == range.second) position = advance_string_index(heap, subject, position, full_unicode);
  }
}

}  // namespace

Completion<void> regexp_fast_loop_ranges(Agent& agent, Object regexp, Value subject,
                                         std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
  return scan_matches(
      agent, regexp, subject, ranges, 8,
      [](rexil::RegexScanner& scanner, std::uint64_t position, std::pair<std::uint64_t, std::uint64_t>& range) {
        return scanner.next(position, range);
      },
      [] {});
}

void regexp_set_scan_loops_disabled(bool disabled) { scan_loops_disabled.store(disabled, std::memory_order_relaxed); }
bool regexp_scan_loops_disabled() { return scan_loops_disabled.load(std::memory_order_relaxed); }

Completion<void> regexp_fast_loop_matches(Agent& agent, Object regexp, Value subject,
                                          std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                                          std::vector<rexil::RegexCaptures::Entry>& captures) {
  rexil::RegexMatch match;
  return scan_matches(
      agent, regexp, subject, ranges, 32,
      [&match](rexil::RegexScanner& scanner, std::uint64_t position, std::pair<std::uint64_t, std::uint64_t>& range) {
        rexil::SearchStatus status = scanner.next_match(position, match);
        range = match.range;
        return status;
      },
      [&] { captures.insert(captures.end(), match.captures.begin(), match.captures.end()); });
}

Completion<void> regexp_split_matches(Agent& agent, Object regexp, Value subject, std::uint64_t lim,
                                      std::vector<RegExpSplitMatch>& matches) {
  const rexil::RegexProgram* program = program_of(agent, regexp);
  if (!program) return regexp_program(agent, regexp).error();
  RegExpHookContext context;
  rexil::RegexStepBudget budget;
  prepare_run(agent, context, budget);
  RunSubject rs = run_subject(agent, regexp, subject);
  rexil::RegexScanner scanner(*program, rs.bytes, rs.bytes ? nullptr : rs.units, rs.length, budget);
  const std::uint64_t size = rs.length;
  rexil::RegexMatch match;
  bool searching = true;
  std::uint64_t pieces = 0;
  std::uint64_t p = 0;
  std::uint64_t q = 0;
  while (q < size && pieces < lim) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    bool hit = false;
    rexil::SearchStatus status = searching ? scanner.next_match(q, match) : rexil::SearchStatus::Stopped;
    if (status != rexil::SearchStatus::Stopped) {
      // A match at the end of the string lies past the loop's last attempt.
      hit = status == rexil::SearchStatus::Match && match.range.first < size;
      const std::uint64_t at = hit ? match.range.first : size;
      const std::uint64_t skipped = at - q - (hit ? 0 : 1);
      if (skipped != 0) {
        if (auto e = agent_charge(agent, static_cast<std::uint32_t>(std::min<std::uint64_t>(skipped, 0xFFFFFFFFu)))) {
          return Thrown{*e};
        }
      }
      if (!hit) break;
      q = at;
    } else {
      // Each position takes its one attempt with the allowance of a fresh run.
      searching = false;
      status = scanner.attempt(q, match);
      if (status == rexil::SearchStatus::Stopped) return Thrown{regexp_failure_to_error(agent)};
      hit = status == rexil::SearchStatus::Match;
    }
    const std::uint64_t e = hit ? std::min(match.range.second, size) : p;
    if (e == p) {
      ++q;
      continue;
    }
    if (matches.size() % 4096 == 4095) {
      if (auto err = heap_limit_check_for_array(agent, 32 * (matches.size() + 1))) return Thrown{*err};
    }
    matches.push_back(RegExpSplitMatch{q, e, match.captures});
    ++pieces;
    for (std::size_t i = 0; i < match.captures.size() && pieces < lim; ++i, ++pieces) {
      if (auto err = agent_charge(agent, 1)) return Thrown{*err};
    }
    p = e;
    q = p;
  }
  return {};
}

RegExpStickyRunner::RegExpStickyRunner(Agent& agent, Object regexp, Value subject,
                                       std::shared_ptr<const rexil::RegexProgram> program)
    : program_(std::move(program)), regexp_(regexp), subject_(subject) {
  prepare_run(agent, context_, budget_);
  RunSubject rs = run_subject(agent, regexp_, subject_);
  scanner_.emplace(*program_, rs.bytes, rs.bytes ? nullptr : rs.units, rs.length, budget_);
}

Completion<bool> RegExpStickyRunner::run(Agent& agent, std::uint64_t start, rexil::RegexMatch& match) {
  RunSubject rs = run_subject(agent, regexp_, subject_);
  scanner_->rebase(rs.bytes, rs.units);
  switch (scanner_->attempt(start, match)) {
    case rexil::SearchStatus::Match:
      return true;
    case rexil::SearchStatus::NoMatch:
      return false;
    case rexil::SearchStatus::Stopped:
      break;
  }
  return Thrown{regexp_failure_to_error(agent)};
}

std::uint64_t advance_string_index(Heap& heap, Value s, std::uint64_t index, bool full_unicode) {
  if (!full_unicode) return index + 1;
  std::uint64_t length = string_utf16_len(heap, s);
  if (index + 1 >= length) return index + 1;
  std::uint16_t lead = string_code_unit_at(heap, s, index);
  if (lead < 0xD800 || lead > 0xDBFF) return index + 1;
  std::uint16_t trail = string_code_unit_at(heap, s, index + 1);
  return trail >= 0xDC00 && trail <= 0xDFFF ? index + 2 : index + 1;
}

RegExpSubjectCutter::RegExpSubjectCutter(Heap& heap, Value s) {
  ascii_ = s.tag() == Tag::String && string_is_ascii(heap, s);
  length_ = ascii_ ? string_byte_len(heap, s) : string_utf16_len(heap, s);
}

RegExpSubjectCutter::RegExpSubjectCutter(Agent& agent, Object regexp, Value s) {
  Heap& heap = agent.heap;
  if (agent.string_shortcuts_disabled) {
    *this = RegExpSubjectCutter(heap, s);
    return;
  }
  if (string_is_ascii(heap, s)) {
    ascii_ = s.tag() == Tag::String;
    length_ = string_byte_len(heap, s);
    return;
  }
  // The copy the RegExp holds of `s`, made now (the match run on `s` then
  // reuses it).
  units_ = regexp_subject_utf16_kept(heap, regexp, s);
  if (units_.empty()) units_ = regexp_subject_utf16(agent, regexp, s);
  length_ = units_.size();
}

void RegExpSubjectCutter::keep_across_scripts(Heap& heap, Object regexp) {
  RegExpRecord& r = regexp_record_of(heap, regexp);
  // A substring's units are a run of the heap's copy of its parent text.
  MeterVec<std::uint16_t>& shared = heap.substring_units.units;
  if (!units_.empty() && units_.data() >= shared.data() && units_.data() < shared.data() + shared.size()) {
    std::swap(owned_, shared);
    heap.substring_units.text = 0;
    owned_from_heap_ = true;
    return;
  }
  if (units_.empty() || units_.data() != r.utf16.data()) return;
  // The units stay where they are: only the vector that owns them moves.
  std::swap(owned_, r.utf16);
  r.last_subject = Value::undefined();
}

void RegExpSubjectCutter::give_back(Heap& heap, Object regexp, Value s) {
  RegExpRecord& r = regexp_record_of(heap, regexp);
  if (owned_from_heap_) {
    // Back to the heap unless another text was copied meanwhile, or a
    // collection gave the substring `s` a text of its own.
    Heap::SubstringUnits& c = heap.substring_units;
    const Utf16Home home = string_utf16_home(heap, s);
    if (owned_.empty() || c.text != 0 || home.text == s || string_utf16_len(heap, home.text) != owned_.size()) return;
    std::swap(owned_, c.units);
    c.text = home.text.handle();
    units_ = {};
    return;
  }
  if (owned_.empty() || !r.last_subject.is_undefined()) return;
  std::swap(owned_, r.utf16);
  r.last_subject = s;
  units_ = {};
}

void RegExpSubjectCutter::append(Heap& heap, Value s, std::string& out, std::uint64_t from, std::uint64_t to) const {
  if (from >= to) return;
  if (!units_.empty()) wtf8_push_utf16_units(out, units_.subspan(from, to - from));
  else wtf8_push_utf16_slice(heap, s, out, from, to);
}

Value RegExpSubjectCutter::cut(Heap& heap, Value s, std::uint64_t from, std::uint64_t to) const {
  if (from < to && (from != 0 || to != length_)) {
    if (ascii_) return heap_string_byte_substring(heap, s.handle(), from, to);
    if (!units_.empty()) return string_from_utf16_units(heap, units_.subspan(from, to - from));
  }
  return string_utf16_substring(heap, s, from, to);
}

Completion<Value> regexp_match_array(Agent& agent, Object regexp, Value subject, const rexil::RegexMatch& match) {
  Heap& heap = agent.heap;
  // A few elements live in place; more take a vector.
  std::array<Value, 8> few;
  std::vector<Value> many;
  std::size_t count = match.captures.size() + 1;
  if (count > few.size()) many.resize(count);
  std::span<Value> elements = count > few.size() ? std::span<Value>(many) : std::span<Value>(few.data(), count);
  // Cutting makes strings only: nothing collects, the subject stays put.
  RegExpSubjectCutter cutter(agent, regexp, subject);
  elements[0] = cutter.cut(heap, subject, match.range.first, match.range.second);
  for (std::size_t i = 0; i < match.captures.size(); ++i) {
    const auto& c = match.captures[i];
    // A group that spans the whole match is the match's own string.
    elements[i + 1] = !c                    ? Value::undefined()
                      : *c == match.range ? elements[0]
                                          : cutter.cut(heap, subject, c->first, c->second);
  }
  if (!regexp_match_has_names(match)) {
    // The elements go straight into the new Array's storage and its backing
    // object is made at once with the three properties on one shape. Only
    // records are made here, so the handles in hand stay valid.
    NoGcGuard no_gc(heap);
    Value array_value = create_array_from_list(agent, elements);
    Object array = object_of_value(array_value);
    const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
    Object prototype = intrinsic_array_prototype(in);
    // Every such backing object has the same three keys: the shape is found
    // once per prototype (and collection), not by three transitions a match.
    Heap::ArgumentsShapeMemo& memo = heap.match_array_shape;
    if (memo.epoch != heap.collection_epoch || memo.prototype != prototype || memo.shape.is_none()) {
      PropertyEntry entries[3];
      entries[0].key = regexp_key("index");
      entries[1].key = regexp_key("input");
      entries[2].key = regexp_key("groups");
      AllocResult<ShapeWord> shape = shape_of_property_list(agent, prototype, entries);
      if (!shape.ok()) return Thrown{storage_failure_error(agent, shape.error())};
      memo = Heap::ArgumentsShapeMemo{heap.collection_epoch, prototype, shape.value()};
    }
    const Value values[3] = {Value::integer(static_cast<std::int64_t>(match.range.first)), subject,
                             Value::undefined()};
    BaseIndex<ObjectRecord> backing = ordinary_object_create_from_values(agent, memo.shape, values);
    heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).backing = backing;
    return array.value();
  }
  RootScope scope(agent);
  RootWord s_root = scoped_root_value_word(agent, subject);
  Value groups = Value::undefined();
  {
    // One property per name in the order of first appearance; a name shared
    // by alternatives takes the group that participated.
    std::vector<PropertyEntry> entries;
    for (std::size_t i = 0; i < match.group_names.size(); ++i) {
      const std::string& name = match.group_names[i];
      if (name.empty()) continue;
      // Names are copied into a string: the key must not view the program's text.
      PropertyKey key = value_to_property_key(heap, string_from_text(heap, name));
      PropertyEntry* existing = nullptr;
      for (PropertyEntry& e : entries) {
        if (e.key == key) existing = &e;
      }
      Value v = i + 1 < elements.size() ? elements[i + 1] : Value::undefined();
      if (existing) {
        if (existing->value.is_undefined()) existing->value = v;
        continue;
      }
      PropertyEntry e;
      e.key = key;
      e.value = v;
      entries.push_back(e);
    }
    AllocResult<BaseIndex<ObjectRecord>> g = object_create_with_property_list(agent, Object::none(), entries);
    if (!g.ok()) return Thrown{storage_failure_error(agent, g.error())};
    groups = Object::make(Tag::Object, g.value().raw()).value();
  }
  Value array_value = create_array_from_list(agent, elements);
  Object array = Object::make(array_value.tag(), array_value.handle());
  ScopedIndex a_root = scoped_root_object(agent, array);
  RootWord g_root = scoped_root_value_word(agent, groups);
  QW_TRY_VOID(define_on_array(agent, array, regexp_key("index"),
                              Value::integer(static_cast<std::int64_t>(match.range.first))));
  QW_TRY_VOID(define_on_array(agent, scoped_object_get(agent, a_root), regexp_key("input"),
                              scoped_value_get(agent, s_root)));
  QW_TRY_VOID(define_on_array(agent, scoped_object_get(agent, a_root), regexp_key("groups"),
                              scoped_value_get(agent, g_root)));
  return scoped_object_get(agent, a_root).value();
}

namespace {

// The steps of RegExpBuiltinExec up to the match for a RegExp whose record
// holds lastIndex as an index, read without user code: one run (from
// lastIndex for g or y, else from 0) and, for g or y, lastIndex set to the
// match's end or 0. The match is written to `match` when one is asked for.
// The general steps hand the match through several layers; a call on a
// short subject spends as much there as in the matcher.
[[gnu::always_inline]] inline Completion<bool> exec_with_index_last_index(Agent& agent, Object regexp, Value subject,
                                                                          bool captures, rexil::RegexMatch* match) {
  RegExpRecord& r = regexp_record_of(agent.heap, regexp);
  const bool global = (r.flags & rexil::kFlagGlobal) != 0;
  const bool sticky = (r.flags & rexil::kFlagSticky) != 0;
  const std::uint64_t last_index = global || sticky ? r.last_index : 0;
  const auto* compiled = std::get_if<std::shared_ptr<const rexil::RegexProgram>>(&compile_regexp(agent, r));
  if (!compiled) return regexp_program(agent, regexp).error();
  const rexil::RegexProgram* program = compiled->get();
  bool matched = false;
  std::uint64_t end = 0;
  if (last_index == 0 || last_index <= run_subject(agent, regexp, subject).length) {
    rexil::SearchResult result = run_program(agent, *program, regexp, subject, last_index, sticky, captures);
    if (result.status == rexil::SearchStatus::Stopped) return Thrown{regexp_failure_to_error(agent)};
    matched = result.status == rexil::SearchStatus::Match;
    if (matched) {
      end = result.match.range.second;
      if (match) *match = std::move(result.match);
    }
  }
  if (global || sticky) QW_TRY_VOID(regexp_set_last_index_fast(agent, regexp, Value::integer(static_cast<std::int64_t>(end))));
  return matched;
}

}  // namespace

Completion<Value> regexp_builtin_exec(Agent& agent, Object regexp, Value subject) {
  // A lastIndex the record holds is read without user code: nothing
  // collects before the array is made.
  if (regexp_record_of(agent.heap, regexp).last_index != kRegExpLastIndexElsewhere) {
    rexil::RegexMatch match;
    QW_TRY(matched, exec_with_index_last_index(agent, regexp, subject, true, &match));
    if (!matched) return Value::null();
    return regexp_match_array(agent, regexp, subject, match);
  }
  RootScope scope(agent);
  ScopedIndex r_root = scoped_root_object(agent, regexp);
  RootWord s_root = scoped_root_value_word(agent, subject);
  QW_TRY(match, regexp_builtin_exec_match(agent, regexp, subject));
  if (!match) return Value::null();
  return regexp_match_array(agent, scoped_object_get(agent, r_root), scoped_value_get(agent, s_root), *match);
}

Completion<bool> regexp_builtin_test(Agent& agent, Object regexp, Value subject) {
  if (regexp_record_of(agent.heap, regexp).last_index != kRegExpLastIndexElsewhere) {
    return exec_with_index_last_index(agent, regexp, subject, false, nullptr);
  }
  Completion<std::optional<rexil::RegexMatch>> run = regexp_builtin_exec_match(agent, regexp, subject, false);
  if (run.is_throw()) return run.error();
  return run.value().has_value();
}

namespace {

// The RegExp's backing shape word (none without a backing object) and that
// shape's key count.
std::pair<ShapeWord, std::uint32_t> regexp_backing_layout(Heap& heap, Object regexp) {
  BackingSlot backing = regexp_record_of(heap, regexp).backing;
  if (backing.is_none()) return {ShapeWord(), 0};
  const ShapeWord w = heap.get(backing.get()).shape;
  return {w, heap_shape(heap, w).key_count};
}

}  // namespace

std::optional<bool> regexp_method_memo_answer(Agent& agent, Object regexp, RegExpMethod method) {
  Heap& heap = agent.heap;
  const Heap::RegExpMethodMemo& m = heap.regexp_method_memos[static_cast<std::size_t>(method)];
  if (m.epoch != heap.lookup_cache_epoch || m.property_change_counter != heap.property_change_counter ||
      m.layout_change_counter != heap.layout_change_counter || m.realm != agent_current_realm(agent).raw() ||
      regexp_backing_layout(heap, regexp) != std::pair{m.own, m.own_key_count}) {
    return std::nullopt;
  }
  NoGcGuard no_gc(heap);
  const Value v = cached_property_get(agent, m.holder, m.flags);
  if (v.is_empty()) return std::nullopt;
  return v == m.builtin;
}

namespace {

bool builtins_memo_current(Agent& agent, const Heap::RegExpBuiltinsMemo& m) {
  const Heap& heap = agent.heap;
  return m.epoch == heap.lookup_cache_epoch && m.property_change_counter == heap.property_change_counter &&
         m.layout_change_counter == heap.layout_change_counter && m.realm == agent_current_realm(agent).raw();
}

}  // namespace

const Heap::RegExpBuiltinsMemo* regexp_builtins_memo(Agent& agent, Object regexp) {
  if (regexp.tag() != Tag::RegExp || !regexp_record_of(agent.heap, regexp).backing.is_none()) return nullptr;
  const Heap::RegExpBuiltinsMemo& m = agent.heap.regexp_builtins_memo;
  return builtins_memo_current(agent, m) ? &m : nullptr;
}

Heap::RegExpBuiltinsMemo* regexp_builtins_memo_for_fill(Agent& agent, Object regexp) {
  Heap& heap = agent.heap;
  if (regexp.tag() != Tag::RegExp || !regexp_record_of(heap, regexp).backing.is_none()) return nullptr;
  Heap::RegExpBuiltinsMemo& m = heap.regexp_builtins_memo;
  if (!builtins_memo_current(agent, m)) {
    m = Heap::RegExpBuiltinsMemo();
    m.epoch = heap.lookup_cache_epoch;
    m.property_change_counter = heap.property_change_counter;
    m.layout_change_counter = heap.layout_change_counter;
    m.realm = agent_current_realm(agent).raw();
  }
  return &m;
}

std::optional<bool> regexp_builtins_memo_method(Agent& agent, const Heap::RegExpBuiltinsMemo& memo, RegExpMethod method) {
  const Heap::RegExpBuiltinsMemo::Method& e = memo.methods[static_cast<std::size_t>(method)];
  if (e.builtin.is_empty()) return std::nullopt;
  NoGcGuard no_gc(agent.heap);
  const Value v = cached_property_get(agent, e.holder, e.flags);
  if (v.is_empty()) return std::nullopt;
  return v == e.builtin;
}

void regexp_method_memo_fill(Agent& agent, Object regexp, RegExpMethod method, PropertyKey key, Value builtin) {
  Heap& heap = agent.heap;
  NoGcGuard no_gc(heap);
  const CacheHandle cache = property_lookup_cache_existing(heap, key);
  if (cache.is_none()) return;
  const auto [own, own_key_count] = regexp_backing_layout(heap, regexp);
  const ShapeWord shape = own.is_none() ? object_get_shape(agent, regexp) : own;
  CacheEntryRef e = property_lookup_cache_probe(heap, cache, shape);
  if (!e.found()) return;
  const std::uint16_t f = heap.get(e.record()).flags[e.entry];
  if ((f & PropertyLookupCacheRecord::kAbsent) != 0 || (f & PropertyLookupCacheRecord::kPrototype) == 0) return;
  const Object holder = cache_entry_holder(heap, e);
  if (holder.is_none() || cached_property_get(agent, holder, f) != builtin) return;
  heap.regexp_method_memos[static_cast<std::size_t>(method)] =
      Heap::RegExpMethodMemo{heap.lookup_cache_epoch, heap.property_change_counter, heap.layout_change_counter,
                             agent_current_realm(agent).raw(), own, own_key_count, holder, f, builtin};
  if (Heap::RegExpBuiltinsMemo* m = regexp_builtins_memo_for_fill(agent, regexp)) {
    m->methods[static_cast<std::size_t>(method)] = Heap::RegExpBuiltinsMemo::Method{holder, f, builtin};
  }
}

Value regexp_test_method_read(Agent& agent, Object regexp) {
  const Heap::RegExpBuiltinsMemo* m = regexp_builtins_memo(agent, regexp);
  if (m == nullptr) return Value();
  const Heap::RegExpBuiltinsMemo::Method& e = m->methods[static_cast<std::size_t>(RegExpMethod::Test)];
  if (e.builtin.is_empty()) return Value();
  NoGcGuard no_gc(agent.heap);
  return cached_property_get(agent, e.holder, e.flags);
}

void regexp_test_method_note(Agent& agent, Object regexp, Value found) {
  if (found.tag() != Tag::BuiltinFunction) return;
  regexp_method_memo_fill(agent, regexp, RegExpMethod::Test, regexp_key("test"), found);
}

bool regexp_exec_is_builtin(Agent& agent, Object regexp) {
  if (regexp.tag() != Tag::RegExp) return false;
  constexpr PropertyKey kExec = regexp_key("exec");
  if (const Heap::RegExpBuiltinsMemo* m = regexp_builtins_memo(agent, regexp)) {
    if (std::optional<bool> known = regexp_builtins_memo_method(agent, *m, RegExpMethod::Exec)) return *known;
  }
  if (std::optional<bool> known = regexp_method_memo_answer(agent, regexp, RegExpMethod::Exec)) return *known;
  const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
  const Value builtin = intrinsic_function(in, IntrinsicFunction::RegExpPrototype_exec).value();
  // The key's lookup cache answers for the RegExp's shape once a walk has
  // filled it: an own "exec" gives the RegExp another shape, and a change of
  // the prototype's "exec" rewrites or drops the entry.
  NoGcGuard no_gc(agent.heap);
  CacheHandle cache = property_lookup_cache_existing(agent.heap, kExec);
  if (!cache.is_none()) {
    Value cached = kind_cached_get(agent, regexp, kExec, cache);
    if (!cached.is_empty()) {
      if (cached == builtin) regexp_method_memo_fill(agent, regexp, RegExpMethod::Exec, kExec, builtin);
      return cached == builtin;
    }
  } else {
    cache = property_lookup_cache_for_key(agent, kExec);
  }
  ChainLookup found = property_lookup_with_cache(agent, regexp, kExec, cache);
  if (found.descriptor) return found.descriptor->is_data_descriptor() && found.descriptor->value == builtin;
  // Not in any ordinary storage on the chain: a kind's own answer or a proxy
  // decides, through the full walk.
  TryResult<TryGetResult> r = object_try_get(agent, regexp, kExec);
  if (r.kind() != TryResult<TryGetResult>::Kind::Answer || r.value().kind != TryGetResult::Kind::Value) return false;
  return r.value().value == builtin;
}

namespace {

std::atomic<bool> replace_shortcut_disabled{false};

}  // namespace

void regexp_set_replace_shortcut_disabled(bool disabled) {
  replace_shortcut_disabled.store(disabled, std::memory_order_relaxed);
}
bool regexp_replace_shortcut_disabled() { return replace_shortcut_disabled.load(std::memory_order_relaxed); }

Completion<Value> regexp_exec(Agent& agent, Object regexp, Value subject) {
  if (regexp_exec_is_builtin(agent, regexp)) return regexp_builtin_exec(agent, regexp, subject);
  RootScope scope(agent);
  ScopedIndex r_root = scoped_root_object(agent, regexp);
  RootWord s_root = scoped_root_value_word(agent, subject);
  QW_TRY(exec, get(agent, regexp, regexp_key("exec")));
  if (auto f = value_to_callable(agent, exec)) {
    Value args[1] = {scoped_value_get(agent, s_root)};
    QW_TRY(result, call_function_checked(agent, *f, scoped_object_get(agent, r_root).value(), args));
    if (!result.is_object() && !result.is_null()) {
      return thrown_type_error(agent, "'exec' function result was not object or null");
    }
    return result;
  }
  Object r = scoped_object_get(agent, r_root);
  if (r.tag() != Tag::RegExp) return thrown_type_error(agent, "Expected this to be RegExp");
  return regexp_builtin_exec(agent, r, scoped_value_get(agent, s_root));
}

}  // namespace kelvo
