/*
 * Checks byte for byte how message kinds are recognised and how frame states, text fields,
 * rectangle blocks and pair lists are written. The encoders append to a string the caller owns, so
 * the tests clear it between layouts, and a refused call must leave it unchanged.
 */
#include "wire/message.h"

#include <gtest/gtest.h>

#include <limits>

#include "wire/tests/hex.h"

namespace wire {
namespace {

using testing::hex;
using testing::unhex;

TEST(MessageKind, Families) {
  struct Case {
    std::string bytes;
    int kind;
  };
  const Case cases[] = {
      {unhex("01 01"), 1},   {unhex("08 01 00"), 8}, {unhex("09 01"), 0},  {unhex("20 01"), 32},
      {unhex("24 01"), 36},  {unhex("25 01"), 0},    {unhex("40 01"), 64}, {unhex("49 01"), 73},
      {unhex("4a 01"), 0},   {unhex("60 01"), 96},   {unhex("64 01"), 100}, {unhex("65 01"), 0},
      {unhex("01 02"), 0},   {unhex("01"), 0},       {"", 0},               {unhex("00 01"), 0},
  };
  // A result of 0 means no known message: the kind byte is not accepted, the second byte is not
  // 01, or there are fewer than two bytes.
  for (const Case& c : cases) EXPECT_EQ(message_kind(c.bytes), c.kind) << hex(c.bytes);
}

TEST(FrameStateCodec, WireOrderAndBitEquality) {
  std::string out;
  encode_frame_state(out, FrameState{0, std::numeric_limits<double>::infinity(), 0, 0, 0, 0});
  EXPECT_EQ(hex(out), testing::kFs0);

  out.clear();
  // The second member goes out fifth: after 1.0 come -2 in four bytes, then 7 and 1 in one byte
  // each, then 0.5 and 9, 23 bytes in all.
  encode_frame_state(out, FrameState{1.0, 0.5, -2, 7, 1, 9});
  EXPECT_EQ(hex(out), "00 00 00 00 00 00 f0 3f fe ff ff ff 07 01 00 00 00 00 00 00 e0 3f 09");

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparing the doubles with plain == would give the opposite answer for both pairs.
  EXPECT_EQ((FrameState{nan, 0, 0, 0, 0, 0}), (FrameState{nan, 0, 0, 0, 0, 0}));
  EXPECT_FALSE((FrameState{0.0, 0, 0, 0, 0, 0}) == (FrameState{-0.0, 0, 0, 0, 0, 0}));
}

TEST(TextField, CapAndRoom) {
  std::string out = "ab";
  // The room counts from offset 1, so "b" uses one of the 8 bytes, and a text needs four more for
  // its length.
  const MessageWriter w{&out, 1, 1 + 4 + 3};  // one byte of the message already written
  EXPECT_FALSE(encode_text_field(w, "abc", 2));  // past the text cap
  EXPECT_FALSE(encode_text_field(w, "abcd", 9));  // past the room
  EXPECT_EQ(out, "ab");
  EXPECT_TRUE(encode_text_field(w, "abc", 3));  // exactly the room and the cap
  EXPECT_EQ(hex(out), "61 62 03 00 00 00 61 62 63");
  EXPECT_FALSE(encode_text_field(w, "", 3));  // the message is full
}

TEST(RectBlockAndPairs, LayoutAndCaps) {
  std::string out;
  EXPECT_TRUE(encode_rect_block(std::nullopt, 0, out));
  EXPECT_EQ(hex(out), "02 01 00");
  out.clear();
  const std::vector<Rect16> one = {{1, 2, 3, 4}};
  EXPECT_TRUE(encode_rect_block(one, 1, out));
  EXPECT_EQ(hex(out), "02 01 01 01 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00");
  out.clear();
  EXPECT_FALSE(encode_rect_block(one, 0, out));
  EXPECT_EQ(out, "");

  EXPECT_TRUE(encode_pair_list(out, {{1, 2}}, 1));
  EXPECT_EQ(hex(out), "01 00 00 00 01 00 00 00 02 00 00 00");
  out.clear();
  EXPECT_FALSE(encode_pair_list(out, {{1, 2}, {3, 4}}, 1));
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace wire
