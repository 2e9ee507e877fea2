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
// The height is definite for the children's percentages, but the box takes
// its content's height (an aspect ratio's height, which content may exceed).
inline constexpr std::uint32_t kContentHeight = 0x10;
// A grid container's content measured for the container's shrink-to-fit
// width: that width is not definite, so an auto repeat fills only the
// minimum width (its own or one its aspect ratio gives), else repeats once.
inline constexpr std::uint32_t kIndefiniteWidth = 0x20;
// The box's own height, min-height and max-height count as auto: a flex
// item's content height, which its limits clamp only afterwards.
inline constexpr std::uint32_t kAutoHeight = 0x40;
// The same for the width: a flex item's content width.
inline constexpr std::uint32_t kAutoWidth = 0x80;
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
  // What percentages of the box's margins and paddings resolve against when
  // not `width`: a flex item's are the container's content width, whatever
  // main size its own layout is given (kind none: `width`).
  SizeValue side_base{0, SizeKind::kNone};
  // The paddings and borders that a border-box parent's definite `height`
  // still holds: percentage heights of its children resolve against the
  // rest, its content box.
  float height_inset = 0;
  friend bool operator==(const ContainingBlock&, const ContainingBlock&) = default;
};

// The base of the box's percentage margins and paddings.
inline float side_percent_base(const ContainingBlock& cb) {
  return cb.side_base.kind != SizeKind::kNone ? cb.side_base.value : cb.width.value;
}

// The base of the box's percentage heights: its parent's content height.
inline float percent_height_base(const ContainingBlock& cb) { return cb.height.value - cb.height_inset; }

// The root's constraint: the viewport.
inline ContainingBlock root_containing_block(float viewport_width, float viewport_height) {
  ContainingBlock cb;
  cb.width = {viewport_width, SizeKind::kAbsolute};
  cb.height = {viewport_height, SizeKind::kAbsolute};
  return cb;
}

}  // namespace folia
