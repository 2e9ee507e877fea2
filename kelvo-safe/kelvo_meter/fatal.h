// The one fatal stop of the project.
//
// A broken invariant stops the program with a fixed message. Inside a fatal
// boundary (the script engine's embedding boundary) the stop unwinds instead,
// as a FatalError carrying the message, so that the embedder can report it and
// drop the engine that broke.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo {

struct FatalError {
  std::string message;
};

// Stops with the message: throws FatalError inside a boundary, otherwise
// writes "fatal error: <message>" to standard error and aborts.
[[noreturn]] void fatal(std::string_view message);

// Allocation failure is always fatal for the process, boundary or not: it
// reports the size of the failed request on standard error and aborts.
[[noreturn]] void fatal_allocation_failure(std::size_t size);

// While one lives on the current thread, fatal() unwinds as FatalError.
class FatalBoundary {
 public:
  FatalBoundary();
  ~FatalBoundary();
  FatalBoundary(const FatalBoundary&) = delete;
  FatalBoundary& operator=(const FatalBoundary&) = delete;
};

// How many boundaries are open on this thread.
int fatal_boundary_depth();

// How many fatal stops this thread has thrown: a guard that sees the count
// change while it is held was left by a stop's unwinding.
unsigned fatal_stops_thrown();

}  // namespace kelvo
