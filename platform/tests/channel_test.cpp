#include "platform/channel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/os_api.h"

namespace platform {
namespace {

TEST(HandleText, Parsing) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"", std::nullopt},
      {"0", std::nullopt},
      {"03", std::nullopt},
      {"+3", std::nullopt},
      {"-3", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"3a", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"3", 3},
      {"18446744073709551615", 18446744073709551615ull},
      {"2147483647", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_handle_text(c.text), c.value) << '"' << c.text << '"';
}

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

struct Pair {
  int a = -1, b = -1;
  explicit Pair(int type) { EXPECT_EQ(socketpair(AF_UNIX, type, 0, &a), 0); }
  ~Pair() {
    close(a);
    close(b);
  }
};

TEST(AdoptChannel, TakesTheClientEndOfAStreamPair) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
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

TEST(AdoptChannel, RefusesWithoutTouchingStandardStreamsOrBigValues) {
  for (const char* text : {"1", "2", "2147483648", "18446744073709551615", "18446744073709551614"})
    EXPECT_EQ(adopt_channel(text), nullptr) << text;
  EXPECT_TRUE(fd_open(1));
  EXPECT_TRUE(fd_open(2));
}

TEST(AdoptChannel, RefusesAndClosesWhatIsNotAClientBytePipe) {
  std::vector<int> refused;
  {
    char path[] = "/tmp/channel_testXXXXXX";
    int file = mkstemp(path);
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
  if (inet >= 0) refused.push_back(inet);
  for (int fd : refused) {
    EXPECT_EQ(adopt_channel(std::to_string(fd)), nullptr) << fd;
    EXPECT_FALSE(fd_open(fd)) << fd;
  }
  close(seq[0]);
  close(dgram[0]);
}

// A system table whose chosen call fails.
OsApi failing(int which) {
  OsApi api = system_os_api();
  if (which == 0) api.set_cloexec = [](int) { return -1; };
  if (which == 1) api.eventfd = [](unsigned, int) {
    errno = EMFILE;
    return -1;
  };
  return api;
}

TEST(AdoptChannel, ClosesThePipeWhenTheLastStepsFail) {
  for (int which : {0, 1}) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const OsApi api = failing(which);
    {
      OsApiScope scope(api);
      EXPECT_EQ(adopt_channel(std::to_string(fds[1])), nullptr);
    }
    EXPECT_FALSE(fd_open(fds[1]));
    close(fds[0]);
  }
}

}  // namespace
}  // namespace platform
