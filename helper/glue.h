// The rendering glue of one widget: the record its callables share, the
// state its jobs work on, and the serial job runner every callable posts to.
//
// Lock order: the state's lock may be held while the shared lock or the
// renderer end's lock is taken, never the other way round. The shared lock
// is held only for short reads and updates, never while a job runs or a sink
// is called.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "css/font_metrics_cache.h"
#include "helper/rendering_state.h"
#include "remote/renderer_caps.h"
#include "widget-sandbox/stream/renderer_seams.h"

namespace helper {

struct GlueContext;
struct GlueState;

using GlueJob = std::function<void(GlueContext&, GlueState&)>;

struct GlueShared {
  std::mutex lock;  // guards every field below but the font metrics cache
  bool running = false;
  bool open = false;  // set once the rendering state exists
  std::deque<GlueJob> queue;
  bool closed = false;
  bool failed = false;
  bool frozen = false;
  std::shared_ptr<sandbox::ClientChannel> client;
  std::shared_ptr<sandbox::RendererReportFn> message_sink;
  std::shared_ptr<sandbox::RendererDiagnosticFn> diagnostic;

  // The canvas and layout font metrics, under the cache's own lock, which is
  // never taken while the shared lock is held (the refill notice goes out
  // after the cache's lock is released).
  css::FontMetricsCache fonts;
};

// What the jobs of one widget are given besides its state.
struct GlueContext {
  std::shared_ptr<GlueShared> shared;
  std::function<double()> clock_ms;  // the platform clock, milliseconds
  RenderingStateFactory make_rendering;
  // Sends the client the font refill notice, at most once for the renderer's
  // document state; installed by the glue creation (none: no notice).
  std::function<void()> font_refill_ask;
};

// The renderer's font resolver: the glue's font metrics cache in front of
// the client's create-font request, with the glue's refill notice.
class CanvasTextService {
 public:
  CanvasTextService(std::shared_ptr<GlueShared> shared, std::function<void()> ask_refill)
      : shared_(std::move(shared)), ask_refill_(std::move(ask_refill)) {}
  GlueShared& shared() const { return *shared_; }
  // 0 (and zero metrics) when no metrics are available. Any thread.
  float cached_font_metrics(const css::FontMetricsRequest& request, std::string_view font, css::FontMetrics& out) {
    return css::cached_font_metrics(shared_->fonts, request, ask_refill_, font, out);
  }

 private:
  std::shared_ptr<GlueShared> shared_;
  std::function<void()> ask_refill_;
};

struct MousePress {
  std::vector<JsonValue> held;
  double start_x = 0;
  double start_y = 0;
  std::uint64_t id = 0;
  std::uint64_t target = 0;
  std::uint32_t generation = 0;
  bool pressed = false;
  bool secondary = false;
  bool moved = false;
  bool same_target = false;
};

struct TouchPress {
  std::vector<JsonValue> held;
  std::uint64_t id = 0;
  bool pressed = false;
  bool released = false;
};

struct HoverRecord {
  bool known = false;
  double x = 0;
  double y = 0;
};

struct GlueState {
  GlueState(std::shared_ptr<GlueContext> context_in, const remote::RendererCaps& caps_in, double width, bool dark)
      : context(std::move(context_in)), caps(caps_in), initial_width(width), wanted_dark(dark) {}

  std::mutex lock;  // held by the job runner while it runs jobs, and by close
  const std::shared_ptr<GlueContext> context;
  const remote::RendererCaps caps;
  const double initial_width;

  // Present from Open on.
  std::unique_ptr<RenderingState> rendering;
  std::shared_ptr<remote::RendererEnd> end;

  HoverRecord hover;
  std::optional<CursorDocument> cursor_document;
  std::string pending_ready_text;
  MousePress mouse;
  TouchPress touch;
  std::uint64_t press_counter = 0;
  std::uint64_t pointer_messages = 0;
  std::uint32_t hover_generation = 0;
  bool last_cursor_pointer = false;

  bool wanted_dark;
  bool host_ready = false;
  bool ready_sent = false;
  bool first_content_sent = false;
  bool load_query_seen = false;
  bool loaded_sent = false;
};

// Runs the job now when no thread runs this glue's jobs (and then every job
// queued meanwhile, in order), else queues it for the running thread.
void post_glue_job(GlueState& glue, GlueJob job);

// The client-message sink: holds the glue weakly and posts one job per message.
std::shared_ptr<std::function<void(std::string_view)>> make_client_message_sink(std::weak_ptr<GlueState> glue);

// Whether the glue is neither failed nor closed.
bool glue_healthy(GlueShared& shared);
// Sends the bytes to the client unless the glue is closed.
void send_to_client(GlueShared& shared, std::string_view bytes);

// The content generation: layout count minus pass count (0 before Open).
std::uint32_t content_generation(const GlueState& glue);
std::int32_t layout_count(const GlueState& glue);

// The first "type" member of a record when it is a text.
const std::string* record_type(const JsonValue& record);

}  // namespace helper
