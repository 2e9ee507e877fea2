// Values across the embedding boundary: what host functions receive and
// answer, the 32 trampolines script calls of host functions land in, and the
// conversions both ways.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "kelvo-safe/kelvo_embed/failure.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// A value a host function receives (or the host gets back from script).
struct HostValue {
  enum class Kind : std::uint8_t { Undefined = 0, Text = 1, Number = 2, Bytes = 3 };
  Kind kind = Kind::Undefined;
  // Text: WTF-8 (lone surrogates as 3-byte sequences); Bytes: the bytes.
  std::string bytes;
  double number = 0;
  // Bytes: the typed-array element kind 1..11 (Int8 ... Float64).
  std::uint8_t element_kind = 0;

  static HostValue text(std::string t) { return HostValue{Kind::Text, std::move(t), 0, 0}; }
  static HostValue of_number(double n) { return HostValue{Kind::Number, {}, n, 0}; }
  static HostValue of_bytes(std::uint8_t element_kind, std::string b) {
    return HostValue{Kind::Bytes, std::move(b), 0, element_kind};
  }
};

// What a host function answers; kinds by number:
// 0 undefined, 1 null, 2 UTF-8 text, 3 WTF-8 text (repaired), 4 a number,
// 5 bytes for a new ArrayBuffer, 6 a RangeError with the text (and every
// kind above 6).
struct HostResult {
  std::uint8_t kind = 0;
  std::string payload;
  double number = 0;
  // The call found a deadline of the run passed (it waited on another
  // thread, or its time was charged to the run): the engine asks the
  // embedder's interrupt question at its return, not only at the end of the
  // step countdown, which a loop of host calls reaches seldom.
  bool ask_interrupt = false;
};

// The trampoline all host-function calls land in: converts the arguments,
// calls the embedder of the top record and converts its answer.
Completion<Value> host_call_dispatch(std::uint32_t index, Agent& agent, ArgumentsList arguments);

template <std::uint32_t I>
Completion<Value> host_trampoline(Agent& agent, Value, ArgumentsList arguments) {
  return host_call_dispatch(I, agent, arguments);
}
inline constexpr std::size_t kHostTrampolineCount = 32;
// Trampoline i calls host_call_dispatch with index i.
extern const std::array<PlainBehaviour, kHostTrampolineCount> kHostTrampolines;

// A script completion as a host value; a thrown one as its failure record.
std::variant<HostValue, FailureRecord> completion_to_host_value(Agent& agent, const Completion<Value>& completion);
// A string from host bytes: valid UTF-8 as it is; otherwise encoded
// surrogates are kept (a lead and a trail joined into one character) and
// every other ill-formed sequence becomes one U+FFFD per maximal subpart.
Value string_from_host_text(Agent& agent, std::string_view bytes);
// The same walk, answering the WTF-8 text.
std::string host_text_to_wtf8(std::string_view bytes);

// The bytes a typed array views (none for other values, detached buffers
// and views out of bounds); valid until the heap changes.
struct TypedArrayByteRange {
  std::uint8_t element_kind = 0;
  std::span<const std::uint8_t> bytes;
};
std::optional<TypedArrayByteRange> typed_array_bytes(Agent& agent, Value value);

}  // namespace kelvo
