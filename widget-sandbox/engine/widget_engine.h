// The widget script runtime: each widget's engine record, which lives on its
// script thread, and the runtime state that owns it behind the script
// thread's seam. The record's operations are grouped by file: the boot, the
// run loop, host jobs, task dispatch, host calls, requests, the query budget,
// timers, execution outcomes and host-side messages.
//
// Only the script thread touches the record. Host closures, timer jobs and
// self-posted jobs hold a weak reference to it or reach it through the
// runtime state their queue hands them; reply slots post a job, and the stop
// request is an atomic flag.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget-sandbox/cpu_budget/cpu_budget.h"
#include "widget-sandbox/js/context.h"
#include "widget-sandbox/js/engine_handle.h"
#include "widget-sandbox/json/json.h"
#include "widget-sandbox/sdk_policy/sdk_checks.h"
#include "widget-sandbox/sdk_policy/wallet_checks.h"

namespace sandbox {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The counters are handed to the host at most once in this many seconds.
inline constexpr double kPublishInterval = 0.2;

// Conversions of script numbers to integers, each with its range and NaN rule.
// Truncation toward zero, saturated to the signed 32-bit range; NaN gives 0.
std::int32_t saturate_i32(double x);
// A lenient decimal: leading bytes 9 to 13 and spaces skipped, one sign,
// digits to the first non-digit (none gives 0), saturated. `rest` receives
// the position after the digits.
std::int32_t lenient_decimal(std::string_view text, std::size_t* rest = nullptr);
// The first at most n bytes of the text.
std::string_view cut_bytes(std::string_view text, std::size_t n);
// The "data-rejected" message for the names of refused data items.
std::string data_rejected_message(const std::vector<std::string>& names);
// Parses a whole JSON text with depth 128; none on any failure.
std::optional<JsonValue> parse_json_text(std::string_view text);

// The entries of the command arrays ("cmds") of an ops text, the renderer
// work the ops accounting charges beside the operations themselves.
std::int64_t count_commands(std::string_view text);

// A message held until the widget boots or its budgets let it run. It holds
// its bytes on the connection's queued account until it runs or is dropped.
struct PendingTask {
  std::string kind;
  std::string payload;
  PeerCharge charge;
};

struct HapticLimiter {
  bool has_last = false;
  double last_ms = 0;
  double tokens = 5;
  bool touch_active = false;
  double touch_start_ms = 0;
  bool touch_ended = false;
  double touch_end_ms = 0;
  bool series_active = false;
  double series_start_ms = 0;
  bool reported = false;
  double reported_ms = 0;
};
enum class HapticVerdict { Allowed, Dropped, DroppedAndReport };
HapticVerdict haptic_allowed(HapticLimiter& limiter, bool visible, double now_ms);

class EngineRuntime;

// The per-widget runtime record.
class WidgetEngine : public std::enable_shared_from_this<WidgetEngine> {
 public:
  WidgetEngine(RuntimeBoot boot, WidgetRuntimeState* owner);
  ~WidgetEngine();

  // --- Boot -----------------------------------------------------------------
  void boot_widget();
  JsonValue boot_message();

  // --- Run loop -------------------------------------------------------------
  void arm_task_deadlines();
  std::optional<std::string> call_dispatcher(std::string_view kind, std::string_view payload);
  void run_pending_jobs();
  void load_pending_scripts();
  void stop_widget(std::string_view reason);
  void defer_task(std::string_view kind, std::string_view payload);
  // The message as a held entry with its charge; none when the account refuses it.
  std::optional<PendingTask> hold_task(std::string_view kind, std::string_view payload);
  void arm_replay_timer(double due_s);
  void publish_counters(bool force);

  // --- Host jobs ------------------------------------------------------------
  void engine_stop_and_interrupt(std::string_view reason);
  void update_safe_area(const SafeArea& area);
  void charge_validator_time(double ms);
  std::string debug_evaluate_job(std::string_view expression);

