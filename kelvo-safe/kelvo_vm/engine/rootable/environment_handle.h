// An environment named by its kind (1-5: declarative, function, global,
// module, object; 0 none) and its 1-based index in that kind's vector.
#pragma once

#include <cstdint>

namespace kelvo {

struct EnvironmentHandle {
  std::uint8_t kind = 0;
  std::uint32_t handle = 0;
  constexpr bool is_none() const { return kind == 0; }
  friend bool operator==(const EnvironmentHandle&, const EnvironmentHandle&) = default;
};

}  // namespace kelvo
