/*
 * Drives WinStream's read, write and shutdown against scripted transfer results, without a real
 * pipe. Each test queues steps in the fake, calls the stream and compares its answer with the
 * lengths the fake recorded. A shutdown in the middle of a transfer comes from the fake's
 * callback, which runs inside the pipe operation.
 */
#include "platform/win_stream.h"

#include <gtest/gtest.h>

#include "platform/tests/fake_os.h"

namespace platform {
namespace {

using testing::FakeOs;
using testing::FakeOsScope;
using WidgetHelper::WinStream;

// Member order matters: the stream is destroyed first, while its closes still reach the fake, then
// the scope, then the fake.
struct FakeStream {
  FakeOs fake;
  FakeOsScope scope{fake};
  WinStream stream{OwnedHandle(42), OwnedHandle(100), OwnedHandle(101), OwnedHandle(102)};
  std::uint8_t buffer[16] = {};
};

TEST(WinStream, ReadAsksForAtMost32BitsAndAnswersTheCount) {
  FakeStream s;
  s.fake.reads = {{true, 7, false}, {true, 0, false}, {false, 5, false}};
  // 2^40 is cut to 4294967295, the largest 32-bit length. The 16-byte buffer is enough because the
  // fake stores no data in it.
  EXPECT_EQ(s.stream.read(s.buffer, 1ull << 40), 7u);
  EXPECT_EQ(s.stream.read(s.buffer, 16), 0u);  // the end of the stream
  EXPECT_EQ(s.stream.read(s.buffer, 16), 0u);  // a failed operation
  EXPECT_EQ(s.fake.read_lengths, (std::vector<std::uint32_t>{4294967295u, 16, 16}));
  EXPECT_FALSE(s.stream.closed());  // failures leave the stream usable
}

TEST(WinStream, WriteLoopsOverPartialWritesAndFailsOnNoProgress) {
  FakeStream s;
  s.fake.writes = {{true, 3, false}, {true, 3, false}, {true, 4, false}};
  EXPECT_TRUE(s.stream.write(s.buffer, 10));
  // Each round asks for what is left: 10, then 10 - 3 = 7, then 7 - 3 = 4.
  EXPECT_EQ(s.fake.write_lengths, (std::vector<std::uint32_t>{10, 7, 4}));
  s.fake.writes = {{true, 0, false}};
  EXPECT_FALSE(s.stream.write(s.buffer, 10));
  s.fake.writes = {{false, 0, false}};
  EXPECT_FALSE(s.stream.write(s.buffer, 10));
  s.fake.write_lengths.clear();
  EXPECT_TRUE(s.stream.write(s.buffer, 0));  // nothing to write: no system call
  EXPECT_TRUE(s.fake.write_lengths.empty());
}

// The callback is a plain function pointer and can capture nothing, so it finds the stream here.
FakeStream* g_stream = nullptr;

TEST(WinStream, ShutdownDuringATransferDropsItsBytesAndEndsEveryLaterCall) {
  FakeStream s;
  g_stream = &s;
  s.fake.on_shutdown_during = [] { g_stream->stream.shutdown(); };
  s.fake.reads = {{true, 5, true}};
  EXPECT_EQ(s.stream.read(s.buffer, 16), 0u);
  EXPECT_EQ(s.fake.set_events, std::vector<OsHandle>{100});  // the cancel event
  s.stream.shutdown();  // twice is harmless
  EXPECT_TRUE(s.stream.closed());
  s.fake.read_lengths.clear();
  EXPECT_EQ(s.stream.read(s.buffer, 16), 0u);
  EXPECT_FALSE(s.stream.write(s.buffer, 4));
  EXPECT_FALSE(s.stream.write(s.buffer, 0));
  EXPECT_TRUE(s.fake.read_lengths.empty());  // the pipe is not touched any more
  EXPECT_TRUE(s.fake.write_lengths.empty());

  FakeStream w;
  g_stream = &w;
  w.fake.on_shutdown_during = [] { g_stream->stream.shutdown(); };
  w.fake.writes = {{true, 4, true}};
  // The pipe reported all 4 bytes as taken, yet the shutdown makes the write fail.
  EXPECT_FALSE(w.stream.write(w.buffer, 4));
  g_stream = nullptr;
}

}  // namespace
}  // namespace platform
