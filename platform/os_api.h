// The operating-system operations the host part of the helper makes, as one table.
//
// The product is a Windows program: platform/win32/ offers each operation over
// the Windows calls named below, platform/linux/ over Linux with the same
// meanings and failure cases. The logic above (adoption, the pipe stream, the
// clocks) is shared and drives the table only, so tests swap in fakes to
// reach every failure path; the product never swaps it.
#pragma once

#include <cstdint>

namespace platform {

// A system handle (a Windows HANDLE, a Linux descriptor) as an unsigned value.
using OsHandle = std::uint64_t;
// Values an owner never closes: 0 and INVALID_HANDLE_VALUE (-1).
inline constexpr OsHandle kNoHandle = ~OsHandle{0};
inline bool closable_handle(OsHandle h) { return h != 0 && h != kNoHandle; }

// What a handle offered as the channel turned out to be.
enum class PipeKind {
  client_byte,   // the client end of a byte-mode pipe: the only one adopted
  not_pipe,      // GetFileType is not FILE_TYPE_PIPE
  query_failed,  // GetNamedPipeInfo failed
  server_end,    // PIPE_SERVER_END
  message_mode,  // PIPE_TYPE_MESSAGE
};

// GetTimeZoneInformation's answer; biases in minutes, UTC = local + bias.
struct TimeZoneReading {
  enum Id { invalid, unknown, standard, daylight } id = invalid;
  std::int32_t bias = 0;
  std::int32_t daylight_bias = 0;
};

struct OsApi {
  // Start-up: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) looked up
  // in kernel32; false when it is missing or fails.
  bool (*restrict_library_search)();

  // Adoption. Values that may never be taken as the channel (0 and the
  // pseudo-handles; on Linux the standard streams and non-descriptors).
  bool (*reserved_handle)(std::uint64_t value);
  // GetFileType, then GetNamedPipeInfo's flags.
  PipeKind (*pipe_kind)(OsHandle pipe);
  // SetHandleInformation(HANDLE_FLAG_INHERIT, 0).
  bool (*stop_inheritance)(OsHandle handle);
  void (*close_handle)(OsHandle handle);
  // CreateEventW: manual reset, not signalled, unnamed. False on failure.
  bool (*create_event)(OsHandle* event);
  // SetEvent; the event stays set.
  bool (*set_event)(OsHandle event);

  // One overlapped transfer of at most n bytes on the pipe, with the
  // direction's own event: ResetEvent, ReadFile/WriteFile, a pending one
  // waited for together with the cancel event (WaitForMultipleObjects), then
  // CancelIoEx unless it was the operation that ended the wait, and in every
  // case GetOverlappedResult(wait) so that the system is done with the
  // buffer before this returns. True with the byte count transferred; false
  // when any step failed or the operation was cancelled.
  bool (*pipe_read)(OsHandle pipe, OsHandle event, OsHandle cancel, void* buffer, std::uint32_t n,
                    std::uint32_t* transferred);
  bool (*pipe_write)(OsHandle pipe, OsHandle event, OsHandle cancel, const void* buffer, std::uint32_t n,
                     std::uint32_t* transferred);

  // QueryPerformanceCounter and QueryPerformanceFrequency (never zero).
  std::uint64_t (*counter)();
  std::uint64_t (*counter_frequency)();
  // GetThreadTimes of the calling thread: kernel plus user time in 100-ns
  // units; false when the reading failed.
  bool (*thread_times)(std::uint64_t* kernel_plus_user);
  TimeZoneReading (*time_zone)();
  // BCryptGenRandom(no algorithm, BCRYPT_USE_SYSTEM_PREFERRED_RNG): the
  // status, negative on failure.
  std::int32_t (*random)(std::uint8_t* buffer, std::uint32_t length);
  // GetSystemTimePreciseAsFileTime: the wall clock in 100-ns ticks since
  // 1601-01-01 UTC.
  std::uint64_t (*system_time)();
};

// The ticks between 1601-01-01 and 1970-01-01 UTC.
inline constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000u;

// The table in use; starts as the system's.
const OsApi& os_api();
// Replaces the table (tests); returns the previous one. Null restores the system's.
const OsApi* set_os_api(const OsApi* api);
// The system's own table.
const OsApi& system_os_api();

// Swaps in a table for the life of the scope (tests).
class OsApiScope {
 public:
  explicit OsApiScope(const OsApi& api) : saved_(set_os_api(&api)) {}
  ~OsApiScope() { set_os_api(saved_); }
  OsApiScope(const OsApiScope&) = delete;
  OsApiScope& operator=(const OsApiScope&) = delete;

 private:
  const OsApi* saved_;
};

}  // namespace platform