  // --- Tasks ----------------------------------------------------------------
  void deliver_message(std::string_view kind, std::string_view payload);
  bool run_task(std::string_view kind, std::string_view payload);
  void replay_deferred();
  void set_visible(bool visible);
  void report_diagnostic(std::string_view kind, std::string message);
  // Begins a task (the host told); false when the widget stopped meanwhile.
  bool begin_task(std::string_view kind, double task_limit_ms);
  // Steps 8 to 13 of every task: jobs, scripts, the query limit, the charge.
  void finish_task(std::string_view kind, double cpu_start);

  // --- Host calls -----------------------------------------------------------
  HostReturn host_call(std::string_view method, std::string_view argument);
  // Brings the running task's CPU deadline forward by the validator time
  // its requests took.
  void count_validator_time();
  HostReturn host_binary();
  void bridge_call(std::string_view text);

  // --- Requests -------------------------------------------------------------
  void submit_request(std::int64_t id, std::string text, bool wallet);
  void submit_wallet_call(std::int64_t id, std::string method, const WalletRequest& request);
  void deliver_answer(std::int64_t id, bool wallet, const Reply& reply, bool no_host);
  void release_held_request();

  // --- Query budget ---------------------------------------------------------
  std::string layout_query(std::string_view text);

  // --- Timers ---------------------------------------------------------------
  void arm_timer(std::string_view argument);
  void clear_timer(std::int32_t id);
  void timer_fired(std::int32_t id);
  // With each publication of the counters: the "timers" diagnostic, when the
  // number of armed timers or the next one's due time changed since it was
  // last given, so that the client knows what is still due.
  void report_timers();

  // --- Outcomes -------------------------------------------------------------
  // `script` names the source that ran for a widget author ("script 2" for the
  // page's second script, a bundle's file name); empty for a task's call.
  void check_outcome(const ScriptOutcome& outcome, std::string_view where, std::string_view script = {});

  // --- Host-side messages ---------------------------------------------------
  void accept_data(const WidgetDataRecord& data);
  void report_storage_rejected(std::string message);
  void touch_started(double ms) { haptics.touch_active = true, haptics.touch_start_ms = ms; }
  void touch_ended(double ms) { haptics.touch_active = false, haptics.touch_ended = true, haptics.touch_end_ms = ms; }

  // Clocks and the host.
  double steady_s() const { return shared->platform->steady_seconds(); }
  double cpu_s() const { return shared->platform->thread_cpu_seconds(); }
  std::shared_ptr<EngineHostInterface> host() const { return shared->host_interface(); }
  const LaunchConfig& config() const { return shared->config; }
  ContextRunState& watchdog() { return context->control().run; }
  // Schedules a job on the script thread after the delay; none when the queue stopped.
  TimerRef schedule(double delay_s, void (*job)(WidgetEngine&, std::int32_t), std::int32_t argument = 0);

  // --- Fields: the shared record and the boot -------------------------------
  std::shared_ptr<EngineShared> shared;
  WidgetQueue queue;
  std::shared_ptr<const Stamps> stamps;
  RequestFn request;
  WidgetRuntimeState* owner;
  std::string html;
  // Where each page script's code starts in the page (its line and column,
  // from 1), found by its text in document order: an error's place is told
  // as a place in the page file.
  struct PageStart {
    std::uint32_t line = 1, column = 1;
  };
  std::map<std::uint32_t, PageStart> script_starts;
  std::size_t script_search_from = 0;
  void note_script_start(std::uint32_t id, std::string_view code);
  bool booted = false;
  bool stopped = false;
  std::unique_ptr<ScriptContext> context;
  bool dispatcher = false;
  SafeArea safe_area;
  double excluded_cpu_ms = 0;
  int script_depth = 0;  // calls into the script in progress

