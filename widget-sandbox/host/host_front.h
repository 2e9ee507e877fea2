// The per-runtime object of a hosting stream through which the session
// reaches the runtime's widget host.
#pragma once

#include <string>
#include <string_view>

namespace sandbox {

class HostFront {
 public:
  virtual ~HostFront() = default;
  // Stops the widget's engine with the reason.
  virtual void stop(std::string_view reason) = 0;
  // Answers a probe of the widget; blocks until the answer is known.
  virtual std::string probe(std::string_view text) = 0;
  // Takes the widget host down.
  virtual void close() = 0;
};

}  // namespace sandbox
