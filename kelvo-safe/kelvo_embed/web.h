// The web globals atob and btoa of every engine's global object: the
// forgiving-base64 decode and the base64 encode over strings of byte-valued
// characters, with work charged to the agent's step countdown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

Completion<Value> web_atob(Agent& agent, Value this_value, ArgumentsList arguments);
Completion<Value> web_btoa(Agent& agent, Value this_value, ArgumentsList arguments);

// Whitespace removed, padding handled, then decoded; none for text that is
// not forgiving base64.
std::optional<std::string> forgiving_base64_decode(std::string_view bytes);
// Base64 with padding.
std::string base64_encode(std::string_view bytes);
// An Error with the message and own "name" "InvalidCharacterError" and
// "code" 5 (writable, configurable, not enumerable).
Value invalid_character_error(Agent& agent, std::string_view message);

}  // namespace kelvo
