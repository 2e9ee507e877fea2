// The renderer's bookkeeping after a batch of node operations: the document
// container's canvas list, the SVG roots that change batch after batch, and
// the parents that receive several children at once.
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
inline constexpr std::size_t kInsertionPromotion = 3;
inline constexpr std::size_t kInsertionPromotedLimit = 256;

// Rewrites the list from the document's canvases, in ascending id order.
// The caller holds the list's borrow.
void sync_container_canvases(const ShadowDocument& doc, std::vector<document::CanvasEntry>& live_canvases);
// Counts the batch against the outermost SVG element of each operation's
// target; a root counted in three consecutive batches is promoted (at most
// 256 are), and a promotion sets the layer signature to 0.
void track_svg_churn(SvgChurn& churn, std::set<std::int64_t>& promoted, std::uint64_t& layer_signature,
                     const ShadowDocument& doc, const sandbox::JsonValue& ops);
// Promotes each parent that the batch gave three or more distinct children
// that are still under it (while fewer than 256 are promoted); a promotion
// sets the layer signature to 0.
void track_insertions(std::set<std::uint64_t>& promoted, std::uint64_t& layer_signature, const ShadowDocument& doc,
                      const sandbox::JsonValue& ops);

}  // namespace shadow::queries
