// The test client's answers and paint lines, fed by hand.
#include "tools/client_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

#include "wire/le.h"
#include "wire/paint.h"

namespace tools {
namespace {

std::string text_field(const std::string& s) {
  std::string out;
  wire::put_u32(out, static_cast<std::uint32_t>(s.size()));
  return out + s;
}

std::string image_request(std::uint32_t id, const std::string& source) {
  std::string r("\x62\x01", 2);
  wire::put_u32(r, id);
  return r + text_field(source);
}

std::string base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = v << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    const std::size_t digits = std::min<std::size_t>(4, (bytes.size() - i) * 8 / 6 + 1);
    for (std::size_t k = 0; k < 4; ++k) out += k < digits ? kDigits[v >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

TEST(ClientRenderer, ImageRequestsKnowDataUrlImagesByTheirHeaders) {
  // A 3 x 2 PNG's signature and header are all the answer reads; the picture tool decodes the rest.
  const std::string png_head =
      std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 29);
  EXPECT_EQ(data_url_image("data:image/png;base64,iVBORw0KGgo="), std::string("\x89PNG\r\n\x1a\n", 8));
  const std::string url = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAA=";
  ASSERT_EQ(data_url_image(url), png_head);
  ClientRenderer client;
  std::string known("\x22\x01\x01", 3);
  wire::put_f32(known, 3);
  wire::put_f32(known, 2);
  EXPECT_EQ(client.answer(image_request(5, url)), known);
  ASSERT_TRUE(client.image_bytes(5));
  EXPECT_EQ(*client.image_bytes(5), png_head);
  std::string unknown("\x22\x01\x00", 3);
  wire::put_f32(unknown, 0);
  wire::put_f32(unknown, 0);
  for (const std::string& source : {std::string("https://example.invalid/a.png"),
                                    std::string("data:image/png;base64,bm90IGEgcGljdHVyZQ=="),
                                    std::string("data:image/png;base64,i!VBOR"), std::string("../a.png")})
    EXPECT_EQ(client.answer(image_request(6, source)), unknown) << source;
  EXPECT_FALSE(client.image_bytes(6));

  // The other formats are known at their header's size, whatever type the URL
  // names, and kept for drawing when a GIF; a header cut short leaves them unknown.
  const std::string jpeg_app0 = std::string("\xff\xd8\xff\xff\xe0\0\x04\0\0", 9);
  struct Case {
    const char* what;
    std::string bytes;
    float width, height;
  };
  const Case cases[] = {
      {"gif", std::string("GIF89a\x01\x00\x02\x00\x80\0\0", 13), 1, 2},
      {"gif87", std::string("GIF87a\x2c\x01\x10\x00", 10), 300, 16},
      {"jpeg after an app segment and fill", jpeg_app0 + std::string("\xff\xc2\0\x11\x08\x01\x02\x03\x04", 10), 772, 258},
      {"jpeg turned a quarter by its exif orientation",
       std::string("\xff\xd8\xff\xe1\0\x1e" "Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 34) +
           std::string("\xff\xc0\0\x11\x08\x01\x02\x03\x04", 9),
       258, 772},
      {"jpeg frame cut short", jpeg_app0 + std::string("\xff\xc0\0\x11\x08\x01", 6), 0, 0},
      {"jpeg scan before any frame", jpeg_app0 + std::string("\xff\xda\0\x08\x01\x02\x03\x04", 8), 0, 0},
      {"webp lossy", std::string("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\x9d\x01\x2a\x0a\x40\x05\0", 30), 10, 5},
      {"webp lossless",
       std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f\x09\xc0\x01\x00\0\0\0\0\0", 30), 10, 8},
      {"webp extended", std::string("RIFF\0\0\0\0WEBPVP8X\0\0\0\0\0\0\0\0\x09\0\0\x63\0\0", 30), 10, 100},
      {"webp of an unknown chunk", std::string("RIFF\0\0\0\0WEBPVP9 \0\0\0\0\0\0\0\x9d\x01\x2a\x0a\x40\x05\0", 30), 0, 0},
      {"gif cut short", std::string("GIF89a\x01\x00\x02", 9), 0, 0},
  };
  std::uint32_t id = 10;
  for (const Case& c : cases) {
    std::string want(c.width > 0 ? "\x22\x01\x01" : "\x22\x01\x00", 3);
    wire::put_f32(want, c.width);
    wire::put_f32(want, c.height);
    EXPECT_EQ(client.answer(image_request(id, "data:image/gif;base64," + base64(c.bytes))), want) << c.what;
    EXPECT_EQ(client.image_bytes(id++) != nullptr, c.width > 0 && c.bytes.starts_with("GIF")) << c.what;
  }
  EXPECT_EQ(client.answer(image_request(id, "data:image/svg+xml,<svg/>")), unknown);
}

TEST(ClientRenderer, PaintLinesNameWhatDoesNotRead) {
  const wire::CapList caps = {65536, 8192, 4194304, 4194304, 65536, 4096, 65536, 4194304, 67108864,
                              4096,  33554432, 4194304, 8388608, 1024, 1024, 65536, 8388608, 262144};
  wire::PaintOutput p;
  p.number = 1;
  wire::PaintUnit u;
  u.kind = 4;
  u.bytes = "Hi";
  p.units = {u, wire::PaintUnit{}};
  std::string full;
  ASSERT_TRUE(wire::encode_full_paint(p, caps, full));
  ClientRenderer client;
  EXPECT_EQ(client.paint_line(full.substr(0, full.size() - 1)), "paint 1: truncated rectangle block");
  EXPECT_EQ(client.paints(), 0u);
  EXPECT_EQ(client.paint_line(full), "paint 1: 2 units (kind 0: 1, kind 4: 1), texts \"Hi\"");
  EXPECT_EQ(client.paints(), 1u);
  ASSERT_TRUE(client.last_paint());
  EXPECT_EQ(client.last_paint()->number, 1u);

  const wire::PaintRun copy{true, "", 0, 6};
  const std::optional<std::vector<wire::Rect16>> none;
  std::string delta;
  ASSERT_TRUE(wire::encode_paint_delta({2, {}, 9, std::span(&copy, 1), &none}, caps, delta));
  EXPECT_EQ(client.paint_line(delta), "paint 2: a delta whose base paint is unknown");
  EXPECT_EQ(client.last_paint()->number, 1u);
  EXPECT_EQ(client.paint_line(std::string("\x41\x01", 2)), std::nullopt);
  EXPECT_EQ(client.paint_line(std::string("\x40\x01\x03", 3)), "paint ?: truncated paint number");
}

}  // namespace
}  // namespace tools
