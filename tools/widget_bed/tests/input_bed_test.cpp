// The input bed end to end: pointer, hover, details, focus, selection and
// image scripts over a laid-out page, with the exact records they print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/selection_paint.h"
#include "events/text_rows.h"
#include "tools/widget_bed/input_bed.h"

namespace widget_bed {
namespace {

// The page that most scripts here start from. Box 10 covers x 20 to 120 and y 30 to 80; its child
// 11 covers x 25 to 35 and y 35 to 45; box 12 covers x 200 to 250 and y 30 to 80. Expected targets
// and offsets below follow from these numbers, so moving a box changes many of them. The odd case
// and spacing of the cursor value on 12 are deliberate input for the cursor test.
const std::string kSetup =
    R"(ops [{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"body"},)"
    R"({"op":"el","id":10,"tag":"div","attrs":[["style","position:absolute;left:20px;top:30px;width:100px;height:50px"]]},)"
    R"({"op":"ins","id":10,"parent":2},)"
    R"({"op":"el","id":11,"tag":"span","attrs":[["style","position:absolute;left:5px;top:5px;width:10px;height:10px"]]},)"
    R"({"op":"ins","id":11,"parent":10},)"
    R"({"op":"el","id":12,"tag":"div","attrs":[["style","position:absolute;left:200px;top:30px;width:50px;height:50px;cursor: POINTER "]]},)"
    R"({"op":"ins","id":12,"parent":2}])"
    "\n";

// The record a press prints when the widget claims no gesture. Presses on selectable text print
// "x":true instead, so they cannot use this constant.
const std::string kClaim = R"(out {"type":"gesture","wants":false,"x":false,"y":false,"hold":false})";

// What the lines print after the setup's own output.
std::string after_setup(const std::string& lines) {
  // Each run_bed call starts a fresh bed, so the setup's output can be measured on its own and
  // then cut off the front of the combined run. The comparison guards the cut: it holds only while
  // the setup prints the same in both runs.
  const std::string setup = run_bed(kSetup);
  const std::string all = run_bed(kSetup + lines);
  EXPECT_EQ(all.substr(0, setup.size()), setup);
  return all.substr(setup.size());
}

// Every line gets a newline, the last one too, as in the bed's output; an empty list gives an
// empty string.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The search moves on by one character after a hit, so overlapping matches count separately: "aa"
// is found twice in "aaa". The needle must not be empty.
std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The fields are phase, x, y, id, primary, mouse, modifiers and button. Phase 0 is a down, 1 a
// move and 2 an up; a mouse field of 0 makes it a touch. This tap has id 7, lands in box 10 and
// lifts when the clock reads 1100, the time later taps are measured from.
const std::string kTap = "pointer 0 50 50 7 1 0 0 0\nclock 1100\npointer 2 50 50 7 1 0 0 0\n";

// The click arrives although it is not listened for, and after the up pair. Touch id 7 is reported
// as pointerId 9, two higher, and the offsets are 50-20=30 and 50-30=20 from the corner of box 10.
// The mouse twins carry no pointer fields.
TEST(InputBed, TouchTapGivesDownUpAndClick) {
  EXPECT_EQ(after_setup(R"(listen ["pointerdown","pointerup","mousedown","mouseup"])" "\n" + kTap),
            join({kClaim,
                  R"(out {"type":"event","ev":{"type":"pointerdown","targetId":10,"clientX":50,"clientY":50,"pageX":50,"pageY":50,"offsetX":30,"offsetY":20,"movementX":0,"movementY":0,"button":0,"buttons":1,"detail":0,"modifiers":0,"pointerId":9,"pointerType":"touch","isPrimary":true,"pressure":0.5},"trusted":false})",
                  R"(out {"type":"event","ev":{"type":"mousedown","targetId":10,"clientX":50,"clientY":50,"pageX":50,"pageY":50,"offsetX":30,"offsetY":20,"movementX":0,"movementY":0,"button":0,"buttons":1,"detail":0,"modifiers":0},"trusted":false})",
                  R"(out {"type":"event","ev":{"type":"pointerup","targetId":10,"clientX":50,"clientY":50,"pageX":50,"pageY":50,"offsetX":30,"offsetY":20,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":0,"modifiers":0,"pointerId":9,"pointerType":"touch","isPrimary":true,"pressure":0},"trusted":true})",
                  R"(out {"type":"event","ev":{"type":"mouseup","targetId":10,"clientX":50,"clientY":50,"pageX":50,"pageY":50,"offsetX":30,"offsetY":20,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":0,"modifiers":0},"trusted":true})",
                  R"(out {"type":"event","ev":{"type":"click","targetId":10,"clientX":50,"clientY":50,"pageX":50,"pageY":50,"offsetX":30,"offsetY":20,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":1,"modifiers":0,"pointerId":9,"pointerType":"touch","isPrimary":true,"pressure":0,"defaultActions":true},"trusted":true})"}));
}

