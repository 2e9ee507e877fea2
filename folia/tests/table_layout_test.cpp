#include <gtest/gtest.h>

#include "folia/layout/render_table.h"

namespace folia {
namespace {

TableColumn column(float mn, float mx, CssLength width = CssLength::keyword_at(0)) {
  TableColumn c;
  c.min_width = mn;
  c.max_width = mx;
  c.width_length = width;
  return c;
}

std::vector<float> widths(const TableGrid& g) {
  std::vector<float> out;
  for (const TableColumn& c : g.columns) out.push_back(c.width);
  return out;
}

TEST(TableColumns, AutoWidthsShareTheRoomByPreferredWidth) {
  struct Case {
    bool auto_width;
    float room;
    std::vector<float> want;
  };
  for (const Case& c : {Case{true, 1000, {100, 300}}, Case{true, 200, {50, 150}}, Case{true, 50, {50, 50}},
                        Case{false, 800, {200, 600}}}) {
    SCOPED_TRACE(c.room);
    TableGrid g;
    g.columns = {column(50, 100), column(50, 300)};
    float mn = 0, mx = 0;
    const float sum = table_distribute_auto_widths(g, c.auto_width, mn, mx, c.room);
    EXPECT_EQ(widths(g), c.want);
    EXPECT_FLOAT_EQ(sum, c.want[0] + c.want[1]);
    EXPECT_FLOAT_EQ(mn, 100);
    EXPECT_FLOAT_EQ(mx, 400);
  }
}

TEST(TableColumns, PercentageColumns) {
  const CssLength half = CssLength::make(unit::kPercent, 50);
  TableGrid g;
  g.columns = {column(0, 10, half), column(0, 10)};
  float mn = 0, mx = 0;
  table_distribute_auto_widths(g, false, mn, mx, 400);
  EXPECT_EQ(widths(g), (std::vector<float>{200, 200}));

  // 150 % in all: the excess comes back from the last percentage column.
  g.columns = {column(0, 10, CssLength::make(unit::kPercent, 100)), column(0, 10, half), column(0, 10)};
  table_distribute_auto_widths(g, false, mn, mx, 400);
  EXPECT_EQ(widths(g), (std::vector<float>{400, 0, 0}));
}

TEST(TableColumns, FixedLayoutGivesTheRestToAutoColumns) {
  TableGrid g;
  g.columns = {column(0, 100, CssLength::px(100)), column(0, 0, CssLength::make(unit::kPercent, 20)), column(0, 0)};
  EXPECT_FLOAT_EQ(table_fixed_widths(g, 500), 500);
  EXPECT_EQ(widths(g), (std::vector<float>{100, 100, 300}));
}

TEST(TableColumns, WidthsRoundUpToSixtyFourths) {
  EXPECT_FLOAT_EQ(table_round_up(10.001f), 10.015625f);
  EXPECT_FLOAT_EQ(table_round_up(10.0001f), 10);
  EXPECT_FLOAT_EQ(table_round_up(12.5f), 12.5f);
}

TEST(TableBorders, ConflictRanks) {
  struct Case {
    BorderStyle a, b;
    float wa, wb;
    int sign;
  };
  for (const Case& c : {Case{BorderStyle::kSolid, BorderStyle::kDashed, 2, 2, 1},
                        Case{BorderStyle::kDotted, BorderStyle::kDouble, 3, 2, 1},
                        Case{BorderStyle::kHidden, BorderStyle::kDouble, 0, 10, 1},
                        Case{BorderStyle::kSolid, BorderStyle::kHidden, 10, 0, -1},
                        Case{BorderStyle::kNone, BorderStyle::kSolid, 5, 1, -1},
                        Case{BorderStyle::kSolid, BorderStyle::kSolid, 2, 2, 0},
                        Case{BorderStyle::kRidge, BorderStyle::kOutset, 1, 1, 1}}) {
    const float r = border_conflict(c.a, c.b, c.wa, c.wb);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << static_cast<int>(c.a) << " " << static_cast<int>(c.b);
  }
}

}  // namespace
}  // namespace folia
