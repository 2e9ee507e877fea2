// The record builders and the queue: key orders, pointer and form keys, the
// delivery filter, move folding and the fatal gate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "events/event_queue.h"
#include "events/event_records.h"
#include "events/tests/fake_services.h"

namespace events {
namespace {

using testing::json;
using testing::tree_from_ops;
using testing::types_of;

// Sets the keys in the order that the string comparisons below expect. The pointer id is a double
// so that tests can pass ids no 32-bit integer holds.
JsonValue move_record(std::string_view type, double pointer_id, double movement_x, double client_x) {
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "type", type);
  sandbox::json_set_number(r, "clientX", client_x);
  sandbox::json_set_number(r, "movementX", movement_x);
  sandbox::json_set_number(r, "movementY", 0);
  sandbox::json_set_number(r, "pointerId", pointer_id);
  return r;
}

EventsState listening(std::initializer_list<const char*> types) {
  EventsState e;
  for (const char* t : types) e.listened_types.insert(t);
  return e;
}

// Moves are held back until another event arrives, and then leave as one record ahead of it. The
// folded record has the last clientX, 10, and the sum of ten movements of 1. It comes out as
// trusted although the moves were queued with false, while the pointerup keeps its false.
TEST(EventQueue, TenMovesFoldIntoOneBeforeTheNextEvent) {
  EventsState e = listening({"pointermove", "pointerup"});
  std::vector<JsonValue> out;
  for (int i = 1; i <= 10; ++i) queue_event_record(e, false, move_record("pointermove", 1, 1, i), out, false);
  EXPECT_TRUE(out.empty());
  queue_event_record(e, false, json(R"({"type":"pointerup"})"), out, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(sandbox::json_to_string(out[0]),
            R"({"type":"event","ev":{"type":"pointermove","clientX":10,"movementX":10,"movementY":0,"pointerId":1},"trusted":true})");
  EXPECT_EQ(sandbox::json_to_string(out[1]), R"({"type":"event","ev":{"type":"pointerup"},"trusted":false})");
}

// Seven moves give five entries, one for each pair of type and pointer. An entry keeps the place
// of its first move, so the later move of pointer 2 adds 5 to the first entry, for a total of 6,
// instead of opening a new one.
TEST(EventQueue, FoldsPerTypeAndPointerInFirstMoveOrder) {
  EventsState e = listening({"pointermove", "mousemove"});
  std::vector<JsonValue> out;
  queue_event_record(e, false, move_record("pointermove", 2, 1, 0), out, true);
  queue_event_record(e, false, move_record("pointermove", 1, 1, 0), out, true);
  queue_event_record(e, false, move_record("mousemove", 1, 1, 0), out, true);
  queue_event_record(e, false, move_record("pointermove", 2, 5, 0), out, true);
  // Pointer ids outside the 32-bit range or not finite key without overflow.
  queue_event_record(e, false, move_record("pointermove", 2147483649.0, 1, 0), out, true);
  // NaN and 1e300 both fall back to key 0, so they share the fifth entry and their movements add
  // up to 2.
  queue_event_record(e, false, move_record("pointermove", std::numeric_limits<double>::quiet_NaN(), 1, 0), out, true);
  queue_event_record(e, false, move_record("pointermove", 1e300, 1, 0), out, true);
  ASSERT_EQ(e.coalesced.size(), 5u);
  EXPECT_EQ(e.coalesced[0].key, "pointermove:2");
  EXPECT_EQ(e.coalesced[1].key, "pointermove:1");
  EXPECT_EQ(e.coalesced[2].key, "mousemove:1");
  EXPECT_EQ(e.coalesced[3].key, "pointermove:2147483649");
  EXPECT_EQ(e.coalesced[4].key, "pointermove:0");
  EXPECT_EQ(sandbox::json_object_get(e.coalesced[0].record, "movementX")->as_number(), 6);
  EXPECT_EQ(sandbox::json_object_get(e.coalesced[4].record, "movementX")->as_number(), 2);
  // A flush sends the entries in the order they were held and empties the queue.
  flush_coalesced_events(e, out);
  EXPECT_EQ(types_of(out), "pointermove pointermove mousemove pointermove pointermove");
  EXPECT_TRUE(e.coalesced.empty());
}

// Three groups are checked. Click, load and toggle pass with or without a listener, pointerdown
// passes only with one, and focus, blur, change, touchstart and wheel are refused even when
// listened for. Names are compared with case, so "Click" is refused.
TEST(EventQueue, FilterAdmitsTheAllowListNarrowedByListeners) {
  EventsState none;
  EventsState all = listening({"pointerdown", "focus", "blur", "change", "touchstart", "wheel", "load"});
  struct Case {
    const char* type;
    bool without, with;
  };
  for (const Case& c : {Case{"click", true, true}, Case{"load", true, true}, Case{"toggle", true, true},
                        Case{"pointerdown", false, true}, Case{"focus", false, false}, Case{"blur", false, false},
                        Case{"change", false, false}, Case{"touchstart", false, false}, Case{"wheel", false, false},
                        Case{"Click", false, false}, Case{"", false, false}}) {
    EXPECT_EQ(event_type_wanted(none, c.type), c.without) << c.type;
    EXPECT_EQ(event_type_wanted(all, c.type), c.with) << c.type;
  }
  std::vector<JsonValue> out;
  // A frozen document drops even a wanted type. The next two records are dropped because the type
  // is absent or is not a string.
  queue_event_record(all, true, json(R"({"type":"load","targetId":1})"), out, true);
  queue_event_record(all, false, json(R"({"targetId":1})"), out, true);
  queue_event_record(all, false, json(R"({"type":7})"), out, true);
  EXPECT_TRUE(out.empty());
}

TEST(EventRecords, PointerKeysFollowTheTypeAndButtons) {
  const shadow::ShadowDocument doc = tree_from_ops("[]");
  PointerEventInput down;
  // With the origin at (2, 1), client x 5 and y 0 give offsets 3 and -1. Touch identifier 0
  // becomes pointer id 2, and a pressed button gives a pressure of 0.5.
  down.client_x = 5;
  down.buttons = 1;
  down.touch_identifier = 0;
  down.related_id = -4;
  EXPECT_EQ(sandbox::json_to_string(build_pointer_event_record(doc, "pointerdown", 3, down, {2, 1})),
            R"({"type":"pointerdown","targetId":3,"clientX":5,"clientY":0,"pageX":5,"pageY":0,"offsetX":3,"offsetY":-1,)"
            R"("movementX":0,"movementY":0,"button":0,"buttons":1,"detail":0,"modifiers":0,"relatedId":-4,)"
            R"("pointerId":2,"pointerType":"touch","isPrimary":false,"pressure":0.5})");
  PointerEventInput up;
  up.is_mouse = true;
  // The identifier 77 must have no effect, since a mouse has the pointer id 1. With no button down
  // the pressure is 0.
  up.touch_identifier = 77;
  const JsonValue click = build_pointer_event_record(doc, "click", 3, up, {});
  EXPECT_EQ(sandbox::json_object_get(click, "pointerId")->as_number(), 1);
  EXPECT_EQ(sandbox::json_object_get(click, "pressure")->as_number(), 0);
  EXPECT_TRUE(sandbox::json_object_get(click, "defaultActions"));
  // A dblclick has the pointer keys of a click but no defaultActions, and a mousedown has no
  // pointer id at all.
  const JsonValue dbl = build_pointer_event_record(doc, "dblclick", 3, up, {});
  EXPECT_TRUE(sandbox::json_object_get(dbl, "pointerId"));
  EXPECT_FALSE(sandbox::json_object_get(dbl, "defaultActions"));
  EXPECT_FALSE(sandbox::json_object_get(build_pointer_event_record(doc, "mousedown", 3, up, {}), "pointerId"));
  EXPECT_FALSE(sandbox::json_object_get(build_pointer_event_record(doc, "mousedown", 3, up, {}), "relatedId"));
  // Pointer-kind types by their spelling.
  for (const char* t : {"pointer", "pointerup", "gotpointercapture", "lostpointercapture", "contextmenu"})
    EXPECT_TRUE(is_pointer_kind_type(t)) << t;
  // The prefix must be complete, and ending in "pointercapture" is not enough.
  for (const char* t : {"pointe", "mouseup", "xxxxxpointercapture", "toggle"}) EXPECT_FALSE(is_pointer_kind_type(t)) << t;
  // The platform ids at the top of the range do not overflow.
  PointerEventInput top;
  // Touch ids are shifted by 2, so 2147483647 becomes 2147483649, which needs more than 32 bits.
  top.touch_identifier = 2147483647;
  EXPECT_EQ(sandbox::json_object_get(build_pointer_event_record(doc, "pointerup", 3, top, {}), "pointerId")->as_number(),
            2147483649.0);
  top.touch_identifier = 2147483646;
  EXPECT_EQ(dom_pointer_id(top.touch_identifier, false), 2147483648);
}

// Each record is checked at its tail, where checked and value follow the modifiers. The tail also
// shows when neither key is present.
TEST(EventRecords, FormControlsCarryCheckedAndValue) {
  const shadow::ShadowDocument doc = tree_from_ops(R"([
    {"op":"el","id":1,"tag":"input","attrs":[["type","CheckBox"],["checked","no"],["value","a"],["value","b"]]},
    {"op":"el","id":2,"tag":"input","attrs":[["type"," checkbox"]]},
    {"op":"el","id":3,"tag":"select","attrs":[["value","s"]]},
    {"op":"el","id":4,"tag":"button"},
    {"op":"el","id":5,"tag":"textarea"},
    {"op":"el","id":6,"tag":"input","attrs":[["type","radio"]]}])");
  const auto record = [&](std::int64_t id) {
    return sandbox::json_to_string(build_pointer_event_record(doc, "mouseup", id, {}, {}));
  };
  // The type matches without regard to case, the presence of checked counts whatever its value,
  // and the last of two value attributes wins.
  EXPECT_TRUE(record(1).ends_with(R"("modifiers":0,"checked":true,"value":"b"})"));
  // The leading space is not trimmed, so this input is no checkbox and has no checked key. Without
  // a value attribute it has no value key either.
  EXPECT_TRUE(record(2).ends_with(R"("modifiers":0})"));
  EXPECT_TRUE(record(3).ends_with(R"("modifiers":0,"value":"s"})"));
  EXPECT_TRUE(record(4).ends_with(R"("modifiers":0})"));
  // A textarea without a value reports an empty one, unlike an input, which leaves the key out.
  EXPECT_TRUE(record(5).ends_with(R"("modifiers":0,"value":""})"));
  EXPECT_TRUE(record(6).ends_with(R"("modifiers":0,"checked":false})"));
  // An id that is not in the tree still gives a record, without form keys.
  EXPECT_TRUE(record(99).ends_with(R"("modifiers":0})"));
}

}  // namespace
}  // namespace events
