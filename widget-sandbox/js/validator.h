// The validator thread "widget.validator": a second script context that
// checks every request a widget makes before the host forwards it. The
// context itself is the widget script runtime's; this layer owns the thread,
// boots the context there, and carries calls to it and answers back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "widget-sandbox/js/thread.h"
#include "widget-sandbox/stream/host_records.h"
#include "widget-sandbox/stream/stamps.h"

namespace sandbox {

inline constexpr std::string_view kValidatorThreadName = "widget.validator";

// The validator's failure slot, under its own lock: it holds the message of
// the bundle's first "limit" diagnostic, which the host reads after each
// ops batch and stops the widget with.
class FailureSlot {
 public:
  void set(std::string text) {
    std::lock_guard<std::mutex> g(lock_);
    text_ = std::move(text);
  }
  // Stores the text unless the slot is already set (an empty text counts as
  // set); answers whether it stored it.
  bool set_if_empty(std::string text) {
    std::lock_guard<std::mutex> g(lock_);
    if (text_) return false;
    text_ = std::move(text);
    return true;
  }
  std::optional<std::string> get() const {
    std::lock_guard<std::mutex> g(lock_);
    return text_;
  }
  void clear() {
    std::lock_guard<std::mutex> g(lock_);
    text_.reset();
  }

 private:
  mutable std::mutex lock_;
  std::optional<std::string> text_;
};

class ValidatorContext {
 public:
  virtual ~ValidatorContext() = default;
  // Calls a global function with text arguments; a failing function is
  // reported as a "validator-error" diagnostic and answers "".
  virtual std::string call(std::string_view function, std::span<const std::string> args) = 0;
  virtual std::uint32_t node_count() = 0;
  // Replaces the callback that receives the seconds of validator CPU time
  // each timed call took; none removes it.
  virtual void set_time_callback(std::function<void(double)> callback) = 0;
};

// The validator thread's state: the context, empty until booted.
struct ValidatorSlot {
  bool borrowed = false;
  std::unique_ptr<ValidatorContext> context;
};

using ValidatorThread = JSThread<ValidatorSlot>;
using DiagnosticFn = std::function<void(std::string kind, std::string message)>;
// Builds the context on the validator thread (the widget script runtime's).
using ValidatorBoot = std::function<std::variant<std::unique_ptr<ValidatorContext>, std::string>(
    std::string color_scheme, std::shared_ptr<HostPlatform> platform, std::shared_ptr<FailureSlot> failure,
    std::shared_ptr<const Stamps> stamps, DiagnosticFn diagnostic)>;

struct ValidatorHandle {
  std::unique_ptr<ValidatorThread> thread;
  std::shared_ptr<FailureSlot> failure = std::make_shared<FailureSlot>();
};

// Starts the thread; the failure text is "JSThread widget.validator: ... (os error N)".
std::variant<std::unique_ptr<ValidatorThread>, std::string> spawn_validator_thread();

// Boots the context on the validator thread and waits for its one answer:
// "" when booted, else the failure text. With the job dropped unrun the
// answer is none.
std::optional<std::string> validator_boot(ValidatorHandle& handle, const ValidatorBoot& boot, std::string color_scheme,
                                          std::shared_ptr<HostPlatform> platform, std::shared_ptr<const Stamps> stamps,
                                          DiagnosticFn diagnostic);

// Calls the named global with the texts and waits for its text result; ""
// when the thread is gone, no context is booted or no answer came.
std::string validator_invoke(ValidatorHandle& handle, std::string_view function, std::vector<std::string> args);
// The validator's node count; none when the thread is gone.
std::optional<std::uint32_t> validator_node_count(ValidatorHandle& handle);
// Replaces the context's time callback and waits until that ran or was dropped.
void validator_set_time_callback(ValidatorHandle& handle, std::function<void(double)> callback);
// Drops the context on its thread, waits for that, then stops and joins the thread.
void validator_thread_shutdown(ValidatorHandle& handle);

}  // namespace sandbox
