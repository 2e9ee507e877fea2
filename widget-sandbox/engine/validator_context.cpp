/*
 * Boots a script context holding the validator rules and answers calls into it by function name.
 * Booting registers the diagnostic hook, checks the bundle stamps, then runs the bundle, the glue
 * and the create call in that order; a failure in one of these runs is returned as text instead of
 * a context. Afterwards each call arms a wall deadline, runs the function and disarms the deadline
 * again. CPU time of selected functions goes to a callback, and script failures go to the
 * diagnostic sink.
 */
#include "widget-sandbox/engine/validator_context.h"

#include <cmath>
#include <limits>

#include "widget-sandbox/bundle_stamp/bundle_stamp.h"
#include "widget-sandbox/js/context.h"
#include "widget-sandbox/json/json.h"

namespace sandbox {
namespace {

constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

// `__diag(kind, message)`: the first "limit" message goes to the failure
// slot; every diagnostic goes to the sink.
std::shared_ptr<HostClosure> diag_closure(std::shared_ptr<FailureSlot> slot, DiagnosticFn sink) {
  return make_host_closure([slot = std::move(slot), sink = std::move(sink)](std::vector<std::string>& args) {
    // Missing arguments become empty strings, so a script may call this with none.
    std::string kind = args.empty() ? std::string() : args[0];
    std::string message = args.size() > 1 ? args[1] : std::string();
    // The slot must be filled before the next line moves the message away.
    if (kind == "limit" && slot) slot->set_if_empty(message);
    if (sink) sink(std::move(kind), std::move(message));
    return HostReturn{};
  });
}

// Owns the script context and shares the platform. boot_validator refuses a null platform, which
// run_call relies on when it dereferences the pointer.
class ScriptValidatorContext final : public ValidatorContext {
 public:
  ScriptValidatorContext(std::unique_ptr<ScriptContext> context, std::shared_ptr<HostPlatform> platform,
                         DiagnosticFn diagnostic)
      : context_(std::move(context)), platform_(std::move(platform)), diagnostic_(std::move(diagnostic)) {}

  std::string call(std::string_view function, std::span<const std::string> args) override {
    // Without a callback or for an untimed function the CPU clock is not read at all.
    const bool timed = time_ && platform_ && is_timed_validator_function(function);
    const double before = timed ? platform_->thread_cpu_seconds() : 0.0;
    ScriptOutcome outcome = run_call(function, std::vector<std::string>(args.begin(), args.end()));
    // Charged before the outcome is examined, so a failed call's time is counted too.
    if (timed) time_(platform_->thread_cpu_seconds() - before);
    if (outcome.is_failure()) {
      if (diagnostic_) diagnostic_("validator-error", std::string(function) + ": " + outcome.text.value_or(""));
      // The caller sees a failure as an empty string; the details go only to the diagnostic.
      return std::string();
    }
    // A numeric result has kind 1 and is turned into JSON number text; otherwise the text is
    // returned, or an empty string if there is none.
    if (outcome.kind == 1) return json_write_number(outcome.number);
    return outcome.text.value_or(std::string());
  }

  std::uint32_t node_count() override {
    ScriptOutcome outcome = run_call("__v_nodeCount", {});
    // A failure or a result that is not a number counts as 0 nodes, with no diagnostic.
    if (outcome.kind != 1) return 0;
    // The host's count is unsigned: a negative count reaches it as 0.
    const std::int32_t count = validator_count_of_number(outcome.number);
    return count < 0 ? 0u : static_cast<std::uint32_t>(count);
  }

  void set_time_callback(std::function<void(double)> callback) override { time_ = std::move(callback); }

 private:
  ScriptOutcome run_call(std::string_view function, const std::vector<std::string>& args) {
    arm_deadline(*context_, *platform_);
    ScriptOutcome outcome = context_->call_script_function(function, args);
    disarm_deadline(*context_);
    return outcome;
  }

 public:
  // Static so that boot_validator can guard its runs before the object exists.
  static void arm_deadline(ScriptContext& context, HostPlatform& platform) {
    // The borrow ends when this function returns, so it is not held while the script runs.
    kelvo::ExclusiveBorrow borrow(context.control().run_flag);
    ContextRunState& run = context.control().run;
    run.wall_deadline = platform.steady_seconds() + kValidatorRunSeconds;
    // Infinity switches off the CPU limit for the run, leaving the wall deadline as the bound.
    run.cpu_deadline = kNoDeadline;
    // Cleared so that a deadline hit in an earlier run is not taken for one in this run.
    run.deadline_hit = 0;
  }
  static void disarm_deadline(ScriptContext& context) {
    kelvo::ExclusiveBorrow borrow(context.control().run_flag);
    context.control().run.wall_deadline = kNoDeadline;
  }

