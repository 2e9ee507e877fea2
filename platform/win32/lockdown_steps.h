// The steps of the Windows lockdown check over the running process, in the
// order the runner takes them; each answers "" or its reason (without the
// "not sandboxed" prefix). Declared for the tests that run them one by one.
#pragma once

#include <windows.h>

#include <string>

#include "platform/lockdown/windows_checks.h"

namespace platform::win32 {

const WindowsVersion& windows_version();
std::string PrepareLockdownCheck();
std::string CheckThreadAndRegistry();
TokenFacts read_token_facts(HANDLE token);
std::string CheckProcessToken(HANDLE token);
std::string CheckAppContainer(HANDLE token);
std::string CheckJob();
std::string CheckMitigationPolicies();
std::string EnableHeapTerminationOnCorruption();
std::string CheckOwnDesktop();

}  // namespace platform::win32
