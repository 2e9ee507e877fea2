// The test client's answers and paint lines, fed by hand.
#include "tools/client_renderer.h"

#include <gtest/gtest.h>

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

TEST(ClientRenderer, ImageRequestsKnowOnlyPngDataUrls) {
  // A 3 x 2 PNG's signature and header are all the answer reads; the picture tool decodes the rest.
  const std::string png_head =
      std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 29);
  EXPECT_EQ(data_url_png("data:image/png;base64,iVBORw0KGgo="), std::string("\x89PNG\r\n\x1a\n", 8));
  const std::string url = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAA=";
  ASSERT_EQ(data_url_png(url), png_head);
  ClientRenderer client;
  std::string known("\x22\x01\x01", 3);
  wire::put_f32(known, 3);
  wire::put_f32(known, 2);
  EXPECT_EQ(client.answer(image_request(5, url)), known);
  ASSERT_TRUE(client.image_png(5));
  EXPECT_EQ(*client.image_png(5), png_head);
  std::string unknown("\x22\x01\x00", 3);
  wire::put_f32(unknown, 0);
  wire::put_f32(unknown, 0);
  for (const std::string& source : {std::string("https://example.invalid/a.png"),
                                    std::string("data:image/png;base64,bm90IGEgcGljdHVyZQ=="),
                                    std::string("data:image/png;base64,i!VBOR"), std::string("../a.png")})
    EXPECT_EQ(client.answer(image_request(6, source)), unknown) << source;
  EXPECT_FALSE(client.image_png(6));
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
