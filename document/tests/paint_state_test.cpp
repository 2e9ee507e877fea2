/*
 * Checks how painting is recorded: calls on a PaintState append items to a display list, and the
 * tests compare item counts, shared pointers and the one-line text form of the items. The order of
 * the items matters as much as their content, since begin and end items enclose what lies between
 * them. The group tests watch a cache that keeps a callback's items under a key and is limited
 * both in entries and in total records. The last tests pin down the text form itself, which
 * earlier expectations rely on, and the replies and log of the fake client.
 */
#include "document/paint_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <memory>
#include <vector>

#include "document/client_requests.h"
#include "document/testing/display_list_lines.h"
#include "document/testing/fake_client.h"

namespace document {
namespace {

using testing::display_list_lines;

// A closed right triangle with corners (0,0), (10,0) and (0,5). No paint is set, so a test that
// wants it painted has to turn on fill or stroke itself.
folia::SvgShape triangle() {
  folia::SvgShape s;
  folia::path_move_to(s.path, 0, 0);
  folia::path_line_to(s.path, 10, 0);
  folia::path_line_to(s.path, 0, 5);
  folia::path_close(s.path);
  return s;
}

TEST(PaintItems, ClonesCopyTextsAndShareReferences) {
  PaintItem item;
  item.text = "label";
  item.points = {{1, 2}};
  item.shape = std::make_shared<const VectorPath>();
  item.shared = std::make_shared<const FilterList>(1);
  const DisplayList copies = clone_paint_items(std::span<const PaintItem>(&item, 1));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].text, "label");
  // Each copy owns its text and points, hence the different buffers. The shape and the filter list
  // stay single objects with two owners, the source item and its copy.
  EXPECT_NE(copies[0].text.data(), item.text.data());
  EXPECT_NE(copies[0].points.data(), item.points.data());
  EXPECT_EQ(copies[0].shape, item.shape);
  EXPECT_EQ(item.shape.use_count(), 2);
  EXPECT_EQ(item.shared.use_count(), 2);
}

TEST(PaintState, ReopenedClipsShareTheirPath) {
  PaintState s;
  push_clip_path(s, triangle());
  ASSERT_EQ(s.open_clips.size(), 1u);
  EXPECT_EQ(s.open_clips[0].shape, s.items[0].shape);
  suspend_clips(s);
  resume_clips(s);
  // The clip's begin, the end written by suspending, and the second begin written by resuming.
  ASSERT_EQ(s.items.size(), 3u);
  EXPECT_EQ(s.items[2].shape, s.items[0].shape);
  // The owners are items 0 and 2 and the entry in open_clips. A path rebuilt on resume would lower
  // this count.
  EXPECT_EQ(s.items[0].shape.use_count(), 3);
}

// A layer whose matrix (alone or composed with its parents'), bounds or opacity
// is not finite draws nothing: no begin, no end, none of its content.
TEST(PaintState, NonFiniteLayersDrawNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const auto layer = [](folia::Affine m) {
    folia::PaintLayer l;
    l.transform = m;
    l.bounds = {0, 0, 10, 10};
    return l;
  };
  folia::PaintLayer bad_bounds = layer({1, 0, 0, 1, 0, 0});
  bad_bounds.bounds.width = inf;
  folia::PaintLayer bad_opacity = layer({1, 0, 0, 1, 0, 0});
  bad_opacity.opacity = std::numeric_limits<float>::quiet_NaN();
  // In the two-layer case each matrix is finite alone, but the composed scale is 1e30 * 1e30 =
  // 1e60, far above the float maximum of about 3.4e38. Only the inner layer is dropped there.
  const std::vector<std::vector<folia::PaintLayer>> cases = {
      {layer({inf, 0, 0, 1, 0, 0})},
      {layer({1e30f, 0, 0, 1e30f, 0, 0}), layer({1e30f, 0, 0, 1e30f, 0, 0})},  // the product overflows
      {bad_bounds},
      {bad_opacity},
  };
  for (const auto& layers : cases) {
    PaintState s;
    for (const auto& l : layers) {
      push_layer(s, l);
      push_clip_rect(s, {0, 0, 1, 1}, {});
      // With neither fill nor stroke the triangle adds no item even in the layer that is drawn, so
      // it does not show up in the expected 4.
      draw_vector_shape(s, triangle());
    }
    // Pops run for dropped layers too. They have to match the pushes for the state to find the end
    // of the dropped part and let drawing resume.
    for (std::size_t i = 0; i < layers.size(); ++i) {
      pop_clip(s);
      pop_layer(s);
    }
    // The first of two layers draws its begin, clip, clip end and end.
    const std::size_t drawn = layers.size() == 2 ? 4 : 0;
    EXPECT_EQ(s.items.size(), drawn) << layers.size();
    EXPECT_FALSE(s.paint_disabled);
    push_clip_rect(s, {0, 0, 1, 1}, {});  // drawing goes on after the layer
    EXPECT_EQ(s.items.size(), drawn + 1);
  }
}

