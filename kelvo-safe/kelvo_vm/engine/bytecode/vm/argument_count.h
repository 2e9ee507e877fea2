// The bound on the number of arguments one call passes. Spread calls, `new`
// and `super(...)` with a spread, and the array-like argument lists of
// apply and bound functions all push their arguments into native memory
// that no heap-limit measure counts; refusing a list before its 65,536th
// value keeps a script from growing it without bound.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

inline constexpr std::uint64_t kMaxCallArguments = 65535;

// RangeError "Too many arguments in function call (only 65535 allowed)"
// when a call would pass `count` arguments and that is over the bound; none
// otherwise. Callers check the count they are about to reach before pushing
// the value that reaches it.
inline std::optional<Value> check_argument_count(Agent& agent, std::uint64_t count) {
  if (count <= kMaxCallArguments) [[likely]] return std::nullopt;
  return throw_too_many_arguments_error(agent);
}

}  // namespace kelvo
