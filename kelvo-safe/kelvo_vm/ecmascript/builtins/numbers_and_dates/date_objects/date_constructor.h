// The Date constructor and Date.now, Date.parse and Date.UTC (behaviours of
// the behaviour list), and the argument conversion the Date built-ins share.
#pragma once

#include <cstddef>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// ToNumber of the first `count` arguments that are present, in order, into
// `out`; the later ones are rooted before the first conversion runs.
Completion<void> date_arguments_to_numbers(Agent& agent, ArgumentsList arguments, std::size_t count, double* out);

// The year of the constructor and Date.UTC: 0 to 99 mean 1900 to 1999.
double date_full_year(double year);

}  // namespace kelvo