TEST(InputBed, SecondTapWithinTheWindowIsADoubleTapAndAThirdIsPlain) {
  // The second down comes at 1300, 200 ms after the first up, and 10 px right and 5 px down of it,
  // which still pairs the two.
  const std::string second =
      "listen [\"dblclick\"]\nclock 1300\npointer 0 60 55 7 1 0 0 0\nclock 1350\npointer 2 60 55 7 1 0 0 0\n";
  // The third down is only 150 ms after the second up, yet it starts a new count: a completed
  // double tap is not extended.
  const std::string out = after_setup(kTap + second + "clock 1500\npointer 0 60 55 7 1 0 0 0\nclock 1550\npointer 2 60 55 7 1 0 0 0\n");
  const std::string dblclick =
      R"(out {"type":"event","ev":{"type":"dblclick","targetId":10,"clientX":60,"clientY":55,"pageX":60,"pageY":55,"offsetX":40,"offsetY":25,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":2,"modifiers":0,"pointerId":9,"pointerType":"touch","isPrimary":true,"pressure":0},"trusted":true})";
  EXPECT_EQ(count(out, dblclick), 1u) << out;
  // The opening quote in the needle keeps "dblclick" from matching, so this counts only the second
  // tap's click, with its detail of 2.
  EXPECT_EQ(count(out, R"("type":"click","targetId":10,"clientX":60,"clientY":55,"pageX":60,"pageY":55,"offsetX":40,"offsetY":25,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":2)"), 1u);
  EXPECT_EQ(count(out, R"("detail":1,)"), 2u);  // the first and the third tap
  // 301 ms after the first up: a plain tap.
  const std::string late = after_setup(kTap + "listen [\"dblclick\"]\nclock 1401\npointer 0 60 55 7 1 0 0 0\npointer 2 60 55 7 1 0 0 0\n");
  // The script does listen for dblclick here, so a count of zero means that none was made, not
  // that it was filtered out.
  EXPECT_EQ(count(late, "dblclick"), 0u);
  EXPECT_EQ(count(late, R"("detail":1,)"), 2u);
}

// The press at 27,37 is on child 11 and the release at 47,37 is on its parent 10, so the click
// goes to 10, the nearest element holding both.
TEST(InputBed, MouseDragFoldsMovesAndClicksTheCommonAncestor) {
  std::string lines = "listen [\"pointermove\",\"pointerup\"]\npointer 0 27 37 1 1 1 0 0\n";
  // Ten moves from x 29 to 47 with no tick between them. They come out as one record at the last
  // position, with movementX 47-27=20, and it is printed before the up.
  for (int x = 29; x <= 47; x += 2) lines += "pointer 1 " + std::to_string(x) + " 37 1 1 1 0 0\n";
  lines += "pointer 2 47 37 1 1 1 0 0\n";
  EXPECT_EQ(after_setup(lines),
            join({kClaim,
                  R"(out {"type":"event","ev":{"type":"pointermove","targetId":10,"clientX":47,"clientY":37,"pageX":47,"pageY":37,"offsetX":27,"offsetY":7,"movementX":20,"movementY":0,"button":0,"buttons":1,"detail":0,"modifiers":0,"pointerId":1,"pointerType":"mouse","isPrimary":true,"pressure":0.5},"trusted":true})",
                  R"(out {"type":"event","ev":{"type":"pointerup","targetId":10,"clientX":47,"clientY":37,"pageX":47,"pageY":37,"offsetX":27,"offsetY":7,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":0,"modifiers":0,"pointerId":1,"pointerType":"mouse","isPrimary":true,"pressure":0},"trusted":true})",
                  R"(out {"type":"event","ev":{"type":"click","targetId":10,"clientX":47,"clientY":37,"pageX":47,"pageY":37,"offsetX":27,"offsetY":7,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":1,"modifiers":0,"pointerId":1,"pointerType":"mouse","isPrimary":true,"pressure":0,"defaultActions":true},"trusted":true})"}));
}

