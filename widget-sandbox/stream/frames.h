// Pipe frames: the layout, the kind table, the buffered reader and the writer.
//
// A frame is a little-endian u32 size (bytes after the size field), a u32
// runtime id (0 for the connection itself), a kind byte and the kind's fields:
// 's' u32 length + bytes, 'i' signed 64-bit, 'f' binary64, 'b' one byte 0/1.
// Kinds below 64 travel towards the helper, kinds from 64 up travel from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "widget-sandbox/stream/host_records.h"

namespace sandbox {

struct FrameReadResult;
struct FrameField;

inline constexpr std::uint8_t kToHelper = 0;
inline constexpr std::uint8_t kFromHelper = 1;
// The largest frame the writer produces: 32 MiB + 64 KiB.
inline constexpr std::uint64_t kFrameWriteBound = 33'619'968;

struct FrameKindInfo {
  const char* signature;   // one field type per character
  std::uint8_t direction;  // kToHelper or kFromHelper
  bool connection_level;   // carries runtime id 0
};

// The byte for a known kind, else 0.
std::uint8_t frame_kind_known(std::uint8_t kind);
// The kind's record, or null for a byte that is no kind.
const FrameKindInfo* frame_kind_signature(std::uint8_t kind);

// One decoded frame; the strings view the reader's buffer until its next read.
struct DecodedFrame {
  std::string_view strings[6];
  double floats[11] = {};
  std::int64_t integer = 0;
  std::uint32_t runtime_id = 0;
  std::uint8_t kind = 0;
  bool flag = false;
};

// The buffered reader of one connection, used by one thread.
class FrameReader {
 public:
  // expected_direction: kToHelper at the helper.
  explicit FrameReader(std::shared_ptr<HostStream> stream, std::uint8_t expected_direction = kToHelper)
      : stream_(std::move(stream)), expected_direction_(expected_direction) {}

  // True once at least count unconsumed bytes are buffered; false when the stream ended first.
  bool fill(std::size_t count);

  std::size_t usable_length() const { return buffer_.size(); }
  std::size_t capacity() const { return buffer_.capacity(); }
  std::size_t unconsumed() const { return end_ - position_; }

 private:
  friend FrameReadResult stream_read_frame(FrameReader& reader, std::uint64_t bound);

  std::vector<std::uint8_t> buffer_;  // its size is the usable, zero-initialised length
  std::shared_ptr<HostStream> stream_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  std::uint8_t expected_direction_;
};

struct FrameReadResult {
  enum class Status { Frame, End, Failure };
  Status status = Status::End;
  DecodedFrame frame;
  std::string failure;
};

// Reads and checks one frame; bound is the largest size field accepted.
FrameReadResult stream_read_frame(FrameReader& reader, std::uint64_t bound);

// The one writer of a connection's frames, shared by every thread that writes.
class FrameSink {
 public:
  explicit FrameSink(std::shared_ptr<HostStream> stream) : stream_(std::move(stream)) {}

  bool closed() const { return closed_.load(std::memory_order_acquire); }
  // Closes the sink for good: no frame is written after this.
  void close() { closed_.store(true, std::memory_order_release); }
  HostStream& stream() { return *stream_; }

 private:
  friend bool stream_write_frame(FrameSink& sink, std::uint32_t runtime_id, std::uint8_t kind,
                                 const FrameField* fields, std::size_t count);

  std::shared_ptr<HostStream> stream_;
  std::mutex write_lock_;
  std::atomic<bool> closed_{false};
};

struct FrameField {
  char type = 's';  // 's', 'i', 'f' or 'b'
  std::string_view text;
  std::int64_t integer = 0;
  double number = 0.0;
  std::uint8_t boolean = 0;

  static FrameField string(std::string_view t) {
    FrameField f;
    f.type = 's';
    f.text = t;
    return f;
  }
  static FrameField int64(std::int64_t v) {
    FrameField f;
    f.type = 'i';
    f.integer = v;
    return f;
  }
  static FrameField float64(double v) {
    FrameField f;
    f.type = 'f';
    f.number = v;
    return f;
  }
  static FrameField flag(bool v) {
    FrameField f;
    f.type = 'b';
    f.boolean = v ? 1 : 0;
    return f;
  }
};

// Writes one whole frame in a single stream write. False when the sink is
// closed, the kind is unknown, the fields do not match its signature, the
// frame would pass kFrameWriteBound (the sink stays open), or the write failed
// (the sink closes for good and the stream is shut down).
bool stream_write_frame(FrameSink& sink, std::uint32_t runtime_id, std::uint8_t kind, const FrameField* fields,
                        std::size_t count);

}  // namespace sandbox
