// The host operations over the Windows calls: the pipe with overlapped I/O
// and manual-reset events, the performance counter, GetThreadTimes,
// GetTimeZoneInformation and the system-preferred generator.
#include "platform/os_api.h"

#include <windows.h>
#include <bcrypt.h>

#include "platform/win32/handle.h"

namespace platform {
namespace {

using win32::to_handle;

bool sys_restrict_library_search() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const auto set = win32::module_function<SetDirectories>(L"kernel32.dll", "SetDefaultDllDirectories");
  return set != nullptr && set(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

// 0, the current-process (-1) and current-thread pseudo-handles, and -4 to -6.
bool sys_reserved_handle(std::uint64_t value) {
  return value == 0 || value == ~std::uint64_t{0} || value == win32::from_handle(GetCurrentThread()) ||
         value == ~std::uint64_t{3} || value == ~std::uint64_t{4} || value == ~std::uint64_t{5};
}

PipeKind sys_pipe_kind(OsHandle pipe) {
  const HANDLE h = to_handle(pipe);
  if (GetFileType(h) != FILE_TYPE_PIPE) return PipeKind::not_pipe;
  DWORD flags = 0;
  if (!GetNamedPipeInfo(h, &flags, nullptr, nullptr, nullptr)) return PipeKind::query_failed;
  if (flags & PIPE_SERVER_END) return PipeKind::server_end;
  if (flags & PIPE_TYPE_MESSAGE) return PipeKind::message_mode;
  return PipeKind::client_byte;
}

bool sys_stop_inheritance(OsHandle h) { return SetHandleInformation(to_handle(h), HANDLE_FLAG_INHERIT, 0) != FALSE; }

void sys_close_handle(OsHandle h) { CloseHandle(to_handle(h)); }

bool sys_create_event(OsHandle* event) {
  const HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (h == nullptr) return false;
  *event = win32::from_handle(h);
  return true;
}

bool sys_set_event(OsHandle event) { return SetEvent(to_handle(event)) != FALSE; }

// One overlapped operation, waited for with the cancel event; whatever ends
// the wait, GetOverlappedResult waits until the system no longer writes
// into or reads from the buffer.
bool transfer(bool write, OsHandle pipe, OsHandle event, OsHandle cancel, void* buffer, std::uint32_t n,
              std::uint32_t* transferred) {
  const HANDLE p = to_handle(pipe), e = to_handle(event);
  if (!ResetEvent(e)) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = e;
  const BOOL done = write ? WriteFile(p, buffer, n, nullptr, &overlapped) : ReadFile(p, buffer, n, nullptr, &overlapped);
  if (!done) {
    if (GetLastError() != ERROR_IO_PENDING) return false;
    const HANDLE waits[2] = {to_handle(cancel), e};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) CancelIoEx(p, &overlapped);
  }
  DWORD count = 0;
  if (!GetOverlappedResult(p, &overlapped, &count, TRUE)) return false;
  *transferred = count;
  return true;
}

bool sys_pipe_read(OsHandle pipe, OsHandle event, OsHandle cancel, void* buffer, std::uint32_t n,
                   std::uint32_t* transferred) {
  return transfer(false, pipe, event, cancel, buffer, n, transferred);
}

bool sys_pipe_write(OsHandle pipe, OsHandle event, OsHandle cancel, const void* buffer, std::uint32_t n,
                    std::uint32_t* transferred) {
  return transfer(true, pipe, event, cancel, const_cast<void*>(buffer), n, transferred);
}

std::uint64_t sys_counter() {
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  return static_cast<std::uint64_t>(c.QuadPart);
}

std::uint64_t sys_counter_frequency() {
  LARGE_INTEGER f{};
  QueryPerformanceFrequency(&f);
  return static_cast<std::uint64_t>(f.QuadPart);
}

std::uint64_t ticks(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool sys_thread_times(std::uint64_t* kernel_plus_user) {
  FILETIME creation, exit, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return false;
  *kernel_plus_user = ticks(kernel) + ticks(user);
  return true;
}

TimeZoneReading sys_time_zone() {
  TIME_ZONE_INFORMATION info{};
  const DWORD id = GetTimeZoneInformation(&info);
  TimeZoneReading reading;
  switch (id) {
    case TIME_ZONE_ID_INVALID: return reading;
    case TIME_ZONE_ID_STANDARD: reading.id = TimeZoneReading::standard; break;
    case TIME_ZONE_ID_DAYLIGHT: reading.id = TimeZoneReading::daylight; break;
    default: reading.id = TimeZoneReading::unknown; break;
  }
  reading.bias = info.Bias;
  reading.daylight_bias = info.DaylightBias;
  return reading;
}

std::int32_t sys_random(std::uint8_t* buffer, std::uint32_t length) {
  return BCryptGenRandom(nullptr, buffer, length, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}

std::uint64_t sys_system_time() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

constexpr OsApi kSystem{sys_restrict_library_search, sys_reserved_handle, sys_pipe_kind, sys_stop_inheritance,
                        sys_close_handle,            sys_create_event,    sys_set_event, sys_pipe_read,
                        sys_pipe_write,              sys_counter,         sys_counter_frequency,
                        sys_thread_times,            sys_time_zone,       sys_random,
                        sys_system_time};

}  // namespace

const OsApi& system_os_api() { return kSystem; }

}  // namespace platform
