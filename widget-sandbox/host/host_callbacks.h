// The small callables the host start hands out: the validator's diagnostic
// and time callbacks, the query wake-up callback, the time-accounting source
// over the busy-time record, the link forwarders that serve as the host
// record's observers, and the job that installs the renderer sink.
#pragma once

#include <memory>

#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

DiagnosticFn make_validator_diagnostic_callback(std::weak_ptr<SharedHostRecord> record);
std::function<void(double)> make_validator_time_callback(std::weak_ptr<SharedHostRecord> record);
WakeFn make_query_wake_callback(std::weak_ptr<SharedHostRecord> record);
std::function<TimeReading()> make_time_source(std::shared_ptr<BusyTimeRecord> busy);
// The diagnostic, ready, first-result and node-count observers write to the link.
void install_link_observers(SharedHostRecord& record, const std::shared_ptr<HostLink>& link);
std::function<void(std::string_view)> make_ops_observer(std::shared_ptr<HostLink> link);
// Host thread: the state's renderer sink becomes this one.
void install_renderer_sink(HostThreadState& state, std::shared_ptr<RendererSink> sink);

}  // namespace sandbox
