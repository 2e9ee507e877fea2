/*
 * Keeps the node array, the id maps, the subtree heights, the change journal and the document's
 * running totals in step while nodes are inserted, moved, changed and removed. Nodes link to each
 * other by slot, and a freed slot is reused, so a slot is good only while its node lives.
 * Attaching and detaching pass height changes up the parent links; removal also gives back what a
 * node added to the totals. The budget functions check before they store, so a refusal leaves the
 * totals as they were.
 */
#include "shadow/shadow_tree.h"

#include <algorithm>

#include "css/values.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "shadow/node_properties.h"
#include "shadow/operation_context.h"

namespace shadow {

bool shadow_slot_is_live(const ShadowDocument& document, Slot slot) {
  return slot < document.nodes.size() && document.nodes[slot].has_value();
}

const ShadowNode& shadow_node_at(const ShadowDocument& document, Slot slot) {
  if (!shadow_slot_is_live(document, slot)) kelvo::fatal("a live node");
  return *document.nodes[slot];
}

ShadowNode& shadow_node_at_mut(ShadowDocument& document, Slot slot) {
  if (!shadow_slot_is_live(document, slot)) kelvo::fatal("a live node");
  return *document.nodes[slot];
}

std::optional<Slot> shadow_lookup_slot(const ShadowDocument& document, std::int64_t id) {
  if (auto it = document.live_ids.find(id); it != document.live_ids.end()) return it->second;
  if (auto it = document.fixed_ids.find(id); it != document.fixed_ids.end()) return it->second;
  return std::nullopt;
}

// Appending may reallocate the node array, so references from shadow_node_at or shadow_node_at_mut
// must not be kept across this call. The new node is not linked to a parent here;
// attach_shadow_node does that.
Slot insert_shadow_node(ShadowDocument& document, std::int64_t id, ShadowNode node) {
  node.id = id;
  Slot slot;
  if (!document.free_slots.empty()) {
    // The slot freed last is reused first.
    slot = document.free_slots.back();
    document.free_slots.pop_back();
    document.nodes[slot] = std::move(node);
  } else {
    slot = static_cast<Slot>(document.nodes.size());
    document.nodes.emplace_back(std::move(node));
  }
  document.live_ids[id] = slot;
  return slot;
}

bool is_event_handler_name(std::string_view name) {
  // Setting bit 0x20 folds the ASCII capitals, so "onclick", "ONLOAD" and a bare "on" all match.
  return name.size() >= 2 && (name[0] | 0x20) == 'o' && (name[1] | 0x20) == 'n';
}

void adopt_fixed_node(ShadowDocument& document, std::int64_t id, Slot fixed_slot, const JsonValue* attrs,
                      std::vector<JsonValue>& violations) {
  ShadowNode& node = shadow_node_at_mut(document, fixed_slot);
  // A fixed node answers to one id at a time: its former id must stop resolving to this slot. Id 0
  // means it had none yet.
  if (node.id != 0 && node.id != id) document.fixed_ids.erase(node.id);
  node.id = id;
  document.fixed_ids[id] = fixed_slot;
  for_each_attribute_pair(attrs, [&](const std::string& name, const std::string& value) {
    // Style text goes to the inline declarations instead of the attribute list. For other names
    // the size check comes first, so a refused value changes nothing; only a name that could not
    // be assigned in place is appended, and past kAttributeLimit it is dropped.
    if (name == "style") {
      report_refusal(violations, set_inline_style_text(document, node, value));
    } else if (!report_refusal(violations, attribute_size_refusal(node, name, value)) &&
               !assign_attribute(node, name, value) && node.attributes.size() < kAttributeLimit) {
      node.attributes.emplace_back(name, value);
    }
  });
}

void for_each_attribute_pair(const JsonValue* attrs,
                             const std::function<void(const std::string& name, const std::string& value)>& visit) {
  // A null pointer or a value that is not an array visits nothing. Malformed entries are skipped
  // one by one, so the pairs after them still count; elements past the second are ignored.
  const JsonValue::Array* pairs = attrs ? attrs->if_array() : nullptr;
  if (!pairs) return;
  for (const JsonValue& pair : *pairs) {
    const JsonValue::Array* entry = pair.if_array();
    if (!entry || entry->size() < 2) continue;
    const std::string* name = (*entry)[0].if_string();
    const std::string* value = (*entry)[1].if_string();
    if (name && value && !is_event_handler_name(*name)) visit(*name, *value);
  }
}

namespace {

// A child of `parent` changed height from `before` to `after` (0: no child
// before or after); the heights above follow as far as they change.
void update_heights(ShadowDocument& document, std::optional<Slot> parent, std::uint32_t before, std::uint32_t after) {
  while (parent) {
    ShadowNode& node = shadow_node_at_mut(document, *parent);
    auto& heights = node.child_heights;
    const auto at = [&heights](std::uint32_t h) {
      return std::lower_bound(heights.begin(), heights.end(), h, [](const auto& e, std::uint32_t v) { return e.first < v; });
    };
    if (before != 0) {
      auto it = at(before);
      if (it != heights.end() && it->first == before && --it->second == 0) heights.erase(it);
    }
    if (after != 0) {
      // Searched again because the erase above may have shifted the entries.
      auto it = at(after);
      if (it != heights.end() && it->first == after) {
        ++it->second;
      } else {
        heights.insert(it, {after, 1});
      }
    }
    const std::uint32_t was = node.height;
    // The tally is in ascending order, so its last entry is the tallest child. An empty tally
    // means a leaf, of height 1.
    node.height = heights.empty() ? 1 : heights.back().first + 1;
    // Ancestors depend on this node only through its height, so nothing above can change.
    if (node.height == was) return;
    before = was;
    after = node.height;
    parent = node.parent;
  }
}

}  // namespace

void detach_shadow_node(ShadowDocument& document, Slot slot) {
  ShadowNode& node = shadow_node_at_mut(document, slot);
  // Nodes without a parent, such as ones already detached, are left alone.
  if (!node.parent) return;
  const Slot parent = *node.parent;
  shadow_node_at_mut(document, parent).children.erase(slot);
  node.parent.reset();
  // The node keeps its own height and subtree, so attaching it again needs no recount.
  update_heights(document, parent, node.height, 0);
}

// The node must be detached first, or its former parent would go on listing and counting it. The
// parent must lie outside the node's own subtree, since walks up the parent links end only at a
// node without a parent or where nothing changes. The depth limit is not checked here.
void attach_shadow_node(ShadowDocument& document, Slot parent, Slot slot, std::optional<Slot> before) {
  ShadowNode& node = shadow_node_at_mut(document, slot);
  node.parent = parent;
  shadow_node_at_mut(document, parent).children.insert_before(slot, before);
  update_heights(document, parent, 0, node.height);
}

void detach_shadow_children(ShadowDocument& document, Slot slot) {
  ShadowNode& node = shadow_node_at_mut(document, slot);
  const std::vector<Slot> former = node.children.take_all();
  for (Slot child : former) shadow_node_at_mut(document, child).parent.reset();
  const std::uint32_t was = node.height;
  node.child_heights.clear();
  node.height = 1;
  // One update covers all the children at once, instead of a walk upwards for each. A height of 1
  // means there were none, so nothing above changes.
  if (was != 1) update_heights(document, node.parent, was, 1);
}

namespace {

// The subtractions of a removed node; neither total moves when one would go below zero.
void release_node_totals(ShadowDocument& document, const ShadowNode& node) {
  if (node.kind == NodeKind::kText || (node.kind == NodeKind::kElement && node.tag == "textarea")) {
    std::uint64_t bytes = node.text.size(), runs = count_text_runs(node.text);
    if (bytes <= document.text_bytes && runs <= document.text_runs) {
      document.text_bytes -= bytes;
      document.text_runs -= runs;
    }
  }
  if (node.kind == NodeKind::kElement && node.tag == "style") {
    std::uint64_t rules = count_style_rules(node.text);
    document.style_rules -= std::min(rules, document.style_rules);
  }
  // A style element can hold stops in two places: its inline declarations, already counted in the
  // node, and its sheet text, counted here.
  std::uint64_t stops = node.gradient_stops;
  if (node.kind == NodeKind::kElement && node.tag == "style") stops += count_gradient_stops(node.text).total;
  document.gradient_stops -= std::min(stops, document.gradient_stops);
}

}  // namespace

// Cuts the links below the given node but does not take the node out of its parent's child list or
// heights; detach it first, or the parent would keep a freed slot. Example: slot 5 with children 6
// and 7 is freed in the order 6, 7, 5, so the next insert gets slot 5.
void remove_shadow_subtree(ShadowDocument& document, Slot slot, OperationContext& context) {
  // Depth first, children in order, each node freed after its descendants:
  // an explicit work list stands in for the recursion.
  struct Frame {
    Slot slot;
    std::vector<Slot> children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  auto enter = [&](Slot s) {
    ShadowNode& node = shadow_node_at_mut(document, s);
    // Canvases are stored by node id, and id 0 stands for no id, so it is not looked up.
    if (auto it = document.canvases.find(node.id); node.id != 0 && it != document.canvases.end()) {
      document.canvases.erase(it);
      context.forget_canvas(node.id);
    }
    context.forget_resize_observation(node.id);
    release_node_totals(document, node);
    Frame frame{s, node.children.take_all(), 0};
    for (Slot child : frame.children) shadow_node_at_mut(document, child).parent.reset();
    stack.push_back(std::move(frame));
  };
  enter(slot);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children.size()) {
      // The child is copied and the index advanced before enter, which pushes onto the stack and
      // may move the frame that `top` refers to.
      Slot child = top.children[top.next++];
      enter(child);
      continue;
    }
    Slot done = top.slot;
    stack.pop_back();
    std::int64_t id = shadow_node_at(document, done).id;
    // The id is dropped only if it still maps to this slot, so an entry that points to another
    // node survives.
    if (auto it = document.live_ids.find(id); it != document.live_ids.end() && it->second == done) {
      document.live_ids.erase(it);
    }
    // Slots 0 to 2 are never freed, so the root, head and body slots stay live.
    if (done > kBodySlot) {
      document.nodes[done].reset();
      document.free_slots.push_back(done);
    }
  }
}

