// A gesture view read from JSON, for the test tool and the tests:
// {"listened":[keys...],"nodes":[[id, parent id or null, touch action or null],...]}.
// The first listed node is the tree's first node (id 0 stands for it); a
// null touch action is a node without an element; a parent id not listed
// leaves the node without a parent.
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "widget-sandbox/gesture/gesture_policy.h"
#include "widget-sandbox/json/json.h"

namespace sandbox::gesture_tool {

// A node's index is its place in the list. Removal only clears a flag, so indices and the id map
// stay valid for the life of the view.
class JsonGestureView final : public GestureTouchView {
 public:
  struct Node {
    std::int64_t id = 0;
    std::optional<std::int64_t> parent;
    std::optional<std::string> action;
    bool live = true;
  };

  JsonGestureView(std::set<std::string, std::less<>> listened, std::vector<Node> nodes)
      : listened_(std::move(listened)), nodes_(std::move(nodes)) {
    // emplace keeps the first entry for a repeated id: with ids 5 and 5, a lookup of 5 gives index
    // 0, while the second node still takes up index 1.
    for (std::size_t i = 0; i < nodes_.size(); ++i) index_.emplace(nodes_[i].id, static_cast<std::uint32_t>(i));
  }

  // None when the text is not of that shape.
  static std::optional<JsonGestureView> parse(const JsonValue& root) {
    if (!root.is_object()) return std::nullopt;
    std::set<std::string, std::less<>> listened;
    // A missing "listened" or "nodes" counts as an empty list; only a value of the wrong type
    // fails the parse.
    if (const JsonValue* l = json_object_get(root, "listened")) {
      if (!l->is_array()) return std::nullopt;
      for (const JsonValue& k : l->as_array()) {
        if (!k.is_string()) return std::nullopt;
        listened.insert(k.as_string());
      }
    }
    std::vector<Node> nodes;
    if (const JsonValue* n = json_object_get(root, "nodes")) {
      if (!n->is_array()) return std::nullopt;
      for (const JsonValue& entry : n->as_array()) {
        if (!entry.is_array() || entry.as_array().size() != 3) return std::nullopt;
        const auto& a = entry.as_array();
        Node node;
        if (!integer(a[0], node.id)) return std::nullopt;
        if (!a[1].is_null()) {
          std::int64_t parent = 0;
          if (!integer(a[1], parent)) return std::nullopt;
          node.parent = parent;
        }
        if (!a[2].is_null()) {
          if (!a[2].is_string()) return std::nullopt;
          node.action = a[2].as_string();
        }
        nodes.push_back(std::move(node));
      }
    }
    return JsonGestureView(std::move(listened), std::move(nodes));
  }

  static bool integer(const JsonValue& v, std::int64_t& out) {
    if (!v.is_number()) return false;
    const double d = v.as_number();
    // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly, so the cast loses
    // nothing. The negated comparison also turns away NaN. 5.0 passes and 5.5 does not, leaving
    // out untouched.
    if (!(std::fabs(d) < 9.0e15) || std::trunc(d) != d) return false;
    out = static_cast<std::int64_t>(d);
    return true;
  }

  void remove(std::int64_t id) {
    // Looks only in the id map, so id 0 does not stand for the first node here, and an unknown id
    // changes nothing.
    if (auto it = index_.find(id); it != index_.end()) nodes_[it->second].live = false;
  }

  bool listens(std::string_view key) const override { return listened_.find(key) != listened_.end(); }
  std::optional<std::uint32_t> node_index(std::int64_t node_id) const override {
    // Answered before the map is searched, so 0 means the first node even when some other node is
    // listed with id 0.
    if (node_id == 0) return nodes_.empty() ? std::nullopt : std::optional<std::uint32_t>(0);
    auto it = index_.find(node_id);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  GestureNode node(std::uint32_t index) const override {
    GestureNode out;
    // An index past the end reads as a node that is not live, which gesture_touch_policy treats as
    // fatal.
    if (index >= nodes_.size()) return GestureNode{false};
    const Node& n = nodes_[index];
    out.live = n.live;
    if (n.parent) {
      // The map was filled in the constructor, so a parent may be listed after its child.
      if (auto it = index_.find(*n.parent); it != index_.end()) {
        out.has_parent = true;
        out.parent_index = it->second;
      }
    }
    // The element is the index plus one, which keeps 0 free for "no element": the node at index 2
    // gets element 3, and touch_action subtracts the one again.
    out.element = n.action ? index + 1 : 0;
    return out;
  }
  std::optional<std::string> touch_action(std::uint32_t element) const override {
    if (element == 0 || element > nodes_.size()) return std::nullopt;
    return nodes_[element - 1].action;
  }

 private:
  // The transparent comparator lets listens search with a string_view without building a string.
  std::set<std::string, std::less<>> listened_;
  std::vector<Node> nodes_;
  std::map<std::int64_t, std::uint32_t> index_;
};

}  // namespace sandbox::gesture_tool
