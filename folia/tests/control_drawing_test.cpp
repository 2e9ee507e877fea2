// The built-in look of controls: the palette and shape routines, meters and
// progress bars, form controls and fieldsets, as the recorded drawing calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "folia/element/control_palette.h"
#include "folia/element/replaced_content.h"
#include "folia/tests/paint_fixture.h"
#include "folia/testing/style_lines.h"

namespace folia {
namespace {

using Lines = std::vector<std::string>;
using testing::number_text;

// The line of fill_rounded_rect over (x, y, w, h) with all radii r.
std::string fill(const char* colour, float x, float y, float w, float h, float r) {
  // The one box text serves three times, as box, clip and tile, so this helper fits just those
  // fills whose three rectangles coincide.
  const std::string box = number_text(x) + " " + number_text(y) + " " + number_text(w) + " " + number_text(h);
  std::string radii;
  // The line carries eight radius numbers; repeating one value limits the helper to evenly rounded
  // boxes.
  for (int i = 0; i < 8; ++i) radii += " " + number_text(r);
  return std::string("fill ") + colour + " box " + box + " radii" + radii + " clip " + box + " tile " + box +
         " repeat 3";
}

// Logs the accent questions among the drawing lines.
struct AccentContainer : testing::PaintRecordingContainer {
  // The answer a test wants to get back; it is set before drawing starts.
  bool alternate = false;
  // Both overrides are const, and pushing through this pointer works there. It points at this
  // object's own lines, so a copied container would go on logging into the one it was copied from.
  std::vector<std::string>* log = &lines;
  bool form_controls_alternate_style() const override {
    // The question is logged before it is answered, which gives it a place in order among the
    // recorded drawing calls.
    log->push_back("alternate");
    return alternate;
  }
  WebColor accent_color() const override {
    log->push_back("accent");
    return WebColor::rgba(0, 122, 255, 255);
  }
};

TEST(ControlShapes, RoutinesClampAndSkipWhatShowsNothing) {
  testing::PaintRecordingContainer c;
  const WebColor clear = WebColor::rgba(1, 2, 3, 0), red = WebColor::rgba(255, 0, 0, 255);
  // Three ways to show nothing: a colour with alpha 0 for fill and stroke, a box of almost no
  // width, and a button face whose insets of 2 on the left and right use up the whole width of 4.
  fill_rounded_rect(nullptr, c, {0, 0, 10, 10}, clear, 2);
  stroke_rounded_rect(nullptr, c, {0, 0, 10, 10}, clear, 2, 1);
  fill_rounded_rect(nullptr, c, {0, 0, 0.00005f, 10}, red, 2);
  draw_button_face(nullptr, c, {0, 0, 4, 40}, false, false);
  // The recorder is not cleared afterwards, so the second check also relies on these four calls
  // having left nothing.
  EXPECT_EQ(c.lines, Lines{});
  fill_rounded_rect(nullptr, c, {0, 0, 4, 40}, red, 10);
  draw_button_face(nullptr, c, {0, 0, 10, 10}, false, true);
  // The radius is clamped to half the shorter side: 10 becomes 2 for a width of 4. The button face
  // is inset by 2 sideways and 1.5 up and down, so 10 by 10 becomes 6 by 7 at (2, 1.5) with radius
  // 3.
  const Lines want = {fill("#FF0000FF", 0, 0, 4, 40, 2), fill("#F7F7F7FF", 2, 1.5f, 6, 7, 3)};
  EXPECT_EQ(c.lines, want);
}

// The stroke path runs half the line width inside the box, here 1. For the 10 by 20 box that
// leaves 8 by 18, so radius 100 drops to 4, and the curve handles lie 4 * 0.5523 = 2.2092 from the
// middle, at 7.2092 and 2.7908.
TEST(ControlShapes, OutlinesAndPolylines) {
  testing::PaintRecordingContainer c;
  const WebColor red = WebColor::rgba(255, 0, 0, 255);
  // Radius 0: straight corners, the curves collapse onto the corners.
  stroke_rounded_rect(nullptr, c, {0, 0, 10, 10}, red, 0, 2);
  // A radius beyond half the inner box: half circles on the short sides.
  stroke_rounded_rect(nullptr, c, {0, 0, 10, 20}, red, 100, 2);
  // Only the first (count & 6) coordinates are used.
  const float points[6] = {0, 0, 1, 1, 2, 0};
  // 5 & 6 is 4, so two whole points remain and the odd fifth number is dropped; the path ends at 1
  // 1.
  stroke_polyline(nullptr, c, points, 5, red, 1.5f);
  const Lines want = {
      "shape stroke #FF0000FF width 2 path M 1 1 L 9 1 C 9 1 9 1 9 1 L 9 9 C 9 9 9 9 9 9 L 1 9 C 1 9 1 9 1 9 L 1 1 "
      "C 1 1 1 1 1 1 Z",
      "shape stroke #FF0000FF width 2 path M 5 1 L 5 1 C 7.2092 1 9 2.7908 9 5 L 9 15 C 9 17.2092 7.2092 19 5 19 "
      "L 5 19 C 2.7908 19 1 17.2092 1 15 L 1 5 C 1 2.7908 2.7908 1 5 1 Z",
      "shape stroke #FF0000FF width 1.5 cap round join round path M 0 0 L 1 1",
  };
  EXPECT_EQ(c.lines, want);
}

TEST(ControlPaletteTable, SchemesSwitchAsAWhole) {
  // Comparing addresses shows that repeated calls hand out the same table, not a fresh one for
  // each control.
  EXPECT_EQ(&control_palette(false), &control_palette(false));
  const ControlPalette& light = control_palette(false);
  const ControlPalette& dark = control_palette(true);
  int same = 0;
  // Counts the entries on which both schemes agree. A new colour that happens to be equal in light
  // and dark changes the count and fails the check below.
  for (std::size_t i = 0; i < 20; ++i) same += light[i] == dark[i];
  EXPECT_EQ(same, 1);  // the thumb is white in both
  // The light value is the one that appears as #00000038 in the shadow of the range cases further
  // down.
  EXPECT_EQ(light[13], WebColor::rgba(0, 0, 0, 0x38));
  EXPECT_EQ(dark[13], WebColor::rgba(0, 0, 0, 0x6e));
}

// Paints one control laid out from `markup` (its element #c) after `setup`
// adjusted its flags; the lines of the whole page but the texts and clips
// of the controls' own parts (unless `clips`).
Lines paint_control(const std::string& markup, const std::function<void(Element&)>& setup = {},
                    bool clips = false) {
  // Each call builds its own fixture, so flags set by one case cannot leak into the next.
  PaintFixture f;
  f.lay_out(markup, 300, 200);
  // The flags are changed between layout and painting, so they affect the drawing but not the
  // boxes already laid out. An empty function tests as false and is skipped.
  if (setup) setup(document_element(f.doc, f.id("c")));
  Lines out;
  for (const std::string& l : f.paint()) {
    // The prefix has no trailing space, so it drops the clip_end lines together with the clip
    // lines.
    if (!l.starts_with("text ") && (clips || !l.starts_with("clip"))) out.push_back(l);
  }
  return out;
}

TEST(MeterDrawing, BarsByValueAndKind) {
  // The style attribute is left open on purpose: each case closes the quote itself, and may first
  // append another declaration such as appearance:none.
  const std::string sized = " style=\"display:block;width:102px;height:40px;appearance:auto";
  struct Case {
    std::string markup;
    Lines want;
  };
  // The track is inset by 1 on the left and right, so 102 gives 100 and a bar's width reads as a
  // percentage. It is centred in the height of 40: (40 - 8) / 2 = 16 for progress, (40 - 12) / 2 =
  // 14 for a meter.
  const std::string track8 = fill("#E6E6E6FF", 1, 16, 100, 8, 4);
  const std::string track12 = fill("#E6E6E6FF", 1, 14, 100, 12, 6);
  // Bar width is the clamped fraction times 100, so value 3 of max 2 stops at 100. A meter value
  // of 0.9 above high=0.8 turns yellow, and red once the optimum lies beyond the other end, below
  // low=0.2. With min equal to max the fraction is 0 and no bar follows the track. At a width of 2
  // the insets leave no track either, just the element's background.
  const Case cases[] = {
      // Without a value a progress bar is indeterminate: the track only.
      {"<progress id=c max=2" + sized + "\"></progress>", {track8}},
      // A max of 0 or below divides by 1.
      {"<progress id=c value=0.25 max=0" + sized + "\"></progress>", {track8, fill("#AAAAAAFF", 1, 16, 25, 8, 4)}},
      {"<progress id=c value=0.25 max=-1" + sized + "\"></progress>", {track8, fill("#AAAAAAFF", 1, 16, 25, 8, 4)}},
      {"<progress id=c value=3 max=2" + sized + "\"></progress>", {track8, fill("#AAAAAAFF", 1, 16, 100, 8, 4)}},
      // A bar narrower than it is high: radius half its width.
      {"<progress id=c value=0.02" + sized + "\"></progress>", {track8, fill("#AAAAAAFF", 1, 16, 2, 8, 1)}},
      {"<progress id=c value=x" + sized + "\"></progress>", {track8}},
      {"<meter id=c value=0.5" + sized + "\"></meter>", {track12, fill("#34C759FF", 1, 14, 50, 12, 6)}},
      {"<meter id=c value=0.9 low=0.2 high=0.8" + sized + "\"></meter>", {track12, fill("#FFCC00FF", 1, 14, 90, 12, 6)}},
      {"<meter id=c value=0.9 low=0.2 high=0.8 optimum=0.1" + sized + "\"></meter>",
       {track12, fill("#FF3B30FF", 1, 14, 90, 12, 6)}},
      {"<meter id=c min=5 max=5 value=9" + sized + "\"></meter>", {track12}},
      {"<meter id=c value=1" + sized + ";appearance:none\"></meter>", {}},
      {"<meter id=c value=1 style=\"display:block;width:2px;height:40px;appearance:auto;background:#010203\"></meter>",
       {"fill #010203FF box 0 0 2 40 clip 0 0 2 40"}},
  };
  for (const Case& c : cases) EXPECT_EQ(paint_control(c.markup), c.want) << c.markup;
  // The dark flag has to change both the track and the bar; a mix of the two schemes would fail
  // here.
  const Lines dark = paint_control("<meter id=c value=0.9 low=0.2 high=0.8" + sized + "\"></meter>",
                                   [](Element& e) { e.side.write().control_dark = true; });
  const Lines want = {fill("#343434FF", 1, 14, 100, 12, 6), fill("#FFD60AFF", 1, 14, 90, 12, 6)};
  EXPECT_EQ(dark, want);
}

TEST(MeterDrawing, AccentIsAskedAfterTheTrackAndCached) {
  struct Case {
    bool alternate;
    const char* accent_style;
    Lines want;
  };
  const std::string track = fill("#E6E6E6FF", 1, 16, 100, 8, 4);
  // The alternate style is asked about in all three cases, the accent colour just when the element
  // has no accent-color of its own. A container that answers false is still asked for its accent,
  // but the bar stays grey.
  const Case cases[] = {
      {false, "", {track, "alternate", "accent", fill("#AAAAAAFF", 1, 16, 50, 8, 4)}},
      {true, "", {track, "alternate", "accent", fill("#007AFFFF", 1, 16, 50, 8, 4)}},
      {true, ";accent-color:#112233", {track, "alternate", fill("#112233FF", 1, 16, 50, 8, 4)}},
  };
  for (const Case& c : cases) {
    PaintFixture f;
    f.lay_out(std::string("<progress id=c value=0.5 style=\"display:block;width:102px;height:40px;appearance:auto") +
              c.accent_style + "\"></progress>");
    // The logging container is created after layout, so its lines hold nothing but what the direct
    // draw call below produces.
    AccentContainer log;
    log.alternate = c.alternate;
    DocumentContainerHandle handle{f.names, log};
    // Drawing goes straight to the control instead of through the fixture's paint, because the
    // calls have to reach this container.
    draw_replaced_content(f.doc, handle, f.id("c"), nullptr, std::nullopt, f.item("c"), 0, 0);
    EXPECT_EQ(log.lines, c.want) << c.accent_style;
    const Element& e = document_element(f.doc, f.id("c"));
    // Drawing writes its findings back to the element. The accent colour is stored even when the
    // alternate style is off, so the flag, not the colour, tells whether it was applied.
    EXPECT_EQ(e.side.read().control_accented, c.alternate);
    EXPECT_EQ(e.side.read().control_accent, *c.accent_style ? WebColor::rgba(0x11, 0x22, 0x33) : WebColor::rgba(0, 122, 255));
  }
}

// Sets the flag under which a control draws its own face. The tests set it by hand after layout.
const auto kNative = [](Element& e) { e.side.write().control_native = true; };

TEST(FormControlDrawing, TextFieldsAndSpinButtons) {
  const auto field = [](const char* type, int height) {
    return std::string("<input id=c ") + type + " style=\"display:block;width:100px;height:" +
           std::to_string(height) + "px;appearance:auto\">";
  };
  const Lines plain = paint_control(field("", 20), kNative);
  // This has to stop the test, since the lines below index into the vector: first the face, then
  // its outline.
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], fill("#FFFFFFFF", 0, 0, 100, 20, 6));
  EXPECT_TRUE(plain[1].starts_with("shape stroke #C5C5C5FF width 0.5 path M 6 0.25 ")) << plain[1];
  // A search field is rounded to half its height, 15 of 30, where the plain field has 6.
  EXPECT_EQ(paint_control(field("type=search", 30), kNative).at(0), fill("#FFFFFFFF", 0, 0, 100, 30, 15));
  // The spin part: background, divider and two chevrons, when 6 or more
  // of the control's height is left for it; a restyled field keeps it.
  const Lines spin = paint_control(field("type=number", 16), kNative);
  ASSERT_EQ(spin.size(), 6u);
  EXPECT_TRUE(spin[2].starts_with("fill #F3F3F3FF box ")) << spin[2];
  EXPECT_NE(spin[2].find(" 90 3 10 10 radii 3 3 3 3 3 3 3 3 "), std::string::npos) << spin[2];
  EXPECT_TRUE(spin[3].starts_with("fill #E4E4E4FF box ")) << spin[3];
  EXPECT_TRUE(spin[4].starts_with("shape stroke #7A7A7AFF width 1 cap round join round")) << spin[4];
  EXPECT_TRUE(spin[5].starts_with("shape stroke #7A7A7AFF width 1 cap round join round")) << spin[5];
  // A height of 11 leaves 11 - 6 = 5, less than the required 6, so just the face and outline
  // remain.
  EXPECT_EQ(paint_control(field("type=number", 11), kNative).size(), 2u);
  // Without the native flag the face and outline go away and the four spin lines move to the
  // front. With appearance:none, below, those vanish too.
  const Lines restyled = paint_control(field("type=number", 16));
  ASSERT_EQ(restyled.size(), 4u);
  EXPECT_TRUE(restyled[0].starts_with("fill #F3F3F3FF")) << restyled[0];
  EXPECT_EQ(paint_control("<input id=c type=number style=\"display:block;width:100px;height:16px;appearance:none\">")
                .size(),
            0u);
}

