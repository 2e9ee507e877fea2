// The link of one runtime to the client: each operation writes one frame kind
// carrying the runtime's id through the connection's frame writer. Three of
// them are requests that wait, without time-out, for the client's answer
// frame; the session delivers answers into the link's answer slots and marks
// the link dead when the runtime closes or the connection ends, which wakes
// every waiter.
//
// Texts are passed on as raw bytes: nothing here checks that they are UTF-8.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "widget-sandbox/stream/frames.h"
#include "widget-sandbox/stream/peer_budget.h"

namespace sandbox {

// The cap of most texts and the cap of kinds 68, 96, 97 and 98; a longer text
// is cut to the cap, so the other end sees that the limit was passed.
inline constexpr std::size_t kLinkTextCap = 1'048'577;
inline constexpr std::size_t kLinkLargeTextCap = 33'554'433;
inline constexpr std::string_view kDeadAnswer = "{\"error\":\"dead\"}";

struct HostAnswer {
  std::string text;
  std::optional<std::string> bytes;
  double seconds = 0.0;
};

// Tags of the requests waiting in a slot: kind 69, kind 70, kind 97.
enum class RequestTag : std::uint8_t { None = 0, Query = 1, Request = 2, Renderer = 3 };

struct AnswerSlot {
  std::mutex lock;
  std::optional<HostAnswer> answer;
  RequestTag pending = RequestTag::None;
  std::atomic<std::uint32_t> wake_counter{0};
  std::atomic<bool> dead{false};
  // Serialises the requests that share the slot, so that two callers never
  // wait on one answer at once.
  std::mutex request_lock;
};

// Stores the answer when the slot is live, waits for a request of that tag and
// holds no answer yet, then wakes every waiter; any other answer is dropped.
void settle_session_outcome(AnswerSlot& slot, RequestTag tag, HostAnswer answer);

// The five 64-bit fields and six 32-bit fields of the slot-19 record.
struct ElevenNumbers {
  double a = 0;
  std::uint64_t b = 0;
  double c = 0, d = 0, e = 0;
  std::int32_t f = 0, g = 0, h = 0, i = 0, j = 0, k = 0;
};

class HostLink {
 public:
  HostLink(std::shared_ptr<FrameSink> sink, std::uint32_t runtime_id, std::shared_ptr<PeerBudget> budget = nullptr)
      : sink_(std::move(sink)), runtime_id_(runtime_id), budget_(std::move(budget)) {}

  std::uint32_t runtime_id() const { return runtime_id_; }
  // The connection's byte accounts (none: unbounded).
  const std::shared_ptr<PeerBudget>& budget() const { return budget_; }
  bool dead() const { return first_.dead.load(std::memory_order_acquire); }
  AnswerSlot& first_slot() { return first_; }
  AnswerSlot& second_slot() { return second_; }
  // Sets both slots dead and wakes every waiter; never undone. Waits for a
  // frame write of the runtime in progress, so that none starts afterwards.
  void mark_dead();

  // Slots 0 to 27 in order; slot 21 writes nothing.
  void ready_66();
  void ready_67();
  void ops(std::string_view text);
  HostAnswer query(std::string_view text);
  std::string request(std::string_view text);
  void listen(std::string_view text);
  void prevent_default(std::string_view text);
  void anim(std::string_view text);
  void request_frame();
  void log(std::string_view level, std::string_view message);
  void diagnostic(std::string_view kind, std::string_view message);
  void text_pair_77(std::string_view a, std::string_view b);
  void text_78(std::string_view text);
  void request_79(std::int64_t id, std::string_view text, bool flag);
  void request_80(std::int64_t id, std::string_view text);
  void storage_commit(std::string_view text);
  void text_82(std::string_view text);
  void flag_83(bool flag);
  void mark_loaded();
  void numbers_85(const ElevenNumbers& record);
  void stopped(std::string_view reason);
  void nothing() {}
  void renderer_message(std::string_view text);
  std::optional<std::string> renderer_request(std::string_view text);
  void ops_observed(std::string_view text);
  void renderer_ready();
  void first_result();
  void node_count(std::int64_t count);

  // kind 87: a probe answer, cut to the text cap.
  void probe_answer(std::int64_t sequence, std::string_view answer);

 private:
  bool write(std::uint8_t kind, const FrameField* fields, std::size_t count);
  void write_text(std::uint8_t kind, std::string_view text, std::size_t cap = kLinkTextCap);
  std::optional<HostAnswer> wait_request(AnswerSlot& slot, RequestTag tag, std::uint8_t kind, std::string_view text,
                                         std::size_t cap);

  std::shared_ptr<FrameSink> sink_;
  std::uint32_t runtime_id_;
  std::shared_ptr<PeerBudget> budget_;
  // Held across the dead test and the frame write by every writer (a request
  // only around its write, never while it waits), and by mark_dead.
  std::mutex write_gate_;
  AnswerSlot first_;
  AnswerSlot second_;
};

}  // namespace sandbox
