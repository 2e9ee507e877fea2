/*
 * Builds paint units by hand, has draw_units paint them on small cairo surfaces, and compares
 * chosen device pixels and the report's text with what is expected. Helpers fill a unit's fields,
 * with floats going in as bit patterns, and the pixel readers flush a surface before decoding its
 * words. The larger drawing tests are tables of cases run through one loop. Unit order matters: a
 * clip, layer or filter group starts with one unit, acts on those after it and closes at its end
 * unit. The tests that need DejaVu Sans share one font and skip without it; outside Windows, two
 * tests run the client program through a shell pipe and read its picture back.
 */
#include "tools/paint_png/paint_png.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "testing/scratch.h"

namespace paint_png {
namespace {

// Geometry fields hold the bits of a float in a 32-bit word, so the value is copied bit for bit
// and not converted: f(1) is 0x3F800000, not 1. NaN passes through as well.
std::uint32_t f(float v) { return std::bit_cast<std::uint32_t>(v); }
// Left, top, width and height in unscaled units. rect(2, 2, 6, 4) ends at (8, 6), so at scale 2 it
// covers device x 4 to 15 and y 4 to 11.
wire::Rect16 rect(float x, float y, float w, float h) { return {f(x), f(y), f(w), f(h)}; }
// Colours are the unit's bytes R, G, B, A as a little-endian word.
constexpr std::uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;

// The colour defaults to opaque black, which is why cases that give none expect K. Fields not set
// here keep the defaults of PaintUnit, and callers set further ones by hand.
wire::PaintUnit unit(std::uint8_t kind, wire::Rect16 r = {}, std::uint32_t colour = kBlack) {
  wire::PaintUnit u;
  u.kind = kind;
  u.rect_a = r;
  u.colour = colour;
  return u;
}

// Channels are ints so that differences between two of them can go negative before std::abs.
struct Rgb {
  int r, g, b;
};
// The device pixel at (x, y) of an opaque picture.
Rgb pixel(cairo_surface_t* s, int x, int y) {
  // cairo may still hold drawing that has not reached memory, so the surface is flushed before its
  // data is read directly.
  cairo_surface_flush(s);
  // The stride is in bytes and can be larger than 4 * width, so rows are stepped by it and columns
  // by 4.
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  std::uint32_t v;
  std::memcpy(&v, row + 4 * x, 4);
  // cairo's word has red in bits 16 to 23 and blue in the low byte, the reverse of the unit
  // colours above. Alpha is dropped and channels are premultiplied, so a translucent pixel would
  // read darker than its colour.
  return {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)};
}

// One expected pixel. Coordinates are already multiplied by the case's scale, unlike the
// rectangles of the units.
struct Point {
  int x, y;  // device pixels
  Rgb want;
  // Allowed difference per channel in levels of 255. Cases on gradients, blurs and half-covered
  // edges give a wider one.
  int tolerance = 2;
};
constexpr Rgb W{255, 255, 255}, R{255, 0, 0}, B{0, 0, 255}, G{0, 255, 0}, K{0, 0, 0}, M{255, 0, 255};

// Uses EXPECT and not ASSERT, so one wrong point does not hide the others of the same case.
void expect_points(cairo_surface_t* s, const std::vector<Point>& points, const char* name) {
  for (const Point& p : points) {
    const Rgb got = pixel(s, p.x, p.y);
    EXPECT_TRUE(std::abs(got.r - p.want.r) <= p.tolerance && std::abs(got.g - p.want.g) <= p.tolerance &&
                std::abs(got.b - p.want.b) <= p.tolerance)
        << name << " at " << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b;
  }
}

// A text unit: the pen's x goes to values[0], the baseline's y to values[1] and the font's number,
// a plain integer, to value6.
wire::PaintUnit text(std::string t, float pen, float baseline, std::uint32_t font = 1) {
  // The box is a fixed 100 x 20 that starts 16 above the baseline: a baseline of 20 gives y 4 to
  // 24. It does not follow the length of the text.
  wire::PaintUnit u = unit(4, rect(pen, baseline - 16, 100, 20), kBlue);
  u.bytes = std::move(t);
  u.value6 = font;
  u.values[0] = f(pen);
  u.values[1] = f(baseline);
  return u;
}

// Serves kinds 6, 7 and 8, which read the same four numbers differently: the linear case passes
// two points, the radial one a centre and two radii, the conic one a centre followed by zeros.
wire::PaintUnit gradient(std::uint8_t kind, std::array<float, 4> geometry) {
  wire::PaintUnit u = unit(kind, rect(0, 0, 10, 10));
  u.flag_a = true;
  // Two stops, red at offset 0 and blue at 1, so a pixel a fraction t along has red 255 * (1 - t)
  // and blue 255 * t. At x 0 of a 10 wide linear gradient the pixel's centre is at t = 0.05,
  // giving 242 and 13.
  u.pairs = {{f(0), kRed}, {f(1), kBlue}};
  for (int i = 0; i < 4; ++i) u.values[4 + i] = f(geometry[i]);
  return u;
}

// One byte per verb, with the coordinates in a separate flat list. In the paths here verbs 0 and 1
// take one point and 4 takes none, so 0, 1, 1, 4 uses six numbers for a triangle. Callers pass the
// byte count to std::string because the first byte is zero and would end a C string.
std::shared_ptr<wire::StyleRecord> path(std::string verbs, std::vector<float> coords) {
  auto s = std::make_shared<wire::StyleRecord>();
  s->bytes = std::move(verbs);
  for (float c : coords) s->values_a.push_back(f(c));
  return s;
}

// Begins a layer that unit(13) ends. The matrix is in the order a, b, c, d, e, f, so x' = a*x +
// c*y + e and y' = b*x + d*y + f; {1, 0, 0, 1, 5, 0} moves the content 5 to the right.
wire::PaintUnit layer(std::array<float, 6> m, float opacity, bool hidden = false) {
  wire::PaintUnit u = unit(12, rect(0, 0, 10, 10));
  u.transform = m;
  u.scale = opacity;
  u.flag_b = hidden;
  return u;
}

// A 2 x 2 opaque red surface in memory; nothing is encoded here. The returned Surface owns it, and
// the drawing context is destroyed before the return.
Surface red_png() {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2));
  cairo_t* cr = cairo_create(s.get());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

