// RegExp.prototype[Symbol.search] and [Symbol.split].
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/string_prototype/string_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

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
  TryResult<bool> put = create_own_data_property_or_throw(agent, scoped_object_get(agent, array_root),
                                                          PropertyKey::integer(static_cast<std::int64_t>(length)), v);
  if (put.kind() == TryResult<bool>::Kind::Thrown) return Thrown{put.error()};
  ++length;
  return {};
}

}  // namespace

namespace behaviours {

Completion<Value> RegExp_prototype_Symbol_search(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) return not_an_object(agent);
  RootScope scope(agent);
  ScopedIndex rx_root = scoped_root_object(agent, object_of_value(this_value));
  QW_TRY(s, to_string(agent, argument_at(arguments, 0)));
  RootWord s_root = scoped_root_value_word(agent, s);
  PropertyKey last_index_key = property_key_from_text(agent.heap, "lastIndex");
  QW_TRY(previous, get(agent, scoped_object_get(agent, rx_root), last_index_key));
  RootWord previous_root = scoped_root_value_word(agent, previous);
  if (!same_value(agent.heap, previous, Value::integer(0))) {
    QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, rx_root), Value::integer(0)));
  }
  QW_TRY(result, regexp_exec(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, s_root)));
  RootWord result_root = scoped_root_value_word(agent, result);
  QW_TRY(current, get(agent, scoped_object_get(agent, rx_root), property_key_from_text(agent.heap, "lastIndex")));
  if (!same_value(agent.heap, current, scoped_value_get(agent, previous_root))) {
    QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, rx_root), scoped_value_get(agent, previous_root)));
  }
  Value r = scoped_value_get(agent, result_root);
  if (r.is_null()) return Value::integer(-1);
  return get(agent, object_of_value(r), property_key_from_text(agent.heap, "index"));
}

Completion<Value> RegExp_prototype_Symbol_split(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (!this_value.is_object()) return not_an_object(agent);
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
  std::uint64_t p = 0;
  std::uint64_t q = 0;
  while (q < size) {
    RootScope inner(agent);
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY_VOID(set_last_index(agent, scoped_object_get(agent, splitter_root), number_from_u64(agent.heap, q)));
    QW_TRY(z, regexp_exec(agent, scoped_object_get(agent, splitter_root), scoped_value_get(agent, s_root)));
    if (z.is_null()) {
      q = advance_string_index(agent.heap, scoped_value_get(agent, s_root), q, unicode_matching);
      continue;
    }
    ScopedIndex z_root = scoped_root_object(agent, object_of_value(z));
    QW_TRY(last, get(agent, scoped_object_get(agent, splitter_root), property_key_from_text(agent.heap, "lastIndex")));
    QW_TRY(e_len, to_length_value(agent, last));
    std::uint64_t e = std::min(e_len, size);
    if (e == p) {
      q = advance_string_index(agent.heap, scoped_value_get(agent, s_root), q, unicode_matching);
      continue;
    }
    Value t = string_utf16_substring(agent.heap, scoped_value_get(agent, s_root), p, q);
    QW_TRY_VOID(push(agent, a_root, length_a, t));
    if (length_a == lim) return scoped_object_get(agent, a_root).value();
    p = e;
    QW_TRY(z_length, length_of_array_like(agent, scoped_object_get(agent, z_root)));
    std::uint64_t captures = z_length == 0 ? 0 : z_length - 1;
    for (std::uint64_t i = 1; i <= captures; ++i) {
      if (auto err = agent_charge(agent, 1)) return Thrown{*err};
      QW_TRY(cap, get(agent, scoped_object_get(agent, z_root), PropertyKey::integer(static_cast<std::int64_t>(i))));
      QW_TRY_VOID(push(agent, a_root, length_a, cap));
      if (length_a == lim) return scoped_object_get(agent, a_root).value();
    }
    q = p;
  }
  Value t = string_utf16_substring(agent.heap, scoped_value_get(agent, s_root), p, size);
  QW_TRY_VOID(push(agent, a_root, length_a, t));
  return scoped_object_get(agent, a_root).value();
}

}  // namespace behaviours

}  // namespace kelvo
