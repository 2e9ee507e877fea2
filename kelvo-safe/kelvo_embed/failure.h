// Failure records and texts: what a host gets when the engine hands back a
// thrown value, a parse failure, a termination or a caught fatal stop.
#pragma once

#include <cstdint>
#include <string>

#include "kelvo-safe/azu/azu_span/diagnostic.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// Kind 0: a script threw or a source failed to parse (with its text);
// 2: the run was interrupted; 3: it ran out of memory (both without text).
inline constexpr std::uint8_t kFailureThrown = 0;
inline constexpr std::uint8_t kFailureInterrupted = 2;
inline constexpr std::uint8_t kFailureOutOfMemory = 3;

struct FailureRecord {
  std::uint8_t kind = kFailureThrown;
  std::string text;  // UTF-8
};

// The record of a thrown value; the agent is running again afterwards.
FailureRecord thrown_value_text(Agent& agent, Value thrown);
// "SyntaxError: " and the first diagnostic's message (kind 0).
FailureRecord parse_failure_text(const azu::DiagList& diagnostics);
// "the engine panicked: " + the payload text, or "the engine panicked" for a
// payload that is no text (null).
std::string fatal_payload_text(const std::string* payload);

}  // namespace kelvo
