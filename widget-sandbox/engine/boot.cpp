// The widget's boot: the script context under the heap limit, the host
// functions, the bundle stamps, the sandbox bundle, the dispatcher, the boot
// message, the page's scripts, the "loaded" step and the backlog.
#include <cmath>

#include "ends/engine_end.h"
#include "widget-sandbox/bundle_stamp/bundle_stamp.h"
#include "widget-sandbox/engine/widget_engine.h"
#include "widget-sandbox/sdk_policy/storage_policy.h"
#include "widget-sandbox/sdk_policy/theme_params.h"
#include "widget-sandbox/sdk_policy/viewer_fields.h"

namespace sandbox {

namespace {

// Runs once the dispatcher is kept and before the boot message brings in the page, so page scripts
// find none of these five names on the global object. Deleting an absent name yields true and
// passes; a name that can't be deleted throws, which fails the boot.
constexpr std::string_view kRemovalScript =
    "(function(g){for(const n of "
    "['__host','__hostBinary','__hostCanvas','__hostOps','__qwDispatch'])if(!delete g[n])throw new "
    "Error(n);})(globalThis);";
// The one stop message for a stamp mismatch, a failing bundle, a dispatcher that was not kept and
// a failed removal; the detail of a mismatch goes into its own diagnostic.
constexpr std::string_view kLoadFailure = "sandbox bundle failed to load";
constexpr std::string_view kDataRejectedTail = ": not text of at most 1024 bytes (UTF-8, no NUL); the widget sees null";

// Supplies the middle of the "viewer.<field>" diagnostic in boot_message; a field without a text
// of its own gets the general last one.
std::string viewer_refusal_reason(std::string_view field) {
  if (field == "username") return "not 5\u201332 characters of A\u2013Z, a\u2013z, 0\u20139 and _";
  if (field == "first_name" || field == "last_name") return "not text of 1\u201364 UTF-16 code units";
  if (field == "is_premium") return "not a boolean";
  return "broke its rule";
}

// The list of feature names the widget may see; boot_message drops other configured names without
// a diagnostic.
bool is_kept_feature(std::string_view name) {
  return name == "noAttrFast" || name == "noCanvasRect" || name == "webAnimations" || name == "noInPlaceText";
}

}  // namespace

// Two names "a" and "b" give "a and b" followed by the shared tail, so one diagnostic covers them
// all.
std::string data_rejected_message(const std::vector<std::string>& names) {
  std::string message;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) message += " and ";
    message += names[i];
  }
  return message + std::string(kDataRejectedTail);
}

