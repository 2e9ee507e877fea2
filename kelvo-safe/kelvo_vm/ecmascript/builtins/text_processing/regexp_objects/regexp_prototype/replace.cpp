// RegExp.prototype[Symbol.replace]: collect the results of RegExpExec,
// then splice each replacement in at its position.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/rexil/parse.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// Appends the text of `s` from `from` to `to`, then `replacement`, to the
// result; its length is guarded (RangeError "Invalid string length" at
// 2^30 bytes, else the heap limit).
Completion<void> append_piece(Agent& agent, std::string& out, Value s, std::uint64_t from, std::uint64_t to,
                              Value replacement) {
  Heap& heap = agent.heap;
  std::uint64_t before = out.size();
  wtf8_push_utf16_slice(heap, s, out, from, to);
  if (!replacement.is_undefined()) wtf8_push_utf16_slice(heap, replacement, out, 0, string_utf16_len(heap, replacement));
  if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
  return {};
}

// The most an answer's buffer is reserved for beforehand: the growth checks
// refuse longer strings as they are built.
constexpr std::uint64_t kMaxReservedAnswer = 1ull << 30;

// The matches of the fast path: the range of each match, and the spans of
// its groups when the replacement needs them, those of all the matches one
// after another (each match of a program has its `group_count`).
struct MatchSpans {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::vector<rexil::RegexCaptures::Entry> captures;
  std::size_t group_count = 0;
  std::span<const rexil::RegexCaptures::Entry> groups_of(std::size_t match) const {
    return {captures.data() + match * group_count, group_count};
  }
};

// The fast path's replace with a replacement string without "$" on a
// RegExp that takes the fast path: the ranges of the matches are collected,
// then the answer is built from them. Nothing here calls user code or
// collects (only a thrown error allocates, and it ends the call; the answer
// is made last), so the operands are used as they are, unrooted. None when a
// match shows named groups: the generic path then runs from the start,
// nothing observable having happened (lastIndex is 0 or untouched).
Completion<std::optional<Value>> replace_fast_plain(Agent& agent, Object rx, Value subject, Value replacement_value) {
  Heap& heap = agent.heap;
  RegExpRecord& record = regexp_record_of(heap, rx);
  std::uint8_t flags = record.flags;
  bool global = (flags & rexil::kFlagGlobal) != 0;
  bool full_unicode = (flags & (rexil::kFlagUnicode | rexil::kFlagUnicodeSets)) != 0;
  if (global) {
    // Without a backing object lastIndex lives in the record alone.
    if (record.backing.is_none()) record.last_index = 0;
    else QW_TRY_VOID(regexp_set_last_index_fast(agent, rx, Value::integer(0)));
  }
  QW_TRY(program, regexp_program_in_place(agent, rx));
  if (!program->literal.empty()) {
    // A pattern of exact ASCII characters matches where its text occurs (an
    // ASCII unit is one stored byte in any subject): a byte search finds
    // the same matches the matcher would, from the start, one after another
    // (the tick is the matcher's last run, which finds none).
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(answer,
           string_replace_bytes(agent, subject, program->literal, string_bytes(heap, replacement_value), global, 32));
    return std::optional<Value>(answer);
  }
  // A subject that is not ASCII is read through the RegExp's UTF-16 copy,
  // made here once for the runs and the answer.
  const RegExpSubjectCutter cutter(agent, rx, subject);
  const std::uint64_t length = cutter.length();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  if (global && !regexp_program_has_names(*program)) {
    // One matcher state runs the loop.
    QW_TRY_VOID(regexp_fast_loop_ranges(agent, rx, subject, ranges));
  } else {
    std::uint64_t position = 0;
    for (;;) {
      QW_TRY(m, regexp_fast_loop_step(agent, rx, subject, position, length, global));
      if (!m) break;
      if (regexp_match_has_names(*m)) return std::optional<Value>();
      if (ranges.size() % 4096 == 4095) {
        if (auto e = heap_limit_check_for_array(agent, 32 * (ranges.size() + 1))) return Thrown{*e};
      }
      ranges.push_back(m->range);
      if (!global) break;
      position = m->range.second;
      if (m->range.first == position) position = advance_string_index(heap, subject, position, full_unicode);
    }
  }
  if (ranges.empty()) return std::optional<Value>(subject);
  std::string out;
  std::uint64_t next_source_position = 0;
  if (string_byte_len(heap, subject) == length) {
    // The ASCII subject's bytes and the replacement's are copied as they
    // are. (An inline string's bytes live in its value word: the words are
    // kept here.)
    std::string_view subject_bytes = string_bytes(heap, subject);
    std::string_view replacement = string_bytes(heap, replacement_value);
    // The matches do not overlap: the answer's length is known beforehand.
    std::uint64_t answer_length = subject_bytes.size();
    for (const auto& [start, end] : ranges) answer_length += replacement.size() - (end - start);
    if (answer_length <= kMaxReservedAnswer) out.reserve(answer_length);
    for (const auto& [start, end] : ranges) {
      if (auto e = agent_charge(agent, 1)) return Thrown{*e};
      if (start < next_source_position) continue;
      std::uint64_t before = out.size();
      out.append(subject_bytes.substr(next_source_position, start - next_source_position));
      wtf8_push_wtf8(out, replacement);
      if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
      next_source_position = end;
    }
    std::uint64_t before = out.size();
    out.append(subject_bytes.substr(next_source_position));
    if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
    return std::optional<Value>(string_from_built(heap, std::move(out)));
  }
  const std::string_view replacement = string_bytes(heap, replacement_value);
  for (const auto& [start, end] : ranges) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    if (start >= next_source_position) {
      const std::uint64_t before = out.size();
      cutter.append(heap, subject, out, next_source_position, start);
      wtf8_push_wtf8(out, replacement);
      if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
      next_source_position = end;
    }
  }
  if (next_source_position < length) {
    const std::uint64_t before = out.size();
    cutter.append(heap, subject, out, next_source_position, length);
    if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
  }
  return std::optional<Value>(string_from_built(heap, std::move(out)));
}

