// The widget's script thread as the host and the channel ends see it: the
// host interface the runtime calls, the runtime state the thread runs jobs
// with, the shared engine record, the handle, and the posting operations.
//
// What crosses into the script thread is text, JSON text, numbers and boxed
// jobs; script values never leave it. The runtime state is the widget script
// runtime's: this layer only calls the operations declared here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>

#include "widget-sandbox/js/stop_request.h"
#include "widget-sandbox/js/thread.h"
#include "widget-sandbox/stream/host_link.h"
#include "widget-sandbox/stream/host_records.h"
#include "widget-sandbox/stream/payloads.h"
#include "widget-sandbox/stream/peer_budget.h"
#include "widget-sandbox/stream/stamps.h"

namespace sandbox {

class WidgetRuntimeState;

using QueryResult = HostAnswer;
// Receives the client's one reply to an asynchronous request.
using ReplyFn = std::shared_ptr<std::function<void(const Reply&)>>;
// The synchronous request of the runtime: a JSON value out, the answer text back ("" without one).
using RequestFn = std::function<std::string(const JsonValue&)>;
// The record of slot 7, which no host implementation reads.
struct OpaqueRecord {};

// The 21 operations a widget's runtime calls on its host, in slot order.
class EngineHostInterface {
 public:
  virtual ~EngineHostInterface() = default;
  virtual void ops(WidgetRuntimeState* state, std::string_view text) = 0;                                        // 0
  virtual QueryResult query(WidgetRuntimeState* state, std::string_view text) = 0;                               // 1
  virtual void listen(WidgetRuntimeState* state, std::string_view types) = 0;                                    // 2
  virtual void prevent_default(WidgetRuntimeState* state, std::string_view keys) = 0;                            // 3
  virtual void request_frame() = 0;                                                                              // 4
  virtual void log(WidgetRuntimeState* state, std::string_view level, std::string_view text) = 0;                // 5
  virtual void diagnostic(WidgetRuntimeState* state, std::string_view kind, std::string_view text) = 0;          // 6
  virtual void record_7(WidgetRuntimeState* state, const OpaqueRecord& record) = 0;                              // 7
  virtual void text_8(WidgetRuntimeState* state, std::string_view text) = 0;                                     // 8
  virtual void flag_9(WidgetRuntimeState* state, bool flag) = 0;                                                 // 9
  virtual void storage_commit(WidgetRuntimeState* state, std::string_view scope, const StringMap& entries) = 0;  // 10
  virtual void request_11(WidgetRuntimeState* state, std::string_view text, bool flag, ReplyFn reply) = 0;       // 11
  virtual void request_12(WidgetRuntimeState* state, std::string_view text, ReplyFn reply) = 0;                  // 12
  virtual void text_13(WidgetRuntimeState* state, std::string_view text) = 0;                                    // 13
  virtual void texts_14(WidgetRuntimeState* state, std::string_view a, std::string_view b) = 0;                  // 14
  virtual void mark_loaded() = 0;                                                                                // 15
  virtual void numbers_16(WidgetRuntimeState* state, const ElevenNumbers& record) = 0;                           // 16
  virtual void stopped(WidgetRuntimeState* state, std::string_view reason) = 0;                                  // 17
  virtual void anim(WidgetRuntimeState* state, std::string_view text) = 0;                                       // 18
  virtual void slot_19() = 0;                                                                                    // 19
  virtual void slot_20() = 0;                                                                                    // 20
};

// The widget runtime's thread state: created on the script thread after it
// signalled readiness, handed to every job, dropped when the loop ends.
class WidgetRuntimeState {
 public:
  virtual ~WidgetRuntimeState() = default;
  // A named message: "event", "activation:N", "frame", "viewport", "resize", "theme".
  virtual void dispatch_engine_message(std::string_view kind, std::string_view payload) = 0;
  virtual void apply_safe_area(const SafeArea& area) = 0;
  // Stops the engine once with the reason and clears the pending frame time.
  virtual void stop_and_clear_frame(std::string_view reason) = 0;
  virtual void apply_visibility(bool visible) = 0;
  virtual void accept_widget_data(const WidgetDataRecord& data) = 0;
  // which: 1 for the first time mark, 2 for the second.
  virtual void time_mark(int which, double milliseconds) = 0;
  virtual void charge_cpu(double milliseconds) = 0;
  virtual void charge_validator_time(double seconds) = 0;
  // The start of the current user gesture, and its release (both in milliseconds of the engine's clock).
  virtual void gesture_start(double milliseconds) = 0;
  virtual void gesture_release(double milliseconds) = 0;
  // The widget's boot from the host text.
  virtual void boot() = 0;
  virtual std::string probe(std::string_view text) = 0;
};

using WidgetJob = ScriptJobQueue<WidgetRuntimeState>::Job;
using WidgetQueue = QueueRef<WidgetRuntimeState>;

// The record of one widget shared by the handle, the runtime state and the host.
struct EngineShared {
  LaunchConfig config;  // normalised at spawn; never changed afterwards
  std::shared_ptr<HostPlatform> platform;

  std::shared_mutex host_lock;
  std::shared_ptr<EngineHostInterface> host;

  std::mutex queue_lock;
  WidgetQueue queue;
  std::uint64_t thread_id = 0;

