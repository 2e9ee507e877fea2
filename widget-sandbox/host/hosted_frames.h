// The handler of a hosting stream's runtime frames that the session does not
// take itself: each payload decoded and handed to the runtime's host front.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "widget-sandbox/host/runtimes.h"
#include "widget-sandbox/host/theme.h"

namespace sandbox {

// "" when handled, else the failure that ends the connection.
std::string handle_hosted_runtime_frame(RuntimeEntry& entry, const DecodedFrame& frame);
// The host options of a start: an object with a decodable "theme".
std::optional<ThemeInput> decode_host_options(std::string_view bytes);

}  // namespace sandbox
