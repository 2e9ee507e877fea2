// Operation batches: the batch size limit and the names the compositor-only
// path and the promotion heuristic look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "helper/rendering_state.h"
#include "widget-sandbox/json/json.h"

namespace renderer {

inline constexpr std::size_t kOpsLimit = helper::kOpsLimit;
inline constexpr std::size_t kSmallBatch = 999;

// "opacity", "transform", "translate", "rotate" or "scale" after ASCII lower-casing.
bool is_compositor_property(std::string_view name);
// What a batch weighs against kOpsLimit: its operations, each holding a
// command list counted as its commands (so that the lists of one batch count
// together), or the items of the longest list one of them holds, whichever is
// more.
std::size_t ops_batch_weight(const sandbox::JsonValue& ops);

}  // namespace renderer