TEST(PaintState, CallbacksFindThePaintBorrowFree) {
  PaintState s;
  folia::PaintFilter f;
  // The filter's span only views this object, so it has to outlive the draw_filtered call.
  const folia::FilterFunction blur;
  f.filters = std::span<const folia::FilterFunction>(&blur, 1);
  int calls = 0;
  draw_filtered(s, f, [&] {
    // Drawing from inside the callback takes the borrow itself, so it must have been let go before
    // the callback is run.
    EXPECT_TRUE(s.borrow.free());
    push_clip_rect(s, {0, 0, 1, 1}, {});
    ++calls;
  });
  EXPECT_TRUE(draw_cached_group(s, {0, 0, 1, 1}, 5, [&] {
    EXPECT_TRUE(s.borrow.free());
    pop_clip(s);
    ++calls;
  }));
  EXPECT_EQ(calls, 2);
  // Kinds 15 and 16 enclose the filtered part, 12 and 13 the group. The clip opened in the first
  // callback (9) is closed in the second (10).
  EXPECT_EQ(display_list_lines(s.items),
            (std::vector<std::string>{"15 filters=[0:0:0:0:000000ff]", "9 rect=0,0,1,1", "16", "12 rect=0,0,1,1", "10",
                                      "13"}));
}

TEST(Borrow, ConflictingTakesStop) {
  kelvo::FatalBoundary boundary;
  Borrow b;
  b.take_read();
  b.take_read();
  EXPECT_EQ(b.count(), 2);
  // The refused writer must leave the two reads counted as they were: the two releases below have
  // to bring the borrow back to free, or the writer after them would stop as well.
  try {
    b.take_write();
    ADD_FAILURE() << "a writer beside readers";
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "already borrowed");
  }
  b.release_read();
  b.release_read();
  // Held to the end of the test, so both a second writer and a reader are refused.
  WriteBorrow w(b);
  EXPECT_THROW(b.take_write(), kelvo::FatalError);
  EXPECT_THROW(b.take_read(), kelvo::FatalError);

  PaintState s;
  WriteBorrow held(s.borrow);
  // Appending takes the state's borrow itself, so a caller that already holds it cannot push an
  // item.
  EXPECT_THROW(push_paint_item(s, PaintItem()), kelvo::FatalError);
}

