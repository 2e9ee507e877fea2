/*
 * Builds the renderer's messages and passes them through send_locked, the one place that checks
 * the size cap and hands bytes to the sink. The first recorded failure stays for good, and each
 * sender tests it under the end's lock before building anything. The _locked variants exist so
 * that a caller can hold the lock over several steps, as the mutex cannot be taken twice by one
 * thread. Only measure_texts waits for an answer.
 */
#include "remote/renderer_end.h"

#include "wire/le.h"

namespace remote {

void set_first_failure_locked(RendererEnd& end, std::string_view text) {
  if (end.first_failure.empty()) end.first_failure.assign(text);
  end.paint_base.reset();
}

void set_first_failure(RendererEnd& end, std::string_view text) {
  std::lock_guard<std::mutex> g(end.lock);
  set_first_failure_locked(end, text);
}

std::string first_failure(RendererEnd& end) {
  std::lock_guard<std::mutex> g(end.lock);
  return end.first_failure;
}

// True means the message was within the cap and was handed over, not that it arrived: a closed
// sink drops it silently. A message of exactly the cap's size passes.
bool send_locked(RendererEnd& end, std::string message) {
  if (!end.first_failure.empty()) return false;
  if (message.size() > end.caps.max_message_bytes()) {
    set_first_failure_locked(end, kMessagePastCaps);
    return false;
  }
  renderer_sink_send(*end.sink, std::move(message));
  return true;
}

bool send_frame_state_locked(RendererEnd& end, const wire::FrameState& state) {
  if (!end.first_failure.empty()) return false;
  std::string m;
  wire::put_u8(m, wire::kFrameStateMessage);
  wire::put_u8(m, wire::kLinkVersion);
  wire::encode_frame_state(m, state);
  return send_locked(end, std::move(m));
}

bool send_claim_answer_locked(RendererEnd& end, std::uint64_t probe_id, const GestureClaim& claim) {
  if (!end.first_failure.empty()) return false;
  std::string m;
  wire::put_u8(m, wire::kClaimAnswer);
  wire::put_u8(m, wire::kLinkVersion);
  wire::put_u64(m, probe_id);
  wire::put_u8(m, claim.x);
  wire::put_u8(m, claim.y);
  wire::put_u8(m, claim.hold);
  return send_locked(end, std::move(m));
}

bool send_frame_state(RendererEnd& end, const wire::FrameState& state) {
  std::lock_guard<std::mutex> g(end.lock);
  return send_frame_state_locked(end, state);
}

bool send_claim_answer(RendererEnd& end, std::uint64_t probe_id, const GestureClaim& claim) {
  std::lock_guard<std::mutex> g(end.lock);
  return send_claim_answer_locked(end, probe_id, claim);
}

void send_id_message(RendererEnd& end, std::uint8_t kind, std::uint32_t id) {
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return;
  std::string m;
  wire::put_u8(m, kind);
  wire::put_u8(m, wire::kLinkVersion);
  wire::put_u32(m, id);
  send_locked(end, std::move(m));
}

std::uint64_t send_item_batch(RendererEnd& end, const std::array<std::uint32_t, 3>& header,
                              const std::vector<wire::BatchItem>& items) {
  return send_item_batch(end, header, items.size(), [&](std::size_t i) -> const wire::BatchItem& { return items[i]; });
}

std::uint64_t send_item_batch(RendererEnd& end, const std::array<std::uint32_t, 3>& header, std::size_t count,
                              const wire::BatchItemAt& item_at) {
  // The lock is held over the whole list, so no other message can come between its batches. It
  // also means item_at must not call a sender of this end.
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return 0;
  std::uint64_t left_out = 0;
  bool sent = false;
  std::size_t i = 0;
  // A list past one message goes out as consecutive batches, in order.
  while (i < count) {
    std::string m;
    const wire::ItemBatchPart part = wire::encode_item_batch_part(m, header, count, item_at, i, end.caps);
    // No progress means item i does not fit even alone; stepping over it by hand keeps the loop
    // from running forever. If a first part ends before an oversized item 2 of 5, the next call
    // stops at 2, it is counted, and the batches go on from 3.
    if (part.next == i) {
      ++left_out;  // an item that cannot fit a message alone
      ++i;
      continue;
    }
    i = part.next;
    // Here the encoder moved past items without writing one, so there is nothing to send, and
    // these do not count as left out.
    if (part.written == 0) continue;
    if (!send_locked(end, std::move(m))) return left_out;
    sent = true;
  }
  // A batch with no item left still carries the canvas's id and size (a
  // create or a resize), so it goes out empty.
  if (!sent) {
    std::string m;
    if (wire::encode_item_batch(m, header, {}, end.caps)) send_locked(end, std::move(m));
    else set_first_failure_locked(end, kMessagePastCaps);
  }
  return left_out;
}

std::vector<float> measure_texts(RendererEnd& end, std::span<const wire::MeasureItem> items,
                                 const SingleMeasure& single) {
  // Zero-filled at full length, so leaving the loop early still gives one width per item.
  std::vector<float> widths(items.size(), 0.0f);
  std::size_t i = 0;
  while (i < items.size()) {
    std::uint64_t count;
    {
      // The lock covers only the count, so single below runs without it and may itself use the
      // end.
      std::lock_guard<std::mutex> g(end.lock);
      if (!end.first_failure.empty()) break;
      count = wire::count_measure_items(items, i, end.caps);
    }
    if (count == 0) {
      // Too long for any request: measured on its own.
      if (single) widths[i] = single(items[i].text, items[i].font);
      ++i;
      continue;
    }
    const auto batch = items.subspan(i, count);
    // Another thread may have recorded a failure since the lock was released, so it is tested
    // again. The count still holds, as it depends only on the items and the fixed caps.
    std::lock_guard<std::mutex> g(end.lock);
    if (!end.first_failure.empty()) break;
    std::string request;
    if (!wire::encode_measure_request(request, batch, end.caps)) {
      set_first_failure_locked(end, kRequestPastCaps);
      break;
    }
    // The end's lock stays held during the wait, so other senders on this end block until the
    // client answers.
    const std::optional<std::string> answer = renderer_sink_request(*end.sink, std::move(request));
    if (!answer) {
      set_first_failure_locked(end, kRequestNoAnswer);
      break;
    }
    const auto got = wire::decode_measure_answer(*answer, count, end.caps);
    if (!got) {
      set_first_failure_locked(end, kAnswerNotDecoded);
      break;
    }
    // Passing count to the decoder matters here: more values than that would be written past this
    // batch. With 5 items taken as 3 and 2, the answers fill widths 0-2 and then 3-4.
    std::copy(got->begin(), got->end(), widths.begin() + static_cast<std::ptrdiff_t>(i));
    i += count;
  }
  return widths;
}

}  // namespace remote
