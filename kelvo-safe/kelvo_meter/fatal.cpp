/*
 * Ends execution on a fatal condition, by a throw or by aborting the process. The choice for
 * fatal() rests on a per-thread count of open boundaries, so boundaries nest and one thread's
 * boundary does not affect another's stops.
 */
#include "kelvo-safe/kelvo_meter/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace kelvo {
namespace {
thread_local int t_boundary_depth = 0;
thread_local unsigned t_stops_thrown = 0;
}

FatalBoundary::FatalBoundary() { ++t_boundary_depth; }
FatalBoundary::~FatalBoundary() { --t_boundary_depth; }
int fatal_boundary_depth() { return t_boundary_depth; }
unsigned fatal_stops_thrown() { return t_stops_thrown; }

void fatal(std::string_view message) {
  if (t_boundary_depth > 0) {
    // Counted before the throw, so destructors run by the unwinding already see the new value.
    ++t_stops_thrown;
    throw FatalError{std::string(message)};
  }
  // The explicit length is needed because a string_view need not end in a zero byte.
  std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

void fatal_allocation_failure(std::size_t size) {
  // No allocation here: the heap has just failed.
  std::fprintf(stderr, "memory allocation of %zu bytes failed\n", size);
  std::fflush(stderr);
  std::abort();
}

}  // namespace kelvo
