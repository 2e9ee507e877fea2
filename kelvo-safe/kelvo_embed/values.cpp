/*
 * Carries script calls to the embedder's host functions and converts values in both directions. A
 * call enters through a trampoline whose template index selects the host function;
 * host_call_dispatch then copies the arguments out of the engine heap, calls the embedder of the
 * top record and turns its numbered answer into a script value or a throw. Host text passes
 * through host_text_to_wtf8, so ill-formed bytes are repaired before they become an engine string.
 * Strings and typed-array bytes above a size threshold go through the allocation check before they
 * are copied out.
 */
#include "kelvo-safe/kelvo_embed/values.h"

#include <cstring>
#include <utility>

#include "kelvo-safe/kelvo_embed/engine.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {
namespace {

// Arguments past the eighth are dropped without an error.
constexpr std::size_t kMaxHostArguments = 8;
constexpr std::uint64_t kLargeCopyBytes = 4096;

// Expands the indices 0..N-1 into one plain function pointer each, so a behaviour that carries no
// data of its own still knows which host function it stands for.
template <std::size_t... I>
constexpr std::array<PlainBehaviour, sizeof...(I)> make_trampolines(std::index_sequence<I...>) {
  return {&host_trampoline<static_cast<std::uint32_t>(I)>...};
}

// Unsigned addition wraps, so a sum below an operand means overflow. Pinning it to the maximum
// keeps a huge total above the copy threshold.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? ~0ull : a + b; }

bool is_number(Value v) { return v.tag() == Tag::Integer || v.tag() == Tag::SmallF64 || v.tag() == Tag::Number; }

// Element kinds 1..11 in the order Int8 ... Float64.
std::uint8_t element_kind_of(Tag tag) {
  // Depends on the numeric values of Tag: 41 gives 1, 49 gives 9 and 52 gives 11. Reordering Tag
  // would change the kinds the host sees without a compile error.
  auto n = static_cast<std::uint8_t>(tag);
  return n <= 49 ? static_cast<std::uint8_t>(n - 40) : static_cast<std::uint8_t>(n - 41);
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ED, A0..BF, a continuation byte: a surrogate in its three-byte form.
bool is_encoded_surrogate(std::string_view s, std::size_t at) {
  // The bound is tested first, so the two bytes after ED are read only when they exist.
  if (at + 2 >= s.size() || static_cast<unsigned char>(s[at]) != 0xED) return false;
  const auto b1 = static_cast<unsigned char>(s[at + 1]);
  return b1 >= 0xA0 && b1 <= 0xBF && wtf8_is_continuation(static_cast<unsigned char>(s[at + 2]));
}

}  // namespace

const std::array<PlainBehaviour, kHostTrampolineCount> kHostTrampolines =
    make_trampolines(std::make_index_sequence<kHostTrampolineCount>());

std::string host_text_to_wtf8(std::string_view s) {
  // Valid UTF-8 cannot contain encoded surrogates, so the walk below runs only for text that has
  // something to join or repair.
  if (utf8_is_valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  // Where the last appended lead surrogate starts, while it is the end.
  std::optional<std::size_t> lead_at;
  std::size_t i = 0;
  while (i < s.size()) {
    if (is_encoded_surrogate(s, i)) {
      // ED supplies the fixed 0xD000 and each following byte six bits: ED A0 BD gives 0xD83D. The
      // masks also remove the sign extension of a signed char.
      std::uint32_t unit = 0xD000u | (static_cast<std::uint32_t>(s[i + 1]) & 0x3F) << 6 | (static_cast<std::uint32_t>(s[i + 2]) & 0x3F);
      if (unit >= 0xDC00 && lead_at) {
        // The lead is read back from the output, cut off there and replaced by the joined
        // character: 0xD83D with 0xDE00 becomes U+1F600.
        const auto* p = reinterpret_cast<const unsigned char*>(out.data() + *lead_at);
        std::uint32_t lead = 0xD000u | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        out.resize(*lead_at);
        wtf8_push_code_point(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        lead_at.reset();
      } else {
        // An unpaired surrogate is kept as its three bytes. A second lead replaces the remembered
        // one, so in lead, lead, trail only the last two join.
        std::size_t at = out.size();
        out.append(s, i, 3);
        if (unit < 0xDC00) {
          lead_at = at;
        } else {
          lead_at.reset();
        }
      }
      i += 3;
      continue;
    }
    // Anything else ill-formed: one U+FFFD per maximal subpart.
    const Utf8Step step = utf8_decode_step(s, i);
    if (step.valid) out.append(s, i, step.length);
    else out += "\xEF\xBF\xBD";
    i += step.length;
    // Once other text follows the lead, a later trail must not join it: the resize above would cut
    // that text off.
    lead_at.reset();
  }
  return out;
}

Value string_from_host_text(Agent& agent, std::string_view bytes) {
  return string_from_owned(agent.heap, host_text_to_wtf8(bytes));
}

std::optional<TypedArrayByteRange> typed_array_bytes(Agent& agent, Value value) {
  if (!is_typed_array_tag(value.tag())) return std::nullopt;
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(agent.heap, Object::make(value.tag(), value.handle()));
  if (!view) return std::nullopt;
  // The view's length counts elements, while the span needs bytes.
  std::uint64_t size = view->length * typed_array_element_size(value.tag());
  return TypedArrayByteRange{element_kind_of(value.tag()), std::span<const std::uint8_t>(view->data, size)};
}

Completion<Value> host_call_dispatch(std::uint32_t index, Agent& agent, ArgumentsList arguments) {
  // A call with no record on the stack, or with no entry for its index, answers undefined instead
  // of throwing.
  EmbedRef record = embed_stack_top();
  if (!record) return Value::undefined();
  std::optional<HostFunctionEntry> entry = embed_host_function(*record, index);
  if (!entry) return Value::undefined();
  bool binary = (entry->flags & kHostFunctionBinary) != 0;
  std::size_t n = arguments.size() < kMaxHostArguments ? arguments.size() : kMaxHostArguments;

  // Large copies are tested against the heap limit before they are made.
  std::uint64_t total = 0;
  // Counts what the conversion loop below copies: strings, and typed arrays only for functions
  // flagged as binary. Keep the two loops' conditions in step, or the check covers the wrong
  // amount.
  for (std::size_t k = 0; k < n; ++k) {
    Value a = arguments[k];
    if (a.is_string()) {
      total = saturating_add(total, string_byte_len(agent.heap, a));
    } else if (binary) {
      if (std::optional<TypedArrayByteRange> b = typed_array_bytes(agent, a)) total = saturating_add(total, b->bytes.size());
    }
  }
  if (total > kLargeCopyBytes) {
    if (std::optional<Value> refused = agent_check_allocation(agent, total)) return Thrown{*refused};
  }

  // Each value owns its bytes, so the host holds no pointer into the engine heap during the call.
  MeterVec<HostValue> values;
  values.reserve_exact(n);
  for (std::size_t k = 0; k < n; ++k) {
    Value a = arguments[k];
    if (a.is_string()) {
      values.push_back(HostValue::text(std::string(string_bytes(agent.heap, a))));
    } else if (is_number(a)) {
      values.push_back(HostValue::of_number(number_to_f64(agent.heap, a)));
    } else if (std::optional<TypedArrayByteRange> b = binary ? typed_array_bytes(agent, a) : std::nullopt) {
      values.push_back(HostValue::of_bytes(b->element_kind, std::string(as_text(b->bytes))));
    } else {
      // Whatever is left, such as null, booleans, plain objects or a typed array passed to a
      // non-binary function, reaches the host as Undefined.
      values.push_back(HostValue{});
    }
  }

  HostResult result = record->embedder->call_host_function(entry->id, std::move(values));
  // Asked before the answer is converted, so a stop discards the host's result, even an error.
  if (result.ask_interrupt) {
    if (std::optional<Value> stop = agent_check_interrupt(agent)) return Thrown{*stop};
  }
  switch (result.kind) {
    case 0: return Value::undefined();
    case 1: return Value::null();
    case 2:
    // Both text kinds take the repairing path, so ill-formed bytes labelled as UTF-8 are handled
    // as well.
    case 3: return string_from_host_text(agent, result.payload);
    case 4: return number_from_f64(agent.heap, result.number);
    case 5: {
      std::string bytes = std::move(result.payload);
      QW_TRY(buffer, allocate_fixed_array_buffer(agent, bytes.size()));
      if (!bytes.empty()) {
        // The record is looked up only after the buffer's allocation; the payload waits in a
        // string outside the engine heap until then.
        ArrayBufferRecord& r = agent.heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle()));
        std::memcpy(r.bytes(), bytes.data(), bytes.size());
      }
      return buffer.value();
    }
    default: return Thrown{error_from_owned_message(agent, ErrorKind::RangeError, host_text_to_wtf8(result.payload))};
  }
}

std::variant<HostValue, FailureRecord> completion_to_host_value(Agent& agent, const Completion<Value>& completion) {
  if (completion.is_throw()) return thrown_value_text(agent, completion.error().value);
  Value v = const_cast<Completion<Value>&>(completion).value();
  if (v.is_string()) {
    EngineRealmScope realm(agent);
    std::uint64_t length = string_byte_len(agent.heap, v);
    // A refused copy comes back as a failure record, the same form a thrown completion takes.
    if (length > kLargeCopyBytes) {
      if (std::optional<Value> refused = agent_check_allocation(agent, length)) return thrown_value_text(agent, *refused);
    }
    return HostValue::text(std::string(string_bytes(agent.heap, v)));
  }
  if (is_number(v)) return HostValue::of_number(number_to_f64(agent.heap, v));
  return HostValue{};
}

}  // namespace kelvo