// Climbs the parent links, so the cost grows with the node's depth. A node in a detached subtree
// ends at a top without a parent and gives false.
bool shadow_node_is_attached(const ShadowDocument& document, Slot slot) {
  while (slot != kRootSlot) {
    const ShadowNode& node = shadow_node_at(document, slot);
    if (!node.parent) return false;
    slot = *node.parent;
  }
  return true;
}

void note_attribute_change(ShadowDocument& document, Slot slot, std::string_view name) {
  // Once patchable is false there is no use in journalling more, and changes in detached subtrees
  // are not recorded.
  if (!document.patchable || !shadow_node_is_attached(document, slot)) return;
  const ShadowNode& node = shadow_node_at(document, slot);
  // data- attributes are read by selectors at most: the layout step decides
  // whether the document's sheets let it skip the page text.
  bool patched_name = name == "src" || name == "class" || name == "style" || name.starts_with("data-");
  // SVG elements may journal any attribute name; other elements only the names above. Anything
  // else gives up patching for the whole document.
  if (node.kind != NodeKind::kElement || (!patched_name && !node.svg)) {
    document.patchable = false;
    return;
  }
  // Entries are kept by node id and names form a set, so repeated changes to one attribute
  // collapse into one.
  AttributeChange& change = document.attribute_changes[node.id];
  change.slot = slot;
  change.names.emplace(name);
}

