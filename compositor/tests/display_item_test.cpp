/*
 * Checks the bounds, content hash and byte search of display items against results worked out by
 * hand. The bounds and hash cases start from an item that holds just a kind and a rectangle, then
 * set the fields the case is about. Rectangles are x, y, width, height. The hash state belongs to
 * the caller and is updated in place, which lets one case fold two items into a single value.
 */
#include "compositor/display_item.h"

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace compositor {
namespace {

using folia::PaintItem;
using folia::PaintKind;

PaintItem item(PaintKind kind, Rect rect) {
  PaintItem i;
  i.kind = kind;
  i.rect = rect;
  return i;
}

// Restarts from the basis on each call, so two results can be compared directly.
std::uint64_t key(const PaintItem& i) {
  std::uint64_t h = kItemHashBasis;
  display_item_hash(h, i);
  return h;
}

void expect_rect(const Rect& got, const Rect& want) {
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << "component " << k;
}

TEST(RectTransformBounds, IdentityKeepsTheRectangleBitForBit) {
  const Rect r{1.5f, -2.0f, -3.0f, -0.0f};
  const Rect out = rect_transform_bounds(r, {1, 0, 0, 1, 0, 0});
  // Bit patterns are compared because -0.0f == 0.0f would hide a lost sign. The negative width
  // would not survive a pass through minimum and maximum corners either.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(r[k]));
}

TEST(RectTransformBounds, RotationAndTranslation) {
  // This matrix sends (x, y) to (-y, x), so a 10 by 5 rectangle covers x from -5 to 0 and y from 0
  // to 10.
  expect_rect(rect_transform_bounds({0, 0, 10, 5}, {0, 1, -1, 0, 0, 0}), {-5, 0, 5, 10});
  expect_rect(rect_transform_bounds({0, 0, 10, 5}, {2, 0, 0, 1, 3, 4}), {3, 4, 20, 5});
  // A NaN translation is not the identity; NaN corners never replace the running values.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Rect r = rect_transform_bounds({0, 0, 1, 1}, {1, 0, 0, 1, nan, 0});
  // A comparison with NaN is false, so the running minimum for x keeps its starting value of 1e30.
  EXPECT_EQ(r[0], 1e30f);
}

TEST(DisplayItemBounds, ByKind) {
  struct Case {
    PaintKind kind;
    Rect rect;
    Rect want;
  };
  // The text rows fit a growth of a quarter of the height, taken as at least 1, plus 1: height 8
  // gives 3, height 0.5 gives 1.25.
  const Case cases[] = {
      {PaintKind::kFillRect, {10, 10, 20, 20}, {9, 9, 22, 22}},
      {PaintKind::kImage, {0, 0, 4, 4}, {-1, -1, 6, 6}},
      {PaintKind::kText, {0, 0, 10, 0.5f}, {-1.25f, -1.25f, 12.5f, 3.0f}},
      {PaintKind::kText, {0, 0, 10, 8}, {-3, -3, 16, 14}},
      {PaintKind::kLayerBegin, {5, 5, 5, 5}, {0, 0, 0, 0}},
      {PaintKind::kClipEnd, {5, 5, 5, 5}, {0, 0, 0, 0}},
      {PaintKind::kFilterBegin, {0, 0, 2, 2}, {-1, -1, 4, 4}},
  };
  for (const Case& c : cases) expect_rect(display_item_bounds(item(c.kind, c.rect)), c.want);

  PaintItem border = item(PaintKind::kBorder, {0, 0, 10, 10});
  // The border width travels as float bits. Half of 4 plus 1 grows the rectangle by 3 on each
  // side.
  border.value_a = std::bit_cast<std::uint32_t>(4.0f);
  expect_rect(display_item_bounds(border), {-3, -3, 16, 16});

  PaintItem shadow = item(PaintKind::kBoxShadow, {0, 0, 10, 10});
  shadow.shadow = {2, -5, 4, -1};  // larger offset 5, blur 4, spread 1: grow 1.5*4 + 1 + 5 + 2 = 14
  expect_rect(display_item_bounds(shadow), {-14, -14, 38, 38});

  PaintItem beyond = item(PaintKind::kFillRect, {0, 0, 1, 1});
  beyond.kind = static_cast<PaintKind>(18);
  expect_rect(display_item_bounds(beyond), {0, 0, 0, 0});
}

TEST(DisplayItemBounds, VectorShapeUsesWholePointsOnly) {
  PaintItem shape = item(PaintKind::kVectorShape, {});
  auto path = std::make_shared<folia::VectorPath>();
  path->coords = {0, 0, 10, 20, 99};  // five values: two points
  shape.shape = path;
  expect_rect(display_item_bounds(shape), {-1, -1, 12, 22});
  // The item holds the same record, so edits made through path reach the next bounds call.
  path->has_stroke = 1;
  path->stroke_width = 2;
  path->miter_limit = 0.5f;  // counts as 1: outset 1 + 2 * 1 * 0.5 = 2
  expect_rect(display_item_bounds(shape), {-2, -2, 14, 24});
  // One value makes no whole point, so the result is empty even though the stroke is still set.
  path->coords = {7};
  expect_rect(display_item_bounds(shape), {0, 0, 0, 0});
  shape.shape.reset();
  expect_rect(display_item_bounds(shape), {0, 0, 0, 0});
}

TEST(DisplayItemHash, CoversContentNotIdentity) {
  PaintItem a = item(PaintKind::kText, {1, 2, 3, 4});
  a.text = "abc";
  PaintItem b = a;
  EXPECT_EQ(key(a), key(b));

  // Filters: no list and an empty list hash the same; a colour changes the key.
  b.shared = std::make_shared<folia::FilterList>();
  EXPECT_EQ(key(a), key(b));
  folia::FilterEntry f;
  f.kind = 9;
  auto one = std::make_shared<folia::FilterList>(folia::FilterList{f});
  f.color = {1, 2, 3, 4};
  auto other = std::make_shared<folia::FilterList>(folia::FilterList{f});
  a.shared = one;
  b.shared = other;
  EXPECT_NE(key(a), key(b));

  // Equal paths in different records give the same key; -0.0 differs from 0.0.
  PaintItem p = item(PaintKind::kVectorShape, {});
  PaintItem q = p;
  auto p1 = std::make_shared<folia::VectorPath>();
  p1->coords = {0, 1};
  p.shape = p1;
  // A copy in a new record: hashing the pointer instead of the contents would fail here.
  q.shape = std::make_shared<folia::VectorPath>(*p1);
  EXPECT_EQ(key(p), key(q));
  PaintItem z = item(PaintKind::kFillRect, {0, 0, 0, 0});
  PaintItem nz = item(PaintKind::kFillRect, {-0.0f, 0, 0, 0});
  EXPECT_NE(key(z), key(nz));
}

TEST(DisplayItemHash, Golden) {
  // FNV-1a over the default fill item: fixed so that keys stay stable between builds.
  PaintItem fill = item(PaintKind::kFillRect, {8, 8, 100, 40});
  fill.color = {255, 0, 0, 255};
  PaintItem text = item(PaintKind::kText, {8, 8, 20, 16});
  text.text = "Hi";
  text.value_b = 1;
  std::uint64_t h = kItemHashBasis;
  display_item_hash(h, fill);
  display_item_hash(h, text);
  // Both items run through one state, so this value also depends on their order. A change to the
  // hashed fields or their sequence changes it.
  EXPECT_EQ(h, 0xcd54f00b280c7dceull) << std::hex << h;
}

TEST(FindBytesFrom, Cases) {
  // The search starts past the match at 1, and the index returned still counts from the start of
  // the text.
  EXPECT_EQ(find_bytes_from("abcabc", "bc", 2), std::make_pair(true, std::size_t{4}));
  EXPECT_EQ(find_bytes_from("abcabc", "bc", 0), std::make_pair(true, std::size_t{1}));
  EXPECT_FALSE(find_bytes_from("abcabc", "bc", 6).first);
  EXPECT_FALSE(find_bytes_from("abcabc", "abcabcd", 0).first);
  // An empty needle matches at the start offset while that lies inside the text, but not at its
  // end, unlike std::string::find.
  EXPECT_EQ(find_bytes_from("abc", "", 2), std::make_pair(true, std::size_t{2}));
  EXPECT_FALSE(find_bytes_from("abc", "", 3).first);
}

}  // namespace
}  // namespace compositor
