#include "platform/process_setup.h"

#include <csignal>
#include <ctime>

#include "platform/lockdown/self_restrict.h"

namespace platform {

void prepare_to_serve(const WidgetHelper::WinStream& stream, bool restrict_self) {
  // A peer that goes away must show as a failed write, never as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Restricted before the first byte is read; what fails is reported by the
  // lockdown check while the opening is answered. The zone is read here too,
  // while the system's zone data can still be opened.
  if (restrict_self) {
    RestrictSelf({static_cast<int>(stream.pipe_handle()), static_cast<int>(stream.cancel_handle()),
                  static_cast<int>(stream.read_event_handle()), static_cast<int>(stream.write_event_handle())});
  } else {
    tzset();
  }
}

void prepare_standard_error() {}

}  // namespace platform