void note_text_change(ShadowDocument& document, bool has_parent, Slot parent, Slot slot) {
  if (!has_parent || !document.patchable || !shadow_node_is_attached(document, parent)) return;
  if (shadow_node_at(document, slot).kind != NodeKind::kText) {
    document.patchable = false;
    return;
  }
  // Recorded under the parent, not the text node: edits to several text children of one element
  // leave a single entry.
  document.text_changes[shadow_node_at(document, parent).id] = parent;
}

// Counts alternating stretches of blanks (bytes up to 0x20) and other bytes: "ab cd" has 3. Bytes
// from 0xE0 up, which lead three- and four-byte UTF-8 characters, add one each, so two such
// characters in a row count 3. Empty text has 0.
std::uint64_t count_text_runs(std::string_view text) {
  std::uint64_t runs = 0;
  int previous = -1;
  for (char c : text) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative and pass for
    // blanks.
    auto b = static_cast<unsigned char>(c);
    int cls = b <= 0x20 ? 0 : 1;
    if (cls != previous) ++runs;
    if (b >= 0xE0) ++runs;
    previous = cls;
  }
  return runs;
}

bool update_text_budget(ShadowDocument& document, std::string_view old_text, std::string_view new_text) {
  auto moved = [](std::uint64_t total, std::uint64_t less, std::uint64_t more) {
    return (total >= less ? total - less : 0) + more;
  };
  std::uint64_t bytes = moved(document.text_bytes, old_text.size(), new_text.size());
  std::uint64_t runs = moved(document.text_runs, count_text_runs(old_text), count_text_runs(new_text));
  // A total over its limit is refused only if it grows, so a document already past the limit can
  // still shrink: 100010 runs may become 100005. Both totals are checked before either is stored.
  if (bytes > kTextByteLimit && bytes > document.text_bytes) return false;
  if (runs > kTextRunLimit && runs > document.text_runs) return false;
  document.text_bytes = bytes;
  document.text_runs = runs;
  return true;
}

