// Pointer, hover and element-method scripts over a hand-made tree with
// rectangles for hit testing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "events/element_methods.h"
#include "events/event_queue.h"
#include "events/focus.h"
#include "events/hover.h"
#include "events/image_events.h"
#include "events/pointer_input.h"
#include "events/tests/fake_services.h"
#include "shadow/node_ops.h"

namespace events {
namespace {

using testing::FakeServices;
using testing::json;
using testing::tree_from_ops;

// body 2 > button 20 > span 21, and a div 22 beside the button.
constexpr std::string_view kTree = R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},
  {"op":"el","id":20,"tag":"button"},{"op":"ins","id":20,"parent":2},
  {"op":"el","id":21,"tag":"span"},{"op":"ins","id":21,"parent":20},
  {"op":"el","id":22,"tag":"div"},{"op":"ins","id":22,"parent":2}])";

// doc and input are declared before services because services is built from references to them,
// and members are initialised in order of declaration.
struct Bench {
  shadow::ShadowDocument doc = tree_from_ops(kTree);
  InputState input;
  FakeServices services{input, doc};
  Bench() {
    // The span's box lies inside the button's and comes later, so 15,15 hits 21 and 50,50 hits 20.
    // Between 100 and 200 across nothing is hit.
    services.boxes = {{20, 0, 0, 100, 100}, {21, 10, 10, 20, 20}, {22, 200, 0, 50, 50}};
    for (const char* t : {"pointerdown", "pointerup", "pointermove", "pointercancel", "contextmenu"})
      input.events.listened_types.insert(t);
  }
  // "type:target" of every record, then "|" between samples.
  std::string run(const std::vector<PointerInput>& samples) {
    // A sample with no records leaves only its bar. Input state stays in the Bench, so a later run
    // continues the gesture of an earlier one.
    std::string s;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (i > 0) s += " |";
      for (const JsonValue& r : handle_pointer_input(input, doc, services, samples[i])) {
        const JsonValue* ev = sandbox::json_object_get(r, "ev");
        if (ev == nullptr) {
          s += " " + sandbox::json_object_get(r, "type")->as_string();
        } else {
          s += " " + sandbox::json_object_get(*ev, "type")->as_string() + ":" +
               sandbox::json_write_number(sandbox::json_object_get(*ev, "targetId")->as_number());
        }
      }
    }
    return s;
  }
};

// Phases as the cases use them: 0 down, 1 move, 2 up, 7 cancel. The id can be set so that one test
// can drive several pointers.
PointerInput touch(std::int32_t phase, double x, double y, std::int32_t id = 3) {
  return {phase, x, y, id, true, false, 0, 0};
}
PointerInput mouse(std::int32_t phase, double x, double y, std::int32_t button = 0) {
  return {phase, x, y, 1, true, true, 0, button};
}