TEST(PaintPng, EachUnitKindDrawsWhereItsFieldsSay) {
  // units is a function so that a row can build its units with several statements in place; the
  // loop calls it once per case.
  struct Case {
    const char* name;
    std::function<std::vector<wire::PaintUnit>()> units;
    double scale;
    std::vector<Point> points;
  };
  const Case cases[] = {
      {"filled rectangle at the scale", [] { return std::vector{unit(0, rect(2, 2, 6, 4), kRed)}; }, 2,
       {{6, 6, R}, {15, 11, R}, {3, 3, W}, {17, 11, W}, {15, 13, W}}},
      {"rounded rectangle leaves its corners",
       [] {
         // A radius of 5 on a 10 x 10 box makes a circle. At scale 4 it is 40 pixels across, so
         // (1, 1) and (38, 38) fall outside it while (20, 1) at the middle of the top is inside.
         wire::PaintUnit u = unit(0, rect(0, 0, 10, 10), kRed);
         for (auto& r : u.rects_b) r = f(5);
         return std::vector{u};
       },
       4, {{20, 20, R}, {1, 1, W}, {38, 38, W}, {20, 1, R}}},
      {"background cut to its second rectangle",
       [] {
         // flag_a makes rect_c count: the box is 10 wide but the paint stops at x 5, so (7, 5)
         // stays white.
         wire::PaintUnit u = unit(0, rect(0, 0, 10, 10), kGreen);
         u.flag_a = true;
         u.rect_c = rect(0, 0, 5, 10);
         return std::vector{u};
       },
       1, {{2, 5, G}, {7, 5, W}}},
      {"stroked rounded rectangle on its centre line",
       [] {
         // The line is centred on the rectangle's edge. With a width of 2 the left edge at x 2
         // covers 1 to 3, so pixel 1 is blue, while pixel 0 outside and pixel 5 inside stay white.
         wire::PaintUnit u = unit(1, rect(2, 2, 6, 6), kBlue);
         u.value5 = f(2);
         return std::vector{u};
       },
       1, {{2, 5, B}, {1, 5, B}, {5, 5, W}, {0, 5, W}}},
      {"filled ellipse", [] { return std::vector{unit(2, rect(0, 0, 10, 10), kGreen)}; }, 2,
       {{10, 10, G}, {1, 1, W}, {10, 1, G}}},
      {"outlined ellipse",
       [] {
         // Kind 3 paints the ring and leaves the inside alone, so the centre is white and only the
         // line at the top is green.
         wire::PaintUnit u = unit(3, rect(0, 0, 10, 10), kGreen);
         u.value5 = f(1);
         return std::vector{u};
       },
       4, {{20, 20, W}, {20, 1, G}, {1, 1, W}}},
      {"text as one box per glyph from the pen", [] { return std::vector{text("Ab c", 0, 20)}; }, 1,
       {{6, 15, B}, {0, 15, W}, {11, 15, W}, {18, 15, B}, {18, 5, W}, {18, 20, W}, {30, 15, W}, {42, 15, B}}},
      {"linear gradient from red to blue",
       [] { return std::vector{gradient(6, {0, 0, 10, 0})}; }, 1,
       {{0, 5, {242, 0, 13}, 14}, {9, 5, {13, 0, 242}, 14}, {5, 5, {115, 0, 140}, 14}}},
      {"radial gradient from its centre",
       [] { return std::vector{gradient(7, {5, 5, 5, 5})}; }, 1, {{5, 5, R, 40}, {0, 0, B}}},
      {"conic gradient clockwise from the top",
       [] { return std::vector{gradient(8, {5, 5, 0, 0})}; }, 4,
       {{21, 1, R, 20}, {18, 1, B, 20}, {20, 38, {128, 0, 128}, 20}, {38, 20, {191, 0, 64}, 20}}},
      {"conic gradient in a layer rotated by 45 degrees fills the whole turned box",
       [] {
         // The translation keeps the centre (5, 5) in place: y is 0.70711 * 10 - 2.07107 = 5.
         // Device (30, 20) lies to the right, 90 degrees from the top; less the layer's 45 that is
         // an eighth of the turn, so red is about 223 and blue 32. The corner (2, 2) is outside
         // the turned box.
         return std::vector{layer({0.70711f, 0.70711f, -0.70711f, 0.70711f, 5, -2.07107f}, 1),
                            gradient(8, {5, 5, 0, 0}), unit(13)};
       },
       4, {{30, 20, {223, 0, 32}, 20}, {10, 20, {96, 0, 159}, 20}, {2, 2, W}}},
      {"clip up to its end",
       [] {
         // The clip spans x 0 to 5. The red fill before its end is cut there, so (7, 2) is white;
         // the blue one after the end is not, so (7, 7) is blue.
         return std::vector{unit(9, rect(0, 0, 5, 10)), unit(0, rect(0, 0, 10, 5), kRed), unit(10),
                            unit(0, rect(0, 5, 10, 5), kBlue)};
       },
       1, {{2, 2, R}, {7, 2, W}, {7, 7, B}}},
      {"path clip with its own rule",
       [] {
         // A clip with a style is cut by the path and not by its rectangle. The triangle's long
         // side is x + y = 10, so (8, 8) is clipped although it lies in the 10 x 10 box.
         wire::PaintUnit c = unit(9, rect(0, 0, 10, 10));
         c.style = path(std::string("\x00\x01\x01\x04", 4), {0, 0, 10, 0, 0, 10});
         return std::vector{c, unit(0, rect(0, 0, 10, 10), kRed), unit(10)};
       },
       1, {{1, 1, R}, {8, 8, W}}},
      {"layer moved and translucent",
       [] { return std::vector{layer({1, 0, 0, 1, 5, 0}, 0.5f), unit(0, rect(0, 0, 5, 5)), unit(13)}; }, 1,
       {{7, 2, {128, 128, 128}, 3}, {2, 2, W}}},
      {"a layer inside a clip with a half-pixel edge is cut by it once, as a plain fill is",
       [] {
         // The clip's edge at 4.5 covers half of pixel 4, so black over white gives 128. If the
         // layer's content and the layer itself were both cut, the coverage would be a quarter and
         // the pixel about 191. The second fill, outside the layer, shows the plain result to
         // match.
         return std::vector{unit(9, rect(0, 0, 4.5f, 10)), layer({1, 0, 0, 1, 0, 0}, 1), unit(0, rect(0, 0, 10, 5)),
                            unit(13), unit(0, rect(0, 5, 10, 5)), unit(10)};
       },
       1, {{4, 2, {128, 128, 128}, 3}, {4, 7, {128, 128, 128}, 3}, {3, 2, K}, {5, 2, W}}},
      {"hidden layer shows nothing",
       [] { return std::vector{layer({1, 0, 0, 1, 0, 0}, 1, true), unit(0, rect(0, 0, 10, 10)), unit(13)}; },
       1, {{5, 5, W}}},
      {"filled and stroked path",
       [] {
         // flag2 turns on the fill in colour_a, flag14 the stroke in colour_b, and float16 is the
         // stroke's width. The side at y 1 with a width of 2 covers y 0 to 2, so (5, 0) is blue.
         wire::PaintUnit u = unit(11);
         auto s = path(std::string("\x00\x01\x01\x04", 4), {1, 1, 9, 1, 1, 9});
         s->flag2 = true;
         s->colour_a = kRed;
         s->flag14 = true;
         s->colour_b = kBlue;
         s->float16 = 2;
         u.style = s;
         return std::vector{u};
       },
       1, {{3, 3, R}, {5, 0, B}, {8, 8, W}}},
      {"dashed stroke",
       [] {
         // values_b holds the dash lengths, 4 on and 4 off from the path's start: x 0 to 4 is
         // black, 4 to 8 bare, 8 to 12 black. The 2 wide line covers y 4 to 6, so (9, 8) is white.
         wire::PaintUnit u = unit(11);
         auto s = path(std::string("\x00\x01", 2), {0, 5, 20, 5});
         s->flag14 = true;
         s->colour_b = kBlack;
         s->float16 = 2;
         s->values_b = {f(4), f(4)};
         u.style = s;
         return std::vector{u};
       },
       1, {{1, 5, K}, {6, 5, W}, {9, 5, K}, {9, 8, W}}},
      {"outer box shadow beside the box only",
       [] {
         // values[4] moves the shadow sideways: the box at x 2 to 6 casts it on 5 to 9. Kind 14
         // paints the shadow and not the box, which is why (4, 4) is white.
         wire::PaintUnit u = unit(14, rect(2, 2, 4, 4), kBlack);
         u.values[4] = f(3);
         return std::vector{u};
       },
       1, {{7, 4, K}, {8, 4, K}, {4, 4, W}, {1, 4, W}}},
      {"blurred box shadow fades out",
       [] {
         // values[6] is the blur. Just outside the edge at x 20 the shadow is partly faded, and by
         // x 29 almost gone. The box's centre (15, 15) stays white because an outer shadow is not
         // painted under its own box.
         wire::PaintUnit u = unit(14, rect(10, 10, 10, 10), kBlack);
         u.values[6] = f(8);
         return std::vector{u};
       },
       1, {{20, 15, {150, 150, 150}, 30}, {29, 15, W, 12}, {15, 15, W}}},
      {"inset box shadow inside the box only",
       [] {
         // With flag_c the shadow falls inside the box. Moved 3 to the right, the unshaded part
         // starts at x 5, so the strip from 2 to 5 is black, and outside the box nothing is
         // painted.
         wire::PaintUnit u = unit(14, rect(2, 2, 8, 8), kBlack);
         u.values[4] = f(3);
         u.flag_c = true;
         return std::vector{u};
       },
       1, {{3, 5, K}, {8, 5, W}, {1, 5, W}}},
      {"image scaled into its tile", [] {
         // values[2] holds the image's number as a plain integer, not as float bits. The tile at 2
         // to 6 covers device 4 to 11 at scale 2, so 12 is the first pixel past it.
         wire::PaintUnit u = unit(5, rect(2, 2, 4, 4));
         u.values[2] = 7;
         return std::vector{u};
       },
       2, {{6, 6, R}, {3, 3, W}, {12, 12, W}}},
      {"blur filter softens an edge",
       [] {
         // Units between kinds 15 and 16 are drawn as a group and then filtered. The fill's edge
         // is at x 10: pixel 9 ends up near the middle grey, with a wide tolerance, while 5 and 14
         // are far enough away to stay close to black and white.
         wire::PaintUnit b = unit(15, rect(0, 0, 20, 20));
         b.run_list = std::make_shared<wire::RunList>(wire::RunList{{{0, {f(2), 0, 0, kBlack}}}});
         return std::vector{b, unit(0, rect(0, 0, 10, 20)), unit(16)};
       },
       1, {{5, 10, K, 14}, {9, 10, {110, 110, 110}, 60}, {14, 10, W, 14}}},
      {"drop shadow filter under its content",
       [] {
         // Function 9 takes the horizontal offset as its second number and the colour as its last.
         // The 5 x 5 blue square casts red on x 5 to 10, and blue at (2, 2) shows that the content
         // is drawn over the shadow.
         wire::PaintUnit b = unit(15, rect(0, 0, 20, 20));
         b.run_list = std::make_shared<wire::RunList>(wire::RunList{{{9, {0, f(5), 0, kRed}}}});
         return std::vector{b, unit(0, rect(0, 0, 5, 5), kBlue), unit(16)};
       },
       1, {{2, 2, B}, {7, 2, R}, {12, 2, W}}},
  };
  // The image callback hands out a raw pointer to this surface, so it has to outlive the
  // draw_units calls.
  Surface picture = red_png();
  DrawOptions options;
  // With no text_font set, glyphs are drawn as boxes. At 20 px a letter takes 12 px: A's box
  // covers x 6 and b's x 18, with gaps at 0 and 11, and the space at x 30 draws nothing.
  options.font_size = [](std::uint32_t font) -> std::optional<float> {
    if (font == 1) return 20.0f;
    return std::nullopt;
  };
  options.image = [&](std::uint32_t id) { return id == 7 ? picture.get() : nullptr; };
  for (const Case& c : cases) {
    options.scale = c.scale;
    // A new surface per case, so that no case sees the paint of another.
    Surface s = make_surface(40, 40, c.scale);
    const DrawReport report = draw_units(s.get(), c.units(), options);
    EXPECT_EQ(report.text(), "all drawn") << c.name;
    expect_points(s.get(), c.points, c.name);
  }
}

