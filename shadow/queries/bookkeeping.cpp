#include "shadow/queries/bookkeeping.h"

#include <unordered_map>
#include <vector>

#include "css/keyed_hash.h"
#include "shadow/queries/query_kinds.h"

namespace shadow::queries {

using sandbox::JsonValue;

void sync_container_canvases(const ShadowDocument& doc, std::vector<document::CanvasEntry>& live_canvases) {
  std::vector<document::CanvasEntry> entries;
  entries.reserve(doc.canvases.size());
  for (const auto& [id, canvas] : doc.canvases)
    entries.push_back({static_cast<std::int32_t>(canvas.number), canvas.width, canvas.height});
  live_canvases = std::move(entries);
}

void track_svg_churn(SvgChurn& churn, std::set<std::int64_t>& promoted, std::uint64_t& layer_signature,
                     const ShadowDocument& doc, const JsonValue& ops) {
  std::set<std::int64_t> touched;
  if (const JsonValue::Array* list = ops.if_array()) {
    // The outermost svg at or above each node walked so far (0: none), by
    // slot: the tree does not change during the walk, so each node is
    // walked once however many operations target it or lie below it.
    std::unordered_map<Slot, std::int64_t, css::KeyedHash> outermost;
    std::vector<Slot> path;
    for (const JsonValue& op : *list) {
      const bool insert = query_text(op, "op") == "ins";
      const std::int64_t target = query_id_number(sandbox::json_object_get(op, insert ? "parent" : "id"));
      const std::optional<Slot> found = shadow_lookup_slot(doc, target);
      if (!found) continue;
      path.clear();
      std::int64_t root = 0;
      for (std::optional<Slot> at = found; at; at = shadow_node_at(doc, *at).parent) {
        if (const auto known = outermost.find(*at); known != outermost.end()) {
          root = known->second;
          break;
        }
        path.push_back(*at);
      }
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const ShadowNode& node = shadow_node_at(doc, *it);
        if (root == 0 && node.kind == NodeKind::kElement && node.tag == "svg") root = node.id;
        outermost.emplace(*it, root);
      }
      if (root != 0) touched.insert(root);
    }
  }
  SvgChurn next;
  bool grew = false;
  for (std::int64_t id : touched) {
    const auto old = churn.counts.find(id);
    const std::uint32_t count = old == churn.counts.end() ? 1 : old->second + 1;
    next.counts.emplace(id, count);
    if (count >= kSvgChurnPromotion && promoted.size() < kPromotedSvgLimit) grew |= promoted.insert(id).second;
  }
  churn = std::move(next);
  if (grew) layer_signature = 0;
}

}  // namespace shadow::queries
