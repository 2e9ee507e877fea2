/*
 * Carries a batch of operations over into state that outlives it: a canvas list rebuilt from the
 * document, and two sets of promoted ids. The trackers take ids from the batch but look them up in
 * the document, so they must run on the tree the batch left behind. They add to the promoted sets
 * and never remove from them. The layer signature is zeroed only when a set has really grown.
 */
#include "shadow/queries/bookkeeping.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "cstd/keyed_hash.h"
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
    std::unordered_map<Slot, std::int64_t, cstd::KeyedHash> outermost;
    std::vector<Slot> path;
    for (const JsonValue& op : *list) {
      const bool insert = query_text(op, "op") == "ins";
      // An insertion counts against the parent that receives the node; other operations count
      // against the node they name.
      const std::int64_t target = query_id_number(sandbox::json_object_get(op, insert ? "parent" : "id"));
      const std::optional<Slot> found = shadow_lookup_slot(doc, target);
      if (!found) continue;
      path.clear();
      std::int64_t root = 0;
      // Climbs until it meets a node with a known answer, which also covers everything above it,
      // or runs out of parents.
      for (std::optional<Slot> at = found; at; at = shadow_node_at(doc, *at).parent) {
        if (const auto known = outermost.find(*at); known != outermost.end()) {
          root = known->second;
          break;
        }
        path.push_back(*at);
      }
      // Walks back down from the top, so the first svg met wins and nested ones inherit it: with
      // svg 5 around svg 7, node 7 is recorded under 5.
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const ShadowNode& node = shadow_node_at(doc, *it);
        if (root == 0 && node.kind == NodeKind::kElement && node.tag == "svg") root = node.id;
        outermost.emplace(*it, root);
      }
      if (root != 0) touched.insert(root);
    }
  }
  // Holds just the roots touched by this batch. A root that is missed once loses its count and
  // starts again at 1.
  SvgChurn next;
  bool grew = false;
  for (std::int64_t id : touched) {
    const auto old = churn.counts.find(id);
    const std::uint32_t count = old == churn.counts.end() ? 1 : old->second + 1;
    next.counts.emplace(id, count);
    // Inserting an id that is already promoted reports false, so a root that keeps changing does
    // not reset the signature again.
    if (count >= kSvgChurnPromotion && promoted.size() < kPromotedSvgLimit) grew |= promoted.insert(id).second;
  }
  churn = std::move(next);
  if (grew) layer_signature = 0;
}

void track_insertions(std::set<std::uint64_t>& promoted, std::uint64_t& layer_signature, const ShadowDocument& doc,
                      const JsonValue& ops) {
  const JsonValue::Array* list = ops.if_array();
  if (!list) return;
  // Sets make a child inserted twice under the same parent count once.
  std::map<std::int64_t, std::set<std::int64_t>> children;
  for (const JsonValue& op : *list) {
    if (query_text(op, "op") != "ins") continue;
    const std::int64_t child = query_id_number(sandbox::json_object_get(op, "id"));
    const std::int64_t parent = query_id_number(sandbox::json_object_get(op, "parent"));
    if (child != 0 && parent > 0) children[parent].insert(child);
  }
  bool grew = false;
  for (const auto& [parent, inserted] : children) {
    if (inserted.size() < kInsertionPromotion || promoted.size() >= kInsertionPromotedLimit) continue;
    const std::optional<Slot> at = shadow_lookup_slot(doc, parent);
    if (!at) continue;
    // Only the children the batch left under the parent count.
    const std::size_t under = std::count_if(inserted.begin(), inserted.end(), [&](std::int64_t child) {
      const std::optional<Slot> c = shadow_lookup_slot(doc, child);
      return c && shadow_node_at(doc, *c).parent == at;
    });
    if (under >= kInsertionPromotion) grew |= promoted.insert(static_cast<std::uint64_t>(parent)).second;
  }
  if (grew) layer_signature = 0;
}

}  // namespace shadow::queries
