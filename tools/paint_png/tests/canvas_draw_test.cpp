#include "tools/paint_png/canvas_draw.h"

#include <gtest/gtest.h>

#include <map>

#include <bit>
#include <cstring>
#include <limits>

#include "wire/canvas_path.h"

namespace paint_png {
namespace {

std::uint32_t f(float v) { return std::bit_cast<std::uint32_t>(v); }

std::string rect_path(float x, float y, float w, float h) {
  std::string out;
  wire::encode_canvas_path(out, wire::CanvasPath{{0, 1, 1, 1, 4}, {x, y, x + w, y, x + w, y + h, x, y + h}}, 1u << 20,
                           1u << 20);
  return out;
}

wire::CapList no_caps() {
  wire::CapList caps;
  caps.fill(std::numeric_limits<std::uint32_t>::max());
  return caps;
}

std::string batch(std::uint32_t canvas, std::uint32_t w, std::uint32_t h, const std::vector<wire::BatchItem>& items) {
  std::string m;
  EXPECT_TRUE(wire::encode_item_batch(m, {canvas, w, h}, items, no_caps()));
  return m;
}

wire::BatchItem fill(float x, float y, float w, float h, std::array<std::uint8_t, 4> rgba) {
  wire::BatchItem it;
  it.kind = 1;
  it.bytes = rect_path(x, y, w, h);
  it.style_four = rgba;
  return it;
}

// The canvas pixel at (x, y) as r, g, b, a (unpremultiplied enough for opaque checks).
std::array<int, 4> at(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  std::uint32_t v;
  std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
  return {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF),
          static_cast<int>(v >> 24)};
}

TEST(CanvasDraw, ItemBatchesReadBackAsTheRendererWroteThem) {
  auto clip = std::make_shared<wire::RunGroup>(wire::RunGroup{{{rect_path(0, 0, 5, 5), {}, 1}}});
  auto pixels = std::make_shared<wire::SharedBytes>(wire::SharedBytes{std::string(16, '\x7f')});
  wire::BatchItem a = fill(1, 2, 3, 4, {10, 20, 30, 40});
  a.run_group = clip;
  a.transform = {2, 0, 0, 2, 5, 6};
  a.style_byte = 1;
  a.style_six = {f(1), f(2), f(3), f(4), 0, 0};
  a.style_pairs = {{f(0), 0xFF0000FFu}, {f(1), 0xFFFF0000u}};
  a.list8 = {f(3), f(1)};
  a.byte11 = 9;
  a.flag34 = false;
  wire::BatchItem b = a;  // shares the clip by identity: the second is a reference
  b.kind = 4;
  b.text = "hi";
  b.value17 = 3;
  b.flag23 = true;
  wire::BatchItem put;
  put.kind = 6;
  put.shared_bytes = pixels;
  put.value36 = 2;
  put.value37 = 2;
  wire::BatchItem put_again = put;
  const std::string m = batch(9, 30, 20, {a, b, put, put_again});
  std::string error;
  const std::optional<wire::ItemBatch> read = wire::read_item_batch(m, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->header, (std::array<std::uint32_t, 3>{9, 30, 20}));
  ASSERT_EQ(read->items.size(), 4u);
  const wire::BatchItem& ra = read->items[0];
  EXPECT_EQ(ra.bytes, a.bytes);
  EXPECT_EQ(ra.style_four, a.style_four);
  EXPECT_EQ(ra.style_six, a.style_six);
  EXPECT_EQ(ra.style_pairs, a.style_pairs);
  EXPECT_EQ(ra.transform, a.transform);
  EXPECT_EQ(ra.list8, a.list8);
  EXPECT_EQ(ra.byte11, 9);
  EXPECT_FALSE(ra.flag34);
  ASSERT_TRUE(ra.run_group);
  EXPECT_EQ(ra.run_group->entries[0].text, clip->entries[0].text);
  EXPECT_EQ(ra.run_group->entries[0].byte, 1);
  EXPECT_EQ(read->items[1].run_group, ra.run_group);  // the reference finds the first
  EXPECT_EQ(read->items[1].text, "hi");
  EXPECT_EQ(read->items[1].value17, 3u);
  EXPECT_TRUE(read->items[1].flag23);
  ASSERT_TRUE(read->items[3].shared_bytes);
  EXPECT_EQ(read->items[3].shared_bytes->bytes, pixels->bytes);
  EXPECT_EQ(read->items[3].value36, 2u);
  // Every cut of the message, and a byte more, is refused with a reason.
  for (std::size_t n = 0; n < m.size(); ++n) {
    error.clear();
    EXPECT_FALSE(wire::read_item_batch(m.substr(0, n), error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  EXPECT_FALSE(wire::read_item_batch(m + "x", error));
}

TEST(CanvasDraw, RecordsDrawOntoTheirCanvasAndTheCanvasIntoThePicture) {
  CanvasPictures canvases;
  DrawOptions options;
  std::string error;
  wire::BatchItem reset;  // kind 0: a new, transparent canvas
  ASSERT_TRUE(canvases.apply(batch(4, 20, 10, {reset}), options, error)) << error;
  EXPECT_EQ(at(canvases.picture(4), 5, 5)[3], 0);
  wire::BatchItem half = fill(10, 0, 10, 10, {0, 0, 255, 255});
  half.float10 = 0.5f;  // global alpha
  wire::BatchItem clear;
  clear.kind = 3;
  clear.bytes = rect_path(0, 0, 2, 2);
  wire::BatchItem stroke;
  stroke.kind = 2;
  std::string line;
  wire::encode_canvas_path(line, wire::CanvasPath{{0, 1}, {0, 8, 20, 8}}, 1u << 20, 1u << 20);
  stroke.bytes = line;
  stroke.float4 = 2;
  stroke.style_four = {0, 255, 0, 255};
  ASSERT_TRUE(canvases.apply(batch(4, 20, 10, {fill(0, 0, 10, 10, {255, 0, 0, 255}), half, clear, stroke}), options,
                             error))
      << error;
  cairo_surface_t* c = canvases.picture(4);
  EXPECT_EQ(at(c, 5, 4), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(c, 15, 4)[2], 128);  // half-transparent blue, premultiplied
  EXPECT_EQ(at(c, 15, 4)[3], 128);
  EXPECT_EQ(at(c, 1, 1)[3], 0);     // cleared
  EXPECT_EQ(at(c, 5, 8)[1], 255);   // the stroke across
  // A resize clears the canvas; a canvas too large is refused.
  ASSERT_TRUE(canvases.apply(batch(4, 8, 8, {}), options, error));
  EXPECT_EQ(cairo_image_surface_get_width(canvases.picture(4)), 8);
  EXPECT_EQ(at(canvases.picture(4), 5, 4)[3], 0);
  EXPECT_FALSE(canvases.apply(batch(5, 9000, 10, {}), options, error));
  EXPECT_FALSE(canvases.picture(5));
  // Put image data replaces pixels, unpremultiplied RGBA in, transparent ones too.
  wire::BatchItem put;
  put.kind = 6;
  put.shared_bytes = std::make_shared<wire::SharedBytes>(wire::SharedBytes{std::string("\xff\x00\x00\xff\x00\x00\x00\x00", 8)});
  put.value36 = 2;
  put.value37 = 1;
  put.values30 = {f(1), f(1), 0, 0};
  ASSERT_TRUE(canvases.apply(batch(4, 8, 8, {fill(0, 0, 8, 8, {0, 0, 255, 255}), put}), options, error));
  EXPECT_EQ(at(canvases.picture(4), 1, 1), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(canvases.picture(4), 2, 1)[3], 0);
  EXPECT_EQ(at(canvases.picture(4), 3, 1), (std::array<int, 4>{0, 0, 255, 255}));
  // Pixels shorter than their size, a text without a font and an unknown kind are named, not drawn.
  put.value36 = 3;
  wire::BatchItem text;
  text.kind = 4;
  text.text = "x";
  text.value17 = 77;
  wire::BatchItem odd;
  odd.kind = 9;
  ASSERT_TRUE(canvases.apply(batch(4, 8, 8, {put, text, odd}), options, error));
  EXPECT_EQ(canvases.report.text(),
            "undrawn: canvas record 9 x1, canvas text in font 77 x1; put image data that does not fit its pixels");

  // The paint's canvas picture unit shows the canvas, scaled into its tile.
  DrawOptions picture_options;
  picture_options.canvas = [&](std::uint32_t id) { return canvases.picture(id); };
  wire::PaintUnit u;
  u.kind = 5;
  u.rect_a = {f(0), f(0), f(16), f(16)};
  u.values[3] = 4;
  Surface page = make_surface(20, 20, 1);
  EXPECT_EQ(draw_units(page.get(), {u}, picture_options).text(), "all drawn");
  EXPECT_EQ(at(page.get(), 9, 9), (std::array<int, 4>{0, 0, 255, 255}));
  u.values[3] = 6;  // a canvas never sent is outlined and named
  EXPECT_EQ(draw_units(page.get(), {u}, picture_options).text(), "undrawn: canvas picture x1");
}

// Canvas text draws the weight and style of its font: the test font has no
// bold or italic face, so bold widens the boxes and italic slants them about
// the baseline (the top leans right, the baseline stays).
TEST(CanvasDraw, TextDrawsItsFontsWeightAndStyle) {
  const std::map<std::uint32_t, TextStyle> styles = {{1, {400, false}}, {2, {700, false}}, {3, {400, true}}};
  DrawOptions options;
  options.font_size = [](std::uint32_t) { return std::optional<float>(20); };
  options.text_style = [&](std::uint32_t font) { return styles.at(font); };
  struct Ink {
    int pixels = 0, top_left = 1000, bottom_left = 1000;
  };
  auto ink = [&](std::uint32_t font) {
    CanvasPictures canvases;
    wire::BatchItem text;
    text.kind = 4;
    text.text = "ab";
    text.value17 = font;
    text.value19 = f(10);
    text.value20 = f(30);
    text.float21 = 1;
    text.style_four = {0, 0, 0, 255};
    std::string error;
    EXPECT_TRUE(canvases.apply(batch(4, 80, 40, {text}), options, error)) << error;
    EXPECT_EQ(canvases.report.text(), "all drawn");
    Ink out;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 80; ++x) {
        const int alpha = at(canvases.picture(4), x, y)[3];
        out.pixels += alpha;  // the ink, partly covered pixels counting in part
        if (alpha < 128) continue;
        if (y < 20) out.top_left = std::min(out.top_left, x);
        if (y >= 27) out.bottom_left = std::min(out.bottom_left, x);
      }
    return out;
  };
  const Ink regular = ink(1), bold = ink(2), italic = ink(3);
  ASSERT_GT(regular.pixels, 0);
  EXPECT_GT(bold.pixels, regular.pixels + regular.pixels / 20);
  EXPECT_GE(italic.top_left, regular.top_left + 2);
  EXPECT_LE(std::abs(italic.bottom_left - regular.bottom_left), 1);
}

}  // namespace
}  // namespace paint_png
