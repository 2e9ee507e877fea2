// Array.prototype.join, toString and toLocaleString.
#include <optional>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_method_support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// Appends a string's WTF-8 (a trailing and a leading surrogate half become
// one character) after the length test of the guarded buffer.
Completion<void> push_piece(Agent& agent, std::string& buffer, Value string) {
  std::string_view bytes = string_bytes(agent.heap, string);
  std::uint64_t old_length = buffer.size();
  if (auto e = string_buffer_check_growth(agent, old_length, old_length + bytes.size())) return Thrown{*e};
  // Only a piece that starts with a surrogate half (0xED) can join the
  // buffer's last character.
  if (bytes.empty() || static_cast<std::uint8_t>(bytes[0]) != 0xED) {
    buffer.append(bytes);
  } else {
    wtf8_push_wtf8(buffer, bytes);
  }
  return {};
}

// The bytes of the joined text when every element of the dense range is a
// string: the buffer is then sized once. None when an element is not a
// string, or under a heap limit, whose checks see the buffer as it grows.
std::optional<std::uint64_t> joined_bytes_of_strings(Agent& agent, const ArrayElements& e, std::uint64_t length,
                                                     std::uint64_t separator_bytes) {
  if (agent.heap_limit != 0 || length == 0 || e.slots.size() < length) return std::nullopt;
  if (separator_bytes >= kStringBufferLimit) return std::nullopt;
  std::uint64_t total = 0;
  for (std::uint64_t k = 0; k < length; ++k) {
    if (!e.slots[k].is_string()) return std::nullopt;
    total += string_byte_len(agent.heap, e.slots[k]) + (k > 0 ? separator_bytes : 0);
    // Past the limit the checks refuse the join: nothing is sized.
    if (total >= kStringBufferLimit) return std::nullopt;
  }
  return total;
}

// The loop join and toLocaleString share, from index `start` on with the
// text of the earlier elements in `buffer`: each element (null and
// undefined give nothing, the receiver itself is skipped) turned into a
// string by `piece`, separated by the rooted separator.
template <class Piece>
Completion<Value> join_elements(Agent& agent, ScopedIndex o, std::uint64_t length, RootWord separator, Piece piece,
                                std::uint64_t start = 0, std::string buffer = {}) {
  if (agent_native_stack_exhausted(agent)) return Thrown{throw_stack_overflow_error(agent)};
  for (std::uint64_t k = start; k < length; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    if (k > 0) QW_TRY_VOID(push_piece(agent, buffer, scoped_value_get(agent, separator)));
    QW_TRY(element, rooted_get_index(agent, o, k));
    if (element.is_undefined() || element.is_null()) continue;
    if (value_eq(element, scoped_object_get(agent, o).value())) continue;
    QW_TRY(text, piece(element));
    QW_TRY_VOID(push_piece(agent, buffer, text));
  }
  return string_from_built(agent.heap, std::move(buffer));
}

// The dense walk of join over an Array without element descriptors: slots
// holding undefined, null, Booleans, Strings and Numbers are appended
// without any property access. The index of the first slot that is a hole
// or holds another kind of value, where the generic walk goes on.
Completion<std::uint64_t> join_dense(Agent& agent, Object array, std::uint64_t length, RootWord separator,
                                     std::string& buffer) {
  // An empty separator adds no bytes and stays within the length checked.
  const std::uint64_t separator_bytes = string_byte_len(agent.heap, scoped_value_get(agent, separator));
  const bool separated = separator_bytes != 0;
  // The slots are read again only after a conversion, the one step here
  // that allocates: strings are appended as they are.
  ArrayElements e = array_elements(agent.heap, array);
  // A join the limit refuses is left to the checks below, which refuse it
  // before the buffer reaches the limit.
  if (std::optional<std::uint64_t> total = joined_bytes_of_strings(agent, e, length, separator_bytes)) {
    if (buffer.size() + *total + agent.string_buffer_length_offset < kStringBufferLimit) buffer.reserve(buffer.size() + *total);
  }
  for (std::uint64_t k = 0; k < length; ++k) {
    if (k >= e.slots.size()) return k;
    Value element = e.slots[k];
    bool nothing = element.is_undefined() || element.is_null();
    if (!nothing && !element.is_string() && !element.is_number() && element.tag() != Tag::Boolean) return k;
    if (k > 0) {
      if (auto error = array_loop_tick(agent)) return Thrown{*error};
      if (separated) QW_TRY_VOID(push_piece(agent, buffer, scoped_value_get(agent, separator)));
    }
    if (nothing) continue;
    if (element.is_string()) {
      QW_TRY_VOID(push_piece(agent, buffer, element));
      continue;
    }
    QW_TRY(text, to_string(agent, element));
    QW_TRY_VOID(push_piece(agent, buffer, text));
    e = array_elements(agent.heap, array);
  }
  return length;
}

}  // namespace

namespace behaviours {

Completion<Value> Array_prototype_join(Agent& agent, Value this_value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord separator = scoped_root_value_word(agent, argument_at(arguments, 0));
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  Value sep = scoped_value_get(agent, separator);
  if (sep.is_undefined()) {
    scoped_value_replace(agent, separator, string_from_static(agent.heap, ","));
  } else {
    QW_TRY(text, to_string(agent, sep));
    scoped_value_replace(agent, separator, text);
  }
  auto piece = [&](Value element) { return to_string(agent, element); };
  std::optional<Object> array = direct_path_array(agent, scoped_object_get(agent, o).value());
  if (!array || !array_has_no_element_descriptors(agent, *array)) return join_elements(agent, o, length, separator, piece);
  std::string buffer;
  QW_TRY(next, join_dense(agent, *array, length, separator, buffer));
  if (next == length) return string_from_built(agent.heap, std::move(buffer));
  return join_elements(agent, o, length, separator, piece, next, std::move(buffer));
}

Completion<Value> Array_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  RootScope scope(agent);
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(join, get_try_first(agent, object, property_key_from_text(agent.heap, "join")));
  Value array = scoped_object_get(agent, o).value();
  if (std::optional<CallableValue> f = value_to_callable(agent, join)) return call_function_checked(agent, *f, array, {});
  return Object_prototype_toString(agent, array, {});
}

Completion<Value> Array_prototype_toLocaleString(Agent& agent, Value this_value, ArgumentsList) {
  RootScope scope(agent);
  QW_TRY(object, to_object(agent, this_value));
  ScopedIndex o = scoped_root_object(agent, object);
  QW_TRY(length, length_of_array_like(agent, object));
  RootWord separator = scoped_root_value_word(agent, string_from_static(agent.heap, ", "));
  return join_elements(agent, o, length, separator, [&](Value element) -> Completion<Value> {
    PropertyKey method = property_key_from_text(agent.heap, "toLocaleString");
    QW_TRY(result, invoke_method(agent, element, method, {}));
    return to_string(agent, result);
  });
}

}  // namespace behaviours

}  // namespace kelvo
