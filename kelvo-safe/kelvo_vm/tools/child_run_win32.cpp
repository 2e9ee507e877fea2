#include <windows.h>

#include <mutex>
#include <thread>

#include "kelvo-safe/kelvo_vm/tools/child_run.h"

namespace kelvo::t262 {
namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Appends one word to a command line, quoted so that CommandLineToArgvW
// (and the C runtime's argument reading) gives it back unchanged.
void append_word(std::wstring& line, const std::wstring& word) {
  if (!line.empty()) line += L' ';
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      // Backslashes before a quote are doubled and the quote escaped.
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Reads a pipe to its end, keeping at most 1 MiB.
void drain(HANDLE pipe, std::string& sink) {
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
    if (sink.size() < (1u << 20)) sink.append(buf, n);
  }
}

// Inheritable handles exist only while one child is created: a child that
// another thread starts meanwhile would inherit this run's pipe ends and
// hold them open until it exits.
std::mutex creation;

}  // namespace

ChildRun run_child(const std::vector<std::string>& args, double timeout_seconds) {
  ChildRun r;
  std::wstring line;
  for (const std::string& a : args) append_word(line, widen(a));
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  PROCESS_INFORMATION info{};
  bool created = false;
  {
    std::lock_guard<std::mutex> lock(creation);
    if (CreatePipe(&out_read, &out_write, &inherit, 0) && CreatePipe(&err_read, &err_write, &inherit, 0)) {
      SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
      SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
      HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = nul;
      startup.hStdOutput = out_write;
      startup.hStdError = err_write;
      created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &info) != 0;
      if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    }
    if (out_write) CloseHandle(out_write);
    if (err_write) CloseHandle(err_write);
  }
  if (!created) {
    if (out_read) CloseHandle(out_read);
    if (err_read) CloseHandle(err_read);
    return r;
  }
  r.started = true;
  CloseHandle(info.hThread);
  std::thread err_reader(drain, err_read, std::ref(r.err));
  std::thread out_reader(drain, out_read, std::ref(r.out));
  const DWORD limit = static_cast<DWORD>(timeout_seconds * 1000);
  if (WaitForSingleObject(info.hProcess, limit) != WAIT_OBJECT_0) {
    r.timed_out = true;
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, INFINITE);
  }
  out_reader.join();
  err_reader.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  if (!r.timed_out) {
    // An unhandled exception ends a process with its code (0xC0000005 and
    // the like) as the exit status.
    if ((code & 0xF0000000u) == 0xC0000000u) {
      r.crash = code;
    } else {
      r.exited = true;
      r.status = static_cast<int>(code);
    }
  }
  return r;
}

void disable_core_files() {
  // No error dialog for a child that crashes; it ends with its exception code.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

unsigned long current_process_id() { return GetCurrentProcessId(); }

}  // namespace kelvo::t262
