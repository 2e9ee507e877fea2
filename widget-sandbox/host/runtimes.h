// The session's runtimes: one record per runtime id of the connection, and
// the operations the session applies to them (open, probe, close, destroy).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "widget-sandbox/host/host_front.h"
#include "widget-sandbox/stream/frames.h"

namespace sandbox {

struct SessionParams;

// The largest probe answer written; a longer one is cut to one byte past it.
inline constexpr std::size_t kProbeAnswerLimit = 1'048'576;
inline constexpr std::string_view kNoRuntimeAnswer = "ERROR no runtime";

// A runtime's link to the client: frames with its runtime id through the
// connection's writer, none once the runtime is dead.
class RuntimeLink {
 public:
  RuntimeLink(std::shared_ptr<FrameSink> sink, std::uint32_t runtime_id)
      : sink_(std::move(sink)), runtime_id_(runtime_id) {}

  std::uint32_t runtime_id() const { return runtime_id_; }
  bool dead() const { return dead_.load(std::memory_order_acquire); }
  void mark_dead() { dead_.store(true, std::memory_order_release); }
  // False when dead or when the writer refused.
  bool write(std::uint8_t kind, const FrameField* fields, std::size_t count);

 private:
  std::shared_ptr<FrameSink> sink_;
  std::uint32_t runtime_id_;
  std::atomic<bool> dead_{false};
};

struct RuntimeEntry {
  explicit RuntimeEntry(std::shared_ptr<RuntimeLink> runtime_link) : link(std::move(runtime_link)) {}

  std::shared_ptr<RuntimeLink> link;
  std::mutex host_front_lock;
  std::shared_ptr<HostFront> host_front;  // hosting streams only

  std::shared_ptr<HostFront> front() {
    std::lock_guard<std::mutex> lock(host_front_lock);
    return host_front;
  }
};

// Creates and records runtime id (the session has checked it is above the last opened id).
void open_runtime(SessionParams& params, std::uint32_t id);
// Answers a probe (kind 18) with kind 87.
void request_probe(SessionParams& params, RuntimeEntry& entry, std::int64_t sequence, std::string_view text);
// Makes the runtime dead for every waiter and closes its host front.
void close_runtime(RuntimeEntry& entry);
// Releases what the runtime holds.
void destroy_runtime(RuntimeEntry& entry);
// Kind 21: closes the runtime, destroys it and drops it from the map.
// Answers a failure text that ends the session, or "".
std::string retire_runtime(SessionParams& params, std::uint32_t id);
// Delivers the client's answer (kind 20: tag 2) to the runtime's pending request.
void settle_runtime_answer(RuntimeEntry& entry, int tag, std::string_view answer);

}  // namespace sandbox