// The matches of a RegExp that takes the fast path, with their groups, in
// order: one matcher state runs a global loop, other runs take one step
// each (`length`: the subject's). Nothing here calls user code or collects
// (only a thrown error allocates, and it ends the call). False, nothing
// observable having happened but lastIndex, when a match shows named groups.
Completion<bool> collect_match_spans(Agent& agent, Object rx, Value subject, const rexil::RegexProgram& program,
                                     MatchSpans& records, std::uint64_t length) {
  Heap& heap = agent.heap;
  std::uint8_t flags = regexp_record_of(heap, rx).flags;
  bool global = (flags & rexil::kFlagGlobal) != 0;
  bool full_unicode = (flags & (rexil::kFlagUnicode | rexil::kFlagUnicodeSets)) != 0;
  records.group_count = program.group_count;
  if (global && !regexp_program_has_names(program) && !regexp_scan_loops_disabled()) {
    QW_TRY_VOID(regexp_fast_loop_matches(agent, rx, subject, records.ranges, records.captures));
    return true;
  }
  std::uint64_t position = 0;
  for (;;) {
    QW_TRY(m, regexp_fast_loop_step(agent, rx, subject, position, length, global));
    if (!m) break;
    if (regexp_match_has_names(*m)) return false;
    if (records.ranges.size() % 4096 == 4095) {
      if (auto e = heap_limit_check_for_array(agent, 32 * (records.ranges.size() + 1))) return Thrown{*e};
    }
    records.ranges.push_back(m->range);
    records.captures.insert(records.captures.end(), m->captures.begin(), m->captures.end());
    if (!global) break;
    position = m->range.second;
    if (m->range.first == position) position = advance_string_index(heap, subject, position, full_unicode);
  }
  return true;
}

