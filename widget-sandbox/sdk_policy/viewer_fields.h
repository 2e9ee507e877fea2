// The viewer object a widget sees, the integer setter it is built with, and
// two field checks of the SDK's requests: the options of "request" and the
// network and sender of a wallet request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "widget-sandbox/json/json.h"
#include "widget-sandbox/sdk_policy/sdk_checks.h"

namespace sandbox {

// {"id":N} followed by the present names and "is_premium":true when set.
JsonValue viewer_to_json(const ViewerRecord& viewer);
// The set rule of json_set_number, with the integer as a double.
JsonValue& json_set_integer(JsonValue& value, std::string_view key, std::int64_t n);
// The options object of a "request" call: 0 no wallet, 1 wallet, 2 malformed.
int request_options_wallet(const JsonValue& options);
// "network" must be "-239" or "-3" and "from" an address or a raw address,
// each when present and not null; accepted texts are copied out. False when
// either is bad (a bad sender also clears from).
bool check_wallet_network_and_from(const JsonValue& params, std::optional<std::string>& network,
                                   std::optional<std::string>& from);

}  // namespace sandbox
