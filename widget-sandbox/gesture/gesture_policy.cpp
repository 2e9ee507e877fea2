/*
 * Judges a widget's hold on horizontal touch moves from its listeners and the touch-action texts
 * above a node. gesture_touch_policy asks the view for listeners on the node itself, then collects
 * the texts from the node up to the root, and only then judges them. Each text goes through
 * trimmed_lower before has_horizontal_pan looks for its keywords. Nothing is kept between calls.
 */
#include "widget-sandbox/gesture/gesture_policy.h"

#include <set>
#include <vector>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace sandbox {
namespace {

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

std::string trimmed_lower(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool has_horizontal_pan(std::string_view text) {
  constexpr std::string_view kPan = "pan-";
  // Going on from at + 1 gives a later match its chance: in "xpan-x pan-left" the hit at 1 follows
  // a word byte and is skipped, and the one at 7 counts.
  for (std::size_t at = text.find(kPan); at != std::string_view::npos; at = text.find(kPan, at + 1)) {
    if (at > 0 && is_word_byte(text[at - 1])) continue;
    const std::string_view rest = text.substr(at + kPan.size());
    for (std::string_view keyword : {std::string_view("x"), std::string_view("left"), std::string_view("right")}) {
      if (rest.substr(0, keyword.size()) != keyword) continue;
      if (rest.size() == keyword.size() || !is_word_byte(rest[keyword.size()])) return true;
    }
  }
  return false;
}

std::uint32_t gesture_touch_policy(const GestureTouchView& view, std::int64_t node_id) {
  const std::string id = std::to_string(node_id);
  bool claims_x = view.listens(id + ":pointerdown") || view.listens(id + ":touchstart");

  // The touch actions from the node up to the root; a tree whose parents
  // loop ends the walk at the first node met twice.
  std::vector<std::string> actions;
  std::optional<std::uint32_t> index = view.node_index(node_id);
  std::set<std::uint32_t> seen;
  while (index && seen.insert(*index).second) {
    const GestureNode node = view.node(*index);
    // The walk finishes before any text is judged, so a dead ancestor is fatal even when a nearer
    // node says "none".
    if (!node.live) kelvo::fatal("a live node");
    if (std::optional<std::string> action = view.touch_action(node.element)) actions.push_back(std::move(*action));
    index = node.has_parent ? std::optional<std::uint32_t>(node.parent_index) : std::nullopt;
  }

  for (const std::string& raw : actions) {
    const std::string action = trimmed_lower(raw);
    if (action.empty() || action == "auto" || action == "manipulation") continue;
    // Returns both bits, 0x10001, whatever the nearer nodes allowed.
    if (action == "none") return kGestureClaimsX | kGestureTouchNone;
    // Only ever sets the claim, so a "pan-x" elsewhere on the walk cannot take it back.
    if (!has_horizontal_pan(action)) claims_x = true;
  }
  return claims_x ? kGestureClaimsX : 0u;
}

}  // namespace sandbox
