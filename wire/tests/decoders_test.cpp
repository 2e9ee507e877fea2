/*
 * Feeds hand-written messages to the decoders and checks the fields, then bends one property at a
 * time to see the message refused. The length, the first two bytes, the flag ranges and the size
 * cap are each tested. Request answers are decoded in two steps, outer frame and then inner part.
 * The measure tests also cover the sending side: how many items fit in a request, the bytes
 * written and the answer matched to the item count.
 */
#include "wire/decoders.h"

#include <gtest/gtest.h>

#include "wire/measure.h"
#include "wire/tests/hex.h"

namespace wire {
namespace {

using testing::unhex;

constexpr std::uint64_t kCap = 33554432;

TEST(PlatformDecoders, DecodedFields) {
  // The bytes 09 and 01 at the two ends of the number show that all eight are read, lowest first.
  const auto tick = decode_frame_tick(unhex("01 01 09 00 00 00 00 00 00 01 01 02"), kCap);
  ASSERT_TRUE(tick);
  EXPECT_EQ(tick->frame_number, 0x0100000000000009ull);
  EXPECT_EQ(tick->tick, 1);
  EXPECT_EQ(tick->paint_mode, 2);

  const auto width = decode_viewport_width(unhex("02 01 00 00 00 00 00 c0 72 40"), kCap);
  ASSERT_TRUE(width);
  EXPECT_EQ(width->width, 300.0);
  EXPECT_EQ(decode_maximum_height(unhex("03 01 00 00 00 00 00 00 49 40"), kCap)->height, 50.0);
  EXPECT_TRUE(decode_colour_scheme(unhex("04 01 01"), kCap)->dark);

  // The message is 36 bytes long: phase at offset 2, x at 6, y at 14, pointer id at 22, the two
  // flag bytes at 26 and 27, then value and button. The id bytes fe ff ff ff must read as signed,
  // giving -2.
  const auto p = decode_pointer_event(unhex("05 01 02 00 00 00 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40"
                                            " fe ff ff ff 01 00 07 00 00 00 02 00 00 00"),
                                      kCap);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->phase, 2);
  EXPECT_EQ(p->x, 1.0);
  EXPECT_EQ(p->y, 2.0);
  EXPECT_EQ(p->pointer_id, -2);
  EXPECT_EQ(p->flag, 1);
  EXPECT_FALSE(p->mouse);
  EXPECT_EQ(p->value, 7u);
  EXPECT_EQ(p->button, 2u);

  const auto h = decode_hover(unhex("06 01 01 00 00 00 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40 03 00 00 00"), kCap);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->state, 1);
  EXPECT_EQ(h->pointer_id, 3);
  EXPECT_TRUE(decode_hover_reset(unhex("07 01"), kCap));
  const auto g = decode_gesture_probe(unhex("08 01 05 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40"), kCap);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->probe_id, 5u);
  EXPECT_EQ(g->y, 2.0);
}

TEST(PlatformDecoders, Refusals) {
  const std::string pointer(36, '\0');
  auto pointer_with = [&](std::size_t at, char v) {
    std::string m = pointer;
    m[0] = 5;
    m[1] = 1;
    // This write comes last so that it can also replace the kind or version just set, as the
    // version case does with offset 1.
    m[at] = v;
    return m;
  };
  std::string p35 = pointer_with(2, 0);
  p35.pop_back();
  EXPECT_FALSE(decode_pointer_event(p35, kCap));                   // one byte short
  EXPECT_FALSE(decode_pointer_event(pointer_with(1, 2), kCap));    // version 2
  EXPECT_FALSE(decode_pointer_event(pointer_with(26, 2), kCap));   // flag byte out of range
  EXPECT_FALSE(decode_pointer_event(pointer_with(27, 2), kCap));   // mouse flag out of range
  EXPECT_TRUE(decode_pointer_event(pointer_with(27, 1), kCap));
  // The cap is inclusive: 36 bytes pass a cap of 36 and fail one of 35.
  EXPECT_TRUE(decode_pointer_event(pointer_with(27, 1), 36));      // length - 1 below the cap
  EXPECT_FALSE(decode_pointer_event(pointer_with(27, 1), 35));
  EXPECT_FALSE(decode_frame_tick(unhex("01 01 00 00 00 00 00 00 00 00 02 00"), kCap));  // tick flag 2
  EXPECT_FALSE(decode_frame_tick(unhex("01 01 00 00 00 00 00 00 00 00 01 03"), kCap));  // paint mode 3
  EXPECT_FALSE(decode_colour_scheme(unhex("04 01 02"), kCap));
  EXPECT_FALSE(decode_hover_reset(unhex("07 01 00"), kCap));
  EXPECT_FALSE(decode_hover_reset(unhex("06 01"), kCap));  // another kind
}

