// JSON.parse with its reviver walk. The behaviours are declared with the
// behaviour list.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {}  // namespace kelvo
