/*
 * Checks the frame reader and writer against an in-memory stream, with hand-written bytes and
 * exact failure texts as the reference. The tests pin the wire layout: a little-endian 32-bit size
 * that does not count itself, a 32-bit runtime, a kind byte, then the fields that the kind's
 * signature names. Reading cases go through read_one, or through one long-lived FrameReader where
 * several frames follow each other. Writing cases look at the stream's output, its write count and
 * whether the sink has closed.
 */
#include "widget-sandbox/stream/frames.h"

#include <gtest/gtest.h>

#include <memory>

#include "widget-sandbox/stream/tests/memory_stream.h"

namespace sandbox {
namespace {

using testing::frame;
using testing::hex;
using testing::le32;
using testing::le64;
using testing::MemoryStream;
using testing::str_field;

// The decoded strings view the reader's buffer, so the reader lives with the result.
struct Reading : FrameReadResult {
  // Held by pointer so that the reader keeps its address when a Reading is moved; a reader local
  // to read_one would be gone before the test looked at the strings.
  std::unique_ptr<FrameReader> reader;
};

// The cast assigns only the result part of the Reading and leaves the reader member in place.
Reading read_one(const std::string& input, std::uint64_t bound = 33'619'968, std::size_t chunk = SIZE_MAX) {
  Reading r;
  r.reader = std::make_unique<FrameReader>(std::make_shared<MemoryStream>(input, chunk));
  static_cast<FrameReadResult&>(r) = stream_read_frame(*r.reader, bound);
  return r;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only stand in functions
// returning void. The text is returned by value and so outlives the reader.
std::string failure_of(const std::string& input, std::uint64_t bound = 33'619'968) {
  Reading r = read_one(input, bound);
  EXPECT_EQ(r.status, FrameReadResult::Status::Failure) << "input of " << input.size() << " bytes";
  return r.failure;
}

TEST(FrameKinds, KnownAndUnknownBytes) {
  // The counter is an int: a uint8_t would wrap at 255 and never end the loop. The total pins the
  // size of the kind table, so adding or removing a kind means changing it here as well.
  int known = 0;
  for (int b = 0; b < 256; ++b)
    if (frame_kind_known(static_cast<std::uint8_t>(b)) != 0) ++known;
  EXPECT_EQ(known, 56);
  for (int b : {0, 22, 37, 63, 88, 95, 102, 255}) EXPECT_EQ(frame_kind_known(static_cast<std::uint8_t>(b)), 0) << b;
  // A known kind answers its own number and an unknown one 0, which is why the count above can
  // test against 0.
  EXPECT_EQ(frame_kind_known(101), 101);
  EXPECT_STREQ(frame_kind_signature(85)->signature, "fffffffffff");
  // The letters stand for the fields in wire order; the kind 19 frames built below are a text, one
  // bool byte and a text.
  EXPECT_STREQ(frame_kind_signature(19)->signature, "sbs");
  EXPECT_TRUE(frame_kind_signature(32)->connection_level);
  EXPECT_EQ(frame_kind_signature(87)->direction, kFromHelper);
}

TEST(FrameReader, DecodesTheEngineOpening) {
  // The size 0x24 is 36: 4 for the runtime, 1 for the kind, 8 for the integer, 4 + 7 for the first
  // text and 4 for each of the three empty ones.
  const std::string bytes = hex(
      "24 00 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 07 00 00 00 37 30 30 34 30 30 37 00 00 00 00 00 00 00 00 "
      "00 00 00 00");
  // Byte by byte too: the reader must assemble a frame from many small reads.
  for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
    Reading r = read_one(bytes, 16'777'216, chunk);
    ASSERT_EQ(r.status, FrameReadResult::Status::Frame) << r.failure;
    EXPECT_EQ(r.frame.kind, 1);
    EXPECT_EQ(r.frame.runtime_id, 0u);
    EXPECT_EQ(r.frame.integer, 1);
    EXPECT_EQ(r.frame.strings[0], "7004007");
    EXPECT_EQ(r.frame.strings[3], "");
  }
}

TEST(FrameReader, DecodesEveryFieldType) {
  // 3.25 has an exact binary form, so comparing with EXPECT_EQ is sound. Its bits are copied into
  // an integer to be written out by le64.
  double pi = 3.25;
  std::uint64_t bits;
  std::memcpy(&bits, &pi, 8);
  const std::string f = le64(static_cast<std::int64_t>(bits));
  Reading r = read_one(frame(3, 7, f + f + f));
  ASSERT_EQ(r.status, FrameReadResult::Status::Frame);
  EXPECT_EQ(r.frame.floats[2], 3.25);
  r = read_one(frame(3, 19, str_field("ab") + std::string(1, '\1') + str_field("xyz")));
  ASSERT_EQ(r.status, FrameReadResult::Status::Frame);
  EXPECT_TRUE(r.frame.flag);
  EXPECT_EQ(r.frame.strings[1], "xyz");
  // The lowest gesture that fits int; HeaderChecks holds the other side, 2147483648, one above the
  // highest.
  r = read_one(frame(3, 5, str_field("t") + le64(-2147483648LL)));
  ASSERT_EQ(r.status, FrameReadResult::Status::Frame);
  EXPECT_EQ(r.frame.integer, -2147483648LL);
  // Kind 19 without binary and with an empty second text is valid.
  EXPECT_EQ(read_one(frame(3, 19, str_field("a") + std::string(1, '\0') + str_field(""))).status,
            FrameReadResult::Status::Frame);
}

TEST(FrameReader, EndsOfStream) {
  // No bytes at all at a frame's start is a clean end; from the first byte of the size onward,
  // running out is a failure.
  EXPECT_EQ(read_one("").status, FrameReadResult::Status::End);
  for (std::size_t n = 1; n <= 3; ++n)
    EXPECT_EQ(failure_of(std::string(n, '\x05')), "the stream ended inside a frame's size");
  // The whole frame is 15 bytes: 4 of size, 5 of header and 6 of text field. Cutting at 10 leaves
  // the size and header intact and stops one byte into the text's length.
  EXPECT_EQ(failure_of(frame(1, 4, str_field("{}")).substr(0, 10)), "the stream ended inside a frame");
  // A clean end between two frames.
  auto stream = std::make_shared<MemoryStream>(frame(1, 2) + frame(1, 21));
  FrameReader reader(stream);
  EXPECT_EQ(stream_read_frame(reader, 100).frame.kind, 2);
  EXPECT_EQ(stream_read_frame(reader, 100).frame.kind, 21);
  EXPECT_EQ(stream_read_frame(reader, 100).status, FrameReadResult::Status::End);
}

TEST(FrameReader, SizeBounds) {
  // The smallest valid size is 5, the runtime's 4 bytes and the kind's 1.
  EXPECT_EQ(failure_of(hex("04 00 00 00 00 00 00 00")), "a frame of 4 bytes, less than its runtime and kind");
  EXPECT_EQ(read_one(frame(1, 2)).status, FrameReadResult::Status::Frame);  // size 5, no fields
  // Exactly the bound passes, one more fails naming both numbers.
  const std::string at_bound = frame(1, 4, str_field(std::string(11, 'x')));  // size 5 + 4 + 11 = 20
  EXPECT_EQ(read_one(at_bound, 20).status, FrameReadResult::Status::Frame);
  EXPECT_EQ(failure_of(at_bound, 19), "a frame of 20 bytes, past the bound of 19");
  // Only 5 bytes follow the size here, yet the failure names the bound rather than an ended
  // stream: the size is judged before the body is waited for.
  EXPECT_EQ(failure_of(le32(33'619'969) + le32(1) + "\x04", 33'619'968),
            "a frame of 33619969 bytes, past the bound of 33619968");
}

TEST(FrameReader, HeaderChecks) {
  // Each input has a size that matches its bytes, so the failure comes from the header or the
  // fields. For example, le32(3) + "ab" announces a text of 3 bytes where the frame holds 2.
  struct Case {
    std::string input;
    std::string failure;
  } cases[] = {
      {frame(0, 22), "an unknown kind 22"},
      {frame(0, 64, le64(1)), "kind 64 from the other side"},
      {frame(7, 1, le64(1) + str_field("") + str_field("") + str_field("") + str_field("")),
       "kind 1 on runtime 7, not the connection"},
      {frame(0, 4, str_field("{}")), "kind 4 on the connection, not a runtime"},
      {hex("06 00 00 00 01 00 00 00 0c 02"), "kind 12 with a bool of 2"},
      {frame(1, 4, le32(3) + "ab"), "kind 4 with a field past the frame's end"},
      {frame(1, 6, "1234567"), "kind 6 with a field past the frame's end"},
      {frame(1, 12), "kind 12 with a field past the frame's end"},
      {frame(1, 2, "x"), "kind 2 with bytes after its fields"},
      {frame(1, 5, str_field("a") + le64(2147483648LL)), "kind 5 with a gesture outside int"},
      {frame(1, 18, le64(0) + str_field("x")), "kind 18 with a sequence below 1"},
      {frame(1, 19, str_field("a") + std::string(1, '\0') + str_field("b")), "kind 19 with binary bytes but no binary"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(c.input), c.failure);
}

TEST(FrameReader, ConsumesAFailedFrameAndKeepsTheBufferSmall) {
  auto stream = std::make_shared<MemoryStream>(frame(1, 2, "zz") + frame(1, 4, str_field(std::string(200'000, 'a'))) +
                                               frame(1, 21));
  FrameReader reader(stream);
  // The frame with stray bytes must be consumed whole, or the next read would start in its middle
  // and take "zz" for part of a size.
  EXPECT_EQ(stream_read_frame(reader, kFrameWriteBound).failure, "kind 2 with bytes after its fields");
  FrameReadResult big = stream_read_frame(reader, kFrameWriteBound);
  ASSERT_EQ(big.status, FrameReadResult::Status::Frame);
  // Looked at before the next read, since the text views the reader's buffer and that read reuses
  // it.
  EXPECT_EQ(big.frame.strings[0].size(), 200'000u);
  EXPECT_GT(reader.usable_length(), 65'536u);
  EXPECT_EQ(stream_read_frame(reader, kFrameWriteBound).frame.kind, 21);
  // The large buffer is given back at the next small need.
  EXPECT_EQ(reader.usable_length(), 65'536u);
  EXPECT_EQ(reader.capacity(), 65'536u);
}

TEST(FrameWriter, WritesTheReferenceBytes) {
  auto stream = std::make_shared<MemoryStream>();
  FrameSink sink(stream);
  const FrameField one = FrameField::int64(1);
  ASSERT_TRUE(stream_write_frame(sink, 0, 64, &one, 1));
  const FrameField probe[2] = {FrameField::int64(1), FrameField::string("ERROR no runtime")};
  ASSERT_TRUE(stream_write_frame(sink, 1, 87, probe, 2));
  // Sizes by hand: 0x0d is 13 = 4 + 1 + 8, and 0x21 is 33 = 4 + 1 + 8 + 4 + 16, the text having 16
  // bytes. The kind bytes 0x40 and 0x57 are 64 and 87.
  EXPECT_EQ(stream->output, hex("0d 00 00 00 00 00 00 00 40 01 00 00 00 00 00 00 00") +
                                hex("21 00 00 00 01 00 00 00 57 01 00 00 00 00 00 00 00 10 00 00 00") +
                                "ERROR no runtime");
  EXPECT_EQ(stream->write_calls, 2);  // one write per frame
  const FrameField mixed[3] = {FrameField::int64(-1), FrameField::string("s"), FrameField::flag(true)};
  // The frame takes 23 bytes in the stream: 4 of size, 4 of runtime, 1 of kind, 8 of integer, 5 of
  // text and 1 of flag. That is the tail compared below.
  ASSERT_TRUE(stream_write_frame(sink, 9, 79, mixed, 3));
  EXPECT_EQ(stream->output.substr(stream->output.size() - 23),
            frame(9, 79, le64(-1) + str_field("s") + std::string(1, '\1')));
}

TEST(FrameWriter, RefusesWithoutClosing) {
  auto stream = std::make_shared<MemoryStream>();
  FrameSink sink(stream);
  const FrameField text = FrameField::string("x");
  const FrameField number = FrameField::int64(1);
  EXPECT_FALSE(stream_write_frame(sink, 1, 22, &text, 1));      // unknown kind
  EXPECT_FALSE(stream_write_frame(sink, 1, 68, &text, 0));      // wrong count
  EXPECT_FALSE(stream_write_frame(sink, 1, 68, &number, 1));    // wrong type
  // Size 5 + 4 + n: exactly the bound passes, one more byte does not.
  const std::string at_cap(kFrameWriteBound - 9, 'a');
  const std::string past_cap(kFrameWriteBound - 8, 'a');
  const FrameField past = FrameField::string(past_cap);
  EXPECT_FALSE(stream_write_frame(sink, 1, 96, &past, 1));
  // A refused frame must leave no partial bytes in the stream, and the sink stays open, so the
  // valid frame that follows still goes out.
  EXPECT_EQ(stream->write_calls, 0);
  EXPECT_FALSE(sink.closed());
  const FrameField at = FrameField::string(at_cap);
  EXPECT_TRUE(stream_write_frame(sink, 1, 96, &at, 1));
  // The bound covers what the size field counts; the 4 bytes of the size itself come on top.
  EXPECT_EQ(stream->output.size(), kFrameWriteBound + 4);
  // Field sums cannot wrap: two huge lengths are refused, not summed.
  FrameField huge = FrameField::string(std::string_view(at_cap.data(), at_cap.size()));
  const FrameField two[2] = {huge, huge};
  EXPECT_FALSE(stream_write_frame(sink, 1, 75, two, 2));
}

TEST(FrameWriter, AFailedWriteClosesForGood) {
  auto stream = std::make_shared<MemoryStream>();
  stream->fail_writes = true;
  FrameSink sink(stream);
  EXPECT_FALSE(stream_write_frame(sink, 1, 66, nullptr, 0));
  EXPECT_TRUE(sink.closed());
  EXPECT_EQ(stream->shutdowns, 1);
  // With the stream able to write again, the second refusal can only come from the closed sink.
  // The write count staying at 1, the failed attempt, shows that the stream is not even tried.
  stream->fail_writes = false;
  EXPECT_FALSE(stream_write_frame(sink, 1, 66, nullptr, 0));
  EXPECT_EQ(stream->write_calls, 1);
}

}  // namespace
}  // namespace sandbox
