// %TypedArray%.prototype.join: one WTF-8 buffer of element texts read
// straight from storage, no string value per element or separator.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// The reservation is capped: a huge array must not ask the process heap
// for its worst case before any length test has run.
constexpr std::uint64_t kMaxReservation = 1 << 20;
constexpr std::uint64_t kJoinMaxBytes = std::uint64_t(1) << 30;

Value invalid_length(Agent& agent) { return error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length"); }

// The decimal text of element k of the storage.
template <Tag K>
void element_text(const std::uint8_t* data, std::uint64_t k, std::string& out) {
  using T = typename ElementTraits<K>::Raw;
  T v;
  std::memcpy(&v, data + k * sizeof(T), sizeof(T));
  if constexpr (std::is_floating_point_v<T>) {
    out.append(number_to_decimal_text(static_cast<double>(v)).text());
  } else {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
  }
}

}  // namespace

Completion<void> typed_array_push_text_checked(Agent& agent, std::string& buffer, std::string_view bytes) {
  std::uint64_t old_length = buffer.size();
  if (auto e = string_buffer_check_growth(agent, old_length, old_length + bytes.size())) return Thrown{*e};
  wtf8_push_wtf8(buffer, bytes);
  return {};
}

namespace behaviours {

Completion<Value> TypedArray_prototype_join(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  Object o = witness.typed_array;
  Value separator = typed_array_argument(arguments, 0);
  std::string sep = ",";
  if (!separator.is_undefined()) {
    if (!separator.is_string()) {
      RootScope scope(agent);
      ScopedIndex root = scoped_root_object(agent, o);
      Completion<Value> text = to_string(agent, separator);
      o = scoped_typed_array_get(agent, root);
      if (text.is_throw()) return Thrown{text.error().value};
      separator = text.value();
    }
    sep.assign(string_bytes(agent.heap, separator));
  }
  if (len == 0) return string_from_static(agent.heap, "");
  std::string buffer;
  if (!typed_array_current_bytes(agent.heap, o)) {
    // Every element reads as undefined: only the separators remain.
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(len - 1, static_cast<std::uint64_t>(sep.size()), &total) || total >= kJoinMaxBytes) {
      return Thrown{invalid_length(agent)};
    }
    if (auto e = string_buffer_check_growth(agent, 0, total)) return Thrown{*e};
    buffer.reserve(total);
    for (std::uint64_t k = 1; k < len; ++k) wtf8_push_wtf8(buffer, sep);
    return string_from_owned(agent.heap, std::move(buffer));
  }
  buffer.reserve(std::min(len * 3, kMaxReservation));
  std::string text;
  for (std::uint64_t k = 0; k < len; ++k) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    if (k > 0) QW_TRY_VOID(typed_array_push_text_checked(agent, buffer, sep));
    // No user code runs in the loop, but the view is looked up again so
    // that nothing depends on the address surviving the checks.
    std::optional<TypedArrayBytes> view = typed_array_current_bytes(agent.heap, o);
    if (!view || k >= view->length) continue;
    text.clear();
    typed_array_kind_switch(o.tag(), [&](auto kind) { element_text<decltype(kind)::value>(view->data, k, text); });
    QW_TRY_VOID(typed_array_push_text_checked(agent, buffer, text));
  }
  return string_from_owned(agent.heap, std::move(buffer));
}

}  // namespace behaviours

}  // namespace kelvo