// The fast path's replace with a replacement string holding "$" on a RegExp
// that takes the fast path and names no group: the matches are collected,
// then each substitution is written into the answer straight from the
// subject's text, no string being made for a match or its groups. Nothing
// here calls user code or collects (only a thrown error allocates, and it
// ends the call; the answer is made last), so the operands are used as they
// are, unrooted. None for a program with named groups: the generic path
// then runs from the start, nothing observable having happened (lastIndex
// is 0 or untouched).
Completion<std::optional<Value>> replace_fast_substituted(Agent& agent, Object rx, Value subject,
                                                          Value replacement_value) {
  Heap& heap = agent.heap;
  if ((regexp_record_of(heap, rx).flags & rexil::kFlagGlobal) != 0) {
    QW_TRY_VOID(regexp_set_last_index_fast(agent, rx, Value::integer(0)));
  }
  QW_TRY(program, regexp_program_in_place(agent, rx));
  if (regexp_program_has_names(*program)) return std::optional<Value>();
  // A subject that is not ASCII is read through the RegExp's UTF-16 copy,
  // made here once for the runs and the answer.
  const RegExpSubjectCutter cutter(agent, rx, subject);
  MatchSpans records;
  QW_TRY(collected, collect_match_spans(agent, rx, subject, *program, records, cutter.length()));
  if (!collected) return std::optional<Value>();
  if (records.ranges.empty()) return std::optional<Value>(subject);
  // The subject's bytes stay put: no string is made before the answer. (An
  // inline string's bytes live in its value word: the words are kept here.)
  const std::uint64_t length = cutter.length();
  const bool ascii = string_byte_len(heap, subject) == length;
  const std::string_view subject_bytes = string_bytes(heap, subject);
  const std::string_view t = string_bytes(heap, replacement_value);
  std::string out;
  auto push_slice = [&](std::uint64_t from, std::uint64_t to) {
    if (ascii) out.append(subject_bytes.substr(from, to - from));
    else cutter.append(heap, subject, out, from, to);
  };
  struct Pieces {
    Agent& agent;
    decltype(push_slice)& slice;
    std::uint64_t length;
    std::uint64_t base = 0;  // where the substitution began in the answer
    std::pair<std::uint64_t, std::uint64_t> range;
    std::span<const rexil::RegexCaptures::Entry> captures;
    std::optional<Value> check(const std::string& out) { return string_builder_checks(agent, out.size() - base); }
    void matched(std::string&) { slice(range.first, range.second); }
    void before(std::string&) { slice(0, range.first); }
    void after(std::string&) { slice(std::min(range.second, length), length); }
    void capture(std::uint64_t index, std::string&) {
      if (const auto& c = captures[index - 1]) slice(c->first, c->second);
    }
    bool has_names() { return false; }
    Completion<void> named(std::string_view, std::string&) { return {}; }
  } pieces{agent, push_slice, length, 0, {}, {}};
  std::uint64_t next_source_position = 0;
  for (std::size_t i = 0; i < records.ranges.size(); ++i) {
    const auto [start, end] = records.ranges[i];
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    if (start < next_source_position) continue;
    const std::uint64_t before = out.size();
    push_slice(next_source_position, start);
    pieces.base = out.size();
    pieces.range = {start, end};
    pieces.captures = records.groups_of(i);
    QW_TRY_VOID(substitution_append(t, records.group_count, out, pieces));
    if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
    next_source_position = end;
  }
  if (next_source_position < length) {
    const std::uint64_t before = out.size();
    push_slice(next_source_position, length);
    if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
  }
  return std::optional<Value>(string_from_built(heap, std::move(out)));
}