TEST(InputBed, ManyMovesBetweenTwoFlushesGiveOneRecordEach) {
  std::string lines = "listen [\"pointermove\"]\npointer 0 27 37 1 1 1 0 0\n";
  for (int i = 1; i <= 100000; ++i) {
    // x runs from 40 to 89, inside box 10 throughout, so the target never changes during the run.
    lines += "pointer 1 " + std::to_string(40 + i % 50) + " 37 1 1 1 0 0\n";
    // The tick flushes the first half of the moves, and the up flushes the rest: two records in
    // all, however many moves are queued.
    if (i == 50000) lines += "tick\n";
  }
  lines += "pointer 2 47 37 1 1 1 0 0\n";
  EXPECT_EQ(count(after_setup(lines), "\"pointermove\""), 2u);
}

TEST(InputBed, VerticalTouchDragIsHandedToTheClient) {
  // The finger goes 40 px down and ends at y 90, below box 10, whose bottom edge is at 80. The
  // events still target 10, because a touch stays with the element it pressed; offsetY is
  // 90-30=60.
  const std::string drag = "pointer 0 50 50 7 1 0 0 0\nclock 1100\npointer 1 50 90 7 1 0 0 0\npointer 2 50 90 7 1 0 0 0\n";
  const std::string listen = "listen [\"pointermove\",\"pointercancel\",\"pointerup\"]\n";
  // After the hand-over the widget gets a pointercancel in place of the up, so the script's own up
  // prints nothing.
  EXPECT_EQ(after_setup(listen + "arbitrate {\"bubble\":true}\n" + drag),
            join({kClaim,
                  R"(out {"type":"event","ev":{"type":"pointermove","targetId":10,"clientX":50,"clientY":90,"pageX":50,"pageY":90,"offsetX":30,"offsetY":60,"movementX":0,"movementY":40,"button":0,"buttons":1,"detail":0,"modifiers":0,"pointerId":9,"pointerType":"touch","isPrimary":true,"pressure":0.5},"trusted":true})",
                  R"(out {"type":"event","ev":{"type":"pointercancel","targetId":10,"clientX":50,"clientY":90,"pageX":50,"pageY":90,"offsetX":30,"offsetY":60,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":0,"modifiers":0,"pointerId":9,"pointerType":"touch","isPrimary":true,"pressure":0},"trusted":true})",
                  R"(out {"type":"bubble","action":"scroll","gesture":"drag-y","x":50,"y":90,"edge":false})"}));
  // Without the hand-over flag the widget keeps the pointer: an up, no click.
  const std::string kept = after_setup(listen + drag);
  // The drag is too long to count as a tap, so the click is missing even though press and release
  // share the target. A mouse drag, by contrast, does click.
  EXPECT_EQ(count(kept, "\"pointerup\""), 1u);
  EXPECT_EQ(count(kept, "click"), 0u);
  EXPECT_EQ(count(kept, "bubble"), 0u);
  // Button 2 of a mouse asks for the menu on the down itself; the script sends no up.
  EXPECT_EQ(after_setup("arbitrate {\"bubble\":true}\npointer 0 50 50 1 1 1 0 2\n"),
            join({kClaim, R"(out {"type":"bubble","action":"menu","gesture":"menu-click","x":50,"y":50,"edge":false})"}));
}

// (type, target, related) of every event record, one a line.
std::string crossings(const std::string& out) {
  std::string r;
  for (std::size_t at = 0; (at = out.find("out {", at)) != std::string::npos; ++at) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    // Finds the first place the key occurs in the line and takes the text up to the next comma or
    // brace. That is enough for numbers and simple strings, but not for values that contain either
    // character. A missing key gives an empty string.
    auto field = [&](const std::string& key) {
      const std::size_t k = line.find("\"" + key + "\":");
      if (k == std::string::npos) return std::string();
      // Skips the key, its two quotes and the colon, hence the 3.
      std::size_t v = k + key.size() + 3;
      std::size_t e = line.find_first_of(",}", v);
      std::string value = line.substr(v, e - v);
      if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
      return value;
    };
    r += field("type") == "event" ? "" : "";
    const std::size_t ev = line.find("\"ev\":");
    // Gesture, bubble and other records without an event body are left out of the summary.
    if (ev == std::string::npos) continue;
    // The outer record also has a "type", and field() would find that one first, so the event's
    // own type is cut out by position. 14 is the length of "ev":{"type":" with its quotes, which
    // needs "type" to stay the first member of the body.
    const std::string type = line.substr(ev + 14, line.find('"', ev + 14) - ev - 14);
    r += type + " " + field("targetId");
    if (const std::string related = field("relatedId"); !related.empty()) r += " " + related;
    r += " " + field("clientX") + "," + field("clientY") + " " + field("movementX") + "," + field("movementY") + " " +
         field("pointerId") + " " + field("pointerType") + " " + field("buttons") + "\n";
  }
  return r;
}

