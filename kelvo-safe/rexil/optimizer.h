// Rewrites the IR in place before emission; never changes what a pattern matches.
#pragma once

#include "kelvo-safe/rexil/ir.h"

namespace kelvo::rexil {

void optimize_regex_ir(RegexIr& ir);

}  // namespace kelvo::rexil
