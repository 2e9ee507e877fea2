// The gesture touch policy: whether a widget takes horizontal moves on the
// node under a pointer going down, and whether a touch-action of "none"
// holds the touch, from the widget's listeners and the touch-action of the
// node and its ancestors. The renderer side implements the view over its
// shadow tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

struct GestureNode {
  bool live = true;
  bool has_parent = false;
  std::uint32_t parent_index = 0;
  std::uint32_t element = 0;
};

class GestureTouchView {
 public:
  virtual ~GestureTouchView() = default;
  virtual bool listens(std::string_view key) const = 0;                            // "<node id>:<event type>"
  virtual std::optional<std::uint32_t> node_index(std::int64_t node_id) const = 0;  // the tree's two id maps; id 0 is the first node
  virtual GestureNode node(std::uint32_t index) const = 0;
  virtual std::optional<std::string> touch_action(std::uint32_t element) const = 0;  // none for element 0
};

inline constexpr std::uint32_t kGestureClaimsX = 1u;
inline constexpr std::uint32_t kGestureTouchNone = 1u << 16;

// Whether a touch-action text holds a horizontal pan keyword (pan-x,
// pan-left, pan-right) as a whole word.
bool has_horizontal_pan(std::string_view text);

// Bit 0: the widget takes horizontal moves; bits 16-23: 1 when a touch-action of "none" was met.
std::uint32_t gesture_touch_policy(const GestureTouchView& view, std::int64_t node_id);

}  // namespace sandbox
