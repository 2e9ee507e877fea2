// The dump's paint scripts end to end: each case is a fresh script and what it
// prints.
#include "document/testing/paint_script.h"

#include <gtest/gtest.h>

#include <string>

namespace document::testing {
namespace {

// One script with the exact text it must print. The two flags ask for the request log and the
// remote's state to be appended; they default to off, so most rows end at the expected text.
struct Case {
  const char* name;
  const char* script;
  const char* expected;
  bool requests = false;
  bool remote = false;
};

// Runs one case from nothing, so no clips, cached groups or images carry over from the case
// before. The output is returned even after a failure, and the comparison then shows how far the
// script got.
std::string run(const Case& c) {
  std::string out;
  EXPECT_TRUE(run_paint_script(c.script, {c.requests, c.remote}, out)) << out;
  return out;
}

// In the expected text 9 opens a clip and 10 ends one, while 12 and 13 do the same for layers. The
// last line gives the depths of the clip and transform stacks after the script. Suspending ends
// the open clips and remembers them; resuming first ends clips opened since, then reopens the
// remembered ones outermost first. In the second case the clip at 2,2 is therefore ended before
// the two older ones return, leaving two open. A second resume records nothing, whereas an
// unmatched pop still records its end without taking the depth below zero.
const Case kDisplayList[] = {
    {"clip pairs",
     "clip 0 0 10 10\nclip 1 1 5 5\npop-clip\npop-clip\npaint\n",
     "9 rect=0,0,10,10\n9 rect=1,1,5,5\n10\n10\nopen-clips 0 layer-transforms 0\n"},
    {"resume after a clip opened meanwhile",
     "clip 0 0 10 10\nclip 1 1 5 5\nsuspend\nclip 2 2 1 1\nresume\npaint\n",
     "9 rect=0,0,10,10\n9 rect=1,1,5,5\n10\n10\n9 rect=2,2,1,1\n10\n9 rect=0,0,10,10\n9 rect=1,1,5,5\n"
     "open-clips 2 layer-transforms 0\n"},
    {"resume reopens the same clips, radii and shape kept",
     "clip 0 0 10 10 1 2 3 4 5 6 7 8\npath-clip 1 \"M0 0L4 0L0 4Z\"\nsuspend\nresume\nresume\npop-clip\npop-clip\n"
     "pop-clip\npaint\n",
     "9 rect=0,0,10,10 radii=1,2,3,4,5,6,7,8\n9 rect=0,0,4,4 shape=\"M0 0L4 0L0 4Z\" rule=1\n10\n10\n"
     "9 rect=0,0,10,10 radii=1,2,3,4,5,6,7,8\n9 rect=0,0,4,4 shape=\"M0 0L4 0L0 4Z\" rule=1\n10\n10\n10\n"
     "open-clips 0 layer-transforms 0\n"},
    {"unmatched ends still record",
     "pop-clip\npop-layer\nresume\npaint\n", "10\n13\nopen-clips 0 layer-transforms 0\n"},
    {"composed transforms on the stack, local ones recorded",
     "layer 1 2 0 0 2 0 0 0 0 100 100\nlayer 1 1 0 0 1 10 0 0 0 50 50\nlayer-transforms\npop-layer\npop-layer\npaint\n",
     "layer-transforms 2,0,0,2,0,0 2,0,0,2,20,0\n12 rect=0,0,100,100 transform=2,0,0,2,0,0\n"
     "12 rect=0,0,50,50 transform=1,0,0,1,10,0\n13\n13\nopen-clips 0 layer-transforms 0\n"},
    {"degraded opacity and mirrored layers",
     "set degraded 1\nkeep 7\n"
     "layer 0.5 1 0 0 1 0 0 0 0 10 10 element 3\npop-layer\n"
     "layer 0.5 1 0 0 1 0 0 0 0 10 10 element 7\npop-layer\n"
     "layer 0 1 0 0 1 0 0 0 0 10 10 element 3\npop-layer\n"
     "layer 1 -1 0 0 1 0 0 0 0 10 10 backface\npop-layer\n"
     "layer 0.5 1 0 0 1 0 0 0 0 10 10\npop-layer\n"
     "layer 1 -1 0 0 1 0 0 0 0 10 10\npop-layer\npaint\n",
     "12 rect=0,0,10,10\n13\n12 rect=0,0,10,10 opacity=0.5\n13\n12 rect=0,0,10,10 opacity=0 hidden=1\n13\n"
     "12 rect=0,0,10,10 transform=-1,0,0,1,0,0 hidden=1\n13\n12 rect=0,0,10,10\n13\n"
     "12 rect=0,0,10,10 transform=-1,0,0,1,0,0\n13\nopen-clips 0 layer-transforms 0\n"},
    {"mirrored by the parent: hidden only with backface hiding",
     "layer 1 -1 0 0 1 0 0 0 0 10 10\nlayer 1 1 0 0 1 0 0 0 0 5 5 backface\nlayer 1 -1 0 0 1 0 0 0 0 5 5 backface\n"
     "paint\n",
     "12 rect=0,0,10,10 transform=-1,0,0,1,0,0\n12 rect=0,0,5,5 hidden=1\n12 rect=0,0,5,5 transform=-1,0,0,1,0,0\n"
     "open-clips 0 layer-transforms 3\n"},
    {"disabled paint records nothing but keeps the cursor",
     "set disabled 1\nclip 0 0 1 1\nlayer 0.5 1 0 0 1 0 0 0 0 1 1\nshadow 0 0 1 1 0 0 0 0 000000ff\n"
     "path-clip 0 \"M0 0L1 1Z\"\nshape fill=ff0000ff - 0 \"M0 0L1 0L1 1Z\"\n"
     "filter 0 0 1 1 blur:1\n{\nclip 0 0 2 2\n}\nbackdrop 0 0 1 1 blur:1\ngroup 1 0 0 1 1\n{\n}\n"
     "pop-clip\npop-layer\nsuspend\nresume\ncursor \"abcdefg\" 3\nshow-cursor\npaint\n",
     "group 1 not-drawn\ncursor \"abc\"\nopen-clips 0 layer-transforms 0\n"},
    {"cursor cut at NUL", "cursor \"ab\\x00cd\"\nshow-cursor\n", "cursor \"ab\"\n"},
};

// A filter prints as kind, amount, x, y and colour, so drop-shadow:2:3:4:current becomes 9:4:2:3
// with the blur in the amount place. The current colour comes from the element's entry of kind 0;
// with no entry, or one of kind 2, it falls back to 000000ff. Degraded painting drops blurred
// shadows and backdrops and paints a filter's content without the 15 and 16 around it. An empty
// filter list does the same, and a clip left open inside the content stays open afterwards, hence
// the depth of 1.
const Case kEffects[] = {
    {"shadows: alpha 0 and blurred under degradation dropped",
     "shadow 0 0 10 10 1 2 0 0 00000000\nset degraded 1\nshadow 0 0 10 10 1 2 4 0 000000ff\n"
     "shadow 0 0 10 10 1 2 0 0 000000ff inset\npaint\n",
     "14 rect=0,0,10,10 shadow=1,2,0,0 inset=1\nopen-clips 0 layer-transforms 0\n"},
    {"a shadow keeps its colour, offsets, blur and spread",
     "shadow 1 2 3 4 5 6 7 8 11223344\npaint\n",
     "14 rect=1,2,3,4 color=11223344 shadow=5,6,7,8\nopen-clips 0 layer-transforms 0\n"},
    {"filter with the element's colour",
     "effect-color 3 0 ff0000ff\nfilter 0 0 10 10 element 3 blur:5 drop-shadow:2:3:4:current\n{\nclip 1 1 2 2\n"
     "pop-clip\n}\npaint\n",
     "15 rect=0,0,10,10 filters=[0:5:0:0:000000ff,9:4:2:3:ff0000ff]\n9 rect=1,1,2,2\n10\n16\n"
     "open-clips 0 layer-transforms 0\n"},
    {"filter without an entry, and with a colour of kind 2",
     "filter 0 0 10 10 element 3 drop-shadow:2:3:4:current\n{\n}\neffect-color 4 2 ff0000ff\n"
     "filter 0 0 10 10 element 4 drop-shadow:2:3:4:current drop-shadow:0:0:0:00ff00ff\n{\n}\npaint\n",
     "15 rect=0,0,10,10 filters=[9:4:2:3:000000ff]\n16\n"
     "15 rect=0,0,10,10 filters=[9:4:2:3:000000ff,9:0:0:0:00ff00ff]\n16\nopen-clips 0 layer-transforms 0\n"},
    {"one-amount functions keep the amount",
     "filter 0 0 1 1 brightness:0.5 hue-rotate:90 sepia:1\n{\n}\npaint\n",
     "15 rect=0,0,1,1 filters=[1:0.5:0:0:000000ff,4:90:0:0:000000ff,8:1:0:0:000000ff]\n16\n"
     "open-clips 0 layer-transforms 0\n"},
    {"degraded filter paints the content only",
     "set degraded 1\neffect-color 3 0 ff0000ff\nfilter 0 0 10 10 element 3 blur:5\n{\nclip 1 1 2 2\npop-clip\n}\n"
     "backdrop 0 0 10 10 blur:2\npaint\n",
     "9 rect=1,1,2,2\n10\nopen-clips 0 layer-transforms 0\n"},
    {"empty filter lists",
     "filter 0 0 10 10 element 3\n{\nclip 1 1 2 2\n}\nbackdrop 0 0 10 10 element 3\npaint\n",
     "9 rect=1,1,2,2\nopen-clips 1 layer-transforms 0\n"},
    {"backdrop filter",
     "backdrop 0 0 10 10 element 3 blur:2\npaint\n",
     "17 rect=0,0,10,10 filters=[0:2:0:0:000000ff]\nopen-clips 0 layer-transforms 0\n"},
    {"triangle clip path", "path-clip 0 \"M0 0L10 0L0 5Z\"\npaint\n",
     "9 rect=0,0,10,5 shape=\"M0 0L10 0L0 5Z\"\nopen-clips 1 layer-transforms 0\n"},
    {"a clip path box: one point, and a NaN", "path-clip 0 \"M3 4\"\npath-clip 0 \"Mnan 4L1 1\"\npaint\n",
     "9 rect=3,4,0,0 shape=\"M3 4\"\n9 shape=\"Mnan 4L1 1\"\nopen-clips 2 layer-transforms 0\n"},
    {"ring under both rules",
     "contains 0 5 5 \"M0 0L10 0L10 10L0 10ZM3 3L7 3L7 7L3 7Z\"\ncontains 1 5 5 \"M0 0L10 0L10 10L0 10ZM3 3L7 3L7 7L3 7Z\"\n"
     "contains 1 1 1 \"M0 0L10 0L10 10L0 10ZM3 3L7 3L7 7L3 7Z\"\ncontains 0 11 5 \"M0 0L10 0L10 10L0 10Z\"\n",
     "contains true\ncontains false\ncontains true\ncontains false\n"},
    // Two triangles meeting at (20, 0): the second goes on from the first's start after its close.
    {"a subpath after a close starts where the closed one started",
     "contains 0 21 5 \"M20 0L30 0L30 10ZL10 0L10 -10Z\"\ncontains 0 12 -3 \"M20 0L30 0L30 10ZL10 0L10 -10Z\"\n"
     "contains 0 14 -3 \"M20 0L30 0L30 10ZQ10 0 10 -10Z\"\n",
     "contains false\ncontains true\ncontains true\n"},
    {"curves are flattened",
     "contains 0 5 1 \"M0 0Q5 10 10 0Z\"\ncontains 0 5 6 \"M0 0Q5 10 10 0Z\"\ncontains 0 5 2 \"M0 0C0 4 10 4 10 0Z\"\n",
     "contains true\ncontains false\ncontains true\n"},
    {"shapes: fill, stroke, neither",
     "shape fill=ff0000ff - 1 \"M0 0L1 0L1 1Z\"\nshape - stroke=0000ffff:2.5 0 \"M0 0L1 1\"\nshape - - 0 \"M0 0L1 1\"\n"
     "paint\n",
     "11 shape=\"M0 0L1 0L1 1Z\" fill=ff0000ff rule=1\n11 shape=\"M0 0L1 1\" stroke=0000ffff:2.5\n"
     "open-clips 0 layer-transforms 0\n"},
};

// A miss runs the block and stores what it recorded; a hit replays that and ignores the new block,
// which is why the second drawing is still red. The replay is wrapped in a layer that moves it by
// the difference from where it was first drawn: group 2 is stored at 1,1 and asked for at 2,2, so
// the transform carries 1,1. The inner group reports before the outer because its block finishes
// first. Up to 12,500 items are cached, one more is not, and a zero or negative size never runs
// the block.
const Case kGroups[] = {
    {"a hit replays the stored items at the new place",
     "group 7 0 0 10 10\n{\nshape fill=ff0000ff - 0 \"M0 0L1 0L1 1Z\"\n}\ngroup 7 5 -3 10 10\n{\n"
     "shape fill=00ff00ff - 0 \"M0 0L1 0L1 1Z\"\n}\npaint\n",
     "group 7 drawn callback\ngroup 7 drawn cached\n12 rect=0,0,10,10\n11 shape=\"M0 0L1 0L1 1Z\" fill=ff0000ff\n13\n"
     "12 rect=0,0,10,10 transform=1,0,0,1,5,-3\n11 shape=\"M0 0L1 0L1 1Z\" fill=ff0000ff\n13\n"
     "open-clips 0 layer-transforms 0\n"},
    {"a group of 12,501 items is not cached",
     "group 9 0 0 10 10\n{\nrepeat 12501 shape fill=ff0000ff - 0 \"M0 0L1 0L1 1Z\"\n}\n"
     "group 9 0 0 10 10\n{\nrepeat 12501 shape fill=ff0000ff - 0 \"M0 0L1 0L1 1Z\"\n}\n",
     "group 9 drawn callback\ngroup 9 drawn callback\n"},
    {"a group of 12,500 items is",
     "group 9 0 0 10 10\n{\nrepeat 12500 pop-clip\n}\ngroup 9 0 0 10 10\n{\n}\n",
     "group 9 drawn callback\ngroup 9 drawn cached\n"},
    {"zero sizes draw nothing",
     "group 8 0 0 0 10\n{\nclip 0 0 1 1\n}\ngroup 8 0 0 10 -1\n{\nclip 0 0 1 1\n}\npaint\n",
     "group 8 not-drawn\ngroup 8 not-drawn\nopen-clips 0 layer-transforms 0\n"},
    {"a nested group inside a missed one",
     "group 1 0 0 10 10\n{\ngroup 2 1 1 5 5\n{\npop-clip\n}\n}\ngroup 2 2 2 5 5\n{\n}\ngroup 1 0 0 10 10\n{\n}\n"
     "paint\n",
     "group 2 drawn callback\ngroup 1 drawn callback\ngroup 2 drawn cached\ngroup 1 drawn cached\n"
     "12 rect=0,0,10,10\n12 rect=1,1,5,5\n10\n13\n13\n12 rect=1,1,5,5 transform=1,0,0,1,1,1\n10\n13\n"
     "12 rect=0,0,10,10\n12 rect=1,1,5,5\n10\n13\n13\nopen-clips 0 layer-transforms 0\n"},
};

// Only two of these loads reach the client, since repeats, vectors, refusals and canvases are
// settled without it. The refused text source yields a record of zeros and one notice for its two
// loads, while the canvas of the wrong size yields no record. The canvas record loads but its
// state is unknown, as it has neither an image id nor a vector. In the second case the series and
// the extra image both pass the limit yet share one notice, and the canvas still loads because it
// takes no place among the sources.
const Case kImages[] = {
    {"sources, canvases and refusals",
     "image \"data:image/png;base64,16x8\"\nimage \"data:image/png;base64,16x8\"\nimage \"DATA:IMAGE/PNG,4x4\"\n"
     "image \" data:image/svg+xml,<svg/>\"\nimage-state \" data:image/svg+xml,<svg/>\"\n"
     "image \"data:text/plain,hello\"\nimage \"data:text/plain,hello\"\ncanvas 3 300 150\n"
     "image \"qw-canvas:3/300x150\"\nimage-state \"qw-canvas:3/300x150\"\nimage \"qw-canvas:3/300x200\"\ndiagnostics\n",
     "image id=1 canvas=0 w=16 h=8 vector=0\nimage id=1 canvas=0 w=16 h=8 vector=0\n"
     "image id=2 canvas=0 w=4 h=4 vector=0\nimage id=0 canvas=0 w=48 h=48 vector=1\nstate known 0 48 48\n"
     "image id=0 canvas=0 w=0 h=0 vector=0\nimage id=0 canvas=0 w=0 h=0 vector=0\n"
     "image id=0 canvas=3 w=300 h=150 vector=0\nstate unknown\nimage none\n"
     "diagnostic \"image refused: data:text/plain,hello\"\ndiagnostic \"image refused: qw-canvas:3/300x200\"\n"
     "== requests\n"
     "62 id=1 bytes=26 source=\"data:image/png;base64,16x8\"\n62 id=2 bytes=18 source=\"DATA:IMAGE/PNG,4x4\"\n",
     true},
    {"the image limit: one notice, canvases still load",
     "image-series 4097 \"data:image/png;base64,{i},1x1\"\nimage \"data:image/png,2x2\"\ncanvas 1 2 2\n"
     "image \"qw-canvas:1/2x2\"\ndiagnostics\n",
     "image none\nimage id=0 canvas=1 w=2 h=2 vector=0\n"
     "diagnostic \"image limit: 4096 sources, 121773 bytes\"\n"},
};

// A failure latches: after an answer that does not decode, the next width returns 0 with the same
// failure and is not sent, so four width commands leave three log lines. Going past the caps
// latches too, before anything is sent, and so does a missing answer. The widths count characters,
// not bytes: the five-letter word with an accented letter takes six bytes and measures 50. A
// scripted answer serves a single request, after which the fake client goes back to its own
// replies.
const Case kRequests[] = {
    {"fonts, widths and the latch",
     "font sans-serif 16 400 0\nwidth 1 \"ab\"\nwidth 1 \"h\\xc3\\xa9llo\"\nclient answer 21010000204100\n"
     "width 1 \"ab\"\nwidth 1 \"cd\"\n",
     "font 1 metrics 13,3,16,6.4,10,13,3 failure=\"\"\nwidth 20 failure=\"\"\nwidth 50 failure=\"\"\n"
     "width 0 failure=\"an answer did not decode\"\nwidth 0 failure=\"an answer did not decode\"\n== requests\n"
     "60 form=0 family=\"sans-serif\" size=16 weight=400 italic=0 features=\"\"\n61 font=1 text=\"ab\"\n"
     "61 font=1 text=\"h\xc3\xa9llo\"\n61 font=1 text=\"ab\"\n",
     true},
    {"a pixel block past the caps", "pixels 3 0 0 8193 1\npixels 3 0 0 2 2\n",
     "pixels none failure=\"a request past the caps\"\npixels none failure=\"a request past the caps\"\n== requests\n",
     true},
    {"pixel answers",
     "pixels 3 0 0 2 2\nclient answer 230100\npixels 3 0 0 2 2\nclient answer 23010000\npixels 3 0 0 2 2\n",
     "pixels 16 bytes failure=\"\"\npixels 0 bytes failure=\"\"\npixels none failure=\"an answer did not decode\"\n"},
    {"a block whose answer cannot fit a message is not asked for",
     "pixels 3 0 0 4096 2048\npixels 3 -1 2 1 1\n",
     "pixels none failure=\"\"\npixels 4 bytes failure=\"\"\n== requests\n63 canvas=3 x=-1 y=2 w=1 h=1\n", true},
    {"image answer of status 2", "client answer 2201020000000000000000\nimage-request 1 \"data:image/png,1x1\"\n",
     "image-request false w=0 h=0 failure=\"an answer did not decode\"\n"},
    {"image answer of status 0 writes the size",
     "client answer 2201000000204100002041\nimage-request 1 \"data:image/png,1x1\"\nimage-request 2 \"x,3x4\"\n",
     "image-request false w=10 h=10 failure=\"\"\nimage-request true w=3 h=4 failure=\"\"\n"},
    {"closed channel", "client close\nfont sans-serif 16 400 0\nwidth 1 \"a\"\n",
     "font 0 failure=\"a request got no answer\"\nwidth 0 failure=\"a request got no answer\"\n== requests\n"
     "== remote\nfailure \"a request got no answer\"\n",
     true, true},
    {"a canvas font with features", "canvas-font sans-serif 16 400 0 \"liga\"\n",
     "font 0 failure=\"a request past the caps\"\n== requests\n", true},
    {"a canvas font without", "canvas-font serif 10 700 1\n",
     "font 1 metrics 8,2,10,4,6,8,2 failure=\"\"\n== requests\n"
     "60 form=1 family=\"serif\" size=10 weight=700 italic=1 features=\"\"\n",
     true},
    {"no answer", "font no-answer 16 400 0\nfont sans-serif 16 400 0\n",
     "font 0 failure=\"a request got no answer\"\nfont 0 failure=\"a request got no answer\"\n== requests\n"
     "60 form=0 family=\"no-answer\" size=16 weight=400 italic=0 features=\"\"\n",
     true},
    {"silence", "client silent\nwidth 1 \"a\"\n", "width 0 failure=\"a request got no answer\"\n"},
};

// Walks a half-open range of cases. The trace names the failing case, and because the checks do
// not abort, one mismatch leaves the remaining cases running.
void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(run(*c), c->expected);
  }
}