TEST(InputBed, HoverGivesOverEnterOutLeaveAndMoves) {
  // The pointer goes onto child 11, then onto its parent 10, and then leaves the widget, which is
  // the line starting with 1.
  const std::string out = after_setup(
      "listen [\"pointerover\",\"pointerout\",\"pointerenter\",\"pointerleave\",\"pointermove\"]\n"
      "hover 0 28 38 0\nhover 0 50 50 0\nhover 1 0 0 0\n");
  // Enters run from the outermost element inwards and leaves from the innermost outwards. Going
  // from 11 to 10 gives no enter for 10, since the pointer was already inside it. The first
  // movement is counted from 0,0; the next is 50-28=22 and 50-38=12. The final leave repeats the
  // last position, 50,50, and not the 0,0 written in the script.
  EXPECT_EQ(crossings(out), join({"pointerover 11 28,38 28,38 1 mouse 0", "pointerenter 1 28,38 28,38 1 mouse 0",
                                  "pointerenter 2 28,38 28,38 1 mouse 0", "pointerenter 10 28,38 28,38 1 mouse 0",
                                  "pointerenter 11 28,38 28,38 1 mouse 0", "pointermove 11 28,38 28,38 1 mouse 0",
                                  "pointerout 11 10 50,50 22,12 1 mouse 0", "pointerleave 11 50,50 22,12 1 mouse 0",
                                  "pointerover 10 11 50,50 22,12 1 mouse 0", "pointermove 10 50,50 22,12 1 mouse 0",
                                  "pointerout 10 50,50 0,0 1 mouse 0", "pointerleave 10 50,50 0,0 1 mouse 0",
                                  "pointerleave 2 50,50 0,0 1 mouse 0", "pointerleave 1 50,50 0,0 1 mouse 0"}));
  // A leave with nothing hovered gives nothing.
  EXPECT_EQ(after_setup("listen [\"pointerout\",\"pointerleave\"]\nhover 1 0 0 0\n"), "");
}

TEST(InputBed, CursorFollowsTheHoveredElementUntilTheDocumentStops) {
  // Point 210,40 is in box 12 and 28,38 in child 11, which sets no cursor. The last hover is over
  // box 12 again, so only the stop can explain the final "auto".
  const std::string out =
      after_setup("hover 0 210 40 0\ncursor\nhover 0 28 38 0\ncursor\nhover 0 210 40 0\nfreeze stop 1\ncursor\n" + kTap);
  // Three lines and nothing more: once the document is stopped, the tap prints not even a gesture
  // record.
  EXPECT_EQ(out, "cursor pointer\ncursor auto\ncursor auto\n");
}

TEST(InputBed, SummaryClickTogglesItsDetails) {
  const std::string details =
      R"(ops [{"op":"el","id":40,"tag":"details","attrs":[["style","position:absolute;left:20px;top:200px;width:100px"]]},{"op":"ins","id":40,"parent":2},)"
      R"({"op":"el","id":41,"tag":"summary","attrs":[["style","display:block;height:20px"]]},{"op":"ins","id":41,"parent":40}])"
      "\n";
  // y 210 is inside the summary, which covers 200 to 220 at the top of the details.
  const std::string tap = "pointer 0 30 210 7 1 0 0 0\npointer 2 30 210 7 1 0 0 0\n";
  // The taps are 400 ms apart, so none pairs with the one before as a double tap. The prevention
  // is set just before the third.
  const std::string out = after_setup(details + tap + "clock 1400\n" + tap + "prevent [\"41:click\"]\nclock 1800\n" + tap);
  // The prevented tap still clicks; only its default action is dropped, which leaves two toggles,
  // one opening and one closing.
  EXPECT_EQ(count(out, R"("type":"click","targetId":41)"), 3u);
  // The toggle has no pointer position, so its coordinates are 0 and the offsets become minus the
  // corner of the details: -20 and -200.
  EXPECT_EQ(count(out, R"(out {"type":"event","ev":{"type":"toggle","targetId":40,"clientX":0,"clientY":0,"pageX":0,"pageY":0,"offsetX":-20,"offsetY":-200,"movementX":0,"movementY":0,"button":0,"buttons":0,"detail":0,"modifiers":0,"open":true},"trusted":true})"),
            1u);
  EXPECT_EQ(count(out, R"("open":false)"), 1u);
  EXPECT_EQ(count(out, "toggle"), 2u);
}