TEST(PointerInput, ScriptsGiveTheirRecords) {
  struct Case {
    const char* name;
    std::vector<PointerInput> samples;
    const char* records;
  };
  // Moves are held back and come out with the up, several as one: the touch that goes 50, 61, 50
  // gives a single pointermove. It gives no click, because 11 px left the slop and coming back
  // does not undo that, while a mouse drag still clicks. Down on 20 and up on 21, or the reverse,
  // clicks 20, which holds both points; the siblings 20 and 22 give no click. A point that is not
  // finite gives no record, but a finite one that hits nothing still gives gesture.
  const std::vector<Case> cases = {
      {"tap", {touch(0, 50, 50), touch(2, 50, 50)}, " gesture pointerdown:20 | pointerup:20 click:20"},
      {"touch out of the slop and back",
       {touch(0, 50, 50), touch(1, 61, 50), touch(1, 50, 50), touch(2, 50, 50)},
       " gesture pointerdown:20 | | | pointermove:20 pointerup:20"},
      {"mouse drag clicks where it ends",
       {mouse(0, 50, 50), mouse(1, 80, 50), mouse(2, 80, 50)},
       " gesture pointerdown:20 | | pointermove:20 pointerup:20 click:20"},
      {"button then child", {mouse(0, 50, 50), mouse(2, 15, 15)}, " gesture pointerdown:20 | pointerup:21 click:20"},
      {"child then parent", {mouse(0, 15, 15), mouse(2, 50, 50)}, " gesture pointerdown:21 | pointerup:20 click:20"},
      {"siblings", {mouse(0, 50, 50), mouse(2, 210, 10)}, " gesture pointerdown:20 | pointerup:22"},
      {"secondary button", {mouse(0, 50, 50, 2), mouse(2, 50, 50, 2)}, " gesture pointerdown:20 | pointerup:20"},
      {"move without a down", {touch(1, 50, 50), touch(2, 50, 50)}, " |"},
      {"cancel", {touch(0, 50, 50), touch(7, 50, 50)}, " gesture pointerdown:20 | pointercancel:20"},
      {"a touch keeps its down target", {touch(0, 50, 50), touch(1, 220, 10), touch(2, 220, 10)},
       " gesture pointerdown:20 | | pointermove:20 pointerup:20"},
      {"not finite", {touch(0, std::nan(""), 5), touch(0, 5, INFINITY)}, " |"},
      {"nothing hit", {touch(0, 1e300, -1e300), touch(2, 1e300, -1e300)}, " gesture |"},
      {"second finger", {touch(0, 50, 50), {0, 15, 15, 4, false, false, 0, 0}, {2, 15, 15, 4, false, false, 0, 0}},
       " gesture pointerdown:20 | pointerdown:21 | pointerup:21"},
  };
  for (const Case& c : cases) {
    Bench b;
    EXPECT_EQ(b.run(c.samples), c.records) << c.name;
  }
}

TEST(PointerInput, MovesCountFromTheLastProducedMove) {
  Bench b;
  std::vector<JsonValue> all;
  // The move to 55 is only 5 px from the down, gives no record and does not become the new
  // reference, so the move to 62 reports 12 from 50. The one to 65,51 then reports 3 and 1 from
  // 62,50.
  for (const PointerInput& p : {touch(0, 50, 50), touch(1, 55, 50), touch(1, 62, 50), touch(1, 65, 51)}) {
    for (JsonValue& r : handle_pointer_input(b.input, b.doc, b.services, p)) all.push_back(std::move(r));
    // Flushed after every sample so that the moves to 62 and 65 stay two records instead of
    // merging into one.
    flush_coalesced_events(b.input.events, all);
  }
  std::vector<std::pair<double, double>> moves;
  for (const JsonValue& r : all) {
    const JsonValue* ev = sandbox::json_object_get(r, "ev");
    if (ev && sandbox::json_object_get(*ev, "type")->as_string() == "pointermove")
      moves.emplace_back(sandbox::json_object_get(*ev, "movementX")->as_number(),
                         sandbox::json_object_get(*ev, "movementY")->as_number());
  }
  EXPECT_EQ(moves, (std::vector<std::pair<double, double>>{{12, 0}, {3, 1}}));
}

TEST(PointerInput, MouseAsTouchAndTheHeldPointer) {
  Bench b;
  // After this message a mouse sample with id 1 is reported as pointer 3 of type touch. With
  // bubble on, a secondary down also ends its records with a menu action.
  apply_listen_message(b.input, json(R"({"type":"arbitrate","bubble":true,"touch":true})"));
  const auto first = handle_pointer_input(b.input, b.doc, b.services, mouse(0, 50, 50));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_TRUE(sandbox::json_to_string(first[1]).find(R"("pointerId":3,"pointerType":"touch")") != std::string::npos);
  handle_pointer_input(b.input, b.doc, b.services, mouse(2, 50, 50));
  const auto secondary = handle_pointer_input(b.input, b.doc, b.services, mouse(0, 50, 50, 2));
  EXPECT_EQ(sandbox::json_to_string(secondary.back()),
            R"({"type":"bubble","action":"menu","gesture":"menu-click","x":50,"y":50,"edge":false})");
  // A claimed hold: the first move after 500 ms delivers contextmenu, and the up no click.
  Bench h;
  // Bit 16 of the policy claims the hold. The clock starts at 1000 and the down is taken then, so
  // at 1600 the next move comes 600 ms after it.
  h.services.policy = 1u << 16;
  EXPECT_EQ(h.run({touch(0, 50, 50)}), " gesture pointerdown:20");
  h.services.clock = 1600;
  EXPECT_EQ(h.run({touch(1, 50, 50), touch(2, 50, 50)}), " contextmenu:20 | pointerup:20");
}

