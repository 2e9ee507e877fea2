// Fuzzes a whole session in process: a valid opening (an engine stream, or a
// hosting stream when the first byte is odd), then the rest of the input as
// the client's bytes; with the first byte's top bit set, the rest of the
// input alone, so that the opening's checks are reached too. The second and
// third bits of the first byte pick the size of the reads, the next four
// which thread starts fail. Widgets run on the fake runtime, whose opening
// text lists host calls to make. The session must end, and everything it
// wrote must be well-formed frames towards the client: the acceptance first,
// or the refusal with the session's failure and nothing after it.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/threads/threads.h"
#include "widget-sandbox/host/session.h"
#include "tools/fakes/fake_engine.h"
#include "widget-sandbox/stream/tests/memory_stream.h"

namespace {

using sandbox::testing::MemoryStream;

class FixedPlatform : public sandbox::HostPlatform {
 public:
  double thread_cpu_seconds() override { return 0; }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override { std::memset(buffer, 7, length); }
  double steady_seconds() override { return 2.5; }
};

class EchoFront : public sandbox::HostFront {
 public:
  std::string stop(std::string_view) override { return {}; }
  std::string probe(std::string_view text) override { return std::string(text); }
  void close() override {}
};

// Thread starts fail by a pattern the input picks: start number n fails when
// bit n % 4 of the mask is set, so that every start failure path is reached.
std::atomic<std::uint32_t> thread_starts{0};
std::uint32_t failing_starts = 0;

int create_thread_by_pattern(std::size_t stack_size, const char* name, void (*entry)(void*), void* arg,
                             platform::ThreadHandle* handle) {
  const std::uint32_t n = thread_starts.fetch_add(1);
  if ((failing_starts >> (n % 4)) & 1) return 11;  // EAGAIN
  return platform::system_thread_api().create_thread(stack_size, name, entry, arg, handle);
}

const platform::ThreadApi& pattern_thread_api() {
  static const platform::ThreadApi api = [] {
    platform::ThreadApi a = platform::system_thread_api();
    a.create_thread = create_thread_by_pattern;
    return a;
  }();
  return api;
}

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace sandbox::testing;
  const std::uint8_t opening_kind = (data[0] & 1) ? 32 : 1;
  // With the top bit set the client's bytes are taken as they are, opening included.
  const bool raw = data[0] & 0x80;
  const std::string input =
      (raw ? std::string()
           : frame(0, opening_kind, le64(1) + str_field("7004007") + str_field("first") + str_field("") +
                                        str_field(""))) +
      std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  // The client's bytes arrive whole or in small pieces.
  static constexpr std::size_t kChunks[] = {SIZE_MAX, 1, 3, 4096};
  auto stream = std::make_shared<MemoryStream>(input, kChunks[(data[0] >> 1) & 3]);
  thread_starts = 0;
  failing_starts = (data[0] >> 3) & 15;
  platform::set_thread_api(&pattern_thread_api());
  auto journal = std::make_shared<Journal>();
  sandbox::HostingFactory hosting = [](std::shared_ptr<sandbox::HostLink>, std::shared_ptr<const sandbox::Stamps>) {
    return std::make_shared<EchoFront>();
  };
  std::string result;
  {
    sandbox::SessionParams params;
    params.stream = stream;
    params.version = "7004007";
    params.platform = std::make_shared<FixedPlatform>();
    params.frame_writer = std::make_shared<sandbox::FrameSink>(stream);
    params.stamps = std::make_shared<const sandbox::Stamps>();
    params.hosting_factory = &hosting;
    params.script_runtime = fake_runtime_factory(journal);
    sandbox::run_session(result, params);
    if (!params.runtimes.empty()) fail("runtimes left after the session");
  }
  // SESSION_FUZZ_TRACE=1 shows what one input did, when replaying it.
  static const bool trace = std::getenv("SESSION_FUZZ_TRACE") != nullptr;
  if (trace) {
    std::fprintf(stderr, "result: %s\n", result.c_str());
    for (const std::string& e : journal->entries()) std::fprintf(stderr, "  %.200s\n", e.c_str());
    for (const RawFrame& f : split_frames(stream->output))
      std::fprintf(stderr, "  out rt %u kind %u: %.120s\n", f.runtime, f.kind, f.fields.c_str() + (f.fields.size() >= 4 ? 4 : 0));
  }

  // What the helper wrote: frames towards the client only. The first is the
  // acceptance, or the refusal of the opening with the session's failure and
  // nothing after it; nothing at all only when the client sent nothing.
  auto written = std::make_shared<MemoryStream>(stream->output);
  sandbox::FrameReader reader(written, sandbox::kFromHelper);
  std::size_t count = 0;
  bool refused = false;
  for (;; ++count) {
    sandbox::FrameReadResult r = sandbox::stream_read_frame(reader, sandbox::kFrameWriteBound);
    if (r.status == sandbox::FrameReadResult::Status::End) break;
    if (r.status == sandbox::FrameReadResult::Status::Failure) fail("the helper wrote a bad frame:", r.failure);
    if (refused) fail("a frame after the refusal");
    if (count == 0 && r.frame.kind == 65) {
      refused = true;
      if (result.empty() || r.frame.strings[0] != result) fail("the refusal is not the session's failure");
    } else if (count == 0 && (r.frame.kind != 64 || r.frame.integer != 1)) {
      fail("the first frame is neither the acceptance nor the refusal");
    }
  }
  if (count == 0 && (!raw || size > 1 || !result.empty())) fail("nothing written for an opening");
  return 0;
}
