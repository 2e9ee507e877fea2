// The renderer end: the one object through which a widget's renderer reports
// to the client. It keeps the link's first failure; once one is recorded it
// sends nothing more.
//
// Lock order: the end's lock is held around each message (and across a
// measure request's wait); the sink's lock is taken inside it, never the
// other way round.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/outbound_sink.h"
#include "remote/renderer_caps.h"
#include "wire/items.h"
#include "wire/measure.h"
#include "wire/message.h"
#include "wire/paint_diff.h"

namespace remote {

inline constexpr std::string_view kMessagePastCaps = "a message past the caps";
inline constexpr std::string_view kRequestPastCaps = "a request past the caps";
inline constexpr std::string_view kRequestNoAnswer = "a request got no answer";
inline constexpr std::string_view kAnswerNotDecoded = "an answer did not decode";

struct RendererEnd {
  RendererEnd(std::shared_ptr<OutboundSink> sink_in, const RendererCaps& caps_in)
      : sink(std::move(sink_in)), caps(caps_in) {}

  std::mutex lock;  // guards every field below
  std::string first_failure;
  std::optional<wire::PaintBase> paint_base;
  const std::shared_ptr<OutboundSink> sink;
  const RendererCaps caps;
  std::string scratch;  // reused for the texts of one message
};

// Keeps the text as the failure when none is recorded (an empty recorded text
// counts as none) and in every case discards the paint base.
void set_first_failure(RendererEnd& end, std::string_view text);
// The same with the end's lock already held by the caller.
void set_first_failure_locked(RendererEnd& end, std::string_view text);
// A copy of the recorded failure, empty while the link is healthy.
std::string first_failure(RendererEnd& end);

struct GestureClaim {
  bool x = false;
  bool y = false;
  bool hold = false;
};

// The senders below build their message under the end's lock and hand it to
// the sink, or record "a message past the caps" and drop it. They do nothing
// once a failure is recorded; the two that answer say whether they sent.
bool send_frame_state(RendererEnd& end, const wire::FrameState& state);
bool send_claim_answer(RendererEnd& end, std::uint64_t probe_id, const GestureClaim& claim);
// kind is wire::kIdMessage (0x46) or wire::kSecondIdMessage (0x48).
void send_id_message(RendererEnd& end, std::uint8_t kind, std::uint32_t id);
// An item list too long for one 0x47 message goes out as several, in order,
// each within the caps; items with a number that is not finite are left out.
// Answers how many items were left out because one alone passes the caps.
std::uint64_t send_item_batch(RendererEnd& end, const std::array<std::uint32_t, 3>& header,
                              const std::vector<wire::BatchItem>& items);
// The same over a list that gives its items one at a time.
std::uint64_t send_item_batch(RendererEnd& end, const std::array<std::uint32_t, 3>& header, std::size_t count,
                              const wire::BatchItemAt& item_at);

// Measures a text that fits no request; answers 0 when none is given.
using SingleMeasure = std::function<float(std::string_view text, std::uint32_t font)>;

// One width per item, in order, from batched 0x64 requests that wait for the
// client's answer. After a recorded failure the remaining widths stay 0.
std::vector<float> measure_texts(RendererEnd& end, std::span<const wire::MeasureItem> items,
                                 const SingleMeasure& single = {});

// Locked building blocks for the flush: each expects the end's lock held, does
// nothing when a failure is recorded, and answers whether it sent.
bool send_locked(RendererEnd& end, std::string message);
bool send_frame_state_locked(RendererEnd& end, const wire::FrameState& state);
bool send_claim_answer_locked(RendererEnd& end, std::uint64_t probe_id, const GestureClaim& claim);

}  // namespace remote
