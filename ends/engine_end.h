// The runtime engine end of an engine stream: starts the runtime's widget
// engine on its script thread when the opening message arrives, delivers every
// later frame to it as a message or a job, holds what arrives before the
// engine has started, and routes the client's replies to the callbacks the
// forwarding host interface registered.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget-sandbox/js/engine_handle.h"
#include "widget-sandbox/stream/frames.h"
#include "widget-sandbox/stream/host_link.h"
#include "widget-sandbox/stream/payloads.h"

namespace ends {

using sandbox::EngineHandle;
using sandbox::HostLink;
using sandbox::Reply;
using sandbox::ReplyFn;

// At most this many deliveries wait for an engine to start; one more ends the connection.
inline constexpr std::size_t kHeldDeliveryLimit = 4096;
inline constexpr std::string_view kEngineStartFailure = "the widget engine could not start";
inline constexpr std::string_view kNoScriptEngine = "no script engine is built into this helper";

// Shared by the engine end, the forwarding host interface and the held deliveries.
struct SharedEngineState {
  using Delivery = sandbox::UniqueFunction<void(EngineHandle&)>;

  std::mutex lock;
  std::vector<Delivery> pending;
  std::shared_ptr<EngineHandle> engine;
  std::int64_t request_counter = 0;
  std::map<std::int64_t, ReplyFn> replies;
  bool started = false;
  bool stopped = false;
};

// Keeps each text only when it is valid UTF-8, has no zero byte and at most
// 1,024 bytes; a non-empty text not kept is listed as rejected. Chat data is
// not looked at when it is forbidden.
sandbox::WidgetDataRecord accept_widget_data(const std::optional<std::string>& chat_data,
                                             const std::optional<std::string>& public_data, bool chat_data_forbidden);
// The SDK policy's UTF-8 rule (sandbox::valid_utf8).
bool valid_utf8(std::string_view text);

class EngineEnd {
 public:
  // runtime: what builds the widget runtime on the script thread; none when
  // this helper has no script engine, and every start then fails.
  EngineEnd(std::shared_ptr<HostLink> link, std::shared_ptr<const sandbox::Stamps> stamps,
            std::shared_ptr<sandbox::HostPlatform> platform,
            std::shared_ptr<const sandbox::RuntimeStateFactory> runtime);
  // Releasing the last reference stops the state and joins the script thread.
  ~EngineEnd();
  EngineEnd(const EngineEnd&) = delete;
  EngineEnd& operator=(const EngineEnd&) = delete;

  // Kinds 3 to 17 and 19; "" when handled, else the failure that ends the connection.
  std::string handle_runtime_frame(const sandbox::DecodedFrame& frame);
  void start_runtime_engine(std::string opening, sandbox::LaunchConfig config);
  void deliver_reply(std::int64_t id, const Reply& reply);
  // Stops the state: held deliveries dropped, waiting callbacks answered
  // unsupported, the engine told to stop with "terminated".
  void stop();
  // Stops the engine with the reason now, or as soon as it has started.
  void stop_with_text(std::string_view reason);
  // The started engine, or none when stopped or not started.
  std::shared_ptr<EngineHandle> running_engine();

  const std::shared_ptr<SharedEngineState>& state() const { return state_; }
  const std::shared_ptr<HostLink>& link() const { return link_; }

 private:
  // Delivers now, holds the delivery, or drops it; false when the held list is full.
  // kind 0: a stop, never charged; otherwise the delivery is charged to the
  // held account while it waits.
  bool deliver(SharedEngineState::Delivery delivery, int kind, std::uint64_t text_bytes);

  std::shared_ptr<HostLink> link_;
  std::shared_ptr<const sandbox::Stamps> stamps_;
  std::shared_ptr<sandbox::HostPlatform> platform_;
  std::shared_ptr<const sandbox::RuntimeStateFactory> runtime_;
  std::shared_ptr<SharedEngineState> state_;
  // The engine once stopped: its thread is joined when the engine end goes,
  // which the session does away from its reading thread.
  std::shared_ptr<EngineHandle> retired_;
};

}  // namespace ends
