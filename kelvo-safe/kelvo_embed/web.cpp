/*
 * Implements the script globals atob and btoa on top of two base64 routines that know nothing of
 * the engine. Both globals convert their first argument with ToString, charge the step countdown
 * for input and output, check the result's size and then build an engine string. Script strings
 * hold characters rather than bytes, so a byte from 0x80 up occupies two bytes of WTF-8, and the
 * globals translate between the two forms around the base64 work. Undecodable or unencodable input
 * is thrown as the object built by invalid_character_error.
 */
#include "kelvo-safe/kelvo_embed/web.h"

#include <array>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint64_t kMaxBase64StringBytes = 1ull << 30;

constexpr std::array<std::int8_t, 256> decode_table() {
  std::array<std::int8_t, 256> t{};
  // Zero is the value of 'A', so unmapped bytes need a distinct mark. '=' stays at -1 too, which
  // is how misplaced padding gets rejected.
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr std::array<std::int8_t, 256> kDecode = decode_table();

bool is_ascii_whitespace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

// One step per KiB handled, at least one.
std::optional<Value> charge_bytes(Agent& agent, std::uint64_t bytes) {
  // The division rounds down: 2047 bytes cost one step and 2048 cost two. The minimum makes even
  // empty calls count.
  std::uint64_t steps = bytes / 1024 < 1 ? 1 : bytes / 1024;
  // Clamped because a bare cast to 32 bits would wrap a huge count to a small charge.
  return agent_charge(agent, steps > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(steps));
}

// A missing argument acts as undefined, which ToString turns into text; btoa() therefore encodes
// the word "undefined".
Value argument(ArgumentsList arguments) { return arguments.empty() ? Value::undefined() : arguments[0]; }

}  // namespace

std::optional<std::string> forgiving_base64_decode(std::string_view bytes) {
  std::string data;
  data.reserve(bytes.size());
  for (char c : bytes) {
    if (!is_ascii_whitespace(static_cast<unsigned char>(c))) data.push_back(c);
  }
  // Padding is removed only if the length including it is a multiple of four: 'YQ==' becomes 'YQ',
  // while 'YQ=' keeps its sign and fails in the lookup. At least three characters remain after the
  // first pop, so the second back() has something to read.
  if (!data.empty() && data.size() % 4 == 0 && data.back() == '=') {
    data.pop_back();
    if (data.back() == '=') data.pop_back();
  }
  // One leftover character carries six bits, too few for a byte.
  if (data.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t group = 0;
  int count = 0;
  for (char c : data) {
    std::int8_t v = kDecode[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    // Four characters fill 24 bits, and the casts below keep the low byte of each shift: 'YWJj'
    // collects 0x616263, which is "abc".
    group = group << 6 | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8));
      out.push_back(static_cast<char>(group));
      group = 0;
      count = 0;
    }
  }
  // The low bits of a short final group are dropped unchecked.
  if (count == 2) {
    // Two characters carry 12 bits, four of them surplus: 'YQ' collects 0x610, and the shift
    // leaves 0x61. Three carry 18 bits with two surplus.
    out.push_back(static_cast<char>(group >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<char>(group >> 10));
    out.push_back(static_cast<char>(group >> 2));
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  if (bytes.empty()) return out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char stops a byte such as 0xFF from sign-extending over its
  // neighbours in the group.
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t g = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(kAlphabet[g >> 18]);
    out.push_back(kAlphabet[g >> 12 & 63]);
    out.push_back(kAlphabet[g >> 6 & 63]);
    out.push_back(kAlphabet[g & 63]);
  }
  if (bytes.size() - i == 1) {
    // The leftover byte sits at the top of the group with zero bits below it: 'a' gives 0x610000,
    // indices 24 and 16, hence "YQ==".
    std::uint32_t g = byte(i) << 16;
    out.push_back(kAlphabet[g >> 18]);
    out.push_back(kAlphabet[g >> 12 & 63]);
    out += "==";
  } else if (bytes.size() - i == 2) {
    std::uint32_t g = byte(i) << 16 | byte(i + 1) << 8;
    out.push_back(kAlphabet[g >> 18]);
    out.push_back(kAlphabet[g >> 12 & 63]);
    out.push_back(kAlphabet[g >> 6 & 63]);
    out.push_back('=');
  }
  return out;
}

Value invalid_character_error(Agent& agent, std::string_view message) {
  Value error = error_from_static_message(agent, ErrorKind::Error, message);
  RootScope scope(agent);
  // The error is rooted before the name string is allocated and read back through the root before
  // each later use, so no local copy of it is relied on across calls that may change the heap.
  RootWord root = scoped_root_value_word(agent, error);
  Value name = string_from_static(agent.heap, "InvalidCharacterError");
  Object o = object_try_from_value(scoped_value_get(agent, root));
  error_define_hidden_property(agent, o, "name", name);
  o = object_try_from_value(scoped_value_get(agent, root));
  error_define_hidden_property(agent, o, "code", Value::integer(5));
  return scoped_value_get(agent, root);
}

Completion<Value> web_atob(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(text, to_string(agent, argument(arguments)));
  // Charged before the decode, so a stop comes ahead of the work that grows with the input.
  if (std::optional<Value> stop = charge_bytes(agent, string_byte_len(agent.heap, text))) return Thrown{*stop};
  std::optional<std::string> decoded = forgiving_base64_decode(string_bytes(agent.heap, text));
  if (!decoded) return Thrown{invalid_character_error(agent, "The string to be decoded is not correctly encoded")};
  if (std::optional<Value> stop = charge_bytes(agent, decoded->size())) return Thrown{*stop};
  if (decoded->size() >= kMaxBase64StringBytes) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
  }
  if (std::optional<Value> refused = agent_check_allocation(agent, decoded->size())) return Thrown{*refused};
  std::string out;
  // Twice the size is the worst case, reached when each byte is 0x80 or above; 0xFF, for instance,
  // becomes C3 BF.
  out.reserve(decoded->size() * 2);
  for (char c : *decoded) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | b >> 6));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return string_from_owned(agent.heap, std::move(out));
}

Completion<Value> web_btoa(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(text, to_string(agent, argument(arguments)));
  if (std::optional<Value> stop = charge_bytes(agent, string_byte_len(agent.heap, text))) return Thrown{*stop};
  std::string_view input = string_bytes(agent.heap, text);
  // Characters U+0000..U+00FF stand for their bytes; anything above
  // (lone surrogates too) cannot be encoded.
  std::string bytes;
  // One byte per character, so the input's WTF-8 length is an upper bound. The copy is owned, and
  // the heap view is not read after the loop.
  bytes.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    Wtf8CodePoint cp = wtf8_decode_at(input, i);
    if (cp.code_point > 0xFF) return Thrown{invalid_character_error(agent, "String contains an invalid character")};
    bytes.push_back(static_cast<char>(cp.code_point));
    i += cp.length;
  }
  std::uint64_t groups = (bytes.size() + 2) / 3;
  // 2^28 groups of four characters make 2^30, the same limit atob applies through
  // kMaxBase64StringBytes.
  if (groups >= (1ull << 28)) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid string length")};
  }
  if (std::optional<Value> refused = agent_check_allocation(agent, groups * 4)) return Thrown{*refused};
  std::string out = base64_encode(bytes);
  if (std::optional<Value> stop = charge_bytes(agent, out.size())) return Thrown{*stop};
  return string_from_owned(agent.heap, std::move(out));
}

}  // namespace kelvo
