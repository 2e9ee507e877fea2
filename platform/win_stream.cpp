#include "platform/win_stream.h"

#include <algorithm>
#include <cstdint>

namespace platform {

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    if (closable_handle(handle_)) os_api().close_handle(handle_);
    handle_ = other.release();
  }
  return *this;
}

OwnedHandle::~OwnedHandle() {
  if (closable_handle(handle_)) os_api().close_handle(handle_);
}

namespace WidgetHelper {

std::uint64_t WinStream::read(std::uint8_t* buffer, std::uint64_t length) {
  const auto n = static_cast<std::uint32_t>(std::min(length, kMaxTransfer));
  if (closed()) return 0;
  std::uint32_t got = 0;
  if (!os_api().pipe_read(pipe_.get(), read_event_.get(), cancel_.get(), buffer, n, &got)) return 0;
  // Bytes that arrived during a shutdown are dropped.
  if (closed()) return 0;
  return got;  // 0: the end of the stream
}

bool WinStream::write(const std::uint8_t* buffer, std::uint64_t length) {
  if (length == 0) return !closed();
  std::uint64_t done = 0;
  while (done < length) {
    const auto n = static_cast<std::uint32_t>(std::min(length - done, kMaxTransfer));
    if (closed()) return false;
    std::uint32_t put = 0;
    if (!os_api().pipe_write(pipe_.get(), write_event_.get(), cancel_.get(), buffer + done, n, &put)) return false;
    if (closed()) return false;
    if (put == 0) return false;
    done += put;  // a partial write loops on with the rest
  }
  return !closed();
}

void WinStream::shutdown() {
  closed_.store(true, std::memory_order_seq_cst);
  (void)os_api().set_event(cancel_.get());
}

}  // namespace WidgetHelper
}  // namespace platform
