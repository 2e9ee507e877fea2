// The float lists of one block formatting context. Floats are placed into
// them by the float layout; block layout reads and trims them.
#pragma once

#include <cstdint>
#include <vector>

#include "folia/element/render_item_ref.h"

namespace folia {

struct FloatBox {
  RenderItemRef item;
  float x = 0, y = 0, width = 0, height = 0;  // margin box in the context's coordinates
  std::int32_t depth = 0;                     // the constraint depth it was placed at
};

struct FormattingContext {
  std::vector<FloatBox> left_floats;
  std::vector<FloatBox> right_floats;
  float offset_y = 0;
  float offset_x = 0;
};

}  // namespace folia