// The boxes are apart from one another, so an outline belongs to one unit. (0, 5) on the left edge
// of the first is magenta and (5, 5) inside it is still white.
TEST(PaintPng, WhatCannotBeDrawnIsOutlinedInMagentaAndNamed) {
  wire::PaintUnit backdrop = unit(17, rect(0, 0, 10, 10));
  wire::PaintUnit unknown = unit(40, rect(20, 0, 10, 10));
  wire::PaintUnit no_font = text("A", 0, 35, 9);
  // Replaces the box made by text(), so that the outline falls at a known place.
  no_font.rect_a = rect(0, 20, 10, 10);
  wire::PaintUnit no_image = unit(5, rect(20, 20, 10, 10));
  no_image.values[2] = 3;
  wire::PaintUnit filter = unit(15, rect(0, 0, 40, 40));
  // Function 4 is reported, yet the group's content is still drawn: the fill at (30, 30) has to
  // show.
  filter.run_list = std::make_shared<wire::RunList>(wire::RunList{{{4, {f(90), 0, 0, kBlack}}}});
  Surface s = make_surface(40, 40, 1);
  // The options are empty, so there is no source of font sizes or images, and font 9 and image 3
  // cannot be resolved. The expected report lists its entries in alphabetical order with a count,
  // not in the order of the units.
  const DrawReport report =
      draw_units(s.get(), {backdrop, unknown, no_font, no_image, filter, unit(0, rect(30, 30, 2, 2)), unit(16)}, {});
  EXPECT_EQ(report.text(),
            "undrawn: backdrop filter x1, filter function 4 x1, image 3 x1, kind 40 x1, text in font 9 x1");
  // Green is the channel compared: it is 0 for magenta and black and 255 for the white ground, so
  // it tells painted from bare.
  for (const Point& p : std::vector<Point>{{0, 5, M}, {5, 0, M}, {5, 5, W}, {20, 5, M}, {0, 25, M}, {29, 25, M},
                                           {31, 31, K}})
    EXPECT_EQ(pixel(s.get(), p.x, p.y).g, p.want.g) << p.x << "," << p.y;
}

