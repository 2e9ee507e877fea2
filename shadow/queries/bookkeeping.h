// The renderer's bookkeeping after a batch of node operations: the document
// container's canvas list, and the SVG roots that change batch after batch.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "document/images.h"
#include "shadow/queries/query_state.h"
#include "shadow/shadow_tree.h"
#include "widget-sandbox/json/json.h"

namespace shadow::queries {

inline constexpr std::uint32_t kSvgChurnPromotion = 3;
inline constexpr std::size_t kPromotedSvgLimit = 256;

// Rewrites the list from the document's canvases, in ascending id order.
// The caller holds the list's borrow.
void sync_container_canvases(const ShadowDocument& doc, std::vector<document::CanvasEntry>& live_canvases);
// Counts the batch against the outermost SVG element of each operation's
// target; a root counted in three consecutive batches is promoted (at most
// 256 are), and a promotion sets the layer signature to 0.
void track_svg_churn(SvgChurn& churn, std::set<std::int64_t>& promoted, std::uint64_t& layer_signature,
                     const ShadowDocument& doc, const sandbox::JsonValue& ops);

}  // namespace shadow::queries
