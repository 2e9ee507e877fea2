#include "updater/platform/win32_platform.h"

#include <windows.h>
#include <dbghelp.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdlib>
#include <utility>

namespace updater {
namespace {

// The core's text and the system's wide text are the same UTF-16 units.
const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
std::u16string fromWide(const wchar_t* s, size_t n) { return std::u16string(reinterpret_cast<const char16_t*>(s), n); }
std::u16string fromWide(const wchar_t* s) { return fromWide(s, wcslen(s)); }

HANDLE handleOf(int64_t id) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(id)); }
int64_t idOf(HANDLE h) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(h)); }
HKEY keyOf(RegistryKey k) { return reinterpret_cast<HKEY>(static_cast<intptr_t>(k.id)); }

uint32_t lastError() { return GetLastError(); }
uint32_t ok(BOOL done) { return done ? 0 : lastError(); }

// A handle or a token closed on every road out.
struct Closer {
  HANDLE h = nullptr;
  ~Closer() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// A COM interface released on every road out.
template <typename T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { reset(); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T** out() {
    reset();
    return &p;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }
  T* operator->() const { return p; }
};

// The user of a token, copied out.
bool tokenUser(HANDLE token, std::vector<uint8_t>& sid) {
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<uint64_t> buffer((needed + 7) / 8);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed)) return false;
  const PSID user = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  sid.resize(GetLengthSid(user));
  return CopySid(static_cast<DWORD>(sid.size()), sid.data(), user) != FALSE;
}

CrashHandler g_crashHandler = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

LONG WINAPI crashFilter(EXCEPTION_POINTERS* pointers) {
  CrashInfo info;
  info.signal = static_cast<int>(pointers->ExceptionRecord->ExceptionCode);
  info.faultAddress = reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress);
  info.context = pointers;
  if (g_crashHandler) g_crashHandler(info);
  return g_previousFilter ? g_previousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool Win32Platform::restrictLibrarySearch() {
  HMODULE kernel = LoadLibraryW(L"kernel32.dll");
  if (kernel == nullptr) return false;
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const auto set = reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  return set != nullptr && set(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

uint32_t Win32Platform::executablePath(std::u16string& out) {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0) return lastError();
  if (n >= buffer.size()) return win::kFilenameTooLong;
  out = fromWide(buffer.data(), n);
  return 0;
}

bool Win32Platform::commandLineWords(std::vector<std::u16string>& out) {
  out.clear();
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return false;
  for (int i = 0; i < count; ++i) out.push_back(fromWide(words[i]));
  LocalFree(words);
  return true;
}

DirListing Win32Platform::listDirectory(const std::u16string& folder, const std::u16string& pattern) {
  DirListing result;
  std::u16string query = folder;
  if (!query.empty() && query.back() != u'\\') query += u'\\';
  query += pattern;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileExW(wide(query), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    result.firstError = lastError();
    return result;
  }
  do {
    DirEntry entry;
    entry.name = fromWide(found.cFileName);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      entry.kind = EntryKind::link;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entry.kind = EntryKind::directory;
    }
    result.entries.push_back(std::move(entry));
  } while (FindNextFileW(find, &found));
  result.endError = lastError();
  FindClose(find);
  return result;
}

uint32_t Win32Platform::openReadExisting(const std::u16string& path, FileHandle& out) {
  HANDLE h = CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastError();
  out.id = idOf(h);
  return 0;
}

uint32_t Win32Platform::readFile(FileHandle h, void* buffer, uint32_t size, uint32_t& got) {
  got = 0;
  auto* p = static_cast<char*>(buffer);
  while (got < size) {
    DWORD n = 0;
    if (!ReadFile(handleOf(h.id), p + got, size - got, &n, nullptr)) return lastError();
    if (n == 0) break;
    got += n;
  }
  return 0;
}

