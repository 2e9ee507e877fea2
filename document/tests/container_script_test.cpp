// The container's slots through the dump's paint script: fonts, text, markers,
// backgrounds, borders, dash fitting and text runs, over the fake client.
#include <gtest/gtest.h>

#include <string>

#include "document/testing/paint_script.h"

namespace document::testing {
namespace {

std::string run(const std::string& script, bool requests = false) {
  std::string out;
  EXPECT_TRUE(run_paint_script(script, {requests, false}, out)) << out;
  return out;
}

TEST(ContainerScript, FontsAreReusedByKeyAndTextIsMeasuredOnce) {
  const std::string out = run(
      "create-font sans-serif 16\ncreate-font sans-serif 16\ntext 1 0 0 0 20 \"ab\"\ntext 1 0 0 0 20 \"ab\"\npaint\n",
      true);
  EXPECT_EQ(out,
            "font handle=1 size=16 height=16 ascent=13 descent=3 x_height=6.4 sixth=10 shifts=3.2,5.3333335 "
            "decorated=false\n"
            "font handle=2 size=16 height=16 ascent=13 descent=3 x_height=6.4 sixth=10 shifts=3.2,5.3333335 "
            "decorated=false\n"
            "4 text=\"ab\" rect=0,0,20,20 value_b=1 extra=0,17,0,0\n"
            "4 text=\"ab\" rect=0,0,20,20 value_b=1 extra=0,17,0,0\n"
            "open-clips 0 layer-transforms 0\n"
            "== requests\n"
            "60 form=0 family=\"sans-serif\" size=16 weight=400 italic=0 features=\"\"\n"
            "61 font=1 text=\"ab\"\n");
}

TEST(ContainerScript, FailedFaceAnswersEmptyMetricsAndKeepsNothing) {
  const std::string out = run("create-font no-answer 16\ntext 0 0 0 0 20 \"ab\"\npaint\n");
  EXPECT_EQ(out,
            "font handle=0 size=0 height=0 ascent=0 descent=0 x_height=0 sixth=0 shifts=0,0 decorated=true\n"
            "open-clips 0 layer-transforms 0\n");
}

TEST(ContainerScript, MarkerTexts) {
  std::string script = "create-font sans-serif 16\n";
  const char* kCases[][2] = {{"9", "7"},     {"9", "12"},    {"16", "28"},   {"16", "0"},   {"19", "1994"},
                             {"22", "3999"}, {"19", "4000"}, {"20", "27"},   {"8", "-3"},   {"6", "5"}};
  for (const auto& c : kCases) script += std::string("marker ") + c[0] + " " + c[1] + " 0 0 10 10 1\n";
  script += "marker 2 1 0 0 10 10 1\nmarker 3 1 0 0 10 10 1\nmarker 1 1 0 0 10 10 1\nmarker 0 1 0 0 10 10 1\n";
  script += "marker 9 1 0 0 10 10 7\npaint\n";
  const std::string out = run(script);
  const std::string tail = " rect=0,0,10,10 value_b=1 extra=0,7,0,0\n";
  std::string expected = "font handle=1 size=16 height=16 ascent=13 descent=3 x_height=6.4 sixth=10 "
                         "shifts=3.2,5.3333335 decorated=false\n";
  for (const char* t : {"07.", "12.", "ab.", "0.", "mcmxciv.", "MMMCMXCIX.", "4000.", "AA.", "-3.", "5."}) {
    expected += std::string("4 text=\"") + t + "\"" + tail;
  }
  expected += "2 rect=0,0,10,10\n0 rect=0,0,10,10\n3 rect=0,0,10,10 value_a=1\nopen-clips 0 layer-transforms 0\n";
  EXPECT_EQ(out, expected);
}

TEST(ContainerScript, DisclosureMarkersAreTrianglesInTheMarkerColour) {
  const std::string out = run("marker 5 1 0 0 10 10 0 ff0000ff\npaint\n");
  EXPECT_EQ(out, "11 shape=\"M3 -2.5L16.5 5L3 12.5Z\" fill=ff0000ff\nopen-clips 0 layer-transforms 0\n");
}

TEST(ContainerScript, BackgroundColours) {
  const std::string out =
      run("background 8 8 100 20 ff0000ff\nbackground 8 8 100 20 ff0000ff root\nbackground 8 8 100 20 ff000000\n"
          "viewport 100 40\nbackground 8 8 1 1 00ff00ff root\npaint\n");
  EXPECT_EQ(out,
            "0 rect=8,8,100,20 rect2=8,8,100,20 color=ff0000ff flag_a=1\n0 rect=0,0,320,50 color=ff0000ff\n"
            "0 rect=0,0,100,40 color=00ff00ff\nopen-clips 0 layer-transforms 0\n");
}

TEST(ContainerScript, DecorationsAndSpacing) {
  // Size 7: thickness 1; size 28: thickness 2; the decoration takes the text's
  // colour by default (kind 1 after the description's current colour).
  const std::string out = run(
      "create-font sans-serif 7 decoration=5 decoration-color=current\n"
      "create-font sans-serif 28 decoration=2 decoration-color=00ff00ff\n"
      "create-font sans-serif 10 letter=2\n"
      "create-font sans-serif 10 word=3\n"
      "text 1 0 0 50 10 \"ab\" ff0000ff\n"
      "text 2 0 0 50 40 \"ab\"\n"
      "text 3 0 0 0 10 \"a b\"\n"
      "text 4 0 0 0 10 \"a b\"\n"
      "text 4 0 0 0 10 \"ab\"\n"
      "paint\n");
  const std::string lines[] = {
      "4 text=\"ab\" rect=0,0,50,10 color=ff0000ff value_b=1 extra=0,9,0,0",
      "0 rect=0,10,50,1 color=ff0000ff",
      "0 rect=0,7,50,1 color=ff0000ff",
      "4 text=\"ab\" rect=0,0,50,40 value_b=2 extra=0,34,0,0",
      "0 rect=0,0,50,2 color=00ff00ff",
      "4 text=\"a\" rect=0,0,8,10 value_b=3 extra=0,8,0,0",
      "4 text=\"b\" rect=16,0,8,10 value_b=3 extra=16,8,0,0",
      "4 text=\"a\" rect=0,0,6,10 value_b=3 extra=0,8,0,0",
      "4 text=\"b\" rect=15,0,6,10 value_b=3 extra=15,8,0,0",
      "4 text=\"ab\" rect=0,0,12,10 value_b=3 extra=0,8,0,0",
  };
  for (const std::string& l : lines) EXPECT_NE(out.find(l + "\n"), std::string::npos) << l << "\n" << out;
}

TEST(ContainerScript, Borders) {
  const char* kBlack4 = " 000000ff 000000ff 000000ff 000000ff";
  const std::string solid4 = " solid solid solid solid";
  std::string script = std::string("borders 0 0 10 10 2 2 2 2") + solid4 + kBlack4 + "\npaint\n" +
                       "borders 0 0 10 10 1 2 3 4" + solid4 + kBlack4 + "\npaint\n" +
                       "borders 0 0 10 10 1 2 3 4 hidden solid solid solid" + kBlack4 + "\npaint\n" +
                       "borders 0 0 10 10 1 2 3 4" + solid4 + " 000000ff ff0000ff 000000ff ff0000ff\npaint\n" +
                       "borders 0 0 10 10 1 2 3 4" + solid4 + " 000000ff 000000ff ff0000ff ff0000ff\npaint\n" +
                       "borders 0 0 10 10 2.9 2.9 2.9 2.9 double double double double" + kBlack4 + "\npaint\n" +
                       "borders 0 0 10 10 3 3 3 3 double double double double" + kBlack4 + "\npaint\n" +
                       "borders 0 0 10 10 1 1 1 1" + solid4 + " 000000ff 00000000 000000ff 000000ff\npaint\n" +
                       "borders 0 0 10 10 0 0 0 0" + solid4 + kBlack4 + "\npaint\n" +
                       "set disabled 1\nborders 0 0 10 10 2 2 2 2" + solid4 + kBlack4 + "\npaint\n";
  const std::string out = run(script);
  const std::string end = "open-clips 0 layer-transforms 0\n";
  // Sides of one colour fill as one shape: the whole ring, or the outline of
  // the sides a hidden one leaves; sides of two colours each their own
  // trapezoid, and a run of two one outline.
  const std::string ring = "11 shape=\"M0 0L10 0L10 10L0 10ZM1 2L1 6L7 6L7 2Z\" fill=000000ff\n";
  const std::string three = "11 shape=\"M0 0L10 0L10 10L0 10L1 6L7 6L7 2L1 2Z\" fill=000000ff\n";
  const std::string apart = "11 shape=\"M0 10L0 0L1 2L1 6Z\" fill=000000ff\n"
                            "11 shape=\"M0 0L10 0L7 2L1 2Z\" fill=ff0000ff\n"
                            "11 shape=\"M10 0L10 10L7 6L7 2Z\" fill=000000ff\n"
                            "11 shape=\"M10 10L0 10L1 6L7 6Z\" fill=ff0000ff\n";
  const std::string pairs = "11 shape=\"M0 10L0 0L10 0L7 2L1 2L1 6Z\" fill=000000ff\n"
                            "11 shape=\"M10 0L10 10L0 10L1 6L7 6L7 2Z\" fill=ff0000ff\n";
  std::string expected = "1 rect=1,1,8,8 value_a=2\n" + end + ring + end + three + end + apart + end + pairs + end;
  expected += "1 rect=1.45,1.45,7.1,7.1 value_a=2.9\n" + end;
  const std::size_t double_at = expected.size();
  EXPECT_EQ(out.substr(0, double_at), expected);
  // A double border of width 3: one even-odd shape of four rounded rectangles.
  const std::string after = out.substr(double_at);
  EXPECT_TRUE(after.starts_with("11 shape=\"M0 0L10 0C")) << after;
  EXPECT_NE(after.find("rule=1"), std::string::npos);
  EXPECT_EQ(after.find("M0 0", 3) != std::string::npos, true);
  // Alpha 0 on the top side: the three others as one outline; no width, no
  // output; and nothing while painting is disabled.
  EXPECT_NE(after.find("11 shape=\"M10 0L10 10L0 10L0 0L1 1L1 9L9 9L9 1Z\" fill=000000ff\n"), std::string::npos)
      << after;
  EXPECT_TRUE(after.ends_with(end + end + end)) << after;
}

TEST(ContainerScript, DashPatterns) {
  const std::string out =
      run("dash dashed open 100 2\ndash dashed open 18 4\ndash dotted open 5 2\ndash dotted closed 5 4\n"
          "dash dashed open 0 3\ndash dotted open 10 0\ndash dashed open nan 3\ndash dotted closed 1e30 4\n");
  EXPECT_EQ(out,
            "dash 6 gap 4.4444447 solid false round false\n"
            "dash 7.2 gap 3.6 solid false round false\n"
            "dash 1.6666666 gap 1.6666666 solid false round false\n"
            "dash 0 gap 8 solid false round true\n"
            "dash 0 gap 0 solid true round false\n"
            "dash 0 gap 0 solid true round false\n"
            "dash 0 gap 0 solid true round false\n"
            "dash 0 gap 7.99 solid false round true\n");
}

TEST(ContainerScript, TextRuns) {
  const std::string out = run(
      "create-font sans-serif 16\nrun 1 \"abcdef\"\nfit 1 0 35\nfit 1 0 0\nfit 1 0 1000\nwidest 1\nwidest 1\n"
      "fit 1 6 10\nfit 9 2 10\nwidest 9\nrun 7 \"x\"\nrun 1 \"\"\nfit 2 0 10\nwidest 2\n"
      "run 1 \"\\xF0\\x9F\\x87\\xA9\\xF0\\x9F\\x87\\xAA\\xF0\\x9F\\x87\\xAB\"\n"
      "run 1 \"\\xF0\\x9F\\x87\\xA9\\xCC\\x81\\xF0\\x9F\\x87\\xAA\"\n"
      "run 1 \"e\\xCC\\x81x\"\nfit 5 1 100\n",
      true);
  EXPECT_EQ(out,
            "font handle=1 size=16 height=16 ascent=13 descent=3 x_height=6.4 sixth=10 shifts=3.2,5.3333335 "
            "decorated=false\n"
            "run 1 boundaries=0,1,2,3,4,5,6\nfit 3\nfit 1\nfit 6\nwidest 10\nwidest 10\nfit 6\nfit 2\nwidest 0\n"
            "run 0 boundaries=\nrun 2 boundaries=0\nfit 0\nwidest 0\n"
            "run 3 boundaries=0,8,12\nrun 4 boundaries=0,6,10\nrun 5 boundaries=0,3,4\nfit 4\n"
            "== requests\n"
            "60 form=0 family=\"sans-serif\" size=16 weight=400 italic=0 features=\"\"\n"
            // Gallop then bisect: a, ab, abcd, abc; then the whole text once.
            "61 font=1 text=\"a\"\n61 font=1 text=\"ab\"\n61 font=1 text=\"abcd\"\n61 font=1 text=\"abc\"\n"
            "61 font=1 text=\"abcdef\"\n"
            // The widest cluster measures each cluster once, answered later
            // from the run.
            "61 font=1 text=\"b\"\n61 font=1 text=\"c\"\n61 font=1 text=\"d\"\n61 font=1 text=\"e\"\n"
            "61 font=1 text=\"f\"\n"
            // From inside the first cluster: one slice to the boundary after next.
            "61 font=1 text=\"\xCC\x81" "x\"\n");
}

}  // namespace
}  // namespace document::testing

