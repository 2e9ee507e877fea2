/*
 * Runs the validator on a script thread of its own and gives other threads blocking calls into it.
 * The context lives in the thread's ValidatorSlot and is reached only from jobs: most calls go
 * through ask, which posts a job, borrows the slot through with_context and waits for the value
 * sent back. Until validator_boot has filled the slot, jobs find a null context and do without it.
 * Because callers wait, they must be on another thread: a job waiting for a second job on its own
 * queue would never finish.
 */
#include "widget-sandbox/js/validator.h"

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace sandbox {
namespace {

// Runs body with the slot's context borrowed; the slot is never borrowed twice.
template <class Body>
void with_context(ValidatorSlot& slot, Body body) {
  // Catches a body that leads back into the same slot. The flag needs no lock, as jobs run one at
  // a time on the script thread.
  if (slot.borrowed) kelvo::fatal("the validator slot is already borrowed");
  slot.borrowed = true;
  body(slot.context.get());
  slot.borrowed = false;
}

// Posts a job producing a value and waits for it; none when dropped unrun.
template <class T, class Make>
std::optional<T> ask(ValidatorHandle& handle, Make make) {
  if (!handle.thread) return std::nullopt;
  auto [send, wait] = OneShot<T>::make();
  const bool posted =
      handle.thread->post([make = std::move(make), send = std::move(send)](ValidatorSlot& slot) mutable {
        std::optional<T> value;
        with_context(slot, [&](ValidatorContext* context) { value = make(slot, context); });
        // When make gives nothing, the sender is destroyed with the job without having sent, and
        // the caller's wait ends with no value.
        if (value) send.send(std::move(*value));
      });
  if (!posted) return std::nullopt;
  return wait.wait();
}

}  // namespace

std::variant<std::unique_ptr<ValidatorThread>, std::string> spawn_validator_thread() {
  return spawn_job_thread<ValidatorSlot>(std::string(kValidatorThreadName),
                                         [] { return std::make_unique<ValidatorSlot>(); });
}

// Gives an empty string on success, the text from boot on failure, and no value when there is no
// thread or the job was dropped unrun.
std::optional<std::string> validator_boot(ValidatorHandle& handle, const ValidatorBoot& boot, std::string color_scheme,
                                          std::shared_ptr<HostPlatform> platform, std::shared_ptr<const Stamps> stamps,
                                          DiagnosticFn diagnostic) {
  // Copied here, so the job carries its own value and does not read the handle from the script
  // thread.
  auto failure = handle.failure;
  return ask<std::string>(handle,
                          [boot, color_scheme = std::move(color_scheme), platform = std::move(platform), failure,
                           stamps = std::move(stamps), diagnostic = std::move(diagnostic)](
                              ValidatorSlot& slot, ValidatorContext*) -> std::optional<std::string> {
                            auto built = boot(color_scheme, platform, failure, stamps, diagnostic);
                            // Returns before the slot is touched, so a failed boot leaves whatever
                            // context was there.
                            if (auto* text = std::get_if<std::string>(&built)) return std::move(*text);
                            slot.context = std::move(std::get<0>(built));
                            return std::string();
                          });
}

std::string validator_invoke(ValidatorHandle& handle, std::string_view function, std::vector<std::string> args) {
  std::optional<std::string> result =
      ask<std::string>(handle,
                       [function = std::string(function), args = std::move(args)](
                           ValidatorSlot&, ValidatorContext* context) -> std::optional<std::string> {
                         if (context == nullptr) return std::nullopt;
                         return context->call(function, args);
                       });
  // No thread, a dropped job and a missing context all end as an empty string, which the caller
  // cannot tell from an empty result.
  return result.value_or(std::string());
}

std::optional<std::uint32_t> validator_node_count(ValidatorHandle& handle) {
  return ask<std::uint32_t>(handle, [](ValidatorSlot&, ValidatorContext* context) -> std::optional<std::uint32_t> {
    if (context == nullptr) return std::nullopt;
    return context->node_count();
  });
}

void validator_set_time_callback(ValidatorHandle& handle, std::function<void(double)> callback) {
  ask<Signal>(
      handle,
      [callback = std::move(callback)](ValidatorSlot&, ValidatorContext* context) mutable -> std::optional<Signal> {
        // Without a context the callback is discarded, but the signal is still sent.
        if (context != nullptr) context->set_time_callback(std::move(callback));
        return Signal{};
      });
}

void validator_thread_shutdown(ValidatorHandle& handle) {
  if (!handle.thread) return;
  auto [send, wait] = OneShot<Signal>::make();
  const bool posted = handle.thread->post([send = std::move(send)](ValidatorSlot& slot) mutable {
    if (slot.borrowed) kelvo::fatal("the validator slot is already borrowed");
    // Destroys the context in a job, on the thread that used it. The caller waits for this before
    // it lets go of the thread, so the context is gone before the stop is requested.
    slot.context.reset();
    send.send(Signal{});
  });
  if (posted) wait.wait();
  // With the thread gone, later calls through this handle return at once, a second shutdown
  // included.
  handle.thread.reset();
}

}  // namespace sandbox
