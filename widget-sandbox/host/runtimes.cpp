/*
 * Opens, probes, closes and destroys the runtimes of one session. Opening joins a link to either a
 * host front or an engine end, depending on the session's role. Probes run on a thread of their
 * own, so a widget that is slow to answer does not hold up the thread reading the connection.
 * Closing happens at once on the session's thread, while destruction, which waits for threads, is
 * left to the reaper; a runtime must be closed before it is destroyed.
 */
#include "widget-sandbox/host/runtimes.h"

#include <variant>

#include "widget-sandbox/host/session.h"

namespace sandbox {
namespace {

std::variant<std::unique_ptr<WorkerThread>, std::string> start_worker(std::string_view name) {
  return spawn_job_thread<WorkerState>(std::string(name), [] { return std::make_unique<WorkerState>(); });
}

// Asks the host front if there is one, else a running engine; until the engine runs, the fixed
// error text is the answer. Each accessor returns its own shared reference, so its lock is not
// held during the probe.
std::string probe_answer(RuntimeEntry& entry, std::string_view text) {
  if (std::shared_ptr<HostFront> front = entry.front()) return front->probe(text);
  if (std::shared_ptr<ends::EngineEnd> end = entry.engine()) {
    if (std::shared_ptr<EngineHandle> engine = end->running_engine()) return engine_probe(*engine, text);
  }
  return std::string(kNoRuntimeAnswer);
}

}  // namespace

void open_runtime(SessionParams& params, std::uint32_t id) {
  auto link = std::make_shared<HostLink>(params.frame_writer, id, params.budget);
  auto entry = std::make_shared<RuntimeEntry>(link);
  if (params.hosting && params.hosting_factory != nullptr && *params.hosting_factory) {
    entry->host_front = (*params.hosting_factory)(link, params.stamps);
  } else if (!params.hosting) {
    entry->engine_end = std::make_shared<ends::EngineEnd>(link, params.stamps, params.platform, params.script_runtime);
  }
  params.runtimes[id] = std::move(entry);
}

std::string request_probe(SessionParams&, const std::shared_ptr<RuntimeEntry>& entry, std::int64_t sequence,
                          std::string_view text) {
  // Copied because the job reads the text after this call has returned.
  std::string probe(text);
  std::unique_lock<std::mutex> g(entry->probe_lock);
  if (!entry->probe_thread) {
    auto started = start_worker(kProbeThreadName);
    if (auto* failure = std::get_if<std::string>(&started)) {
      // A failed start stops this runtime and answers the probe but does not end the session, and
      // the thread stays null, so the next probe tries again. The lock is released before these
      // outside calls.
      g.unlock();
      const std::string reason = "the engine process could not start the widget's probe thread: " + *failure;
      if (std::shared_ptr<HostFront> front = entry->front())
        front->stop(reason);
      else if (std::shared_ptr<ends::EngineEnd> end = entry->engine())
        end->stop_with_text(reason);
      entry->link->probe_answer(sequence, kNoRuntimeAnswer);
      return std::string();
    }
    entry->probe_thread = std::move(std::get<0>(started));
  }
  if (entry->waiting_probes >= kWaitingProbeLimit)
    return "kind 18 on runtime " + std::to_string(entry->link->runtime_id()) + ", past the limit of " +
           std::to_string(kWaitingProbeLimit) + " waiting probes";
  const std::uint32_t runtime = entry->link->runtime_id();
  // A refused charge returns no failure here; the session finds it in the budget after this frame.
  // A granted one moves into the job, so the bytes stay charged while the probe is being answered,
  // although the count drops as soon as the job starts.
  std::optional<PeerCharge> charge = charge_peer(entry->link->budget(), PeerAccount::Probes, probe.size(),
                                                 [runtime] { return probe_bound_failure(runtime); });
  if (!charge) return std::string();
  ++entry->waiting_probes;
  entry->probe_thread->post([entry, sequence, charge = std::move(*charge), probe = std::move(probe)](WorkerState&) {
    {
      std::lock_guard<std::mutex> count(entry->probe_lock);
      --entry->waiting_probes;
    }
    // The link writes nothing once it is dead; the answer is cut to its text cap.
    entry->link->probe_answer(sequence, probe_answer(*entry, probe));
  });
  return std::string();
}

void close_runtime(RuntimeEntry& entry) {
  entry.link->mark_dead();
  if (std::shared_ptr<HostFront> front = entry.front()) front->close();
  if (std::shared_ptr<ends::EngineEnd> end = entry.engine()) end->stop();
}

void destroy_runtime(RuntimeEntry& entry) {
  // Moved out under the lock but ended outside it: the queued jobs take the same lock to lower
  // their count, so waiting for them while holding it would deadlock.
  std::unique_ptr<WorkerThread> probe;
  {
    std::lock_guard<std::mutex> lock(entry.probe_lock);
    probe = std::move(entry.probe_thread);
  }
  // Probe jobs queued before the stop still run; the link is dead by now, so they write nothing.
  probe.reset();
  std::shared_ptr<ends::EngineEnd> end;
  {
    std::lock_guard<std::mutex> lock(entry.engine_end_lock);
    end = std::move(entry.engine_end);
  }
  end.reset();
  std::shared_ptr<HostFront> front;
  {
    std::lock_guard<std::mutex> lock(entry.host_front_lock);
    front = std::move(entry.host_front);
  }
  front.reset();
}

std::string retire_runtime(SessionParams& params, std::uint32_t id) {
  auto it = params.runtimes.find(id);
  if (it == params.runtimes.end()) return std::string();
  std::shared_ptr<RuntimeEntry> entry = it->second;
  close_runtime(*entry);
  if (!params.reaper) {
    // If the reaper cannot start, the entry stays in the map, and end_session closes it again and
    // destroys it.
    auto started = start_worker(kReaperThreadName);
    if (auto* failure = std::get_if<std::string>(&started))
      return "the engine process could not start the thread that destroys closed runtimes: " + *failure;
    params.reaper = std::move(std::get<0>(started));
  }
  params.reaper->post([entry](WorkerState&) { destroy_runtime(*entry); });
  params.runtimes.erase(it);
  return std::string();
}

void stop_reaper(SessionParams& params) {
  std::unique_ptr<WorkerThread> reaper = std::move(params.reaper);
  reaper.reset();
}

}  // namespace sandbox
