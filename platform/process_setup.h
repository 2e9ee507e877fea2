// What the helper does to its own process between adopting the channel and
// reading its first byte; the rest of the entry is the same on every system.
#pragma once

#include "platform/win_stream.h"

namespace platform {

// With restrict_self set the process restricts itself as far as it can from
// the inside (the product's Run; tests in-process leave it unset), keeping
// the stream's handles. Either way, state that must be read while the
// system still allows it is read now.
void prepare_to_serve(const WidgetHelper::WinStream& stream, bool restrict_self);

// Done first of all in Run: standard error carries its lines as written
// (each ends in a line feed, with no carriage return added).
void prepare_standard_error();

}  // namespace platform
