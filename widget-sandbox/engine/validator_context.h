// The validator context: a script context on the validator thread that
// holds the validator bundle's rules, reached through the glue's `__v_`
// globals. Every run has a wall deadline, so that a looping validator
// cannot hold the asking thread for ever.
#pragma once

#include <cstdint>
#include <string_view>

#include "widget-sandbox/js/validator.h"

namespace sandbox {

// The glue that exposes the methods of the bundle's `__qwValidator` as
// global functions (792 bytes).
inline constexpr std::string_view kValidatorGlue =
    "globalThis.__v_processOps = (j) => __qwValidator.processOps(j);"
    "globalThis.__v_validateQuery = (j) => __qwValidator.validateQuery(j);"
    "globalThis.__v_validateListen = (j) => __qwValidator.validateListen(j);"
    "globalThis.__v_validatePreventDefault = (j) => __qwValidator.validatePreventDefault(j);"
    "globalThis.__v_validateAnim = (j) => __qwValidator.validateAnim(j);"
    "globalThis.__v_setTheme = (t) => __qwValidator.setTheme(t);"
    "globalThis.__v_rewriteMediaQuery = (q) => __qwValidator.rewriteMediaQuery(q);"
    "globalThis.__v_nodeCount = () => __qwValidator.nodeCount();"
    "globalThis.__v_markLoaded = () => { __qwValidator.markLoaded(); return ''; };"
    "globalThis.__v_create = (t) => { __qwValidator.create(t); return ''; };"
    "globalThis.__v_setPolicy = (p) => __qwValidator.setPolicy ? __qwValidator.setPolicy(p) : '';";

inline constexpr std::uint64_t kValidatorHeapLimit = 268'435'456;
// The wall time one validator run may take.
inline constexpr double kValidatorRunSeconds = 5.0;

// Whether the CPU time of a call of this glue function goes to the widget.
bool is_timed_validator_function(std::string_view name);

// A node count answer as a signed 32-bit integer: truncated toward zero,
// saturated at the bounds, NaN 0.
std::int32_t validator_count_of_number(double value);

// The product's validator boot: builds the validator context on the validator thread.
ValidatorBoot validator_context_boot();

}  // namespace sandbox
