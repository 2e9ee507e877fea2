/*
 * Files each diagnostic under its kind, within fixed limits, then tells the observer and wakes
 * those waiting on the record's state.
 */
#include "widget-sandbox/host/diagnostics.h"

#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

void record_diagnostic(SharedHostRecord& record, std::string_view kind, std::string_view message) {
  {
    std::lock_guard<std::mutex> g(record.state_lock);
    auto& kinds = record.diagnostics.kinds;
    auto it = kinds.find(kind);
    std::string stored(message);
    if (it == kinds.end()) {
      // Holds back one place until the overflow kind exists: with 62 kinds, 62 + 1 < 64 admits
      // another; with 63, a new kind goes to the overflow entry.
      const bool reserve = kind != kDroppedDiagnosticKind && kinds.find(kDroppedDiagnosticKind) == kinds.end();
      if (kinds.size() + (reserve ? 1 : 0) < kDiagnosticKindLimit) {
        it = kinds.emplace(std::string(kind), DiagnosticTally{}).first;
      } else {
        it = kinds.try_emplace(std::string(kDroppedDiagnosticKind)).first;
        stored = std::string(kind) + ": " + std::string(message);
      }
    }
    DiagnosticTally& tally = it->second;
    tally.count += 1;
    if (tally.messages.size() < kDiagnosticMessageLimit) tally.messages.push_back(std::move(stored));
  }
  // Called after the lock is released, and with the original kind even when the entry was stored
  // as overflow.
  if (record.diagnostic_observer) record.diagnostic_observer(kind, message);
  bump_and_wake(record.state_wake);
}

}  // namespace sandbox
