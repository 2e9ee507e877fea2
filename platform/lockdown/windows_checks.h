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

// What the process token says, as the token check reads it: each reading's
// error (0: read) and what it held. A default record passes.
struct TokenFacts {
  std::uint32_t type_error = 0;
  bool primary = true;
  std::uint32_t integrity_error = 0, low_label_error = 0;  // TokenIntegrityLevel, the Low label SID
  bool integrity_low = true;
  std::uint32_t integrity_rid = 0x1000;  // the label's last sub-authority (0 without one)
  std::uint32_t user_error = 0, groups_error = 0;
  std::uint32_t user_attributes = 0x10;  // SE_GROUP_USE_FOR_DENY_ONLY
  std::vector<std::uint32_t> group_attributes;
  std::uint32_t restricted_error = 0, null_sid_error = 0;
  std::uint32_t restricted_count = 1;
  bool restricted_first_is_null = true;
  std::uint32_t privileges_error = 0;
  struct Privilege {
    std::uint32_t low = 23;  // change notify
    std::int32_t high = 0;
  };
  std::vector<Privilege> privileges;
};

// "" when the token is a primary, Low-integrity, deny-only token restricted
// to S-1-0-0 with no privilege but change-notify; else the first reason.
std::string process_token_verdict(const TokenFacts& token);

// The AppContainer readings of the token (Windows 8 and later).
struct AppContainerFacts {
  // TokenIsAppContainer, TokenAppContainerSid, TokenCapabilities and
  // TokenSecurityAttributes: each reading's error and byte size.
  std::uint32_t errors[4] = {0, 0, 0, 0};
  std::uint32_t sizes[4] = {4, 8, 4, 16};
  bool attributes_read = false;  // Windows 10 build 15063 and later
  bool is_container = true;
  bool sid_is_helpers = true;  // present and equal to the helper's AppContainer SID
  std::uint32_t capabilities = 0;
  std::span<const std::uint8_t> attributes;
  std::uint64_t attributes_base = 0;
};

std::string app_container_verdict(const AppContainerFacts& container);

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
