/*
 * Turns stream bytes into checked frames, and typed fields into the bytes of one frame, with one
 * table of kinds ruling both directions. A read fills the reader's buffer with the size, then with
 * the rest of the frame, and lets the kind's signature drive the decoding. Decoded strings point
 * into that buffer, so they must be used or copied before the next read. A write checks and
 * measures the fields first, builds the frame in a buffer of its own, and sends it under the
 * sink's lock.
 */
#include "widget-sandbox/stream/frames.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sandbox {
namespace {

// Has a slot for each of the 256 byte values, so a kind byte straight from the stream can index it
// without a range check.
struct KindTable {
  std::array<FrameKindInfo, 256> info{};
  std::array<bool, 256> known{};

  constexpr void set(std::uint8_t kind, const char* signature, std::uint8_t direction, bool connection) {
    info[kind] = FrameKindInfo{signature, direction, connection};
    known[kind] = true;
  }

  constexpr KindTable() {
    set(1, "issss", kToHelper, true);
    set(2, "", kToHelper, false);
    set(3, "ss", kToHelper, false);
    set(4, "s", kToHelper, false);
    set(5, "si", kToHelper, false);
    set(6, "f", kToHelper, false);
    set(7, "fff", kToHelper, false);
    set(8, "s", kToHelper, false);
    set(9, "ss", kToHelper, false);
    for (std::uint8_t k : {10, 11}) set(k, "s", kToHelper, false);
    set(12, "b", kToHelper, false);
    set(13, "", kToHelper, false);
    set(14, "", kToHelper, false);
    set(15, "f", kToHelper, false);
    set(16, "s", kToHelper, false);
    set(17, "is", kToHelper, false);
    set(18, "is", kToHelper, false);
    set(19, "sbs", kToHelper, false);
    set(20, "s", kToHelper, false);
    set(21, "", kToHelper, false);
    set(32, "issss", kToHelper, true);
    set(33, "sss", kToHelper, false);
    for (std::uint8_t k : {34, 35, 36}) set(k, "s", kToHelper, false);
    set(64, "i", kFromHelper, true);
    set(65, "s", kFromHelper, true);
    set(66, "", kFromHelper, false);
    set(67, "", kFromHelper, false);
    for (std::uint8_t k : {68, 69, 70, 71, 72, 73}) set(k, "s", kFromHelper, false);
    set(74, "", kFromHelper, false);
    for (std::uint8_t k : {75, 76, 77}) set(k, "ss", kFromHelper, false);
    set(78, "s", kFromHelper, false);
    set(79, "isb", kFromHelper, false);
    set(80, "is", kFromHelper, false);
    set(81, "s", kFromHelper, false);
    set(82, "s", kFromHelper, false);
    set(83, "b", kFromHelper, false);
    set(84, "", kFromHelper, false);
    set(85, "fffffffffff", kFromHelper, false);
    set(86, "s", kFromHelper, false);
    set(87, "is", kFromHelper, false);
    for (std::uint8_t k : {96, 97, 98}) set(k, "s", kFromHelper, false);
    set(99, "", kFromHelper, false);
    set(100, "", kFromHelper, false);
    set(101, "i", kFromHelper, false);
  }
};

constexpr KindTable kKinds{};

constexpr std::size_t kSmallBuffer = 65'536;

// Assembles the value byte by byte, so neither the alignment of p nor the host's byte order
// matters: 0B 00 00 00 gives 11. The casts come before the shifts so that a high byte is not
// shifted into the sign bit of an int.
std::uint32_t load_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t load_u64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(load_u32(p)) | static_cast<std::uint64_t>(load_u32(p + 4)) << 32;
}

// Returns the position just after the written bytes, which lets the writer chain its stores.
std::uint8_t* store_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return p + 4;
}

std::uint8_t* store_u64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return p + 8;
}

FrameReadResult failure(std::string text) {
  FrameReadResult r;
  r.status = FrameReadResult::Status::Failure;
  r.failure = std::move(text);
  return r;
}

FrameReadResult kind_failure(std::uint8_t kind, std::string_view detail) {
  std::string text = "kind " + std::to_string(kind) + " ";
  text += detail;
  return failure(std::move(text));
}

}  // namespace

// Kind 0 is not in the table, so a result of 0 cannot be mistaken for a known kind.
std::uint8_t frame_kind_known(std::uint8_t kind) { return kKinds.known[kind] ? kind : 0; }

const FrameKindInfo* frame_kind_signature(std::uint8_t kind) {
  return kKinds.known[kind] ? &kKinds.info[kind] : nullptr;
}

