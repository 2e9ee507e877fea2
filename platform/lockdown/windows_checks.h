// The rules of the Windows lockdown check that need no system call: the
// version classification, the table of expected mitigation policies, the
// verdicts on a job's limits, the process's security attributes and the
// desktop name. platform/win32/lockdown_system.cpp reads the facts and
// applies them; every system builds and tests them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WindowsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint16_t build = 0;
  // 0: 6.1.7601 up to 6.2; 1: up to 10.0.15063; 2: up to 10.0.17763; 3: later.
  std::uint8_t level = 0;
  bool supported = false;
};

// From RtlGetNtVersionNumbers' answer; only the low 16 bits of the build count.
WindowsVersion classify_windows_version(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

struct MitigationPolicy {
  std::uint32_t number;  // the system's PROCESS_MITIGATION_POLICY value
  std::uint32_t size;
  std::uint32_t required;
  std::uint32_t forbidden;
};

// The policies the client sets, in the order they are checked; none below
// Windows 8.
std::vector<MitigationPolicy> expected_mitigation_policies(const WindowsVersion& version);
// "" when the value read satisfies the policy, else its reason.
std::string mitigation_verdict(const MitigationPolicy& policy, std::uint32_t value);

// The job's limit flags, active-process limit and UI restrictions.
std::string job_verdict(std::uint32_t limit_flags, std::uint32_t active_processes, std::uint32_t ui_restrictions,
                        const WindowsVersion& version);

// The security attributes of the process token as TokenSecurityAttributes
// returns them: bytes that the system placed at address base (the pointers
// inside are checked against that range).
std::string security_attributes_verdict(std::span<const std::uint8_t> buffer, std::uint64_t base);

// Whether a STARTUPINFO desktop name is "<station>\QuillmarWidgetHelper-<digits>-<32 hex>".
bool own_desktop_name(std::u16string_view name);

// Ordinal comparison ignoring case, as CompareStringOrdinal(ignore case) for
// the characters that have a simple upper-case form in ASCII and Latin-1.
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);

}  // namespace platform
