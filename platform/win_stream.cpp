#include "platform/win_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/os_api.h"

namespace platform {

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) os_api().close(fd_);
    fd_ = other.release();
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) os_api().close(fd_);
}

namespace WidgetHelper {

WinStream::Wait WinStream::wait_ready(short events) const {
  for (;;) {
    pollfd fds[2] = {{pipe_.get(), events, 0}, {cancel_.get(), POLLIN, 0}};
    int r = os_api().poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Wait::Failed;
    }
    // The cancel event wins over readiness, as a set cancel event ends the wait.
    if (fds[1].revents != 0) return Wait::Cancelled;
    if (fds[0].revents != 0) return Wait::Ready;
  }
}

std::uint64_t WinStream::read(std::uint8_t* buffer, std::uint64_t length) {
  const std::size_t n = static_cast<std::size_t>(std::min(length, kMaxTransfer));
  if (closed()) return 0;
  for (;;) {
    ssize_t r = os_api().recv(pipe_.get(), buffer, n, MSG_DONTWAIT);
    if (r > 0) return closed() ? 0 : static_cast<std::uint64_t>(r);
    if (r == 0) return 0;  // the client closed its end
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    // Also wake on hang-up and errors: the next recv reports them.
    if (wait_ready(POLLIN) != Wait::Ready) return 0;
  }
}

bool WinStream::write(const std::uint8_t* buffer, std::uint64_t length) {
  if (length == 0) return !closed();
  std::uint64_t done = 0;
  while (done < length) {
    const std::size_t n = static_cast<std::size_t>(std::min(length - done, kMaxTransfer));
    if (closed()) return false;
    ssize_t r = os_api().send(pipe_.get(), buffer + done, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (wait_ready(POLLOUT) != Wait::Ready) return false;
      continue;
    }
    if (closed()) return false;
    if (r == 0) return false;
    done += static_cast<std::uint64_t>(r);
  }
  return !closed();
}

void WinStream::shutdown() {
  closed_.store(true, std::memory_order_seq_cst);
  // Never read back: the counter stays non-zero, so the event stays set.
  const std::uint64_t one = 1;
  (void)os_api().write(cancel_.get(), &one, sizeof one);
}

}  // namespace WidgetHelper
}  // namespace platform