// Any call that has to read may move, shrink or reallocate the buffer, which ends the life of
// pointers and views taken from it earlier.
bool FrameReader::fill(std::size_t count) {
  std::size_t available = end_ - position_;
  if (available >= count) return true;
  if (position_ != 0) {
    // The two ranges can overlap, which memmove allows and memcpy does not.
    if (available != 0) std::memmove(buffer_.data(), buffer_.data() + position_, available);
    position_ = 0;
    end_ = available;
  }
  // A large frame's buffer is given back as soon as a small need comes.
  if (count <= kSmallBuffer && buffer_.size() > kSmallBuffer) {
    // Cuts off no pending data: the unconsumed bytes now start at 0 and are fewer than count,
    // which is itself at most kSmallBuffer.
    buffer_.resize(kSmallBuffer);
    if (buffer_.capacity() > kSmallBuffer) buffer_.shrink_to_fit();
  }
  // A need of 4 bytes still gets a buffer of 65,536, so one read can bring in many small frames; a
  // need of 100,000 gets exactly that.
  if (buffer_.size() < count) buffer_.resize(std::max(count, kSmallBuffer), 0);
  while (end_ < count) {
    const std::size_t room = buffer_.size() - end_;
    const std::uint64_t got = stream_->read(buffer_.data() + end_, room);
    // Clamped to the room offered, so end_ stays within the buffer whatever count the stream
    // returns.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(got, room));
    // A read of zero bytes counts as the end of the stream. What arrived before it stays buffered,
    // and the caller can tell from it whether a frame was cut short.
    if (n == 0) return false;
    end_ += n;
  }
  return true;
}

FrameReadResult stream_read_frame(FrameReader& reader, std::uint64_t bound) {
  if (!reader.fill(4)) {
    // Leftover bytes mean that the stream stopped within the size, for example after 2 of its 4
    // bytes. With none left the stream ended between frames, and the default result reports End.
    if (reader.position_ != reader.end_) return failure("the stream ended inside a frame's size");
    return FrameReadResult{};
  }
  const std::uint32_t size = load_u32(reader.buffer_.data() + reader.position_);
  // The 4 bytes of the runtime id and the kind byte make 5, the size of a frame without fields.
  if (size < 5)
    return failure("a frame of " + std::to_string(size) + " bytes, less than its runtime and kind");
  // Tested before the second fill, so a size past the bound never makes the buffer grow.
  if (size > bound)
    return failure("a frame of " + std::to_string(size) + " bytes, past the bound of " + std::to_string(bound));
  const std::size_t total = static_cast<std::size_t>(size) + 4;
  if (!reader.fill(total)) return failure("the stream ended inside a frame");
  // Taken only after the second fill, because that call may have moved the bytes or replaced the
  // buffer.
  const std::uint8_t* p = reader.buffer_.data() + reader.position_ + 4;
  // The frame counts as consumed before its content is checked. The bytes stay in place until the
  // next fill, so p and the string views remain usable.
  reader.position_ += total;

  FrameReadResult result;
  result.status = FrameReadResult::Status::Frame;
  DecodedFrame& frame = result.frame;
  frame.runtime_id = load_u32(p);
  frame.kind = p[4];
  const FrameKindInfo* info = frame_kind_signature(frame.kind);
  if (info == nullptr) return failure("an unknown kind " + std::to_string(frame.kind));
  if (info->direction != reader.expected_direction_) return kind_failure(frame.kind, "from the other side");
  if (info->connection_level && frame.runtime_id != 0)
    return kind_failure(frame.kind, "on runtime " + std::to_string(frame.runtime_id) + ", not the connection");
  if (!info->connection_level && frame.runtime_id == 0)
    return kind_failure(frame.kind, "on the connection, not a runtime");

  const std::uint8_t* field = p + 5;
  // For kind 4 with the text "ab" the size is 5 + 4 + 2 = 11, so left starts at 6, drops to 2
  // after the length and to 0 after the text.
  std::size_t left = size - 5;
  std::size_t strings = 0, floats = 0;
  // The result has one integer and one flag, which is enough because no signature in the table
  // holds more than one 'i' or one 'b'. A new signature must also fit the strings and floats
  // arrays.
  for (const char* t = info->signature; *t != '\0'; ++t) {
    switch (*t) {
      case 'i':
      case 'f': {
        if (left < 8) return kind_failure(frame.kind, "with a field past the frame's end");
        const std::uint64_t bits = load_u64(field);
        if (*t == 'i') {
          frame.integer = static_cast<std::int64_t>(bits);
        } else {
          double d;
          std::memcpy(&d, &bits, sizeof d);
          frame.floats[floats++] = d;
        }
        field += 8;
        left -= 8;
        break;
      }
      case 'b': {
        if (left < 1) return kind_failure(frame.kind, "with a field past the frame's end");
        // Refusing other values leaves each bool a single encoding, so an accepted frame can be
        // written again byte for byte.
        if (*field > 1) return kind_failure(frame.kind, "with a bool of " + std::to_string(*field));
        frame.flag = *field == 1;
        field += 1;
        left -= 1;
        break;
      }
      default: {  // 's'
        if (left < 4) return kind_failure(frame.kind, "with a field past the frame's end");
        const std::uint32_t length = load_u32(field);
        field += 4;
        left -= 4;
        // Compares the length with what is left instead of adding it to the pointer, so a huge
        // length cannot wrap around.
        if (left < length) return kind_failure(frame.kind, "with a field past the frame's end");
        frame.strings[strings++] = std::string_view(reinterpret_cast<const char*>(field), length);
        field += length;
        left -= length;
        break;
      }
    }
  }
  if (left != 0) return kind_failure(frame.kind, "with bytes after its fields");
  if (frame.kind == 5 && (frame.integer < INT32_MIN || frame.integer > INT32_MAX))
    return kind_failure(frame.kind, "with a gesture outside int");
  if ((frame.kind == 18 || frame.kind == 87) && frame.integer < 1)
    return kind_failure(frame.kind, "with a sequence below 1");
  // Kind 19 is "sbs", so strings[1] is the string that follows the flag.
  if (frame.kind == 19 && !frame.flag && !frame.strings[1].empty())
    return kind_failure(frame.kind, "with binary bytes but no binary");
  return result;
}

