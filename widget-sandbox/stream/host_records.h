// The core's views of what the host hands to the serve entry: its stream, its
// platform services, its optional microsecond clock and its lockdown check.
// The serve entry implements them over the host's records, each call guarded
// so that nothing reaches the host once the connection state is closed.
#pragma once

#include <cstdint>
#include <string>

namespace sandbox {

class HostStream {
 public:
  virtual ~HostStream() = default;
  // Bytes read, at most length; 0 on end, failure or closure.
  virtual std::uint64_t read(std::uint8_t* buffer, std::uint64_t length) = 0;
  // True when every byte was written.
  virtual bool write(const std::uint8_t* buffer, std::uint64_t length) = 0;
  // Ends the stream; wakes a read or write in progress.
  virtual void shutdown() = 0;
};

class HostPlatform {
 public:
  virtual ~HostPlatform() = default;
  virtual double thread_cpu_seconds() = 0;
  // The local offset from UTC in seconds; the host answers its current one
  // whatever the moment asked about.
  virtual std::int32_t time_zone_offset(std::int64_t utc_seconds) = 0;
  // Fills the buffer with random bytes (zero bytes once the connection is closed).
  virtual void random(std::uint8_t* buffer, std::uint64_t length) = 0;
  virtual double steady_seconds() = 0;
  // The wall clock: milliseconds since 1970-01-01 UTC, truncated (negative
  // before); a platform without one answers 0.
  virtual std::int64_t system_time_ms() { return 0; }
};

class HostMicrosClock {
 public:
  virtual ~HostMicrosClock() = default;
  virtual std::int64_t steady_micros() = 0;
};

class HostLockdown {
 public:
  virtual ~HostLockdown() = default;
  // Empty when the process is locked down, else the reason.
  virtual std::string check() = 0;
};

}  // namespace sandbox