// Builds the { html, config } object for the "boot" dispatch. A value that fails its check never
// aborts the boot: it is replaced by null, a default or an empty object, in some cases with a
// diagnostic.
JsonValue WidgetEngine::boot_message() {
  const LaunchConfig& c = config();
  const LaunchContext& ctx = c.context;
  JsonValue cfg = JsonValue::object();
  json_set_number(cfg, "memoryLimitBytes", static_cast<double>(std::max<std::int64_t>(c.memory_limit_bytes, 0)));
  json_set_number(cfg, "cpuLimitMs", c.cpu_limit_ms);
  json_set_number(cfg, "cpuQuotaMs", c.cpu_quota_ms);
  json_set_number(cfg, "cpuQuotaWindowMs", c.cpu_quota_window_ms);
  json_set_number(cfg, "cpuKillAfterMs", c.cpu_kill_after_ms);
  json_set_number(cfg, "mainThreadQuotaMs", c.main_thread_quota_ms);
  json_set_number(cfg, "maxTimers", c.max_timers);
  // Any policy text other than "compat" counts as strict, the same test bridge_call makes before
  // it asks for an activation.
  json_set_text(cfg, "policy", c.policy == "compat" ? "compat" : "strict");
  json_set_bool(cfg, "visible", visible);
  JsonValue viewport = JsonValue::object();
  json_set_number(viewport, "innerWidth", c.inner_width);
  json_set_number(viewport, "innerHeight", c.inner_height);
  json_set_number(viewport, "dpr", c.device_pixel_ratio);
  json_set_value(cfg, "viewport", std::move(viewport));
  json_set_text(cfg, "theme", c.theme);
  json_set_value(cfg, "themeParams", theme_params_json(filter_theme_params(c.theme_params)));
  json_set_text(cfg, "locale", check_locale(c.locale) ? std::string_view(c.locale) : std::string_view("en-US"));
  json_set_value(cfg, "contentSafeArea", safe_area_json(safe_area));
  json_set_number(cfg, "profile", 1);
  // A preview starts with empty storage and the configured scopes are not even looked at, so it
  // can't produce a "storage-rejected" diagnostic.
  if (ctx.preview) {
    json_set_value(cfg, "storage", JsonValue::object());
  } else {
    auto [preload, within] = storage_preload_json(c.local_storage, c.session_storage);
    if (!within) {
      report_diagnostic("storage-rejected",
                        "the preload is not { local, session } objects of strings within 4096 bytes each; the widget "
                        "starts with empty storage");
      // The preload is dropped as a whole: when one scope breaks the limits, the other is not kept
      // either.
      preload = JsonValue::object();
    }
    json_set_value(cfg, "storage", std::move(preload));
  }
  WidgetDataRecord data = ends::accept_widget_data(c.data.chat_data, c.data.public_data, ctx.is_copy);
  if (!data.rejected.empty()) report_diagnostic("data-rejected", data_rejected_message(data.rejected));
  json_set_value(cfg, "chatData", data.chat_data ? JsonValue(*data.chat_data) : JsonValue());
  json_set_value(cfg, "publicData", data.public_data ? JsonValue(*data.public_data) : JsonValue());
  json_set_bool(cfg, "isCopy", ctx.is_copy);
  json_set_bool(cfg, "canQuery", ctx.can_query);
  json_set_bool(cfg, "isPreview", ctx.preview);
  // The widget sees a null chat type in a preview, in a copy, when none was given and when the
  // given one fails its check.
  if (ctx.preview || ctx.is_copy || !ctx.chat_type || !check_chat_type(*ctx.chat_type))
    json_set_value(cfg, "chatType", JsonValue());
  else
    json_set_text(cfg, "chatType", *ctx.chat_type);
  JsonValue viewer;
  // Viewer data needs the right to query and a widget that is not a preview; otherwise the value
  // stays null without a diagnostic. Refused fields are reported one by one.
  if (ctx.can_query && !ctx.preview && ctx.viewer) {
    ViewerCheck checked = check_viewer(*ctx.viewer);
    for (const std::string& field : checked.refused)
      report_diagnostic("data-rejected",
                        "viewer." + field + ": " + viewer_refusal_reason(field) + "; the widget does not see it");
    if (checked.viewer) viewer = viewer_to_json(*checked.viewer);
  }
  json_set_value(cfg, "viewer", std::move(viewer));
  json_set_bool(cfg, "wallet", ctx.wallet);
  JsonValue features = JsonValue::array();
  for (const std::string& name : c.features)
    if (is_kept_feature(name)) json_array_push(features, JsonValue(name));
  json_set_value(cfg, "features", std::move(features));

  JsonValue message = JsonValue::object();
  json_set_text(message, "html", html);
  json_set_value(message, "config", std::move(cfg));
  return message;
}

namespace {

// The host function's closure: a weak reference to the engine.
std::shared_ptr<HostClosure> host_closure(std::weak_ptr<WidgetEngine> weak) {
  // The closure is held by the script context, which the engine owns. A shared pointer here would
  // close a cycle and keep both alive, so each call locks the weak one and returns an empty result
  // once the engine is gone.
  return make_host_closure([weak](std::vector<std::string>& args) -> HostReturn {
    auto engine = weak.lock();
    if (!engine) return HostReturn{};
    // Missing arguments read as empty text. The static string gives both conditionals an lvalue to
    // refer to, so host_call's views don't point into a temporary.
    static const std::string empty;
    return engine->host_call(args.empty() ? empty : args[0], args.size() > 1 ? args[1] : empty);
  });
}

std::shared_ptr<HostClosure> binary_closure(std::weak_ptr<WidgetEngine> weak) {
  return make_host_closure([weak](std::vector<std::string>&) -> HostReturn {
    auto engine = weak.lock();
    if (!engine) return HostReturn{};
    return engine->host_binary();
  });
}

}  // namespace