TEST(Filters, ListsAndLengths) {
  PaintState s;
  folia::PaintFilter f;
  // No filters give a null list, not an empty one.
  EXPECT_EQ(build_filter_list(s, f), nullptr);

  // Both operands have sign 1 and are added: 10px plus 50%. The percentage has no base and counts
  // as 0, which leaves 10.
  auto calc = std::make_shared<folia::CssCalcNode>();
  calc->kind = folia::CssCalcNode::kSum;
  calc->operands.resize(2);
  calc->operands[0].unit = folia::unit::kPx;
  calc->operands[0].value = 10;
  calc->operands[1].unit = folia::unit::kPercent;
  calc->operands[1].value = 50;
  calc->signs = {1, 1};
  folia::CssLength calc_length;
  folia::css_length_set_calc(calc_length, calc);
  auto nan_calc = std::make_shared<folia::CssCalcNode>();
  nan_calc->unit = folia::unit::kEm;
  nan_calc->value = std::numeric_limits<float>::infinity();
  folia::CssLength inf_length;
  folia::css_length_set_calc(inf_length, nan_calc);

  std::vector<folia::FilterFunction> functions(5);
  functions[0].blur = calc_length;  // 10px + 50% of nothing
  // A length that is not finite becomes 0, whether it is given directly, as this NaN is, or
  // through a calc, as the infinity is.
  functions[1].blur = folia::CssLength::px(std::numeric_limits<float>::quiet_NaN());
  functions[2].blur = inf_length;
  functions[3].kind = folia::FilterKind::kDropShadow;
  functions[3].offset_x = folia::CssLength::make(folia::unit::kEm, 2);  // counts its number
  functions[3].offset_y = folia::CssLength::absent();
  functions[3].color = folia::WebColor::rgba(1, 2, 3, 4);
  functions[4].kind = folia::FilterKind::kOpacity;
  functions[4].amount = 0.25f;
  functions[4].blur = folia::CssLength::px(9);  // not read for one-amount functions
  f.filters = functions;
  const auto list = build_filter_list(s, f);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 5u);
  EXPECT_EQ((*list)[0].value, 10);
  EXPECT_EQ((*list)[1].value, 0);
  EXPECT_EQ((*list)[2].value, 0);
  EXPECT_EQ((*list)[3].dx, 2);
  EXPECT_EQ((*list)[3].dy, 0);
  EXPECT_EQ((*list)[3].color, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ((*list)[4].kind, 6);
  EXPECT_EQ((*list)[4].value, 0.25f);
}

TEST(Groups, ThePast128thEvictsTheLeastRecentlyUsed) {
  PaintState s;
  // With no clip open pop_clip still appends one item, which makes this a callback worth exactly
  // one record.
  auto one_item = [&] { pop_clip(s); };
  for (std::uint64_t k = 1; k <= 128; ++k) draw_cached_group(s, {0, 0, 1, 1}, k, one_item);
  draw_cached_group(s, {0, 0, 1, 1}, 1, one_item);  // a hit: key 2 is now the oldest
  EXPECT_EQ(s.group_cache.size(), 128u);
  // One key more than the 128 entries allowed. Key 1 was stored first but used again after key
  // 128, so key 2 is the one to go.
  draw_cached_group(s, {0, 0, 1, 1}, 129, one_item);
  EXPECT_EQ(s.group_cache.size(), 128u);
  EXPECT_EQ(s.group_cache.count(2), 0u);
  EXPECT_EQ(s.group_cache.count(1), 1u);
  EXPECT_EQ(s.group_cache.count(3), 1u);
  // 128 entries of one item each: the evicted entry's record has to be subtracted when the new one
  // is added.
  EXPECT_EQ(s.group_cache_records, 128u);
}

