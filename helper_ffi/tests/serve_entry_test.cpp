#include "helper_ffi/serve_entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "helper_ffi/connection_state.h"
#include "kelvo-safe/kelvo_meter/meter.h"

namespace helper_ffi {
namespace {

struct HostCalls {
  std::atomic<int> reads{0}, writes{0}, shutdowns{0}, clock_calls{0}, random_calls{0};
  std::atomic<bool> read_blocks{false};
  std::atomic<bool> release_read{false};
};

HostCalls* host(void* ctx) { return static_cast<HostCalls*>(ctx); }

std::uint64_t host_read(void* ctx, std::uint8_t*, std::uint64_t) {
  ++host(ctx)->reads;
  while (host(ctx)->read_blocks && !host(ctx)->release_read) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1u << 20;  // more than asked: the adapter answers at most the length
}
bool host_write(void* ctx, const std::uint8_t*, std::uint64_t) {
  ++host(ctx)->writes;
  return true;
}
void host_shutdown(void* ctx) { ++host(ctx)->shutdowns; }
double host_seconds(void*) { return 7.0; }
std::int64_t host_micros(void*) { return 7; }
std::int32_t host_zone(void*) { return 3600; }
std::int64_t host_time(void*) { return 1'700'000'000'123; }
std::int32_t host_random(void*, std::uint8_t* buffer, std::uint64_t length) {
  std::memset(buffer, 0xAB, length);
  return -1;  // a status the core never sees
}

struct Records {
  HostCalls calls;
  qw_helper_stream stream{&calls, host_read, host_write, host_shutdown};
  qw_helper_platform platform{nullptr, host_seconds, host_seconds, host_micros, host_zone, host_random, host_time};
};

std::string serve_message(const ServeRoutine& routine, const qw_helper_stream* stream,
                          const qw_helper_platform* platform, const qw_helper_lockdown* lockdown = nullptr,
                          std::int32_t flag = 0) {
  std::uint64_t length = 99;
  std::uint8_t* message = serve_with(routine, stream, platform, reinterpret_cast<const std::uint8_t*>("7004007"), 7,
                                     lockdown, flag, &length);
  if (message == nullptr) {
    EXPECT_EQ(length, 0u);
    return std::string();
  }
  std::string text(reinterpret_cast<const char*>(message), length);
  qw_helper_free_message(message, length);
  return text;
}

const ServeRoutine kIdle = [](std::string&, auto, std::string_view, sandbox::HostLockdown*, auto, auto) {};

TEST(ServeEntry, NullOutLengthDoesNothing) {
  Records r;
  EXPECT_EQ(qw_helper_serve(&r.stream, &r.platform, nullptr, 0, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(r.calls.reads, 0);
}

TEST(ServeEntry, ValidatesTheRecordsInOrder) {
  struct Case {
    void (*spoil)(Records&);
    bool null_stream, null_platform;
    const char* message;
  } cases[] = {
      {[](Records&) {}, true, true, "qw_helper_serve: no stream"},
      {[](Records&) {}, false, true, "qw_helper_serve: no platform"},
      {[](Records& r) { r.stream.read = nullptr; r.platform.random = nullptr; }, false, false,
       "qw_helper_serve: the stream has no read"},
      {[](Records& r) { r.stream.write = nullptr; }, false, false, "qw_helper_serve: the stream has no write"},
      {[](Records& r) { r.stream.shutdown = nullptr; }, false, false, "qw_helper_serve: the stream has no shutdown"},
      {[](Records& r) { r.platform.thread_cpu_seconds = nullptr; }, false, false,
       "qw_helper_serve: the platform has no thread_cpu_seconds"},
      {[](Records& r) { r.platform.steady_seconds = nullptr; }, false, false,
       "qw_helper_serve: the platform has no steady_seconds"},
      {[](Records& r) { r.platform.steady_micros = nullptr; }, false, false,
       "qw_helper_serve: the platform has no steady_micros"},
      {[](Records& r) { r.platform.time_zone_offset = nullptr; }, false, false,
       "qw_helper_serve: the platform has no time_zone_offset"},
      {[](Records& r) { r.platform.random = nullptr; }, false, false, "qw_helper_serve: the platform has no random"},
      {[](Records& r) { r.platform.system_time_ms = nullptr; }, false, false,
       "qw_helper_serve: the platform has no system_time_ms"},
  };
  for (const Case& c : cases) {
    Records r;
    c.spoil(r);
    bool served = false;
    ServeRoutine routine = [&](std::string&, auto, std::string_view, sandbox::HostLockdown*, auto, auto) {
      served = true;
    };
    EXPECT_EQ(serve_message(routine, c.null_stream ? nullptr : &r.stream, c.null_platform ? nullptr : &r.platform),
              c.message);
    EXPECT_FALSE(served);
  }
  Records r;
  const qw_helper_lockdown no_callback{nullptr, nullptr};
  EXPECT_EQ(serve_message(kIdle, &r.stream, &r.platform, &no_callback), "qw_helper_serve: the lockdown has no callback");
}

TEST(ServeEntry, ReturnsTheMessageAsAnExactBlock) {
  Records r;
  const std::int64_t before = kelvo::meter_counter(0);
  std::uint64_t length = 0;
  ServeRoutine fails = [](std::string& result, auto, std::string_view version, sandbox::HostLockdown*, auto, auto) {
    result.reserve(1000);
    result = "failed after " + std::string(version);
  };
  std::uint8_t* message = serve_with(fails, &r.stream, &r.platform, reinterpret_cast<const std::uint8_t*>("7004007"),
                                     7, nullptr, 0, &length);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(message), length), "failed after 7004007");
  // A block of exactly the message's length, alignment 1: 20 bytes + a 16-byte header.
  EXPECT_EQ(kelvo::meter_counter(0) - before, 36);
  qw_helper_free_message(message, length);
  EXPECT_EQ(kelvo::meter_counter(0), before);
  qw_helper_free_message(nullptr, 5);
  qw_helper_free_message(message, 0);  // length 0: nothing happens
  EXPECT_EQ(serve_message(kIdle, &r.stream, &r.platform), "");
}

TEST(ServeEntry, VersionTextAndLockdownRecord) {
  Records r;
  std::string seen_version = "unset";
  std::string lockdown_answer = "unset";
  struct Ctx {
    std::string text;
    std::uint64_t length;
  } ctx{"refused", 7};
  const qw_helper_lockdown record{&ctx, [](void* c, std::uint64_t* out) {
                                    *out = static_cast<Ctx*>(c)->length;
                                    return reinterpret_cast<const std::uint8_t*>(static_cast<Ctx*>(c)->text.data());
                                  }};
  ServeRoutine routine = [&](std::string&, auto, std::string_view version, sandbox::HostLockdown* lockdown, auto,
                             auto micros) {
    seen_version = std::string(version);
    lockdown_answer = lockdown ? lockdown->check() : "none";
    EXPECT_EQ(micros, nullptr);
  };
  std::uint64_t length = 0;
  serve_with(routine, &r.stream, &r.platform, reinterpret_cast<const std::uint8_t*>("7004007"),
             static_cast<std::uint64_t>(-1), &record, 0, &length);
  EXPECT_EQ(seen_version, "");  // a negative length reads as empty
  EXPECT_EQ(lockdown_answer, "refused");
  ctx.length = static_cast<std::uint64_t>(-3);  // negative: an empty answer
  serve_with(routine, &r.stream, &r.platform, nullptr, 7, &record, 0, &length);
  EXPECT_EQ(lockdown_answer, "");
  serve_with(routine, &r.stream, &r.platform, nullptr, 7, nullptr, 0, &length);
  EXPECT_EQ(lockdown_answer, "none");
}

TEST(ServeEntry, AdaptersForwardWhileOpenAndAnswerClosedAfter) {
  Records r;
  std::shared_ptr<sandbox::HostStream> stream;
  std::shared_ptr<sandbox::HostPlatform> platform;
  std::shared_ptr<sandbox::HostMicrosClock> micros;
  ServeRoutine keep = [&](std::string&, auto s, std::string_view, sandbox::HostLockdown*, auto p, auto m) {
    stream = s;
    platform = p;
    micros = m;
    std::uint8_t buffer[8];
    EXPECT_EQ(s->read(buffer, 8), 8u);  // the smaller of asked and reported
    EXPECT_TRUE(s->write(buffer, 8));
    EXPECT_EQ(p->steady_seconds(), 7.0);
    EXPECT_EQ(p->time_zone_offset(0), 3600);
    EXPECT_EQ(p->system_time_ms(), 1'700'000'000'123);
    EXPECT_EQ(m->steady_micros(), 7);
    p->random(buffer, 8);
    EXPECT_EQ(buffer[7], 0xAB);
  };
  std::uint64_t length = 0;
  serve_with(keep, &r.stream, &r.platform, nullptr, 0, nullptr, 1, &length);
  ASSERT_TRUE(stream && platform && micros);
  const int reads = r.calls.reads;
  std::uint8_t buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(stream->read(buffer, 4), 0u);
  EXPECT_FALSE(stream->write(buffer, 4));
  stream->shutdown();
  EXPECT_EQ(platform->thread_cpu_seconds(), 0.0);
  EXPECT_EQ(platform->steady_seconds(), 0.0);
  EXPECT_EQ(platform->time_zone_offset(1'700'000'000), 0);
  EXPECT_EQ(platform->system_time_ms(), 0);
  EXPECT_EQ(micros->steady_micros(), 0);
  platform->random(buffer, 4);
  EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
  EXPECT_EQ(r.calls.reads, reads);
  EXPECT_EQ(r.calls.shutdowns, 0);
}

TEST(ServeEntry, ClosingWaitsForACallInFlight) {
  Records r;
  r.calls.read_blocks = true;
  std::thread reader;
  std::atomic<bool> returned{false};
  ServeRoutine routine = [&](std::string&, std::shared_ptr<sandbox::HostStream> s, std::string_view,
                             sandbox::HostLockdown*, auto, auto) {
    reader = std::thread([s] {
      std::uint8_t b[1];
      s->read(b, 1);
    });
    while (r.calls.reads == 0) std::this_thread::yield();
  };
  std::thread serve([&] {
    std::uint64_t length = 0;
    serve_with(routine, &r.stream, &r.platform, nullptr, 0, nullptr, 0, &length);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);  // the read is still inside the host
  r.calls.release_read = true;
  serve.join();
  EXPECT_TRUE(returned);
  reader.join();
}

TEST(ServeEntry, RealServeRoutineEndsAtOnceOnAClosedStream) {
  Records r;
  r.stream.read = [](void*, std::uint8_t*, std::uint64_t) -> std::uint64_t { return 0; };
  std::uint64_t length = 5;
  EXPECT_EQ(qw_helper_serve(&r.stream, &r.platform, reinterpret_cast<const std::uint8_t*>("7004007"), 7, nullptr, 0,
                            &length),
            nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(r.calls.writes, 0);
}

}  // namespace
}  // namespace helper_ffi
