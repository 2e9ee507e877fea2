// The lockdown check over the running Windows process: the token, the
// AppContainer, the job, the mitigation policies and, on Windows 7 SP1, the
// heap and the desktop. The rules that need no system call are in
// platform/lockdown/windows_checks.cpp.
#include <windows.h>

#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/lockdown/lockdown.h"
#include "platform/lockdown/windows_checks.h"
#include "platform/win32/handle.h"
#include "platform/win32/lockdown_steps.h"

namespace platform::win32 {
namespace {

// The identifying sub-authorities of the AppContainer the client creates for
// the helper (after the AppContainer base 2); shared with the client.
constexpr DWORD kHelperContainer[7] = {0x51c4a7d2, 0x0b3e9f61, 0x7d28c5a4, 0x3f9e0b17,
                                       0x6a41d8e3, 0x2c7b95f0, 0x48e3a6cd};

std::string last_error_failure(const char* name) { return FormatApiFailure(name, GetLastError()); }

}  // namespace

const WindowsVersion& windows_version() {
  static const WindowsVersion version = [] {
    using Numbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    const auto numbers = win32::module_function<Numbers>(L"ntdll.dll", "RtlGetNtVersionNumbers");
    if (numbers == nullptr) return WindowsVersion{};
    DWORD major = 0, minor = 0, build = 0;
    numbers(&major, &minor, &build);
    return classify_windows_version(major, minor, build);
  }();
  return version;
}

namespace {

using MitigationQuery = BOOL(WINAPI*)(HANDLE, int, PVOID, SIZE_T);
MitigationQuery mitigation_query() {
  static const MitigationQuery query = win32::module_function<MitigationQuery>(L"kernel32.dll", "GetProcessMitigationPolicy");
  return query;
}

// The expected AppContainer SID, built once and kept for the process's life.
PSID expected_container_sid() {
  static std::once_flag once;
  static BYTE sid[SECURITY_MAX_SID_SIZE];
  static bool built = false;
  std::call_once(once, [] {
    SID_IDENTIFIER_AUTHORITY package = SECURITY_APP_PACKAGE_AUTHORITY;
    PSID made = nullptr;
    // AllocateAndInitializeSid takes at most eight sub-authorities: the base and seven.
    if (AllocateAndInitializeSid(&package, 8, SECURITY_APP_PACKAGE_BASE_RID, kHelperContainer[0],
                                 kHelperContainer[1], kHelperContainer[2], kHelperContainer[3], kHelperContainer[4],
                                 kHelperContainer[5], kHelperContainer[6], &made)) {
      built = CopySid(sizeof sid, sid, made) != FALSE;
      FreeSid(made);
    }
  });
  return built ? sid : nullptr;
}

// A token information block, kept 8-byte aligned for the system's records.
struct TokenBlock {
  std::vector<std::uint64_t> storage;
  DWORD size = 0;
  DWORD error = 0;
  const void* data() const { return storage.data(); }
  template <typename T>
  const T* as() const {
    return static_cast<const T*>(data());
  }
};

TokenBlock read_token(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  TokenBlock block;
  DWORD needed = 0;
  if (!GetTokenInformation(token, what, nullptr, 0, &needed)) {
    const DWORD e = GetLastError();
    if (e != ERROR_INSUFFICIENT_BUFFER && e != ERROR_BAD_LENGTH) {
      block.error = e;
      return block;
    }
  }
  block.storage.assign((needed + 7) / 8 + 1, 0);
  if (!GetTokenInformation(token, what, block.storage.data(), static_cast<DWORD>(block.storage.size() * 8), &needed)) {
    block.error = GetLastError();
    return block;
  }
  block.size = needed;
  return block;
}

// A well-known SID in a buffer of its own.
struct WellKnownSid {
  BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
  DWORD error = 0;
  explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    DWORD size = sizeof bytes;
    if (!CreateWellKnownSid(type, nullptr, bytes, &size)) error = GetLastError();
  }
  PSID sid() { return bytes; }
};

}  // namespace

