// The parse phase of JSON.parse: one loop over the text's WTF-8 bytes with
// an explicit stack of open containers (no native recursion), its own error
// messages with UTF-16 positions and a fixed nesting limit.
#pragma once

#include <cstddef>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// Open non-empty containers a text may nest; one more is a RangeError.
inline constexpr std::size_t kJsonNestingLimit = 5000;

// The value of a JSON text, or the SyntaxError (RangeError for the nesting
// limit) of its first fault. Runs no user code and never collects; the
// caller keeps `text` alive and unchanged during the call.
Completion<Value> json_parse_text(Agent& agent, std::string_view text);

}  // namespace kelvo