TEST(InputBed, TappedFieldTakesFocusAndScriptsSelectWithinIt) {
  // Awkward attribute values on purpose: " Search " has to come out as "search", and "12x" as a
  // maxLength of 12.
  const std::string field =
      R"(ops [{"op":"el","id":30,"tag":"input","attrs":[["type"," Search "],["value","hello"],["maxlength","12x"],)"
      R"(["style","position:absolute;left:20px;top:100px;width:100px;height:20px"]]},{"op":"ins","id":30,"parent":2}])"
      "\n";
  // The clock matters here. The tap elsewhere happens at 1200; the focus call at 1600 is 0.4 s
  // after it and works, while the one at 2800 is 1.6 s after and is ignored.
  const std::string out = after_setup(
      field + "pointer 0 30 110 7 1 0 0 0\npointer 2 30 110 7 1 0 0 0\nedit\ncall 30 setSelectionRange [5,2]\nedit\n"
              "call 30 select\nedit\ncall 30 setSelectionRange [-3]\nedit\nclock 1200\n"
              "pointer 0 50 50 7 1 0 0 0\npointer 2 50 50 7 1 0 0 0\nedit\nclock 1600\ncall 30 focus\nedit\n"
              "call 30 blur\nclock 2800\ncall 30 focus\nedit\n");
  // Both selection ends are -1 after the tap, until a script sets a range.
  EXPECT_NE(out.find(R"(edit {"focused":30,"value":"hello","placeholder":"","inputType":"search","textarea":false,"readonly":false,"maxLength":12,"selectionStart":-1,"selectionEnd":-1,"generation":1})"),
            std::string::npos)
      << out;
  // An end before the start is pulled up to it, so [5,2] becomes 5,5. Below, select covers the
  // five letters of "hello", and -3 is raised to 0.
  EXPECT_NE(out.find(R"("selectionStart":5,"selectionEnd":5)"), std::string::npos);
  EXPECT_NE(out.find(R"("selectionStart":0,"selectionEnd":5)"), std::string::npos);
  EXPECT_NE(out.find(R"("selectionStart":0,"selectionEnd":0)"), std::string::npos);
  EXPECT_EQ(count(out, R"(edit {"focused":0)"), 2u);  // the blurring tap, then the late focus does nothing
  EXPECT_EQ(count(out, R"(edit {"focused":30)"), 5u);  // the 0.4 s focus
  // A value set by the script replaces the edited value; removing the field drops the focus.
  const std::string later = after_setup(field + "pointer 0 30 110 7 1 0 0 0\npointer 2 30 110 7 1 0 0 0\n"
                                                "ops [{\"op\":\"prop\",\"id\":30,\"name\":\"value\",\"value\":\"bye\"}]\nedit\n"
                                                "ops [{\"op\":\"rm\",\"id\":30}]\nedit\n");
  EXPECT_NE(later.find(R"(edit {"focused":30,"value":"bye")"), std::string::npos) << later;
  EXPECT_NE(later.find(R"(edit {"focused":0,)"), std::string::npos) << later;
  // Focus changes made no events in the first script. The quotes around "focus" matter: without
  // them the "focused" key of every edit line would match.
  for (const char* type : {"\"focus\"", "\"blur\"", "\"change\"", "focusin", "focusout"}) EXPECT_EQ(count(out, type), 0u);
}