uint32_t Win32Platform::createAlways(const std::u16string& path, FileHandle& out) {
  // Read access too: the crash dump writer reads back what it wrote.
  HANDLE h = CreateFileW(wide(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastError();
  out.id = idOf(h);
  return 0;
}

uint32_t Win32Platform::writeFile(FileHandle h, const void* data, uint32_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD n = 0;
    if (!WriteFile(handleOf(h.id), p, size, &n, nullptr)) return lastError();
    if (n == 0) return win::kDiskFull;
    p += n;
    size -= n;
  }
  return 0;
}

uint32_t Win32Platform::flushFile(FileHandle h) { return ok(FlushFileBuffers(handleOf(h.id))); }

void Win32Platform::closeFile(FileHandle h) {
  if (h.valid()) CloseHandle(handleOf(h.id));
}

uint32_t Win32Platform::deleteFile(const std::u16string& path) { return ok(DeleteFileW(wide(path))); }

uint32_t Win32Platform::copyFile(const std::u16string& from, const std::u16string& to) {
  return ok(CopyFileW(wide(from), wide(to), FALSE));
}

uint32_t Win32Platform::moveReplace(const std::u16string& from, const std::u16string& to) {
  return ok(MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING));
}

uint32_t Win32Platform::moveNoReplace(const std::u16string& from, const std::u16string& to) {
  return ok(MoveFileExW(wide(from), wide(to), 0));
}

