// The per-runtime object of a hosting stream through which the session and
// the hosted frame handler reach the runtime's widget host. The first start
// builds the host; calls that come before it exists are held in order and
// replayed once it has started, and dropped when the start fails or the
// front is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget-sandbox/host/theme.h"
#include "widget-sandbox/js/unique_function.h"
#include "widget-sandbox/stream/payloads.h"

namespace sandbox {

struct HostHandle;

// The slots in order. Those that may hold a call answer "" or, past the
// held-call limit, the failure that ends the connection.
class HostFront {
 public:
  virtual ~HostFront() = default;
  virtual void start(std::string opening, LaunchConfig launch, ThemeInput theme) { (void)opening, (void)launch, (void)theme; }
  virtual std::string set_theme(ThemeRecord theme) { (void)theme; return {}; }
  virtual std::string set_safe_area(const SafeArea& area) { (void)area; return {}; }
  virtual std::string set_widget_data(std::optional<std::string> chat, std::optional<std::string> pub) {
    (void)chat, (void)pub;
    return {};
  }
  virtual std::string set_visible(bool visible) { (void)visible; return {}; }
  // Stops the widget's engine with the reason.
  virtual std::string stop(std::string_view reason) = 0;
  virtual void deliver_reply(std::int64_t id, const Reply& reply) { (void)id, (void)reply; }
  // Answers a probe of the widget; blocks until the answer is known.
  virtual std::string probe(std::string_view text) = 0;
  virtual std::string renderer_input(std::string text) { (void)text; return {}; }
  // Takes the widget host down.
  virtual void close() = 0;
};

inline constexpr std::size_t kHeldCallLimit = 4096;
inline constexpr std::string_view kStartFailurePrefix = "the widget could not be built in the engine process: ";

struct FrontStartState {
  std::mutex lock;
  std::vector<UniqueFunction<void(const std::shared_ptr<HostHandle>&)>> held;
  std::shared_ptr<HostHandle> host;
  bool started = false;
  bool closed = false;
  bool failed = false;
};

struct HostStartInputs;
// A host front over the start inputs (their front state and busy-time record
// are made here when empty).
std::shared_ptr<HostFront> make_host_front(HostStartInputs inputs);

}  // namespace sandbox
