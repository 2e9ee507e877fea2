/*
 * Walks the shadow tree with an explicit work list instead of recursion, so a deep tree does not
 * use up the call stack. Ancestor checks follow parent links upwards.
 */
#include "shadow/tree_walks.h"

namespace shadow {

namespace {

// Pushes the children so that they come off the work list in order.
void push_children(const ShadowNode& node, std::vector<Slot>& work) {
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) work.push_back(*it);
}

}  // namespace

void collect_subtree_ids(const ShadowDocument& document, Slot slot, bool with_descendants,
                         std::vector<std::int64_t>& ids) {
  std::vector<Slot> work{slot};
  while (!work.empty()) {
    const ShadowNode& node = shadow_node_at(document, work.back());
    work.pop_back();
    // The limit counts entries already in ids, and a full list stops the adding, not the walk.
    if (node.id != 0 && ids.size() < kSubtreeIdLimit) ids.push_back(node.id);
    if (with_descendants) push_children(node, work);
  }
}

void collect_style_elements(const ShadowDocument& document, Slot slot, std::vector<Slot>& slots,
                            std::string& texts) {
  std::vector<Slot> work{slot};
  while (!work.empty()) {
    Slot s = work.back();
    work.pop_back();
    const ShadowNode& node = shadow_node_at(document, s);
    if (node.kind != NodeKind::kElement) continue;
    if (node.tag == "style") {
      slots.push_back(s);
      texts += node.text;
      // Keeps boundaries visible: "a" and "b" give a different string from a single "ab".
      texts += '\x01';
      continue;
    }
    push_children(node, work);
  }
}

bool shadow_has_ancestor_id(const ShadowDocument& document, Slot slot, std::int64_t id) {
  // Starts at the parent, so a node does not count as its own ancestor.
  for (std::optional<Slot> s = shadow_node_at(document, slot).parent; s; s = shadow_node_at(document, *s).parent) {
    if (shadow_node_at(document, *s).id == id) return true;
  }
  return false;
}

}  // namespace shadow