uint32_t Win32Platform::deleteAtReboot(const std::u16string& path) {
  return ok(MoveFileExW(wide(path), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
}

uint32_t Win32Platform::createDirectory(const std::u16string& path) { return ok(CreateDirectoryW(wide(path), nullptr)); }

uint32_t Win32Platform::removeDirectory(const std::u16string& path) { return ok(RemoveDirectoryW(wide(path))); }

uint32_t Win32Platform::removeTree(const std::u16string& path) {
  // The path with two terminating NULs; silent, no confirmation, no error
  // box and no recycle bin.
  if (path.size() + 2 > 4096) return win::kFilenameTooLong;
  std::u16string from = path;
  from.push_back(u'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = wide(from);
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  const int result = SHFileOperationW(&operation);
  if (result != 0) return static_cast<uint32_t>(result);
  return operation.fAnyOperationsAborted ? win::kAccessDenied : 0;
}

bool Win32Platform::isDirectory(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32Platform::sameFile(const std::u16string& a, const std::u16string& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::u16string* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    Closer file{CreateFileW(wide(*paths[i]), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.h, &info[i])) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

uint32_t Win32Platform::currentDirectory(std::u16string& out) {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetFullPathNameW(L".", static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (n == 0) return lastError();
  if (n >= buffer.size()) return win::kFilenameTooLong;
  out = fromWide(buffer.data(), n);
  return 0;
}

uint32_t Win32Platform::currentProcessId() { return GetCurrentProcessId(); }
uint32_t Win32Platform::currentThreadId() { return GetCurrentThreadId(); }

uint32_t Win32Platform::openProcess(uint32_t pid, bool withTerminate, ProcessHandle& out) {
  const DWORD access = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | (withTerminate ? PROCESS_TERMINATE : 0);
  HANDLE h = OpenProcess(access, FALSE, pid);
  if (h == nullptr) return lastError();
  out.id = idOf(h);
  return 0;
}

uint32_t Win32Platform::processCreationTime(ProcessHandle h, uint64_t& out) {
  FILETIME creation, exit, kernel, user;
  if (!GetProcessTimes(handleOf(h.id), &creation, &exit, &kernel, &user)) return lastError();
  out = (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
  return 0;
}

bool Win32Platform::processIsClient(ProcessHandle h, const std::u16string& imagePath) {
  std::vector<wchar_t> image(32768);
  DWORD n = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(handleOf(h.id), 0, image.data(), &n)) return false;
  if (CompareStringOrdinal(image.data(), static_cast<int>(n), wide(imagePath), static_cast<int>(imagePath.size()),
                           TRUE) != CSTR_EQUAL) {
    return false;
  }
  // Under the current user: the two tokens name the same user.
  Closer theirs, mine;
  if (!OpenProcessToken(handleOf(h.id), TOKEN_QUERY, &theirs.h)) return false;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &mine.h)) return false;
  std::vector<uint8_t> a, b;
  return tokenUser(theirs.h, a) && tokenUser(mine.h, b) && EqualSid(a.data(), b.data());
}

WaitResult Win32Platform::waitProcess(ProcessHandle h, uint32_t milliseconds) {
  switch (WaitForSingleObject(handleOf(h.id), milliseconds)) {
    case WAIT_OBJECT_0: return {WaitOutcome::signaled, 0};
    case WAIT_TIMEOUT: return {WaitOutcome::timeout, 0};
    default: return {WaitOutcome::failed, lastError()};
  }
}

uint32_t Win32Platform::terminateProcess(ProcessHandle h, uint32_t exitCode) {
  return ok(TerminateProcess(handleOf(h.id), exitCode));
}

void Win32Platform::closeProcess(ProcessHandle h) {
  if (h.valid()) CloseHandle(handleOf(h.id));
}

void Win32Platform::sleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

bool Win32Platform::isElevated() {
  Closer token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.h, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
}

LocalTime Win32Platform::localTime() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

bool Win32Platform::environment(const std::u16string& name, std::u16string& out) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(wide(name), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return false;
    if (n < buffer.size()) {
      out = fromWide(buffer.data(), n);
      return true;
    }
    buffer.resize(n);
  }
}

uint32_t Win32Platform::regOpenKey(const std::u16string& path, RegistryKey& out) {
  HKEY key = nullptr;
  const LSTATUS s = RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  if (s != ERROR_SUCCESS) return static_cast<uint32_t>(s);
  out.id = static_cast<int64_t>(reinterpret_cast<intptr_t>(key));
  return 0;
}

uint32_t Win32Platform::regQuery(RegistryKey key, const std::u16string& name, RegType& type, std::vector<uint8_t>& data,
                                 uint32_t capacityBytes) {
  data.assign(capacityBytes, 0);
  DWORD kind = REG_NONE, size = capacityBytes;
  const LSTATUS s = RegQueryValueExW(keyOf(key), wide(name), nullptr, &kind, data.data(), &size);
  if (s != ERROR_SUCCESS) {
    data.clear();
    return static_cast<uint32_t>(s);
  }
  data.resize(size);
  type = static_cast<RegType>(kind);
  return 0;
}

uint32_t Win32Platform::regSetString(RegistryKey key, const std::u16string& name, const std::u16string& text) {
  const auto bytes = static_cast<DWORD>(text.size() * sizeof(char16_t));
  return static_cast<uint32_t>(
      RegSetValueExW(keyOf(key), wide(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), bytes));
}

void Win32Platform::regClose(RegistryKey key) {
  if (key.valid()) RegCloseKey(keyOf(key));
}

BoxAnswer Win32Platform::messageBox(const std::u16string& text, const std::u16string& caption, BoxKind kind) {
  const UINT type = MB_ICONERROR | (kind == BoxKind::errorRetryCancel ? MB_RETRYCANCEL : 0);
  switch (MessageBoxW(nullptr, wide(text), wide(caption), type)) {
    case IDRETRY: return BoxAnswer::retry;
    case IDCANCEL: return BoxAnswer::cancel;
    default: return kind == BoxKind::errorRetryCancel ? BoxAnswer::cancel : BoxAnswer::ok;
  }
}

bool Win32Platform::systemMessage(uint32_t code, std::u16string& out) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 nullptr, code, 0x0400, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return false;
  out = fromWide(text, n);
  LocalFree(text);
  return true;
}

void Win32Platform::shellExecute(const std::u16string& path, const std::u16string& parameters,
                                 const std::u16string& directory) {
  ShellExecuteW(nullptr, nullptr, wide(path), wide(parameters), directory.empty() ? nullptr : wide(directory),
                SW_SHOWNORMAL);
}

ShellLaunchResult Win32Platform::shellLaunchUnelevated(const std::u16string& path, const std::u16string& arguments,
                                                       const std::u16string& directory) {
  if (FAILED(CoInitialize(nullptr))) return {ShellStep::comInit, 0};
  ShellLaunchResult result;
  {
    Com<IShellDispatch2> shell;
    {
      Com<IShellWindows> windows;
      Com<IDispatch> desktop, background, application;
      Com<IServiceProvider> services;
      Com<IShellBrowser> browser;
      Com<IShellView> view;
      Com<IShellFolderViewDual> folderView;
      VARIANT location{}, root{};
      VariantInit(&location);
      VariantInit(&root);
      location.vt = VT_I4;
      location.lVal = CSIDL_DESKTOP;
      long window = 0;
      if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.out_void())) ||
          windows.p == nullptr) {
        result.step = ShellStep::shellWindows;
      } else if (FAILED(windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.out())) ||
                 desktop.p == nullptr) {
        result.step = ShellStep::desktopWindow;
      } else if (FAILED(desktop->QueryInterface(IID_IServiceProvider, services.out_void())) ||
                 FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.out_void()))) {
        result.step = ShellStep::desktopBrowser;
      } else if (FAILED(browser->QueryActiveShellView(view.out())) || view.p == nullptr) {
        result.step = ShellStep::desktopView;
      } else if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.out_void())) ||
                 background.p == nullptr) {
        result.step = ShellStep::automationObject;
      } else if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.out_void())) ||
                 FAILED(folderView->get_Application(application.out())) || application.p == nullptr) {
        result.step = ShellStep::shellApplication;
      } else if (FAILED(application->QueryInterface(IID_IShellDispatch2, shell.out_void()))) {
        result.step = ShellStep::notScriptable;
      }
    }
    if (result.step == ShellStep::ok) {
      BSTR file = SysAllocString(wide(path)), args = SysAllocString(wide(arguments)),
           folder = SysAllocString(wide(directory)), verb = SysAllocString(L"open");
      if (!file || !args || !folder || !verb) {
        result.step = ShellStep::allocStrings;
      } else {
        VARIANT vArgs{}, vFolder{}, vVerb{}, vShow{};
        vArgs.vt = VT_BSTR;
        vArgs.bstrVal = args;
        vFolder.vt = VT_BSTR;
        vFolder.bstrVal = folder;
        vVerb.vt = VT_BSTR;
        vVerb.bstrVal = verb;
        vShow.vt = VT_I4;
        vShow.lVal = SW_SHOWNORMAL;
        const HRESULT hr = shell->ShellExecute(file, vArgs, vFolder, vVerb, vShow);
        if (hr != S_OK) result = {ShellStep::execute, static_cast<uint32_t>(hr)};
      }
      for (BSTR s : {file, args, folder, verb})
        if (s) SysFreeString(s);
    }
  }
  CoUninitialize();
  return result;
}

void Win32Platform::installCrashHandler(CrashHandler handler) {
  g_crashHandler = handler;
  g_previousFilter = SetUnhandledExceptionFilter(&crashFilter);
}

void Win32Platform::writeCrashRecord(FileHandle file, const CrashInfo& info) {
  // Bound at crash time; the library search is limited to the system folder by then.
  HMODULE dbghelp = LoadLibraryW(L"DBGHELP.DLL");
  if (dbghelp == nullptr) return;
  using WriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                  PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
  const auto write = reinterpret_cast<WriteDump>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  if (write == nullptr) return;
  MINIDUMP_EXCEPTION_INFORMATION exception{};
  exception.ThreadId = GetCurrentThreadId();
  exception.ExceptionPointers = static_cast<EXCEPTION_POINTERS*>(const_cast<void*>(info.context));
  exception.ClientPointers = TRUE;
  write(GetCurrentProcess(), GetCurrentProcessId(), handleOf(file.id), MiniDumpWithDataSegs,
        info.context ? &exception : nullptr, nullptr, nullptr);
}

void Win32Platform::abortProcess() {
  // As abort() ends a Windows program, without its message box.
  TerminateProcess(GetCurrentProcess(), 3);
  std::_Exit(3);
}

}  // namespace updater
