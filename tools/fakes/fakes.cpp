/*
 * Provides a validator and a renderer whose behaviour is set by JSON text in the first stamp, read
 * into a FakeConfig by read_fake_config. The validator's boot either fails with the configured
 * text or makes a context that answers from a table, falling back to default_validator_answer. The
 * renderer factory chooses between no renderer, the real glue over a scripted rendering state, a
 * failure, and a plain sink. That sink forwards host calls to its channel, and text arriving on
 * the channel drives the host's report and diagnostic callbacks or the renderer link.
 */
#include "tools/fakes/fakes.h"

#include <mutex>

#include "helper/fake/fake_link.h"
#include "tools/fakes/fake_rendering.h"
#ifdef QM_WITH_RENDERER
#include "renderer/factory.h"
#endif
#include "widget-sandbox/host/glue_creation.h"
#include "widget-sandbox/json/json.h"

namespace sandbox::testing {
namespace {

// Accepts a null object, so lookups can be chained: when the "validator" section is missing, each
// lookup in it also comes out as missing.
const JsonValue* member(const JsonValue* object, std::string_view key) {
  return object == nullptr ? nullptr : json_object_get(*object, key);
}

// "fail:no memory" gives "no memory", and "fail:" alone gives an empty text that still counts as a
// failure. Any other value gives none, which callers take as an ordinary value.
std::optional<std::string> failure_text(std::string_view value) {
  if (value.substr(0, 5) != "fail:") return std::nullopt;
  return std::string(value.substr(5));
}

// The configuration is fixed at construction; what changes afterwards is the node counter and the
// time callback.
class FakeValidator final : public ValidatorContext {
 public:
  FakeValidator(FakeConfig config, std::shared_ptr<FailureSlot> failure, DiagnosticFn diagnostic)
      : config_(std::move(config)), failure_(std::move(failure)), diagnostic_(std::move(diagnostic)) {}

  // With trace on, the call is reported before it is answered, for example as __v_setTheme
  // ["dark"]. A configured answer takes precedence over the default one, even for the functions
  // that echo their argument.
  std::string call(std::string_view function, std::span<const std::string> args) override {
    const std::string name(function);
    const std::vector<std::string> list(args.begin(), args.end());
    if (config_.trace && diagnostic_) {
      JsonValue array = JsonValue::array();
      for (const std::string& a : list) json_array_push(array, JsonValue(a));
      diagnostic_("fake-validator", name + " " + json_to_string(array));
    }
    // Counts calls, not real nodes, and does so before the answer is looked up, so a call
    // configured to fail raises the count too.
    if (name == "__v_processOps") ++nodes_;
    std::string answer;
    auto it = config_.answers.find(name);
    if (it == config_.answers.end()) {
      answer = default_validator_answer(name, list);
    } else if (std::optional<std::string> failure = failure_text(it->second)) {
      // The failure text travels through the shared slot; the call itself returns an empty string,
      // so the caller has to look in the slot to notice it.
      failure_->set(std::move(*failure));
    } else {
      answer = it->second;
    }
    // Charges the configured time instead of a measured one, on every call including failing ones,
    // once a callback has been set.
    if (config_.seconds > 0 && time_) time_(config_.seconds);
    return answer;
  }
  std::uint32_t node_count() override { return nodes_; }
  void set_time_callback(std::function<void(double)> callback) override { time_ = std::move(callback); }

 private:
  FakeConfig config_;
  std::shared_ptr<FailureSlot> failure_;
  DiagnosticFn diagnostic_;
  std::function<void(double)> time_;
  std::uint32_t nodes_ = 0;
};

// What the fake renderer shares with its channel's input callable.
struct FakeSinkCore {
  explicit FakeSinkCore(std::shared_ptr<ClientChannel> c) : channel(std::move(c)) {}

  std::shared_ptr<ClientChannel> channel;
  // Guards the two host callbacks below. The link has its own mutex, so a long link command does
  // not hold up setting or reading the callbacks.
  std::mutex lock;
  RendererReportFn report;
  RendererDiagnosticFn diagnostic;
  // The renderer link's commands, over the channel: messages as kind 96,
  // requests as kind 97. Made at the first command.
  std::mutex link_lock;
  std::unique_ptr<helper::fake::FakeLink> link;

