// A fake rendering state and a recording client channel for the glue's tests.
#pragma once

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "helper/glue.h"
#include "helper/host_side.h"
#include "wire/le.h"

namespace helper::testing {

using sandbox::JsonValue;

inline JsonValue json(std::string_view text) { return *sandbox::json_parse(text); }

struct RecordingChannel : sandbox::ClientChannel {
  std::vector<std::string> sent;
  std::shared_ptr<std::function<void(std::string_view)>> input;
  void send(std::string_view bytes) override { sent.emplace_back(bytes); }
  std::optional<std::string> request(std::string_view) override { return std::nullopt; }
  void install(std::shared_ptr<std::function<void(std::string_view)>> in) override { input = std::move(in); }
};

// What the tests script and read of the fake renderer.
struct FakeScript {
  std::vector<JsonValue> handled;                 // host messages and queries, in order
  std::vector<std::size_t> refused_ops;           // the fields' refused batch length at each of them
  std::deque<std::vector<JsonValue>> pointer_events;  // one list per pointer or hover input
  std::vector<JsonValue> message_events;          // returned for every non-query message
  std::optional<double> hit;                      // element-from-point answer
  std::string cursor = "auto";
  CursorAnswer evaluate = CursorAnswer::Auto;
  GestureClaim claim;
  bool dark = false;
  int measured = 0;
  std::vector<PointerMessage> pointers;
  RenderingInit init;
  std::shared_ptr<CanvasTextService> canvas_service;
};

class FakeRendering : public RenderingState {
 public:
  explicit FakeRendering(std::shared_ptr<FakeScript> script, RenderingInit init) : s_(std::move(script)) {
    fields_.width = init.width;
    fields_.device_pixel_ratio = init.dpr;
    inputs_.width = init.width;
    inputs_.device_pixel_ratio = init.dpr;
    flush_.width = init.width;
    flush_.now_ms = [] { return 0.0; };
    s_->init = std::move(init);
  }
  std::vector<JsonValue> handle_message(const JsonValue& m) override {
    s_->handled.push_back(m);
    s_->refused_ops.push_back(fields_.refused_ops);
    const std::string* type = record_type(m);
    if (type && *type == "query") {
      const JsonValue& q = sandbox::json_object_get_or_null(m, "query");
      JsonValue r = JsonValue::object();
      sandbox::json_set_text(r, "type", "result");
      const JsonValue* name = sandbox::json_object_get(q, "q");
      if (name && name->is_string() && name->as_string() == "elementFromPoint") {
        if (!s_->hit) return {};
        sandbox::json_set_number(r, "result", *s_->hit);
      } else {
        sandbox::json_set_text(r, "result", "viewport");
      }
      return {r};
    }
    return s_->message_events;
  }
  void measured_update(bool) override {
    ++s_->measured;
    ++inputs_.layout_serial;
  }
  std::vector<JsonValue> frame_tick() override { return {}; }
  wire::PaintOutput compose_layers() override { return {}; }
  GestureClaim gesture_probe(double, double) override { return s_->claim; }
  std::vector<JsonValue> pointer_input(const PointerMessage& m) override {
    s_->pointers.push_back(m);
    return next_pointer_events();
  }
  std::vector<JsonValue> hover_input(std::int32_t, std::int32_t, double, double) override {
    return next_pointer_events();
  }
  std::string cursor_at_pointer(bool) override { return s_->cursor; }
  bool set_color_scheme(bool dark) override {
    const bool changed = dark != s_->dark;
    s_->dark = dark;
    return changed;
  }
  bool applied_dark() const override { return s_->dark; }
  void build_base_style_sheet() override {}
  void set_canvas_service(std::shared_ptr<CanvasTextService> service) override { s_->canvas_service = std::move(service); }
  std::vector<std::uint32_t> take_pending_ids() override { return {}; }
  std::vector<std::uint32_t> collect_matching_elements(const folia::CssSelector&) override { return {}; }
  CursorAnswer evaluate_cursor(CursorDocument&, std::int64_t, std::int64_t, std::int64_t) override {
    return s_->evaluate;
  }
  RenderingFields& fields() override { return fields_; }
  remote::RendererFlushState& flush_state() override { return flush_; }
  SizeInputs& size_inputs() override { return inputs_; }
  SizeTracker& size_tracker() override { return tracker_; }
  void refresh_flush_inputs() override {}

 private:
  std::vector<JsonValue> next_pointer_events() {
    if (s_->pointer_events.empty()) return {};
    auto events = std::move(s_->pointer_events.front());
    s_->pointer_events.pop_front();
    return events;
  }
  std::shared_ptr<FakeScript> s_;
  RenderingFields fields_;
  remote::RendererFlushState flush_;
  SizeInputs inputs_;
  SizeTracker tracker_;
};

// One glue over the fake, with its host side and the host's records.
struct GlueFixture {
  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
  std::shared_ptr<GlueState> glue;
  std::shared_ptr<HostSideRenderer> host;
  std::vector<std::string> reports;
  std::vector<std::string> diagnostics;

  explicit GlueFixture(double width = 320, bool dark = false) {
    auto shared = std::make_shared<GlueShared>();
    shared->client = channel;
    auto context = std::make_shared<GlueContext>();
    context->shared = shared;
    context->clock_ms = [] { return 1.5; };
    context->make_rendering = [s = script](RenderingInit init) {
      return std::make_unique<FakeRendering>(s, std::move(init));
    };
    glue = std::make_shared<GlueState>(context, remote::RendererCaps{}, width, dark);
    channel->install(make_client_message_sink(glue));
    host = std::make_shared<HostSideRenderer>(glue);
    host->set_host_sinks([this](std::string_view t) { reports.emplace_back(t); },
                         [this](std::string_view k, std::string_view m) {
                           diagnostics.push_back(std::string(k) + ": " + std::string(m));
                         });
  }
  void client(std::string_view bytes) { (*channel->input)(bytes); }
  void open(double dpr = 2) {
    std::string m{'\xff', '\x01'};
    wire::put_f64(m, dpr);
    client(m);
  }
  GlueShared& shared() { return *glue->context->shared; }
  std::vector<std::string> take_sent() { return std::exchange(channel->sent, {}); }
  std::vector<std::string> take_reports() { return std::exchange(reports, {}); }
};

inline std::string failure_bytes(std::string_view text) {
  std::string b{'\xff', '\x42'};
  wire::put_u32(b, static_cast<std::uint32_t>(text.size()));
  b.append(text);
  return b;
}

}  // namespace helper::testing
