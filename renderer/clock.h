// The renderer's monotonic millisecond clock, counted from its first use in
// the process.
#pragma once

namespace renderer {

double renderer_now_ms();

}  // namespace renderer
