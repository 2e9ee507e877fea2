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

#include "helper/rendering_state.h"
#include "remote/renderer_caps.h"
#include "widget-sandbox/stream/renderer_seams.h"

namespace helper {

struct GlueContext;
struct GlueState;

using GlueJob = std::function<void(GlueContext&, GlueState&)>;

inline constexpr std::int32_t kCanvasBudget = 64;

struct GlueShared {
  std::mutex lock;  // guards every field below but the canvas text state
  bool running = false;
  bool open = false;  // set once the rendering state exists
  std::deque<GlueJob> queue;
  bool closed = false;
  bool failed = false;
  bool frozen = false;
  std::shared_ptr<sandbox::ClientChannel> client;
  std::shared_ptr<sandbox::RendererReportFn> message_sink;
  std::shared_ptr<sandbox::RendererDiagnosticFn> diagnostic;

  std::mutex canvas_lock;  // guards the canvas text state
  std::array<std::int32_t, 2> canvas_budgets{kCanvasBudget, kCanvasBudget};
  std::set<std::string> canvas_texts;
};

// What the jobs of one widget are given besides its state.
struct GlueContext {
  std::shared_ptr<GlueShared> shared;
  std::function<double()> clock_ms;  // the platform clock, milliseconds
  RenderingStateFactory make_rendering;
};

// The renderer's way to the glue's canvas text state.
class CanvasTextService {
 public:
  explicit CanvasTextService(std::shared_ptr<GlueShared> shared) : shared_(std::move(shared)) {}
  GlueShared& shared() const { return *shared_; }

 private:
  std::shared_ptr<GlueShared> shared_;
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
