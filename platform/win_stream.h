// The pipe stream object: the helper's only channel to the client.
//
// A blocking byte stream over the adopted client end of the pipe. A read or a
// write can be broken off at any moment from another thread by shutdown,
// which sets the cancel event for good (a manual-reset event that stays set).
// Each direction has its own event for its overlapped operation; the
// operations themselves go through the platform table (os_api.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os_api.h"

namespace platform {

// The stream interface the host bridge hands to the serve entry.
class SandboxRemoteStream {
 public:
  virtual ~SandboxRemoteStream() = default;
  // Reads up to length bytes; 0 on end, failure or closure.
  virtual std::uint64_t read(std::uint8_t* buffer, std::uint64_t length) = 0;
  // Writes all bytes; true only when every byte went out and the stream is still open.
  virtual bool write(const std::uint8_t* buffer, std::uint64_t length) = 0;
  // Closes the stream for good and wakes any read or write in progress.
  virtual void shutdown() = 0;
};

// A handle closed through the platform table when its holder goes (0 and
// INVALID_HANDLE_VALUE are never closed).
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(OsHandle h) : handle_(h) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  ~OwnedHandle();
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  OsHandle get() const { return handle_; }
  OsHandle release() {
    const OsHandle h = handle_;
    handle_ = kNoHandle;
    return h;
  }

 private:
  OsHandle handle_ = kNoHandle;
};

namespace WidgetHelper {

// One reader and one writer may run at the same time; shutdown from any thread.
class WinStream final : public SandboxRemoteStream {
 public:
  // Largest count handed to one system call.
  static constexpr std::uint64_t kMaxTransfer = 4294967295u;

  WinStream(OwnedHandle pipe, OwnedHandle cancel, OwnedHandle read_event, OwnedHandle write_event)
      : pipe_(std::move(pipe)),
        cancel_(std::move(cancel)),
        read_event_(std::move(read_event)),
        write_event_(std::move(write_event)) {}

  std::uint64_t read(std::uint8_t* buffer, std::uint64_t length) override;
  bool write(const std::uint8_t* buffer, std::uint64_t length) override;
  void shutdown() override;

  bool closed() const { return closed_.load(std::memory_order_acquire); }
  // The handles behind the stream, which the self-restriction keeps open.
  OsHandle pipe_handle() const { return pipe_.get(); }
  OsHandle cancel_handle() const { return cancel_.get(); }
  OsHandle read_event_handle() const { return read_event_.get(); }
  OsHandle write_event_handle() const { return write_event_.get(); }

 private:
  // Released in reverse order: write event, read event, cancel event, pipe.
  OwnedHandle pipe_;
  OwnedHandle cancel_;
  OwnedHandle read_event_;
  OwnedHandle write_event_;
  std::atomic<bool> closed_{false};
};

}  // namespace WidgetHelper
}  // namespace platform
