// Small pure functions over single display items and rectangles: a content
// key that stays stable while an item draws the same thing, local paint
// bounds by kind, the bounding box of a transformed rectangle, and a byte
// search from an offset.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "folia/paint/paint_records.h"

namespace compositor {

using Rect = std::array<float, 4>;  // x, y, width, height

inline constexpr std::uint64_t kItemHashBasis = 0x14650fb0739d0383ull;

// Folds the item into a running 64-bit FNV-1a hash (callers start at kItemHashBasis).
void display_item_hash(std::uint64_t& state, const folia::PaintItem& item);
Rect display_item_bounds(const folia::PaintItem& item);
Rect rect_transform_bounds(const Rect& rect, const folia::Affine& t);
// (found, position) of needle in haystack at or after start.
std::pair<bool, std::size_t> find_bytes_from(std::string_view haystack, std::string_view needle, std::size_t start);

}  // namespace compositor