 private:
  std::unique_ptr<ScriptContext> context_;
  std::shared_ptr<HostPlatform> platform_;
  DiagnosticFn diagnostic_;
  std::function<void(double)> time_;
};

std::string failure_text_of(const ScriptOutcome& outcome) { return outcome.text.value_or(std::string("unknown error")); }

// Returns either a context or the failure text. The platform and diagnostic are copied into the
// early steps because the final object still needs them.
std::variant<std::unique_ptr<ValidatorContext>, std::string> boot_validator(
    const std::string& theme_word, std::shared_ptr<HostPlatform> platform, std::shared_ptr<FailureSlot> slot,
    std::shared_ptr<const Stamps> stamps, DiagnosticFn diagnostic) {
  if (!platform) return std::string("the validator has no platform record");
  auto created = create_script_context(kValidatorHeapLimit, platform);
  if (auto* failure = std::get_if<std::string>(&created)) return std::move(*failure);
  std::unique_ptr<ScriptContext> context = std::move(std::get<0>(created));
  if (auto failed = context->register_host_function("__diag", diag_closure(std::move(slot), diagnostic)))
    return std::move(*failed);

  // Absent stamps are treated as a default record, so the same checks run on it.
  const Stamps none;
  const Stamps& bundles = stamps ? *stamps : none;
  // The first mismatch found is the one reported. The renderer bundle is checked only if it is not
  // empty; the other two are always checked.
  std::optional<std::string> mismatch = check_bundle_stamp(bundles.first, "sandbox-bundle.js");
  if (!mismatch) mismatch = check_bundle_stamp(bundles.validator, "validator-bundle.js");
  if (!mismatch && !bundles.renderer.empty()) mismatch = check_bundle_stamp(bundles.renderer, "renderer-bundle.js");
  if (mismatch) {
    // Booted without rules: every request then fails inside the context.
    if (diagnostic) diagnostic("bundle-mismatch", std::move(*mismatch));
    return std::make_unique<ScriptValidatorContext>(std::move(context), std::move(platform), std::move(diagnostic));
  }

  // Each boot step gets a fresh deadline, so three steps may take up to 15 seconds of wall time
  // together.
  auto timed_run = [&](auto run) {
    ScriptValidatorContext::arm_deadline(*context, *platform);
    ScriptOutcome outcome = run();
    ScriptValidatorContext::disarm_deadline(*context);
    return outcome;
  };
  ScriptOutcome ran =
      timed_run([&] { return context->evaluate_script(bundles.validator, "validator-bundle.js").outcome; });
  if (ran.is_failure()) return failure_text_of(ran);
  // The glue's arrow functions look up the bundle's object when called, and the create call below
  // goes through them, so both scripts must have run first.
  ran = timed_run([&] { return context->evaluate_script(kValidatorGlue, "validator-glue.js").outcome; });
  if (ran.is_failure()) return failure_text_of(ran);
  ran = timed_run([&] { return context->call_script_function("__v_create", {theme_word}); });
  if (ran.is_failure()) return failure_text_of(ran);
  return std::make_unique<ScriptValidatorContext>(std::move(context), std::move(platform), std::move(diagnostic));
}

}  // namespace

bool is_timed_validator_function(std::string_view name) {
  // Names not listed, such as "__v_setTheme" and "__v_nodeCount", run without their time being
  // reported.
  return name == "__v_processOps" || name == "__v_validateQuery" || name == "__v_validateListen" ||
         name == "__v_validatePreventDefault" || name == "__v_validateAnim" || name == "__v_rewriteMediaQuery";
}

std::int32_t validator_count_of_number(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  // The bounds are tested before the cast because converting an out-of-range double to an integer
  // is undefined; infinities are caught here too.
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

ValidatorBoot validator_context_boot() {
  // Captures nothing, so what a boot needs arrives through its parameters.
  return [](std::string color_scheme, std::shared_ptr<HostPlatform> platform, std::shared_ptr<FailureSlot> failure,
            std::shared_ptr<const Stamps> stamps,
            DiagnosticFn diagnostic) -> std::variant<std::unique_ptr<ValidatorContext>, std::string> {
    return boot_validator(color_scheme, std::move(platform), std::move(failure), std::move(stamps),
                          std::move(diagnostic));
  };
}

}  // namespace sandbox
