// A one-shot channel: one value sent, or the sending end closed without one.
// Serves as the ready signal of a new thread and as the completion signal of
// a job that another thread waits for.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace sandbox {

template <class T>
class OneShot {
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<T> value;
    bool closed = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender() { close(); }
    void send(T value) {
      if (!s_) return;
      {
        std::lock_guard<std::mutex> g(s_->lock);
        if (!s_->value) s_->value = std::move(value);
      }
      s_->changed.notify_all();
    }
    // Closes the sending end; a receiver waiting for a value then gets none.
    void close() {
      if (!s_) return;
      {
        std::lock_guard<std::mutex> g(s_->lock);
        s_->closed = true;
      }
      s_->changed.notify_all();
      s_.reset();
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    // Blocks until a value arrives or the sender is gone.
    std::optional<T> wait() {
      std::unique_lock<std::mutex> g(s_->lock);
      s_->changed.wait(g, [&] { return s_->value.has_value() || s_->closed; });
      return std::move(s_->value);
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<Shared>();
    return {Sender(s), Receiver(s)};
  }
};

struct Signal {};

}  // namespace sandbox
