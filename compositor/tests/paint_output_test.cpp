/*
 * Converts hand-built display items to paint units and checks where the values land. The first
 * test traces one filled item field by field. The second converts four items in one call, because
 * the sharing of style and filter records shows just within a single conversion, and then encodes
 * the units to see that sharing reduces the message size. Floats are expected as bit patterns,
 * hence the helper below.
 */
#include "compositor/paint_output.h"

#include <bit>

#include <gtest/gtest.h>

#include "remote/renderer_caps.h"

namespace compositor {
namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(PaintOutput, EveryItemFieldReachesItsUnitField) {
  folia::PaintItem i;
  i.kind = folia::PaintKind::kBoxShadow;
  i.text = "ab";
  i.points = {{1, 2}};
  i.rect = {1, 2, 3, 4};
  i.radii = {1, 2, 3, 4, 5, 6, 7, 8};
  i.rect2 = {5, 6, 7, 8};
  i.transform = {2, 0, 0, 2, 1, 1};
  // Read as a little-endian 64-bit number: 1 and 2 become the low bytes 0x0201, and the last byte,
  // 0x80, becomes the top one.
  i.spare = {1, 2, 0, 0, 0, 0, 0, 0x80};
  i.color = {0x11, 0x22, 0x33, 0x44};
  i.value_a = bits(1.5f);
  i.value_b = 9;
  i.extra = {1, 2, 3, 4};
  i.shadow = {5, 6, 7, 8};
  i.opacity = 0.5f;
  i.flag_a = 1;
  i.hidden = 1;
  i.inset = 1;
  const wire::PaintOutput out = paint_output_from_items({i});
  ASSERT_EQ(out.units.size(), 1u);
  EXPECT_TRUE(out.delta_eligible);
  EXPECT_FALSE(out.rects);
  const wire::PaintUnit& u = out.units[0];
  EXPECT_EQ(u.kind, 14);
  EXPECT_EQ(u.rect_a, (wire::Rect16{bits(1), bits(2), bits(3), bits(4)}));
  EXPECT_EQ(u.rects_b[7], bits(8));
  EXPECT_EQ(u.rect_c, (wire::Rect16{bits(5), bits(6), bits(7), bits(8)}));
  EXPECT_TRUE(u.flag_a && u.flag_b && u.flag_c);
  // Red ends up in the lowest byte and alpha in the highest.
  EXPECT_EQ(u.colour, 0x44332211u);
  EXPECT_EQ(u.value5, bits(1.5f));
  EXPECT_EQ(u.value6, 9u);
  EXPECT_EQ(u.bytes, "ab");
  // The eight values are the four of extra followed by the four of shadow, so index 7 is the last
  // shadow value.
  EXPECT_EQ(u.values[0], bits(1));
  EXPECT_EQ(u.values[7], bits(8));
  EXPECT_EQ(u.pairs, (std::vector<wire::U32Pair>{{1, 2}}));
  EXPECT_EQ(u.scale, 0.5f);
  EXPECT_EQ(u.transform, i.transform);
  EXPECT_EQ(u.value23, 0x8000000000000201ull);
  // Opaque black by default.
  EXPECT_EQ(unit_colour({0, 0, 0, 255}), 0xFF000000u);
}

TEST(PaintOutput, SharedPathsAndFiltersStayShared) {
  auto path = std::make_shared<folia::VectorPath>();
  path->verbs = {0, 1};
  path->coords = {0, 0, 10, 10};
  path->has_stroke = 1;
  path->stroke_width = 2;
  path->stroke_color = {1, 2, 3, 255};
  // The two 32-bit halves come out separately below, low half 1 as value21 and high half 2 as
  // value22.
  path->stroke_style = 0x0000000200000001ull;
  auto filters = std::make_shared<folia::FilterList>(folia::FilterList{{3, 1, 2, {9, 9, 9, 9}, 9}});
  folia::PaintItem a;
  a.kind = folia::PaintKind::kVectorShape;
  a.shape = path;
  a.shared = filters;
  folia::PaintItem b = a;
  folia::PaintItem c = a;
  c.shape = std::make_shared<folia::VectorPath>(*path);  // equal but another record
  // A path that holds a shape's geometry gives the same record.
  auto geometry = std::make_shared<folia::SvgPath>();
  folia::path_move_to(*geometry, 0, 0);
  folia::path_line_to(*geometry, 10, 10);
  auto holding = std::make_shared<folia::VectorPath>(*path);
  holding->verbs.clear();
  holding->coords.clear();
  holding->shared = geometry;
  folia::PaintItem d = a;
  d.shape = holding;
  const std::vector<wire::PaintUnit> units = paint_units_from_items({a, b, c, d});
  ASSERT_EQ(units.size(), 4u);
  // Contents are compared here, since this item has a path record of its own and so a separate
  // style.
  EXPECT_EQ(units[3].style->bytes, units[0].style->bytes);
  EXPECT_EQ(units[3].style->values_a, units[0].style->values_a);
  // These compare pointers. Items a and b hold one path record and share a style; c holds an equal
  // copy and gets another, while the filter list is common to both.
  EXPECT_EQ(units[0].style, units[1].style);
  EXPECT_NE(units[0].style, units[2].style);
  EXPECT_EQ(units[0].run_list, units[2].run_list);
  const wire::StyleRecord& s = *units[0].style;
  // The explicit length is needed because the first verb is a zero byte, which would end a plain C
  // string.
  EXPECT_EQ(s.bytes, std::string("\0\1", 2));
  EXPECT_EQ(s.values_a.size(), 4u);
  EXPECT_TRUE(s.flag14);
  EXPECT_EQ(s.colour_b, 0xFF030201u);
  EXPECT_EQ(s.float16, 2.0f);
  EXPECT_EQ(s.float19, 4.0f);
  EXPECT_EQ(s.value21, 1u);
  EXPECT_EQ(s.value22, 2u);
  const wire::RunListEntry& e = units[0].run_list->entries.at(0);
  EXPECT_EQ(e.kind, 9);
  // The entry's three numbers come first as float bits, then its colour packed into one value.
  EXPECT_EQ(e.values, (std::array<std::uint32_t, 4>{bits(3), bits(1), bits(2), 0x09090909u}));

  // Shared records go inline once and by reference after.
  std::string one, two;
  wire::PaintOutput first;
  first.units = {units[0]};
  wire::PaintOutput both;
  both.units = {units[0], units[1]};
  ASSERT_TRUE(wire::encode_full_paint(first, remote::kDefaultRendererCaps, one));
  ASSERT_TRUE(wire::encode_full_paint(both, remote::kDefaultRendererCaps, two));
  // The difference is the cost of the second unit, which must stay below half of a message that
  // carries the records inline.
  EXPECT_LT(two.size() - one.size(), one.size() / 2);
}

}  // namespace
}  // namespace compositor