TEST(Groups, RecordTotalBound) {
  PaintState s;
  auto items = [&](int n) {
    return [&s, n] {
      for (int i = 0; i < n; ++i) push_paint_item(s, PaintItem());
    };
  };
  for (std::uint64_t k = 1; k <= 49; ++k) draw_cached_group(s, {0, 0, 1, 1}, k, items(1000));
  EXPECT_EQ(s.group_cache_records, 49'000u);
  // 49,000 + 2,000 = 51,000 records are over the bound. Dropping key 1 with its 1,000 gives
  // exactly 50,000, which is still allowed, so key 2 stays and the entry count is 49 - 1 + 1 = 49.
  draw_cached_group(s, {0, 0, 1, 1}, 100, items(2000));
  EXPECT_EQ(s.group_cache_records, 50'000u);
  EXPECT_EQ(s.group_cache.size(), 49u);
  EXPECT_EQ(s.group_cache.count(1), 0u);
  EXPECT_EQ(s.group_cache.count(2), 1u);

  // Clearing drops the entries and their record total but does not set the clock back.
  const std::uint64_t clock = s.group_clock;
  clear_group_cache(s);
  EXPECT_TRUE(s.group_cache.empty());
  EXPECT_EQ(s.group_cache_records, 0u);
  EXPECT_EQ(s.group_clock, clock);
}

TEST(Groups, ANestedStoreOfTheSameKeyIsReplaced) {
  PaintState s;
  // The inner store happens while the outer callback is still running, so key 4 already exists
  // when the outer group is stored. The inner entry's 1 record has to be given back before 4 are
  // added, or the total would read 5.
  draw_cached_group(s, {0, 0, 1, 1}, 4, [&] {
    draw_cached_group(s, {0, 0, 1, 1}, 4, [&] { pop_clip(s); });
    pop_clip(s);
  });
  ASSERT_EQ(s.group_cache.size(), 1u);
  // The outer group's items: the inner layer begin, its item, its end and one more.
  EXPECT_EQ(s.group_cache.at(4).items.size(), 4u);
  EXPECT_EQ(s.group_cache_records, 4u);
}

TEST(Groups, DisabledPaintSkipsTheCallback) {
  PaintState s;
  s.paint_disabled = true;
  int calls = 0;
  EXPECT_FALSE(draw_cached_group(s, {0, 0, 1, 1}, 1, [&] { ++calls; }));
  EXPECT_EQ(calls, 0);
  // This call gets no PaintState, so the disabled flag cannot reach it and the callback runs.
  draw_uncached_group([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(s.items.empty());
}

TEST(Shapes, PaintIsCopiedIntoThePath) {
  PaintState s;
  folia::SvgShape shape = triangle();
  shape.has_stroke = true;
  shape.stroke_width = 3;
  shape.dashes = {2, 1};
  shape.line_cap = 1;
  shape.line_join = 2;
  shape.miter_limit = 7;
  shape.dash_offset = 0.5f;
  shape.stroke_server.stops = {{0, folia::WebColor::rgba(1, 2, 3, 4)}, {1, folia::WebColor::rgba(5, 6, 7, 8)}};
  shape.stroke_server.kind = 1;
  draw_vector_shape(s, shape);
  ASSERT_EQ(s.items.size(), 1u);
  EXPECT_EQ(testing::paint_item_line(s.items[0]), "11 shape=\"M0 0L10 0L0 5Z\" stroke=000000ff:3 dash=2,1 cap=1");
  const VectorPath& p = *s.items[0].shape;
  // The text line above shows no miter limit, dash offset, join or gradient, so these are read
  // from the path itself.
  EXPECT_EQ(p.miter_limit, 7);
  EXPECT_EQ(p.dash_offset, 0.5f);
  // The join sits in the high 32 bits, above the cap.
  EXPECT_EQ(p.stroke_style >> 32, 2u);
  EXPECT_EQ(p.stroke_gradient, 1u);
  ASSERT_EQ(p.stroke_stops.size(), 2u);
  // Red goes into the low byte: rgba(5, 6, 7, 8) becomes 0x08070605.
  EXPECT_EQ(p.stroke_stops[1][1], 0x08070605u);
  EXPECT_EQ(p.fill_gradient, 0u);  // a server without stops is none
  EXPECT_TRUE(p.fill_stops.empty());
}

TEST(Shapes, ASharedPathIsKeptNotCopied) {
  PaintState s;
  folia::SvgShape own = triangle();
  // A separate copy of the outline: the first shape draws from its own path, the second has
  // nothing but this pointer.
  auto geometry = std::make_shared<const folia::SvgPath>(own.path);
  folia::SvgShape shared;
  shared.shared_path = geometry;
  shared.has_fill = own.has_fill = true;
  draw_vector_shape(s, own);
  draw_vector_shape(s, shared);
  push_clip_path(s, shared);
  ASSERT_EQ(s.items.size(), 3u);
  for (const PaintItem& item : s.items) {
    const std::string line = testing::paint_item_line(item);
    EXPECT_NE(line.find("shape=\"M0 0L10 0L0 5Z\""), std::string::npos) << line;
  }
  EXPECT_EQ(s.items[1].shape->shared, geometry);
  EXPECT_TRUE(s.items[1].shape->coords.empty());
  EXPECT_EQ(s.items[2].rect, (std::array<float, 4>{0, 0, 10, 5})) << "the clip's box from the shared points";
  // A point is inside when x/10 + y/5 is below 1: (2,1) gives 0.4 and (8,4) gives 1.6. The second
  // point still lies in the 10 by 5 box, so a check of the box alone would accept it.
  EXPECT_TRUE(path_contains_point(shared, 2, 1));
  EXPECT_FALSE(path_contains_point(shared, 8, 4));
}

}  // namespace
}  // namespace document

namespace document::testing {
namespace {

TEST(DisplayListLines, EveryFieldThatDiffersFromTheDefault) {
  // A default item prints its kind and nothing more.
  EXPECT_EQ(paint_item_line(PaintItem()), "0");
  PaintItem g;
  g.kind = PaintKind::kLinearGradient;
  g.text = "a\"b";
  // The first word holds the bits of a float, the second a colour with its first byte lowest, so
  // 0x04030201 prints as 01020304.
  g.points = {{std::bit_cast<std::uint32_t>(0.5f), 0x04030201u}};
  g.rect = {1, 2, 3, 4};
  // 0.0f and -0.0f compare equal as floats, so the sign has to be kept on purpose for the printed
  // radii to end in -0.
  g.radii = {0, 0, 0, 0, 0, 0, 0, -0.0f};
  g.rect2 = {0.1f, 0, 0, 0};
  auto filters = std::make_shared<FilterList>(2);
  (*filters)[1].kind = 9;
  (*filters)[1].dx = 1.5f;
  g.shared = filters;
  g.transform = {1, 0, 0, 1, 3, 0};
  g.spare = {1, 2, 3, 4, 5, 6, 7, 255};
  g.color = {255, 0, 0, 128};
  g.value_a = 7;
  g.value_b = 8;
  g.extra = {1, 2, 3, 4};
  g.shadow = {5, 6, 7, 8};
  g.opacity = 0.25f;
  g.flag_a = 1;
  g.hidden = 1;
  g.inset = 1;
  EXPECT_EQ(paint_item_line(g),
            "6 text=\"a\\\"b\" points=0.5:01020304 rect=1,2,3,4 radii=0,0,0,0,0,0,0,-0 rect2=0.1,0,0,0 "
            "filters=[0:0:0:0:000000ff,9:0:1.5:0:000000ff] transform=1,0,0,1,3,0 spare=01020304050607ff "
            "color=ff000080 value_a=7 value_b=8 extra=1,2,3,4 shadow=5,6,7,8 opacity=0.25 flag_a=1 hidden=1 inset=1");

  // The same fields are read differently by kind. For a border both point words and value_a are
  // float bits, while the gradient above prints its value_a as an integer.
  PaintItem border;
  border.kind = PaintKind::kBorder;
  border.value_a = std::bit_cast<std::uint32_t>(1.5f);
  border.points = {{std::bit_cast<std::uint32_t>(2.0f), std::bit_cast<std::uint32_t>(3.0f)}};
  EXPECT_EQ(paint_item_line(border), "1 points=2:3 value_a=1.5");
  PaintItem image;
  image.kind = PaintKind::kImage;
  // The last two values carry integer bits. Printed as floats they would be tiny denormals, not 5
  // and 6.
  image.extra = {1, 2, std::bit_cast<float>(5u), std::bit_cast<float>(6u)};
  EXPECT_EQ(paint_item_line(image), "5 extra=1,2,5,6");
  PaintItem shape;
  shape.kind = PaintKind::kVectorShape;
  VectorPath p;
  // Move takes 2 coordinates, quad 4, cubic 6 and close none, which together use up the 12 below.
  p.verbs = {0, 2, 3, 4};
  p.coords = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  shape.shape = std::make_shared<const VectorPath>(p);
  EXPECT_EQ(paint_item_line(shape), "11 shape=\"M0 0Q1 2 3 4C5 6 7 8 9 10Z\"");
}

TEST(FakeClientModel, BatchedWidthsAndFontCloses) {
  FakeClient client;
  remote::RendererEnd end(client.sink(), remote::RendererCaps());
  ClientMetrics m;
  ASSERT_EQ(client_open_font(end, "serif", "", 20, 400, 0, m), 1u);
  const std::vector<wire::MeasureItem> items = {{"ab", 1}, {"c", 2}};
  // Two characters at 12 each give 24 in the size 20 font behind handle 1. Handle 2 was not opened
  // here and gets 0, yet both texts travel in a single request, as the log shows.
  EXPECT_EQ(remote::measure_texts(end, items), (std::vector<float>{24, 0}));
  remote::send_id_message(end, wire::kIdMessage, 1);
  EXPECT_EQ(client.log(), (std::vector<std::string>{
                              "60 form=0 family=\"serif\" size=20 weight=400 italic=0 features=\"\"",
                              "64 items=2 1:\"ab\",2:\"c\"", "46 id=1"}));
}

}  // namespace
}  // namespace document::testing