// The replace of a RegExp that takes the fast path with a replacer function
// on a string subject: the matcher runs in a loop collecting spans, then the
// answer is built from them, with no match arrays and no property reads. Up
// to the first match nothing runs user code or collects (only a thrown error
// allocates, and it ends the call), so the operands are used as they are and
// rooted only when a match calls the replacer: a subject with no match is the
// answer as it stands. None when a match shows named groups: the generic
// path then runs from the start, nothing observable having happened (the
// replacer has not run; lastIndex is 0 or untouched).
Completion<std::optional<Value>> replace_fast_functional(Agent& agent, Object rx, Value subject, Value replacer) {
  Heap& heap = agent.heap;
  if ((regexp_record_of(heap, rx).flags & rexil::kFlagGlobal) != 0) {
    QW_TRY_VOID(regexp_set_last_index_fast(agent, rx, Value::integer(0)));
  }
  QW_TRY(program, regexp_program(agent, rx));
  // A subject that is not ASCII is read through the RegExp's UTF-16 copy,
  // made here once for the runs, the replacer's arguments and the answer;
  // the cutter keeps it while the replacer runs.
  RegExpSubjectCutter cutter(agent, rx, subject);
  const std::uint64_t length = cutter.length();
  MatchSpans records;
  QW_TRY(collected, collect_match_spans(agent, rx, subject, *program, records, length));
  if (!collected) return std::optional<Value>();
  if (records.ranges.empty()) return std::optional<Value>(subject);
  cutter.keep_across_scripts(heap, rx);
  RootScope scope(agent);
  const ScopedIndex rx_root = scoped_root_object(agent, rx);
  const RootWord s_root = scoped_root_value_word(agent, subject);
  const RootWord replace_root = scoped_root_value_word(agent, replacer);
  // The replacer is called through one prepared call for all the matches.
  PreparedCall replacer_call =
      prepare_callback_call(agent, scoped_value_set_object(agent, replace_root, object_of_value(replacer)));
  std::string out;
  std::uint64_t next_source_position = 0;
  // A few arguments live in place; more take a vector.
  std::array<Value, 8> few;
  std::vector<Value> many;
  for (std::size_t i = 0; i < records.ranges.size(); ++i) {
    const auto [start, end] = records.ranges[i];
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    Value s = scoped_value_get(agent, s_root);
    // matched, the captures, the position and S.
    const auto captures = records.groups_of(i);
    const std::size_t count = captures.size() + 3;
    if (count > few.size()) many.resize(count);
    std::span<Value> args = count > few.size() ? std::span<Value>(many) : std::span<Value>(few.data(), count);
    args[0] = cutter.cut(heap, s, start, end);
    for (std::size_t k = 0; k < captures.size(); ++k) {
      const auto& c = captures[k];
      args[k + 1] = c ? cutter.cut(heap, s, c->first, c->second) : Value::undefined();
    }
    args[count - 2] = number_from_u64(heap, start);
    args[count - 1] = s;
    QW_TRY(v, call_prepared_callback(agent, replacer_call, Value::undefined(), args.first(count)));
    QW_TRY(replacement, to_string(agent, v));
    if (start >= next_source_position) {
      const std::uint64_t before = out.size();
      cutter.append(heap, scoped_value_get(agent, s_root), out, next_source_position, start);
      wtf8_push_wtf8(out, string_bytes(heap, replacement));
      if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
      next_source_position = end;
    }
  }
  const Value s = scoped_value_get(agent, s_root);
  if (next_source_position < length) {
    const std::uint64_t before = out.size();
    cutter.append(heap, s, out, next_source_position, length);
    if (auto e = string_buffer_check_growth(agent, before, out.size())) return Thrown{*e};
  }
  cutter.give_back(heap, scoped_object_get(agent, rx_root), s);
  return std::optional<Value>(string_from_built(heap, std::move(out)));
}

