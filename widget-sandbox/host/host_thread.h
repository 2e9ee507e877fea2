// The host thread "qmwidget-host": it builds the widget's host thread state,
// installs it as the thread's current host state, then runs the job-and-timer
// loop over the host job queue until the queue is closed, and uninstalls and
// drops the state before the thread ends.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

// The calling thread's host state; null off a host thread, before the state
// is installed, and from when the thread's loop has ended.
std::shared_ptr<HostThreadState> current_host_state();
// Replaces the calling thread's host state; null uninstalls it.
void install_host_state(std::shared_ptr<HostThreadState> state);

// Starts the host thread with the state built from the data; waits until it runs.
std::variant<std::unique_ptr<HostThread>, std::string> spawn_host_thread(HostStartData data);

}  // namespace sandbox