TEST(PointerInput, PointerTableIsBoundedAndReplacesItsIds) {
  Bench b;
  // The second down with id 5 replaces the first entry: 210,10 lies in the div, so the down target
  // becomes 22.
  b.run({touch(0, 50, 50, 5), touch(0, 210, 10, 5)});
  ASSERT_EQ(b.input.events.pointer_states.size(), 1u);
  EXPECT_EQ(b.input.events.pointer_states.at(5).down_target, 22);
  // A hundred more ids exceed the table. Once it is full new ids are not stored, so 164, the 66th
  // id to arrive, is missing while 5 keeps its place.
  for (std::int32_t id = 100; id < 200; ++id) b.run({{0, 50, 50, id, false, false, 0, 0}});
  EXPECT_EQ(b.input.events.pointer_states.size(), kMaxPointers);
  EXPECT_FALSE(b.input.events.pointer_states.contains(164));
  EXPECT_EQ(b.run({{0, 50, 50, 5, false, false, 0, 0}}), " pointerdown:20");  // a known id still goes down
}

TEST(PointerInput, StoppedDocumentIgnoresInput) {
  Bench b;
  b.run({touch(0, 50, 50)});
  b.doc.frozen = true;
  // Even the up of a pointer that went down before the freeze gives nothing.
  EXPECT_EQ(b.run({touch(2, 50, 50), touch(0, 50, 50)}), " |");
}

TEST(Hover, CrossingsAndCursor) {
  Bench b;
  for (const char* t : {"pointerover", "pointerout", "pointerenter", "pointerleave", "mouseover"})
    b.input.events.listened_types.insert(t);
  // With left at 1 the pointer counts as gone, although 0,0 lies inside the button's box.
  const auto hover = [&](std::int32_t left, double x, double y) {
    std::string s;
    for (const JsonValue& r : handle_hover_input(b.input, b.doc, b.services, {left, x, y, 0})) {
      const JsonValue& ev = *sandbox::json_object_get(r, "ev");
      s += " " + sandbox::json_object_get(ev, "type")->as_string() + ":" +
           sandbox::json_write_number(sandbox::json_object_get(ev, "targetId")->as_number());
      if (const JsonValue* rel = sandbox::json_object_get(ev, "relatedId"))
        s += "/" + sandbox::json_write_number(rel->as_number());
    }
    std::vector<JsonValue> moves;  // not looked at here
    // Empties the queue so that a merged move does not carry over into a later sample.
    flush_coalesced_events(b.input.events, moves);
    return s;
  };
  // Enter events run from the outermost element in, leave events from the innermost out. Going
  // from 21 to 20 leaves only 21 and enters nothing, because the pointer is still inside 20.
  EXPECT_EQ(hover(0, 15, 15), " pointerover:21 mouseover:21 pointerenter:1 pointerenter:2 pointerenter:20 pointerenter:21");
  EXPECT_EQ(hover(0, 50, 50), " pointerout:21/20 pointerleave:21 pointerover:20/21 mouseover:20/21");
  EXPECT_EQ(hover(0, 51, 50), "");
  EXPECT_EQ(hover(1, 0, 0), " pointerout:20 pointerleave:20 pointerleave:2 pointerleave:1");
  EXPECT_EQ(hover(1, 0, 0), "");
  // The cursor text is trimmed and lowercased, and an empty one becomes auto. A frozen document
  // gives auto as well, even though the stored text is still Grab.
  for (const auto& [stored, shown] : std::vector<std::pair<std::string, std::string>>{
           {" POINTER ", "pointer"}, {"", "auto"}, {"\tGrab\n", "grab"}}) {
    b.services.cursor = stored;
    EXPECT_EQ(hover_cursor(b.doc, b.services), shown);
  }
  b.doc.frozen = true;
  EXPECT_EQ(hover_cursor(b.doc, b.services), "auto");
}

