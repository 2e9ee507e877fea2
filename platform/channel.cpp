#include "platform/channel.h"

#include <climits>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "platform/os_api.h"

namespace platform {

std::optional<std::uint64_t> parse_handle_text(std::string_view text) {
  if (text.empty() || text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  bool overflow = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') break;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Keep consuming digits past an overflow; the value is refused at the end.
    if (value > (UINT64_MAX - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  if (i == 0 || overflow || i != text.size()) return std::nullopt;
  return value;
}

namespace {

bool socket_option(int fd, int name, int& out) {
  socklen_t length = sizeof out;
  return os_api().getsockopt(fd, SOL_SOCKET, name, &out, &length) == 0 && length == sizeof out;
}

// The client end of a byte-mode pipe: a connected, non-listening Unix stream socket.
bool is_client_byte_pipe(int fd) {
  struct stat st {};
  if (os_api().fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int domain = 0, type = 0, listening = 1;
  if (!socket_option(fd, SO_DOMAIN, domain) || domain != AF_UNIX) return false;
  // Datagram and sequenced-packet sockets keep message boundaries: message mode.
  if (!socket_option(fd, SO_TYPE, type) || type != SOCK_STREAM) return false;
  // A listening socket is the server end.
  if (!socket_option(fd, SO_ACCEPTCONN, listening) || listening != 0) return false;
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  return os_api().getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

}  // namespace

std::unique_ptr<WidgetHelper::WinStream> adopt_channel(std::string_view handle_text) {
  const std::optional<std::uint64_t> value = parse_handle_text(handle_text);
  if (!value) return nullptr;
  // Standard streams and values no descriptor can have are never taken, so never closed.
  if (*value <= 2 || *value > static_cast<std::uint64_t>(INT_MAX)) return nullptr;
  OwnedFd pipe(static_cast<int>(*value));
  if (!is_client_byte_pipe(pipe.get())) return nullptr;
  if (os_api().set_cloexec(pipe.get()) != 0) return nullptr;
  OwnedFd cancel(os_api().eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (cancel.get() < 0) return nullptr;
  return std::make_unique<WidgetHelper::WinStream>(std::move(pipe), std::move(cancel));
}

}  // namespace platform
