/*
 * Turns one renderer step into link messages in a fixed order: kept events, pointer state,
 * selection text if it changed, then either the paint output or a claim answer and a changed frame
 * state. Each step takes the end's lock for itself and releases it before the next, since the
 * mutex cannot be taken twice by one thread. A step that answers false ends the flush, except for
 * the report of units left out of a paint. RendererFlushState remembers the selection and frame
 * state last sent and is updated after the send succeeds; the paint base for deltas lives in the
 * end.
 */
#include "remote/flush.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "wire/le.h"
#include "wire/paint_diff.h"

namespace remote {
namespace {

// Anything else is dropped before its text is written, so it uses up no room in a batch.
bool kept_event(const sandbox::JsonValue& e) {
  if (!e.is_object()) return false;
  const sandbox::JsonValue* type = sandbox::json_object_get(e, "type");
  if (!type || !type->is_string()) return false;
  const std::string& t = type->as_string();
  return t == "size" || t == "limit" || t == "bubble" || t == "gesture" || t == "violation";
}

// Builds 0x42 messages from the kept events under the lock, as many as the
// caps need, in order; an event whose text alone passes the caps is left out.
// False ends the flush.
bool send_event_batch(RendererEnd& end, const std::vector<sandbox::JsonValue>& events) {
  std::uint64_t kept = 0;
  for (const auto& e : events) kept += kept_event(e);
  // With nothing to send, the flush goes on without taking the lock or sending an empty batch.
  if (kept == 0) return true;
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return false;
  // The count travels in a 32-bit field, so a larger cap is clamped to what the field can hold.
  const std::uint64_t per_message = std::min<std::uint64_t>(end.caps.max_events(), 0xFFFFFFFFu);
  std::string m;
  std::uint32_t count = 0;
  auto start = [&] {
    m.clear();
    count = 0;
    wire::put_u8(m, wire::kEventBatch);
    wire::put_u8(m, wire::kLinkVersion);
    // Placeholder for the count, at offset 2 after the kind and version bytes; finish patches it
    // once the number of events is known.
    wire::put_u32(m, 0);
  };
  auto finish = [&] {
    if (count == 0) return true;
    wire::patch_u32(m, 2, count);
    return send_locked(end, std::move(m));
  };
  start();
  for (const auto& e : events) {
    if (!kept_event(e)) continue;
    end.scratch.clear();
    sandbox::json_write_value(e, end.scratch);
    // The first attempt adds to the open message, the second to a fresh one. With a limit of 2
    // events, the third finds count at 2, sends the open message and is written as the first of
    // the next. Since finish sends m after a failed encode, that encode must leave m as it was.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const wire::MessageWriter w{&m, 0, end.caps.max_message_bytes()};
      if (count < per_message && wire::encode_text_field(w, end.scratch, end.caps.max_text_bytes())) {
        ++count;
        break;
      }
      if (count == 0) break;  // too long for any message: left out
      if (!finish()) return false;
      start();
    }
  }
  return finish();
}

// The longest prefix of a text that ends on a UTF-8 character boundary and is
// at most n bytes.
std::string_view utf8_prefix(std::string_view text, std::uint64_t n) {
  if (text.size() <= n) return text;
  // Here n is below the size, so text[cut] is in range. For the bytes 61 C3 A9 and n = 2, text[2]
  // is a continuation byte, so cut falls to 1 and only 61 is kept, not half a character.
  std::size_t cut = static_cast<std::size_t>(n);
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// A message of a kind byte, the version and one text field, then extra bytes.
// A text past the caps is cut to its longest prefix that fits.
bool send_text_message(RendererEnd& end, std::uint8_t kind, std::string_view text, std::string_view tail) {
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return false;
  std::string m;
  const wire::MessageWriter w{&m, 0, end.caps.max_message_bytes()};
  wire::put_u8(m, kind);
  wire::put_u8(m, wire::kLinkVersion);
  // The tail is appended after the text field, so its room must be set aside first, along with the
  // kind, the version and 4 bytes of the field beyond its text. With a 100-byte message cap and a
  // 4-byte tail, fixed is 10 and the text gets at most 90 bytes.
  const std::uint64_t fixed = 2 + 4 + tail.size();
  const std::uint64_t room = end.caps.max_message_bytes() >= fixed ? end.caps.max_message_bytes() - fixed : 0;
  if (!wire::encode_text_field(w, utf8_prefix(text, std::min(room, end.caps.max_text_bytes())),
                               end.caps.max_text_bytes())) {
    set_first_failure_locked(end, kMessagePastCaps);
    return false;
  }
  m.append(tail);
  return send_locked(end, std::move(m));
}

// Units that cannot fit the paint message are left out and counted in left_out.
bool send_paint(RendererEnd& end, wire::PaintOutput& paint, std::uint64_t& left_out) {
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return false;
  std::string full;
  // This path neither reads nor replaces end.paint_base, so a later delta is still built on the
  // base kept before.
  if (!paint.delta_eligible) {
    if (!wire::encode_full_paint(paint, end.caps, full, &left_out)) {
      set_first_failure_locked(end, kMessagePastCaps);
      return false;
    }
    return send_locked(end, std::move(full));
  }
  const std::uint64_t limit = std::min<std::uint64_t>(end.caps[wire::kCapPaintRegion], 0xFFFFFFFFu);
  wire::UnitRegion region;
  if (!wire::encode_full_paint_for_delta(paint, end.caps, full, limit, region, &left_out)) {
    set_first_failure_locked(end, kMessagePastCaps);
    return false;
  }
  std::optional<wire::PaintBase> base;
  std::string chosen;
  // Without boundaries there is nothing to diff: the paint goes out whole, base stays empty, and
  // the assignment at the end drops the old one.
  if (!region.boundaries.empty()) {
    const std::string_view units = std::string_view(full).substr(region.start, region.length);
    std::vector<std::uint32_t> bounds = wire::diff_boundaries(region.boundaries);
    const std::vector<std::uint64_t> hashes = wire::unit_hashes(units, bounds);
    if (end.paint_base) {
      const std::vector<wire::PaintRun> runs = wire::diff_paint_units(*end.paint_base, units, bounds, hashes);
      if (!runs.empty()) {
        const wire::PaintDelta delta{paint.number, paint.frame_state, end.paint_base->number, runs, &paint.rects};
        std::string d;
        // A delta is used only if it fits the caps and is strictly smaller than the whole paint;
        // otherwise the whole paint goes out.
        if (wire::encode_paint_delta(delta, end.caps, d) && d.size() < full.size()) chosen = std::move(d);
      }
    }
    // The new base always describes the complete new units, whether or not a delta is sent. It
    // must be built before full is moved away below, because units is a view into full.
    base = wire::build_paint_base(units, std::move(bounds), hashes, paint.number);
  }
  if (chosen.empty()) chosen = std::move(full);
  // The base is replaced only after the send, under the same lock, so the number a later delta
  // names belongs to a paint handed to the sink. A failed send has already discarded the old base.
  if (!send_locked(end, std::move(chosen))) return false;
  end.paint_base = std::move(base);
  return true;
}

// Press times and deadlines are compared with this value, so they must come from the same clock:
// press times in milliseconds, deadlines in seconds.
double clock_ms(const RendererFlushState& s) {
  if (s.now_ms) return s.now_ms();
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool is_space(char c) { return c == '\t' || c == '\n' || c == ' '; }

// The run holding a selection point, or none.
std::optional<std::size_t> locate(const std::vector<TextRun>& runs, SelectionPoint p) {
  // Strict containment comes first, so a point where two runs meet belongs to the later one. With
  // runs covering 0-5 and 5-9 of a node, offset 5 gives the second run at byte 0. Testing r.offset
  // first keeps the unsigned subtraction from wrapping.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TextRun& r = runs[i];
    if (r.node == p.node && r.offset <= p.offset && p.offset - r.offset < r.text.size()) return i;
  }
  // Only a point inside no run gets here, such as offset 9 in that example. Searching backwards
  // picks the last run that ends there; an empty run can be matched only in this pass.
  for (std::size_t i = runs.size(); i-- > 0;) {
    const TextRun& r = runs[i];
    if (r.node == p.node && r.offset <= p.offset && p.offset - r.offset == r.text.size()) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string selected_text(const std::vector<TextRun>& runs, SelectionPoint anchor, SelectionPoint focus) {
  const auto a = locate(runs, anchor);
  const auto f = locate(runs, focus);
  if (!a || !f) return {};
  std::pair<std::size_t, std::uint64_t> start{*a, anchor.offset - runs[*a].offset};
  std::pair<std::size_t, std::uint64_t> stop{*f, focus.offset - runs[*f].offset};
  // Pairs compare by run index, then by byte within the run, so a selection dragged backwards
  // gives the same text as a forward one.
  if (stop < start) std::swap(start, stop);
  std::string text;
  const TextRun* previous = nullptr;
  for (std::size_t i = start.first; i <= stop.first; ++i) {
    const TextRun& r = runs[i];
    // A skipped run does not become previous, so separators are judged against the last run that
    // gave text.
    if (!r.text_flag) continue;
    const std::uint64_t from = i == start.first ? start.second : 0;
    const std::uint64_t to = i == stop.first ? stop.second : r.text.size();
    // Besides skipping empty slices, this makes the read of r.text[from] below stay in range.
    if (from >= to) continue;
    const char first = r.text[from];
    if (!text.empty() && text.back() != '\n' && !r.no_separator && previous) {
      if (r.line != previous->line) {
        // On one line a space is added only when the run starts at or past the middle of the
        // previous one and neither side already has a blank. After a run at left 10 with width 40,
        // a run at 30 gets a space and one at 20 does not.
        text += '\n';
      } else if (r.left >= previous->left + previous->width / 2 && text.back() != '\t' && text.back() != ' ' &&
                 !is_space(first)) {
        text += ' ';
      }
    }
    text.append(r.text, from, to - from);
    previous = &r;
  }
  return text;
}

FrameWant frame_want(const FrameInputs& in, const std::function<bool(double seconds)>& animations_need_frame,
                     double now) {
  const bool pending = in.pending[0] != 0 || in.pending[1] != 0;
  const bool stopped = in.stops[0] || in.stops[1] || in.stops[2];
  std::optional<double> press_deadline;
  // The limit is 500 ms after the press began: a press at 1,000 is due at 1,500. It exists only
  // while the press is undecided and stops[0] is clear.
  if (in.press && in.press->undecided && !in.stops[0]) press_deadline = in.press->time_ms + 500;
  const bool press_due = press_deadline && now >= *press_deadline;

  FrameWant out;
  // The order of the cases matters: pending work wins over a stop, and a stop wins over everything
  // below unless the press is due. The animation callback takes seconds and is asked only when no
  // earlier case has decided.
  if (pending) out.wanted = true;
  else if (stopped && !press_due) out.wanted = false;
  else if (in.deadline_switch || in.pending_events != 0) out.wanted = true;
  else if (animations_need_frame && animations_need_frame(now / 1000)) out.wanted = true;
  else out.wanted = press_due;

  if (pending) {
    out.delay = 0;
  } else if (stopped) {
    out.delay = kNoDeadline;
  } else {
    // Both parts are in seconds and held at 0 or above, so a time already past means waking at
    // once. For the press above at now = 1,200 and no other deadline, the delay is 0.3.
    const double press = press_deadline ? std::max((*press_deadline - now) / 1000, 0.0) : kNoDeadline;
    const double deadline = in.deadline_switch ? in.deadlines[0] : in.deadlines[1];
    out.delay = std::min(press, std::max(deadline - now / 1000, 0.0));
  }
  return out;
}

wire::FrameState compute_frame_state(const RendererFlushState& s, double now) {
  const FrameWant want = frame_want(s.frame_inputs, s.animations_need_frame, now);
  return wire::FrameState{s.width, want.delay, s.height, s.first_byte, static_cast<std::uint8_t>(want.wanted),
                          s.second_byte};
}

void send_renderer_events(RendererEnd& end, RendererFlushState& state, const std::vector<sandbox::JsonValue>& events,
                          const PointerState* pointer, wire::PaintOutput* paint, const ClaimAnswer* claim) {
  if (!first_failure(end).empty()) return;
  if (!send_event_batch(end, events)) return;

  if (pointer) {
    std::string tail;
    wire::put_u8(tail, pointer->claim ? 1 : 0);
    if (pointer->claim) {
      wire::put_u8(tail, pointer->claim->x);
      wire::put_u8(tail, pointer->claim->y);
      wire::put_u8(tail, pointer->claim->hold);
    }
    if (!send_text_message(end, wire::kPointerState, pointer->text, tail)) return;
  }

  std::string selection;
  // Equal points mean no selection: the runs are not refreshed and the text stays empty, so a text
  // sent earlier is cleared by an empty message.
  if (!(state.anchor == state.focus)) {
    if (state.refresh_text_runs) state.refresh_text_runs(state.text_runs);
    selection = selected_text(state.text_runs, state.anchor, state.focus);
  }
  if (selection != state.last_selection_text) {
    if (!send_text_message(end, wire::kSelectionText, selection, {})) return;
    // The uncut text is remembered, so a selection shortened to fit the caps is not sent again at
    // every flush.
    state.last_selection_text = std::move(selection);
  }

  const wire::FrameState frame = compute_frame_state(state, clock_ms(state));
  if (paint) {
    // A paint carries the frame state itself, so this branch returns without sending a separate
    // one.
    paint->frame_state = frame;
    std::uint64_t left_out = 0;
    if (!send_paint(end, *paint, left_out)) return;
    if (left_out != 0) {
      sandbox::JsonValue v = sandbox::JsonValue::object();
      sandbox::json_set_text(v, "type", "violation");
      sandbox::json_set_text(v, "detail", "paint " + std::to_string(paint->number) + ": " + std::to_string(left_out) +
                                              " unit(s) left out, each past the renderer link's paint caps");
      // The paint has already gone out, so the result is ignored and the record is kept for the
      // owner either way.
      send_event_batch(end, {v});
      state.left_out_reports.push_back(std::move(v));
    }
    state.last_frame_state = frame;
    state.frame_state_sent = true;
    return;
  }
  if (claim) {
    // The guard ends with this block; send_frame_state below takes the same lock and would
    // deadlock if it were still held.
    std::lock_guard<std::mutex> g(end.lock);
    if (!send_claim_answer_locked(end, claim->probe_id, claim->claim)) return;
  }
  // The first frame state goes out whatever it holds; after that only a changed one does.
  if (!state.frame_state_sent || !(frame == state.last_frame_state)) {
    if (send_frame_state(end, frame)) {
      state.last_frame_state = frame;
      state.frame_state_sent = true;
    }
  }
}

}  // namespace remote
