// Waiting for the client process that started the updater.
#include "updater/text.h"
#include "updater/updater.h"

namespace updater {

namespace {

constexpr uint32_t kWaitMs = 5000;

}  // namespace

uint32_t Updater::waitForUpdateParent(uint32_t processId, uint64_t creationTime) {
  if (processId == 0 || creationTime == 0 || processId == os_.currentProcessId()) return win::kInvalidParameter;
  writeLog(u"Waiting for update parent " + formatDecimal(processId) + u" (created " + formatDecimal64(creationTime) +
           u").");

  ProcessHandle h;
  uint32_t code = os_.openProcess(processId, false, h);
  if (code != 0) return code == win::kInvalidParameter ? 0 : code;

  uint32_t result = 0;
  uint64_t created = 0;
  code = os_.processCreationTime(h, created);
  if (code != 0) {
    result = code;
  } else if (created != creationTime) {
    writeLog(u"Update parent already exited; process id was reused.");
    result = 0;
  } else {
    WaitResult w = os_.waitProcess(h, kWaitMs);
    if (w.outcome == WaitOutcome::signaled) {
      result = 0;
    } else if (w.outcome == WaitOutcome::failed) {
      result = w.error;
    } else {
      ProcessHandle h2;
      code = os_.openProcess(processId, true, h2);
      uint64_t created2 = 0;
      if (code == 0) code = os_.processCreationTime(h2, created2);
      if (code != 0) {
        result = code;
      } else if (created2 != creationTime) {
        result = 0;
      } else if (!os_.processIsClient(h2, settings_.updateTarget + settings_.clientExeName)) {
        // Only the client itself is ever terminated: any other process that
        // names itself as the parent is left alone and the copy retries cover it.
        writeLog(u"Update parent is not the client; not terminating it.");
        result = win::kTimeout;
      } else {
        writeLog(u"Update parent teardown timed out; terminating it.");
        uint32_t refused = os_.terminateProcess(h2, win::kServiceMarkedForDelete);
        WaitResult w2 = os_.waitProcess(h, kWaitMs);
        if (refused == 0) {
          result = w2.outcome == WaitOutcome::signaled ? 0
                   : w2.outcome == WaitOutcome::timeout ? win::kTimeout
                                                        : w2.error;
        } else {
          result = w2.outcome == WaitOutcome::signaled ? 0 : refused;
        }
      }
      if (h2.valid()) os_.closeProcess(h2);
    }
  }
  os_.closeProcess(h);
  return result;
}

}  // namespace updater