  // The mutex is held for the whole command, so commands run one after another and the link is
  // made once. The link's two callables each hold the channel itself and not this object.
  void link_command(std::string_view text) {
    std::lock_guard<std::mutex> g(link_lock);
    if (!link) {
      std::shared_ptr<ClientChannel> c = channel;
      link = std::make_unique<helper::fake::FakeLink>([c](std::string bytes) { c->send(bytes); },
                                                      [c](std::string bytes) { return c->request(bytes); });
    }
    link->command(text);
  }

  // Chooses an action by the prefix of the text; what matches none goes to the link as a command.
  // Short texts are fine here, because substr(0, n) stops at the end of the text and the
  // comparison then fails.
  void input(std::string_view text) {
    RendererReportFn r;
    RendererDiagnosticFn d;
    {
      // The callbacks are copied under the lock and called after it is released, so a callback may
      // set new sinks without blocking on the same mutex.
      std::lock_guard<std::mutex> g(lock);
      r = report;
      d = diagnostic;
    }
    if (text.substr(0, 7) == "report:") {
      if (r) r(text.substr(7));
    } else if (text.substr(0, 5) == "diag:") {
      const std::string_view rest = text.substr(5);
      const std::size_t colon = rest.find(':');
      // Splits at the first colon after the prefix: "diag:slow:a:b" reports "slow" with "a:b".
      // Without a second colon nothing is reported.
      if (d && colon != std::string_view::npos) d(rest.substr(0, colon), rest.substr(colon + 1));
    } else if (text.substr(0, 8) == "request:") {
      // Sends the request from here and returns the outcome over the same channel as a
      // "fake":"answer" notice. A request without an answer gives a notice lacking the "answer"
      // member, which differs from an empty answer.
      std::optional<std::string> answer = channel->request(text.substr(8));
      JsonValue notice = JsonValue::object();
      json_set_text(notice, "fake", "answer");
      if (answer) json_set_text(notice, "answer", *answer);
      channel->send(json_to_string(notice));
    } else {
      link_command(text);
    }
  }
};

class FakeSink final : public RendererInner {
 public:
  // The core is built from the member channel_, as the parameter has already been moved from. This
  // relies on channel_ being declared before core_, since members are initialised in that order.
  FakeSink(std::shared_ptr<ClientChannel> channel, bool ready_on_start)
      : channel_(std::move(channel)), core_(std::make_shared<FakeSinkCore>(channel_)), ready_on_start_(ready_on_start) {
    // The core owns the channel and the channel is given this callable, so a strong pointer here
    // could keep both alive in a circle. After the sink is gone, arriving text is ignored.
    std::weak_ptr<FakeSinkCore> weak = core_;
    channel_->install(std::make_shared<std::function<void(std::string_view)>>([weak](std::string_view text) {
      if (auto core = weak.lock()) core->input(text);
    }));
  }

  void set_host_sinks(RendererReportFn message_sink, RendererDiagnosticFn diagnostic) override {
    std::lock_guard<std::mutex> g(core_->lock);
    core_->report = std::move(message_sink);
    core_->diagnostic = std::move(diagnostic);
  }
  // The start notice goes out before the ready report. The report needs a sink set by
  // set_host_sinks beforehand; without one it is skipped and not sent later.
  void host_ready() override {
    channel_->send(R"({"fake":"start"})");
    if (!ready_on_start_) return;
    RendererReportFn report;
    {
      std::lock_guard<std::mutex> g(core_->lock);
      report = core_->report;
    }
    if (report) report(R"({"type":"ready"})");
  }
  void host_message(std::string_view text) override { channel_->send(text); }
  void colour_scheme(std::string_view scheme) override {
    JsonValue v = JsonValue::object();
    json_set_text(v, "fake", "scheme");
    json_set_text(v, "scheme", scheme);
    channel_->send(json_to_string(v));
  }
  void nothing() override {}
  void close() override {}

