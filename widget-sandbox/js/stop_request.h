// A stop asked for from outside the script thread: the engine handle raises
// it, and the script context's interrupt question reads it before any
// deadline, so that a running script ends at its next poll.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

struct StopRequest {
  std::atomic<bool> raised{false};
  std::mutex lock;
  std::optional<std::string> reason;  // the first reason asked for

  // Records the reason (the first one wins) and raises the flag.
  void raise(std::string_view text) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (!reason) reason = std::string(text);
    }
    raised.store(true, std::memory_order_release);
  }
  bool is_raised() const { return raised.load(std::memory_order_acquire); }
  std::optional<std::string> first_reason() {
    std::lock_guard<std::mutex> g(lock);
    return reason;
  }
};

}  // namespace sandbox