namespace document::testing {
namespace {

// The kinds of the items a borders line records, in order.
std::string kinds(const std::string& borders) {
  std::string out;
  EXPECT_TRUE(run_paint_script(borders + "\npaint\n", {}, out)) << out;
  std::string codes;
  std::size_t b = 0;
  while (b < out.size()) {
    const std::size_t e = out.find('\n', b);
    const std::string line = out.substr(b, e - b);
    if (!line.starts_with("open-clips")) codes += (codes.empty() ? "" : " ") + line.substr(0, line.find(' '));
    b = e + 1;
  }
  return codes;
}

TEST(ContainerScript, BorderShapesByCase) {
  const std::string black = " 000000ff 000000ff 000000ff 000000ff";
  const std::string radii = " 5 5 5 5 5 5 5 5";
  const struct {
    std::string borders, kinds;
  } kCases[] = {
      // Uniform dashed without radii: side by side, clip, stroke, clip end each.
      {"borders 0 0 100 50 2 2 2 2 dashed dashed dashed dashed" + black, "9 11 10 9 11 10 9 11 10 9 11 10"},
      // With radii: one ring clip and one stroke of the whole perimeter.
      {"borders 0 0 100 50 2 2 2 2 dashed dashed dashed dashed" + black + radii, "9 11 10"},
      // Uniform solid with radii: one stroked rounded rectangle.
      {"borders 0 0 100 50 2 2 2 2 solid solid solid solid" + black + radii, "1"},
      // Mixed widths of one colour with radii: the ring filled once.
      {"borders 0 0 100 50 1 2 3 4 solid solid solid solid" + black + radii, "11"},
      // Mixed colours: a wedge clip around the ring of each side, or of two
      // adjacent sides of one colour together.
      {"borders 0 0 100 50 1 2 3 4 solid solid solid solid 000000ff ff0000ff 000000ff ff0000ff" + radii,
       "9 11 10 9 11 10 9 11 10 9 11 10"},
      {"borders 0 0 100 50 1 2 3 4 solid solid solid solid 000000ff 000000ff ff0000ff ff0000ff" + radii,
       "9 11 10 9 11 10"},
      // Mixed with a dotted side: the three solid ones in one wedge clip, then
      // the dotted one strokes the ring inside its own.
      {"borders 0 0 100 50 4 4 4 4 dotted solid solid solid" + black + radii, "9 11 10 9 9 11 10 10"},
      // Degenerate boxes draw what the formulas give, without failing.
      {"borders 0 0 0 0 2 2 2 2 dashed dashed dashed dashed" + black + radii, "9 11 10"},
      {"borders 0 0 -5 nan 2 2 2 2 dotted dotted dotted dotted" + black, "9 11 10 9 11 10 9 11 10 9 11 10"},
  };
  for (const auto& c : kCases) EXPECT_EQ(kinds(c.borders), c.kinds) << c.borders;
}

}  // namespace
}  // namespace document::testing
