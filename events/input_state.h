// The input side's state of one widget, held by the renderer and touched on
// the renderer thread only: active pointers, the gesture of the primary
// pointer, the event queue's coalesced moves and filters, the focused text
// field, the text rows with the selection, and the hover record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cstd/keyed_hash.h"
#include "widget-sandbox/json/json.h"

namespace events {

using sandbox::JsonValue;

struct EventOrigin {
  float x = 0, y = 0;
};

// One pointer sample as the dispatcher decodes it.
struct PointerInput {
  std::int32_t phase = 0;  // 0 down, 1 move, 2 up, anything else a cancel
  double x = 0, y = 0;
  std::int32_t pointer_id = 0;
  bool is_primary = false, is_mouse = false;
  std::int32_t modifiers = 0, button = 0;
};

// One hover sample: left = 0 is a move over the widget, anything else a leave.
struct HoverInput {
  std::int32_t left = 0;
  double x = 0, y = 0;
  std::int32_t modifiers = 0;
};

// One active pointer, from its down to its up or cancel.
struct PointerRecord {
  EventOrigin origin;
  double down_x = 0, down_y = 0;
  double last_x = 0, last_y = 0;
  std::int64_t down_target = 0;
  std::int64_t capture_target = 0;
  double prev_x = 0, prev_y = 0;
  std::int32_t pointer_id = 0;
  std::int32_t modifiers = 0;
  std::int32_t button = 0;
  bool moved = false;
  bool is_primary = false;
  bool mouse_like = false;
  bool held = false;
  bool is_touch = false;
};

// What the record builder takes of one pointer sample.
struct PointerEventInput {
  double client_x = 0, client_y = 0;
  std::int64_t related_id = 0;
  double movement_x = 0, movement_y = 0;
  std::int32_t touch_identifier = 0;
  std::int32_t button = 0;
  std::int32_t buttons = 0;
  std::int32_t modifiers = 0;
  std::int32_t detail = 0;
  bool is_primary = false;
  bool is_mouse = false;
};

enum GestureKind : std::uint8_t { kPress = 0, kTap = 1, kDoubleTap = 2, kHold = 3, kDragX = 4, kDragY = 5, kMenuClick = 6 };
enum ClientAction : std::uint8_t { kActionMenu = 0, kActionSwipe = 1, kActionScroll = 2, kActionBack = 3, kActionNone = 4 };
enum GestureOwner : std::uint8_t { kUndecided = 0, kWidget = 1, kClient = 2 };
enum WidgetEvent : std::uint8_t { kWidgetDblclick = 0, kWidgetContextmenu = 1, kWidgetNothing = 2 };

struct GestureState {
  std::uint64_t tap_pending = 0;
  double tap_time = 0;
  double tap_x = 0, tap_y = 0;
  double down_time = 0;
  double down_x = 0, down_y = 0;
  std::uint8_t kind = kPress;
  std::uint8_t action = kActionNone;
  std::uint8_t mouse = 0;
  std::uint8_t owner = kUndecided;
  std::uint8_t claim_x = 0, claim_y = 0, claim_hold = 0;
  std::uint8_t edge = 0;
  std::uint8_t double_tap_candidate = 0;
  std::uint8_t progress = 0;  // 0 within the slop, 1 moved beyond, 2 finished
  std::int32_t gesture_pointer = -1;
};

struct GestureDecision {
  std::uint8_t hand_over = 0;
  std::uint8_t edge = 0;
  std::uint8_t widget_event = kWidgetNothing;
  std::uint8_t action = kActionNone;
  std::uint8_t kind = kPress;
};

struct GestureClaims {
  bool x = false, y = false, hold = false;
};

// The drawing metrics of a text field.
struct FieldMetrics {
  std::string font_family;
  std::array<float, 4> box{};
  std::array<float, 4> second_box{};
  float line_metric = 16.0f;
  float font_size = 0;
  std::int32_t font_weight = 400;
  std::array<std::uint8_t, 4> color{0, 0, 0, 255};
  std::int32_t alignment = 0;
  bool displayed = false;
  bool second = false;
};

struct EditState {
  std::int64_t focused_id = 0;
  std::uint64_t generation = 0;
  std::string value;
  std::string placeholder;
  std::string input_type;
  bool is_textarea = false;
  bool readonly = false;
  std::int32_t max_length = -1;
  std::int32_t selection_start = -1, selection_end = -1;
  std::string value_at_focus;
  FieldMetrics metrics;
};

// A 2D affine transform as six 32-bit floats: x' = a x + c y + e, y' = b x + d y + f.
struct RowTransform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
};

// One laid-out run of text.
struct TextRow {
  std::string text;
  std::unordered_map<std::uint64_t, float> width_cache;
  std::int64_t node_id = 0;
  std::uint64_t start = 0;
  float x = 0, y = 0, width = 0, height = 0;
  std::uint64_t font = 0;
  RowTransform transform;
  std::uint64_t layer = 0;
  std::int32_t block = 0;
  bool selectable = false;
  bool line_break = false;
  bool painted = false;
};

struct TextPosition {
  std::int64_t node = 0;
  std::uint64_t offset = 0;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// (document identifier, layout serial, render-tree builds, revision).
using RowStamp = std::array<std::uint64_t, 4>;

struct CoalescedEntry {
  std::string key;
  JsonValue record;
};

struct EventsState {
  std::vector<CoalescedEntry> coalesced;
  cstd::KeyedSet<std::string> listened_types;
  cstd::KeyedSet<std::string> prevented_keys;
  std::map<std::int32_t, PointerRecord> pointer_states;
  EditState edit;
  std::uint64_t edit_counter = 0;
  std::vector<TextRow> rows;
  std::optional<RowStamp> rows_stamp;
  TextPosition anchor, focus;
  bool selectable = false;
  std::optional<std::array<std::uint64_t, 2>> selectable_stamp;
  std::unordered_map<std::int32_t, std::vector<std::int64_t>> waiting;
};

struct HoverRecord {
  std::int64_t node = 0;
  double x = 0, y = 0;
  bool resting = false;  // the pointer rests at x, y: it moved there and has not left
};

struct InputState {
  EventsState events;
  GestureState gesture;
  bool hand_over = false, mouse_as_touch = false, right_to_left = false;  // "arbitrate": bubble, touch, rtl
  double last_activation_s = 0;
  std::int32_t click_count = 1, selection_pointer = -1;
  HoverRecord hover;
  // The resize-observed nodes with the size last reported for each.
  std::map<std::int64_t, std::optional<std::array<float, 2>>> resize_observed;
};

}  // namespace events