TEST(RequestAnswer, OuterAndInner) {
  const std::string inner = unhex("04 01 01 00 00 00 02 00 00 00 03 00 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
  // The length 1e is 30, the size of the inner part, so the whole answer must be 30 + 10 = 40
  // bytes.
  const std::string answer = unhex("20 01 09 00 00 00 1e 00 00 00") + inner;
  const auto a = decode_request_answer(answer, kCap);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->value, 9u);
  const auto in = decode_answer_inner(a->inner);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->values, (std::array<std::uint32_t, 3>{1, 2, 3}));
  EXPECT_EQ(in->bytes[15], 15);

  EXPECT_FALSE(decode_request_answer(answer + "x", kCap));             // not exactly n + 10
  EXPECT_FALSE(decode_request_answer(answer.substr(0, 9), kCap));      // shorter than 10
  // A cap of 39 is one less than the 40 bytes of the answer.
  EXPECT_FALSE(decode_request_answer(answer, answer.size() - 1));      // past the message cap
  EXPECT_FALSE(decode_request_answer(unhex("24 01") + answer.substr(2), kCap));
  EXPECT_FALSE(decode_answer_inner(inner.substr(0, 29)));
  EXPECT_FALSE(decode_answer_inner(unhex("05") + inner.substr(1)));
  // An outer frame with length 0 is valid by itself; it is the inner decoder that refuses the
  // empty part.
  const auto empty = decode_request_answer(unhex("20 01 00 00 00 00 00 00 00 00"), kCap);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(decode_answer_inner(empty->inner));
}

TEST(MeasureRequest, CountPerCap) {
  CapList caps{};
  caps[kCapMaxTextBytes] = 4;
  caps[kCapMaxMeasureTextBytes] = 6;
  caps[kCapMaxMessageBytes] = 1000;
  caps[kCapMaxMeasureItems] = 3;
  // The text lengths are 2, 2, 2, 1, 5 and 1. From index 0 three items use up both the item cap of
  // 3 and the 6 text bytes; from index 2 the five-byte text, over the cap of 4, stops the batch
  // after two. Index 6 is past the end and counts 0.
  const std::vector<MeasureItem> items = {{"ab", 1}, {"cd", 2}, {"ef", 3}, {"g", 4}, {"hijkl", 5}, {"m", 6}};
  EXPECT_EQ(count_measure_items(items, 0, caps), 3u);  // the item count
  EXPECT_EQ(count_measure_items(items, 1, caps), 3u);  // 2 + 2 + 1 text bytes
  EXPECT_EQ(count_measure_items(items, 2, caps), 2u);  // text past max_text_bytes ends the batch
  EXPECT_EQ(count_measure_items(items, 4, caps), 0u);  // not even the first fits
  EXPECT_EQ(count_measure_items(items, 6, caps), 0u);
  caps[kCapMaxMeasureTextBytes] = 100;
  // The request header takes 6 bytes and each item 4 + 4 + 2, so 26 bytes hold two items and a
  // third would need 36.
  caps[kCapMaxMessageBytes] = 6 + 10 + 10;  // two two-byte texts exactly
  EXPECT_EQ(count_measure_items(items, 0, caps), 2u);

  std::string out;
  ASSERT_TRUE(encode_measure_request(out, std::span(items).first(2), caps));
  EXPECT_EQ(testing::hex(out), "64 01 02 00 00 00 01 00 00 00 02 00 00 00 61 62 02 00 00 00 02 00 00 00 63 64");
  out.clear();
  // Encoding does not shorten the list by itself: three items over the cap are refused and nothing
  // is written, so the caller must count first.
  EXPECT_FALSE(encode_measure_request(out, std::span(items).first(3), caps));
  EXPECT_EQ(out, "");

  // The argument 2 is the number of items asked for. The refusals below are a missing float, a
  // count of 1 where 2 were asked for, and a trailing byte.
  const auto w = decode_measure_answer(unhex("24 01 02 00 00 00 00 00 48 41 00 00 40 40"), 2, caps);
  ASSERT_TRUE(w);
  EXPECT_EQ(*w, (std::vector<float>{12.5f, 3.0f}));
  EXPECT_FALSE(decode_measure_answer(unhex("24 01 02 00 00 00 00 00 48 41"), 2, caps));
  EXPECT_FALSE(decode_measure_answer(unhex("24 01 01 00 00 00 00 00 48 41 00 00 40 40"), 2, caps));
  EXPECT_FALSE(decode_measure_answer(unhex("24 01 02 00 00 00 00 00 48 41 00 00 40 40 00"), 2, caps));
}

}  // namespace
}  // namespace wire
