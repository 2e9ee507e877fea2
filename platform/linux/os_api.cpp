// The host operations over Linux: the pipe is a connected Unix stream socket,
// an event is a non-blocking eventfd that stays readable once set, the
// counter is CLOCK_MONOTONIC in nanoseconds.
#include "platform/os_api.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

int fd_of(OsHandle h) { return static_cast<int>(h); }

bool sys_restrict_library_search() {
  // The loader ran before main; a statically linked helper loads no library at all.
  return true;
}

// The standard streams and values no descriptor can have are never taken.
bool sys_reserved_handle(std::uint64_t value) { return value <= 2 || value > static_cast<std::uint64_t>(INT_MAX); }

bool socket_option(int fd, int name, int& out) {
  socklen_t length = sizeof out;
  return ::getsockopt(fd, SOL_SOCKET, name, &out, &length) == 0 && length == sizeof out;
}

// The client end of a byte-mode pipe: a connected, non-listening Unix stream socket.
PipeKind sys_pipe_kind(OsHandle pipe) {
  const int fd = fd_of(pipe);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return PipeKind::not_pipe;
  int domain = 0, type = 0, listening = 1;
  if (!socket_option(fd, SO_DOMAIN, domain) || domain != AF_UNIX) return PipeKind::not_pipe;
  // Datagram and sequenced-packet sockets keep message boundaries: message mode.
  if (!socket_option(fd, SO_TYPE, type)) return PipeKind::query_failed;
  if (type != SOCK_STREAM) return PipeKind::message_mode;
  // A listening or an unconnected socket is the server's side.
  if (!socket_option(fd, SO_ACCEPTCONN, listening)) return PipeKind::query_failed;
  if (listening != 0) return PipeKind::server_end;
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) return PipeKind::server_end;
  return PipeKind::client_byte;
}

bool sys_stop_inheritance(OsHandle h) { return ::fcntl(fd_of(h), F_SETFD, FD_CLOEXEC) == 0; }
void sys_close_handle(OsHandle h) { ::close(fd_of(h)); }

bool sys_create_event(OsHandle* event) {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return false;
  *event = static_cast<OsHandle>(fd);
  return true;
}

bool sys_set_event(OsHandle event) {
  // Never read back: the counter stays non-zero, so the event stays set.
  const std::uint64_t one = 1;
  return ::write(fd_of(event), &one, sizeof one) == sizeof one;
}

// Waits until the pipe is ready for the direction (or hung up) or the cancel
// event is set; false for a set cancel event or a failed wait.
bool wait_ready(int pipe, short events, int cancel) {
  for (;;) {
    pollfd fds[2] = {{pipe, events, 0}, {cancel, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The cancel event wins over readiness, as a set cancel event ends the wait.
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

bool sys_pipe_read(OsHandle pipe, OsHandle, OsHandle cancel, void* buffer, std::uint32_t n,
                   std::uint32_t* transferred) {
  for (;;) {
    const ssize_t r = ::recv(fd_of(pipe), buffer, n, MSG_DONTWAIT);
    if (r >= 0) {
      *transferred = static_cast<std::uint32_t>(r);  // 0: the client closed its end
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!wait_ready(fd_of(pipe), POLLIN, fd_of(cancel))) return false;
  }
}

bool sys_pipe_write(OsHandle pipe, OsHandle, OsHandle cancel, const void* buffer, std::uint32_t n,
                    std::uint32_t* transferred) {
  for (;;) {
    // A peer that went away is a failed write, never a signal.
    const ssize_t r = ::send(fd_of(pipe), buffer, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r >= 0) {
      *transferred = static_cast<std::uint32_t>(r);
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!wait_ready(fd_of(pipe), POLLOUT, fd_of(cancel))) return false;
  }
}

std::uint64_t sys_counter() {
  timespec ts{};
  if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t sys_counter_frequency() { return 1'000'000'000u; }

bool sys_thread_times(std::uint64_t* kernel_plus_user) {
  timespec ts{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return false;
  *kernel_plus_user =
      static_cast<std::uint64_t>(ts.tv_sec) * 10'000'000u + static_cast<std::uint64_t>(ts.tv_nsec) / 100u;
  return true;
}

// The zone's present offset as a bias in minutes; the daylight part is
// already in it, so the reading is always "standard".
TimeZoneReading sys_time_zone() {
  const std::time_t now = ::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) return {};
  TimeZoneReading reading;
  reading.id = TimeZoneReading::standard;
  reading.bias = static_cast<std::int32_t>(-local.tm_gmtoff / 60);
  return reading;
}

// A negative status on failure, as the Windows generator answers.
std::int32_t sys_random(std::uint8_t* buffer, std::uint32_t length) {
  std::uint32_t done = 0;
  while (done < length) {
    const ssize_t r = ::getrandom(buffer + done, length - done, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    done += static_cast<std::uint32_t>(r);
  }
  return 0;
}

// CLOCK_REALTIME in the Windows form; 0 when it cannot be read.
std::uint64_t sys_system_time() {
  timespec ts{};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
  const std::int64_t ticks = static_cast<std::int64_t>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
  return static_cast<std::uint64_t>(ticks) + kUnixEpochFileTime;
}

constexpr OsApi kSystem{sys_restrict_library_search, sys_reserved_handle, sys_pipe_kind, sys_stop_inheritance,
                        sys_close_handle,            sys_create_event,    sys_set_event, sys_pipe_read,
                        sys_pipe_write,              sys_counter,         sys_counter_frequency,
                        sys_thread_times,            sys_time_zone,       sys_random,
                        sys_system_time};

}  // namespace

const OsApi& system_os_api() { return kSystem; }

}  // namespace platform
