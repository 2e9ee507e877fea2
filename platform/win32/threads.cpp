// Threads over CreateThread with a stack reservation, named with
// SetThreadDescription; address waits over WaitOnAddress; the monotonic
// clock over the performance counter.
#include "platform/threads/threads.h"

#include <windows.h>

#include <memory>

#include "platform/win32/handle.h"

namespace platform {
namespace {

struct Start {
  void (*entry)(void*);
  void* arg;
  std::wstring name;
};

DWORD WINAPI thread_main(LPVOID p) {
  std::unique_ptr<Start> start(static_cast<Start*>(p));
  // Looked up at run time: systems before Windows 10 1607 lack it, and a
  // naming failure never fails the thread.
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto describe = win32::module_function<Describe>(L"kernel32.dll", "SetThreadDescription");
  if (describe != nullptr && !start->name.empty()) (void)describe(GetCurrentThread(), start->name.c_str());
  const auto entry = start->entry;
  void* const arg = start->arg;
  start.reset();
  entry(arg);
  return 0;
}

int sys_create_thread(std::size_t stack_size, const char* name, void (*entry)(void*), void* arg, ThreadHandle* out) {
  auto start = std::make_unique<Start>(Start{entry, arg, win32::widen(name ? name : "")});
  const HANDLE h =
      CreateThread(nullptr, stack_size, thread_main, start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == nullptr) return static_cast<int>(GetLastError());  // the record goes with start
  start.release();  // the thread owns it now
  *out = win32::from_handle(h);
  return 0;
}

void sys_join_thread(ThreadHandle handle) {
  win32::UniqueHandle h(win32::to_handle(handle));
  WaitForSingleObject(h.get(), INFINITE);
}

void sys_detach_thread(ThreadHandle handle) { CloseHandle(win32::to_handle(handle)); }

void sys_wait_on_address(const std::atomic<std::uint32_t>* address, std::uint32_t expected, std::uint32_t timeout_ms) {
  // kWaitForever is INFINITE.
  WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(address), &expected, sizeof expected, timeout_ms);
}

void sys_wake_by_address_single(const std::atomic<std::uint32_t>* address) {
  WakeByAddressSingle(const_cast<std::atomic<std::uint32_t>*>(address));
}

MonotonicInstant sys_monotonic_now() {
  static const std::uint64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<std::uint64_t>(f.QuadPart);
  }();
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  const auto counter = static_cast<std::uint64_t>(c.QuadPart);
  return {counter / frequency, static_cast<std::uint32_t>((counter % frequency) * 1'000'000'000u / frequency)};
}

std::string sys_error_text(int code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", n);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(code);
  return win32::narrow(message);
}

constexpr ThreadApi kSystem{sys_create_thread,          sys_join_thread,   sys_detach_thread, sys_wait_on_address,
                            sys_wake_by_address_single, sys_monotonic_now, sys_error_text};

}  // namespace

const ThreadApi& system_thread_api() { return kSystem; }

}  // namespace platform
