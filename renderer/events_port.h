// What the renderer's pointer services need of the widget document's input
// handling: listeners, the building and queueing of DOM event records, the
// pointer tracking records and the press, the gesture arbitration and the
// touch-policy view. The renderer holds one port; until the input handling
// joins, a port that knows no listeners and no pointers stands in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "widget-sandbox/gesture/gesture_policy.h"
#include "widget-sandbox/json/json.h"

namespace renderer {

// One pointer or mouse event as input handling asks for it.
struct PointerEventRequest {
  double x = 0, y = 0;            // client position
  double last_x = 0, last_y = 0;  // the previous position, for movement
  std::int32_t button = 0;        // 2: the secondary button
  std::int32_t pointer_id = 0;    // handed on
  std::int32_t pointer_kind = 0;  // handed on
  std::int32_t modifiers = 0;     // the platform's modifier bits, unchanged
  bool from_touch = false;      // mouse input made from a touch
  bool default_action = false;  // the press may start a default action the script can prevent
};

// The fields of one pointer or mouse event record.
struct PointerEventFields {
  double client_x = 0, client_y = 0;
  std::int32_t button = 0;
  std::int32_t buttons = 0;
  double movement_x = 0, movement_y = 0;
  std::int32_t detail = 0;
  std::int32_t modifiers = 0;
  std::int32_t pointer_id = 0;
  std::int32_t pointer_kind = 0;
};

// A pointer's tracking record, as far as the long press reads and writes it.
struct PointerTrack {
  std::int64_t target = 0;      // the pointer's current target node; 0 none
  PointerEventRequest request;  // its last request; x and y are its own point
  bool long_press = false;      // set when the long press fired
};

// The pressed pointer and what its press asks for when it is held.
struct PressRecord {
  std::int32_t pointer_id = -1;  // negative: no pointer is pressed
  double press_time_ms = 0;
  bool long_press_candidate = false;
  bool context_menu = false;  // a held press opens the context menu
  bool arbitrate = false;     // a held press goes to the gesture arbitration
};

struct TouchStart {
  double x = 0, y = 0;
  std::int32_t pointer_id = 0;
};

class EventsPort {
 public:
  virtual ~EventsPort() = default;
  virtual void note_touch_start(const TouchStart& touch) = 0;
  virtual bool event_type_wanted(std::string_view type, std::int64_t target) = 0;
  virtual sandbox::JsonValue build_pointer_event_record(std::string_view type, std::int64_t target,
                                                        const PointerEventFields& fields, double x, double y) = 0;
  virtual void queue_event_record(bool stopped, sandbox::JsonValue event, std::vector<sandbox::JsonValue>& list,
                                  bool default_gate) = 0;
  virtual std::int32_t click_count() const = 0;
  virtual PressRecord pressed() const = 0;
  virtual PointerTrack* pointer_track(std::int32_t pointer_id) = 0;
  virtual void arbitrate_gesture(std::int32_t pointer_id, const PressRecord& press,
                                 std::vector<sandbox::JsonValue>& list) = 0;
  // None until the widget's listeners and touch-action can be read: no claim.
  virtual const sandbox::GestureTouchView* touch_view() = 0;
};

// The port of a renderer without input handling: nothing is listened to, no
// pointer is tracked or pressed, and no gesture is claimed.
class NoEventsPort final : public EventsPort {
 public:
  void note_touch_start(const TouchStart&) override {}
  bool event_type_wanted(std::string_view, std::int64_t) override { return false; }
  sandbox::JsonValue build_pointer_event_record(std::string_view, std::int64_t, const PointerEventFields&, double,
                                                double) override {
    return {};
  }
  void queue_event_record(bool, sandbox::JsonValue, std::vector<sandbox::JsonValue>&, bool) override {}
  std::int32_t click_count() const override { return 0; }
  PressRecord pressed() const override { return {}; }
  PointerTrack* pointer_track(std::int32_t) override { return nullptr; }
  void arbitrate_gesture(std::int32_t, const PressRecord&, std::vector<sandbox::JsonValue>&) override {}
  const sandbox::GestureTouchView* touch_view() override { return nullptr; }
};

}  // namespace renderer