void WidgetEngine::boot_widget() {
  // The flag is set before anything can fail, so a boot that stopped early is not tried again by a
  // second call.
  if (booted) return;
  booted = true;
  const LaunchConfig& c = config();
  // A heap limit of 0 would mean none to the engine: no context is made without one.
  if (c.memory_limit_bytes <= 0) {
    stop_widget("Memory limit exceeded (0 MB)");
    return;
  }
  auto created = create_script_context(static_cast<std::uint64_t>(c.memory_limit_bytes), shared->platform);
  if (auto* failure = std::get_if<std::string>(&created)) {
    stop_widget(*failure);
    return;
  }
  std::unique_ptr<ScriptContext> made = std::move(std::get<0>(created));
  made->control().stop_request = shared->stop_request;
  // Both functions must exist before the sandbox bundle is evaluated, because kRemovalScript
  // deletes their names right after it.
  if (auto failed = made->register_host_function("__host", host_closure(weak_from_this()))) {
    stop_widget(*failed);
    return;
  }
  if (auto failed = made->register_host_function("__hostBinary", binary_closure(weak_from_this()))) {
    stop_widget(*failed);
    return;
  }
  // The engine takes the context only after both registrations succeed; on the earlier returns it
  // stays null, which count_validator_time tests for.
  context = std::move(made);

  if (!stopped && begin_task("boot", c.cpu_limit_ms)) {
    const double cpu_start = cpu_s();
    arm_task_deadlines();
    const double t0 = steady_s();
    {
      // Bundle evaluation gets at least five seconds of wall time: a limit of 200 ms becomes 5000,
      // one of 8000 stays. NaN is tested first because std::max with NaN as its first argument
      // returns NaN.
      const double limit = std::isnan(c.cpu_limit_ms) ? 5000.0 : std::max(c.cpu_limit_ms, 5000.0);
      kelvo::ExclusiveBorrow borrow(context->control().run_flag);
      // Replaces the CPU deadline just armed, so only the wall deadline bounds the bundle. The
      // borrow of the run flag covers both watchdog writes.
      watchdog().cpu_deadline = kInfinity;
      watchdog().wall_deadline = steady_s() + limit / 1000.0;
    }
    // Stamps are compared before any bundle code runs, and the first mismatch ends the search. The
    // renderer's stamp is checked only when its text is not empty.
    std::optional<std::string> mismatch = check_bundle_stamp(stamps ? stamps->first : "", "sandbox-bundle.js");
    if (!mismatch) mismatch = check_bundle_stamp(stamps ? stamps->validator : "", "validator-bundle.js");
    if (!mismatch && stamps && !stamps->renderer.empty())
      mismatch = check_bundle_stamp(stamps->renderer, "renderer-bundle.js");
    bool failed = false;
    bool compiled = false;
    if (mismatch) {
      report_diagnostic("bundle-mismatch", std::move(*mismatch));
      failed = true;
    } else {
      ++script_depth;
      ScriptRunResult ran = context->evaluate_script(stamps->first, kSandboxBundleName);
      --script_depth;
      if (ran.outcome.is_failure()) {
        check_outcome(ran.outcome, "sandbox-bundle.js", "sandbox-bundle.js");
        failed = true;
      }
      compiled = ran.used_cache;
    }
    // Wall time since t0, so it covers the stamp checks as well as the evaluation; the "boot"
    // diagnostic reports the same figure.
    excluded_cpu_ms = (steady_s() - t0) * 1000.0;
    if (!failed && !stopped) {
      ++script_depth;
      // The dispatcher has to be kept before the removal script runs, since that script deletes
      // __qwDispatch from the global object.
      auto [kept, outcome] = context->keep_global_function("__qwDispatch");
      --script_depth;
      if (kept != KeepResult::Kept) {
        failed = true;
      } else {
        dispatcher = true;
        ++script_depth;
        ScriptOutcome removed = context->evaluate_source(kRemovalScript, false);
        --script_depth;
        failed = removed.is_failure();
      }
    }
    if (failed || stopped) {
      stop_widget(kLoadFailure);
    } else {
      report_diagnostic("boot", "sandbox bundle eval " + std::to_string(saturate_i32(excluded_cpu_ms)) + " ms (" +
                                    (compiled ? "compiled" : "source") + ")");
      // Puts the ordinary task deadlines back in place of the wide bundle ones before the page's
      // scripts run.
      arm_task_deadlines();
      call_dispatcher("boot", json_to_string(boot_message()));
    }
    finish_task("boot", cpu_start);
    // The "loaded" step is a task of its own with a new CPU start and new deadlines, so it does
    // not inherit what the page's scripts used up. A widget stopped during the boot skips it.
    if (!stopped && begin_task("boot", c.cpu_limit_ms)) {
      const double loaded_start = cpu_s();
      arm_task_deadlines();
      call_dispatcher("loaded", "");
      finish_task("boot", loaded_start);
    }
    if (!stopped) {
      if (auto h = host()) h->mark_loaded();
    }
  }
  publish_counters(true);
  // The backlog is moved to a local first, so a task that adds to pre_boot_backlog while it runs
  // can't invalidate this loop. The clear gives the moved-from vector a known state.
  std::vector<PendingTask> backlog = std::move(pre_boot_backlog);
  pre_boot_backlog.clear();
  for (PendingTask& task : backlog) {
    // Tested before each task because the previous one may have stopped the widget.
    if (stopped) break;
    run_task(task.kind, task.payload);
    task.charge.release();
  }
}

}  // namespace sandbox