TEST(PaintPng, UnbalancedEndsAreSafe) {
  // An end without its begin is left alone; a clip end inside a layer closes
  // nothing of the layer; begins left open are closed at the end.
  Surface s = make_surface(10, 10, 1);
  const DrawReport report =
      draw_units(s.get(),
                 {unit(10), unit(13), unit(16), layer({1, 0, 0, 1, 0, 0}, 1), unit(9, rect(0, 0, 5, 10)),
                  unit(13), unit(0, rect(0, 0, 10, 10), kRed), layer({0, 0, 0, 0, 0, 0}, 1), unit(15)},
                 {});
  // Unit numbers count from 0. Units 0 to 2 are stray ends and give no message. Unit 5 ends the
  // layer opened by unit 3 while the clip of unit 4 is still open; unit 7 has an all-zero matrix,
  // which cannot be inverted.
  EXPECT_EQ(report.text(), "unit 5: an end across open units; unit 7: a layer transform without an inverse");
  // x 7 is outside the clip of unit 4, so red here means that the layer's end closed that clip too
  // before unit 6 was drawn.
  EXPECT_EQ(pixel(s.get(), 7, 5).r, 255);
  EXPECT_EQ(pixel(s.get(), 7, 5).g, 0);
}

// Gives all the entries of rects_b the same radius. The unit is taken by value, so the caller's
// own is not changed.
wire::PaintUnit rounded(wire::PaintUnit u, float radius) {
  for (auto& r : u.rects_b) r = f(radius);
  return u;
}

// Geometry past the drawer's million-pixel range that lies off the surface is
// cut to what can be seen where that keeps the unit's look; what is on the
// surface is drawn. Geometry that is nonsense anywhere is still refused.
TEST(PaintPng, WhatLiesFarOffTheSurfaceDoesNotHideWhatIsOnIt) {
  struct Case {
    const char* name;
    std::vector<wire::PaintUnit> units;
    const char* report;
    std::vector<Point> points;
  };
  wire::PaintUnit far_layer = layer({1, 0, 0, 1, 0, 0}, 1);
  // The left edge is at -2^25 and the width is 2^25 + 40, so the right edge is at 40. Floats of
  // this size are 4 apart, and both numbers are multiples of 4, so nothing is lost to rounding.
  far_layer.rect_a = rect(-33554432, -40, 33554472, 120);
  // x' = 40 - y and y' = x, so the content box 0 to 10 lands on x 30 to 40. The layer's long side
  // is its own y, which becomes the surface's x, so cutting it along the wrong axis would lose
  // content.
  wire::PaintUnit turned_layer = layer({0, 1, -1, 0, 40, 0}, 1);  // a quarter turn
  turned_layer.rect_a = rect(0, -5e6f, 40, 1e7f);
  // The right edge is at 20, from -3e7 plus 3e7 + 20. rect_c goes on far beyond it, so the paint
  // ends at the box: (5, 15) is green and (25, 15) white.
  wire::PaintUnit background = unit(0, rect(-3e7f, 10, 3e7f + 20, 10), kGreen);
  background.flag_a = true;
  background.rect_c = rect(-3e7f, 0, 6e7f, 40);
  // The visible end of the border is the edge at x 20 and the sides at y 5 and 15. Cutting the box
  // at the surface must not add a line at the cut, and (10, 10) inside stays white.
  wire::PaintUnit border = unit(1, rect(-2e6f, 5, 2e6f + 20, 10));
  border.value5 = f(2);
  wire::PaintUnit blur = unit(15, rect(-2e6f, 0, 4e6f, 40));
  blur.run_list = std::make_shared<wire::RunList>(wire::RunList{{{0, {f(2), 0, 0, kBlack}}}});
  wire::PaintUnit far_clip = unit(9, rect(-5e6f, -5e6f, 5e6f + 20, 1e7f));
  // A layer that cannot be placed still opens its group: the content up to unit(13) is dropped,
  // not painted as if there were no layer.
  wire::PaintUnit nan_layer = layer({1, 0, 0, 1, 0, 0}, 1);
  nan_layer.rect_a = rect(NAN, 0, 10, 10);
  // The bounds here are ordinary; it is the translation of 2e6 that takes them past the range.
  wire::PaintUnit moved_layer = layer({1, 0, 0, 1, 2e6f, 0}, 1);
  wire::PaintUnit far_text = text("A", -2e6f, 20);
  // The tile spans the whole surface and is still refused. A picture is scaled to its tile, so
  // cutting the tile would change the scale.
  wire::PaintUnit wide_image = unit(5, rect(-2e6f, 0, 4e6f, 10));
  wide_image.values[2] = 7;
  // For the refused units and the hidden layers the tested point lies where paint would show if
  // they were drawn: (5, 5) is inside the red fill and (20, 10) inside the wide one.
  const Case cases[] = {
      {"a layer whose bounds reach 2^25 px to the left draws its content",
       {far_layer, unit(0, rect(0, 0, 10, 10), kRed), unit(13)}, "all drawn", {{5, 5, R}, {15, 5, W}}},
      {"a turned layer's bounds are cut in its own space",
       {turned_layer, unit(0, rect(0, 0, 10, 10), kRed), unit(13)}, "all drawn", {{35, 5, R}, {25, 5, W}}},
      {"a fill across the surface from far off both sides", {unit(0, rect(-3e7f, 10, 6e7f, 10), kRed)},
       "all drawn", {{5, 15, R}, {35, 15, R}, {5, 5, W}}},
      {"a rounded fill far wider than the surface keeps the corners on it",
       {rounded(unit(0, rect(-3e7f, 0, 3e7f + 20, 20), kRed), 5)}, "all drawn",
       {{19, 0, W}, {18, 10, R}, {10, 1, R}, {22, 10, W}}},
      {"a background cut to its second rectangle", {background}, "all drawn", {{5, 15, G}, {25, 15, W}}},
      {"a border of a box far wider than the surface", {border}, "all drawn", {{10, 5, K}, {20, 10, K}, {10, 10, W}}},
      {"a rounded clip whose corner is on the surface",
       {rounded(unit(9, rect(-2e6f, 0, 2e6f + 30, 30)), 8), unit(0, rect(0, 0, 40, 40), kBlue), unit(10)},
       "all drawn", {{28, 1, W}, {10, 1, B}, {35, 10, W}}},
      {"a clip far larger than the surface", {far_clip, unit(0, rect(0, 0, 40, 40), kBlue), unit(10)}, "all drawn",
       {{10, 10, B}, {30, 10, W}}},
      {"a blur group of bounds far off", {blur, unit(0, rect(0, 0, 10, 40)), unit(16)}, "all drawn",
       {{5, 10, K, 14}, {14, 10, W, 14}}},
      {"a layer of bounds that are not a number still hides its content",
       {nan_layer, unit(0, rect(0, 0, 10, 10), kRed), unit(13)}, "unit 0: geometry out of range", {{5, 5, W}}},
      {"a layer moved past the range still hides its content",
       {moved_layer, unit(0, rect(0, 0, 10, 10), kRed), unit(13)}, "unit 0: geometry out of range", {{5, 5, W}}},
      {"a rounded fill of corners past the range is refused",
       {rounded(unit(0, rect(-3e7f, 0, 6e7f, 20), kRed), 2e6f)}, "unit 0: geometry out of range", {{20, 10, W}}},
      {"text and an image past the range are refused", {far_text, wide_image},
       "unit 0: geometry out of range; unit 1: geometry out of range", {{20, 5, W}}},
  };
  Surface picture = red_png();
  DrawOptions options;
  options.font_size = [](std::uint32_t) -> std::optional<float> { return 20.0f; };
  options.image = [&](std::uint32_t id) { return id == 7 ? picture.get() : nullptr; };
  for (const Case& c : cases) {
    Surface s = make_surface(40, 40, 1);
    // The report is compared whole, so a message too many fails a case as much as a missing one.
    EXPECT_EQ(draw_units(s.get(), c.units, options).text(), c.report) << c.name;
    expect_points(s.get(), c.points, c.name);
  }
}

