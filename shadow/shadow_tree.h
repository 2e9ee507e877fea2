// The renderer's mirror of a widget's document: nodes addressed by the
// widget's ids and by slots of the node array, the change journal the layout
// step reads, and the running totals the document limits rest on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "css/root_variables.h"
#include "shadow/child_list.h"
#include "shadow/canvas_side.h"
#include "widget-sandbox/json/json.h"

namespace shadow {

using sandbox::JsonValue;
using Pairs = std::vector<std::pair<std::string, std::string>>;

enum class NodeKind : std::uint8_t { kElement = 0, kText = 1, kComment = 2 };

struct ShadowNode {
  std::string tag;  // lower-cased at creation; empty for text and comments
  Pairs attributes;
  Pairs style;       // an important declaration keeps " !important" in its value
  std::string text;  // character data, a style element's sheet, a textarea's value
  ChildList children;
  std::optional<Slot> parent;
  // The levels of the subtree under and including this node, and how many
  // children have each height (ascending heights, flat: most nodes have one
  // or two): kept on every attach and detach, so that a move checks the
  // depth limit without walking what it moves.
  std::uint32_t height = 1;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> child_heights;
  std::int64_t id = 0;
  // The gradient stops of its inline declarations (count_gradient_stops).
  std::uint64_t gradient_stops = 0;
  bool svg = false;
  NodeKind kind = NodeKind::kElement;
};

struct AttributeChange {
  Slot slot = 0;
  std::set<std::string> names;
};

struct ShadowDocument {
  std::vector<std::optional<ShadowNode>> nodes;
  std::vector<Slot> free_slots;
  std::vector<std::int64_t> pending_images;
  // The root's theme and safe-area variables; its flags `dark` and
  // `explicit_theme` are the document's dark scheme and client-theme flags.
  css::RootVariableState root_variables;
  std::string fatal_message;
  std::vector<std::string> diagnostics;
  std::map<std::int64_t, AttributeChange> attribute_changes;
  std::map<std::int64_t, Slot> text_changes;
  bool patchable = true;
  // Ordered maps: the widget chooses the ids, so no hash it could steer.
  std::map<std::int64_t, Slot> live_ids, fixed_ids;
  std::map<std::int64_t, CanvasState> canvases;
  std::uint64_t op_bytes = 0, text_bytes = 0, text_runs = 0, style_rules = 0;
  // Over every element's inline style and every style sheet.
  std::uint64_t gradient_stops = 0;
  bool markup_dirty = false, frozen = false, frozen_fatal = false, stopped = false, paint_limited = false,
       render_pending = false;

  bool dark_scheme() const { return root_variables.dark; }
  bool client_theme_set() const { return root_variables.explicit_theme; }
};

inline constexpr std::size_t kLiveIdLimit = 50000;
inline constexpr std::size_t kAttributeLimit = 4096;
inline constexpr std::size_t kDeclarationLimit = 4096;
inline constexpr std::size_t kTreeDepthLimit = 1024;
inline constexpr std::uint64_t kTextByteLimit = 4194304;
inline constexpr std::uint64_t kTextRunLimit = 100000;
inline constexpr std::uint64_t kStyleRuleLimit = 16384;
// Bytes one element may carry: an attribute value (the largest image
// source), all its attribute names and values together (such a source and
// 256 KiB beside it), one declaration's value, and its inline style's names
// and values together.
inline constexpr std::size_t kAttributeValueLimit = 4194304;
inline constexpr std::size_t kAttributeByteLimit = 4194304 + 262144;
inline constexpr std::size_t kDeclarationValueLimit = 65536;
inline constexpr std::size_t kStyleByteLimit = 262144;
// Stops of one gradient, and of all gradients of the document.
inline constexpr std::uint64_t kGradientStopLimit = 256;
inline constexpr std::uint64_t kGradientStopTotalLimit = 65536;
inline constexpr Slot kRootSlot = 0, kHeadSlot = 1, kBodySlot = 2;

// The slot must be live; a free or out-of-range slot stops with "a live node".
const ShadowNode& shadow_node_at(const ShadowDocument&, Slot);
ShadowNode& shadow_node_at_mut(ShadowDocument&, Slot);
bool shadow_slot_is_live(const ShadowDocument&, Slot);
// live_ids first, then fixed_ids.
std::optional<Slot> shadow_lookup_slot(const ShadowDocument&, std::int64_t id);
// The caller makes sure the id is in neither map.
Slot insert_shadow_node(ShadowDocument&, std::int64_t id, ShadowNode node);
// Binds an id to slot 0, 1 or 2 and merges [name, value] pairs into it.
void adopt_fixed_node(ShadowDocument&, std::int64_t id, Slot fixed_slot, const JsonValue* attrs,
                      std::vector<JsonValue>& violations);
// The [name, value] string pairs of an "attrs" array, event-handler names skipped.
void for_each_attribute_pair(const JsonValue* attrs,
                             const std::function<void(const std::string& name, const std::string& value)>& visit);
void detach_shadow_node(ShadowDocument&, Slot);
// Attaches a detached node to `parent`, before the child `before` (at the
// end when none), and updates the heights above it.
void attach_shadow_node(ShadowDocument&, Slot parent, Slot slot, std::optional<Slot> before);
// Detaches every child of the node; they keep their subtrees.
void detach_shadow_children(ShadowDocument&, Slot);
class OperationContext;
void remove_shadow_subtree(ShadowDocument&, Slot, OperationContext&);
bool shadow_node_is_attached(const ShadowDocument&, Slot);

void note_attribute_change(ShadowDocument&, Slot, std::string_view name);
void note_text_change(ShadowDocument&, bool has_parent, Slot parent, Slot slot);
// Checks and moves text_bytes and text_runs; false (nothing moved) on refusal.
bool update_text_budget(ShadowDocument&, std::string_view old_text, std::string_view new_text);
std::uint64_t count_text_runs(std::string_view text);
std::uint64_t count_style_rules(std::string_view text);
// The stops of the gradient functions in a CSS text, counted by their
// arguments at the function's own level (hints and a direction count too):
// all of them, and the most in one gradient.
struct GradientStops {
  std::uint64_t total = 0, widest = 0;
};
GradientStops count_gradient_stops(std::string_view text);
// Replaces `old_stops` of the document's total by `stops`: "gradient stops"
// when one gradient passes its bound, "gradient limit" when the total would
// pass its bound and grow; nothing moves then. Empty when moved.
std::string_view move_gradient_stops(ShadowDocument&, std::uint64_t old_stops, const GradientStops& stops);
std::string ascii_lowercase_copy(std::string_view text);
// A name of two or more bytes starting with "on" in any letter case.
bool is_event_handler_name(std::string_view name);

// A new document: the three fixed nodes and the light default theme.
ShadowDocument new_shadow_document();
// True when the flag changed.
bool set_dark_color_scheme(ShadowDocument&, bool dark);

}  // namespace shadow
