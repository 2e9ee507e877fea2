// Hover messages that wait for the thread that handles client input: a
// later hover that arrives before that thread has taken the waiting one
// replaces it, so a pointer moved while the renderer is busy restyles once,
// at its latest place. Any other message closes the wait: what comes after
// it is queued behind it, and no hover crosses a press, a release or a tick.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace helper {

// Whether the bytes are a platform hover message.
bool is_hover_message(std::string_view bytes);

class HoverCoalescing : public std::enable_shared_from_this<HoverCoalescing> {
 public:
  // The message arriving. Answers the call the handling thread makes, when
  // it gets there, for the text to handle; an empty function when the
  // message replaced a waiting hover (nothing more is to be queued).
  std::function<std::string()> arrive(std::string bytes);
  // The call arrive answered will never be made (its message was refused):
  // later hovers wait on their own.
  void close();

 private:
  struct Waiting {
    std::string message;
    bool taken = false;
  };
  std::mutex lock_;
  std::shared_ptr<Waiting> open_;
};

}  // namespace helper