std::string PrepareLockdownCheck() {
  const WindowsVersion& v = windows_version();
  if (v.level != 0 && mitigation_query() == nullptr) return "the mitigation policy functions are not available";
  // The generator's libraries are bound now, from the system folder only,
  // before anything is served.
  for (const wchar_t* library : {L"bcrypt.dll", L"bcryptprimitives.dll"}) {
    if (LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) == nullptr) {
      const auto result = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(GetLastError()));
      return "__HrLoadAllImportsForDll(" + win32::narrow(library) + ") failed: 0x" + LowerHex(result);
    }
  }
  if (v.level != 0) (void)expected_container_sid();
  unsigned char bytes[16];
  const NTSTATUS status = BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return "BCryptGenRandom failed: status 0x" + LowerHex(static_cast<std::uint32_t>(status));
  return {};
}

std::string CheckThreadAndRegistry() {
  if (!RevertToSelf()) return last_error_failure("RevertToSelf");
  if (const LSTATUS s = RegDisablePredefinedCacheEx(); s != ERROR_SUCCESS) {
    return FormatApiFailure("RegDisablePredefinedCacheEx", static_cast<std::uint32_t>(s));
  }
  for (HKEY key : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
    const LSTATUS s = RegCloseKey(key);
    if (s != ERROR_SUCCESS && s != ERROR_INVALID_HANDLE) return FormatApiFailure("RegCloseKey", static_cast<std::uint32_t>(s));
  }
  UniqueHandle token;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.out())) return "the thread still has a token";
  const DWORD e = GetLastError();
  if (e != ERROR_NO_TOKEN) return FormatApiFailure("OpenThreadToken", e);
  return {};
}

// Reads what the token check looks at; the rules are process_token_verdict's.
TokenFacts read_token_facts(HANDLE token) {
  TokenFacts facts;
  const TokenBlock type = read_token(token, TokenType);
  facts.type_error = type.error;
  if (type.error == 0) facts.primary = *type.as<TOKEN_TYPE>() == TokenPrimary;

  const TokenBlock integrity = read_token(token, TokenIntegrityLevel);
  WellKnownSid low(WinLowLabelSid);
  facts.integrity_error = integrity.error;
  facts.low_label_error = low.error;
  if (integrity.error == 0 && low.error == 0) {
    const PSID label = integrity.as<TOKEN_MANDATORY_LABEL>()->Label.Sid;
    facts.integrity_low = EqualSid(label, low.sid()) != FALSE;
    const UCHAR count = *GetSidSubAuthorityCount(label);
    facts.integrity_rid = count == 0 ? 0 : *GetSidSubAuthority(label, count - 1u);
  }

  const TokenBlock user = read_token(token, TokenUser);
  const TokenBlock groups = read_token(token, TokenGroups);
  facts.user_error = user.error;
  facts.groups_error = groups.error;
  if (user.error == 0) facts.user_attributes = user.as<TOKEN_USER>()->User.Attributes;
  if (groups.error == 0) {
    const TOKEN_GROUPS* g = groups.as<TOKEN_GROUPS>();
    for (DWORD i = 0; i < g->GroupCount; ++i) facts.group_attributes.push_back(g->Groups[i].Attributes);
  }

  const TokenBlock restricted = read_token(token, TokenRestrictedSids);
  WellKnownSid null_sid(WinNullSid);
  facts.restricted_error = restricted.error;
  facts.null_sid_error = null_sid.error;
  if (restricted.error == 0 && null_sid.error == 0) {
    const TOKEN_GROUPS* r = restricted.as<TOKEN_GROUPS>();
    facts.restricted_count = r->GroupCount;
    facts.restricted_first_is_null = r->GroupCount > 0 && EqualSid(r->Groups[0].Sid, null_sid.sid());
  }

  const TokenBlock privileges = read_token(token, TokenPrivileges);
  facts.privileges_error = privileges.error;
  if (privileges.error == 0) {
    const TOKEN_PRIVILEGES* p = privileges.as<TOKEN_PRIVILEGES>();
    for (DWORD i = 0; i < p->PrivilegeCount; ++i)
      facts.privileges.push_back({p->Privileges[i].Luid.LowPart, p->Privileges[i].Luid.HighPart});
  }
  return facts;
}

