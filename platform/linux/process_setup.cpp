#include "platform/process_setup.h"

#include <malloc.h>

#include <csignal>
#include <ctime>

#include "platform/lockdown/self_restrict.h"

namespace platform {

void prepare_to_serve(const WidgetHelper::WinStream& stream, bool restrict_self) {
  // A peer that goes away must show as a failed write, never as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Blocks of 512 KB or more are mapped on their own and go back to the
  // system when freed. The C library otherwise raises that bound to the
  // largest block freed so far, so that after one long page text every
  // later one is carved from heaps that keep their pages: a widget of long
  // attribute values would then hold each text's pages long after it died.
  // Not lower: the script heap's strings and the validator's requests of a
  // few hundred KB would each pay a fresh mapping's page faults (at 128 KB a
  // widget that sends 600 requests of 64-256 KB took three times the CPU).
  // A fixed bound also fixes the trim bound at its small default, so the
  // heap's top would go back to the system and fault in again at every few
  // hundred KB freed: up to 4 MB of free top stays.
  mallopt(M_MMAP_THRESHOLD, 512 * 1024);
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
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
