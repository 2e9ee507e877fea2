/*
 * Recomputes from the nodes what the document keeps as running state (id maps, free list, parent
 * links, heights, totals) and reports the first difference as a sentence. The checks build on each
 * other: ids and free slots come first, then each slot with its links, and the document's totals
 * last, once the node loop has summed them. The second function prints the same state in a fixed
 * text form, which tests compare as strings. Neither one changes the document.
 */
#include "shadow/testing/invariants.h"

#include <map>
#include <set>

#include "shadow/testing/plain_context.h"

namespace shadow::testing {

namespace {

std::string slot_text(Slot s) { return std::to_string(s); }

std::optional<std::string> check_id_map(const ShadowDocument& document, const std::map<std::int64_t, Slot>& ids,
                                        std::string_view which) {
  for (const auto& [id, slot] : ids) {
    // Liveness is tested first because the next check dereferences the node.
    if (!shadow_slot_is_live(document, slot)) {
      return std::string(which) + " id " + std::to_string(id) + " names the free slot " + slot_text(slot);
    }
    if (document.nodes[slot]->id != id) {
      return std::string(which) + " id " + std::to_string(id) + " names slot " + slot_text(slot) + " of id " +
             std::to_string(document.nodes[slot]->id);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_shadow_invariants(const ShadowDocument& document) {
  // Live and fixed ids sit in separate maps, but both must lead to a live slot whose node carries
  // the same id.
  if (auto broken = check_id_map(document, document.live_ids, "live")) return broken;
  if (auto broken = check_id_map(document, document.fixed_ids, "fixed")) return broken;
  // A set drops duplicates, so a free list of 5, 7, 5 gives a set of two against a list of three.
  std::set<Slot> free(document.free_slots.begin(), document.free_slots.end());
  if (free.size() != document.free_slots.size()) return std::string("a slot is free twice");
  for (Slot s : free) {
    // The slots up to the body's are permanent and must not be handed out again.
    if (s <= kBodySlot || shadow_slot_is_live(document, s)) return "free_slots holds slot " + slot_text(s);
  }
  std::uint64_t text_bytes = 0, text_runs = 0, style_rules = 0, gradient_stops = 0;
  for (Slot s = 0; s < document.nodes.size(); ++s) {
    if (!document.nodes[s]) {
      // An empty slot that is not on the free list could not be reused.
      if (!free.contains(s)) return "slot " + slot_text(s) + " is lost";
      continue;
    }
    const ShadowNode& node = *document.nodes[s];
    // Together with the map check above, this makes live ids and the slots past the body match one
    // to one.
    if (s > kBodySlot) {
      auto it = document.live_ids.find(node.id);
      if (it == document.live_ids.end() || it->second != s) return "slot " + slot_text(s) + " has no live id";
    }
    // A textarea keeps its content in its own text field, so it counts like a text node. Text in
    // other elements, such as a style element, stays out of these two sums.
    if (node.kind == NodeKind::kText || (node.kind == NodeKind::kElement && node.tag == "textarea")) {
      text_bytes += node.text.size();
      text_runs += count_text_runs(node.text);
    }
    if (node.kind == NodeKind::kElement && node.tag == "style") {
      style_rules += count_style_rules(node.text);
      gradient_stops += count_gradient_stops(node.text).total;
    }
    // Inline declarations are counted twice over: against the node's own number here, and then as
    // part of the document total, where style element texts are added.
    std::uint64_t own_stops = 0;
    for (const auto& declaration : node.style) own_stops += count_gradient_stops(declaration.second).total;
    if (own_stops != node.gradient_stops) {
      return "slot " + slot_text(s) + " keeps " + std::to_string(node.gradient_stops) + " gradient stops, has " +
             std::to_string(own_stops);
    }
    gradient_stops += own_stops;
    for (Slot child : node.children) {
      if (!shadow_slot_is_live(document, child)) return "slot " + slot_text(s) + " has the free child " + slot_text(child);
      if (document.nodes[child]->parent != s) return "child " + slot_text(child) + " does not name its parent " + slot_text(s);
      // A child listed twice would pass both the liveness and the parent test.
      if (std::count(node.children.begin(), node.children.end(), child) != 1) {
        return "child " + slot_text(child) + " occurs twice in slot " + slot_text(s);
      }
    }
    // Rebuilds the height counts from the children, sorted by height as the kept list must be.
    // Children of heights 1, 1 and 3 give the pairs (1, 2) and (3, 1) and a height of 4; a node
    // without children has height 1.
    std::map<std::uint32_t, std::uint32_t> heights;
    for (Slot child : node.children) ++heights[document.nodes[child]->height];
    const std::uint32_t height = heights.empty() ? 1 : heights.rbegin()->first + 1;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> counted(heights.begin(), heights.end());
    if (counted != node.child_heights || height != node.height) {
      return "slot " + slot_text(s) + " keeps height " + std::to_string(node.height) + ", has " + std::to_string(height);
    }
    // The reverse of the child check: a node that names a parent must be in that parent's list. A
    // detached node has no parent and passes.
    if (node.parent) {
      if (!shadow_slot_is_live(document, *node.parent)) return "slot " + slot_text(s) + " has a free parent";
      const auto& siblings = document.nodes[*node.parent]->children;
      if (std::find(siblings.begin(), siblings.end(), s) == siblings.end()) {
        return "slot " + slot_text(s) + " is missing from its parent's children";
      }
    }
    // Levels up to the top; a walk longer than the array is a cycle.
    std::size_t levels = 1;
    // The node itself is level 1 of the count, so a child of the root is at level 2. In a detached
    // subtree the count starts from that subtree's own top.
    for (std::optional<Slot> p = node.parent; p; p = document.nodes[*p]->parent) {
      if (++levels > document.nodes.size()) return "a cycle through slot " + slot_text(s);
    }
    if (levels > kTreeDepthLimit) return "slot " + slot_text(s) + " is at level " + std::to_string(levels);
  }
  if (text_bytes != document.text_bytes) return "text_bytes " + std::to_string(document.text_bytes) + " counts " + std::to_string(text_bytes);
  if (text_runs != document.text_runs) return "text_runs " + std::to_string(document.text_runs) + " counts " + std::to_string(text_runs);
  if (style_rules != document.style_rules) return "style_rules " + std::to_string(document.style_rules) + " counts " + std::to_string(style_rules);
  if (gradient_stops != document.gradient_stops) {
    return "gradient_stops " + std::to_string(document.gradient_stops) + " counts " + std::to_string(gradient_stops);
  }
  return std::nullopt;
}

// Slots are printed in index order and free ones are left out, so equal documents give equal text.
// A dash stands for no parent, no children or an empty journal part.
std::string shadow_tree_lines(const ShadowDocument& document) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string out;
  for (Slot s = 0; s < document.nodes.size(); ++s) {
    if (!document.nodes[s]) continue;
    const ShadowNode& node = *document.nodes[s];
    out += "slot " + slot_text(s) + " #" + std::to_string(node.id) + ' ';
    if (node.kind == NodeKind::kText) {
      out += "#text " + quote_text(node.text);
    } else if (node.kind == NodeKind::kComment) {
      out += "#comment " + quote_text(node.text);
    } else {
      out += node.tag;
      if (!node.text.empty()) out += ' ' + quote_text(node.text);
    }
    out += " parent=" + (node.parent ? slot_text(*node.parent) : std::string("-"));
    out += " children=";
    if (node.children.empty()) out += '-';
    for (auto it = node.children.begin(); it != node.children.end(); ++it) {
      if (it != node.children.begin()) out += ',';
      out += slot_text(*it);
    }
    out += '\n';
  }
  out += "counts live=" + std::to_string(document.live_ids.size()) + " fixed=" +
         std::to_string(document.fixed_ids.size()) + " free=" + std::to_string(document.free_slots.size()) +
         " text_bytes=" + std::to_string(document.text_bytes) + " text_runs=" + std::to_string(document.text_runs) +
         " style_rules=" + std::to_string(document.style_rules) + " op_bytes=" + std::to_string(document.op_bytes) +
         " canvases=" + std::to_string(document.canvases.size()) + '\n';
  out += std::string("flags patchable=") + flag(document.patchable) + " markup_dirty=" + flag(document.markup_dirty) +
         " stopped=" + flag(document.stopped) + " frozen=" + flag(document.frozen) +
         " frozen_fatal=" + flag(document.frozen_fatal) + " render_pending=" + flag(document.render_pending) + '\n';
  out += "journal attributes=";
  if (document.attribute_changes.empty()) out += '-';
  bool first = true;
  // Names of one id are joined by a plus and ids by a semicolon, as in 7:src+title;9:id.
  for (const auto& [id, change] : document.attribute_changes) {
    if (!first) out += ';';
    first = false;
    out += std::to_string(id) + ':';
    bool first_name = true;
    for (const std::string& name : change.names) {
      if (!first_name) out += '+';
      first_name = false;
      out += name;
    }
  }
  out += " texts=";
  if (document.text_changes.empty()) out += '-';
  first = true;
  // Only the id is printed; the slot is visible in the lines above.
  for (const auto& [id, slot] : document.text_changes) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(id);
  }
  out += '\n';
  for (const std::string& d : document.diagnostics) out += "diagnostic " + quote_text(d) + '\n';
  return out;
}

}  // namespace shadow::testing