// A box's background colour and image tiles clipped to one curve cover its
// edge pixels as one rounded fill does, not once per layer; under a clip of
// a half-pixel edge they are cut by it once.
TEST(PaintPng, ABackgroundsLayersTakeTheCurvesCoverageOnce) {
  // A background colour whose box and second rectangle are the same, with corners of radius 6.
  const auto colour = [](wire::Rect16 r) {
    wire::PaintUnit u = rounded(unit(0, r, kRed), 6);
    u.flag_a = true;
    u.rect_c = r;
    return u;
  };
  // The picture is placed at one rectangle and cut by the curve of another, so that several tiles
  // can share the curve of one box.
  const auto tile = [](wire::Rect16 area, wire::Rect16 at) {
    wire::PaintUnit u = rounded(unit(5, at), 6);
    u.flag_a = true;
    u.rect_c = area;
    u.values[2] = 7;
    return u;
  };
  // At scale 2 the box runs from device 1 to 39. Its straight sides fall on whole pixels, so
  // partial coverage occurs at the corners alone.
  const wire::Rect16 box = rect(0.5f, 0.5f, 19, 19);
  Surface picture = red_png();
  DrawOptions options;
  options.scale = 2;
  options.image = [&](std::uint32_t) { return picture.get(); };
  Surface layers = make_surface(24, 24, 2), one_fill = make_surface(24, 24, 2);
  EXPECT_EQ(draw_units(layers.get(), {colour(box), tile(box, rect(0, 0, 10, 20)), tile(box, rect(10, 0, 10, 20))},
                       options)
                .text(),
            "all drawn");
  draw_units(one_fill.get(), {colour(box)}, options);
  // An edge pixel half covered by red over white has green 128 after one fill; a second layer with
  // its own coverage would take it to about 64, far past the tolerance of 1.
  const Comparison c = compare(one_fill.get(), layers.get(), 1);
  EXPECT_EQ(c.within, c.pixels) << "by " << c.largest;
  // Device x 20 and 21 at scale 2 lie inside and across the clip's edge at 10.5.
  Surface clipped = make_surface(24, 24, 2);
  // The clip ends at 10.25, device 20.5, so pixel 19 is full red, pixel 20 is half covered and
  // pixel 21 is untouched. Half of 255 gives the 128 expected below; cutting both layers
  // separately would give about 64.
  EXPECT_EQ(draw_units(clipped.get(), {unit(9, rect(0, 0, 10.25f, 40)), colour(box), tile(box, rect(0, 0, 20, 20)),
                                       unit(10)},
                       options)
                .text(),
            "all drawn");
  EXPECT_EQ(pixel(clipped.get(), 19, 20).g, 0);
  EXPECT_NEAR(pixel(clipped.get(), 20, 20).g, 128, 3);
  EXPECT_EQ(pixel(clipped.get(), 21, 20).g, 255);
}

TEST(PaintPng, UnitsOfRandomFieldsNeverCrash) {
  // Every field of every kind set from random bits: NaN, infinite and huge
  // geometry, unknown kinds and unbalanced groups draw something or nothing.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  // A xorshift generator on a fixed seed, so a failing round comes up again on the next run. The
  // state must not be zero, since shifts and xors would keep it there.
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state);
  };
  // Out of 16 picks, 1 gives raw bits, 5 a whole number from -10 to 49, 4 zero and 6 a number from
  // 0 to 3. The small numbers keep enough units drawable to get past the range checks.
  auto value = [&]() -> std::uint32_t {
    const std::uint32_t pick = next() % 16;
    if (pick == 0) return next();                                          // any bits
    if (pick < 6) return f(static_cast<float>(next() % 60) - 10);          // plain geometry
    if (pick < 10) return 0;
    return f(static_cast<float>(next() % 4));
  };
  Surface picture = red_png();
  DrawOptions options;
  options.scale = 2;
  // value6 is 0 to 2 below, so the sizes asked for are 0, 1 and 2, with a font of size zero among
  // them.
  options.font_size = [](std::uint32_t font) -> std::optional<float> { return static_cast<float>(font % 50); };
  options.image = [&](std::uint32_t id) { return id % 2 ? picture.get() : nullptr; };
  int refused = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<wire::PaintUnit> units;
    for (int i = 0; i < 12; ++i) {
      // Kinds run from 0 to 19, so some have no meaning to the drawer, and begins and ends come in
      // no particular order.
      wire::PaintUnit u = unit(static_cast<std::uint8_t>(next() % 20), {value(), value(), value(), value()}, next());
      for (auto& v : u.rects_b) v = value();
      for (auto& v : u.rect_c) v = value();
      for (auto& v : u.values) v = value();
      u.value5 = value();
      u.value6 = next() % 3;
      u.flag_a = next() % 2;
      u.flag_b = next() % 4 == 0;
      u.flag_c = next() % 2;
      // Up to four copies of one byte from 0x41 to 0xC0. Those from 0x80 up are not valid UTF-8 on
      // their own.
      u.bytes = std::string(next() % 5, static_cast<char>(0x41 + next() % 0x80));
      u.pairs = {{value(), next()}, {value(), next()}};
      if (next() % 3 == 0) {
        // Up to seven copies of one verb from 0 to 5, against exactly seven coordinates. Seven
        // line verbs would need 14, so verbs that run out of coordinates are covered.
        auto s = path(std::string(next() % 8, static_cast<char>(next() % 6)), {});
        for (int k = 0; k < 7; ++k) s->values_a.push_back(value());
        s->flag2 = next() % 2;
        s->flag14 = next() % 2;
        s->float16 = std::bit_cast<float>(value());
        s->values_b = {value(), value()};
        s->values[0] = next() % 3;
        u.style = s;
      }
      if (next() % 3 == 0)
        u.run_list = std::make_shared<wire::RunList>(
            wire::RunList{{{static_cast<std::uint8_t>(next() % 11), {value(), value(), value(), next()}}}});
      u.scale = std::bit_cast<float>(value());
      for (float& t : u.transform) t = std::bit_cast<float>(value());
      units.push_back(u);
    }
    Surface s = make_surface(20, 20, options.scale);
    const DrawReport report = draw_units(s.get(), units, options);
    // No pixel is checked: the test passes by getting through the calls. Refusals are counted to
    // see how much of the random input reached the drawing code.
    for (const std::string& e : report.errors) refused += e.find("out of range") != std::string::npos;
  }
  // Most units are drawn, not refused: the fields above are mostly plausible.
  EXPECT_LT(refused, 200 * 12 / 2);
  // At least one refusal is needed as well; with none, the nonsense values would not have reached
  // the range check.
  EXPECT_GT(refused, 0);
}

