// A widget host: the host side of one widget on a hosting connection. Its
// host thread "qmwidget-host" owns the host thread state; the shared host
// record is reachable from every thread working for the widget; the host
// handle owns the host thread and the renderer sink. The start routine
// creates the host thread, the validator, the widget's script thread and its
// renderer in a fixed order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ends/engine_end.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "widget-sandbox/host/busy_time.h"
#include "widget-sandbox/host/diagnostics.h"
#include "widget-sandbox/host/query_delivery.h"
#include "widget-sandbox/host/theme.h"
#include "widget-sandbox/js/engine_handle.h"
#include "widget-sandbox/js/thread.h"
#include "widget-sandbox/js/validator.h"
#include "widget-sandbox/stream/renderer_seams.h"

namespace sandbox {

inline constexpr std::string_view kHostThreadName = "qmwidget-host";
inline constexpr std::string_view kNoRendererFailure = "WidgetHost: the renderer factory returned nothing";
inline constexpr std::string_view kValidatorStopped = "JSThread widget.validator: stopped";

// A field set at most once: a reader that sees it set sees it complete.
template <class T>
class OnceSet {
 public:
  // False (and the value dropped) when already set.
  bool set(T value) {
    std::lock_guard<std::mutex> g(lock_);
    if (set_.load(std::memory_order_relaxed)) return false;
    value_ = std::move(value);
    set_.store(true, std::memory_order_release);
    return true;
  }
  // Null until set.
  const T* get() const { return set_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

 private:
  std::mutex lock_;
  std::optional<T> value_;
  std::atomic<bool> set_{false};
};

// A group of the host thread state with its single-thread borrow flag: a
// group is never taken twice at once, which catches a call out of the host
// that comes back into the same group.
template <class T>
class Group {
 public:
  class Borrow {
   public:
    explicit Borrow(Group* g) : g_(g) {}
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ~Borrow() { g_->taken_ = false; }
    T* operator->() { return &g_->value_; }
    T& operator*() { return g_->value_; }

   private:
    Group* g_;
  };

  template <class... A>
  explicit Group(const char* name, A&&... args) : name_(name), value_(std::forward<A>(args)...) {}

  Borrow borrow() {
    if (taken_) kelvo::fatal(std::string("host thread state group already in use: ") + name_);
    taken_ = true;
    return Borrow(this);
  }
  // A copy of the group's value.
  T get() { return *borrow(); }

 private:
  const char* name_;
  bool taken_ = false;
  T value_;
};

struct BacklogEntry {
  std::string text;
  bool counted = false;
  PeerCharge charge;  // an uncounted entry's share of the connection's queued account
};

struct Backlog {
  std::vector<BacklogEntry> entries;
  std::uint64_t held_bytes = 0;
  std::uint64_t held_count = 0;
};

struct ThemeState {
  std::string name;
  ThemeRecord theme;
};

struct Viewport {
  double inner_width = 0, inner_height = 0, dpr = 0;
};

struct ActivationTracker {
  std::string last_type;
  std::uint32_t counter = 0;
  bool pairing = false;
};

struct HostCounters {
  std::uint32_t sent_ops = 0;  // saturating; only "at least one" is read
  std::int32_t query_counter = 0;

  void count_sent_ops() {
    if (sent_ops != UINT32_MAX) ++sent_ops;
  }
};

struct HostFlags {
  bool renderer_ready = false;
  bool boot_posted = false;
  bool primed = false;
  bool frozen = false;
};

class RendererSink;

// What the host thread builds its state from.
struct HostStartData {
  LaunchConfig launch;
  ThemeRecord theme;
  std::string scheme;
};

// The host thread's own record of the widget; touched on the host thread only.
struct HostThreadState {
  explicit HostThreadState(HostStartData data);

  Group<Backlog> backlog{"backlog"};
  Group<ThemeState> theme;
  Group<std::shared_ptr<RendererSink>> sink{"renderer sink"};
  Group<Viewport> viewport;
  Group<LaunchConfig> launch;
  Group<ActivationTracker> activation{"activation tracker"};
  Group<HostCounters> counters{"counters"};
  Group<HostFlags> flags{"flags"};
};

using HostQueue = QueueRef<HostThreadState>;
using HostThread = JSThread<HostThreadState>;

// The widget host's record shared by every thread working for the widget.
struct SharedHostRecord {
  std::shared_ptr<HostPlatform> platform;
  std::shared_ptr<PeerBudget> budget;  // the connection's byte accounts; none: unbounded
  std::uint32_t runtime_id = 0;
  HostQueue queue;
  std::uint64_t host_thread_id = 0;
  std::function<void(std::string_view, std::string_view)> diagnostic_observer;
  std::function<void()> ready_observer;
  std::function<void()> first_result_observer;
  std::function<void(std::uint32_t)> node_count_observer;
  std::atomic<double> start_time{0};

