// Fuzzes the frame reader. The first byte picks the chunk size the stream
// hands out, the direction expected and the size bound; the rest is the
// stream. Every frame the reader accepts is written again with the frame
// writer, which must give back exactly the bytes that were read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "widget-sandbox/stream/frames.h"
#include "widget-sandbox/stream/tests/memory_stream.h"

namespace {

using sandbox::DecodedFrame;
using sandbox::FrameField;
using sandbox::testing::MemoryStream;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::string rewrite(const DecodedFrame& frame) {
  const sandbox::FrameKindInfo* info = sandbox::frame_kind_signature(frame.kind);
  if (info == nullptr) fail("a frame of no kind was accepted");
  FrameField fields[16];
  std::size_t count = 0, strings = 0, floats = 0;
  for (const char* t = info->signature; *t != '\0'; ++t) {
    switch (*t) {
      case 's': fields[count++] = FrameField::string(frame.strings[strings++]); break;
      case 'i': fields[count++] = FrameField::int64(frame.integer); break;
      case 'f': fields[count++] = FrameField::float64(frame.floats[floats++]); break;
      default: fields[count++] = FrameField::flag(frame.flag); break;
    }
  }
  auto out = std::make_shared<MemoryStream>();
  sandbox::FrameSink sink(out);
  if (!sandbox::stream_write_frame(sink, frame.runtime_id, frame.kind, fields, count))
    fail("an accepted frame does not write");
  return out->output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  static constexpr std::size_t kChunks[] = {SIZE_MAX, 1, 2, 3, 5, 7, 64, 4096};
  const std::size_t chunk = kChunks[mode & 7];
  const std::uint8_t direction = (mode & 8) ? sandbox::kFromHelper : sandbox::kToHelper;
  // Small bounds keep most runs fast; the session's own bound is one of four.
  static constexpr std::uint64_t kBounds[] = {64, 4096, 70'000, sandbox::kFrameWriteBound};
  const std::uint64_t bound = kBounds[(mode >> 4) & 3];

  auto stream = std::make_shared<MemoryStream>(input, chunk);
  sandbox::FrameReader reader(stream, direction);
  std::size_t at = 0;
  for (;;) {
    sandbox::FrameReadResult r = sandbox::stream_read_frame(reader, bound);
    if (r.status != sandbox::FrameReadResult::Status::Frame) {
      if (r.status == sandbox::FrameReadResult::Status::End && at != input.size())
        fail("the stream ended cleanly inside a frame");
      if (r.status == sandbox::FrameReadResult::Status::Failure && r.failure.empty())
        fail("a failure without a text");
      break;
    }
    if (input.size() - at < 4) fail("a frame past the input");
    std::uint32_t length;
    std::memcpy(&length, input.data() + at, 4);
    if (length > bound || input.size() - at - 4 < length) fail("a frame past its bound or the input");
    const std::string original = input.substr(at, 4 + static_cast<std::size_t>(length));
    at += original.size();
    if (rewrite(r.frame) != original) fail("a frame written again differs from what was read");
  }
  return 0;
}
