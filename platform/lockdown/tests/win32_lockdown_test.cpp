// The Windows lockdown steps over the real calls, in a process that nobody
// locked down: every step that looks at the sandbox must refuse, and with a
// reason of its own form, never a crash or an empty answer.
#include <gtest/gtest.h>

#include "platform/win32/lockdown_steps.h"
#include "platform/lockdown/lockdown.h"

namespace platform::win32 {
namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Wine marks itself with an export of its own in ntdll.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(Win32Lockdown, TheSystemVersionIsRead) {
  const WindowsVersion& v = windows_version();
  EXPECT_TRUE(v.supported);
  EXPECT_GE(v.major, 6u);
}

TEST(Win32Lockdown, TheStepsThatNeedNoSandboxPass) {
  EXPECT_EQ(EnableHeapTerminationOnCorruption(), "");
  // Wine's advapi32 exports RegDisablePredefinedCacheEx as a stub that ends the process.
  if (under_wine()) GTEST_SKIP() << "wine does not implement RegDisablePredefinedCacheEx";
  EXPECT_EQ(CheckThreadAndRegistry(), "");
}

TEST(Win32Lockdown, AnOrdinaryProcessIsRefusedByEveryOtherStep) {
  const HANDLE token = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
  const TokenFacts facts = read_token_facts(token);
  EXPECT_EQ(facts.type_error, 0u);
  EXPECT_TRUE(facts.primary);
  EXPECT_EQ(facts.user_error, 0u);

  const std::string token_reason = CheckProcessToken(token);
  EXPECT_TRUE(starts_with(token_reason, "the token")) << token_reason;
  // Windows 7 SP1 has no AppContainers and no mitigation policies to check.
  const bool windows7 = windows_version().level == 0;
  const std::string container = CheckAppContainer(token);
  if (windows7) {
    EXPECT_EQ(container, "");
  } else {
    EXPECT_TRUE(starts_with(container, "the token") || starts_with(container, "GetTokenInformation failed: error "))
        << container;
  }
  const std::string job = CheckJob();
  EXPECT_TRUE(starts_with(job, "the process is not in a job") || starts_with(job, "the job's")) << job;
  const std::string policies = CheckMitigationPolicies();
  if (windows7) {
    EXPECT_EQ(policies, "");
  } else {
    EXPECT_TRUE(starts_with(policies, "the mitigation policy ") || starts_with(policies, "GetProcessMitigationPolicy("))
        << policies;
  }
  EXPECT_EQ(CheckOwnDesktop(), "the widget helper is not on its own desktop");

  const std::string whole = CheckLockdown();
  EXPECT_TRUE(starts_with(whole, std::string(kNotSandboxedPrefix))) << whole;
  EXPECT_GT(whole.size(), kNotSandboxedPrefix.size());
}

}  // namespace
}  // namespace platform::win32
