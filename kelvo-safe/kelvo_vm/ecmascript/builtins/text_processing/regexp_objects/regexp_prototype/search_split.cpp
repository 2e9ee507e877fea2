// RegExp.prototype[Symbol.search] and [Symbol.split].
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo {

namespace {

Thrown not_an_object(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be an object")};
}

// Appends to the result Array; every 4,096 elements the heap limit is
// tested for the whole list.
Completion<void> push(Agent& agent, ScopedIndex array_root, std::uint64_t& length, Value v) {
  if (length % 4096 == 4095) {
    if (auto e = heap_limit_check_for_array(agent, 8 * (length + 1))) return Thrown{*e};
  }
  // The result is a fresh Array no script has seen: an append in its
  // storage is the property definition (any other state defines it).
  if (array_try_write_dense(agent, scoped_object_get(agent, array_root), length, v)) {
    ++length;
    return {};
  }
  TryResult<bool> put = create_own_data_property_or_throw(agent, scoped_object_get(agent, array_root),
                                                          PropertyKey::integer(static_cast<std::int64_t>(length)), v);
  if (put.kind() == TryResult<bool>::Kind::Thrown) return Thrown{put.error()};
  ++length;
  return {};
}

// The split of a RegExp whose splitter would be a copy no script sees
// (regexp_species_is_copy), without Unicode steps, with a string and a limit
// that is undefined or a Number: the copy is not made, as nothing reads its
// lastIndex; the loop's sticky attempts at q, q + 1, ... are answered by
// searches of the RegExp's own program (regexp_split_matches), then the
// pieces are cut. Only strings are made after the matches are found, so
// nothing collects and the pieces are held unrooted until the Array is made
// from them. None, before any step, when the path does not apply.
Completion<std::optional<Value>> split_unobserved(Agent& agent, Object rx, Value s, Value limit) {
  if (rx.tag() != Tag::RegExp || !regexp_species_is_copy(agent, rx)) return std::optional<Value>();
  Heap& heap = agent.heap;
  if ((regexp_record_of(heap, rx).flags & (rexil::kFlagUnicode | rexil::kFlagUnicodeSets)) != 0) {
    return std::optional<Value>();
  }
  if (string_byte_len(heap, s) == 0) return std::optional<Value>();
  std::uint64_t lim = 0xFFFFFFFFu;
  if (!limit.is_undefined()) lim = static_cast<std::uint32_t>(to_integer_modular(number_to_f64(heap, limit)));
  std::vector<RegExpSplitMatch> matches;
  QW_TRY_VOID(regexp_split_matches(agent, rx, s, lim, matches));
  NoGcGuard no_gc(heap);
  std::vector<Value> pieces;
  auto add = [&](Value piece) -> std::optional<Value> {
    if (pieces.size() % 4096 == 4095) {
      if (auto e = heap_limit_check_for_array(agent, 8 * (pieces.size() + 1))) return e;
    }
    pieces.push_back(piece);
    return std::nullopt;
  };
  const RegExpSubjectCutter cutter(agent, rx, s);
  std::uint64_t p = 0;
  for (const RegExpSplitMatch& m : matches) {
    if (auto err = add(cutter.cut(heap, s, p, m.at))) return Thrown{*err};
    for (const auto& c : m.captures) {
      if (pieces.size() == lim) break;
      if (auto err = add(c ? cutter.cut(heap, s, c->first, c->second) : Value::undefined())) return Thrown{*err};
    }
    p = m.end;
  }
  if (pieces.size() < lim) {
    if (auto err = add(cutter.cut(heap, s, p, cutter.length()))) return Thrown{*err};
  }
  return std::optional<Value>(create_array_from_list(agent, pieces));
}

}  // namespace

namespace behaviours {

Completion<Value> RegExp_prototype_Symbol_search(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) return not_an_object(agent);
  RootScope scope(agent);
  ScopedIndex rx_root = scoped_root_object(agent, object_of_value(this_value));
  QW_TRY(s, to_string(agent, argument_at(arguments, 0)));
  RootWord s_root = scoped_root_value_word(agent, s);
  QW_TRY(previous, get(agent, scoped_object_get(agent, rx_root), kLastIndexKey));
  RootWord previous_root = scoped_root_value_word(agent, previous);
  if (!same_value(agent.heap, previous, Value::integer(0))) {
    QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, rx_root), Value::integer(0)));
  }
  QW_TRY(result, regexp_exec(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, s_root)));
  RootWord result_root = scoped_root_value_word(agent, result);
  QW_TRY(current, get(agent, scoped_object_get(agent, rx_root), kLastIndexKey));
  if (!same_value(agent.heap, current, scoped_value_get(agent, previous_root))) {
    QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, previous_root)));
  }
  Value r = scoped_value_get(agent, result_root);
  if (r.is_null()) return Value::integer(-1);
  return get(agent, object_of_value(r), regexp_key("index"));
}

