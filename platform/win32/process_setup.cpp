#include "platform/process_setup.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <ctime>

namespace platform {

// The client gives the helper its token, job and mitigation policies before
// it starts; the process changes nothing of its own. The zone is read once
// now, as the C runtime's local time would read it.
void prepare_to_serve(const WidgetHelper::WinStream&, bool) { _tzset(); }

void prepare_standard_error() { _setmode(_fileno(stderr), _O_BINARY); }

}  // namespace platform