 private:
  std::shared_ptr<ClientChannel> channel_;
  std::shared_ptr<FakeSinkCore> core_;
  bool ready_on_start_;
};

}  // namespace

// Each setting is taken only if it has the expected type, so a missing or mistyped one keeps its
// FakeConfig default. Text that is not a JSON object gives the defaults throughout.
FakeConfig read_fake_config(const std::string& first_stamp) {
  FakeConfig c;
  std::optional<JsonValue> root = json_parse(first_stamp);
  if (!root || !root->is_object()) return c;
  const JsonValue* validator = member(&*root, "validator");
  // Just a value starting with "fail:" makes the boot fail; any other text leaves boot_failure
  // empty.
  if (const JsonValue* boot = member(validator, "boot"); boot != nullptr && boot->is_string())
    c.boot_failure = failure_text(boot->as_string());
  if (const JsonValue* answers = member(validator, "answers"); answers != nullptr && answers->is_object())
    for (const JsonEntry& e : answers->as_object())
      if (e.value.is_string()) c.answers.emplace(e.key, e.value.as_string());
  // Zero and negative times are ignored, so the default stays in place.
  if (const JsonValue* s = member(validator, "seconds"); s != nullptr && s->is_number() && s->as_number() > 0)
    c.seconds = s->as_number();
  if (const JsonValue* t = member(validator, "trace"); t != nullptr && t->is_bool()) c.trace = t->as_bool();
  const JsonValue* renderer = member(&*root, "renderer");
  if (const JsonValue* f = member(renderer, "factory"); f != nullptr && f->is_string()) c.factory = f->as_string();
  if (const JsonValue* r = member(renderer, "readyOnStart"); r != nullptr && r->is_bool()) c.ready_on_start = r->as_bool();
  return c;
}

// The listed functions return their first argument unchanged, so input passes through as if
// accepted: "__v_validateAnim" with "[]" answers "[]". With no arguments they answer an empty
// string, as unknown functions do.
std::string default_validator_answer(const std::string& function, const std::vector<std::string>& args) {
  static const char* const kEchoed[] = {"__v_processOps",     "__v_validateQuery", "__v_validateListen",
                                        "__v_validatePreventDefault", "__v_validateAnim", "__v_rewriteMediaQuery"};
  for (const char* name : kEchoed)
    if (function == name) return args.empty() ? std::string() : args[0];
  if (function == "__v_setTheme") return "[]";
  return std::string();
}

ValidatorBoot fake_validator_boot() {
  return [](std::string, std::shared_ptr<HostPlatform>, std::shared_ptr<FailureSlot> failure,
            std::shared_ptr<const Stamps> stamps,
            DiagnosticFn diagnostic) -> std::variant<std::unique_ptr<ValidatorContext>, std::string> {
    FakeConfig config = read_fake_config(stamps ? stamps->first : std::string());
    // The variant's string alternative reports the failed boot; no validator is made in that case.
    if (config.boot_failure) return *config.boot_failure;
    return std::make_unique<FakeValidator>(std::move(config), std::move(failure), std::move(diagnostic));
  };
}

RendererFactoryFn fake_renderer_factory(std::shared_ptr<const RendererFactory> record) {
  // The stamps are read at each call, so one factory can give different renderers. The tests run
  // from the top: "none" gives no renderer, then come the choices that need a record, then "fail:"
  // texts, and whatever is left gets a FakeSink. So "glue" without a record ends up with the sink
  // too.
  return [record](std::shared_ptr<const Stamps> stamps, std::string scheme, std::shared_ptr<ClientChannel> channel,
                  double width) -> RendererFactoryResult {
    const FakeConfig config = read_fake_config(stamps ? stamps->first : std::string());
    if (config.factory == "none") return std::monostate{};
    if (config.factory == "glue" && record)
      return make_renderer_factory(record, fake_rendering_factory())(stamps, std::move(scheme), std::move(channel),
                                                                     width);
#ifdef QM_WITH_RENDERER
    // This choice exists only in builds with QM_WITH_RENDERER; elsewhere the value "renderer"
    // falls through to the FakeSink below.
    if (config.factory == "renderer" && record)
      return make_renderer_factory(record, renderer::rendering_state_factory({record->layout->names, {}}))(
          stamps, std::move(scheme), std::move(channel), width);
#endif
    if (std::optional<std::string> failure = failure_text(config.factory)) return *failure;
    return std::shared_ptr<RendererInner>(std::make_shared<FakeSink>(std::move(channel), config.ready_on_start));
  };
}

}  // namespace sandbox::testing
