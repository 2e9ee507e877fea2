// A stand-in for the messenger client in the Windows end-to-end tests. On
// start it appends one line to the file named by QM_FAKE_CLIENT_JOURNAL:
// its arguments after the program name, each followed by '|', then
// "cwd=" and its working folder (UTF-8). Once the line is written it
// releases the semaphore named by QM_FAKE_CLIENT_STARTED, so that a test
// waits on the start itself rather than on a guess of how long it takes.
// A first argument "--mode=wait" ends it once the event named by
// QM_FAKE_CLIENT_RELEASE is set; "--mode=hang" never ends it.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The value of an environment variable, or an empty text.
std::wstring variable(const wchar_t* name) {
  wchar_t value[MAX_PATH] = L"";
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(value) : std::wstring();
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string line;
  for (int i = 1; i < count; ++i) line += utf8(words[i]) + "|";
  wchar_t cwd[MAX_PATH] = L"";
  GetCurrentDirectoryW(MAX_PATH, cwd);
  line += "cwd=" + utf8(cwd) + "\n";
  const std::wstring journal = variable(L"QM_FAKE_CLIENT_JOURNAL");
  if (!journal.empty()) {
    HANDLE f = CreateFileW(journal.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD n = 0;
      WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
      CloseHandle(f);
    }
  }
  const std::wstring started = variable(L"QM_FAKE_CLIENT_STARTED");
  if (!started.empty()) {
    if (HANDLE s = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, started.c_str())) {
      ReleaseSemaphore(s, 1, nullptr);
      CloseHandle(s);
    }
  }
  const std::wstring mode = count > 1 ? words[1] : L"";
  LocalFree(words);
  if (mode == L"--mode=wait") {
    const std::wstring release = variable(L"QM_FAKE_CLIENT_RELEASE");
    HANDLE e = release.empty() ? nullptr : OpenEventW(SYNCHRONIZE, FALSE, release.c_str());
    if (e == nullptr) return 3;
    WaitForSingleObject(e, INFINITE);
    CloseHandle(e);
  } else if (mode == L"--mode=hang") {
    for (;;) Sleep(1000);
  }
  return 0;
}