Completion<Value> RegExp_prototype_Symbol_split(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) return not_an_object(agent);
  if (const Value s = argument_at(arguments, 0), limit = argument_at(arguments, 1);
      s.is_string() && (limit.is_undefined() || limit.is_number())) {
    QW_TRY(fast, split_unobserved(agent, object_of_value(this_value), s, limit));
    if (fast) return *fast;
  }
  RootScope scope(agent);
  ScopedIndex rx_root = scoped_root_object(agent, object_of_value(this_value));
  RootWord limit_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(s, to_string(agent, argument_at(arguments, 0)));
  RootWord s_root = scoped_root_value_word(agent, s);
  std::string flags;
  QW_TRY(splitter_value, regexp_species_create(agent, scoped_object_get(agent, rx_root), flags, true));
  bool unicode_matching = flags.find('u') != std::string::npos || flags.find('v') != std::string::npos;
  ScopedIndex splitter_root = scoped_root_object(agent, object_of_value(splitter_value));
  QW_TRY(array_value, array_create(agent, 0, 0));
  ScopedIndex a_root = scoped_root_object(agent, object_of_value(array_value));
  std::uint64_t length_a = 0;
  std::uint64_t lim = 0xFFFFFFFFu;
  Value limit = scoped_value_get(agent, limit_root);
  if (!limit.is_undefined()) {
    QW_TRY(n, to_number(agent, limit));
    lim = static_cast<std::uint32_t>(to_integer_modular(number_to_f64(agent.heap, n)));
  }
  if (lim == 0) return scoped_object_get(agent, a_root).value();
  std::uint64_t size = string_utf16_len(agent.heap, scoped_value_get(agent, s_root));
  if (size == 0) {
    QW_TRY(z, regexp_exec(agent, scoped_object_get(agent, splitter_root), scoped_value_get(agent, s_root)));
    if (!z.is_null()) return scoped_object_get(agent, a_root).value();
    QW_TRY_VOID(push(agent, a_root, length_a, scoped_value_get(agent, s_root)));
    return scoped_object_get(agent, a_root).value();
  }
  // A splitter whose RegExpExec is the built-in one and whose lastIndex its
  // record holds runs no user code in any step of the loop, so it stays so
  // for the whole loop: the loop then runs the built-in steps itself and
  // takes the captures from the match, with no match array.
  Object splitter = scoped_object_get(agent, splitter_root);
  bool native = splitter.tag() == Tag::RegExp && regexp_exec_is_builtin(agent, splitter) &&
                !object_get_backing_object(agent, splitter);
  // A sticky native splitter's runs share one matcher state. No step of the
  // loop observes lastIndex, so it is written once when the loop ends, with
  // what the runs left: the position before a run, the match's end or 0
  // after it.
  std::optional<RegExpStickyRunner> runner;
  std::optional<std::uint64_t> pending_last_index;
  if (native && RegExpStickyRunner::usable(agent) && (regexp_record_of(agent.heap, splitter).flags & kRegExpSticky) != 0) {
    const RegExpMatcher& m = compile_regexp(agent, regexp_record_of(agent.heap, splitter));
    if (const auto* program = std::get_if<std::shared_ptr<const rexil::RegexProgram>>(&m)) {
      runner.emplace(agent, splitter, scoped_value_get(agent, s_root), *program);
    }
  }
  // Without Unicode steps the native loop's attempts at q, q + 1, ... are
  // answered by one search from q: the attempts before the position it
  // finds fail (each charged as a step, each leaving lastIndex 0), and the
  // one there matches as the search did. A stopped search hands the loop
  // back to its one attempt per position.
  bool search_positions = native && !runner && !unicode_matching;
  Completion<Value> result = [&]() -> Completion<Value> {
    // The sticky runs write every match over one record.
    rexil::RegexMatch run_match;
    std::uint64_t p = 0;
    std::uint64_t q = 0;
    while (q < size) {
      if (auto e = agent_charge(agent, 1)) return Thrown{*e};
      Heap& heap = agent.heap;
      std::optional<RootScope> inner;
      std::optional<rexil::RegexMatch> match;  // the built-in exec's match
      RegExpSearch searched;                   // the search from q, when native
      const rexil::RegexMatch* found = nullptr;  // the match, when native
      ScopedIndex z_root;                      // the match array, otherwise
      std::uint64_t e_len = 0;
      bool matched = false;
      if (runner) {
        pending_last_index = q;
        QW_TRY(hit, runner->run(agent, q, run_match));
        matched = hit;
        pending_last_index = matched ? run_match.range.second : 0;
        if (matched) {
          found = &run_match;
          e_len = run_match.range.second;
        }
      } else if (native && search_positions &&
                 !(searched = regexp_search_from(agent, scoped_object_get(agent, splitter_root),
                                                 scoped_value_get(agent, s_root), q)).stopped) {
        // A match at the end of the string lies past the loop's last attempt.
        const bool hit = searched.match && searched.match->range.first < size;
        const std::uint64_t at = hit ? searched.match->range.first : size;
        const std::uint64_t skipped = at - q - (hit ? 0 : 1);
        if (skipped != 0) {
          if (auto e = agent_charge(agent, static_cast<std::uint32_t>(std::min<std::uint64_t>(skipped, 0xFFFFFFFFu)))) {
            return Thrown{*e};
          }
        }
        const std::int64_t last = hit ? static_cast<std::int64_t>(searched.match->range.second) : 0;
        QW_TRY_VOID(regexp_set_last_index_fast(agent, scoped_object_get(agent, splitter_root), Value::integer(last)));
        if (!hit) {
          q = size;
          continue;
        }
        q = at;
        match = std::move(searched.match);
        matched = true;
        found = &*match;
        e_len = match->range.second;
      } else if (native) {
        search_positions = false;
        QW_TRY_VOID(regexp_set_last_index_fast(agent, scoped_object_get(agent, splitter_root), number_from_u64(heap, q)));
        QW_TRY(m, regexp_builtin_exec_match(agent, scoped_object_get(agent, splitter_root), scoped_value_get(agent, s_root)));
        match = std::move(m);
        matched = match.has_value();
        if (matched) {
          found = &*match;
          QW_TRY(last, to_length_value(agent, regexp_record_last_index(heap, scoped_object_get(agent, splitter_root))));
          e_len = last;
        }
      } else {
        inner.emplace(agent);
        QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, splitter_root), number_from_u64(heap, q)));
        QW_TRY(z, regexp_exec(agent, scoped_object_get(agent, splitter_root), scoped_value_get(agent, s_root)));
        matched = !z.is_null();
        if (matched) {
          z_root = scoped_root_object(agent, object_of_value(z));
          QW_TRY(last, get(agent, scoped_object_get(agent, splitter_root), kLastIndexKey));
          QW_TRY(converted, to_length_value(agent, last));
          e_len = converted;
        }
      }
      std::uint64_t e = std::min(e_len, size);
      if (!matched || e == p) {
        q = advance_string_index(heap, scoped_value_get(agent, s_root), q, unicode_matching);
        continue;
      }
      Value t = string_utf16_substring(heap, scoped_value_get(agent, s_root), p, q);
      QW_TRY_VOID(push(agent, a_root, length_a, t));
      if (length_a == lim) return scoped_object_get(agent, a_root).value();
      p = e;
      std::uint64_t captures = 0;
      if (native) {
        captures = found->captures.size();
      } else {
        QW_TRY(z_length, length_of_array_like(agent, scoped_object_get(agent, z_root)));
        captures = z_length == 0 ? 0 : z_length - 1;
      }
      for (std::uint64_t i = 1; i <= captures; ++i) {
        if (auto err = agent_charge(agent, 1)) return Thrown{*err};
        Value cap = Value::undefined();
        if (native) {
          if (const auto& c = found->captures[i - 1]) {
            cap = string_utf16_substring(heap, scoped_value_get(agent, s_root), c->first, c->second);
          }
        } else {
          QW_TRY(got, get(agent, scoped_object_get(agent, z_root), PropertyKey::integer(static_cast<std::int64_t>(i))));
          cap = got;
        }
        QW_TRY_VOID(push(agent, a_root, length_a, cap));
        if (length_a == lim) return scoped_object_get(agent, a_root).value();
      }
      q = p;
    }
    Value t = string_utf16_substring(agent.heap, scoped_value_get(agent, s_root), p, size);
    QW_TRY_VOID(push(agent, a_root, length_a, t));
    return scoped_object_get(agent, a_root).value();
  }();
  runner.reset();
  if (pending_last_index) {
    Value last = number_from_u64(agent.heap, *pending_last_index);
    Completion<void> written = regexp_set_last_index_fast(agent, scoped_object_get(agent, splitter_root), last);
    if (written.is_throw() && !result.is_throw()) return written.error();
  }
  return result;
}

}  // namespace behaviours

}  // namespace kelvo
