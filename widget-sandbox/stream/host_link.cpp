/*
 * Sends a runtime's operations as frames and, for the requests, blocks the calling thread until an
 * answer is settled into a slot or the link dies. Each write passes the link's gate, which tests
 * for death, and then the shared sink. A request marks its slot as pending, writes its frame and
 * sleeps on the slot's counter. Another thread ends the wait through settle_session_outcome or
 * mark_dead.
 */
#include "widget-sandbox/stream/host_link.h"

#include "platform/threads/threads.h"

namespace sandbox {
namespace {

// Shortens the view without copying. The cut is by bytes and may split a multi-byte character.
std::string_view cut(std::string_view text, std::size_t cap) { return text.size() > cap ? text.substr(0, cap) : text; }

// The counter must change before the wake: a waiter that has read the old value but is not yet
// asleep then returns at once.
void wake_all(AnswerSlot& slot) {
  slot.wake_counter.fetch_add(1, std::memory_order_release);
  // Every waiter re-checks the slot under its lock; waking one per waiter is
  // the same as waking all, and the slot has at most one waiter at a time.
  platform::thread_api().wake_by_address_single(&slot.wake_counter);
}

}  // namespace

// The tag must match the pending request, so an answer to a Query that arrives while a Request is
// pending is dropped, as is a second answer to the same request. The wake comes after the lock is
// released, so the woken thread need not wait for it.
void settle_session_outcome(AnswerSlot& slot, RequestTag tag, HostAnswer answer) {
  {
    std::lock_guard<std::mutex> g(slot.lock);
    if (slot.dead.load(std::memory_order_acquire) || slot.pending != tag || tag == RequestTag::None || slot.answer)
      return;
    slot.answer = std::move(answer);
  }
  wake_all(slot);
}

void HostLink::mark_dead() {
  // Once this returns no frame of the runtime is started: a write in
  // progress ends first, and every later writer sees the link dead.
  std::lock_guard<std::mutex> gate(write_gate_);
  for (AnswerSlot* slot : {&first_, &second_}) {
    {
      std::lock_guard<std::mutex> g(slot->lock);
      slot->dead.store(true, std::memory_order_release);
    }
    wake_all(*slot);
  }
}

// Looking at the first slot's flag through dead() is enough here, because mark_dead sets both
// flags while holding this same gate.
bool HostLink::write(std::uint8_t kind, const FrameField* fields, std::size_t count) {
  std::lock_guard<std::mutex> gate(write_gate_);
  if (dead()) return false;
  return stream_write_frame(*sink_, runtime_id_, kind, fields, count);
}

void HostLink::write_text(std::uint8_t kind, std::string_view text, std::size_t cap) {
  const FrameField field = FrameField::string(cut(text, cap));
  write(kind, &field, 1);
}

std::optional<HostAnswer> HostLink::wait_request(AnswerSlot& slot, RequestTag tag, std::uint8_t kind,
                                                 std::string_view text, std::size_t cap) {
  std::lock_guard<std::mutex> one_at_a_time(slot.request_lock);
  {
    std::lock_guard<std::mutex> g(slot.lock);
    if (slot.dead.load(std::memory_order_acquire)) return std::nullopt;
    // Must be set before the frame is written: the answer can arrive on another thread before
    // write returns, and would be dropped if no tag were pending.
    slot.pending = tag;
    slot.answer.reset();
  }
  const FrameField field = FrameField::string(cut(text, cap));
  if (!write(kind, &field, 1)) {
    std::lock_guard<std::mutex> g(slot.lock);
    slot.pending = RequestTag::None;
    return std::nullopt;
  }
  std::unique_lock<std::mutex> g(slot.lock);
  while (!slot.answer && !slot.dead.load(std::memory_order_acquire)) {
    // Read while the lock is held, so no wake-up is lost. If seen is 7 and an answer is settled
    // right after the unlock, the counter is already 8 and the wait returns at once.
    const std::uint32_t seen = slot.wake_counter.load(std::memory_order_acquire);
    g.unlock();
    platform::thread_api().wait_on_address(&slot.wake_counter, seen, platform::kWaitForever);
    g.lock();
  }
  // An answer that arrived before the link died is still handed out; death without one leaves this
  // empty.
  std::optional<HostAnswer> answer = std::move(slot.answer);
  // A moved-from optional still counts as holding a value, so it has to be emptied explicitly.
  slot.answer.reset();
  slot.pending = RequestTag::None;
  return answer;
}

void HostLink::ready_66() { write(66, nullptr, 0); }
void HostLink::ready_67() { write(67, nullptr, 0); }
void HostLink::ops(std::string_view text) { write_text(68, text, kLinkLargeTextCap); }

HostAnswer HostLink::query(std::string_view text) {
  std::optional<HostAnswer> answer = wait_request(first_, RequestTag::Query, 69, text, kLinkTextCap);
  if (!answer) return HostAnswer{std::string(kDeadAnswer), std::nullopt, 0.0};
  answer->seconds = 0.0;
  return std::move(*answer);
}

// A dead link or failed write gives an empty string, which the caller cannot tell from an empty
// answer.
std::string HostLink::request(std::string_view text) {
  std::optional<HostAnswer> answer = wait_request(first_, RequestTag::Request, 70, text, kLinkTextCap);
  return answer ? std::move(answer->text) : std::string();
}

void HostLink::listen(std::string_view text) { write_text(71, text); }
void HostLink::prevent_default(std::string_view text) { write_text(72, text); }
void HostLink::anim(std::string_view text) { write_text(73, text); }
void HostLink::request_frame() { write(74, nullptr, 0); }

void HostLink::log(std::string_view level, std::string_view message) {
  const FrameField fields[2] = {FrameField::string(cut(level, kLinkTextCap)),
                                FrameField::string(cut(message, kLinkTextCap))};
  write(75, fields, 2);
}

void HostLink::diagnostic(std::string_view kind, std::string_view message) {
  const FrameField fields[2] = {FrameField::string(cut(kind, kLinkTextCap)),
                                FrameField::string(cut(message, kLinkTextCap))};
  write(76, fields, 2);
}

void HostLink::text_pair_77(std::string_view a, std::string_view b) {
  const FrameField fields[2] = {FrameField::string(cut(a, kLinkTextCap)), FrameField::string(cut(b, kLinkTextCap))};
  write(77, fields, 2);
}

void HostLink::text_78(std::string_view text) { write_text(78, text); }

void HostLink::request_79(std::int64_t id, std::string_view text, bool flag) {
  const FrameField fields[3] = {FrameField::int64(id), FrameField::string(cut(text, kLinkTextCap)),
                                FrameField::flag(flag)};
  write(79, fields, 3);
}

void HostLink::request_80(std::int64_t id, std::string_view text) {
  const FrameField fields[2] = {FrameField::int64(id), FrameField::string(cut(text, kLinkTextCap))};
  write(80, fields, 2);
}

void HostLink::storage_commit(std::string_view text) { write_text(81, text); }
void HostLink::text_82(std::string_view text) { write_text(82, text); }

void HostLink::flag_83(bool flag) {
  const FrameField field = FrameField::flag(flag);
  write(83, &field, 1);
}

void HostLink::mark_loaded() { write(84, nullptr, 0); }

// The frame's order is a, f, b, g, h, c, i, j, k, d, e, not the order of the struct's fields. The
// integers travel as doubles, so b is exact only up to 2^53.
void HostLink::numbers_85(const ElevenNumbers& r) {
  const double values[11] = {
      r.a, static_cast<double>(r.f), static_cast<double>(r.b), static_cast<double>(r.g), static_cast<double>(r.h),
      r.c, static_cast<double>(r.i), static_cast<double>(r.j), static_cast<double>(r.k), r.d,
      r.e};
  FrameField fields[11];
  for (int n = 0; n < 11; ++n) fields[n] = FrameField::float64(values[n]);
  write(85, fields, 11);
}

void HostLink::stopped(std::string_view reason) { write_text(86, reason); }
void HostLink::renderer_message(std::string_view text) { write_text(96, text, kLinkLargeTextCap); }

// Uses the second slot, so it can wait while a query or request is waiting on the first.
std::optional<std::string> HostLink::renderer_request(std::string_view text) {
  std::optional<HostAnswer> answer = wait_request(second_, RequestTag::Renderer, 97, text, kLinkLargeTextCap);
  if (!answer) return std::nullopt;
  return std::move(answer->text);
}

void HostLink::ops_observed(std::string_view text) { write_text(98, text, kLinkLargeTextCap); }
void HostLink::renderer_ready() { write(99, nullptr, 0); }
void HostLink::first_result() { write(100, nullptr, 0); }

void HostLink::node_count(std::int64_t count) {
  const FrameField field = FrameField::int64(count);
  write(101, &field, 1);
}

// The sequence must be at least 1, as the frame reader refuses a kind 87 frame with a lower one.
void HostLink::probe_answer(std::int64_t sequence, std::string_view answer) {
  const FrameField fields[2] = {FrameField::int64(sequence), FrameField::string(cut(answer, kLinkTextCap))};
  write(87, fields, 2);
}

}  // namespace sandbox