// A text field at 30 inside a div 31, a password field 32, and a disabled one 33.
constexpr std::string_view kFields = R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},
  {"op":"el","id":30,"tag":"input","attrs":[["value","\ud83d\ude00ab"],["maxlength"," -4"]]},{"op":"ins","id":30,"parent":2},
  {"op":"el","id":32,"tag":"input","attrs":[["type","PASSWORD"]]},{"op":"ins","id":32,"parent":2},
  {"op":"el","id":33,"tag":"input","attrs":[["disabled",""]]},{"op":"ins","id":33,"parent":2},
  {"op":"el","id":34,"tag":"textarea"},{"op":"ins","id":34,"parent":2},
  {"op":"el","id":40,"tag":"b"},{"op":"ins","id":40,"parent":34},{"op":"el","id":41,"tag":"b"},{"op":"ins","id":41,"parent":40},
  {"op":"el","id":42,"tag":"b"},{"op":"ins","id":42,"parent":41},{"op":"el","id":43,"tag":"b"},{"op":"ins","id":43,"parent":42},
  {"op":"el","id":44,"tag":"b"},{"op":"ins","id":44,"parent":43},{"op":"el","id":45,"tag":"b"},{"op":"ins","id":45,"parent":44},
  {"op":"el","id":50,"tag":"input"}])";

TEST(Focus, FindsUsableFieldsWithinFiveAncestors) {
  const shadow::ShadowDocument doc = tree_from_ops(kFields);
  // 44 is five levels below the textarea 34 and still finds it; 45 is six below and finds nothing.
  // 32 is a password field, 33 is disabled, 50 was never inserted and 999 does not exist.
  for (const auto& [node, field] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {30, 30}, {32, 0}, {33, 0}, {34, 34}, {44, 34}, {45, 0}, {50, 0}, {999, 0}}) {
    EXPECT_EQ(find_text_field(doc, node), field) << node;
  }
}

TEST(ElementMethods, FocusGateSelectionAndValue) {
  shadow::ShadowDocument doc = tree_from_ops(kFields);
  InputState input;
  FakeServices services(input, doc);
  std::vector<JsonValue> out;
  // Activation is kept in seconds and the clock in milliseconds: at 2000 the gap is 1.5 s and
  // focus is refused, at 1000 it is 0.5 s and focus is granted.
  input.last_activation_s = 0.5;
  services.clock = 2000;  // 1.5 s after the last input
  call_element_method(input, doc, services, 30, "focus", JsonValue(), out);
  EXPECT_EQ(input.events.edit.focused_id, 0);
  services.clock = 1000;
  call_element_method(input, doc, services, 30, "focus", JsonValue(), out);
  const EditState& e = input.events.edit;
  ASSERT_EQ(e.focused_id, 30);
  EXPECT_EQ(e.input_type, "text");
  EXPECT_EQ(e.max_length, -1);
  call_element_method(input, doc, services, 30, "select", JsonValue(), out);
  EXPECT_EQ(e.selection_end, 4);  // an emoji is two units
  // The value has 4 units, so 99 is cut to 4. An end before the start moves up to it, 3 and 1
  // becoming 3 and 3; a negative start becomes 0, and an end that is missing or not a number lands
  // on the start.
  const auto range = [&](std::string_view args) {
    call_element_method(input, doc, services, 30, "setSelectionRange", json(args), out);
    return std::make_pair(e.selection_start, e.selection_end);
  };
  EXPECT_EQ(range("[2,99]"), std::make_pair(2, 4));
  EXPECT_EQ(range("[3,1]"), std::make_pair(3, 3));
  EXPECT_EQ(range("[-3]"), std::make_pair(0, 0));
  EXPECT_EQ(range("[1e300,\"x\"]"), std::make_pair(4, 4));
  const std::uint64_t generation = e.generation;
  // Writing the value already there leaves the generation alone; a different one raises it and
  // resets the selection start to -1.
  set_focused_value(input, 30, e.value);
  EXPECT_EQ(e.generation, generation);
  set_focused_value(input, 30, "new");
  EXPECT_EQ(e.value, "new");
  EXPECT_EQ(e.selection_start, -1);
  EXPECT_GT(e.generation, generation);
  // Refocusing only moves the generation; removing the field resets the state at the next pass.
  focus_text_field(input, doc, services, 30, out);
  EXPECT_EQ(e.value, "new");
  shadow::testing::PlainOperationContext context;
  std::vector<JsonValue> violations;
  shadow::apply_node_ops(doc, json(R"([{"op":"rm","id":30}])"), context, violations);
  refresh_edit_state(input, doc, services);
  EXPECT_EQ(e.focused_id, 0);
  EXPECT_TRUE(out.empty());  // no focus record is ever delivered
}

