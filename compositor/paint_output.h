// A display list turned into the units of a paint message, one unit per item,
// field for field. Shared shape and filter records stay shared: one style
// record per distinct path and one run list per distinct filter list.
#pragma once

#include <vector>

#include "folia/paint/paint_records.h"
#include "wire/paint.h"

namespace compositor {

// The colour's bytes R, G, B, A read as a little-endian 32-bit value.
std::uint32_t unit_colour(const std::array<std::uint8_t, 4>& rgba);
std::vector<wire::PaintUnit> paint_units_from_items(const folia::DisplayList& items);
// A whole frame of the list: delta-eligible, no damage rectangles.
wire::PaintOutput paint_output_from_items(const folia::DisplayList& items);

}  // namespace compositor
