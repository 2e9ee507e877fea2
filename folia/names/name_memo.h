// Interning through a small table of the names met last, for a walk that
// interns the same few names again and again (the class names of a page): a
// name found there skips the table's lock and hash look-up. A table never
// changes the id it gave a name, so an entry stays right while the table
// lives; a memo is meant for one walk.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "folia/names/string_id.h"

namespace folia {

class NameMemo {
 public:
  explicit NameMemo(StringIdTable& names) : names_(names) {}
  NameMemo(const NameMemo&) = delete;
  NameMemo& operator=(const NameMemo&) = delete;

  StringIdTable& table() { return names_; }

  // The id `table().intern(name)` gives.
  StringId intern(std::string_view name) {
    if (name.size() > kLongest) return names_.intern(name);
    Entry& e = entries_[slot(name)];
    if (e.filled && e.length == name.size() && std::memcmp(e.bytes, name.data(), name.size()) == 0) return e.id;
    const StringId id = names_.intern(name);
    e.filled = true;
    e.length = static_cast<std::uint8_t>(name.size());
    if (!name.empty()) std::memcpy(e.bytes, name.data(), name.size());
    e.id = id;
    return id;
  }

 private:
  static constexpr std::size_t kLongest = 26;
  static constexpr std::size_t kSlots = 64;
  struct Entry {
    StringId id = 0;
    std::uint8_t length = 0;
    bool filled = false;
    char bytes[kLongest] = {};
  };

  // A slot from the length and three bytes of the name.
  static std::size_t slot(std::string_view name) {
    const std::size_t n = name.size();
    if (n == 0) return 0;
    const auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(name[i])); };
    return (n * 7 + at(0) * 31 + at(n / 2) * 5 + at(n - 1) * 131) % kSlots;
  }

  StringIdTable& names_;
  std::array<Entry, kSlots> entries_{};
};

}  // namespace folia