  // The state lock group.
  std::mutex state_lock;
  std::optional<double> ready_time, load_time, first_result_time, first_size_time;
  std::optional<std::string> stop_reason;
  DiagnosticsRegister diagnostics;
  double widget_height = 0;
  std::uint32_t node_count = 0;
  bool loaded = false;
  bool first_result = false;

  // The query lock group.
  std::mutex query_lock;
  std::optional<std::uint64_t> outstanding_key;
  std::uint64_t next_request_key = 0;
  std::map<std::uint64_t, PendingQuery> pending_queries;

  OnceSet<std::shared_ptr<EngineHandle>> engine;

  std::shared_mutex validator_lock;
  std::shared_ptr<ValidatorHandle> validator;

  OnceSet<std::function<TimeReading()>> time_source;

  std::mutex reason_lock;
  std::string frozen_reason = std::string(kDefaultStoppedLabel);

  OnceSet<std::function<void(std::string_view)>> ops_observer;

  std::atomic<std::uint32_t> state_wake{0};
  std::atomic<std::uint32_t> query_wake{0};
  // The bytes of operation batches posted to the host thread and not yet
  // run (or dropped) there, and the counter bumped as each goes.
  std::atomic<std::uint64_t> queued_ops_bytes{0};
  std::atomic<std::uint32_t> queued_ops_wake{0};
  std::atomic<bool> released{false};
  std::atomic<bool> closing{false};

  std::mutex validator_call_lock;
  bool validator_call = false;

  bool gone() const {
    return released.load(std::memory_order_acquire) || closing.load(std::memory_order_acquire);
  }
  // The engine handle once set, else null.
  EngineHandle* engine_handle() const {
    const std::shared_ptr<EngineHandle>* e = engine.get();
    return e ? e->get() : nullptr;
  }
  std::shared_ptr<ValidatorHandle> validator_handle() {
    std::shared_lock<std::shared_mutex> g(validator_lock);
    return validator;
  }
  std::string frozen_reason_text() {
    std::lock_guard<std::mutex> g(reason_lock);
    return frozen_reason;
  }
  // Milliseconds since the start time.
  double elapsed_ms() const {
    const double now = platform ? platform->steady_seconds() : 0.0;
    return (now - start_time.load(std::memory_order_acquire)) * 1000.0;
  }
};

// Advances the counter and wakes its waiter.
void bump_and_wake(std::atomic<std::uint32_t>& counter);

// The host's view of the widget's renderer: six operations forwarded to the inner renderer object.
class RendererSink {
 public:
  explicit RendererSink(std::shared_ptr<RendererInner> inner) : inner_(std::move(inner)) {}
  // Hands the renderer its report and diagnostic callbacks, each holding the record weakly.
  void attach(const std::shared_ptr<SharedHostRecord>& record);
  void start() { inner_->host_ready(); }
  void deliver(std::string_view text) { inner_->host_message(text); }
  void colour_scheme(std::string_view scheme) { inner_->colour_scheme(scheme); }
  void nothing() { inner_->nothing(); }
  void close() { inner_->close(); }

 private:
  std::shared_ptr<RendererInner> inner_;
};

// What the start routine returns; the last reference releases the host.
struct HostHandle {
  HostHandle(std::shared_ptr<SharedHostRecord> r, std::unique_ptr<HostThread> t, std::shared_ptr<RendererSink> s)
      : record(std::move(r)), thread(std::move(t)), sink(std::move(s)) {}
  ~HostHandle();
  HostHandle(const HostHandle&) = delete;
  HostHandle& operator=(const HostHandle&) = delete;

  std::shared_ptr<SharedHostRecord> record;
  std::unique_ptr<HostThread> thread;
  std::shared_ptr<RendererSink> sink;
};

struct FrontStartState;

// What the start routine reads from the host front.
struct HostStartInputs {
  std::shared_ptr<HostLink> link;
  std::shared_ptr<const Stamps> stamps;
  std::shared_ptr<HostPlatform> platform;
  std::shared_ptr<ends::SharedEngineState> engine_state;
  std::weak_ptr<FrontStartState> front_state;
  std::shared_ptr<BusyTimeRecord> busy;
  RendererFactoryFn renderer_factory;  // empty: none
  ValidatorBoot validator_boot;        // empty: none, and every start fails
  std::shared_ptr<const RuntimeStateFactory> script_runtime;
};

std::variant<std::shared_ptr<HostHandle>, std::string> start_widget_host(const HostStartInputs& inputs,
                                                                          std::string opening, LaunchConfig launch,
                                                                          ThemeInput theme);

// Drops the engine's host interface, then stops and joins its script thread.
void shutdown_engine_handle(EngineHandle& handle);

}  // namespace sandbox
