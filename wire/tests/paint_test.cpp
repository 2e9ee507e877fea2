/*
 * Pins the wire layout of unit blocks, full paints and paint deltas, and the limits at which the
 * encoders refuse. The unit tests change one member at a time to tie it to its presence bit, then
 * cover records shared between units, the unit offsets kept for later diffs, and units that are
 * dropped. The paint tests build on the same block and add the header, flag, lengths and
 * rectangles around it. Encoders append to the caller's string, and on refusal they must leave it
 * as it was, so several tests start from a string that already holds bytes.
 */
#include "wire/paint.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <limits>

#include "wire/paint_read.h"
#include "wire/tests/hex.h"

namespace wire {
namespace {

using testing::hex;
using testing::kFs0;
using testing::unhex;

constexpr const CapList& kRoomy = testing::kRoomyCaps;

// The bytes of one unit as the unit block writes it.
std::string unit_bytes(const PaintUnit& u) {
  std::string out;
  const MessageWriter w{&out, 0, kRoomy[kCapMaxMessageBytes]};
  EXPECT_TRUE(encode_unit_block(w, kRoomy, {u}, nullptr, 0));
  // Skips the block header, which is 01 01 and a four-byte unit count, and leaves just the unit.
  return hex(out.substr(6));
}

TEST(UnitBlock, EachPresenceBitAlone) {
  struct Case {
    const char* name;
    std::function<void(PaintUnit&)> set;
    const char* bytes;
  };
  // A unit is a kind byte, a four-byte presence word with its low byte first, and then the present
  // fields in bit order. Setting value5 raises bit 5, so the word is 20 00 00 00 and the value
  // follows. The flags are carried by their bit alone. An array such as transform is written whole
  // when one element changes, which is why the untouched 1.0 appears in bit 20, while values has a
  // bit for each element.
  const Case cases[] = {
      {"defaults", [](PaintUnit&) {}, "01 00 00 00 00"},
      {"bit 0", [](PaintUnit& u) { u.rect_a[3] = 1; }, "01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00"},
      {"bit 1", [](PaintUnit& u) { u.rects_b[7] = 2; },
       "01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00"},
      {"bit 2", [](PaintUnit& u) { u.rect_c[0] = 3; }, "01 04 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"bit 3", [](PaintUnit& u) { u.flag_a = true; }, "01 08 00 00 00"},
      {"bit 4", [](PaintUnit& u) { u.colour = 0x11223344; }, "01 10 00 00 00 44 33 22 11"},
      {"bit 4 black", [](PaintUnit& u) { u.colour = 0; }, "01 10 00 00 00 00 00 00 00"},
      {"bit 5", [](PaintUnit& u) { u.value5 = 5; }, "01 20 00 00 00 05 00 00 00"},
      {"bit 6", [](PaintUnit& u) { u.value6 = 6; }, "01 40 00 00 00 06 00 00 00"},
      {"bit 7", [](PaintUnit& u) { u.bytes = "ab"; }, "01 80 00 00 00 02 00 00 00 61 62"},
      {"bit 8", [](PaintUnit& u) { u.values[0] = 8; }, "01 00 01 00 00 08 00 00 00"},
      {"bit 15", [](PaintUnit& u) { u.values[7] = 9; }, "01 00 80 00 00 09 00 00 00"},
      {"bit 16", [](PaintUnit& u) { u.pairs = {{1, 2}}; }, "01 00 00 01 00 01 00 00 00 01 00 00 00 02 00 00 00"},
      {"bit 17", [](PaintUnit& u) { u.style = std::make_shared<StyleRecord>(); },
       "01 00 00 02 00 00 00 00 00 00 00 00 00"},
      {"bit 18",
       [](PaintUnit& u) { u.run_list = std::make_shared<RunList>(RunList{{{3, {1, 2, 3, 4}}}}); },
       "01 00 00 04 00 00 00 00 00 01 00 00 00 03 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
      {"bit 19", [](PaintUnit& u) { u.scale = 2.0f; }, "01 00 00 08 00 00 00 00 40"},
      {"bit 19 negative zero", [](PaintUnit& u) { u.scale = -0.0f; }, "01 00 00 08 00 00 00 00 80"},
      {"bit 20", [](PaintUnit& u) { u.transform[0] = 2.0f; },
       "01 00 00 10 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00"},
      {"bit 21", [](PaintUnit& u) { u.flag_b = true; }, "01 00 00 20 00"},
      {"bit 22", [](PaintUnit& u) { u.flag_c = true; }, "01 00 00 40 00"},
      {"bit 23", [](PaintUnit& u) { u.value23 = 0x0102030405060708ull; }, "01 00 00 80 00 08 07 06 05 04 03 02 01"},
  };
  for (const Case& c : cases) {
    PaintUnit u;
    // This is the leading 01 of each expected string.
    u.kind = 1;
    c.set(u);
    EXPECT_EQ(unit_bytes(u), c.bytes) << c.name;
  }
}

TEST(UnitBlock, EachStyleBitAlone) {
  struct Case {
    const char* name;
    std::function<void(StyleRecord&)> set;
    const char* bytes;  // the record after its inline 0
  };
  // The style record has a presence word of its own, built the same way. A colour_a of 0 is
  // written, so zero is not its default. One changed element of seven writes all 28 bytes, while
  // values again has a bit per element, from 5 to 12.
  const Case cases[] = {
      {"bit 0", [](StyleRecord& s) { s.bytes = "a"; }, "01 00 00 00 01 00 00 00 61"},
      {"bit 1", [](StyleRecord& s) { s.values_a = {7}; }, "02 00 00 00 01 00 00 00 07 00 00 00"},
      {"bit 2", [](StyleRecord& s) { s.flag2 = true; }, "04 00 00 00"},
      {"bit 3", [](StyleRecord& s) { s.flag3 = true; }, "08 00 00 00"},
      {"bit 4", [](StyleRecord& s) { s.colour_a = 0; }, "10 00 00 00 00 00 00 00"},
      {"bit 5", [](StyleRecord& s) { s.values[0] = 1; }, "20 00 00 00 01 00 00 00"},
      {"bit 12", [](StyleRecord& s) { s.values[7] = 2; }, "00 10 00 00 02 00 00 00"},
      {"bit 13", [](StyleRecord& s) { s.pairs_a = {{5, 6}}; }, "00 20 00 00 01 00 00 00 05 00 00 00 06 00 00 00"},
      {"bit 14", [](StyleRecord& s) { s.flag14 = true; }, "00 40 00 00"},
      {"bit 15", [](StyleRecord& s) { s.colour_b = 1; }, "00 80 00 00 01 00 00 00"},
      {"bit 16", [](StyleRecord& s) { s.float16 = 0.5f; }, "00 00 01 00 00 00 00 3f"},
      {"bit 17", [](StyleRecord& s) { s.value17 = 3; }, "00 00 02 00 03 00 00 00"},
      {"bit 18", [](StyleRecord& s) { s.value18 = 4; }, "00 00 04 00 04 00 00 00"},
      {"bit 19", [](StyleRecord& s) { s.float19 = 1.0f; }, "00 00 08 00 00 00 80 3f"},
      {"bit 20", [](StyleRecord& s) { s.values_b = {9}; }, "00 00 10 00 01 00 00 00 09 00 00 00"},
      {"bit 21", [](StyleRecord& s) { s.value21 = 5; }, "00 00 20 00 05 00 00 00"},
      {"bit 22", [](StyleRecord& s) { s.value22 = 6; }, "00 00 40 00 06 00 00 00"},
      {"bit 23", [](StyleRecord& s) { s.seven[6] = 1; },
       "00 00 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00"},
      {"bit 24", [](StyleRecord& s) { s.pairs_b = {{1, 1}}; }, "00 00 00 01 01 00 00 00 01 00 00 00 01 00 00 00"},
  };
  for (const Case& c : cases) {
    auto s = std::make_shared<StyleRecord>();
    c.set(*s);
    PaintUnit u;
    u.kind = 1;
    u.style = s;
    // The prefix is kind 1, a unit presence word with only bit 17 set, and a four-byte 0 which
    // says that the record follows inline.
    EXPECT_EQ(unit_bytes(u), std::string("01 00 00 02 00 00 00 00 00 ") + c.bytes) << c.name;
  }
}

// A shared record is written in full where it first appears, after a 0, and later units refer to
// it by number, counting from 1. Style records and run lists are counted separately: the last unit
// refers to style 2 and run list 1. Identity decides, so b gets its own number although it equals
// a.
TEST(UnitBlock, SharedRecordsByIdentityNumberedPerBlock) {
  auto a = std::make_shared<StyleRecord>();
  auto b = std::make_shared<StyleRecord>();  // equal contents, another record
  auto r = std::make_shared<RunList>();
  std::vector<PaintUnit> units(4);
  units[0].style = a;
  units[1].style = b;
  units[1].run_list = r;
  units[2].style = a;
  units[3].style = b;
  units[3].run_list = r;
  std::string out;
  const MessageWriter w{&out, 0, 1 << 20};
  std::vector<std::uint32_t> boundaries;
  ASSERT_TRUE(encode_unit_block(w, kRoomy, units, &boundaries, 1 << 20));
  const std::string block =
      "01 01 04 00 00 00 "
      "00 00 00 02 00 00 00 00 00 00 00 00 00 "                    // a inline
      "00 00 00 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "  // b inline, run list inline
      "00 00 00 02 00 01 00 00 00 "                                // a is 1
      "00 00 00 06 00 02 00 00 00 01 00 00 00";                    // b is 2, the run list 1
  EXPECT_EQ(hex(out), block);
  // The units take 13, 21, 9 and 13 bytes after the 6-byte header. An inline style with nothing
  // set costs 4 for the 0 and 4 for its own presence word, and a later reference costs 4 in all.
  EXPECT_EQ(boundaries, (std::vector<std::uint32_t>{6, 19, 40, 49, 62}));
  // A second block numbers afresh.
  ASSERT_TRUE(encode_unit_block(w, kRoomy, units, nullptr, 0));
  EXPECT_EQ(hex(out), block + " " + block);
}

TEST(UnitBlock, BoundariesDroppedPastTheLimit) {
  std::vector<PaintUnit> units(3);  // 5 bytes each: offsets 6, 11, 16, 21
  std::string out;
  const MessageWriter w{&out, 0, 1 << 20};
  std::vector<std::uint32_t> boundaries;
  ASSERT_TRUE(encode_unit_block(w, kRoomy, units, &boundaries, 21));
  EXPECT_EQ(boundaries, (std::vector<std::uint32_t>{6, 11, 16, 21}));
  out.clear();
  // The last offset, 21, is past the limit of 20, so the whole list is dropped, including what the
  // earlier call left in it. The block itself is still written.
  ASSERT_TRUE(encode_unit_block(w, kRoomy, units, &boundaries, 20));
  EXPECT_TRUE(boundaries.empty());
}

TEST(UnitBlock, UnitsWithANumberThatIsNotFiniteAreLeftOutAndCounted) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Coordinates are stored as the bits of a float in 32-bit integers, so a bad number has to be
  // planted, and recognised, as a bit pattern.
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  // Each entry spoils a different place, down to values inside a style record or a run list. A
  // single infinity or NaN there costs the whole unit.
  const std::function<void(PaintUnit&)> spoil[] = {
      [&](PaintUnit& u) { u.rect_a[2] = bits(inf); },
      [&](PaintUnit& u) { u.rects_b[7] = bits(-inf); },
      [&](PaintUnit& u) { u.rect_c[0] = bits(nan); },
      [&](PaintUnit& u) { u.values[5] = bits(inf); },
      [&](PaintUnit& u) { u.scale = nan; },
      [&](PaintUnit& u) { u.transform[4] = inf; },
      [&](PaintUnit& u) {
        auto s = std::make_shared<StyleRecord>();
        s->values_a = {bits(1), bits(nan)};
        u.style = s;
      },
      [&](PaintUnit& u) {
        auto s = std::make_shared<StyleRecord>();
        s->seven[6] = bits(inf);
        u.style = s;
      },
      [&](PaintUnit& u) {
        auto r = std::make_shared<RunList>();
        r->entries.push_back({1, {bits(inf), 0, 0, 0xFFFFFFFFu}});
        u.run_list = r;
      },
  };
  std::vector<PaintUnit> units;
  PaintUnit kept;
  kept.kind = 3;
  kept.rect_a = {bits(1), bits(2), bits(3), bits(4)};
  // These bits would be a NaN if read as a float. The check goes by member and element: values[5]
  // is tested above, while values[0] must pass through unchanged.
  kept.values[0] = 0x7F800001u;  // not a coordinate: an id's bits pass as they are
  units.push_back(kept);
  for (const auto& f : spoil) {
    PaintUnit u;
    u.kind = 4;
    f(u);
    units.push_back(u);
  }
  units.push_back(kept);
  std::string out;
  const MessageWriter w{&out, 0, 1 << 20};
  std::vector<std::uint32_t> boundaries;
  // The counter is a running total that other tests may already have raised, so only the
  // difference is compared.
  const std::uint64_t before = non_finite_units_dropped();
  ASSERT_TRUE(encode_unit_block(w, kRoomy, units, &boundaries, 1 << 20));
  EXPECT_EQ(non_finite_units_dropped() - before, std::size(spoil));
  std::string error;
  const auto read = read_unit_block(out, error);
  ASSERT_TRUE(read) << error;
  // The count in the block header has to be that of the units kept, 2 and not 11, or the reader
  // would fail on missing units.
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[1].kind, 3);
  EXPECT_EQ((*read)[1].values[0], 0x7F800001u);
  EXPECT_EQ(boundaries.size(), 3u);
  // The first and last units are equal, so equal bytes between neighbouring boundaries show that
  // the nine dropped units left nothing behind and that the offsets follow the units written.
  EXPECT_EQ(out.substr(6, boundaries[1] - boundaries[0]), out.substr(boundaries[1], boundaries[2] - boundaries[1]));
}

PaintOutput paint_of(std::uint64_t number, std::vector<PaintUnit> units) {
  PaintOutput p;
  p.number = number;
  p.units = std::move(units);
  // kFs0 is the frame state with an infinite delay and zeros elsewhere, so the delay must be set
  // for the expected bytes to match.
  p.frame_state.delay = std::numeric_limits<double>::infinity();
  return p;
}

TEST(FullPaint, Layouts) {
  std::string out;
  ASSERT_TRUE(encode_full_paint(paint_of(7, {}), kRoomy, out));
  EXPECT_EQ(hex(out), "40 01 07 00 00 00 00 00 00 00 " + kFs0 + " 00");

  // Rectangles without units still need the unit block: flag 1, no units.
  PaintOutput rects_only = paint_of(1, {});
  rects_only.rects = std::vector<Rect16>{{1, 2, 3, 4}};
  out.clear();
  ASSERT_TRUE(encode_full_paint(rects_only, kRoomy, out));
  // The 01 is the has-units flag and 06 the length of a block that is only a header. Hex 17 is 23,
  // the length of the rectangle block: 3 bytes of header and presence, 4 of count and 16 for one
  // rectangle.
  EXPECT_EQ(hex(out), "40 01 01 00 00 00 00 00 00 00 " + kFs0 +
                          " 01 06 00 00 00 01 01 00 00 00 00 17 00 00 00 02 01 01 01 00 00 00"
                          " 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00");

  auto style = std::make_shared<StyleRecord>();
  style->colour_a = 255;
  std::vector<PaintUnit> units(2);
  units[0].kind = 1;
  units[0].style = style;
  units[1].kind = 2;
  units[1].style = style;
  // The unit block is hex 20, or 32 bytes: 6 of header, 17 for the first unit with its inline
  // style, and 9 for the second, which refers to style 1.
  const std::string two_units = "40 01 01 00 00 00 00 00 00 00 " + kFs0 +
                                " 01 20 00 00 00 01 01 02 00 00 00 01 00 00 02 00 00 00 00 00 10 00 00 00 ff 00 00 00"
                                " 02 00 00 02 00 01 00 00 00 03 00 00 00 02 01 00";
  UnitRegion region;
  // Two bytes already in the string show that region.start counts from the start of the string and
  // not from the start of the message.
  out = "xy";
  ASSERT_TRUE(encode_full_paint_for_delta(paint_of(1, units), kRoomy, out, 262144, region));
  EXPECT_EQ(hex(out.substr(2)), two_units);
  EXPECT_EQ(out.size(), 2u + 77u);
  // Before the block come 10 bytes of kind, version and number, 23 of frame state, 1 flag and 4 of
  // block length, 38 in all. The boundaries count from the block's own start, so they are not
  // shifted by this.
  EXPECT_EQ(region.start, 2u + 38u);
  EXPECT_EQ(region.length, 32u);
  EXPECT_EQ(region.boundaries, (std::vector<std::uint32_t>{6, 23, 32}));

  // Boundaries are kept only when count + 1 offsets fit the limit.
  ASSERT_TRUE(encode_full_paint_for_delta(paint_of(1, units), kRoomy, out, 15, region));
  EXPECT_TRUE(region.boundaries.empty());
  ASSERT_TRUE(encode_full_paint_for_delta(paint_of(1, units), kRoomy, out, 5, region));
  EXPECT_TRUE(region.boundaries.empty());
}

TEST(FullPaint, EachCapAtItsValueAndOnePast) {
  struct Case {
    const char* name;
    std::size_t index;
    std::uint64_t cap;
    std::function<PaintOutput(std::uint64_t)> make;
  };
  // The returned function runs long after this call has ended, so it holds f by value; a reference
  // would dangle.
  auto with_unit = [](std::function<void(PaintUnit&, std::uint64_t)> f) {
    return [f](std::uint64_t n) {
      PaintUnit u;
      f(u, n);
      return paint_of(1, {u});
    };
  };
  auto with_style = [](std::function<void(StyleRecord&, std::uint64_t)> f) {
    return [f](std::uint64_t n) {
      auto s = std::make_shared<StyleRecord>();
      f(*s, n);
      PaintUnit u;
      u.style = s;
      return paint_of(1, {u});
    };
  };
  // Each make(n) builds a paint that holds exactly n of the capped thing. For the last two cases
  // the 60 fixed bytes are 38 up to the block, 6 of block header, 5 of unit, 4 of text length and
  // 7 for the empty rectangle block. A cap below 60 would make n - 60 wrap around.
  const std::vector<Case> cases = {
      {"units", kCapUnits, 3, [](std::uint64_t n) { return paint_of(1, std::vector<PaintUnit>(n)); }},
      {"unit bytes", kCapOwnBytes, 4, with_unit([](PaintUnit& u, std::uint64_t n) { u.bytes.assign(n, 'x'); })},
      {"unit pairs", kCapPairs, 2, with_unit([](PaintUnit& u, std::uint64_t n) { u.pairs.assign(n, {1, 1}); })},
      {"run list", kCapRunList, 2,
       with_unit([](PaintUnit& u, std::uint64_t n) {
         u.run_list = std::make_shared<RunList>(RunList{std::vector<RunListEntry>(n)});
       })},
      {"style bytes", kCapRunText, 3, with_style([](StyleRecord& s, std::uint64_t n) { s.bytes.assign(n, 'y'); })},
      {"style first values", kCapRunValues, 2,
       with_style([](StyleRecord& s, std::uint64_t n) { s.values_a.assign(n, 1); })},
      {"style second values", kCapRunValues, 2,
       with_style([](StyleRecord& s, std::uint64_t n) { s.values_b.assign(n, 1); })},
      {"style first pairs", kCapPairs, 1, with_style([](StyleRecord& s, std::uint64_t n) { s.pairs_a.assign(n, {}); })},
      {"style second pairs", kCapPairs, 1,
       with_style([](StyleRecord& s, std::uint64_t n) { s.pairs_b.assign(n, {}); })},
      {"rectangles", kCapRects, 2,
       [](std::uint64_t n) {
         PaintOutput p = paint_of(1, {});
         p.rects = std::vector<Rect16>(n);
         return p;
       }},
      // One unit with k bytes makes a message of 60 + k bytes.
      {"message bytes", kCapMaxMessageBytes, 100,
       with_unit([](PaintUnit& u, std::uint64_t n) { u.bytes.assign(n - 60, 'z'); })},
      {"paint bytes", kCapPaintBytes, 100, with_unit([](PaintUnit& u, std::uint64_t n) { u.bytes.assign(n - 60, 'z'); })},
  };
  for (const Case& c : cases) {
    CapList caps = kRoomy;
    // Only one cap is tightened and the others stay wide, so a refusal can be put down to this
    // one.
    caps[c.index] = c.cap;
    // The three bytes in front must not count against the message: a paint of exactly 100 bytes
    // still passes a cap of 100. They also show up any partial output that a refusal leaves.
    std::string out = "pre";
    EXPECT_TRUE(encode_full_paint(c.make(c.cap), caps, out)) << c.name;
    out = "pre";
    UnitRegion region;
    EXPECT_FALSE(encode_full_paint(c.make(c.cap + 1), caps, out)) << c.name;
    EXPECT_FALSE(encode_full_paint_for_delta(c.make(c.cap + 1), caps, out, 1 << 20, region)) << c.name;
    EXPECT_EQ(out, "pre") << c.name;
  }
}

TEST(PaintDelta, LayoutAndRefusals) {
  // A run is given as copy flag, literal bytes, offset and length. A copy uses the last two, and a
  // literal uses only its bytes.
  const std::vector<PaintRun> copy_all = {{true, "", 0, 32}};
  PaintDelta d{2, {}, 1, copy_all, nullptr};
  d.frame_state.delay = std::numeric_limits<double>::infinity();
  std::string out;
  ASSERT_TRUE(encode_paint_delta(d, kRoomy, out));
  // After the number and frame state come the base number in 8 bytes, the rebuilt length 32, the
  // run count and the run: form 0, offset 0, length 32. A null rects pointer is written as an
  // empty rectangle block, 3 bytes long.
  EXPECT_EQ(hex(out), "49 01 02 00 00 00 00 00 00 00 " + kFs0 +
                          " 01 00 00 00 00 00 00 00 20 00 00 00 01 00 00 00 00 00 00 00 00 20 00 00 00"
                          " 03 00 00 00 02 01 00");

  const std::vector<PaintRun> mixed = {{false, "ab", 0, 0}, {true, "", 6, 3}};
  const std::optional<std::vector<Rect16>> rects = std::vector<Rect16>{{9, 0, 0, 0}};
  out.clear();
  ASSERT_TRUE(encode_paint_delta({5, {}, 4, mixed, &rects}, kRoomy, out));
  // Skips the 10-byte head and the 23-byte frame state. The total of 5 is the 2 literal bytes plus
  // the 3 copied ones, so it is the size of the rebuilt block and not of the runs.
  EXPECT_EQ(hex(out.substr(33)),
            "04 00 00 00 00 00 00 00 05 00 00 00 02 00 00 00 01 02 00 00 00 61 62 00 06 00 00 00 03 00 00 00"
            " 17 00 00 00 02 01 01 01 00 00 00 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

  CapList caps = kRoomy;
  // With a region cap of 10, a copy of 4 + 6 fits and 5 + 6 does not. The total is held to the
  // same cap, so 5 literal and 6 copied bytes fail although each run is in range alone. The unit
  // cap of 1 allows 2 runs, one more than the units.
  caps[kCapPaintRegion] = 10;
  caps[kCapUnits] = 1;
  struct Case {
    const char* name;
    std::vector<PaintRun> runs;
    bool ok;
  };
  const Case cases[] = {
      {"copy of length 0", {{true, "", 0, 0}}, false},
      {"copy ending at cap 17", {{true, "", 4, 6}}, true},
      {"copy ending one past cap 17", {{true, "", 5, 6}}, false},
      {"literal with an offset", {{false, "a", 1, 0}}, false},
      {"literal at cap 17", {{false, "0123456789", 0, 0}}, true},
      {"total one past cap 17", {{false, "01234", 0, 0}, {true, "", 0, 6}}, false},
      {"cap 0 + 1 runs", {{false, "a", 0, 0}, {true, "", 0, 1}}, true},
      {"cap 0 + 2 runs", {{false, "a", 0, 0}, {true, "", 0, 1}, {false, "b", 0, 0}}, false},
  };
  for (const Case& c : cases) {
    out = "pre";
    EXPECT_EQ(encode_paint_delta({1, {}, 0, c.runs, nullptr}, caps, out), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(out, "pre") << c.name;
    }
  }

  // The message cap bounds the delta, and the full paint it stands for.
  const std::vector<PaintRun> literal = {{false, std::string(20, 'x'), 0, 0}};
  caps = kRoomy;
  out.clear();
  ASSERT_TRUE(encode_paint_delta({1, {}, 0, literal, nullptr}, caps, out));
  const std::uint64_t size = out.size();  // 49 + 25 + 7; as a full paint 38 + 20 + 4 + 3 = 65
  EXPECT_EQ(size, 81u);
  caps[kCapMaxMessageBytes] = size;
  out.clear();
  EXPECT_TRUE(encode_paint_delta({1, {}, 0, literal, nullptr}, caps, out));
  // One byte less would still hold the 65-byte full paint, so it is the delta's own size that is
  // refused here.
  caps[kCapMaxMessageBytes] = size - 1;
  out.clear();
  EXPECT_FALSE(encode_paint_delta({1, {}, 0, literal, nullptr}, caps, out));
  EXPECT_EQ(out, "");
}

// With a left-out count, units past the unit count, a field cap or the room
// are left out and the rest are written; the boundaries follow the units kept.
TEST(UnitBlock, UnitsThatCannotFitAreLeftOut) {
  CapList caps = kRoomy;
  caps[kCapUnits] = 3;
  caps[kCapPairs] = 1;
  auto style = std::make_shared<StyleRecord>();
  style->colour_a = 5;
  std::vector<PaintUnit> units(5);
  // The values 1 to 5 identify the units, so the result can be checked for which ones were kept.
  for (std::size_t i = 0; i < units.size(); ++i) units[i].value5 = static_cast<std::uint32_t>(i + 1);
  units[1].pairs = {{1, 2}, {3, 4}};  // past cap 4
  // A unit left out must not use up a style number. Otherwise unit 3 would refer to a record that
  // was never written.
  units[1].style = style;             // first seen in the unit left out
  units[2].style = style;
  std::string out;
  const MessageWriter w{&out, 0, 1 << 20};
  std::vector<std::uint32_t> boundaries;
  std::uint64_t left_out = 0;
  ASSERT_TRUE(encode_unit_block(w, caps, units, &boundaries, 1 << 20, &left_out));
  // The unit left out does not count towards the cap of 3 either, so units 1, 3 and 4 are written
  // before the count runs out.
  EXPECT_EQ(left_out, 2u);  // unit 2, and unit 5 past the count
  std::string error;
  const auto read = read_unit_block(out, error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[1].value5, 3u);
  ASSERT_TRUE((*read)[1].style);  // the style record is written inline with unit 3
  EXPECT_EQ((*read)[1].style->colour_a, 5u);
  EXPECT_EQ(boundaries.size(), 4u);
  EXPECT_EQ(boundaries.back(), out.size());

  // The room: a unit that does not fit is left out, a later small one still goes.
  PaintOutput paint;
  paint.units.resize(3);
  // Units 1 and 3 give a paint of 38 + 6 + 5 + 9 + 7 = 65 bytes, well under 120. The 200-byte text
  // cannot fit, and its failure must not end the loop before the small unit behind it.
  paint.units[1].bytes.assign(200, 'b');
  paint.units[2].value5 = 9;
  CapList small = kRoomy;
  small[kCapPaintBytes] = 120;
  std::string full;
  left_out = 0;
  // Without a place to report the count, the same paint is refused as a whole instead of being
  // shortened unnoticed.
  EXPECT_FALSE(encode_full_paint(paint, small, full));
  ASSERT_TRUE(encode_full_paint(paint, small, full, &left_out));
  EXPECT_EQ(left_out, 1u);
  EXPECT_LE(full.size(), 120u);
  const auto message = read_paint_message(full, {}, error);
  ASSERT_TRUE(message) << error;
  const auto kept = read_unit_block(message->block, error);
  ASSERT_TRUE(kept) << error;
  ASSERT_EQ(kept->size(), 2u);
  // The second unit read back is the third one given, so the room used by the failed attempt was
  // handed back.
  EXPECT_EQ((*kept)[1].value5, 9u);
}

}  // namespace
}  // namespace wire
