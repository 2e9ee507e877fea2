// The caret from a point over hand-made rows measured at 10 px a byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "events/tests/fake_services.h"
#include "events/text_rows.h"

namespace events {
namespace {

using testing::FakeServices;

TextRow row(std::int64_t node, std::uint64_t start, std::string text, float x, float y) {
  TextRow r;
  r.node_id = node;
  r.start = start;
  r.width = 10 * static_cast<float>(text.size());
  r.text = std::move(text);
  r.x = x;
  r.y = y;
  r.height = 20;
  r.font = 1;
  r.selectable = true;
  return r;
}

struct Rows : ::testing::Test {
  shadow::ShadowDocument doc = shadow::new_shadow_document();
  InputState input;
  FakeServices services{input, doc};
  std::vector<TextRow> rows = {row(5, 0, "abcd", 100, 0), row(5, 4, "ef", 140, 0), row(6, 0, "x\xe2\x82\xacy", 100, 40)};

  std::string caret(double x, double y) {
    const std::optional<TextPosition> p = caret_at_point(rows, services, x, y);
    return p ? std::to_string(p->node) + ":" + std::to_string(p->offset) : "none";
  }
};

TEST_F(Rows, CaretIsTheNearestBoundary) {
  struct Case {
    double x, y;
    const char* at;
  };
  for (const Case& c : {Case{0, 10, "5:0"},       // left of the line
                        Case{500, 10, "5:6"},     // right of it: the end of the line's last row
                        Case{115, 10, "5:1"},     // halfway goes left
                        Case{116, 10, "5:2"},
                        Case{125, 45, "6:1"},     // inside the 3-byte character: before it
                        Case{135, 45, "6:4"},     // after it
                        Case{120, 29, "5:2"},     // between the lines, nearer the first
                        Case{120, 30, "5:2"},     // equally near: the earlier row
                        Case{120, 31, "6:1"}}) {
    EXPECT_EQ(caret(c.x, c.y), c.at) << c.x << "," << c.y;
  }
}

TEST_F(Rows, LayersRowsAndLongTexts) {
  // A row painted into a layer whose transform is singular is never hit.
  rows[2].painted = true;
  rows[2].layer = 3;
  services.layers[3] = folia::Matrix2D{0, 0, 0, 0, 0, 0};
  EXPECT_EQ(caret(125, 45), "5:2");
  // A layer moved right by 100: the row is found through its inverse.
  services.layers[3] = folia::Matrix2D{1, 0, 0, 1, 100, 0};
  EXPECT_EQ(caret(225, 45), "6:1");
  // A layer that is not usable skips its rows.
  services.layers.erase(3);
  EXPECT_EQ(caret(125, 45), "5:2");
  // No rows, or only line breaks: none.
  std::vector<TextRow> breaks(1);
  breaks[0].line_break = true;
  EXPECT_FALSE(caret_at_point(breaks, services, 0, 0));
  std::vector<TextRow> empty;
  EXPECT_FALSE(caret_at_point(empty, services, 0, 0));
  // Long texts are interpolated; a point that maps to NaN counts as the start.
  rows = {row(7, 0, std::string(5000, 'a') + "\xc3\xa9", 0, 0)};
  EXPECT_EQ(caret(25010, 10), "7:2501");
  EXPECT_EQ(caret(50010, 10), "7:5000");  // never inside the two-byte character
  EXPECT_EQ(caret(50020, 10), "7:5002");
  rows[0].painted = true;
  rows[0].layer = 4;
  services.layers[4] = folia::Matrix2D{1, 0, 0, 1, std::numeric_limits<double>::infinity(), 0};
  EXPECT_EQ(caret(std::numeric_limits<double>::infinity(), 10), "7:0");
}

TEST_F(Rows, PrefixWidthsAreMeasuredOnceAndCutAtNul) {
  rows = {row(1, 0, std::string("ab\0cd", 5), 0, 0)};
  EXPECT_EQ(text_row_prefix_width(rows, 0, services, 0), 0);
  EXPECT_EQ(text_row_prefix_width(rows, 0, services, 4), 20);  // measured up to the NUL
  EXPECT_EQ(text_row_prefix_width(rows, 0, services, 5), 50);  // the whole row: its width
  services.advance = 1;
  EXPECT_EQ(text_row_prefix_width(rows, 0, services, 4), 20);  // from the cache
}

TEST(TextPieces, OffsetsCountPerOwner) {
  OwnerCounters counters;
  std::vector<TextPiece> pieces;
  append_text_piece(counters, pieces, 1, 9, "hello", std::array<float, 2>{3, 4}, true);
  append_text_piece(counters, pieces, 1, 9, "", std::nullopt, false);
  append_text_piece(counters, pieces, 1, 9, "abc", std::nullopt, false);
  append_text_piece(counters, pieces, 2, 9, "xy", std::nullopt, false);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].start, 0u);
  EXPECT_FALSE(pieces[0].no_position);
  EXPECT_EQ(pieces[0].x, 3);
  EXPECT_EQ(pieces[1].start, 5u);
  EXPECT_TRUE(pieces[1].no_position);
  EXPECT_EQ(pieces[2].start, 0u);
  EXPECT_TRUE(pieces[0].transform.is_identity());
}

// Node ids and row positions are the widget's: every map keyed by them draws
// its own keys from the seeded source, never a constant.
TEST(TextPieces, MapsKeyedByWidgetValuesDrawTheirKeysFromTheSeededSource) {
  cstd::keyed_hash_seed(21, 22);
  const OwnerCounters first_counters, second_counters;
  const RowsByY rows;
  const cstd::KeyedHash first = first_counters.hash_function(), second = second_counters.hash_function(),
                       third = rows.hash_function();
  EXPECT_NE(first.k0, 0u);
  EXPECT_NE(first.k1, 0u);
  EXPECT_NE(first.k0, second.k0);
  EXPECT_NE(second.k0, third.k0);
  EXPECT_NE(first(std::uint64_t{7}), second(std::uint64_t{7}));
  // The same seed gives the same keys in the same order.
  cstd::keyed_hash_seed(21, 22);
  const cstd::KeyedHash again;
  EXPECT_EQ(again.k0, first.k0);
  EXPECT_EQ(again.k1, first.k1);
  cstd::keyed_hash_seed(0, 0);
}

}  // namespace
}  // namespace events
