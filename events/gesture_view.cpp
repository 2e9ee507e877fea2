/*
 * Answers the touch policy's questions from the shadow tree and the layout. A node id becomes a
 * slot index, the index a node with its parent link, and the node's element number leads back
 * through the slot to the id the layout knows.
 */
#include "events/gesture_view.h"

#include "folia/widget/item_queries.h"

namespace events {

bool GestureView::listens(std::string_view key) const { return keys_.contains(std::string(key)); }

std::optional<std::uint32_t> GestureView::node_index(std::int64_t node_id) const {
  return shadow::shadow_lookup_slot(doc_, node_id);
}

sandbox::GestureNode GestureView::node(std::uint32_t index) const {
  sandbox::GestureNode n;
  n.live = shadow::shadow_slot_is_live(doc_, index);
  if (!n.live) return n;
  const shadow::ShadowNode& s = shadow::shadow_node_at(doc_, index);
  n.has_parent = s.parent.has_value();
  // The 0 stored for a missing parent is also a possible slot index, so has_parent must be read
  // first.
  n.parent_index = s.parent.value_or(0);
  // The element is named by its node id's slot; 0 stands for no element.
  n.element = index + 1;
  return n;
}

std::optional<std::string> GestureView::touch_action(std::uint32_t element) const {
  if (element == 0 || layout_ == nullptr || !layout_->document) return std::nullopt;
  const shadow::Slot slot = element - 1;
  if (!shadow::shadow_slot_is_live(doc_, slot)) return std::nullopt;
  const std::int64_t id = shadow::shadow_node_at(doc_, slot).id;
  return folia::node_touch_action(&*layout_->document, *layout_->names, layout_->node_map, id);
}

}  // namespace events
