/*
 * Starts a widget host and returns either its handle or the text of the failure. The host thread
 * comes first, then the shared record, the validator, the renderer and the script thread; only
 * when all exist are they wired together through the record. Up to that point a failure undoes
 * what was built, and afterwards the handle owns the record, the host thread and the sink.
 */
#include "widget-sandbox/host/widget_host.h"

#include "ends/forwarding_host.h"
#include "widget-sandbox/host/host_callbacks.h"
#include "widget-sandbox/host/host_thread.h"
#include "widget-sandbox/host/validating_host.h"
#include "widget-sandbox/js/context.h"
#include "widget-sandbox/stream/stamps.h"

namespace sandbox {

// The interface goes first, so the script thread is not left calling into the host while it is
// stopped. This blocks until that thread ends and so must not run on it.
void shutdown_engine_handle(EngineHandle& handle) {
  install_host_interface(handle, nullptr);
  handle.stop_and_join();
}

std::variant<std::shared_ptr<HostHandle>, std::string> start_widget_host(const HostStartInputs& in,
                                                                          std::string opening, LaunchConfig launch,
                                                                          ThemeInput input) {
  const std::shared_ptr<HostLink> link = in.link;
  RequestFn request = [link](const JsonValue& value) { return link->request(json_to_string(value)); };
  auto forwarding = std::make_shared<ends::ForwardingHost>(link, in.engine_state);

  // Read before the theme is moved from. The host thread, the validator, the renderer and the
  // script thread all start from this one scheme.
  const std::string scheme = colour_scheme_of(input.theme.color_scheme);
  ThemeRecord theme = normalise_theme(std::move(input.theme));
  launch.theme = scheme;
  launch.theme_params = theme.params;

  auto spawned = spawn_host_thread(HostStartData{launch, theme, scheme});
  if (auto* failure = std::get_if<std::string>(&spawned)) return std::move(*failure);
  std::unique_ptr<HostThread> host_thread = std::move(std::get<0>(spawned));

  auto record = std::make_shared<SharedHostRecord>();
  record->platform = in.platform;
  record->budget = link->budget();
  record->runtime_id = link->runtime_id();
  record->queue = host_thread->queue();
  record->host_thread_id = host_thread->thread_id();
  install_link_observers(*record, link);
  // A provisional start, so that elapsed_ms has a base while the validator and renderer come up;
  // it is set again once the script thread exists.
  record->start_time.store(in.platform ? in.platform->steady_seconds() : 0.0, std::memory_order_release);

  // Everything created so far goes in reverse order on a failure: the
  // validator, the record, then the host thread (stopped and joined).
  auto validator = std::make_shared<ValidatorHandle>();
  // Use only as the returned value: it empties the locals it captures by reference. It knows
  // nothing of the script thread, which a later failure must shut down first.
  auto fail = [&](std::string text) -> std::variant<std::shared_ptr<HostHandle>, std::string> {
    validator_thread_shutdown(*validator);
    validator.reset();
    record.reset();
    host_thread.reset();
    return text;
  };

  auto validator_thread = spawn_validator_thread();
  if (auto* failure = std::get_if<std::string>(&validator_thread)) return fail(std::move(*failure));
  validator->thread = std::move(std::get<0>(validator_thread));

  const ValidatorBoot boot = in.validator_boot
                                 ? in.validator_boot
                                 : ValidatorBoot([](std::string, std::shared_ptr<HostPlatform>,
                                                    std::shared_ptr<FailureSlot>, std::shared_ptr<const Stamps>,
                                                    DiagnosticFn) -> std::variant<std::unique_ptr<ValidatorContext>, std::string> {
                                     return std::string(ends::kNoScriptEngine);
                                   });
  std::optional<std::string> booted = validator_boot(*validator, boot, scheme, in.platform, in.stamps,
                                                     make_validator_diagnostic_callback(record));
  // Three outcomes: no value means the validator stopped, a non-empty text is its failure, and an
  // empty text means it booted.
  if (!booted) return fail(std::string(kValidatorStopped));
  if (!booted->empty()) return fail(std::move(*booted));

  // No factory leaves the empty alternative, which is treated further down like a factory that
  // returned null. Only a failure text ends the start at once.
  RendererFactoryResult made = std::monostate{};
  if (in.renderer_factory) made = in.renderer_factory(in.stamps, scheme, in.busy, launch.inner_width);
  if (auto* failure = std::get_if<std::string>(&made)) return fail(std::move(*failure));

  // Begins as a failure, so a missing script runtime is reported by the same test as a thread that
  // did not start.
  std::variant<std::shared_ptr<EngineHandle>, std::string> script = std::string(ends::kNoScriptEngine);
  if (in.script_runtime && *in.script_runtime)
    script = spawn_script_thread(std::move(opening), launch, in.stamps, std::move(request), in.platform,
                                 *in.script_runtime);
  if (auto* failure = std::get_if<std::string>(&script)) return fail(std::move(*failure));
  std::shared_ptr<EngineHandle> engine = std::move(std::get<0>(script));
  // The script thread compiles the sandbox bundle while the renderer opens:
  // the widget's boot waits for the renderer and then finds the bundle in the
  // compiled-script cache.
  if (in.platform && in.stamps && !in.stamps->first.empty()) {
    // The captures keep the platform and the stamps alive until the job has run.
    engine->post_uncounted([platform = in.platform, stamps = in.stamps](WidgetRuntimeState&) {
      warm_compiled_script(*platform, kSandboxBundleName, stamps->first);
    });
  }
  engine->shared().budget = link->budget();
  engine->shared().runtime_id = link->runtime_id();
  // Times now count from here: with a start of 100.3 seconds, an event at 100.5 is reported as 200
  // milliseconds.
  record->start_time.store(in.platform ? in.platform->steady_seconds() : 0.0, std::memory_order_release);

  auto* inner = std::get_if<std::shared_ptr<RendererInner>>(&made);
  if (inner == nullptr || !*inner) {
    shutdown_engine_handle(*engine);
    engine.reset();
    return fail(std::string(kNoRendererFailure));
  }

  // Every policy other than "compat", an empty one included, makes the validator strict.
  if (launch.policy != "compat") validator_invoke(*validator, "__v_setPolicy", {"strict"});
  validator_set_time_callback(*validator, make_validator_time_callback(record));

  // The interface gets the record as a weak pointer; a strong one would form a cycle, since the
  // record holds the engine.
  install_host_interface(*engine, std::make_shared<ValidatingHost>(record, in.front_state, forwarding, link));
  if (!record->engine.set(engine)) shutdown_engine_handle(*engine);
  engine.reset();
  {
    // Exclusive, because validator_handle reads this pointer under the shared lock from other
    // threads.
    std::unique_lock<std::shared_mutex> g(record->validator_lock);
    record->validator = validator;
  }

  auto sink = std::make_shared<RendererSink>(std::move(*inner));
  // The host thread's state may be touched only there, so the sink is installed by a posted job,
  // queued before the renderer receives its callbacks.
  record->queue->post([sink](HostThreadState& state) { install_renderer_sink(state, sink); });
  sink->attach(record);

  {
    std::lock_guard<std::mutex> g(record->reason_lock);
    record->frozen_reason = std::move(input.stopped_label);
  }
  if (input.mirror_ops) record->ops_observer.set(make_ops_observer(link));
  record->time_source.set(make_time_source(in.busy));

  auto [send, wait] = OneShot<std::uint64_t>::make();
  std::optional<std::uint64_t> host_id;
  // Waits for the host thread to answer with its own id, so this routine must not run on that
  // thread. If the post is refused there is no wait and the id stays unset.
  if (record->queue->post([send = std::move(send)](HostThreadState&) mutable {
        send.send(platform::current_thread_id());
      }))
    host_id = wait.wait();
  if (in.busy) in.busy->set_thread(host_id, make_query_wake_callback(record));

  return std::make_shared<HostHandle>(std::move(record), std::move(host_thread), std::move(sink));
}

}  // namespace sandbox
