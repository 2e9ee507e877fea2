/*
 * Starts the script thread of a widget and turns calls on its EngineHandle into jobs for that
 * thread. The post functions copy or move their arguments into closures, which later run against
 * the WidgetRuntimeState. Text messages meet in post_engine_message and pass through
 * EngineHandle::post, where a budget, if there is one, can refuse them; the stop message takes an
 * uncounted path instead. The handle, the runtime's boot record and the posting functions share
 * one EngineShared.
 */
#include "widget-sandbox/js/engine_handle.h"

#include <cmath>

#include "widget-sandbox/sdk_policy/theme_params.h"

namespace sandbox {

// The order of the two tests matters: preview clears can_query first, so the second test then
// clears wallet too. A preview config with can_query and wallet both true ends with both false.
void normalise_launch_flags(LaunchConfig& config) {
  LaunchContext& c = config.context;
  if (c.preview) {
    c.is_copy = false;
    c.can_query = false;
    c.background_query = false;
  }
  if (!c.can_query) c.wallet = false;
}

std::variant<std::shared_ptr<EngineHandle>, std::string> spawn_script_thread(std::string host_text, LaunchConfig config,
                                                                             std::shared_ptr<const Stamps> stamps,
                                                                             RequestFn request,
                                                                             std::shared_ptr<HostPlatform> platform,
                                                                             const RuntimeStateFactory& factory) {
  normalise_launch_flags(config);
  auto shared = std::make_shared<EngineShared>();
  shared->config = std::move(config);
  shared->platform = std::move(platform);
  // Mutable because the call moves the captured text, stamps and request out, so it can build only
  // one state. The queue and thread id come from the call itself, since shared receives its copies
  // only after the spawn has returned.
  auto make_state = [host_text = std::move(host_text), shared, stamps = std::move(stamps), request = std::move(request),
                     factory](const WidgetQueue& queue) mutable {
    RuntimeBoot boot{std::move(host_text), shared, queue, platform::current_thread_id(), std::move(stamps),
                     std::move(request)};
    return factory(std::move(boot));
  };
  auto started = spawn_job_thread<WidgetRuntimeState>(std::string(kScriptThreadName), std::move(make_state));
  if (auto* failure = std::get_if<std::string>(&started)) return std::move(*failure);
  auto thread = std::move(std::get<0>(started));
  {
    std::lock_guard<std::mutex> g(shared->queue_lock);
    shared->queue = thread->queue();
    shared->thread_id = thread->thread_id();
  }
  return std::make_shared<EngineHandle>(std::move(shared), std::move(thread));
}

void install_host_interface(EngineHandle& handle, std::shared_ptr<EngineHostInterface> host) {
  // Declared outside the locked block so that the replaced host is released after host_lock is.
  // Its destructor, if this was the last reference, may then take the lock itself without
  // deadlock.
  std::shared_ptr<EngineHostInterface> previous;
  {
    std::unique_lock<std::shared_mutex> g(handle.shared().host_lock);
    previous = std::exchange(handle.shared().host, std::move(host));
  }
}

// Without a budget text_bytes is ignored. With one, a refused charge returns false and the job is
// never queued.
bool EngineHandle::post(WidgetJob job, std::uint64_t text_bytes) const {
  if (!shared_->budget) return thread_->post(std::move(job));
  const std::uint32_t runtime = shared_->runtime_id;
  std::optional<PeerCharge> charge = shared_->budget->charge(PeerAccount::Queued, text_bytes,
                                                             [runtime] { return queued_bound_failure(runtime); });
  if (!charge) return false;
  // The charge moves into the queued closure and so lives as long as the job waits and runs.
  return thread_->post([charge = std::move(*charge), job = std::move(job)](WidgetRuntimeState& state) mutable {
    job(state);
  });
}

void post_engine_message(EngineHandle& handle, std::string kind, std::string payload) {
  // Counted before the moves below empty both strings; a 5-byte kind with a 40-byte payload is
  // charged as 45.
  const std::uint64_t bytes = kind.size() + payload.size();
  handle.post([kind = std::move(kind), payload = std::move(payload)](
                  WidgetRuntimeState& state) { state.dispatch_engine_message(kind, payload); },
              bytes);
}

void post_event_message(EngineHandle& handle, std::string_view payload) {
  if (handle.shared().config.context.preview) return;
  post_engine_message(handle, "event", std::string(payload));
}

void post_activation_message(EngineHandle& handle, std::string_view payload, std::int32_t activation) {
  if (handle.shared().config.context.preview) return;
  // The activation number travels inside the kind: 7 is sent as "activation:7".
  post_engine_message(handle, "activation:" + std::to_string(activation), std::string(payload));
}

// Rounds down to tenths of a millisecond: 16.67 becomes 166 tenths, about 16.6.
std::string frame_time_payload(double milliseconds) { return json_write_number(std::floor(milliseconds / 0.1) * 0.1); }

void post_frame_message(EngineHandle& handle, double milliseconds) {
  post_engine_message(handle, "frame", frame_time_payload(milliseconds));
}

void post_safe_area_message(EngineHandle& handle, const SafeArea& area) {
  handle.post([area](WidgetRuntimeState& state) { state.apply_safe_area(area); });
}

void post_stop_message(EngineHandle& handle, std::string_view reason) {
  // Uncounted, so a used-up text budget cannot refuse a stop. The reason is copied because the
  // caller's view may be gone when the job runs.
  handle.post_uncounted(
      [reason = std::string(reason)](WidgetRuntimeState& state) { state.stop_and_clear_frame(reason); });
  // Raised after the post: a script running now ends at its next poll, and
  // the job then finds the widget stopped.
  handle.shared().stop_request->raise(reason);
}

void post_viewport_message(EngineHandle& handle, double inner_width, double inner_height, double dpr) {
  JsonValue v = JsonValue::object();
  json_set_number(v, "innerWidth", inner_width);
  json_set_number(v, "innerHeight", inner_height);
  json_set_number(v, "dpr", dpr);
  post_engine_message(handle, "viewport", json_to_string(v));
}

void post_resize_message(EngineHandle& handle, std::string_view payload) {
  post_engine_message(handle, "resize", std::string(payload));
}

std::string theme_payload(std::string_view theme, const StringMap& params) {
  JsonValue v = JsonValue::object();
  json_set_text(v, "theme", theme);
  // Only the parameters that pass the filter reach the script; the theme text goes in as given.
  json_set_value(v, "themeParams", theme_params_json(filter_theme_params(params)));
  return json_to_string(v);
}

void post_theme_message(EngineHandle& handle, std::string_view theme, const StringMap& params) {
  post_engine_message(handle, "theme", theme_payload(theme, params));
}

namespace {
double engine_millis(EngineHandle& handle) {
  const auto& platform = handle.shared().platform;
  return platform ? platform->steady_seconds() * 1000.0 : 0.0;
}
}  // namespace

void post_gesture_start(EngineHandle& handle) {
  // The time is read here on the calling thread, so a wait in the queue does not shift the
  // gesture's start.
  handle.post([ms = engine_millis(handle)](WidgetRuntimeState& state) { state.gesture_start(ms); });
}

void post_gesture_release(EngineHandle& handle) {
  handle.post([ms = engine_millis(handle)](WidgetRuntimeState& state) { state.gesture_release(ms); });
}

// Blocks the caller until the script thread answers. It must not be called on that thread, which
// would wait for a job that only it can run.
std::string engine_probe(EngineHandle& handle, std::string_view text) {
  auto [send, wait] = OneShot<std::string>::make();
  const bool posted = handle.post([text = std::string(text), send = std::move(send)](
                                      WidgetRuntimeState& state) mutable { send.send(state.probe(text)); },
                                  text.size());
  std::optional<std::string> answer;
  // Waits only for a job that was queued; a refused post and a wait that ends without an answer
  // both give the error text.
  if (posted) answer = wait.wait();
  return answer ? std::move(*answer) : std::string("ERROR no runtime");
}

}  // namespace sandbox