TEST(ElementMethods, MaxlengthReadsLeadingDigits) {
  // Leading spaces are skipped and too large a number stops at the largest int32. A negative
  // number gives -1, but text with no digits gives 0.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::int32_t>>{
           {"12x", 12}, {"-4", -1}, {"abc", 0}, {" 99999999999", 2147483647}}) {
    // The text goes into the JSON unescaped, so a case must not contain quotes or backslashes.
    shadow::ShadowDocument doc = tree_from_ops(
        R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},{"op":"el","id":30,"tag":"input","attrs":[["maxlength",")" +
        text + R"("]]},{"op":"ins","id":30,"parent":2}])");
    InputState input;
    FakeServices services(input, doc);
    std::vector<JsonValue> out;
    focus_text_field(input, doc, services, 30, out);
    EXPECT_EQ(input.events.edit.max_length, expected) << text;
  }
}

TEST(ImageEvents, LoadErrorAndWaitingOnce) {
  shadow::ShadowDocument doc = tree_from_ops(R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},
    {"op":"el","id":60,"tag":"img","attrs":[["src","a"]]},{"op":"el","id":61,"tag":"img","attrs":[["src","b"]]},
    {"op":"el","id":62,"tag":"img","attrs":[["src","c"]]},{"op":"el","id":63,"tag":"img"}])");
  InputState input;
  FakeServices services(input, doc);
  services.images["a"] = {true, 1, 48, 0};
  services.images["b"] = {true, 2, 0, 0};
  // Image a has a width and gives load even with height 0. b is known but has no size, so 61 waits
  // under 2, the second value of its state, and only once although listed three times. c has no
  // entry and gives error; 63 has no src and 999 no element, so neither gives a record.
  doc.pending_images = {60, 61, 62, 63, 61, 61, 999};
  std::vector<JsonValue> out;
  process_pending_images(input, doc, services, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(sandbox::json_to_string(out[0]),
            R"({"type":"event","ev":{"type":"load","targetId":60,"naturalWidth":48,"naturalHeight":0},"trusted":true})");
  EXPECT_EQ(sandbox::json_to_string(out[1]), R"({"type":"event","ev":{"type":"error","targetId":62},"trusted":true})");
  EXPECT_EQ(input.events.waiting.at(2), std::vector<std::int64_t>{61});
  EXPECT_TRUE(doc.pending_images.empty());
  // 60 gave a load above, so the empty result here comes from the freeze.
  doc.pending_images = {60};
  doc.frozen = true;
  out.clear();
  process_pending_images(input, doc, services, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace events