TEST(InputBed, MouseDragOverSelectableTextSelectsIt) {
  const std::string text =
      R"(ops [{"op":"el","id":50,"tag":"p","attrs":[["style","position:absolute;left:0px;top:300px;margin:0;font-size:20px;line-height:20px;white-space:nowrap;user-select:text"]]},)"
      R"({"op":"ins","id":50,"parent":2},{"op":"text","id":51,"data":"abcdefgh"},{"op":"ins","id":51,"parent":50}])"
      "\n";
  // Characters are 12 px wide, so x 13 falls at offset 1 and x 50 at offset 4. The ends are named
  // by paragraph 50, not by its text node 51.
  EXPECT_EQ(after_setup(text + "pointer 0 13 310 1 1 1 0 0\npointer 1 50 310 1 1 1 0 0\nselection\n"),
            join({R"(out {"type":"gesture","wants":false,"x":true,"y":false,"hold":false})", "selection 50 1 50 4"}));
  // The highlight starts at 1*12=12 and is (4-1)*12=36 wide, on the 20 px row at y 300; the last
  // four numbers are its colour and alpha.
  EXPECT_EQ(after_setup(text + "pointer 0 13 310 1 1 1 0 0\npointer 1 50 310 1 1 1 0 0\npaint-selection\n"),
            join({R"(out {"type":"gesture","wants":false,"x":true,"y":false,"hold":false})",
                  "highlight 12 300 36 20 51 144 236 77"}));
  // The next primary down clears it.
  const std::string cleared = after_setup(text + "pointer 0 13 310 1 1 1 0 0\npointer 1 50 310 1 1 1 0 0\n"
                                                 "pointer 2 50 310 1 1 1 0 0\npointer 0 50 50 1 1 1 0 0\nselection\n");
  // The second press is on box 10, which is not selectable, so it claims nothing and leaves an
  // empty selection.
  EXPECT_TRUE(cleared.ends_with(kClaim + "\nselection 0 0 0 0\n")) << cleared;
}

TEST(InputBed, ImagesReportLoadOrErrorWithoutAListener) {
  // Image 60 states no size and reports 48 by 48. Image 61 is not an image type, so it gives both
  // an error event and a violation. Image 62 has no source and prints nothing.
  EXPECT_EQ(after_setup(
                R"(ops [{"op":"el","id":60,"tag":"img","attrs":[["src","data:image/svg+xml,<svg/>"]]},{"op":"ins","id":60,"parent":2},)"
                R"({"op":"el","id":61,"tag":"img","attrs":[["src","data:text/plain,x"]]},{"op":"ins","id":61,"parent":2},)"
                R"({"op":"el","id":62,"tag":"img"},{"op":"ins","id":62,"parent":2}])"
                "\n"),
            join({R"(out {"type":"event","ev":{"type":"load","targetId":60,"naturalWidth":48,"naturalHeight":48},"trusted":true})",
                  R"(out {"type":"event","ev":{"type":"error","targetId":61},"trusted":true})",
                  R"(out {"type":"violation","detail":"image refused: data:text/plain,x"})"}));
}

TEST(InputBed, BadInputPrintsNothingAndBoundsThePointers) {
  // Each line runs alone on a fresh bed: moves and ups for a pointer that never went down, an
  // unknown phase, coordinates that are not finite, a capture id that is not a number and an
  // element that does not exist. They are dropped without even an error line.
  for (const char* line : {"pointer 1 50 50 99 1 0 0 0", "pointer 2 50 50 99 1 0 0 0", "pointer 5 50 50 99 1 0 0 0",
                           "pointer 0 nan 5 7 1 0 0 0", "call 10 setPointerCapture [\"x\"]", "call 999 focus",
                           "hover 0 inf 1 0"}) {
    EXPECT_EQ(after_setup(std::string(line) + "\n"), "") << line;
  }
  // Huge but finite coordinates are accepted: the press is answered as usual, and the release far
  // off the page clicks nothing.
  EXPECT_EQ(after_setup("pointer 0 1e300 -1e300 7 1 0 0 0\npointer 2 1e300 -1e300 7 1 0 0 0\n"), kClaim + "\n");
  // Adding 2 to the largest 32-bit signed id gives 2147483649, so the reported id must be held in
  // a wider type.
  EXPECT_NE(after_setup("listen [\"pointerdown\"]\npointer 0 50 50 2147483647 1 0 0 0\n").find("\"pointerId\":2147483649,"),
            std::string::npos);
  std::string downs;
  std::string expected = "pointers";
  // A thousand pointers go down and none comes up, but only the first 64, ids 100 to 163, are
  // kept. They are not primary, so no gesture record appears among the output.
  for (int id = 100; id < 1100; ++id) downs += "pointer 0 50 50 " + std::to_string(id) + " 0 0 0 0\n";
  for (int id = 100; id < 164; ++id) expected += " " + std::to_string(id);
  EXPECT_EQ(after_setup(downs + "pointers\n"), expected + "\n");
  EXPECT_EQ(after_setup("pointer 0 1 2\nnonsense\nops [\n"),
            "error pointer PHASE X Y ID PRIMARY MOUSE MODIFIERS BUTTON\nerror unknown command nonsense\nerror bad JSON\n");
}

