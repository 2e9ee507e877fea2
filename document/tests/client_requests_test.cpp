/*
 * Drives the request functions of the renderer client against a fake client and checks what they
 * return, what gets sent and which failure the end keeps. A test queues raw answer bytes, or lets
 * the fake answer by itself, then makes a call through the link's end. The end remembers its first
 * failure and sends nothing afterwards, so tests build a new link wherever an earlier failure
 * would spoil the next check. The fake's log shows whether a refused request was stopped before it
 * was sent.
 */
#include "document/client_requests.h"

#include <gtest/gtest.h>

#include <functional>

#include "document/testing/fake_client.h"

namespace document {
namespace {

using testing::bytes_from_hex;
using testing::FakeClient;

// The client has to stay declared before the end: members are built in declaration order, and the
// end's initializer takes the client's sink.
struct Link {
  explicit Link(remote::RendererCaps caps = {}) : end(client.sink(), caps) {}
  std::string failure() { return remote::first_failure(end); }
  FakeClient client;
  remote::RendererEnd end;
};

// One request of each kind; each answers whether it gave a non-empty result.
using Call = std::function<bool(remote::RendererEnd&)>;
const Call kFont = [](remote::RendererEnd& e) {
  ClientMetrics m;
  return client_open_font(e, "serif", "", 10, 400, 0, m) != 0;
};
const Call kWidth = [](remote::RendererEnd& e) { return client_text_width(e, 1, "a") != 0; };
const Call kImage = [](remote::RendererEnd& e) {
  float w = 0, h = 0;
  // A status 0 answer returns false yet still writes the size, so a non-zero width also counts as
  // decoded.
  return client_image(e, 1, "data:image/png,1x1", w, h) || w != 0;
};
const Call kPixels = [](remote::RendererEnd& e) { return client_canvas_pixels(e, 1, 0, 0, 1, 1).has_value(); };

// Payload part of a font answer, little-endian: length 0x1e = 30, which is the two header bytes 04
// 01 plus seven 4-byte floats, here 3, 1, 4, 2, 6, 3, 1. The answer's code, version and font
// handle go in front of it.
const std::string kMetrics = "1e000000 0401 00004040 0000803f 00008040 00000040 0000c040 00004040 0000803f";

TEST(ClientRequests, AnswerTable) {
  struct Row {
    const char* name;
    const Call* call;
    std::string answer;
    bool decodes;
  };
  // Failing rows are mostly a good answer with one thing changed. An answer must be consumed
  // exactly, so a byte too many fails like a byte too few. The pixel count must also fit the block
  // asked for: 1 x 1 needs 4 bytes, so a count of 3 fails even though 3 bytes follow it.
  const Row rows[] = {
      {"font", &kFont, "2001 07000000" + kMetrics, true},
      {"font: short", &kFont, "20", false},
      {"font: code", &kFont, "2101 07000000" + kMetrics, false},
      {"font: version", &kFont, "2002 07000000" + kMetrics, false},
      {"font: payload length", &kFont, "2001 07000000 1d000000 0401 00004040 0000803f 00008040 00000040 0000c040 "
                                       "00004040 0000803f",
       false},
      {"font: payload header", &kFont, "2001 07000000 1e000000 0402 00004040 0000803f 00008040 00000040 0000c040 "
                                       "00004040 0000803f",
       false},
      {"font: one byte more", &kFont, "2001 07000000" + kMetrics + "00", false},
      {"font: no payload", &kFont, "2001 07000000 00000000", false},
      {"width", &kWidth, "2101 00002041", true},
      {"width: 7 bytes", &kWidth, "2101 00002041 00", false},
      {"width: 5 bytes", &kWidth, "2101 000020", false},
      {"width: code", &kWidth, "2001 00002041", false},
      {"width: version", &kWidth, "2102 00002041", false},
      {"image: status 1", &kImage, "2201 01 00002041 00002041", true},
      {"image: status 0 writes the size", &kImage, "2201 00 00002041 00002041", true},
      {"image: status 2", &kImage, "2201 02 00002041 00002041", false},
      {"image: short", &kImage, "2201 01 00002041 000020", false},
      {"image: code", &kImage, "2301 01 00002041 00002041", false},
      {"image: version", &kImage, "2200 01 00002041 00002041", false},
      {"pixels: status 1", &kPixels, "2301 01 04000000 7f7f7f7f", true},
      {"pixels: status 0", &kPixels, "2301 00", true},
      {"pixels: status 0 and 4 bytes", &kPixels, "2301 00 00", false},
      {"pixels: count", &kPixels, "2301 01 03000000 7f7f7f", false},
      {"pixels: bytes short of the count", &kPixels, "2301 01 04000000 7f7f7f", false},
      {"pixels: status 2", &kPixels, "2301 02", false},
      {"pixels: version", &kPixels, "2302 00", false},
      {"pixels: code", &kPixels, "2201 00", false},
      {"pixels: short", &kPixels, "2301", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new link for each row, since a row that fails to decode would make later calls fail too.
    Link link;
    link.client.answer_next(*bytes_from_hex(r.answer));
    EXPECT_EQ((*r.call)(link.end), r.decodes);
    EXPECT_EQ(link.failure(), r.decodes ? "" : "an answer did not decode");
  }
}

TEST(ClientRequests, ResultsOfDecodedAnswers) {
  Link link;
  ClientMetrics m;
  link.client.answer_next(*bytes_from_hex("2001 07000000" + kMetrics));
  EXPECT_EQ(client_open_font(link.end, "serif", "", 10, 400, 0, m), 7u);
  EXPECT_EQ(m.ascent, 3);
  EXPECT_EQ(m.descent, 1);
  EXPECT_EQ(m.line_height, 4);
  EXPECT_EQ(m.x_height, 2);
  EXPECT_EQ(m.fifth, 6);
  EXPECT_EQ(m.em_ascent, 3);
  EXPECT_EQ(m.em_descent, 1);
  float w = 0, h = 0;
  // Status 0 with the floats 5 and 6: the call answers false, but both sizes are set and no
  // failure is recorded.
  link.client.answer_next(*bytes_from_hex("2201 00 0000a040 0000c040"));
  EXPECT_FALSE(client_image(link.end, 1, "s", w, h));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 6);
  // Nothing is queued here, so the fake answers itself: 1 x 2 pixels at 4 bytes each give 8 bytes.
  EXPECT_EQ(*client_canvas_pixels(link.end, 1, 0, 0, 1, 2), std::string(8, '\x7f'));
  EXPECT_EQ(services_text_width(link.end, 7, "ab"), 0);  // the model knows no font 7
  EXPECT_EQ(link.failure(), "");
}

TEST(ClientRequests, FirstFailureLatches) {
  Link link;
  link.client.answer_next(*bytes_from_hex("2101 00002041 00"));
  EXPECT_EQ(client_text_width(link.end, 1, "a"), 0);
  const std::size_t sent = link.client.log().size();
  for (const Call* c : {&kFont, &kWidth, &kImage, &kPixels}) EXPECT_FALSE((*c)(link.end));
  EXPECT_EQ(link.client.log().size(), sent);
  // One-way messages are held back by the latch as well, not just requests that wait for an
  // answer.
  remote::send_id_message(link.end, wire::kIdMessage, 3);
  EXPECT_EQ(link.client.log().size(), sent);
  EXPECT_EQ(link.failure(), "an answer did not decode");
}

TEST(ClientRequests, CapsRefusalsSendNothing) {
  remote::RendererCaps caps;
  // Four bytes let "a" through but stop "serif", "liga1" and "abcde", which have five.
  caps[wire::kCapMaxTextBytes] = 4;
  struct Row {
    const char* name;
    std::function<void(remote::RendererEnd&)> call;
  };
  // The canvas font row has one-byte strings, so its refusal does not come from the text cap. In
  // the 4097 x 4097 row neither side reaches the refused 8193, so the area is bounded as well as
  // the sides.
  const Row rows[] = {
      {"family", [](auto& e) { ClientMetrics m; client_open_font(e, "serif", "", 1, 1, 0, m); }},
      {"features", [](auto& e) { ClientMetrics m; client_open_font(e, "a", "liga1", 1, 1, 0, m); }},
      {"canvas font features", [](auto& e) { ClientMetrics m; client_open_canvas_font(e, "a", "x", 1, 1, 0, m); }},
      {"measured text", [](auto& e) { client_text_width(e, 1, "abcde"); }},
      {"pixels 8193 x 1", [](auto& e) { client_canvas_pixels(e, 1, 0, 0, 8193, 1); }},
      {"pixels 1 x 8193", [](auto& e) { client_canvas_pixels(e, 1, 0, 0, 1, 8193); }},
      {"pixels 4097 x 4097", [](auto& e) { client_canvas_pixels(e, 1, 0, 0, 4097, 4097); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Link link(caps);
    r.call(link.end);
    EXPECT_EQ(link.failure(), "a request past the caps");
    EXPECT_TRUE(link.client.log().empty());
  }
  // The whole request past the message cap.
  remote::RendererCaps tiny;
  tiny[wire::kCapMaxMessageBytes] = 9;
  Link link(tiny);
  EXPECT_EQ(client_text_width(link.end, 1, "a"), 0);
  EXPECT_EQ(link.failure(), "a request past the caps");
  EXPECT_TRUE(link.client.log().empty());
}

TEST(ClientRequests, OversizedImageSourceIsNotSentAndNoFailure) {
  Link link;
  float w = 1, h = 1;
  // One byte past the limit is turned down without latching a failure or touching the size, so the
  // next image request on the same link still works.
  EXPECT_FALSE(client_image(link.end, 1, std::string(kMaxImageSourceBytes + 1, 'a'), w, h));
  EXPECT_EQ(w, 1);
  EXPECT_TRUE(link.client.log().empty());
  EXPECT_EQ(link.failure(), "");
  EXPECT_TRUE(client_image(link.end, 2, "x,1x1", w, h));
}

TEST(ClientRequests, ClosedChannelAndSilence) {
  Link link;
  link.client.close();
  EXPECT_FALSE(kWidth(link.end));
  EXPECT_EQ(link.failure(), "a request got no answer");
  // On a closed channel the request never reaches the log, whereas the silenced client below does
  // log the one it leaves unanswered.
  EXPECT_TRUE(link.client.log().empty());

  Link quiet;
  quiet.client.silence_next();
  EXPECT_FALSE(kPixels(quiet.end));
  EXPECT_EQ(quiet.failure(), "a request got no answer");
  EXPECT_FALSE(kPixels(quiet.end));
  // Two calls but one log entry: the missing answer latched, so the second was never sent.
  EXPECT_EQ(quiet.client.log().size(), 1u);
}

TEST(ClientRequests, PixelBlocksPastTheAnswerRoomAreNotAskedFor) {
  remote::RendererCaps caps;
  // Seven bytes precede the pixels in an answer: code, version, status and a 4-byte count. 250 x 1
  // needs exactly 1000 bytes and fits; 251 x 1 needs 1004 and gives no value, without a failure.
  caps[wire::kCapMaxMessageBytes] = 1007;  // room for 1000 pixel bytes
  Link link(caps);
  EXPECT_EQ(client_canvas_pixels(link.end, 1, 0, 0, 250, 1)->size(), 1000u);
  EXPECT_FALSE(client_canvas_pixels(link.end, 1, 0, 0, 251, 1));
  EXPECT_EQ(link.failure(), "");
  EXPECT_EQ(link.client.log().size(), 1u);
  // With default caps the same 7 bytes come off 33,554,432. Only the caps matter here, so the end
  // needs no sink.
  EXPECT_EQ(max_pixel_bytes(remote::RendererEnd(nullptr, remote::RendererCaps())), 33'554'425u);
}

}  // namespace
}  // namespace document