// The replace of a RegExp that takes the fast path, its operands converted
// and rooted: a replacement string goes to replace_fast_plain or
// replace_fast_substituted, a replacer function to replace_fast_functional
// (no user code runs before either reads them). None when a match shows
// named groups, as there.
Completion<std::optional<Value>> replace_fast(Agent& agent, ScopedIndex rx_root, RootWord s_root, RootWord replace_root,
                                              bool functional) {
  const Object rx = scoped_object_get(agent, rx_root);
  const Value subject = scoped_value_get(agent, s_root);
  const Value replacement = scoped_value_get(agent, replace_root);
  if (functional) return replace_fast_functional(agent, rx, subject, replacement);
  if (string_bytes(agent.heap, replacement).find('$') == std::string_view::npos) {
    return replace_fast_plain(agent, rx, subject, replacement);
  }
  return replace_fast_substituted(agent, rx, subject, replacement);
}

}  // namespace

Completion<Value> regexp_symbol_replace(Agent& agent, Object rx, Value string, Value replace_value) {
  // A string and a replacement string without "$": ToString answers each as
  // it is and no replacer runs, so the fast path takes them unrooted.
  // With "$" the substitutions are written from the subject's text, as
  // nothing reads the match (no group has a name).
  if (string.is_string() && replace_value.is_string() && !regexp_replace_shortcut_disabled() &&
      regexp_takes_fast_path(agent, rx)) {
    const bool plain = string_bytes(agent.heap, replace_value).find('$') == std::string_view::npos;
    QW_TRY(fast, plain ? replace_fast_plain(agent, rx, string, replace_value)
                       : replace_fast_substituted(agent, rx, string, replace_value));
    if (fast) return *fast;
  }
  // A string and a replacer function: the matches are found before anything
  // is rooted (named groups leave it to the generic path below).
  bool fast_tried = false;
  if (string.is_string() && !regexp_replace_shortcut_disabled() && value_to_callable(agent, replace_value) &&
      regexp_takes_fast_path(agent, rx)) {
    QW_TRY(fast, replace_fast_functional(agent, rx, string, replace_value));
    if (fast) return *fast;
    fast_tried = true;
  }
  RootScope scope(agent);
  ScopedIndex rx_root = scoped_root_object(agent, rx);
  RootWord replace_root = scoped_root_value_word(agent, replace_value);
  QW_TRY(s, to_string(agent, string));
  RootWord s_root = scoped_root_value_word(agent, s);
  // The replacer is read back from its root for every call: a collection may move it.
  bool functional = value_to_callable(agent, scoped_value_get(agent, replace_root)).has_value();
  if (!functional) {
    QW_TRY(text, to_string(agent, scoped_value_get(agent, replace_root)));
    scoped_value_replace(agent, replace_root, text);
  }
  if (!fast_tried && regexp_takes_fast_path(agent, scoped_object_get(agent, rx_root))) {
    QW_TRY(fast, replace_fast(agent, rx_root, s_root, replace_root, functional));
    if (fast) return *fast;
  }
  QW_TRY(flags, regexp_flags_of(agent, scoped_object_get(agent, rx_root)));
  bool global = flags.find('g') != std::string::npos;
  bool full_unicode = flags.find('u') != std::string::npos || flags.find('v') != std::string::npos;
  if (global) QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, rx_root), Value::integer(0)));
  std::vector<ScopedIndex> results;
  for (;;) {
    if (results.size() % 4096 == 4095) {
      if (auto e = heap_limit_check_for_array(agent, 4 * (results.size() + 1))) return Thrown{*e};
    }
    QW_TRY(result, regexp_exec(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, s_root)));
    if (result.is_null()) break;
    results.push_back(scoped_root_object(agent, object_of_value(result)));
    if (!global) break;
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(matched, regexp_match_text(agent, object_of_value(result)));
    if (string_byte_len(agent.heap, matched) == 0) {
      QW_TRY_VOID(regexp_step_past_empty_match(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, s_root),
                                               full_unicode));
    }
  }
  std::string accumulated;
  std::uint64_t next_source_position = 0;
  std::uint64_t length = string_utf16_len(agent.heap, scoped_value_get(agent, s_root));
  for (ScopedIndex result_root : results) {
    RootScope inner(agent);
    Object result = scoped_object_get(agent, result_root);
    QW_TRY(result_length, length_of_array_like(agent, result));
    std::uint64_t n_captures = result_length == 0 ? 0 : result_length - 1;
    QW_TRY(matched, regexp_match_text(agent, scoped_object_get(agent, result_root)));
    RootWord matched_root = scoped_root_value_word(agent, matched);
    std::uint64_t match_length = string_utf16_len(agent.heap, matched);
    QW_TRY(index_value, get(agent, scoped_object_get(agent, result_root), property_key_from_text(agent.heap, "index")));
    QW_TRY(index, to_integer_or_infinity(agent, index_value));
    std::uint64_t position = index < 0 ? 0 : std::min(static_cast<std::uint64_t>(index), length);
    std::vector<RootWord> capture_roots;
    for (std::uint64_t n = 1; n <= n_captures; ++n) {
      if (auto e = agent_charge(agent, 1)) return Thrown{*e};
      if (n % 4096 == 0) {
        if (auto e = heap_limit_check_for_array(agent, 8 * n)) return Thrown{*e};
      }
      QW_TRY(cap, get(agent, scoped_object_get(agent, result_root), PropertyKey::integer(static_cast<std::int64_t>(n))));
      if (!cap.is_undefined()) {
        QW_TRY(cap_text, to_string(agent, cap));
        capture_roots.push_back(scoped_root_value_word(agent, cap_text));
      } else {
        capture_roots.push_back(scoped_root_value_word(agent, Value::undefined()));
      }
    }
    QW_TRY(named, get(agent, scoped_object_get(agent, result_root), property_key_from_text(agent.heap, "groups")));
    RootWord named_root = scoped_root_value_word(agent, named);
    Value replacement;
    if (functional) {
      std::vector<Value> args;
      args.push_back(scoped_value_get(agent, matched_root));
      for (RootWord w : capture_roots) args.push_back(scoped_value_get(agent, w));
      args.push_back(number_from_u64(agent.heap, position));
      args.push_back(scoped_value_get(agent, s_root));
      if (!named.is_undefined()) args.push_back(scoped_value_get(agent, named_root));
      CallableValue replacer = CallableValue::unchecked(scoped_value_get(agent, replace_root));
      QW_TRY(v, call_function_checked(agent, replacer, Value::undefined(), args));
      QW_TRY(text, to_string(agent, v));
      replacement = text;
    } else {
      if (!named.is_undefined()) {
        QW_TRY(o, to_object(agent, scoped_value_get(agent, named_root)));
        scoped_value_replace(agent, named_root, o.value());
      }
      std::vector<Value> captures;
      for (RootWord w : capture_roots) captures.push_back(scoped_value_get(agent, w));
      QW_TRY(text, get_substitution(agent, scoped_value_get(agent, matched_root), scoped_value_get(agent, s_root), position,
                                    captures, scoped_value_get(agent, named_root), scoped_value_get(agent, replace_root)));
      replacement = text;
    }
    if (position >= next_source_position) {
      QW_TRY_VOID(append_piece(agent, accumulated, scoped_value_get(agent, s_root), next_source_position, position,
                               replacement));
      next_source_position = position + match_length;
    }
  }
  if (next_source_position < length) {
    QW_TRY_VOID(append_piece(agent, accumulated, scoped_value_get(agent, s_root), next_source_position, length,
                             Value::undefined()));
  }
  return string_from_built(agent.heap, std::move(accumulated));
}

namespace behaviours {

Completion<Value> RegExp_prototype_Symbol_replace(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be an object")};
  }
  return regexp_symbol_replace(agent, object_of_value(this_value), argument_at(arguments, 0), argument_at(arguments, 1));
}

}  // namespace behaviours

}  // namespace kelvo
