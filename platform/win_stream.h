// The pipe stream object: the helper's only channel to the client.
//
// A blocking byte stream over the adopted client end of the pipe. A read or a
// write can be broken off at any moment from another thread by shutdown.
// Here the pipe is a connected stream socket and the cancel event an eventfd
// that shutdown makes readable for good (a manual-reset event that stays set).
#pragma once

#include <atomic>
#include <cstdint>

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

// A descriptor closed when its holder goes (negative values are never closed).
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  ~OwnedFd();
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

namespace WidgetHelper {

// One reader and one writer may run at the same time; shutdown from any thread.
class WinStream final : public SandboxRemoteStream {
 public:
  // Largest count handed to one system call.
  static constexpr std::uint64_t kMaxTransfer = 4294967295u;

  WinStream(OwnedFd pipe, OwnedFd cancel) : pipe_(std::move(pipe)), cancel_(std::move(cancel)) {}

  std::uint64_t read(std::uint8_t* buffer, std::uint64_t length) override;
  bool write(const std::uint8_t* buffer, std::uint64_t length) override;
  void shutdown() override;

  bool closed() const { return closed_.load(std::memory_order_acquire); }
  // The descriptors behind the stream, which the self-restriction keeps open.
  int pipe_fd() const { return pipe_.get(); }
  int cancel_fd() const { return cancel_.get(); }

 private:
  enum class Wait { Ready, Cancelled, Failed };
  // Waits until the pipe is ready for the direction or the cancel event is set.
  Wait wait_ready(short events) const;

  // Released in reverse order: cancel event, then pipe.
  OwnedFd pipe_;
  OwnedFd cancel_;
  std::atomic<bool> closed_{false};
};

}  // namespace WidgetHelper
}  // namespace platform
