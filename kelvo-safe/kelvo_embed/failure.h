// Failure records and texts: what a host gets when the engine hands back a
// thrown value, a parse failure, a termination or a caught fatal stop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/azu/azu_span/diagnostic.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// Kind 0: a script threw or a source failed to parse (with its text);
// 2: the run was interrupted; 3: it ran out of memory (both without text).
inline constexpr std::uint8_t kFailureThrown = 0;
inline constexpr std::uint8_t kFailureInterrupted = 2;
inline constexpr std::uint8_t kFailureOutOfMemory = 3;

// Where in its source text a parse stopped: the 1-based line and column
// (columns count UTF-16 units, as script positions do) and the source text of
// the token met there, empty at the end of the input.
struct SourcePlace {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::string token;
  // The place of a throw rather than of a parse (no token), in the source
  // the embedder numbered `script` (0: not numbered).
  bool thrown = false;
  std::uint32_t script = 0;
};

struct FailureRecord {
  std::uint8_t kind = kFailureThrown;
  std::string text;  // UTF-8
  std::optional<SourcePlace> place;
};

// The record of a thrown value, with the place it was thrown at when the
// interpreter raised it; the agent is running again afterwards.
FailureRecord thrown_value_text(Agent& agent, Value thrown);
// "SyntaxError: " and the first diagnostic's message (kind 0); with the
// source text, the place of the diagnostic's primary label (else its first).
FailureRecord parse_failure_text(const azu::DiagList& diagnostics, std::string_view source = {});
// The place of the bytes [offset, offset + length) of the UTF-8 source; a
// token longer than 40 bytes is cut at a character boundary and ends in "...".
SourcePlace source_place(std::string_view source, std::uint64_t offset, std::uint64_t length);
// "the engine panicked: " + the payload text, or "the engine panicked" for a
// payload that is no text (null).
std::string fatal_payload_text(const std::string* payload);

}  // namespace kelvo
