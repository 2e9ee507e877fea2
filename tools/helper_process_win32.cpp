// Starting a helper on Windows the way the client does: a byte-mode named
// pipe, its client end opened for overlapped I/O and inherited as the only
// handle besides standard error, and its value as the one argument.
#include "tools/helper_process.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tools {
namespace {

HANDLE as_handle(SystemHandle h) { return reinterpret_cast<HANDLE>(h); }
SystemHandle as_value(HANDLE h) { return reinterpret_cast<SystemHandle>(h); }

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// One word of a command line, quoted by the rules CommandLineToArgvW reads.
std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

void close_handle(SystemHandle& h) {
  if (h != -1 && h != 0) CloseHandle(as_handle(h));
  h = -1;
}

// One overlapped transfer on the client's end, which a set stop event breaks
// off; false at the pipe's end, on failure or when stopped.
bool transfer(HANDLE h, bool write, void* buffer, DWORD n, DWORD& done, HANDLE stop = nullptr) {
  OVERLAPPED o{};
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (o.hEvent == nullptr) return false;
  BOOL ok = write ? WriteFile(h, buffer, n, nullptr, &o) : ReadFile(h, buffer, n, nullptr, &o);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    if (stop != nullptr) {
      const HANDLE waits[2] = {o.hEvent, stop};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) CancelIoEx(h, &o);
    }
    ok = TRUE;
  }
  ok = ok && GetOverlappedResult(h, &o, &done, TRUE);
  CloseHandle(o.hEvent);
  return ok && done > 0;
}

}  // namespace

std::optional<HelperProcess> start_helper(const std::string& program, const std::vector<std::string>& args,
                                          SystemHandle inherit_fd, bool) {
  static std::atomic<unsigned> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\quillmar-widget-helper-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++);
  // The client's end: duplex, byte mode, one instance.
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return std::nullopt;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  HANDLE err_read = nullptr, err_write = nullptr;
  if (client == INVALID_HANDLE_VALUE || !CreatePipe(&err_read, &err_write, &inheritable, 0)) {
    if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
    CloseHandle(server);
    return std::nullopt;
  }
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE inherited = client;
  if (inherit_fd != -1) {
    inherited = as_handle(inherit_fd);
    SetHandleInformation(inherited, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  const std::string value = std::to_string(static_cast<unsigned long long>(as_value(inherited)));
  std::wstring command = quoted(widen(program));
  for (const std::string& a : args) {
    std::string s = a;
    const std::size_t at = s.find("{fd}");
    if (at != std::string::npos) s.replace(at, 4, value);
    command += L" " + quoted(widen(s));
  }

  // Only the channel and standard error reach the helper.
  HANDLE handles[2] = {inherited, err_write};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::uint8_t> list_storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  bool started = InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                 UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles,
                                           nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdError = err_write;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION info{};
  if (started) {
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                             nullptr, &startup.StartupInfo, &info) != FALSE;
    DeleteProcThreadAttributeList(list);
  }
  CloseHandle(client);  // the helper holds its own copy now
  CloseHandle(err_write);
  if (!started) {
    CloseHandle(server);
    CloseHandle(err_read);
    return std::nullopt;
  }
  CloseHandle(info.hThread);
  return HelperProcess{as_value(info.hProcess), as_value(server), as_value(err_read), info.dwProcessId};
}

bool write_all(SystemHandle handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!transfer(as_handle(handle), true, const_cast<char*>(bytes.data() + done), chunk, n)) return false;
    done += n;
  }
  return true;
}

namespace {

// Bytes a reader thread collects from a handle until its end, or until
// stopped (overlapped handles only).
struct Collector {
  std::mutex lock;
  std::string bytes;
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread;

  Collector(HANDLE h, bool overlapped) {
    thread = std::thread([this, h, overlapped] {
      char buffer[65536];
      for (;;) {
        DWORD n = 0;
        const bool got = overlapped ? transfer(h, false, buffer, sizeof buffer, n, stop)
                                    : ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0;
        if (!got) break;
        std::lock_guard<std::mutex> g(lock);
        bytes.append(buffer, n);
        last = std::chrono::steady_clock::now();
      }
    });
  }
  ~Collector() {
    if (thread.joinable()) thread.join();
    CloseHandle(stop);
  }
  std::string take() {
    std::lock_guard<std::mutex> g(lock);
    return bytes;
  }
  bool quiet_for(std::chrono::milliseconds span) {
    std::lock_guard<std::mutex> g(lock);
    return std::chrono::steady_clock::now() - last >= span;
  }
  bool any() {
    std::lock_guard<std::mutex> g(lock);
    return !bytes.empty();
  }
};

}  // namespace

std::string read_frames(SystemHandle handle, std::size_t count) {
  std::string out;
  read_more_frames(handle, count, out);
  return out;
}

void read_more_frames(SystemHandle handle, std::size_t count, std::string& out) {
  char buffer[65536];
  while (parse_frames(out).size() < count) {
    DWORD n = 0;
    if (!transfer(as_handle(handle), false, buffer, sizeof buffer, n)) break;
    out.append(buffer, n);
  }
}

HelperExit finish_helper(HelperProcess& process, bool close_after) {
  HelperExit result;
  const HANDLE helper = as_handle(process.pid);
  {
    Collector output(as_handle(process.channel), true);
    Collector errors(as_handle(process.stderr_fd), false);
    if (close_after) {
      // Until the helper ends by itself or has been quiet for a moment; then
      // the client's end goes, which the helper reads as the end of the stream.
      // Before its first byte the moment is longer: a loaded machine can take
      // well over the short one to start the helper under wine.
      using namespace std::chrono_literals;
      const auto quiet = [&] {
        const std::chrono::milliseconds span = output.any() || errors.any() ? 400ms : 5000ms;
        return output.quiet_for(span) && errors.quiet_for(span);
      };
      while (WaitForSingleObject(helper, 20) == WAIT_TIMEOUT && !quiet()) {
      }
      SetEvent(output.stop);
      output.thread.join();
      close_handle(process.channel);
    }
    WaitForSingleObject(helper, INFINITE);
    // The helper's ends closed with it, so both collectors have seen their end.
    if (output.thread.joinable()) output.thread.join();
    errors.thread.join();
    result.output = output.take();
    result.stderr_text = errors.take();
  }
  DWORD code = 0;
  GetExitCodeProcess(helper, &code);
  result.exit_code = static_cast<int>(code);
  close_handle(process.channel);
  close_handle(process.stderr_fd);
  close_handle(process.pid);
  return result;
}

std::optional<double> process_tree_cpu_ms(unsigned long) { return std::nullopt; }

}  // namespace tools
