// A widget's synchronous layout query: validated through the validator,
// recorded in the pending-query table, sent to the renderer by the host
// thread with a query id, and waited for until it is answered, the host dies
// or three seconds pass. Time the host accounts to the widget meanwhile moves
// the deadline later, and the result carries how much of it accrued.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

inline constexpr double kQueryTimeoutSeconds = 3.0;
inline constexpr std::string_view kInvalidQueryAnswer = "{\"error\":\"invalid query\"}";
inline constexpr std::string_view kTimeoutQueryAnswer = "{\"error\":\"timeout\"}";

// Blocks the calling (script) thread.
QueryResult run_layout_query(const std::weak_ptr<SharedHostRecord>& host, std::string_view text);

// The next query id after `id`: wraps from the largest to the smallest 32-bit
// value and skips -1 (the load query's id) and 0.
std::int32_t next_query_id(std::int32_t id);

// A validated query whose "query" member is rewritten by `rewrite` when it is
// a "matchMedia" object; any other text comes back unchanged.
std::string rewrite_media_query(std::string text, const std::function<std::string(std::string)>& rewrite);

// Calls a validator function with one argument, the validator-call flag set
// around the call.
std::string flagged_validator_call(SharedHostRecord& record, ValidatorHandle& validator, std::string_view function,
                                   std::string_view argument);

}  // namespace sandbox