// The second picture has one column 255 levels off, four columns 8 levels off in red and five that
// are equal. A tolerance of 8 therefore accepts 90 of the 100 pixels and one of 7 accepts 50.
TEST(PaintPng, ComparisonCountsPixelsWithinTheTolerance) {
  Surface a = make_surface(10, 10, 1), b = make_surface(10, 10, 1);
  cairo_t* cr = cairo_create(b.get());
  cairo_set_source_rgb(cr, 247 / 255.0, 1, 1);  // 8 levels off
  cairo_rectangle(cr, 0, 0, 5, 10);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 0, 0, 1, 10);
  cairo_fill(cr);
  cairo_destroy(cr);
  const Comparison c = compare(a.get(), b.get(), 8);
  // Stops here on a size mismatch, since the counts and the difference picture checked below
  // depend on equal sizes.
  ASSERT_TRUE(c.same_size);
  EXPECT_EQ(c.pixels, 100u);
  EXPECT_EQ(c.within, 90u);
  // In the difference picture a pixel outside the tolerance is marked in red.
  EXPECT_EQ(pixel(c.diff.get(), 0, 0).r, 255);
  EXPECT_EQ(pixel(c.diff.get(), 0, 0).g, 0);
  EXPECT_EQ(compare(a.get(), b.get(), 7).within, 50u);
  EXPECT_EQ(c.largest, 255);
  EXPECT_FALSE(compare(a.get(), make_surface(10, 11, 1).get(), 8).same_size);
}

// A picture placed in a viewport: composed over white, its right and bottom
// cropped or padded with white, so that a short and a tall picture of the
// same content compare equal.
TEST(PaintPng, OverWhiteCropsAndPadsAtTheRightAndBottom) {
  Surface picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 6));  // transparent
  cairo_t* cr = cairo_create(picture.get());
  cairo_set_source_rgba(cr, 0, 0, 1, 1);
  cairo_rectangle(cr, 0, 0, 2, 2);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_rectangle(cr, 2, 0, 2, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Goes from 4 x 6 to 6 x 3: two white columns are added at the right and the lower three rows
  // are dropped.
  const Surface fitted = over_white(picture.get(), 6, 3);
  ASSERT_EQ(cairo_image_surface_get_width(fitted.get()), 6);
  ASSERT_EQ(cairo_image_surface_get_height(fitted.get()), 3);
  EXPECT_EQ(pixel(fitted.get(), 0, 0).b, 255);
  EXPECT_EQ(pixel(fitted.get(), 0, 0).r, 0);
  EXPECT_NEAR(pixel(fitted.get(), 3, 1).r, 128, 1);  // half black over white
  EXPECT_EQ(pixel(fitted.get(), 5, 0).r, 255);  // padded
  EXPECT_EQ(pixel(fitted.get(), 1, 2).g, 255);  // transparent became white
  // The same content drawn taller compares equal once both are fitted.
  Surface tall = make_surface(4, 9, 1);
  // The tall surface starts out white and gets the transparent picture drawn over it, so it is
  // opaque before it is fitted. A tolerance of 0 then requires both ways of composing over white
  // to agree exactly, the half-black square included.
  cr = cairo_create(tall.get());
  cairo_set_source_surface(cr, picture.get(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  const Comparison c = compare(over_white(tall.get(), 6, 3).get(), fitted.get(), 0);
  EXPECT_EQ(c.within, c.pixels);
  EXPECT_EQ(c.largest, 0);
}

TEST(PaintPng, PngBytesRoundTripAndGarbageIsRefused) {
  Surface red = red_png();
  const std::string path = qm_testing::scratch_path("paint_png_red.png");
  std::string error;
  ASSERT_TRUE(write_png(red.get(), path, error)) << error;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(file);
  std::string bytes;
  char buffer[4096];
  // Reads to the end in blocks and appends by count, because PNG bytes contain zeros.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  std::remove(path.c_str());
  Surface back = png_from_bytes(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(cairo_image_surface_get_width(back.get()), 2);
  EXPECT_EQ(pixel(back.get(), 1, 1).r, 255);
  // 30 bytes keep the PNG signature but end inside the header chunk, which with the signature
  // takes 33. The second input fails on the signature itself.
  EXPECT_FALSE(png_from_bytes(bytes.substr(0, 30)));
  EXPECT_FALSE(png_from_bytes("not a picture"));
  // The folder does not exist, so the write fails, and the caller must be given a reason.
  EXPECT_FALSE(write_png(red.get(), "/nonexistent-folder/x.png", error));
  EXPECT_FALSE(error.empty());
}

TEST(PaintPng, GifFirstFramesDecode) {
  // 3 x 10, interlaced, four colours (red, green, blue, white) with white
  // transparent: row y holds y % 4 at x = 0 on rows not divisible by 3, and
  // green everywhere else; the long green runs grow the code table past two
  // code-width steps.
  const std::string gif(
      "\x47\x49\x46\x38\x39\x61\x03\x00\x0a\x00\x81\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff\x21\xf9"
      "\x04\x01\x00\x00\x03\x00\x2c\x00\x00\x00\x00\x03\x00\x0a\x00\x40\x02\x07\x8c\x71\x26\xc6\xed\xe3\x0a\x00\x3b",
      54);
  // Reads the whole word, alpha included, because these checks tell transparent from opaque;
  // pixel() drops alpha.
  auto argb = [](cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    std::uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
    return v;
  };
  Surface g = picture_from_bytes(gif);
  ASSERT_TRUE(g);
  ASSERT_EQ(cairo_image_surface_get_width(g.get()), 3);
  ASSERT_EQ(cairo_image_surface_get_height(g.get()), 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Row 7 at x 0 gives 7 % 4 = 3, the transparent entry; row 4 gives 0, red; row 6 is
      // divisible by 3 and so green. Interlaced rows are not stored from top to bottom, so a
      // decoder that put them down in file order would fail here.
      const int index = x == 0 && y % 3 ? y % 4 : 1;
      // A transparent pixel is expected as a zero word, with no trace of the white behind index 3.
      constexpr std::uint32_t kColours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0};
      EXPECT_EQ(argb(g.get(), x, y), kColours[index]) << x << "," << y;
    }
  }
  // A 1 x 1 transparent GIF; the same bytes cut short, or with a first code
  // that names no colour, do not decode.
  const std::string dot("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                        "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x01\x44\x00\x3b",
                        42);
  Surface d = picture_from_bytes(dot);
  ASSERT_TRUE(d);
  EXPECT_EQ(argb(d.get(), 0, 0), 0u);
  EXPECT_FALSE(picture_from_bytes(dot.substr(0, 36)));
  std::string bad = gif;
  bad[45] = '\xbc';  // the clear code followed by code 7, not a colour
  EXPECT_FALSE(picture_from_bytes(bad));
  EXPECT_FALSE(picture_from_bytes("GIF89a"));
  // A frame one row tall whose codes run on: the row is drawn, the rest of
  // the screen left clear.
  std::string short_frame = gif;
  // Changes the frame's height from 10 to 1 and leaves the screen's size and the codes as they
  // were.
  short_frame[40] = '\x01';
  Surface s = picture_from_bytes(short_frame);
  ASSERT_TRUE(s);
  EXPECT_EQ(argb(s.get(), 0, 0), 0xff00ff00u);
  EXPECT_EQ(argb(s.get(), 0, 1), 0u);
}

// The shared font the text checks use; null (and the checks skipped) where
// fontconfig finds no DejaVu Sans.
const TextFont* dejavu() {
  // Opened at the first call and kept until the program ends. Callers borrow the pointer and must
  // not delete it.
  static const std::unique_ptr<TextFont> font = [] {
    std::string error;
    return TextFont::open("DejaVu Sans", error);
  }();
  // Opening can succeed with a file of some other font, so the file's name is checked too.
  return font && font->file().find("DejaVu") != std::string::npos ? font.get() : nullptr;
}

// The pixels as raw ARGB words, row by row from the top, without the stride's padding.
std::vector<std::uint32_t> argb_rows(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  std::vector<std::uint32_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t v;
      std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
      out.push_back(v);
    }
  return out;
}