// Transforms are composed on the stack but recorded as given: a shift of 10 inside a scale of 2
// stands as 20 on the stack and 10 in the list. A layer with backface hiding is judged by the
// composed transform, so a plain child of a mirrored parent is hidden and a mirrored child of it
// is not, -1 times -1 being 1. Under degradation a partial opacity is dropped unless the element
// was named by keep, but opacity 0 still hides the layer.
TEST(PaintScript, ClipsLayersAndTheCursor) { check(std::begin(kDisplayList), std::end(kDisplayList)); }
// Rule 0 counts windings and rule 1 counts crossings. Both squares of the ring run in the same
// direction, so the point 5,5 has winding 2: inside under rule 0, outside under rule 1. The first
// curve peaks at y = 5, half its control point's 10, so y = 1 is inside and y = 6 is not.
TEST(PaintScript, ShadowsFiltersAndShapes) { check(std::begin(kEffects), std::end(kEffects)); }
TEST(PaintScript, CachedGroups) { check(std::begin(kGroups), std::end(kGroups)); }
TEST(PaintScript, Images) { check(std::begin(kImages), std::end(kImages)); }
// Some refusals do not latch. A block of 4096 by 2048 at four bytes a pixel would need 33554432
// bytes, so it is not asked for, yet the failure stays empty and the next block is sent. An image
// answer of status 0 returns false but still writes its size, and the request after it succeeds.
TEST(PaintScript, ClientRequests) { check(std::begin(kRequests), std::end(kRequests)); }

TEST(PaintScript, BadLinesNameTheirLine) {
  // The scripts cover missing numbers, an unknown command after a comment, a group without its
  // block, a block never closed, an open quote, a colour given by name, a path point with one
  // coordinate and a lone hex digit.
  for (const char* script : {"clip 0 0\n", "# c\nfrobnicate\n", "group 1 0 0 1 1\nclip 0 0 1 1\n",
                             "filter 0 0 1 1 blur:1\n{\n", "image \"open\n", "shape fill=red - 0 \"M0 0\"\n",
                             "path-clip 0 \"M0\"\n", "client answer 2\n"}) {
    // A new string for each script keeps an error left by the previous one from satisfying the
    // check below.
    std::string out;
    EXPECT_FALSE(run_paint_script(script, {}, out)) << script;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The line number that follows is not compared.
    EXPECT_EQ(out.rfind("error: line ", 0), 0u) << out;
  }
}

}  // namespace
}  // namespace document::testing
