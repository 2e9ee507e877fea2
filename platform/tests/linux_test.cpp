// The Linux operations under the shared logic: adoption of real descriptors,
// the stream over a socket pair, the entry over a closed pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/channel.h"
#include "platform/os_api.h"
#include "platform/tests/entry_outcome.h"
#include "platform/win_stream.h"

namespace platform {
namespace {

using WidgetHelper::WinStream;

// F_GETFD fails for a number that names no open descriptor, and asking changes nothing.
bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

struct Pair {
  int a = -1, b = -1;
  explicit Pair(int type) { EXPECT_EQ(socketpair(AF_UNIX, type, 0, &a), 0); }
  ~Pair() {
    close(a);
    close(b);
  }
};

TEST(LinuxChannel, TakesTheClientEndOfAStreamPair) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // On success fds[1] belongs to the stream, so the test itself closes only fds[0].
  auto stream = adopt_channel(std::to_string(fds[1]));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fcntl(fds[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);  // no longer inherited
  EXPECT_TRUE(stream->write(reinterpret_cast<const std::uint8_t*>("hi"), 2));
  char got[2];
  EXPECT_EQ(read(fds[0], got, 2), 2);
  stream.reset();
  EXPECT_FALSE(fd_open(fds[1]));  // the stream owned it
  close(fds[0]);
}

TEST(LinuxChannel, RefusesWithoutTouchingStandardStreamsOrBigValues) {
  // 1 and 2 are the test process's own output streams, which closing would silence; 2147483648 is
  // one past the largest int, so it cannot be a descriptor.
  for (const char* text : {"1", "2", "2147483648", "18446744073709551615", "18446744073709551614"})
    EXPECT_EQ(adopt_channel(text), nullptr) << text;
  EXPECT_TRUE(fd_open(1));
  EXPECT_TRUE(fd_open(2));
}

// Each descriptor misses the accepted form, a connected Unix stream socket, in one way: a file, a
// pipe, another socket type, a listener, an unconnected socket or another address family.
TEST(LinuxChannel, RefusesAndClosesWhatIsNotAClientBytePipe) {
  std::vector<int> refused;
  {
    char path[] = "/tmp/channel_testXXXXXX";
    int file = mkstemp(path);
    // The open descriptor keeps the file alive without its name, so nothing is left in /tmp once
    // adoption closes it.
    unlink(path);
    refused.push_back(file);
  }
  {
    int fifo[2];
    ASSERT_EQ(pipe(fifo), 0);
    refused.push_back(fifo[0]);
    close(fifo[1]);
  }
  int seq[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, seq), 0);
  refused.push_back(seq[1]);
  int dgram[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, dgram), 0);
  refused.push_back(dgram[1]);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The family alone binds an abstract address of the kernel's choice.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  refused.push_back(listener);
  int unconnected = socket(AF_UNIX, SOCK_STREAM, 0);
  refused.push_back(unconnected);
  int inet = socket(AF_INET, SOCK_STREAM, 0);
  // Where the system offers no IPv4 sockets, this case is left out instead of failing the test.
  if (inet >= 0) refused.push_back(inet);
  for (int fd : refused) {
    EXPECT_EQ(adopt_channel(std::to_string(fd)), nullptr) << fd;
    EXPECT_FALSE(fd_open(fd)) << fd;
  }
  // The refused ends were closed by adopt_channel, so only their peers remain.
  close(seq[0]);
  close(dgram[0]);
}

// Builds the stream straight from its handles, so these tests do not depend on adopt_channel. The
// fixture owns peer; the stream owns the other end and the events.
struct StreamPair {
  int peer = -1;
  std::unique_ptr<WinStream> stream;
  StreamPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer = fds[0];
    OsHandle events[3];
    // The events go to the stream in the order cancel, read, write.
    for (OsHandle& e : events) EXPECT_TRUE(system_os_api().create_event(&e));
    stream = std::make_unique<WinStream>(OwnedHandle(static_cast<OsHandle>(fds[1])), OwnedHandle(events[0]),
                                         OwnedHandle(events[1]), OwnedHandle(events[2]));
  }
  ~StreamPair() {
    stream.reset();
    close(peer);
  }
};

TEST(LinuxStream, ReadsAndWritesBothWays) {
  StreamPair p;
  ASSERT_EQ(write(p.peer, "abc", 3), 3);
  std::uint8_t buffer[16];
  // 16 bytes are asked for and 3 arrive: a read returns what is there without waiting for a full
  // buffer.
  EXPECT_EQ(p.stream->read(buffer, sizeof buffer), 3u);
  EXPECT_TRUE(p.stream->write(reinterpret_cast<const std::uint8_t*>("xyz"), 3));
  char got[3];
  EXPECT_EQ(read(p.peer, got, 3), 3);
  EXPECT_TRUE(p.stream->write(nullptr, 0));  // nothing to write: no system call
  close(p.peer);
  // With -1 the destructor's close just fails; the old number could by then name another
  // descriptor.
  p.peer = -1;
  EXPECT_EQ(p.stream->read(buffer, sizeof buffer), 0u);  // end of stream
  // The peer is gone: a write fails instead of raising SIGPIPE.
  EXPECT_FALSE(p.stream->write(reinterpret_cast<const std::uint8_t*>("x"), 1));
}

TEST(LinuxStream, ALargeWriteCompletesThroughAFullBuffer) {
  StreamPair p;
  // 4 MiB has to outgrow the socket's buffer, so the write finishes only while the other thread
  // drains it.
  const std::vector<std::uint8_t> data(4 << 20, 0x5A);
  std::thread drain([&] {
    std::size_t total = 0;
    char buffer[65536];
    while (total < data.size()) {
      const ssize_t r = read(p.peer, buffer, sizeof buffer);
      // An end or an error stops the loop, and the total check below then reports the missing
      // bytes.
      if (r <= 0) break;
      total += static_cast<std::size_t>(r);
    }
    EXPECT_EQ(total, data.size());
  });
  EXPECT_TRUE(p.stream->write(data.data(), data.size()));
  drain.join();
}

TEST(LinuxStream, ShutdownWakesABlockedReadAndWriteForGood) {
  StreamPair p;
  std::atomic<int> done{0};
  std::thread reader([&] {
    std::uint8_t b[8];
    EXPECT_EQ(p.stream->read(b, 8), 0u);
    ++done;
  });
  // Fill the socket so that a writer blocks too.
  std::thread writer([&] {
    // Nobody reads from the peer, so 16 MiB cannot all be taken and the writer stays blocked until
    // the shutdown.
    const std::vector<std::uint8_t> data(16 << 20, 1);
    EXPECT_FALSE(p.stream->write(data.data(), data.size()));
    ++done;
  });
  // Gives both threads time to enter their calls; a count still at 0 then shows that neither
  // returned by itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done, 0);
  // Has to come before the joins, which would otherwise wait for two blocked threads.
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
  // An empty write succeeds on an open stream, but a closed one refuses it as well.
  EXPECT_FALSE(p.stream->write(b, 0));
}

TEST(LinuxEntry, ACleanCloseExitsZeroSilently) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // With the peer closed before the run, the entry's read meets the end of the stream instead of
  // waiting for data.
  close(fds[0]);
  const std::string text = std::to_string(fds[1]);
  const Outcome r = run({text});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // A channel that ends before sending anything never gets as far as the lockdown function.
  EXPECT_EQ(r.lockdown_calls, 0);
  EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);  // released with the stream
}


}  // namespace
}  // namespace platform
