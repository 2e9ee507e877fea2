#include "compositor/frame_damage.h"

#include <bit>
#include <string>

#include <gtest/gtest.h>

namespace compositor {
namespace {

using folia::DisplayList;
using folia::PaintItem;
using folia::PaintKind;

PaintItem fill(Rect r, std::uint8_t red = 255) {
  PaintItem i;
  i.kind = PaintKind::kFillRect;
  i.rect = r;
  i.color = {red, 0, 0, 255};
  return i;
}

PaintItem clip(Rect r, float radius) {
  PaintItem i;
  i.kind = PaintKind::kClipBegin;
  i.rect = r;
  i.radii.fill(radius);
  return i;
}

PaintItem marker(PaintKind kind) {
  PaintItem i;
  i.kind = kind;
  return i;
}

PaintItem layer(folia::Affine t, float opacity = 1) {
  PaintItem i = marker(PaintKind::kLayerBegin);
  i.transform = t;
  i.opacity = opacity;
  return i;
}

std::string kinds(const DisplayList& l) {
  std::string out;
  for (const PaintItem& i : l) out += std::to_string(static_cast<int>(i.kind)) + " ";
  return out;
}

TEST(RedundantClips, AClipIsDroppedOnlyWhenEverythingInsideStaysWithinItsInnerRectangle) {
  // A radius-10 clip around a rectangle 11 px inside it (bounds grow by 1): dropped.
  DisplayList inside{clip({0, 0, 100, 100}, 10), fill({11, 11, 78, 78}), marker(PaintKind::kClipEnd)};
  drop_redundant_clips(inside);
  EXPECT_EQ(kinds(inside), "0 ");
  // A child nearer to the edge keeps it.
  DisplayList near{clip({0, 0, 100, 100}, 10), fill({11, 11, 78, 78}), fill({10, 50, 5, 5}),
                   marker(PaintKind::kClipEnd)};
  drop_redundant_clips(near);
  EXPECT_EQ(kinds(near), "9 0 0 10 ");
  // Under a rotated transform a clip is never dropped.
  DisplayList rotated{layer({0, 1, -1, 0, 0, 0}), clip({0, 0, 100, 100}, 0), fill({40, 40, 2, 2}),
                      marker(PaintKind::kClipEnd), marker(PaintKind::kLayerEnd)};
  drop_redundant_clips(rotated);
  EXPECT_EQ(kinds(rotated), "12 9 0 10 13 ");
  // A nested clip that cuts keeps only itself; the outer one goes.
  DisplayList nested{clip({0, 0, 100, 100}, 0), clip({20, 20, 10, 10}, 0), fill({15, 15, 30, 30}),
                     marker(PaintKind::kClipEnd), marker(PaintKind::kClipEnd)};
  drop_redundant_clips(nested);
  EXPECT_EQ(kinds(nested), "9 0 10 ");
}

TEST(ItemKeys, KeysFollowContentAndEnclosingGroupsNotPositionInTheList) {
  const DisplayList a{fill({0, 0, 10, 10}, 1), fill({20, 0, 10, 10}, 2)};
  const DisplayList b{fill({20, 0, 10, 10}, 2), fill({0, 0, 10, 10}, 1)};
  const std::vector<ItemRecord> ka = key_items(a), kb = key_items(b);
  EXPECT_EQ(ka[0].key, kb[1].key);
  EXPECT_EQ(ka[1].key, kb[0].key);
  // The same item inside a clip keys differently.
  const std::vector<ItemRecord> kc = key_items({clip({0, 0, 50, 50}, 0), fill({0, 0, 10, 10}, 1),
                                                marker(PaintKind::kClipEnd)});
  ASSERT_EQ(kc.size(), 1u);
  EXPECT_NE(kc[0].key, ka[0].key);
  // Opacity 0 hides the rect; a filter group's items count as its region; a translation moves it.
  const std::vector<ItemRecord> hidden = key_items({layer({1, 0, 0, 1, 0, 0}, 0), fill({0, 0, 10, 10}),
                                                    marker(PaintKind::kLayerEnd)});
  EXPECT_EQ(hidden[0].rect, (Rect{0, 0, 0, 0}));
  PaintItem group = marker(PaintKind::kFilterBegin);
  group.rect = {0, 0, 100, 50};
  const std::vector<ItemRecord> grouped = key_items({group, fill({5, 5, 1, 1}), marker(PaintKind::kFilterEnd)});
  EXPECT_EQ(grouped[0].rect, (Rect{-1, -1, 102, 52}));
  const std::vector<ItemRecord> moved = key_items({layer({1, 0, 0, 1, 30, 40}), fill({0, 0, 10, 10}),
                                                   marker(PaintKind::kLayerEnd)});
  EXPECT_EQ(moved[0].rect, (Rect{29, 39, 12, 12}));
}

std::vector<Rect> damage(const DisplayList& before, const DisplayList& after,
                         const std::function<bool(std::uint32_t)>& drawn = {}) {
  return frame_damage(key_items(before), key_items(after), drawn);
}

TEST(FrameDamage, ChangesBetweenFrames) {
  const PaintItem x = fill({0, 0, 10, 10}, 1), y = fill({20, 0, 10, 10}, 2), z = fill({40, 0, 10, 10}, 3);
  // Identical frames: nothing.
  EXPECT_TRUE(damage({x, y}, {x, y}).empty());
  // One item appended: only its rect.
  EXPECT_EQ(damage({x, y}, {x, y, z}), (std::vector<Rect>{{39, -1, 12, 12}}));
  // Two items swapped: the longest run keeps one, the other moved.
  EXPECT_EQ(damage({x, y}, {y, x}).size(), 1u);
  // A removed item: its old rect.
  EXPECT_EQ(damage({x, y, z}, {x, z}), (std::vector<Rect>{{19, -1, 12, 12}}));
  // A change inside a filter group damages the whole region.
  PaintItem group = marker(PaintKind::kFilterBegin);
  group.rect = {0, 0, 100, 50};
  EXPECT_EQ(damage({group, x, marker(PaintKind::kFilterEnd)}, {group, z, marker(PaintKind::kFilterEnd)}),
            (std::vector<Rect>{{-1, -1, 102, 52}, {-1, -1, 102, 52}}));
  // Inside a transform with opacity 0 nothing is damaged.
  EXPECT_TRUE(damage({layer({1, 0, 0, 1, 0, 0}, 0), x, marker(PaintKind::kLayerEnd)},
                     {layer({1, 0, 0, 1, 0, 0}, 0), z, marker(PaintKind::kLayerEnd)})
                  .empty());
}

TEST(FrameDamage, DrawnCanvasAndTheBackdropOverIt) {
  PaintItem canvas = fill({0, 0, 50, 50});
  canvas.kind = PaintKind::kImage;
  canvas.extra[3] = std::bit_cast<float>(std::uint32_t{7});
  PaintItem backdrop = marker(PaintKind::kBackdropFilter);
  backdrop.rect = {40, 40, 20, 20};
  PaintItem far = marker(PaintKind::kBackdropFilter);
  far.rect = {200, 200, 20, 20};
  const DisplayList frame{canvas, backdrop, far};
  EXPECT_TRUE(damage(frame, frame, [](std::uint32_t c) { return c == 8; }).empty());
  EXPECT_EQ(damage(frame, frame, [](std::uint32_t c) { return c == 7; }),
            (std::vector<Rect>{{-1, -1, 52, 52}, {39, 39, 22, 22}}));
}

TEST(FrameDamage, MoreThanThirtyTwoRectanglesBecomeTheirBoundingBox) {
  DisplayList before, after;
  for (int i = 0; i < 33; ++i) after.push_back(fill({static_cast<float>(i * 20), 0, 10, 10}));
  EXPECT_EQ(damage(before, after), (std::vector<Rect>{{-1, -1, 652, 12}}));
  after.pop_back();
  EXPECT_EQ(damage(before, after).size(), 32u);
}

}  // namespace
}  // namespace compositor
