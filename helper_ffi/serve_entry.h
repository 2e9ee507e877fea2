// The one boundary between the helper's host part and its core.
//
// The host hands three records of plain function pointers to qw_helper_serve,
// which serves the whole connection on the calling thread and answers a
// message (empty on success). Nothing else crosses: the core sees only context
// pointers and function pointers, the host only the returned message bytes.
#pragma once

#include <cstdint>

extern "C" {

struct qw_helper_stream {
  void* ctx;
  std::uint64_t (*read)(void* ctx, std::uint8_t* buffer, std::uint64_t length);
  bool (*write)(void* ctx, const std::uint8_t* buffer, std::uint64_t length);
  void (*shutdown)(void* ctx);
};

struct qw_helper_platform {
  void* ctx;
  double (*thread_cpu_seconds)(void* ctx);
  double (*steady_seconds)(void* ctx);
  std::int64_t (*steady_micros)(void* ctx);
  std::int32_t (*time_zone_offset)(void* ctx);
  std::int32_t (*random)(void* ctx, std::uint8_t* buffer, std::uint64_t length);
  // The wall clock: milliseconds since 1970-01-01 UTC.
  std::int64_t (*system_time_ms)(void* ctx);
};

struct qw_helper_lockdown {
  void* ctx;
  // Answers the text (not terminated) and stores its byte length through out_length.
  const std::uint8_t* (*callback)(void* ctx, std::uint64_t* out_length);
};

// Serves one connection. A null out_length makes the call do nothing (null).
// version: UTF-8 bytes; null or a length below 1 (read as signed) is empty.
// lockdown may be null only in unit tests of this entry. flag non-zero gives
// the core a microsecond clock. Answers null with *out_length 0 on success,
// else a block of exactly *out_length bytes to release with
// qw_helper_free_message.
std::uint8_t* qw_helper_serve(const qw_helper_stream* stream, const qw_helper_platform* platform,
                              const std::uint8_t* version, std::uint64_t version_length,
                              const qw_helper_lockdown* lockdown, std::int32_t flag, std::uint64_t* out_length);

// Releases a message of qw_helper_serve; null or length 0 does nothing.
void qw_helper_free_message(std::uint8_t* message, std::uint64_t length);

}  // extern "C"
