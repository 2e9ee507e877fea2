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

// Takes the handle named by the text as the helper's only channel: it must be
// the client end of a byte-mode pipe, and it stops being inherited. Values
// the system reserves (0 and the pseudo-handles) are refused untouched; a
// handle that fails a check, or whose events cannot be made, is closed along
// with the events already made. Null on refusal.
std::unique_ptr<WidgetHelper::WinStream> adopt_channel(std::string_view handle_text);

}  // namespace platform
