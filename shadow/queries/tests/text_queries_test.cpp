/*
 * Checks text measurement, image data and canvas calls against a fake client that records its
 * requests. Measuring keeps opened fonts in p.state.fonts, where they last from query to query
 * until the cache is trimmed, or else goes through a shared resolver. Image data answers with the
 * size alone and leaves the pixels in p.state.pending_image_base64, which must be read before the
 * next such query replaces it.
 */
#include <gtest/gtest.h>

#include "shadow/queries/testing/query_fixture.h"
#include "shadow/queries/text_queries.h"
#include "widget-sandbox/json/base64.h"

namespace shadow::queries::testing {
namespace {

// A 3 x 2 canvas and a div.
const char* const kCanvasPage =
    R"([{"op":"el","id":2,"adopt":"body"},{"op":"el","id":40,"tag":"canvas","attrs":[["width","3"],["height","2"]]},)"
    R"({"op":"ins","id":40,"parent":2},{"op":"canvas","id":40},{"op":"el","id":41,"tag":"div"},)"
    R"({"op":"ins","id":41,"parent":2}])";

// The font goes into the JSON unescaped, so it must not contain a quote or a backslash.
std::string font_query(const std::string& font) {
  return R"({"q":"measureText","font":")" + font + R"(","text":"ab"})";
}

TEST(MeasureText, AnswersCanvasMetricsWithTheEmBoxSplitFromTheFont) {
  LaidOutPage p(kCanvasPage);
  // The em box splits 20 into 16 and 4, and the ideographic baseline is the negated descent.
  // 12.800000190734863 is the float nearest to 12.8 written out as a double, so computing it in
  // double precision would change this text.
  EXPECT_EQ(p.answer(R"({"q":"measureText","font":"20px sans-serif","text":"abc"})"),
            R"({"width":36,"actualBoundingBoxLeft":0,"actualBoundingBoxRight":36,)"
            R"("actualBoundingBoxAscent":12.800000190734863,"actualBoundingBoxDescent":2.4000000953674316,)"
            R"("fontBoundingBoxAscent":16,"fontBoundingBoxDescent":4,"emHeightAscent":16,"emHeightDescent":4,)"
            R"("hangingBaseline":12.800000190734863,"alphabeticBaseline":0,"ideographicBaseline":-4})");
  // Without "font" the default font; without "text" the empty text.
  const sandbox::JsonValue plain = p.ask(R"({"q":"measureText","font":7})");
  EXPECT_EQ(sandbox::json_object_get(plain, "width")->as_number(), 0);
  EXPECT_EQ(sandbox::json_object_get(plain, "fontBoundingBoxAscent")->as_number(), 8);
  // Entries read family, size, weight: a font that is not a string falls back to sans-serif at 10.
  EXPECT_EQ(p.services.opened, (std::vector<std::string>{"sans-serif 20 400", "sans-serif 10 400"}));
  // A font the client cannot open measures as zeros and is not kept.
  const std::string none = p.answer(font_query("bold 12px none"));
  EXPECT_EQ(none, R"({"width":0,"actualBoundingBoxLeft":0,"actualBoundingBoxRight":0,"actualBoundingBoxAscent":0,)"
                  R"("actualBoundingBoxDescent":0,"fontBoundingBoxAscent":0,"fontBoundingBoxDescent":0,)"
                  R"("emHeightAscent":0,"emHeightDescent":0,"hangingBaseline":0,"alphabeticBaseline":0,)"
                  R"("ideographicBaseline":0})");
  p.answer(font_query("bold 12px none"));
  // The failed font was requested twice, as failures are not remembered: 2 + 2 requests, but two
  // cached fonts.
  EXPECT_EQ(p.services.opened.size(), 4u);
  EXPECT_EQ(p.state.fonts.by_text.size(), 2u);
  EXPECT_EQ(p.state.fonts.created, (std::vector<std::uint32_t>{1, 2}));
}

TEST(MeasureText, TheCacheIsResetOnlyWhenItHoldsMoreThan64Fonts) {
  LaidOutPage p(kCanvasPage);
  // Handles are numbered from 1 in the order of opening, which the released list below relies on.
  for (int i = 1; i <= 64; ++i) p.answer(font_query(std::to_string(i) + "px a"));
  // A cached font costs no request.
  p.answer(font_query("3px a"));
  EXPECT_EQ(p.services.opened.size(), 64u);
  // 64 entries: the next query resets nothing and adds the 65th.
  p.answer(font_query("65px a"));
  EXPECT_TRUE(p.services.released.empty());
  EXPECT_EQ(p.state.fonts.by_text.size(), 65u);
  // 65 entries: the next query first releases every handle, even for a cached font.
  p.answer(font_query("3px a"));
  std::vector<std::uint32_t> all(65);
  for (std::uint32_t i = 0; i < 65; ++i) all[i] = i + 1;
  // The size is checked before the font is looked up, so "3px a" loses its own entry as well and
  // is opened again as handle 66.
  EXPECT_EQ(p.services.released, all);
  // Resolved afresh after the reset.
  EXPECT_EQ(p.services.opened.size(), 66u);
  EXPECT_EQ(p.state.fonts.created, (std::vector<std::uint32_t>{66}));

  // The trim itself: nothing at 64 entries, the reset at 65.
  QueryState s;
  FakeServices services;
  css::FontMetrics m;
  // Resolving never trims by itself; the cache shrinks only in the separate call.
  for (int i = 1; i <= 64; ++i) resolve_canvas_font(s, services, std::to_string(i) + "px a", m);
  trim_canvas_font_cache(s, services);
  EXPECT_EQ(s.fonts.by_text.size(), 64u);
  resolve_canvas_font(s, services, "65px a", m);
  trim_canvas_font_cache(s, services);
  EXPECT_TRUE(s.fonts.by_text.empty());
  EXPECT_TRUE(s.fonts.created.empty());
  EXPECT_EQ(services.released.size(), 65u);
}

TEST(MeasureText, AnInstalledSharedResolverAnswersAndNothingIsCached) {
  LaidOutPage p(kCanvasPage);
  std::vector<std::string> asked;
  // Captures by reference, so asked and p must outlive the queries. The size stored for handle 77
  // is what the fake measures with: two letters at 10 give 12.
  p.services.shared = [&](std::string_view font, css::FontMetrics& out) -> std::uint32_t {
    asked.emplace_back(font);
    out = css::FontMetrics{};
    out.ascent = 10;
    out.descent = 5;
    out.em_ascent = 9;
    out.em_descent = 6;
    p.services.sizes[77] = 10;
    return 77;
  };
  const sandbox::JsonValue r = p.ask(font_query("10px x"));
  EXPECT_EQ(asked, (std::vector<std::string>{"10px x"}));
  EXPECT_TRUE(p.services.opened.empty());
  EXPECT_TRUE(p.state.fonts.by_text.empty());
  EXPECT_EQ(sandbox::json_object_get(r, "width")->as_number(), 12);
  // The em box comes from em_ascent, not from the ascent of 10.
  EXPECT_EQ(sandbox::json_object_get(r, "emHeightAscent")->as_number(), 9);
}

TEST(ImageData, SizesAreClampedAndThePixelsLeaveAsBase64) {
  LaidOutPage p(kCanvasPage);
  // Sides are cut to whole numbers and held within 0 to 8192, and a string counts as 0. The pixels
  // take four bytes each: 8192 x 1 gives 32768. The div 41 reads as zeros, just like a query
  // without an id.
  const struct {
    const char* query;
    const char* answer;
    std::size_t bytes;
  } cases[] = {
      {R"({"q":"imageData","w":2,"h":1})", R"({"width":2,"height":1})", 8},
      {R"({"q":"imageData","w":-3,"h":1})", R"({"width":0,"height":1})", 0},
      {R"({"q":"imageData","w":10000,"h":1})", R"({"width":8192,"height":1})", 32768},
      {R"({"q":"imageData","w":1e300,"h":1.9})", R"({"width":8192,"height":1})", 32768},
      {R"({"q":"imageData","w":-1e300,"h":5})", R"({"width":0,"height":5})", 0},
      {R"({"q":"imageData","w":"4","h":1})", R"({"width":0,"height":1})", 0},
      {R"({"q":"imageData","id":41,"w":1,"h":1})", R"({"width":1,"height":1})", 4},
      {R"({"q":"imageData","w":5,"h":1})", R"({"width":5,"height":1})", 20},
  };
  for (const auto& c : cases) {
    // A leftover text shows that even an empty image overwrites the pending one.
    p.state.pending_image_base64 = "old";
    EXPECT_EQ(p.answer(c.query), c.answer) << c.query;
    EXPECT_TRUE(p.state.pending_image_base64 == sandbox::base64_encode(std::string(c.bytes, '\0'))) << c.query;
  }
  EXPECT_EQ(sandbox::base64_encode(std::string(8, '\0')), "AAAAAAAAAAA=");
  EXPECT_TRUE(p.services.pixel_requests.empty());
  // Past 4096 x 4096 pixels: refused, the pending text left alone.
  p.state.pending_image_base64 = "old";
  // Both sides pass the clamp, but 4097 x 4096 is 4096 pixels over the limit on the product.
  EXPECT_EQ(p.answer(R"({"q":"imageData","w":4097,"h":4096})"), R"({"error":"too large"})");
  EXPECT_EQ(p.state.pending_image_base64, "old");
  EXPECT_EQ(p.answer(R"({"q":"imageData","w":4096,"h":4096})"), R"({"width":4096,"height":4096})");
  // 4096 x 4096 x 4 = 67108864 bytes; base64 writes 4 characters for each 3 bytes begun, so
  // 22369622 * 4.
  EXPECT_EQ(p.state.pending_image_base64.size(), 89478488u);
}

TEST(ImageData, ACanvasIsReadThroughTheClientWhenTheAnswerHasTheRightLength) {
  LaidOutPage p(kCanvasPage);
  // Eight bytes are exactly 2 x 1 pixels. The explicit length lets the literal hold any byte.
  p.services.pixel_answer = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  EXPECT_EQ(p.answer(R"({"q":"imageData","id":40,"x":1.9,"y":-2.5,"w":2,"h":1})"), R"({"width":2,"height":1})");
  EXPECT_EQ(p.state.pending_image_base64, sandbox::base64_encode(*p.services.pixel_answer));
  // A short answer, and no answer, read as zeros.
  p.services.pixel_answer = std::string("\x01\x02\x03", 3);
  p.answer(R"({"q":"imageData","id":40,"x":1e300,"y":-1e300,"w":2,"h":1})");
  EXPECT_EQ(p.state.pending_image_base64, "AAAAAAAAAAA=");
  p.services.pixel_answer.reset();
  p.answer(R"({"q":"imageData","id":40,"w":2,"h":1})");
  EXPECT_EQ(p.state.pending_image_base64, "AAAAAAAAAAA=");
  // Requests read id, x, y, width, height. Coordinates are cut towards zero, -2.5 to -2, huge ones
  // stop at the 32-bit limits, and missing ones are 0.
  EXPECT_EQ(p.services.pixel_requests,
            (std::vector<std::string>{"40 1 -2 2 1", "40 2147483647 -2147483648 2 1", "40 0 0 2 1"}));
}

TEST(CanvasCall, AnswersWithAndWithoutACanvas) {
  LaidOutPage p(kCanvasPage);
  // getTransform, getLineDash and the two hit tests have a neutral answer that needs no canvas:
  // the identity, an empty list, false. Other methods report a missing canvas first, and the div
  // 41 counts as none; with canvas 40 the error concerns the method instead.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"q":"canvasCall","method":"getTransform"})", "[1,0,0,1,0,0]"},
      {R"({"q":"canvasCall","method":"getLineDash"})", "[]"},
      {R"({"q":"canvasCall","method":"isPointInPath","args":[1,1]})", "false"},
      {R"({"q":"canvasCall","id":41,"method":"isPointInStroke"})", "false"},
      {R"({"q":"canvasCall","method":"toDataURL"})", R"({"error":"no canvas"})"},
      {R"({"q":"canvasCall"})", R"({"error":"no canvas"})"},
      {R"({"q":"canvasCall","id":41,"method":"measureText"})", R"({"error":"no canvas"})"},
      {R"({"q":"canvasCall","id":40,"method":"toDataURL"})",
       R"({"error":"toDataURL unsupported by the folia renderer"})"},
      {R"({"q":"canvasCall","id":40,"method":"getTransform"})", "[1,0,0,1,0,0]"},
      {R"({"q":"canvasCall","id":40,"method":"isPointInPath","args":[1,1]})", "false"},
      {R"({"q":"canvasCall","id":40})", R"({"error":"unsupported"})"},
  };
  for (const auto& [query, answer] : cases) EXPECT_EQ(p.answer(query), answer) << query;
}

}  // namespace
}  // namespace shadow::queries::testing
