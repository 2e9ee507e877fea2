// RegExp.prototype[Symbol.replace]: collect the results of RegExpExec,
// then splice each replacement in at its position.
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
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

namespace kelvo {

namespace {

constexpr std::uint64_t kStringLimit = std::uint64_t{1} << 30;

}  // namespace

namespace behaviours {

Completion<Value> RegExp_prototype_Symbol_replace(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be an object")};
  }
  RootScope scope(agent);
  ScopedIndex rx_root = scoped_root_object(agent, object_of_value(this_value));
  RootWord replace_root = scoped_root_value_word(agent, argument_at(arguments, 1));
  QW_TRY(s, to_string(agent, argument_at(arguments, 0)));
  RootWord s_root = scoped_root_value_word(agent, s);
  std::optional<FunctionValue> replacer = value_to_function(scoped_value_get(agent, replace_root));
  if (!replacer) {
    QW_TRY(text, to_string(agent, scoped_value_get(agent, replace_root)));
    scoped_value_replace(agent, replace_root, text);
  }
  QW_TRY(flags, regexp_flags_of(agent, scoped_object_get(agent, rx_root)));
  bool global = flags.find('g') != std::string::npos;
  bool full_unicode = flags.find('u') != std::string::npos || flags.find('v') != std::string::npos;
  if (global) QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, rx_root), Value::integer(0)));
  std::vector<ScopedIndex> results;
  for (;;) {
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
    if (replacer) {
      std::vector<Value> args;
      args.push_back(scoped_value_get(agent, matched_root));
      for (RootWord w : capture_roots) args.push_back(scoped_value_get(agent, w));
      args.push_back(number_from_u64(agent.heap, position));
      args.push_back(scoped_value_get(agent, s_root));
      if (!named.is_undefined()) args.push_back(scoped_value_get(agent, named_root));
      QW_TRY(v, call_function_checked(agent, *replacer, Value::undefined(), args));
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
      Heap& heap = agent.heap;
      wtf8_push_utf16_slice(heap, scoped_value_get(agent, s_root), accumulated, next_source_position, position);
      wtf8_push_utf16_slice(heap, replacement, accumulated, 0, string_utf16_len(heap, replacement));
      if (accumulated.size() > kStringLimit) {
        return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
      }
      next_source_position = position + match_length;
    }
  }
  if (next_source_position < length) {
    wtf8_push_utf16_slice(agent.heap, scoped_value_get(agent, s_root), accumulated, next_source_position, length);
  }
  if (accumulated.size() > kStringLimit) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
  }
  return string_from_owned(agent.heap, std::move(accumulated));
}

}  // namespace behaviours

}  // namespace kelvo