std::string CheckProcessToken(HANDLE token) { return process_token_verdict(read_token_facts(token)); }

std::string CheckAppContainer(HANDLE token) {
  const WindowsVersion& v = windows_version();
  if (v.level == 0) return {};
  const PSID expected = expected_container_sid();
  AppContainerFacts facts;
  facts.attributes_read = v.level >= 2;
  TokenBlock blocks[4] = {read_token(token, TokenIsAppContainer), read_token(token, TokenAppContainerSid),
                          read_token(token, TokenCapabilities), {}};
  if (facts.attributes_read) blocks[3] = read_token(token, TokenSecurityAttributes);
  for (int i = 0; i < 4; ++i) {
    facts.errors[i] = blocks[i].error;
    facts.sizes[i] = blocks[i].size;
  }
  if (blocks[0].size >= 4) facts.is_container = *blocks[0].as<DWORD>() != 0;
  if (blocks[1].size >= 8) {
    const PSID sid = blocks[1].as<TOKEN_APPCONTAINER_INFORMATION>()->TokenAppContainer;
    facts.sid_is_helpers = sid != nullptr && expected != nullptr && EqualSid(sid, expected);
  }
  if (blocks[2].size >= 4) facts.capabilities = blocks[2].as<TOKEN_GROUPS>()->GroupCount;
  const auto* bytes = static_cast<const std::uint8_t*>(blocks[3].data());
  facts.attributes = std::span(bytes, blocks[3].size);
  facts.attributes_base = reinterpret_cast<std::uintptr_t>(bytes);
  return app_container_verdict(facts);
}

std::string CheckJob() {
  BOOL in_job = FALSE;
  if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job)) return last_error_failure("IsProcessInJob");
  if (!in_job) return "the process is not in a job";
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr) ||
      !QueryInformationJobObject(nullptr, JobObjectBasicUIRestrictions, &ui, sizeof ui, nullptr)) {
    return last_error_failure("QueryInformationJobObject");
  }
  return job_verdict(limits.BasicLimitInformation.LimitFlags, limits.BasicLimitInformation.ActiveProcessLimit,
                     ui.UIRestrictionsClass, windows_version());
}

std::string CheckMitigationPolicies() {
  static const std::vector<MitigationPolicy> expected = expected_mitigation_policies(windows_version());
  const MitigationQuery query = mitigation_query();
  for (const MitigationPolicy& policy : expected) {
    std::uint64_t value = 0;
    if (query == nullptr || !query(GetCurrentProcess(), static_cast<int>(policy.number), &value, policy.size)) {
      const DWORD e = query == nullptr ? ERROR_PROC_NOT_FOUND : GetLastError();
      return "GetProcessMitigationPolicy(" + std::to_string(policy.number) + ") failed: error " + std::to_string(e);
    }
    if (std::string reason = mitigation_verdict(policy, static_cast<std::uint32_t>(value)); !reason.empty()) {
      return reason;
    }
  }
  return {};
}

std::string EnableHeapTerminationOnCorruption() {
  if (!HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0)) {
    return last_error_failure("HeapSetInformation");
  }
  return {};
}

namespace {

using GetUserObjectInformation = BOOL(WINAPI*)(HANDLE, int, PVOID, DWORD, LPDWORD);

// The object's name, or the error that kept it from being read.
DWORD read_user_object_name(GetUserObjectInformation get, HANDLE object, std::wstring& name) {
  DWORD needed = 0;
  get(object, UOI_NAME, nullptr, 0, &needed);
  if (needed == 0) return GetLastError();
  std::vector<wchar_t> buffer(needed / sizeof(wchar_t) + 1, L'\0');
  if (!get(object, UOI_NAME, buffer.data(), needed, &needed)) return GetLastError();
  name.assign(buffer.data());
  return 0;
}

}  // namespace