TEST(InputBed, RightToLeftEdgeFollowsTheWidth) {
  // At width 200 a touch at x 185 is within 20 px of the right edge: a
  // horizontal drag there goes back rather than swiping.
  const std::string drag = "pointer 0 185 45 7 1 0 0 0\npointer 1 150 45 7 1 0 0 0\n";
  EXPECT_NE(after_setup("width 200\narbitrate {\"bubble\":true,\"rtl\":true}\n" + drag).find(R"("action":"back")"),
            std::string::npos);
  // At the default width of 320 the same touch is 320-185=135 px from the right edge, so the drag
  // is a swipe.
  EXPECT_NE(after_setup("arbitrate {\"bubble\":true,\"rtl\":true}\n" + drag).find(R"("action":"swipe")"),
            std::string::npos);
}

TEST(InputBed, CommandsCanBeAdded) {
  // The command table is static and not part of a bed, so the fresh bed inside run_bed finds the
  // new command, and so does any bed made later in the same process.
  InputBed::add_command("echo", [](InputBed&, std::string_view args, std::string& out) { out += std::string(args) + "\n"; });
  EXPECT_EQ(run_bed("echo a b\n"), "a b\n");
}

TEST(InputBed, PointerCaptureRoutesTheUp) {
  // Scripts use the reported pointer id, so touch 5 is captured as 7. The second press mixes in an
  // id that is not down, 6, and a release by an element that does not hold the capture; it ends
  // with 11 releasing its own.
  const std::string out = after_setup(
      "listen [\"pointerup\"]\npointer 0 50 50 5 1 0 0 0\ncall 11 setPointerCapture [7]\npointer 2 50 50 5 1 0 0 0\n"
      "pointer 0 50 50 5 1 0 0 0\ncall 11 setPointerCapture [6]\ncall 11 setPointerCapture [7]\ncall 10 releasePointerCapture [7]\n"
      "call 11 setPointerCapture [7]\ncall 11 releasePointerCapture [7]\npointer 2 50 50 5 1 0 0 0\n");
  // 50,50 lies outside child 11, so only the capture can send the up there; the offsets, 50-25=25
  // and 50-35=15, are measured from 11.
  EXPECT_EQ(count(out, R"("type":"pointerup","targetId":11,"clientX":50,"clientY":50,"pageX":50,"pageY":50,"offsetX":25,"offsetY":15)"), 1u) << out;
  EXPECT_EQ(count(out, R"("type":"pointerup","targetId":10)"), 1u) << out;
}

TEST(InputBed, ResizeObservationReportsChangedSizes) {
  // Observing reports the current size at once, and the style change reports the new one. The last
  // batch alters only an attribute that does not affect the size, so it must add no third record.
  const std::string out = after_setup(
      "ops [{\"op\":\"call\",\"id\":10,\"method\":\"observeResize\"}]\n"
      "ops [{\"op\":\"attr\",\"id\":10,\"name\":\"style\",\"value\":\"position:absolute;width:40px;height:5px\"}]\n"
      "ops [{\"op\":\"attr\",\"id\":1,\"name\":\"lang\",\"value\":\"en\"}]\n");
  EXPECT_EQ(count(out, R"({"type":"resize","entries":[{"id":10,"width":100,"height":50}]})"), 1u) << out;
  EXPECT_EQ(count(out, R"({"type":"resize","entries":[{"id":10,"width":40,"height":5}]})"), 1u) << out;
  EXPECT_EQ(count(out, "resize"), 2u);
}

