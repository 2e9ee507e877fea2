// import() and import.meta.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// import(specifier, options): a promise (a Promise value) that the host's
// load settles; every failure rejects it, none throws. `options` is empty
// when the call has none.
Value evaluate_import_call(Agent& agent, Value specifier, Value options);
// The running module's import.meta object, made once per module.
Value evaluate_import_meta(Agent& agent);

}  // namespace kelvo
