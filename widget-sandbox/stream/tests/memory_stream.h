// An in-memory client stream for tests: hands out scripted input in chunks
// of a given size and records every write.
#pragma once

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "widget-sandbox/stream/host_records.h"

namespace sandbox::testing {

class MemoryStream : public HostStream {
 public:
  explicit MemoryStream(std::string input = {}, std::size_t chunk = SIZE_MAX) : input_(std::move(input)), chunk_(chunk) {}

  std::uint64_t read(std::uint8_t* buffer, std::uint64_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads;
    last_read_length = length;
    if (shut) return 0;
    const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(length), chunk_, input_.size() - at_});
    std::memcpy(buffer, input_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool write(const std::uint8_t* buffer, std::uint64_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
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

// Frame bytes written by hand, independently of the codec under test.
inline std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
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
  return le32(static_cast<std::uint32_t>(5 + fields.size())) + le32(runtime) + std::string(1, static_cast<char>(kind)) +
         fields;
}
inline std::string hex(const std::string& hexdigits) {
  std::string out;
  std::string d;
  for (char c : hexdigits)
    if (c != ' ') d += c;
  for (std::size_t i = 0; i + 1 < d.size(); i += 2) out += static_cast<char>(std::stoi(d.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace sandbox::testing
