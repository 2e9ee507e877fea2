// What the widget host tests share: a platform with a settable clock, a
// renderer that journals what the host hands it, and a host record with its
// host thread state on the test's own thread, so that host-thread code runs
// inline and can be driven step by step.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tools/fakes/fake_engine.h"
#include "tools/fakes/fakes.h"
#include "widget-sandbox/host/host_callbacks.h"
#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/host/host_front.h"
#include "widget-sandbox/host/widget_host.h"
#include "widget-sandbox/stream/tests/memory_stream.h"

namespace sandbox::testing {

class ClockPlatform : public HostPlatform {
 public:
  double thread_cpu_seconds() override { return 0; }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override { std::memset(buffer, 7, length); }
  double steady_seconds() override { return now.load(); }
  std::atomic<double> now{10.0};
};

// A renderer object that journals every call as "sink …" and keeps its host callbacks.
class RecordingRenderer : public RendererInner {
 public:
  explicit RecordingRenderer(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  ~RecordingRenderer() override { journal_->add("sink dropped"); }

  void set_host_sinks(RendererReportFn message_sink, RendererDiagnosticFn diagnostic) override {
    std::lock_guard<std::mutex> g(lock_);
    report_ = std::move(message_sink);
    diagnostic_ = std::move(diagnostic);
  }
  void host_ready() override {
    journal_->add("sink start");
    if (ready_on_start) report(R"({"type":"ready"})");
  }
  void host_message(std::string_view text) override { journal_->add("sink message " + std::string(text)); }
  void colour_scheme(std::string_view scheme) override {
    journal_->add("sink scheme " + std::string(scheme));
    if (on_scheme) on_scheme();
  }
  void nothing() override {}
  void close() override {
    journal_->add("sink close");
    closed_on = platform::current_thread_id();
  }

  void report(std::string_view text) {
    RendererReportFn r;
    {
      std::lock_guard<std::mutex> g(lock_);
      r = report_;
    }
    if (r) r(text);
  }
  void diagnostic(std::string_view kind, std::string_view message) {
    RendererDiagnosticFn d;
    {
      std::lock_guard<std::mutex> g(lock_);
      d = diagnostic_;
    }
    if (d) d(kind, message);
  }

  bool ready_on_start = false;
  std::function<void()> on_scheme;
  std::atomic<std::uint64_t> closed_on{0};

 private:
  std::shared_ptr<Journal> journal_;
  std::mutex lock_;
  RendererReportFn report_;
  RendererDiagnosticFn diagnostic_;
};

// The link's frames of one kind, as their first text (or "" for none).
inline std::vector<std::string> texts_of(PipeStream& stream, std::uint8_t kind, std::size_t offset = 0) {
  std::vector<std::string> out;
  for (const RawFrame& f : split_frames(stream.output()))
    if (f.kind == kind) out.push_back(f.text_at(offset));
  return out;
}

// Waits (a few seconds at most) until the stream holds n frames of the kind.
inline void wait_for_frames(PipeStream& stream, std::uint8_t kind, std::size_t n) {
  stream.wait_output([&](const std::string& out) {
    std::size_t k = 0;
    for (const RawFrame& f : split_frames(out)) k += f.kind == kind;
    return k >= n;
  });
}

// A host record and its host thread state living on the test's thread.
struct InlineHost {
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::shared_ptr<PipeStream> stream = std::make_shared<PipeStream>();
  std::shared_ptr<HostLink> link = std::make_shared<HostLink>(std::make_shared<FrameSink>(stream), 1);
  std::shared_ptr<ClockPlatform> platform = std::make_shared<ClockPlatform>();
  std::shared_ptr<SharedHostRecord> record = std::make_shared<SharedHostRecord>();
  std::shared_ptr<HostThreadState> state;
  std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>(journal);
  std::shared_ptr<RendererSink> sink = std::make_shared<RendererSink>(renderer);

  explicit InlineHost(LaunchConfig launch = {}, bool with_sink = true) {
    record->platform = platform;
    record->queue = std::make_shared<ScriptJobQueue<HostThreadState>>();
    record->host_thread_id = platform::current_thread_id();
    record->start_time.store(platform->now.load());
    install_link_observers(*record, link);
    ThemeRecord theme;
    theme.color_scheme = "light";
    state = std::make_shared<HostThreadState>(HostStartData{std::move(launch), theme, "light"});
    install_host_state(state);
    if (with_sink) {
      install_renderer_sink(*state, sink);
      sink->attach(record);
    }
  }
  ~InlineHost() {
    if (EngineHandle* engine = record->engine_handle()) shutdown_engine_handle(*engine);
    install_host_state(nullptr);
  }

  // A script thread with the fake runtime, as the record's engine.
  void start_engine(LaunchConfig launch = {}) {
    auto spawned = spawn_script_thread("", std::move(launch), std::make_shared<const Stamps>(), nullptr, platform,
                                       *fake_runtime_factory(journal));
    record->engine.set(std::get<0>(std::move(spawned)));
  }
  // Reports are handled only once the engine exists.
  void ready() {
    if (record->engine_handle() == nullptr) start_engine();
    renderer->report(R"({"type":"ready"})");
  }
};

// The inputs of one widget: fakes for the validator and the script runtime,
// the recording renderer, and the frames of runtime 1 on a pipe stream.
struct Widget {
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::shared_ptr<PipeStream> stream = std::make_shared<PipeStream>();
  std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>(journal);
  std::shared_ptr<ClockPlatform> platform = std::make_shared<ClockPlatform>();
  HostStartInputs inputs;
  int factory_calls = 0;
  std::function<void()> during_factory;

  explicit Widget(const std::string& first_stamp = "") {
    inputs.link = std::make_shared<HostLink>(std::make_shared<FrameSink>(stream), 1);
    inputs.stamps = std::make_shared<const Stamps>(Stamps{first_stamp, "", ""});
    inputs.platform = platform;
    inputs.busy = std::make_shared<BusyTimeRecord>(inputs.link, inputs.platform);
    inputs.engine_state = std::make_shared<ends::SharedEngineState>();
    inputs.validator_boot = fake_validator_boot();
    inputs.script_runtime = fake_runtime_factory(journal);
    RendererFactoryFn fake = fake_renderer_factory();
    inputs.renderer_factory = [this, fake](std::shared_ptr<const Stamps> stamps, std::string scheme,
                                           std::shared_ptr<ClientChannel> channel,
                                           double width) -> RendererFactoryResult {
      ++factory_calls;
      journal->add("factory " + scheme + " " + json_write_number(width));
      if (during_factory) during_factory();
      RendererFactoryResult r = fake(std::move(stamps), std::move(scheme), std::move(channel), width);
      if (std::holds_alternative<std::shared_ptr<RendererInner>>(r)) return std::shared_ptr<RendererInner>(renderer);
      return r;
    };
  }
  std::vector<std::string> texts(std::uint8_t kind, std::size_t offset = 0) {
    return texts_of(*stream, kind, offset);
  }
};

inline LaunchConfig launch(const std::string& policy = "strict") {
  LaunchConfig l;
  l.inner_width = 320;
  l.inner_height = 480;
  l.device_pixel_ratio = 2;
  l.policy = policy;
  return l;
}

inline ThemeInput theme(const std::string& scheme = "dark") {
  ThemeInput t;
  t.theme.color_scheme = scheme;
  return t;
}

}  // namespace sandbox::testing