TEST(PaintPng, ARealFontDrawsItsGlyphsAtTheAdvancesItAnswers) {
  const TextFont* font = dejavu();
  if (!font) GTEST_SKIP() << "no DejaVu Sans";
  // The limits are loose: they catch a wrong unit or sign, not a particular version of the font.
  // Descent is a positive distance below the baseline.
  const TextFont::Metrics m = font->metrics(20);
  EXPECT_GT(m.ascent, 14);
  EXPECT_LT(m.ascent, 22);
  EXPECT_GT(m.descent, 2);
  // Advances add up over a text and do not depend on the scale the picture is drawn at.
  EXPECT_NEAR(font->advance(20, "Hello world"), font->advance(20, "Hello") + font->advance(20, " world"), 1e-9);
  // Holds in a proportional font and would fail if a fixed width per letter were answered.
  EXPECT_GT(font->advance(20, "WWW"), font->advance(20, "iii"));
  // "Hello" then "|" drawn at the answered advance is the picture of "Hello|" drawn whole, at scales 1 and 2.
  for (double scale : {1.0, 2.0}) {
    DrawOptions options;
    options.scale = scale;
    options.font_size = [](std::uint32_t) { return std::optional<float>(20); };
    options.text_font = font;
    // Units carry floats, so the advance is narrowed here as a real caller's would be.
    const float pen = 5, after = pen + static_cast<float>(font->advance(20, "Hello"));
    Surface whole = make_surface(100, 30, scale), parts = make_surface(100, 30, scale);
    EXPECT_EQ(draw_units(whole.get(), {text("Hello|", pen, 22)}, options).text(), "all drawn");
    EXPECT_EQ(draw_units(parts.get(), {text("Hello", pen, 22), text("|", after, 22)}, options).text(), "all drawn");
    // The bar may land a tiny fraction of a pixel away from its place in the whole text, which
    // changes its smoothed edges; 40 levels allow for that but not for a glyph out of place.
    const Comparison c = compare(whole.get(), parts.get(), 40);
    EXPECT_EQ(c.within, c.pixels) << scale;
    // And the glyphs are drawn.
    std::size_t inked = 0;
    for (std::uint32_t v : argb_rows(whole.get())) inked += (v >> 8 & 0xFF) < 128;  // blue text: no green
    // The inked area grows with the square of the scale, so at least 20 pixels are asked for at
    // scale 1 and 80 at scale 2. Two blank pictures would otherwise compare equal.
    EXPECT_GT(inked, 20u * scale * scale);
  }
  // A path is a file only (fontconfig would match some other font); a file that is no font is refused.
  for (const std::string& bad : {std::string("/nonexistent/font.ttf"), std::string(QM_SOURCE_DIR) + "/README.md", std::string()}) {
    std::string error;
    EXPECT_EQ(TextFont::open(bad, error), nullptr) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// A family's face is matched per CSS weight and style, from a family name or
// from a file of the family; a family fontconfig does not know is refused.
TEST(PaintPng, AFontFamilyGivesItsFacePerWeightAndStyle) {
  const TextFont* font = dejavu();
  if (!font) GTEST_SKIP() << "no DejaVu Sans";
  struct Case {
    int weight;
    bool italic;
    // Starts with a slash and includes the extension, so "/DejaVuSans.ttf" does not match the bold
    // or oblique files.
    std::string file;
  };
  for (const Case& c : {Case{400, false, "/DejaVuSans.ttf"}, Case{700, false, "/DejaVuSans-Bold.ttf"},
                        Case{400, true, "/DejaVuSans-Oblique.ttf"}, Case{800, true, "/DejaVuSans-BoldOblique.ttf"}}) {
    // Opening by file names the family and not the face: the regular file with a weight of 700
    // must give the bold file.
    for (const std::string& name : {std::string("DejaVu Sans"), font->file()}) {
      std::string error;
      const std::unique_ptr<TextFont> face = TextFont::open(name, error, c.weight, c.italic);
      ASSERT_NE(face, nullptr) << name << " " << c.weight << ": " << error;
      EXPECT_NE(face->file().find(c.file), std::string::npos) << name << " " << c.weight << " " << face->file();
    }
  }
  std::string error;
  const std::unique_ptr<TextFont> bold = TextFont::open("DejaVu Sans", error, 700, false);
  ASSERT_NE(bold, nullptr);
  EXPECT_GT(bold->advance(20, "Hello"), font->advance(20, "Hello"));
  EXPECT_EQ(TextFont::open("No Such Family Anywhere", error), nullptr);
  EXPECT_NE(error.find("is neither a font file nor a font family fontconfig knows (it would give \""), std::string::npos)
      << error;
}

#ifndef _WIN32
// Through the pipe: the test client with --text-font answers the widths the
// layout uses, so a span's background in the picture is as wide as the
// advance of its text.
TEST(PaintPng, TheClientsTextFontWidthsAreTheLaidOutWidths) {
  const TextFont* font = dejavu();
  if (!font) GTEST_SKIP() << "no DejaVu Sans";
  // The page and the picture go to the scratch folder because the client works on files.
  const std::string dir = qm_testing::scratch_dir().string();
  const std::string page = dir + "/text_font_page.html", picture = dir + "/text_font_page.png";
  // This local f hides the helper f(float) for the rest of the test.
  std::FILE* f = std::fopen(page.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs("<p style=\"margin:0\"><span style=\"background-color:#00ff00\">Hello world</span></p>"
             "<p style=\"margin:0\"><span style=\"background-color:#00ff00\">Wide WWW and thin iii</span></p>"
             "<p style=\"margin:0\"><b style=\"background-color:#00ff00\">Hello world</b></p>", f);
  std::fclose(f);
  // A size of 20 with a line height of 1.2 makes lines of 24 px, and with no padding the three
  // paragraphs take rows 0 to 24, 24 to 48 and 48 to 72, the ranges measured below.
  const std::string options =
      R"({"theme":{"colorScheme":"light","text":{"fontSize":20,"lineHeight":1.2,"padding":"0px"}},"validatedOps":true})";
  // The device pixel ratio is 1, so picture pixels compare directly with advances. Error output is
  // joined to the normal output so that a failure can show both.
  const std::string command = std::string(QM_BIN_DIR) + "/widget_helper_client --helper " + QM_BIN_DIR +
                              "/widget_helper_testbed --hosting --bundles " + QM_SOURCE_DIR +
                              "/tools/samples/bundles --widget " + page +
                              R"( --launch '{"innerWidth":320,"innerHeight":100,"devicePixelRatio":1,"theme":"light"}')" +
                              " --host-options '" + options + "' --text-font 'DejaVu Sans' --png " + picture + " 2>&1";
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    // The output is read to its end before pclose; a client with more to write than the pipe holds
    // would otherwise wait for ever.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << out;
  }
  ASSERT_NE(out.find(", all drawn\n"), std::string::npos) << out;
  Surface s(cairo_image_surface_create_from_png(picture.c_str()));
  ASSERT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS);
  const int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
  // The widest run of green pixels in each line's rows.
  auto green_width = [&](int from, int to) {
    int best = 0;
    for (int y = from; y < to && y < h; ++y) {
      int run = 0;
      for (int x = 0; x < w; ++x) {
        const Rgb p = pixel(s.get(), x, y);
        // A glyph over the background breaks the run, so the widest run over the line's rows comes
        // from one that no glyph crosses.
        run = p.g > 200 && p.r < 60 && p.b < 60 ? run + 1 : 0;
        best = std::max(best, run);
      }
    }
    return best;
  };
  EXPECT_NEAR(green_width(0, 24), font->advance(20, "Hello world"), 1.0) << out;
  EXPECT_NEAR(green_width(24, 48), font->advance(20, "Wide WWW and thin iii"), 1.0) << out;
  // Bold text is laid out (and drawn) in the bold face.
  std::string error;
  const std::unique_ptr<TextFont> bold = TextFont::open("DejaVu Sans", error, 700, false);
  ASSERT_NE(bold, nullptr) << error;
  EXPECT_NEAR(green_width(48, 72), bold->advance(20, "Hello world"), 1.0) << out;
  // The two faces differ by more than 5 px on this text, so the 1 px tolerance above could not
  // accept the regular face in place of the bold one.
  EXPECT_GT(bold->advance(20, "Hello world"), font->advance(20, "Hello world") + 5);
  // The test font's width would be 12 px a letter.
  EXPECT_GT(std::abs(font->advance(20, "Wide WWW and thin iii") - 21 * 12), 5);
  std::remove(page.c_str());
  std::remove(picture.c_str());
}

// The client's picture has the theme's background behind the widget, as the
// messenger draws it: a dark theme's light text stays readable.
TEST(PaintPng, TheClientsPictureHasTheThemesBackdrop) {
  const std::string dir = qm_testing::scratch_dir().string();
  const std::string page = dir + "/backdrop_page.html", picture = dir + "/backdrop_page.png";
  std::FILE* f = std::fopen(page.c_str(), "w");
  ASSERT_TRUE(f);
  // The page sets no background of its own, so what shows behind the text comes from the theme.
  std::fputs("<p style=\"margin:0;font-size:30px\">Hi</p>", f);
  std::fclose(f);
  // theme goes into the launch record; host_options is a JSON text that is left off the command
  // line when empty. light_text says which of the two pixel counts below must be high.
  struct Case {
    std::string theme, host_options;
    Rgb backdrop;
    bool light_text;
  };
  for (const Case& c : std::vector<Case>{
           {"light", "", {255, 255, 255}, false},
           // The launch record's theme is the document's when no host options are given.
           {"dark", "", {0x21, 0x21, 0x21}, true},
           {"light", R"({"theme":{"colorScheme":"dark","params":{"bg_color":"#103050"}}})", {0x10, 0x30, 0x50}, true},
       }) {
    // The JSON is full of double quotes, so it is wrapped in single quotes for the shell, and the
    // values in the table must not contain one.
    const std::string command =
        std::string(QM_BIN_DIR) + "/widget_helper_client --helper " + QM_BIN_DIR + "/widget_helper_testbed --hosting " +
        "--bundles " + QM_SOURCE_DIR + "/tools/samples/bundles --widget " + page +
        " --launch '{\"innerWidth\":100,\"innerHeight\":60,\"devicePixelRatio\":1,\"theme\":\"" + c.theme + "\"}'" +
        (c.host_options.empty() ? "" : " --host-options '" + c.host_options + "'") + " --png " + picture + " 2>&1";
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
      EXPECT_EQ(pclose(p), 0) << out;
    }
    Surface s(cairo_image_surface_create_from_png(picture.c_str()));
    ASSERT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS) << out;
    const int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
    // The short text starts at the top left, so the last pixel of the picture is bare backdrop.
    const Rgb corner = pixel(s.get(), w - 1, h - 1);
    EXPECT_EQ(std::tie(corner.r, corner.g, corner.b), std::tie(c.backdrop.r, c.backdrop.g, c.backdrop.b))
        << c.theme << " " << c.host_options << "\n" << out;
    // The text's boxes are drawn in the theme's text colour, unlike the backdrop.
    int light = 0, dark = 0;
    // The count that is checked leaves the backdrop out: 0x21 is 33, far below 200, and white is
    // not below 20. What it finds is therefore the text.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb p = pixel(s.get(), x, y);
        light += p.r > 200 && p.g > 200 && p.b > 200;
        dark += p.r < 20 && p.g < 20 && p.b < 20;
      }
    EXPECT_GT(c.light_text ? light : dark, 100) << c.theme << " " << c.host_options << "\n" << out;
  }
  std::remove(page.c_str());
  std::remove(picture.c_str());
}
#endif

}  // namespace
}  // namespace paint_png