  // --- Run loop and tasks ---------------------------------------------------
  double task_limit_ms = 0;
  std::string current_kind;
  std::deque<PendingTask> deferred_tasks;
  TimerRef replay_timer;
  double replay_due_s = kInfinity;
  std::map<std::string, std::uint32_t> deferral_counts;
  double last_summary_ms = -1e300;
  std::int32_t activation_token = 0;
  std::int32_t last_activation = 0;
  bool visible = true;
  bool frame_wanted = false;
  std::vector<PendingTask> pre_boot_backlog;
  CpuBudget cpu_budget;
  CpuBudget main_thread_budget;
  double query_ms = 0, ops_ms = 0;
  std::int32_t query_count = 0;
  std::string query_limit_broken;
  double memory_refreshed_s = -kInfinity;
  double last_published_s = -kInfinity;
  TimerRef flush_timer;

  // Published counters.
  double cpu_total_ms = 0;
  std::uint64_t memory_in_use = 0;
  double query_total_ms = 0;
  double cpu_window_use_ms = 0;
  double validator_cpu_total_ms = 0;
  std::int32_t tasks_run = 0, ops_total = 0, queries_total = 0, cache_hits = 0, cache_misses = 0, tasks_deferred = 0;
  ElevenNumbers counters() const;

  // --- Host calls -----------------------------------------------------------
  std::optional<std::string> pending_bytes;
  std::int32_t bridge_rejected_count = 0, preview_blocked_count = 0;

  // --- Requests -------------------------------------------------------------
  bool in_flight = false, held = false, sent_by_tap = false, tap_answered = false, background_sent = false;
  std::int64_t held_id = 0;
  std::string held_text;
  double tap_answered_ms = 0, background_sent_ms = 0;
  std::int32_t request_blocked_count = 0, activation_blocked_count = 0;

  // --- Timers ---------------------------------------------------------------
  struct ArmedTimer {
    TimerRef handle;
    double due_s = 0;  // steady seconds
    bool by_timer = false;  // armed while a timer's task ran: the widget repeats it
  };
  std::map<std::int32_t, ArmedTimer> timers;
  bool timer_limit_reported = false;
  // What the last "timers" diagnostic said: the count and the next due time.
  std::size_t reported_timer_count = 0;
  double reported_timer_due_s = 0;
  bool reported_timer_repeats = false;
  bool firing_timer = false;  // a timer's task is running
  double hidden_replay_s = 0;
  // The delay of the last timer armed (tests read it).
  double last_timer_delay_s = 0;

  // --- Host-side messages ---------------------------------------------------
  std::int32_t storage_rejected_count = 0;
  HapticLimiter haptics;

 private:
  void send_request(std::int64_t id, const std::string& text, bool wallet);
  void send_wallet_call(std::int64_t id, const std::string& encoded);
  void refuse(std::int64_t id, std::string_view code, std::string_view reason, std::string message);
  ReplyFn reply_slot(std::int64_t id, bool wallet);
  bool holds_activation() const;
  void spend_activation();
  void route_bridge(std::string_view name, const JsonValue& call);
};

// The runtime state the script thread runs jobs with: the landed seam over
// the widget's engine record.
class EngineRuntime final : public WidgetRuntimeState {
 public:
  explicit EngineRuntime(RuntimeBoot boot);
  ~EngineRuntime() override;

  void dispatch_engine_message(std::string_view kind, std::string_view payload) override;
  void apply_safe_area(const SafeArea& area) override;
  void stop_and_clear_frame(std::string_view reason) override;
  void apply_visibility(bool visible) override;
  void accept_widget_data(const WidgetDataRecord& data) override;
  void time_mark(int which, double milliseconds) override;
  void charge_cpu(double milliseconds) override;
  void charge_validator_time(double seconds) override;
  void gesture_start(double milliseconds) override;
  void gesture_release(double milliseconds) override;
  void boot() override;
  std::string probe(std::string_view text) override;

  WidgetEngine& engine() { return *engine_; }

 private:
  std::shared_ptr<WidgetEngine> engine_;
};

// The widget runtime: builds each widget's EngineRuntime on its script thread.
std::shared_ptr<const RuntimeStateFactory> make_widget_runtime();

}  // namespace sandbox
