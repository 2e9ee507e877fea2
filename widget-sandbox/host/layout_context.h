// The layout engine's shared record of one connection, built by the serve
// routine: the seeded name table, a keyed map under its own lock, a 64-bit
// value and 27 switch bytes. Their meaning is the layout engine's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "folia/names/string_id.h"

namespace sandbox {

// A string hash keyed at creation, so a peer cannot predict its collisions.
struct KeyedStringHash {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  std::size_t operator()(std::string_view text) const;
};

struct LayoutContext {
  static constexpr std::array<std::uint8_t, 27> kInitialSwitches = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1,
                                                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};

  LayoutContext(std::shared_ptr<folia::StringIdTable> table, KeyedStringHash hash)
      : names(std::move(table)), keyed_map(0, hash) {}

  std::shared_ptr<folia::StringIdTable> names;
  std::mutex keyed_map_lock;
  std::unordered_map<std::string, std::string, KeyedStringHash> keyed_map;
  std::uint64_t value = 0;
  std::array<std::uint8_t, 27> switches = kInitialSwitches;
};

}  // namespace sandbox
