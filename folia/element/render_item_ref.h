// The address of a render-tree box: a slot of box layout's render-item arena
// and the generation the slot had when the box was made.
#pragma once

#include <cstdint>

namespace folia {

struct RenderItemRef {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const RenderItemRef&, const RenderItemRef&) = default;
};

}  // namespace folia
