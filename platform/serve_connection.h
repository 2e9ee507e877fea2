// The host bridge: fills the host records and calls the serve entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win_stream.h"

namespace platform {

// Answers "" when the process is locked down, else the refusal text.
using LockdownFunction = std::function<std::string()>;

// Serves the connection over the stream; answers the serve entry's message
// (empty on success). An empty lockdown function passes no lockdown record.
// A non-zero serve flag gives the connection its microsecond clock, and with
// it a traffic tap for every widget (test programs only).
std::string ServeConnection(SandboxRemoteStream& stream, std::string_view version, const LockdownFunction& lockdown,
                            std::int32_t serve_flag = 0);

}  // namespace platform