std::uint64_t count_style_rules(std::string_view text) {
  // Counts opening braces without parsing, so "@media print{a{}}" counts 2, and a brace inside a
  // string or a comment counts too.
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '{'));
}

GradientStops count_gradient_stops(std::string_view text) {
  constexpr std::string_view kName = "gradient(";
  GradientStops stops;
  std::size_t i = 0;
  while (i + kName.size() <= text.size()) {
    if (!css::css_equals_lower(text.substr(i, kName.size()), kName)) {
      ++i;
      continue;
    }
    i += kName.size();
    // One more than the commas at the gradient's own level: "linear-gradient(red, rgb(0,0,0),
    // blue)" gives 3, as the commas inside rgb() are deeper. Empty parentheses still count 1.
    std::uint64_t arguments = 1;
    // Escapes and quoted strings are stepped over so that their commas and parentheses do not
    // count. An unclosed gradient ends with the text; an escape at the very end can leave i one
    // past the size, which the outer loop's condition handles.
    for (int depth = 1; i < text.size() && depth > 0; ++i) {
      const char c = text[i];
      if (c == '\\') {
        ++i;
      } else if (c == '"' || c == '\'') {
        for (++i; i < text.size() && text[i] != c; ++i)
          if (text[i] == '\\') ++i;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      } else if (c == ',' && depth == 1) {
        ++arguments;
      }
    }
    stops.total += arguments;
    stops.widest = std::max(stops.widest, arguments);
  }
  return stops;
}

std::string_view move_gradient_stops(ShadowDocument& document, std::uint64_t old_stops, const GradientStops& stops) {
  if (stops.widest > kGradientStopLimit) return "gradient stops";
  // The old share is taken off first, never below zero. With a total of 65530, replacing 4 stops
  // by 12 gives 65538, which is over 65536 and growing, so it is refused.
  const std::uint64_t total = document.gradient_stops - std::min(document.gradient_stops, old_stops) + stops.total;
  if (total > kGradientStopTotalLimit && total > document.gradient_stops) return "gradient limit";
  document.gradient_stops = total;
  return {};
}

std::string ascii_lowercase_copy(std::string_view text) { return css::css_lower(text); }

}  // namespace shadow
