// RegExp.prototype[Symbol.match] and [Symbol.matchAll].
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/regexp_objects/regexp_string_iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string_record.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/string_reserve.h"
#include "kelvo-safe/small_string/small_string.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo {

namespace {

// The text of an ASCII heap-string subject `s` from byte `from` to `to`,
// cut from `text`, a view of its bytes: no code point boundary to find.
Value ascii_slice(Heap& heap, Value s, std::string_view text, std::uint64_t from, std::uint64_t to) {
  if (from == 0 && to == text.size()) return s;
  std::string_view part = text.substr(from, to - from);
  if (auto small = SmallString::from_text(part)) return Value::small_string(*small);
  return heap.intern_copy(part);
}

// The global match of a RegExp that takes the fast path: the matcher runs
// in one loop collecting the ranges of the matches, then the matched texts
// are cut, with no match arrays and no property reads. None when the
// program has named groups: the generic path then runs, nothing observable
// having happened (lastIndex is 0 either way).
Completion<std::optional<Value>> match_global_fast(Agent& agent, ScopedIndex rx_root, RootWord s_root) {
  Heap& heap = agent.heap;
  QW_TRY_VOID(regexp_set_last_index_fast(agent, scoped_object_get(agent, rx_root), Value::integer(0)));
  QW_TRY(program, regexp_program(agent, scoped_object_get(agent, rx_root)));
  if (regexp_program_has_names(*program)) return std::optional<Value>();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  QW_TRY_VOID(regexp_fast_loop_ranges(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, s_root), ranges));
  if (ranges.empty()) return std::optional<Value>(Value::null());
  // Nothing below collects (no call, no safepoint), so the texts stay valid
  // unrooted.
  Value s = scoped_value_get(agent, s_root);
  RegExpSubjectCutter cutter(agent, scoped_object_get(agent, rx_root), s);
  if (cutter.ascii() && agent.heap_limit == 0) {
    // Only texts too long to be inline strings become records.
    std::uint64_t records = 0;
    for (const auto& [from, to] : ranges) records += to - from > SmallString::kCapacity ? 1 : 0;
    heap_reserve_strings(heap, records);
  }
  // An ASCII subject's text is viewed once for all the cuts. A text no
  // longer than a string record may be held inside the record itself (a
  // std::string's inline buffer), which the growth of the record vector
  // moves: such a text is viewed through a copy.
  std::string_view text;
  std::array<char, sizeof(StringRecord)> short_copy;
  if (cutter.ascii()) {
    text = string_bytes(heap, s);
    if (text.size() <= short_copy.size()) {
      std::memcpy(short_copy.data(), text.data(), text.size());
      text = std::string_view(short_copy.data(), text.size());
    }
  }
  std::vector<Value> matched;
  matched.reserve(ranges.size());
  for (const auto& [from, to] : ranges) {
    if (matched.size() % 4096 == 4095) {
      if (auto e = heap_limit_check_for_array(agent, 8 * (matched.size() + 1))) return Thrown{*e};
    }
    matched.push_back(cutter.ascii() ? ascii_slice(heap, s, text, from, to) : cutter.cut(heap, s, from, to));
  }
  return std::optional<Value>(create_array_from_list(agent, matched));
}

}  // namespace

namespace behaviours {

Completion<Value> RegExp_prototype_Symbol_match(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be an object")};
  }
  RootScope scope(agent);
  ScopedIndex rx_root = scoped_root_object(agent, object_of_value(this_value));
  QW_TRY(s, to_string(agent, argument_at(arguments, 0)));
  RootWord s_root = scoped_root_value_word(agent, s);
  Object rx = scoped_object_get(agent, rx_root);
  if (regexp_takes_fast_path(agent, rx) && (regexp_record_of(agent.heap, rx).flags & rexil::kFlagGlobal)) {
    QW_TRY(fast, match_global_fast(agent, rx_root, s_root));
    if (fast) return *fast;
  }
  QW_TRY(flags, regexp_flags_of(agent, scoped_object_get(agent, rx_root)));
  if (flags.find('g') == std::string::npos) {
    return regexp_exec(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, s_root));
  }
  bool full_unicode = flags.find('u') != std::string::npos || flags.find('v') != std::string::npos;
  QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, rx_root), Value::integer(0)));
  QW_TRY(array_value, array_create(agent, 0, 0));
  ScopedIndex a_root = scoped_root_object(agent, object_of_value(array_value));
  std::int64_t n = 0;
  for (;;) {
    QW_TRY(result, regexp_exec(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, s_root)));
    if (result.is_null()) return n == 0 ? Value::null() : scoped_object_get(agent, a_root).value();
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    if (n % 4096 == 4095) {
      if (auto e = heap_limit_check_for_array(agent, 8 * static_cast<std::uint64_t>(n + 1))) return Thrown{*e};
    }
    QW_TRY(matched, regexp_match_text(agent, object_of_value(result)));
    RootWord m_root = scoped_root_value_word(agent, matched);
    TryResult<bool> put =
        create_own_data_property_or_throw(agent, scoped_object_get(agent, a_root), PropertyKey::integer(n), matched);
    if (put.kind() == TryResult<bool>::Kind::Thrown) return Thrown{put.error()};
    ++n;
    if (string_byte_len(agent.heap, scoped_value_get(agent, m_root)) == 0) {
      QW_TRY_VOID(regexp_step_past_empty_match(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, s_root),
                                               full_unicode));
    }
  }
}

Completion<Value> RegExp_prototype_Symbol_matchAll(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be an object")};
  }
  RootScope scope(agent);
  ScopedIndex rx_root = scoped_root_object(agent, object_of_value(this_value));
  QW_TRY(s, to_string(agent, argument_at(arguments, 0)));
  RootWord s_root = scoped_root_value_word(agent, s);
  std::string flags;
  QW_TRY(matcher_value, regexp_species_create(agent, scoped_object_get(agent, rx_root), flags, false));
  ScopedIndex matcher_root = scoped_root_object(agent, object_of_value(matcher_value));
  QW_TRY(last, get(agent, scoped_object_get(agent, rx_root), property_key_from_text(agent.heap, "lastIndex")));
  QW_TRY(last_index, to_length_value(agent, last));
  QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, matcher_root), number_from_u64(agent.heap, last_index)));
  bool global = flags.find('g') != std::string::npos;
  bool full_unicode = flags.find('u') != std::string::npos || flags.find('v') != std::string::npos;
  return create_regexp_string_iterator(agent, scoped_object_get(agent, matcher_root), scoped_value_get(agent, s_root),
                                       global, full_unicode);
}

}  // namespace behaviours

}  // namespace kelvo
