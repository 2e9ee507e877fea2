// The constraints one box hands to the layout of another.
#pragma once

#include <cstdint>

#include "folia/layout/length.h"

namespace folia {

namespace cb_flag {
inline constexpr std::uint32_t kStretchWidth = 0x1;   // the width is imposed
inline constexpr std::uint32_t kStretchHeight = 0x2;  // the height is imposed
inline constexpr std::uint32_t kMeasure = 0x4;        // shrink-to-fit measuring
inline constexpr std::uint32_t kIgnoreMinMaxWidth = 0x8;
}  // namespace cb_flag

struct ContainingBlock {
  std::int32_t depth = 0;  // a box's content gets its parent's depth plus one
  std::uint32_t flags = 0;
  SizeValue width{0, SizeKind::kAuto};       // available to the margin box
  SizeValue used_width{0, SizeKind::kAuto};  // taken by the content box
  SizeValue min_width{0, SizeKind::kNone};
  SizeValue max_width{0, SizeKind::kNone};
  SizeValue height{0, SizeKind::kAuto};
  SizeValue min_height{0, SizeKind::kNone};
  SizeValue max_height{0, SizeKind::kNone};
  friend bool operator==(const ContainingBlock&, const ContainingBlock&) = default;
};

// The root's constraint: the viewport.
inline ContainingBlock root_containing_block(float viewport_width, float viewport_height) {
  ContainingBlock cb;
  cb.width = {viewport_width, SizeKind::kAbsolute};
  cb.height = {viewport_height, SizeKind::kAbsolute};
  return cb;
}

}  // namespace folia