std::string CheckOwnDesktop() {
  constexpr const char* kNotOwn = "the widget helper is not on its own desktop";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  if (startup.lpDesktop == nullptr) return kNotOwn;
  const std::wstring desktop_name(startup.lpDesktop);
  const std::u16string given(desktop_name.begin(), desktop_name.end());
  if (!own_desktop_name(given)) return kNotOwn;

  // user32 is loaded only here, and only from the system folder; it stays loaded.
  const HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (user32 == nullptr) return last_error_failure("LoadLibraryExW");
  void* functions[4];
  const char* names[4] = {"GetDesktopWindow", "GetProcessWindowStation", "GetThreadDesktop",
                          "GetUserObjectInformationW"};
  for (int i = 0; i < 4; ++i) {
    functions[i] = reinterpret_cast<void*>(GetProcAddress(user32, names[i]));
    if (functions[i] == nullptr) return std::string(names[i]) + " is not available";
  }
  const auto desktop_window = reinterpret_cast<HWND(WINAPI*)()>(functions[0]);
  const auto process_station = reinterpret_cast<HANDLE(WINAPI*)()>(functions[1]);
  const auto thread_desktop = reinterpret_cast<HANDLE(WINAPI*)(DWORD)>(functions[2]);
  const auto get_info = reinterpret_cast<GetUserObjectInformation>(functions[3]);
  if (desktop_window() == nullptr) return last_error_failure("GetDesktopWindow");
  const HANDLE station = process_station();
  if (station == nullptr) return last_error_failure("GetProcessWindowStation");
  const HANDLE desktop = thread_desktop(GetCurrentThreadId());
  if (desktop == nullptr) return last_error_failure("GetThreadDesktop");
  std::wstring station_name, own_name;
  if (DWORD e = read_user_object_name(get_info, station, station_name); e != 0) {
    return FormatApiFailure("GetUserObjectInformationW", e);
  }
  if (DWORD e = read_user_object_name(get_info, desktop, own_name); e != 0) {
    return FormatApiFailure("GetUserObjectInformationW", e);
  }
  const std::wstring joined = station_name + L"\\" + own_name;
  if (CompareStringOrdinal(joined.c_str(), static_cast<int>(joined.size()), desktop_name.c_str(),
                           static_cast<int>(desktop_name.size()), TRUE) != CSTR_EQUAL) {
    return kNotOwn;
  }
  return {};
}

namespace {

std::string windows7_checks() {
  if (std::string r = PrepareLockdownCheck(); !r.empty()) return r;
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return last_error_failure("OpenProcessToken");
  using Step = std::string (*)();
  for (Step step : {EnableHeapTerminationOnCorruption, CheckOwnDesktop, CheckThreadAndRegistry}) {
    if (std::string r = step(); !r.empty()) return r;
  }
  if (std::string r = CheckProcessToken(token.get()); !r.empty()) return r;
  return CheckJob();
}

std::string windows8_checks() {
  for (auto step : {PrepareLockdownCheck, CheckThreadAndRegistry}) {
    if (std::string r = step(); !r.empty()) return r;
  }
  // GetCurrentProcessToken's pseudo-handle: never closed.
  const HANDLE token = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
  if (std::string r = CheckProcessToken(token); !r.empty()) return r;
  if (std::string r = CheckAppContainer(token); !r.empty()) return r;
  if (std::string r = CheckJob(); !r.empty()) return r;
  return CheckMitigationPolicies();
}

}  // namespace
}  // namespace platform::win32

namespace platform {

std::string CheckLockdown() {
  using namespace win32;
  const WindowsVersion& v = windows_version();
  std::string reason;
  if (!v.supported) {
    reason = "the widget helper needs Windows 7 SP1 or later";
  } else {
    reason = v.level == 0 ? windows7_checks() : windows8_checks();
  }
  if (reason.empty()) return {};
  return std::string(kNotSandboxedPrefix) + reason;
}

}  // namespace platform