bool stream_write_frame(FrameSink& sink, std::uint32_t runtime_id, std::uint8_t kind, const FrameField* fields,
                        std::size_t count) {
  // An early exit that saves building the frame; the test that counts is repeated under the lock.
  if (sink.closed()) return false;
  const FrameKindInfo* info = frame_kind_signature(kind);
  // Equal lengths also keep signature[i] in range in the loop below.
  if (info == nullptr || std::strlen(info->signature) != count) return false;
  // Every step stays within 64 bits: each addition is tested against the bound first.
  std::uint64_t size = 5;
  for (std::size_t i = 0; i < count; ++i) {
    const FrameField& f = fields[i];
    if (f.type != info->signature[i]) return false;
    std::uint64_t add = 0;
    switch (f.type) {
      case 's':
        if (f.text.size() > kFrameWriteBound) return false;
        add = 4 + static_cast<std::uint64_t>(f.text.size());
        break;
      case 'i':
      case 'f':
        add = 8;
        break;
      case 'b':
        add = 1;
        break;
      default:
        return false;
    }
    // size starts at 5 and never passes the bound, so the subtraction cannot wrap. The first field
    // may add at most 33,619,968 - 5 = 33,619,963 bytes.
    if (add > kFrameWriteBound - size) return false;
    size += add;
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size) + 4);
  std::uint8_t* p = store_u32(buffer.data(), static_cast<std::uint32_t>(size));
  p = store_u32(p, runtime_id);
  *p++ = kind;
  for (std::size_t i = 0; i < count; ++i) {
    const FrameField& f = fields[i];
    switch (f.type) {
      case 's':
        p = store_u32(p, static_cast<std::uint32_t>(f.text.size()));
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!f.text.empty()) std::memcpy(p, f.text.data(), f.text.size());
        p += f.text.size();
        break;
      case 'i':
        p = store_u64(p, static_cast<std::uint64_t>(f.integer));
        break;
      case 'f': {
        std::uint64_t bits;
        std::memcpy(&bits, &f.number, sizeof bits);
        p = store_u64(p, bits);
        break;
      }
      default:
        *p++ = f.boolean;
        break;
    }
  }
  // Taken only once the frame is complete, so threads build their frames in parallel and wait for
  // each other just for the stream write.
  std::lock_guard<std::mutex> lock(sink.write_lock_);
  if (sink.closed()) return false;
  if (!sink.stream_->write(buffer.data(), buffer.size())) {
    // A failed write may have left part of a frame on the stream, after which the other end could
    // not find the start of a next one. Hence the sink closes for every writer.
    sink.closed_.store(true, std::memory_order_release);
    sink.stream_->shutdown();
    return false;
  }
  return true;
}

}  // namespace sandbox
