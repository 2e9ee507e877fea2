#include "widget-sandbox/host/runtimes.h"

#include "widget-sandbox/host/session.h"

namespace sandbox {

bool RuntimeLink::write(std::uint8_t kind, const FrameField* fields, std::size_t count) {
  if (dead()) return false;
  return stream_write_frame(*sink_, runtime_id_, kind, fields, count);
}

void open_runtime(SessionParams& params, std::uint32_t id) {
  auto link = std::make_shared<RuntimeLink>(params.frame_writer, id);
  auto entry = std::make_shared<RuntimeEntry>(link);
  if (params.hosting && params.hosting_factory != nullptr && *params.hosting_factory)
    entry->host_front = (*params.hosting_factory)(link, params.stamps);
  params.runtimes[id] = std::move(entry);
}

void request_probe(SessionParams&, RuntimeEntry& entry, std::int64_t sequence, std::string_view text) {
  // With no engine running on an engine stream, the answer is known at once.
  std::shared_ptr<HostFront> front = entry.front();
  std::string answer = front ? front->probe(text) : std::string(kNoRuntimeAnswer);
  if (answer.size() > kProbeAnswerLimit) answer.resize(kProbeAnswerLimit + 1);
  const FrameField fields[2] = {FrameField::int64(sequence), FrameField::string(answer)};
  entry.link->write(87, fields, 2);
}

void close_runtime(RuntimeEntry& entry) {
  entry.link->mark_dead();
  if (std::shared_ptr<HostFront> front = entry.front()) front->close();
}

void destroy_runtime(RuntimeEntry& entry) {
  std::shared_ptr<HostFront> front;
  {
    std::lock_guard<std::mutex> lock(entry.host_front_lock);
    front = std::move(entry.host_front);
  }
}

std::string retire_runtime(SessionParams& params, std::uint32_t id) {
  auto it = params.runtimes.find(id);
  if (it == params.runtimes.end()) return std::string();
  std::shared_ptr<RuntimeEntry> entry = std::move(it->second);
  params.runtimes.erase(it);
  close_runtime(*entry);
  destroy_runtime(*entry);
  return std::string();
}

void settle_runtime_answer(RuntimeEntry&, int, std::string_view) {
  // No request of the runtime's link waits for the client yet: the answer is dropped.
}

}  // namespace sandbox
