// Rewrites the IR in place before emission; never changes what a pattern matches.
#pragma once

#include "kelvo-safe/rexil/ir.h"

namespace kelvo::rexil {

// False when `ticker` stopped the compile (the IR is then half rewritten).
bool optimize_regex_ir(RegexIr& ir, RegexCompileTicker* ticker = nullptr);

}  // namespace kelvo::rexil