TEST(FormControlDrawing, CheckBoxesRadiosRangesAndSwatches) {
  const auto control = [](const std::string& attrs, int w, int h) {
    return "<input id=c " + attrs + " style=\"display:block;width:" + std::to_string(w) +
           "px;height:" + std::to_string(h) + "px;appearance:auto\">";
  };
  const auto fraction = [](float v) {
    // The value is captured by copy because the returned function runs after this call has ended.
    // It writes the fraction straight into the control's state, so the range cases don't depend on
    // how a value attribute is read.
    return [v](Element& e) {
      e.side.write().control_native = true;
      e.content_state.get<FormControl>().fraction = v;
    };
  };
  struct Case {
    std::string markup;
    std::function<void(Element&)> setup;
    Lines want;
  };
  const std::string track = fill("#E6E6E6FF", 1, 6, 98, 8, 4);
  const std::string shadow = " radii 8 8 8 8 8 8 8 8 offset 0 0 blur 3 spread 0 #00000038";
  // The checkbox radius is 0.29 of its side, 5.8 for 20. The radio takes a centred square, so in a
  // height of 30 it starts at y 5. A range bar ends under the thumb's middle: at fraction 1 the
  // thumb sits at 100 - 24 = 76, its middle is 88, and the bar from 1 is 87 wide. A control 20
  // wide shrinks the thumb to 20, leaving no room to travel, so even fraction 1 keeps it at 0.
  const Case cases[] = {
      {control("type=checkbox", 20, 20), kNative,
       {fill("#FFFFFFFF", 0, 0, 20, 20, 5.8f),
        "shape stroke #808080FF width 2.5 path M 5.8 1.25 L 14.2 1.25 C 16.713 1.25 18.75 3.287 18.75 5.8 "
        "L 18.75 14.2 C 18.75 16.713 16.713 18.75 14.2 18.75 L 5.8 18.75 C 3.287 18.75 1.25 16.713 1.25 14.2 "
        "L 1.25 5.8 C 1.25 3.287 3.287 1.25 5.8 1.25 Z"}},
      {control("type=radio checked", 20, 30), kNative,
       {fill("#F3F3F3FF", 0, 5, 20, 20, 10), fill("#252525FF", 6.25f, 11.25f, 7.5f, 7.5f, 3.75f)}},
      {control("type=range", 100, 20), fraction(0),
       {track, fill("#AAAAAAFF", 1, 6, 11, 8, 4), "shadow 0 2 24 16" + shadow, fill("#FFFFFFFF", 0, 2, 24, 16, 8)}},
      {control("type=range", 100, 20), fraction(1),
       {track, fill("#AAAAAAFF", 1, 6, 87, 8, 4), "shadow 76 2 24 16" + shadow, fill("#FFFFFFFF", 76, 2, 24, 16, 8)}},
      {control("type=range", 20, 20), fraction(1),
       {fill("#E6E6E6FF", 1, 6, 18, 8, 4), fill("#AAAAAAFF", 1, 6, 9, 8, 4), "shadow 0 2 20 16" + shadow,
        fill("#FFFFFFFF", 0, 2, 20, 16, 8)}},
      {control("type=color value=#102030", 40, 20), kNative,
       {fill("#F3F3F3FF", 0, 0, 40, 20, 10), fill("#102030FF", 3, 3, 34, 14, 7)}},
      {control("type=hidden", 40, 20), kNative, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(paint_control(c.markup, c.setup), c.want) << c.markup;
}

TEST(FormControlDrawing, DisabledCheckedBoxIgnoresTheAccent) {
  PaintFixture f;
  f.lay_out("<input id=c type=checkbox checked style=\"display:block;width:12px;height:12px;appearance:auto\">");
  Element& e = document_element(f.doc, f.id("c"));
  e.side.write().control_native = true;
  e.side.write().control_disabled = true;
  AccentContainer log;
  // With the alternate style on, an enabled control would take the accent; that makes the grey box
  // below meaningful.
  log.alternate = true;
  DocumentContainerHandle handle{f.names, log};
  draw_replaced_content(f.doc, handle, f.id("c"), nullptr, std::nullopt, f.item("c"), 0, 0);
  // Two entries precede the box, then come the box and the check mark. The radius follows the same
  // 0.29 rule: 12 * 0.29 = 3.48.
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(log.lines[2], fill("#F8F8F8FF", 0, 0, 12, 12, 3.48f));
  EXPECT_TRUE(log.lines[3].starts_with("shape stroke #8F8F8FFF width 1.45 cap round join round")) << log.lines[3];
}

TEST(FormControlDrawing, ButtonsSelectsAndTextAreas) {
  // The arrows of a select hang on this flag of their own, not on the native one.
  const auto arrows = [](Element& e) { e.side.write().select_has_appearance = true; };
  struct Case {
    std::string markup;
    std::function<void(Element&)> setup;
    std::size_t shapes;
    std::size_t fills;
  };
  // The size limits are tested from both sides. A select gets its two arrows from a width of 25,
  // not 24; a text area gets its two grip lines from 13, not 12, and needs resize as well. A
  // button 4 wide has no face left after its insets.
  const Case cases[] = {
      {"<button id=c style=\"display:block;width:40px;height:20px\"></button>", kNative, 0, 1},
      {"<button id=c style=\"display:block;width:4px;height:20px\"></button>", kNative, 0, 0},
      {"<select id=c style=\"display:block;width:24px;height:20px\"></select>", arrows, 0, 0},
      {"<select id=c style=\"display:block;width:25px;height:20px\"></select>", arrows, 2, 0},
      {"<select id=c style=\"display:block;width:25px;height:20px\"></select>", {}, 0, 0},
      {"<textarea id=c style=\"display:block;width:12px;height:50px;resize:both\"></textarea>", {}, 0, 0},
      {"<textarea id=c style=\"display:block;width:13px;height:13px;resize:both\"></textarea>", {}, 2, 0},
      {"<textarea id=c style=\"display:block;width:13px;height:13px\"></textarea>", {}, 0, 0},
  };
  for (const Case& c : cases) {
    std::size_t shapes = 0, fills = 0;
    for (const std::string& l : paint_control(c.markup, c.setup)) {
      // Adds 1 for a match and 0 otherwise; lines with another prefix, such as borders, count
      // towards neither sum.
      shapes += l.starts_with("shape ");
      fills += l.starts_with("fill ");
    }
    EXPECT_EQ(shapes, c.shapes) << c.markup;
    EXPECT_EQ(fills, c.fills) << c.markup;
  }
  const Lines select = paint_control(
      "<select id=c style=\"display:block;width:40px;height:20px;color:#102030\"></select>", arrows);
  ASSERT_EQ(select.size(), 2u);
  // The arrows take the element's text colour, not a palette entry.
  EXPECT_EQ(select[0], "shape stroke #102030FF width 1.3 cap round join round path M 23.5 8.75 L 26.5 5.75 L 29.5 8.75");
  const Lines grip = paint_control("<textarea id=c style=\"display:block;width:20px;height:20px;resize:both\"></textarea>");
  ASSERT_EQ(grip.size(), 2u);
  // The grip is two parallel diagonals, both running from y 16 to x 16, the first spanning 8 and
  // the second 4.
  EXPECT_EQ(grip[0], "shape stroke #7A7A7AFF width 1 cap round join round path M 8 16 L 16 8");
  EXPECT_EQ(grip[1], "shape stroke #7A7A7AFF width 1 cap round join round path M 12 16 L 16 12");
}

TEST(FormControlDrawing, FieldsetTopBorderOpensAtTheLegend) {
  const auto borders = [](const Lines& lines) {
    Lines out;
    for (const std::string& l : lines) {
      // Border lines are cut before their per-side details. Clip lines without that word keep
      // their full text, because find then returns npos and substr takes everything.
      if (l.starts_with("borders ") || l.starts_with("clip")) out.push_back(l.substr(0, l.find(" left ")));
    }
    return out;
  };
  // A legend shorter than the top border moves nothing.
  const Lines thin = borders(paint_control(
      "<fieldset id=c style=\"display:block;border:10px solid #000;padding:0;margin:0;height:20px\">"
      "<legend style=\"display:block;height:4px;width:30px\"></legend></fieldset>", {}, true));
  // The same border box is drawn three times under different clips: left of the legend (x -1 to
  // 10), right of it (40 to 301), and beneath it from y 10, where the top border ends. What no
  // clip covers is the gap, x 10 to 40 above y 10. The outer clips reach 1 beyond the box.
  const Lines want = {"clip -1 -1 11 42",         "borders box 0 0 300 40", "clip_end",
                      "clip 40 -1 261 42",        "borders box 0 0 300 40", "clip_end",
                      "clip 10 10 30 31",         "borders box 0 0 300 40", "clip_end"};
  EXPECT_EQ(thin, want);
  // The background moves down with the box, under the legend's middle.
  const Lines background = paint_control(
      "<fieldset id=c style=\"display:block;border:2px solid #000;padding:0 10px;margin:0;height:40px;"
      "background:#010203;border-radius:4px\"><legend style=\"display:block;height:20px;width:30px\">L</legend>"
      "</fieldset>");
  ASSERT_FALSE(background.empty());
  // A legend of 20 over a border of 2 shifts the box by (20 - 2) / 2 = 9, and its height shrinks
  // by the same amount: 2 + 40 + 2 - 9 = 35.
  EXPECT_EQ(background[0], "fill #010203FF box 0 9 300 35 radii 4 4 4 4 4 4 4 4 clip 0 9 300 35");
  // Text before the legend: no rendered legend, the plain box.
  const Lines text = borders(paint_control(
      "<fieldset id=c style=\"display:block;border:2px solid #000;margin:0\">x<legend>L</legend></fieldset>", {},
      true));
  // A single line means no clips at all, so the border was drawn once and unbroken. The height is
  // left out of the comparison because it depends on the text.
  ASSERT_EQ(text.size(), 1u);
  EXPECT_TRUE(text[0].starts_with("borders box 0 0 300 ")) << text[0];
}

}  // namespace
}  // namespace folia
