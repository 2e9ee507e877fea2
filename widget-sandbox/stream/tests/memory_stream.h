// An in-memory client stream for tests: hands out scripted input in chunks
// of a given size and records every write.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "widget-sandbox/stream/host_records.h"

namespace sandbox::testing {

// Reads here never block: once the input is used up or the stream is shut they return 0. The mutex
// covers the three methods, not direct access to the public fields, so a test that uses other
// threads has to join them before it looks at the fields.
class MemoryStream : public HostStream {
 public:
  explicit MemoryStream(std::string input = {}, std::size_t chunk = SIZE_MAX) : input_(std::move(input)), chunk_(chunk) {}

  std::uint64_t read(std::uint8_t* buffer, std::uint64_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads;
    last_read_length = length;
    if (shut) return 0;
    // The smallest of the caller's buffer, the chunk size and what is left. Ten bytes of input
    // with a chunk of 4 come out as 4, 4, 2 and then 0.
    const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(length), chunk_, input_.size() - at_});
    std::memcpy(buffer, input_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool write(const std::uint8_t* buffer, std::uint64_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the refusal below, so failed writes show up here too.
    ++write_calls;
    if (fail_writes || shut) return false;
    output.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return true;
  }
  void shutdown() override {
    std::lock_guard<std::mutex> lock(mutex_);
    shut = true;
    ++shutdowns;
  }

  std::string output;
  int write_calls = 0;
  int reads = 0;
  int shutdowns = 0;
  std::uint64_t last_read_length = 0;
  bool fail_writes = false;
  bool shut = false;

 private:
  std::mutex mutex_;
  std::string input_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

// A client stream fed while the session runs: reads block until the test
// pushes bytes or ends the input; the test waits for what the helper wrote.
class PipeStream : public HostStream {
 public:
  std::uint64_t read(std::uint8_t* buffer, std::uint64_t length) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked again on each wake-up, which matters because writes signal the same
    // condition variable without bringing any input.
    changed_.wait(lock, [&] { return at_ < input_.size() || ended_ || shut_; });
    // Shutdown wins over unread input, whereas after end_input the bytes still queued are
    // delivered first and 0 follows.
    if (shut_) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), input_.size() - at_);
    std::memcpy(buffer, input_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool write(const std::uint8_t* buffer, std::uint64_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_) return false;
    output_.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    // Readers waiting for input and tests waiting for output share changed_, so all are woken;
    // waking a single one could pick a thread that has nothing to do.
    changed_.notify_all();
    return true;
  }
  void shutdown() override {
    std::lock_guard<std::mutex> lock(mutex_);
    shut_ = true;
    changed_.notify_all();
  }
  void push(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    input_ += bytes;
    changed_.notify_all();
  }
  // The client closes its end.
  void end_input() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // Returns a copy taken under the lock, so the caller can cut it into frames while other threads
  // go on writing.
  std::string output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  // Waits (at most a few seconds) until the output satisfies done; false on time-out.
  template <class Done>
  bool wait_output(Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    // done runs with mutex_ held and must not call back into this stream, whose methods take the
    // same non-recursive mutex. A shutdown wakes this wait but does not end it; the output has to
    // satisfy done or the time runs out.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(output_); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string input_;
  std::string output_;
  std::size_t at_ = 0;
  bool ended_ = false;
  bool shut_ = false;
};

// Frame bytes written by hand, independently of the codec under test.
inline std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  // Lowest byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
inline std::string le64(std::int64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i));
  return s;
}
inline std::string str_field(const std::string& t) { return le32(static_cast<std::uint32_t>(t.size())) + t; }
inline std::string frame(std::uint32_t runtime, std::uint8_t kind, const std::string& fields = {}) {
  // The size counts the runtime (4), the kind (1) and the fields, but not itself. A frame without
  // fields has size 5 and takes 9 bytes.
  return le32(static_cast<std::uint32_t>(5 + fields.size())) + le32(runtime) + std::string(1, static_cast<char>(kind)) +
         fields;
}
inline std::string hex(const std::string& hexdigits) {
  std::string out;
  std::string d;
  for (char c : hexdigits)
    if (c != ' ') d += c;
  // Takes digits in pairs after the spaces are gone, so "0a ff" gives two bytes; an odd last digit
  // is ignored.
  for (std::size_t i = 0; i + 1 < d.size(); i += 2) out += static_cast<char>(std::stoi(d.substr(i, 2), nullptr, 16));
  return out;
}

// Frames cut out of the helper's output (size, runtime, kind, raw fields).
struct RawFrame {
  std::uint32_t runtime = 0;
  std::uint8_t kind = 0;
  std::string fields;
  // The string field at a byte offset into the fields.
  std::string text_at(std::size_t offset) const {
    // Too few bytes for the length prefix gives an empty string. A prefix that promises more than
    // is there gives what remains, since substr stops at the end.
    if (fields.size() < offset + 4) return {};
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(fields[offset + i]);
    return fields.substr(offset + 4, n);
  }
  std::int64_t int_at(std::size_t offset) const {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(fields[offset + i]);
    return static_cast<std::int64_t>(v);
  }
};
inline std::vector<RawFrame> split_frames(const std::string& bytes) {
  std::vector<RawFrame> out;
  std::size_t at = 0;
  // Nine bytes make the smallest whole frame: size, runtime and kind.
  while (bytes.size() - at >= 9) {
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
    // The last frame may still be on its way. Stopping here leaves it out of the result, so a test
    // that polls the output counts it once it is complete.
    if (bytes.size() - at - 4 < size) break;
    RawFrame f;
    for (int i = 3; i >= 0; --i) f.runtime = f.runtime << 8 | static_cast<unsigned char>(bytes[at + 4 + i]);
    f.kind = static_cast<std::uint8_t>(bytes[at + 8]);
    f.fields = bytes.substr(at + 9, size - 5);
    out.push_back(std::move(f));
    at += 4 + size;
  }
  return out;
}

}  // namespace sandbox::testing
