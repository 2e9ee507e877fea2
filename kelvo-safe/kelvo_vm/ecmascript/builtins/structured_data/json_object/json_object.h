// JSON.parse with its reviver walk, and JSON.stringify with its serializer:
// one WTF-8 output buffer, replacer functions and property lists, gaps and
// cycle detection over a rooted stack. The behaviours are declared with the
// behaviour list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// The state of one JSON.stringify call. The replacer and the property list
// are rooted in the call's scope; `stack` is the position of the rooted
// value vector of the objects being serialized.
struct JsonSerializer {
  explicit JsonSerializer(Agent& a) : agent(a) {}
  Agent& agent;
  std::string output;
  std::string gap;     // 0 to 10 bytes; empty for compact output
  std::string indent;  // the gap once per open level
  std::optional<std::uint32_t> property_list;
  std::optional<RootWord> replacer_function;
  std::uint32_t stack = 0;
};

// Test support: the next n defines of JSON.stringify's wrapper object
// report an allocator failure; 0 injects nothing.
inline thread_local std::uint32_t json_wrapper_define_failures = 0;

// RangeError "Invalid string length" for an output of 2^30 bytes or more,
// else the heap-limit test for that many bytes.
Completion<void> json_output_guard(Agent& agent, std::uint64_t length);

// SerializeJSONProperty up to the value to write: none for a value that is
// skipped (undefined, a symbol, a function). The holder need not be rooted.
Completion<std::optional<Value>> serialize_json_property_value(JsonSerializer& state, Object holder, PropertyKey key);
// Writes a prepared value: a literal, a number, a string, an array or an
// object.
Completion<void> serialize_json_value(JsonSerializer& state, Value value);
// QuoteJSONString into the output: lone surrogates and control characters
// escaped in lower case.
Completion<void> quote_json_string(JsonSerializer& state, std::string_view text);

}  // namespace kelvo
