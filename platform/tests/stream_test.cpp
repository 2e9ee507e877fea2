#include "platform/win_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/os_api.h"

namespace platform {
namespace {

using WidgetHelper::WinStream;

struct StreamPair {
  int peer = -1;
  std::unique_ptr<WinStream> stream;
  StreamPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer = fds[0];
    stream = std::make_unique<WinStream>(OwnedFd(fds[1]), OwnedFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
  }
  ~StreamPair() {
    stream.reset();
    close(peer);
  }
};

TEST(WinStream, ReadsAndWritesBothWays) {
  StreamPair p;
  ASSERT_EQ(write(p.peer, "abc", 3), 3);
  std::uint8_t buffer[16];
  EXPECT_EQ(p.stream->read(buffer, sizeof buffer), 3u);
  EXPECT_TRUE(p.stream->write(reinterpret_cast<const std::uint8_t*>("xyz"), 3));
  char got[3];
  EXPECT_EQ(read(p.peer, got, 3), 3);
  EXPECT_TRUE(p.stream->write(nullptr, 0));  // nothing to write: no system call
  close(p.peer);
  p.peer = -1;
  EXPECT_EQ(p.stream->read(buffer, sizeof buffer), 0u);  // end of stream
  // The peer is gone: a write fails instead of raising SIGPIPE.
  EXPECT_FALSE(p.stream->write(reinterpret_cast<const std::uint8_t*>("x"), 1));
}

TEST(WinStream, ALargeWriteCompletesThroughAFullBuffer) {
  StreamPair p;
  const std::vector<std::uint8_t> data(4 << 20, 0x5A);
  std::thread drain([&] {
    std::size_t total = 0;
    char buffer[65536];
    while (total < data.size()) {
      const ssize_t r = read(p.peer, buffer, sizeof buffer);
      if (r <= 0) break;
      total += static_cast<std::size_t>(r);
    }
    EXPECT_EQ(total, data.size());
  });
  EXPECT_TRUE(p.stream->write(data.data(), data.size()));
  drain.join();
}

TEST(WinStream, ShutdownWakesABlockedReadAndWriteForGood) {
  StreamPair p;
  std::atomic<int> done{0};
  std::thread reader([&] {
    std::uint8_t b[8];
    EXPECT_EQ(p.stream->read(b, 8), 0u);
    ++done;
  });
  // Fill the socket so that a writer blocks too.
  std::thread writer([&] {
    const std::vector<std::uint8_t> data(16 << 20, 1);
    EXPECT_FALSE(p.stream->write(data.data(), data.size()));
    ++done;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done, 0);
  p.stream->shutdown();
  reader.join();
  writer.join();
  EXPECT_TRUE(p.stream->closed());
  p.stream->shutdown();  // twice is harmless
  // Later calls answer at once, even with data waiting.
  ASSERT_EQ(write(p.peer, "abc", 3), 3);
  std::uint8_t b[8];
  EXPECT_EQ(p.stream->read(b, 8), 0u);
  EXPECT_FALSE(p.stream->write(b, 1));
  EXPECT_FALSE(p.stream->write(b, 0));
}

// Table entries driven by the tests below.
std::atomic<std::size_t> g_last_recv_length{0};
std::atomic<int> g_send_calls{0};
std::atomic<int> g_eintr_left{0};

TEST(WinStream, CountsAndRetriesThroughTheTable) {
  OsApi api = system_os_api();
  api.recv = [](int, void*, std::size_t length, int) -> ssize_t {
    g_last_recv_length = length;
    if (g_eintr_left > 0) {
      --g_eintr_left;
      errno = EINTR;
      return -1;
    }
    return 1;
  };
  api.send = [](int, const void*, std::size_t length, int flags) -> ssize_t {
    EXPECT_NE(flags & MSG_NOSIGNAL, 0);
    ++g_send_calls;
    if (g_eintr_left > 0) {
      --g_eintr_left;
      errno = EINTR;
      return -1;
    }
    return static_cast<ssize_t>(std::min<std::size_t>(length, 3));  // partial writes
  };
  StreamPair p;
  OsApiScope scope(api);
  std::uint8_t b[16] = {};
  g_eintr_left = 2;
  // A length past 32 bits asks the system for 4294967295 bytes.
  EXPECT_EQ(p.stream->read(b, 1ull << 40), 1u);
  EXPECT_EQ(g_last_recv_length, 4294967295u);
  g_eintr_left = 1;
  EXPECT_TRUE(p.stream->write(b, 10));
  EXPECT_EQ(g_send_calls, 5);  // one interrupted, then 3 + 3 + 3 + 1
  api.send = [](int, const void*, std::size_t, int) -> ssize_t { return 0; };
  OsApiScope zero(api);
  EXPECT_FALSE(p.stream->write(b, 10));  // no progress is a failure
}

}  // namespace
}  // namespace platform
