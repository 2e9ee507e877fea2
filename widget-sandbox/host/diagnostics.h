// The diagnostics register of a widget host: a count and the first messages
// of every kind, at most 64 kinds, with the last place kept for the kinds
// that found none. Every diagnostic also reaches the host's observer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

struct SharedHostRecord;

inline constexpr std::size_t kDiagnosticKindLimit = 64;
inline constexpr std::size_t kDiagnosticMessageLimit = 50;
inline constexpr std::string_view kDroppedDiagnosticKind = "diag-kind-dropped";

struct DiagnosticTally {
  std::uint32_t count = 0;  // wraps
  std::vector<std::string> messages;
};

// Guarded by the host record's state lock.
struct DiagnosticsRegister {
  std::map<std::string, DiagnosticTally, std::less<>> kinds;
};

// Records one diagnostic and passes it to the observer; any thread.
void record_diagnostic(SharedHostRecord& record, std::string_view kind, std::string_view message);

}  // namespace sandbox
