// A widget on a real script thread with the real runtime, a host interface
// that records every call, and a platform whose clocks the test moves.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "widget-sandbox/engine/tests/samples.h"
#include "widget-sandbox/engine/widget_engine.h"

namespace sandbox::engine_test {

// Steady and thread-CPU clocks in seconds; each CPU read adds cpu_step, so
// that a script loop sees its CPU time pass.
class TestPlatform final : public HostPlatform {
 public:
  // The clocks are atomic because the test thread moves them while the script thread reads them.
  // Both start away from zero: 1000 s steady is 1,000,000 ms to the engine.
  std::atomic<double> steady{1000.0};
  std::atomic<double> cpu{10.0};
  std::atomic<double> cpu_step{0.0};

  // Returns the time after the step. With cpu_step 0.0005 a thousand reads make up 0.5 s of CPU
  // time; with 0 the clock stands still until a test writes it. A failed exchange reloads the
  // value seen, so the sum is formed again and no step is lost.
  double thread_cpu_seconds() override {
    const double step = cpu_step.load();
    if (step == 0) return cpu.load();
    double seen = cpu.load();
    while (!cpu.compare_exchange_weak(seen, seen + step)) {
    }
    return seen + step;
  }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override {
    // The bytes are predictable: 3, 10, 17 and so on, wrapping at 256, so index 37 gives 262 - 256
    // = 6.
    for (std::uint64_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  double steady_seconds() override { return steady.load(); }
  void advance(double seconds) { steady = steady.load() + seconds; }
};

// Every host call as one line of text.
class RecordingHost final : public EngineHostInterface {
 public:
  // The callbacks run on the script thread and are read without the lock, so a test sets them
  // before it starts the widget.
  std::function<QueryResult(std::string_view)> on_query = [](std::string_view) { return QueryResult{"{}", {}, 0}; };
  std::function<void(std::string_view, bool, ReplyFn)> on_request;
  std::function<void(std::string_view)> on_ops;

  void ops(WidgetRuntimeState*, std::string_view text) override {
    add("ops " + std::string(text));
    if (on_ops) on_ops(text);
  }
  QueryResult query(WidgetRuntimeState*, std::string_view text) override {
    add("query " + std::string(text));
    return on_query(text);
  }
  void listen(WidgetRuntimeState*, std::string_view types) override { add("listen " + std::string(types)); }
  // Runs inside the widget's "pd" call, with its runtime state.
  std::function<void(WidgetRuntimeState*)> on_pd;
  void prevent_default(WidgetRuntimeState* state, std::string_view keys) override {
    add("pd " + std::string(keys));
    if (on_pd) on_pd(state);
  }
  void request_frame() override { add("requestFrame"); }
  void log(WidgetRuntimeState*, std::string_view level, std::string_view text) override {
    add("log " + std::string(level) + " " + std::string(text));
  }
  void diagnostic(WidgetRuntimeState*, std::string_view kind, std::string_view text) override {
    add("diag " + std::string(kind) + " " + std::string(text));
  }
  void record_7(WidgetRuntimeState*, const OpaqueRecord&) override { add("action"); }
  void text_8(WidgetRuntimeState*, std::string_view text) override { add("anchor " + std::string(text)); }
  void flag_9(WidgetRuntimeState*, bool flag) override { add(std::string("watch ") + (flag ? "true" : "false")); }
  void storage_commit(WidgetRuntimeState*, std::string_view scope, const StringMap& entries) override {
    std::string line = "storage " + std::string(scope);
    for (const auto& [k, v] : entries) line += " " + k + "=" + v;
    add(line);
  }
  void request_11(WidgetRuntimeState*, std::string_view text, bool flag, ReplyFn reply) override {
    add("request " + std::string(text) + (flag ? " wallet" : ""));
    {
      // The lock covers only the list and is released before on_request runs, which may call
      // reply() or add another line; the mutex is not recursive, so holding it there would
      // deadlock.
      std::lock_guard<std::mutex> g(lock_);
      replies.push_back(reply);
    }
    if (on_request) on_request(text, flag, reply);
  }
  void request_12(WidgetRuntimeState*, std::string_view text, ReplyFn reply) override {
    add("walletCall " + std::string(text));
    std::lock_guard<std::mutex> g(lock_);
    replies.push_back(reply);
  }
  void text_13(WidgetRuntimeState*, std::string_view text) override { add("copy " + std::string(text)); }
  void texts_14(WidgetRuntimeState*, std::string_view a, std::string_view b) override {
    add("notice " + std::string(a) + " " + std::string(b));
  }
  void mark_loaded() override { add("loaded"); }
  void numbers_16(WidgetRuntimeState*, const ElevenNumbers& n) override {
    // Written out instead of calling add(), which would lock the mutex a second time. Counters,
    // publication number and line change under one lock, so a reader who sees the line also finds
    // the counters that came with it, or newer ones.
    std::lock_guard<std::mutex> g(lock_);
    last_counters = n;
    ++publications;
    lines_.push_back("counters");
    changed_.notify_all();
  }
  void stopped(WidgetRuntimeState*, std::string_view reason) override { add("stopped " + std::string(reason)); }
  void anim(WidgetRuntimeState*, std::string_view text) override { add("anim " + std::string(text)); }
  // This line and the next method's bracket a task; tests count them against each other to see
  // that each task was ended.
  void slot_19() override { add("begin"); }
  void slot_20() override { add("end"); }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
  }
  // The lines that begin with the prefix.
  std::vector<std::string> with(std::string_view prefix) {
    // rfind with position 0 compares only at the start of a line; an empty prefix matches all
    // lines.
    std::vector<std::string> out;
    for (const std::string& l : lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // Returns as soon as the line is there; the bound only has to outlast a sanitized build on a loaded machine.
  bool wait_for(const std::string& line, int seconds = 60) {
    std::unique_lock<std::mutex> g(lock_);
    // The whole history is searched, so a line that came before the call satisfies the wait at
    // once.
    return changed_.wait_for(g, std::chrono::seconds(seconds), [&] {
      for (const std::string& l : lines_)
        if (l == line) return true;
      return false;
    });
  }
  ReplyFn reply(std::size_t i) {
    // Requests and wallet calls share one list, so the index counts both in the order of arrival.
    // An index out of range gives null.
    std::lock_guard<std::mutex> g(lock_);
    return i < replies.size() ? replies[i] : nullptr;
  }
  ElevenNumbers counters() {
    std::lock_guard<std::mutex> g(lock_);
    return last_counters;
  }
  int publication_count() {
    std::lock_guard<std::mutex> g(lock_);
    return publications;
  }

 private:
  void add(std::string line) {
    std::lock_guard<std::mutex> g(lock_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<ReplyFn> replies;
  ElevenNumbers last_counters;
  int publications = 0;
};

inline LaunchConfig default_launch() {
  LaunchConfig c;
  c.inner_width = 320;
  c.inner_height = 480;
  c.device_pixel_ratio = 2;
  c.theme = "light";
  return c;
}

inline std::shared_ptr<Stamps> sample_stamps() {
  auto s = std::make_shared<Stamps>();
  s->first = samples::bundles_sandbox_bundle_js;
  // Only the first line of the validator bundle is passed on; without a line break find returns
  // npos and substr keeps the whole text.
  std::string validator = samples::bundles_validator_bundle_js;
  s->validator = validator.substr(0, validator.find('\n'));
  s->renderer = samples::bundles_renderer_bundle_js;
  return s;
}

// One widget: start() spawns its thread and installs the host; boot() posts the boot.
struct Widget {
  std::shared_ptr<TestPlatform> platform = std::make_shared<TestPlatform>();
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<Stamps> stamps = sample_stamps();
  LaunchConfig config = default_launch();
  std::string html;
  std::shared_ptr<EngineHandle> handle;
  bool attach_host = true;

  void start() {
    // html, config and stamps are handed over here, so tests change them before start(). A failed
    // assertion leaves only this function, with handle still null.
    auto spawned = spawn_script_thread(html, config, stamps, [](const JsonValue& v) { return "intl:" + json_to_string(v); },
                                       platform, *make_widget_runtime());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<EngineHandle>>(spawned));
    handle = std::get<std::shared_ptr<EngineHandle>>(spawned);
    if (attach_host) install_host_interface(*handle, host);
  }
  void boot() {
    handle->post_uncounted([](WidgetRuntimeState& s) { s.boot(); });
  }
  void start_and_boot() {
    start();
    boot();
  }
  // Runs fn with the engine record on the script thread and waits for it.
  template <class F>
  auto on_thread(F fn) {
    using R = decltype(fn(std::declval<WidgetEngine&>()));
    // The caller blocks on the future until the job has run, so this must not be called from the
    // script thread itself: the job would wait behind the one that waits for it. A void result
    // needs its own branch because set_value then takes no argument.
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    handle->post_uncounted([fn = std::move(fn), promise](WidgetRuntimeState& s) mutable {
      WidgetEngine& e = static_cast<EngineRuntime&>(s).engine();
      if constexpr (std::is_void_v<R>) {
        fn(e);
        promise->set_value();
      } else {
        promise->set_value(fn(e));
      }
    });
    return future.get();
  }
  // Waits until every job posted so far has run.
  void settle() {
    // An empty job at the end of the queue; work that the earlier jobs post in turn can come after
    // it and needs another call.
    on_thread([](WidgetEngine&) {});
  }
  std::string probe(std::string_view text) { return engine_probe(*handle, text); }
  void event(std::string_view payload) { post_event_message(*handle, payload); }
};

}  // namespace sandbox::engine_test
