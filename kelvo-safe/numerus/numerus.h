// The big-integer package: unsigned and signed values, arithmetic, shifts,
// bit operations, radix conversion and machine-number conversions.
#pragma once

#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/biguint.h"
#include "kelvo-safe/numerus/radix.h"