// A bed with selectable text laid out: "abc def" at 12 px a character, rows
// "abc", " " and "def" of node 50.
struct Selection : ::testing::Test {
  InputBed bed;
  std::string ignored;
  void SetUp() override {
    bed.run_line(kSetup, ignored);
    bed.run_line(
        R"(ops [{"op":"el","id":50,"tag":"p","attrs":[["style","position:absolute;left:0px;top:300px;margin:0;font-size:20px;line-height:20px;white-space:nowrap;user-select:text"]]},)"
        R"({"op":"ins","id":50,"parent":2},{"op":"text","id":51,"data":"abc def"},{"op":"ins","id":51,"parent":50}])",
        ignored);
  }
  // Stands in for the painted page, with one text item per row at exactly the row's rectangle,
  // which is how painting matches the two. The rows are refreshed first because they are still
  // empty after the setup.
  folia::DisplayList text_items() {
    events::refresh_text_rows(bed.input.events, bed);
    folia::DisplayList list;
    for (const events::TextRow& row : bed.input.events.rows) {
      folia::PaintItem item;
      item.kind = folia::PaintKind::kText;
      item.rect = {row.x, row.y, row.width, row.height};
      list.push_back(std::move(item));
    }
    return list;
  }
  // "kind x width alpha" of every item after painting the selection.
  std::string paint(std::uint64_t anchor, std::uint64_t focus, folia::DisplayList list,
                    std::vector<std::pair<std::string, std::string>> vars = {}, std::int64_t node = 50) {
    // Only the anchor's node can be varied; the focus stays on 50, so a foreign node tests a
    // selection with one end missing.
    bed.input.events.anchor = {node, anchor};
    bed.input.events.focus = {50, focus};
    // The list is this function's own copy, so highlights from one call do not pile up in the
    // next.
    events::paint_selection(bed.input, bed, vars, list, 0, true);
    std::string s;
    for (const folia::PaintItem& i : list) {
      // A highlight at x 12, 12 wide, with alpha 77 prints as "H12+12a77"; text items print as "T"
      // alone.
      s += i.kind == folia::PaintKind::kText ? "T" : "H" + sandbox::json_write_number(i.rect[0]) + "+" +
                                                         sandbox::json_write_number(i.rect[2]) + "a" +
                                                         std::to_string(i.color[3]);
      s += " ";
    }
    return s;
  }
};

TEST_F(Selection, HighlightsFollowTheRows) {
  ASSERT_EQ(bed.input.events.rows.size(), 0u);
  const folia::DisplayList list = text_items();
  ASSERT_EQ(bed.input.events.rows.size(), 3u);
  // Rows cover x 0 to 36, 36 to 48 and 48 to 84. Characters 1 to 2 are x 12 to 24 of the first,
  // and each highlight comes right after its own row's text item.
  EXPECT_EQ(paint(1, 2, list), "T H12+12a77 T T ");
  EXPECT_EQ(paint(2, 1, list), "T H12+12a77 T T ");         // reversed
  EXPECT_EQ(paint(2, 5, list), "T H24+12a77 T H36+12a77 T H48+12a77 ");
  EXPECT_EQ(paint(3, 7, list), "T T H36+12a77 T H48+36a77 ");  // a boundary belongs to the later row
  // An empty range paints nothing, even on a boundary between two rows.
  EXPECT_EQ(paint(3, 3, list), "T T T ");
  // The theme colour's own alpha carries through: 0x80 is 128, about half of 255, and the
  // highlight's alpha drops from 77 to 38.
  EXPECT_EQ(paint(1, 2, list, {{"--qm-theme-link-color", "#ff000080"}}), "T H12+12a38 T T ");
  // A value that is not a colour falls back to the default highlight.
  EXPECT_EQ(paint(1, 2, list, {{"--qm-theme-link-color", "no colour"}}), "T H12+12a77 T T ");
  EXPECT_EQ(paint(1, 2, list, {}, 999), "T T T ");          // an endpoint without rows
  folia::DisplayList twice = list;
  twice.insert(twice.begin() + 1, list[0]);
  EXPECT_EQ(paint(1, 2, twice), "T H12+12a77 T T T ");     // one row matches one item
  EXPECT_TRUE(bed.input.events.rows[0].painted);
}

TEST_F(Selection, NothingHappensWithoutSelectableText) {
  InputBed plain;
  plain.run_line(kSetup, ignored);
  // The setup page has no user-select:text, so even endpoints set by hand on box 10 must leave the
  // list, the rows and their stamp untouched.
  plain.input.events.anchor = {10, 0};
  plain.input.events.focus = {10, 3};
  folia::DisplayList list(1);
  list[0].kind = folia::PaintKind::kText;
  events::paint_selection(plain.input, plain, {}, list, 0, true);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(plain.input.events.rows.empty());
  EXPECT_FALSE(plain.input.events.rows_stamp);
}

}  // namespace
}  // namespace widget_bed
