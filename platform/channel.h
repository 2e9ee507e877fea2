// Adoption of the inherited channel named on the command line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/win_stream.h"

namespace platform {

// The handle text as an unsigned 64-bit decimal: non-empty, no leading '0',
// digits only, within 64 bits. Anything else is refused.
std::optional<std::uint64_t> parse_handle_text(std::string_view text);

// Takes the descriptor named by the text as the helper's only channel: it must
// be the connected end of a Unix stream socket (the byte-mode pipe's stand-in),
// not listening, and it stops being inherited. Standard input, output and error
// and values beyond a descriptor are refused untouched; a descriptor that fails
// a check, or whose cancel event cannot be made, is closed. Null on refusal.
std::unique_ptr<WidgetHelper::WinStream> adopt_channel(std::string_view handle_text);

}  // namespace platform
