// A stand-in for the messenger client in the Windows end-to-end tests. On
// start it appends one line to the file named by QM_FAKE_CLIENT_JOURNAL:
// its arguments after the program name, each followed by '|', then
// "cwd=" and its working folder (UTF-8). A first argument "--mode=exit:<ms>"
// ends it after that many milliseconds, "--mode=hang" never ends it.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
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
  wchar_t journal[MAX_PATH];
  if (GetEnvironmentVariableW(L"QM_FAKE_CLIENT_JOURNAL", journal, MAX_PATH) > 0) {
    HANDLE f = CreateFileW(journal, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD n = 0;
      WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
      CloseHandle(f);
    }
  }
  const std::wstring mode = count > 1 ? words[1] : L"";
  LocalFree(words);
  if (mode.rfind(L"--mode=exit:", 0) == 0) {
    Sleep(static_cast<DWORD>(std::wcstoul(mode.c_str() + 12, nullptr, 10)));
  } else if (mode == L"--mode=hang") {
    for (;;) Sleep(1000);
  }
  return 0;
}
