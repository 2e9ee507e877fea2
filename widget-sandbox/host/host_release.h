// The end of a widget host: when the last host handle goes, the waiting query
// is released, the engine told to stop, the renderer shut down on the host
// thread, then the script thread and the host thread stopped and joined.
#pragma once

#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

// Returns when the host thread has run every job posted before the call, or
// at once when its queue takes no more jobs. Never on the host thread.
void host_thread_barrier(HostHandle& handle);
void release_host(HostHandle& handle);

}  // namespace sandbox
