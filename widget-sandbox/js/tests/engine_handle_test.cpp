/*
 * Starts script and validator threads with small recording runtimes behind them and checks what
 * arrives there. On the script side, posts go through an EngineHandle to a RecordingRuntime, which
 * writes them as text into a Recorded shared with the test. On the validator side, a boot callable
 * builds an EchoContext, and calls, the time callback and shutdown then go through one
 * ValidatorHandle. Order matters: the validator must be booted before calls give answers, and
 * recorded entries are read either after the thread is joined or under their lock.
 */
#include "widget-sandbox/js/engine_handle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "widget-sandbox/js/validator.h"

namespace sandbox {
namespace {

// Shared between the test and the runtime, so the entries outlive the script thread. The lock
// covers entries only; thread_id is written by the factory and compared after the join.
struct Recorded {
  std::mutex lock;
  std::vector<std::string> entries;
  std::uint64_t thread_id = 0;
  void add(std::string e) {
    std::lock_guard<std::mutex> g(lock);
    entries.push_back(std::move(e));
  }
};

class RecordingRuntime : public WidgetRuntimeState {
 public:
  explicit RecordingRuntime(std::shared_ptr<Recorded> r) : r_(std::move(r)) {}
  void dispatch_engine_message(std::string_view kind, std::string_view payload) override {
    r_->add(std::string(kind) + "=" + std::string(payload));
  }
  // Records a single field, enough to show that the sixth value of the posted SafeArea arrived as
  // "area 6".
  void apply_safe_area(const SafeArea& a) override { r_->add("area " + json_write_number(a.corner_right)); }
  void stop_and_clear_frame(std::string_view reason) override { r_->add("stop " + std::string(reason)); }
  void apply_visibility(bool) override {}
  void accept_widget_data(const WidgetDataRecord&) override {}
  void time_mark(int, double) override {}
  void charge_cpu(double) override {}
  void charge_validator_time(double) override {}
  void gesture_start(double) override {}
  void gesture_release(double) override {}
  void boot() override {}
  // The answer goes straight back to the prober and leaves no entry, so probes do not disturb the
  // expected lists.
  std::string probe(std::string_view text) override { return "p " + std::string(text); }

 private:
  std::shared_ptr<Recorded> r_;
};

struct Spawned {
  std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
  std::shared_ptr<EngineHandle> handle;