  // A host-owned reference the host keeps alive as long as the engine.
  std::mutex retained_lock;
  std::shared_ptr<void> retained;

  std::shared_ptr<EngineHostInterface> host_interface() {
    std::shared_lock<std::shared_mutex> g(host_lock);
    return host;
  }
  // The connection's byte accounts, set before anyone else posts; none: unbounded.
  std::shared_ptr<PeerBudget> budget;
  std::uint32_t runtime_id = 0;

  // Raised by post_stop_message; the runtime hands it to its script context.
  std::shared_ptr<StopRequest> stop_request = std::make_shared<StopRequest>();

  // The validator's CPU time on the widget's requests that the running task
  // has not counted yet: the validator thread adds it before it answers, the
  // script thread, which waited for the answer, takes it.
  void add_validator_seconds(double seconds) {
    if (seconds > 0) validator_ns_.fetch_add(static_cast<std::uint64_t>(seconds * 1e9), std::memory_order_relaxed);
  }
  double take_validator_seconds() { return static_cast<double>(validator_ns_.exchange(0, std::memory_order_relaxed)) / 1e9; }

  // A copy never gets its chat data.
  bool chat_data_forbidden() const { return config.context.is_copy; }

 private:
  std::atomic<std::uint64_t> validator_ns_{0};
};

// What the runtime state is built from, on the script thread.
struct RuntimeBoot {
  std::string host_text;
  std::shared_ptr<EngineShared> shared;
  WidgetQueue queue;
  std::uint64_t thread_id = 0;
  std::shared_ptr<const Stamps> stamps;
  RequestFn request;
};

// Builds the runtime state of a new widget thread (the widget script runtime's).
using RuntimeStateFactory = std::function<std::unique_ptr<WidgetRuntimeState>(RuntimeBoot)>;

class EngineHandle {
 public:
  EngineHandle(std::shared_ptr<EngineShared> shared, std::unique_ptr<JSThread<WidgetRuntimeState>> thread)
      : shared_(std::move(shared)), thread_(std::move(thread)) {}
  // Dropping the handle stops the thread and, unless dropped on it, joins it.
  ~EngineHandle() = default;

  EngineShared& shared() const { return *shared_; }
  const std::shared_ptr<EngineShared>& shared_ref() const { return shared_; }
  const WidgetQueue& queue() const { return thread_->queue(); }
  // Posts a job from outside the widget, charged to the connection's queued
  // account with the bytes of the text it carries; false when dropped.
  bool post(WidgetJob job, std::uint64_t text_bytes = 0) const;
  // Posts a stop, termination or boot, which no account refuses.
  bool post_uncounted(WidgetJob job) const { return thread_->post(std::move(job)); }
  // Posts the stop job and joins, unless called on the script thread itself.
  void stop_and_join() { thread_->stop_and_join(); }

 private:
  std::shared_ptr<EngineShared> shared_;
  std::unique_ptr<JSThread<WidgetRuntimeState>> thread_;
};

inline constexpr std::string_view kScriptThreadName = "widget.sandbox";

// Clears the flags a preview may not have: a preview is no copy, cannot query
// and has no background requests; the wallet needs canQuery.
void normalise_launch_flags(LaunchConfig& config);

// Starts the widget's script thread "widget.sandbox" and waits until it is
// ready. The failure text is "JSThread widget.sandbox: <system text> (os error N)".
std::variant<std::shared_ptr<EngineHandle>, std::string> spawn_script_thread(std::string host_text, LaunchConfig config,
                                                                             std::shared_ptr<const Stamps> stamps,
                                                                             RequestFn request,
                                                                             std::shared_ptr<HostPlatform> platform,
                                                                             const RuntimeStateFactory& factory);

void install_host_interface(EngineHandle& handle, std::shared_ptr<EngineHostInterface> host);

// The typed posts; each copies what it is given and never waits. Event and
// activation messages are skipped for a preview.
void post_event_message(EngineHandle& handle, std::string_view payload);
void post_activation_message(EngineHandle& handle, std::string_view payload, std::int32_t activation);
void post_frame_message(EngineHandle& handle, double milliseconds);
void post_safe_area_message(EngineHandle& handle, const SafeArea& area);
void post_stop_message(EngineHandle& handle, std::string_view reason);
// A message of any kind (the runtime's own "theme", "resize" and "viewport").
void post_engine_message(EngineHandle& handle, std::string kind, std::string payload);
void post_viewport_message(EngineHandle& handle, double inner_width, double inner_height, double dpr);
void post_resize_message(EngineHandle& handle, std::string_view payload);
// The "theme" payload: {"theme", "themeParams"} with the parameters a widget may see.
std::string theme_payload(std::string_view theme, const StringMap& params);
void post_theme_message(EngineHandle& handle, std::string_view theme, const StringMap& params);

// Read the engine's clock now and post the gesture's start or release time to the script thread.
void post_gesture_start(EngineHandle& handle);
void post_gesture_release(EngineHandle& handle);

// The payload of a "frame" message: floor(t / 0.1) * 0.1 as a JSON number.
std::string frame_time_payload(double milliseconds);

// Hands the probe to the script thread and waits for its answer;
// "ERROR no runtime" when the thread is gone.
std::string engine_probe(EngineHandle& handle, std::string_view text);

}  // namespace sandbox
