/*
 * Keeps one hover open for replacement: arrive either overwrites its text or returns a new call to
 * queue, and that call marks the hover taken under the same mutex.
 */
#include "helper/hover_coalescing.h"

#include <cstdint>
#include <utility>

#include "helper/dispatcher.h"
#include "wire/message.h"

namespace helper {

bool is_hover_message(std::string_view bytes) {
  return !bytes.empty() && static_cast<std::uint8_t>(bytes[0]) != kControl && wire::message_kind(bytes) == 6;
}

std::function<std::string()> HoverCoalescing::arrive(std::string bytes) {
  std::lock_guard lock(lock_);
  if (!is_hover_message(bytes)) {
    // This drops only the shared pointer; a call already queued still owns its hover and delivers
    // it.
    open_.reset();
    return [text = std::move(bytes)]() mutable { return std::move(text); };
  }
  if (open_ && !open_->taken) {
    open_->message = std::move(bytes);
    return {};
  }
  open_ = std::make_shared<Waiting>(Waiting{std::move(bytes), false});
  return [self = shared_from_this(), waiting = open_] {
    std::lock_guard held(self->lock_);
    waiting->taken = true;
    return std::move(waiting->message);
  };
}

void HoverCoalescing::close() {
  std::lock_guard lock(lock_);
  open_.reset();
}

}  // namespace helper