  explicit Spawned(LaunchConfig config = {}) {
    // Captures its own reference to the record instead of this, because the script thread may
    // outlive the Spawned object.
    RuntimeStateFactory factory = [r = recorded](RuntimeBoot boot) {
      r->thread_id = boot.thread_id;
      EXPECT_TRUE(boot.queue);
      EXPECT_EQ(boot.host_text, "host text");
      return std::make_unique<RecordingRuntime>(r);
    };
    auto started = spawn_script_thread("host text", std::move(config), std::make_shared<const Stamps>(), nullptr,
                                       nullptr, factory);
    handle = std::get<0>(std::move(started));
  }
  // Waits for everything posted so far, then stops and joins.
  std::vector<std::string> drain() {
    // Joining first is what allows the entries to be read without their lock.
    handle->stop_and_join();
    return recorded->entries;
  }
};

TEST(EngineHandle, TypedPostsShapeTheirMessages) {
  Spawned s;
  // Frame times are rounded down to tenths: 33.33 gives 333 tenths, and 333 * 0.1 prints as
  // 33.300000000000004. Rounding down takes -0.05 to -0.1, not to 0.
  for (double t : {16.66, 33.33, 0.0, -0.05}) post_frame_message(*s.handle, t);
  // The number becomes part of the message kind, as in "activation:-1", and the payload is passed
  // on unchanged. The largest 32-bit value and a negative one must both survive.
  for (std::int32_t n : {0, 2147483647, -1}) post_activation_message(*s.handle, "{}", n);
  post_event_message(*s.handle, "");
  post_viewport_message(*s.handle, 1, 2.5, 3);
  post_theme_message(*s.handle, "dark", StringMap{{"bg_color", "#000000"}});
  // Safe area and stop posts reach runtime methods of their own instead of
  // dispatch_engine_message, so their entries have no "=".
  post_safe_area_message(*s.handle, SafeArea{0, 0, 0, 0, 0, 6});
  post_stop_message(*s.handle, "limit");
  EXPECT_EQ(s.drain(),
            (std::vector<std::string>{"frame=16.6", "frame=33.300000000000004", "frame=0", "frame=-0.1",
                                      "activation:0={}", "activation:2147483647={}", "activation:-1={}",
                                      "event=", "viewport={\"innerWidth\":1,\"innerHeight\":2.5,\"dpr\":3}",
                                      "theme={\"theme\":\"dark\",\"themeParams\":{\"bg_color\":\"#000000\"}}", "area 6",
                                      "stop limit"}));
  // Posting after the thread stopped is harmless.
  post_event_message(*s.handle, "late");
  // With the runtime gone, a probe returns an error text instead of waiting for an answer.
  EXPECT_EQ(engine_probe(*s.handle, "x"), "ERROR no runtime");
}

TEST(EngineHandle, PreviewGetsNoEventsOrActivations) {
  LaunchConfig config;
  config.context.preview = true;
  Spawned s(config);
  post_event_message(*s.handle, "{}");
  post_activation_message(*s.handle, "{}", 3);
  post_frame_message(*s.handle, 1);
  // The probe is still answered in preview, so the missing entries come from dropping events and
  // activations, not from a runtime that is not running.
  EXPECT_EQ(engine_probe(*s.handle, "y"), "p y");
  EXPECT_EQ(s.drain(), std::vector<std::string>{"frame=1"});
}

TEST(EngineHandle, SpawnNormalisesTheFlagsAndFillsTheQueueSlot) {
  struct Case {
    bool preview, copy, query, background, wallet;
    bool copy_after, query_after, background_after, wallet_after;
  } cases[] = {
      {true, true, true, true, true, false, false, false, false},
      {false, true, true, true, true, true, true, true, true},
      {false, false, false, false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    LaunchConfig config;
    // The fields are filled by position, copy, query, background, preview, wallet, which is not
    // the order of Case. Preview switches off the other four flags; without it they pass through
    // unchanged.
    config.context = {c.copy, c.query, c.background, c.preview, c.wallet, std::nullopt, std::nullopt};
    Spawned s(config);
    const LaunchContext& got = s.handle->shared().config.context;
    EXPECT_EQ(got.is_copy, c.copy_after);
    EXPECT_EQ(got.can_query, c.query_after);
    EXPECT_EQ(got.background_query, c.background_after);
    EXPECT_EQ(got.wallet, c.wallet_after);
    // This follows the normalised copy flag, so the first row, a copy in preview, does not forbid
    // chat data.
    EXPECT_EQ(s.handle->shared().chat_data_forbidden(), c.copy_after);
    EXPECT_EQ(s.handle->shared().queue, s.handle->queue());
    s.drain();
    // Compared only after drain has joined the thread, when the recorded id is certain to be
    // written.
    EXPECT_EQ(s.handle->shared().thread_id, s.recorded->thread_id);
  }
}

// Reports error 11 without starting anything, so both spawn functions take their failure path.
int refuse_create(std::size_t, const char*, void (*)(void*), void*, platform::ThreadHandle*) { return 11; }

TEST(EngineHandle, ThreadsThatCannotBeCreatedNameThemselves) {
  platform::ThreadApi api = platform::system_thread_api();
  api.create_thread = refuse_create;
  const platform::ThreadApi* previous = platform::set_thread_api(&api);
  // The system's own wording is asked for, so the expected text does not depend on the platform.
  const std::string text = platform::system_thread_api().error_text(11) + " (os error 11)";
  auto widget = spawn_script_thread("", {}, nullptr, nullptr, nullptr,
                                    [](RuntimeBoot) { return std::unique_ptr<WidgetRuntimeState>(); });
  auto validator = spawn_validator_thread();
  // Restored before the checks, because api is a local and later tests must not reach it through
  // the installed pointer.
  platform::set_thread_api(previous);
  EXPECT_EQ(std::get<1>(widget), "JSThread widget.sandbox: " + text);
  EXPECT_EQ(std::get<1>(validator), "JSThread widget.validator: " + text);
}

TEST(EngineHandle, DroppedFromItsOwnThreadItDoesNotWait) {
  Spawned s;
  auto handle = std::move(s.handle);
  // The handle moves into the posted task, so the call needs a plain pointer. After that the task
  // holds the only reference.
  auto* raw = handle.get();
  raw->post([handle = std::move(handle)](WidgetRuntimeState& state) mutable {
    state.dispatch_engine_message("last", "");
    // Waiting here would make the thread join itself and never end.
    handle.reset();  // the last reference, on the script thread itself
  });
  // The thread detaches itself; wait for its report before the test ends.
  for (int i = 0; i < 1000; ++i) {
    {
      // Nothing joins this thread, so it may still be writing and each look needs the lock. The
      // loop gives up after 1,000 sleeps of a millisecond, and the check below then fails.
      std::lock_guard<std::mutex> g(s.recorded->lock);
      if (!s.recorded->entries.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard<std::mutex> g(s.recorded->lock);
  EXPECT_EQ(s.recorded->entries, std::vector<std::string>{"last="});
}

// Answers with the function name and its arguments joined by "|", so a reply shows what crossed
// the thread. The alive_ reference has no other use than to reveal, through its count, when the
// context is destroyed.
class EchoContext : public ValidatorContext {
 public:
  EchoContext(std::shared_ptr<FailureSlot> failure, std::shared_ptr<int> alive)
      : failure_(std::move(failure)), alive_(std::move(alive)) {}
  std::string call(std::string_view function, std::span<const std::string> args) override {
    if (function == "__v_fail") {
      // The failure text travels through the shared slot, while the call itself returns only an
      // empty string.
      failure_->set("TypeError: refused");
      return "";
    }
    std::string out(function);
    for (const std::string& a : args) out += "|" + a;
    if (time_) time_(0.25);
    return out;
  }
  std::uint32_t node_count() override { return 42; }
  void set_time_callback(std::function<void(double)> callback) override { time_ = std::move(callback); }

 private:
  std::shared_ptr<FailureSlot> failure_;
  std::shared_ptr<int> alive_;
  std::function<void(double)> time_;
};

TEST(Validator, BootsCallsAndShutsDownOnItsThread) {
  ValidatorHandle v;
  v.thread = std::get<0>(spawn_validator_thread());
  auto alive = std::make_shared<int>(0);
  EXPECT_EQ(validator_invoke(v, "__v_processOps", {"a"}), "");  // no context yet
  ValidatorBoot failing = [](std::string, std::shared_ptr<HostPlatform>, std::shared_ptr<FailureSlot>,
                             std::shared_ptr<const Stamps>, DiagnosticFn) {
    return std::variant<std::unique_ptr<ValidatorContext>, std::string>(std::string("bundle broken"));
  };
  // A failed boot hands back its text and leaves the handle ready for another try; the empty
  // string below means success.
  EXPECT_EQ(validator_boot(v, failing, "dark", nullptr, nullptr, nullptr), "bundle broken");
  ValidatorBoot boot = [alive](std::string scheme, std::shared_ptr<HostPlatform>, std::shared_ptr<FailureSlot> failure,
                               std::shared_ptr<const Stamps>, DiagnosticFn) {
    EXPECT_EQ(scheme, "dark");
    return std::variant<std::unique_ptr<ValidatorContext>, std::string>(std::make_unique<EchoContext>(failure, alive));
  };
  EXPECT_EQ(validator_boot(v, boot, "dark", nullptr, nullptr, nullptr), "");
  EXPECT_EQ(validator_invoke(v, "__v_validateQuery", {"q", "r"}), "__v_validateQuery|q|r");
  EXPECT_EQ(validator_invoke(v, "__v_fail", {}), "");
  // The slot passed to the boot callable is the handle's own, so the caller can read the failure
  // here.
  EXPECT_EQ(v.failure->get(), "TypeError: refused");
  EXPECT_EQ(validator_node_count(v), 42u);
  double charged = 0;
  validator_set_time_callback(v, [&charged](double s) { charged += s; });
  validator_invoke(v, "__v_markLoaded", {});
  // Clearing the callback must take effect before the next call: that one is not charged, and the
  // total stays at 0.25.
  validator_set_time_callback(v, nullptr);
  validator_invoke(v, "__v_markLoaded", {});
  EXPECT_EQ(charged, 0.25);
  // Held by the test, the boot callable and the context.
  EXPECT_EQ(alive.use_count(), 3);
  validator_thread_shutdown(v);
  // Shutdown destroys the context and with it one reference, leaving those of the test and the
  // boot callable.
  EXPECT_EQ(alive.use_count(), 2);
  EXPECT_EQ(validator_invoke(v, "__v_processOps", {"a"}), "");
  // After shutdown a call gives the same empty string as before boot, while the node count has no
  // value at all instead of 0.
  EXPECT_EQ(validator_node_count(v), std::nullopt);
}

}  // namespace
}  // namespace sandbox
