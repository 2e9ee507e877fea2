// The lockdown check: the widget helper verifies from the inside that the
// operating system has locked it down, and refuses to serve otherwise.
//
// On Windows, CheckLockdown() runs the product's check list over the real
// calls (platform/win32/lockdown_system.cpp, with the rules of
// windows_checks.h). On Linux the checks keep the order and the steps of that
// list; each step answers a Linux fact that stands for the same question (see
// lockdown_system.h for what is read). The first failure wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lockdown/lockdown_system.h"

namespace platform {

// The text every refusal starts with.
inline constexpr std::string_view kNotSandboxedPrefix = "the widget helper is not sandboxed: ";
// The host name the launcher gives the helper's UTS namespace; shared with the launcher.
inline constexpr std::string_view kSandboxHostName = "quillmar-widget-helper";
// Descriptors the helper may keep open at most.
inline constexpr std::uint64_t kMaxDescriptors = 64;

struct SystemVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  // 1: 5.9 up to 6.3; 2: 6.3 and later (memory-deny-write-execute exists).
  std::uint8_t level = 0;
  bool supported = false;
};

// Parses a kernel release such as "6.18.44-fc"; unparsable text is 0.0.0.
SystemVersion ParseSystemVersion(std::string_view release);
// The running system's version, computed once per process.
SystemVersion GetSystemVersion();

// "<call> failed: error <code>".
std::string FormatApiFailure(std::string_view name, std::uint32_t code);
// Unsigned 32-bit value in lower-case hexadecimal, no leading zeros.
std::string LowerHex(std::uint32_t value);

// The steps, in the order the runner takes them; each answers "" or a reason.
std::string PrepareLockdownCheck(LockdownSystem& sys);
std::string CheckThreadAndRegistry(LockdownSystem& sys);
std::string CheckProcessToken(LockdownSystem& sys);
std::string CheckAppContainer(LockdownSystem& sys);
std::string CheckJob(LockdownSystem& sys);
std::string CheckMitigationPolicies(LockdownSystem& sys, const SystemVersion& version);
std::string CheckOwnDesktop(LockdownSystem& sys);

// "" when locked down, else kNotSandboxedPrefix + the first failing reason.
std::string CheckLockdown(LockdownSystem& sys, const SystemVersion& version);
// The same over the running process: the helper's lockdown function.
std::string CheckLockdown();

}  // namespace platform
