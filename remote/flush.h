// The flush after every renderer step: events, pointer state, selected text,
// the paint output (whole or as a delta) and the frame state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "remote/renderer_end.h"
#include "widget-sandbox/json/json.h"
#include "wire/message.h"
#include "wire/paint.h"

namespace remote {

inline constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

// A place in the document's text: a node and a byte offset in its text.
struct SelectionPoint {
  std::uint64_t node = 0;
  std::uint64_t offset = 0;
  friend bool operator==(const SelectionPoint&, const SelectionPoint&) = default;
};

// One laid-out text run, in document order.
struct TextRun {
  std::string text;
  std::uint64_t node = 0;
  std::uint64_t offset = 0;  // where the run starts in the node's text
  float left = 0;
  float width = 0;
  std::int64_t line = 0;
  bool text_flag = false;     // only runs with the flag contribute text
  bool no_separator = false;  // never gets a separator before it
};

// The gesture tracker's press: the time it began and whether it is undecided.
struct PressRecord {
  double time_ms = 0;
  bool undecided = false;
};

// The renderer's inputs of the frame-state rule.
struct FrameInputs {
  std::array<std::uint64_t, 2> pending{};  // pending work; either makes a frame wanted now
  std::array<bool, 3> stops{};
  bool deadline_switch = false;
  std::array<double, 2> deadlines = {kNoDeadline, kNoDeadline};  // seconds
  std::uint64_t pending_events = 0;
  std::optional<PressRecord> press;  // present while the tracker has an active pointer
};

// What the flush reads, and keeps, of the renderer's state.
struct RendererFlushState {
  SelectionPoint anchor;
  SelectionPoint focus;
  std::vector<TextRun> text_runs;
  std::function<void(std::vector<TextRun>&)> refresh_text_runs;  // none: the runs are current
  std::string last_selection_text;
  // The second byte holds 2 while nothing was sent, which no state computed here equals.
  wire::FrameState last_frame_state{0, 0, 0, 0, 0, 2};
  bool frame_state_sent = false;
  FrameInputs frame_inputs;
  double width = 0;
  std::int32_t height = 0;
  std::uint8_t first_byte = 0;
  std::uint8_t second_byte = 0;
  std::function<double()> now_ms;                        // none: the monotonic clock
  std::function<bool(double seconds)> animations_need_frame;  // none: no animation needs one
  SingleMeasure measure_single;                          // none: measures 0
  // The violation records of the paints' leave-outs sent since the owner
  // last took them, for the owner to report beside the link.
  std::vector<sandbox::JsonValue> left_out_reports;
};

struct PointerState {
  std::string text;
  std::optional<GestureClaim> claim;
};

struct ClaimAnswer {
  std::uint64_t probe_id = 0;
  GestureClaim claim;
};

// One flush. Optional inputs are null when absent; the paint output gets the
// frame state written into it. Failures are recorded in the end.
void send_renderer_events(RendererEnd& end, RendererFlushState& state, const std::vector<sandbox::JsonValue>& events,
                          const PointerState* pointer, wire::PaintOutput* paint, const ClaimAnswer* claim);

// The text between two selection points over the runs (empty when either is not found).
std::string selected_text(const std::vector<TextRun>& runs, SelectionPoint anchor, SelectionPoint focus);

// The frame state the flush would send at now_ms.
wire::FrameState compute_frame_state(const RendererFlushState& state, double now_ms);

// The frame-wanted flag and the next-wake delay (seconds) of the frame-state
// rule, from the renderer's inputs and whether its animations need a frame.
struct FrameWant {
  bool wanted = false;
  double delay = kNoDeadline;
};
FrameWant frame_want(const FrameInputs& inputs, const std::function<bool(double seconds)>& animations_need_frame,
                     double now_ms);

}  // namespace remote
