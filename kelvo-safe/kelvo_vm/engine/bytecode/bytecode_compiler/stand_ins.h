// Reverse look-ups the dump needs from the stand-ins of stand_ins.cpp; they
// go with the stand-ins when the real services land.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Agent;

// STAND-IN: the pattern (a String value) and flags byte of a RegExp literal.
struct RegExpLiteralText {
  Value pattern;
  std::uint8_t flags = 0;
};
std::optional<RegExpLiteralText> regexp_literal_text(Agent& agent, Value regexp);

}  // namespace kelvo
